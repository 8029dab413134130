// Start-up and shutdown steps whose subsystems are not in this build yet:
// the player library, the start-up password, the splash window, extension
// modules, the kiosk library, the forms and the tray icon. Each is one
// function here; the subsystem that owns the step replaces its body (or the
// declaration, for the player library's loader). The placeholders behave as
// a build without that subsystem must: they show nothing, load nothing, and
// refuse what they cannot do safely.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/project_settings.h"

namespace tarn {

class Bridge;
class ProjectorApp;

namespace seams {

// The window procedure of class "OVKTARN3WINDOW", which the form windows and
// the hidden owner window use. Until the form window procedure exists it is
// the default procedure.
LRESULT CALLBACK formWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The loaded player control library, whatever loaded it; destroying it
// unloads the library.
class PlayerLibraryHandle {
 public:
  virtual ~PlayerLibraryHandle() = default;
};
// Loads the control module carried as resource BIN/135 of instance. Null
// when the resource is missing or the module does not load. Until the player
// library exists, the module is loaded through PlayerModule alone. The
// caller owns the result.
using PlayerLibraryLoader = std::unique_ptr<PlayerLibraryHandle> (*)(HINSTANCE instance);
std::unique_ptr<PlayerLibraryHandle> loadPlayerLibrary(HINSTANCE instance);

// Asks for the start-up password when the settings require one and checks
// it; false ends start-up (the check itself shows "Password is incorrect!").
// Without the password dialog, a projector that requires a password does not
// start.
bool checkStartupPassword(const ProjectSettings& settings);

// Shows the splash window when the settings ask for one. Nothing yet.
void showSplash(const ProjectSettings& settings);

// Has the bridge load the "*.mdd" libraries of folder and start its command
// thread. False when the folder yields no module; nothing is loaded yet.
bool loadExtensionModules(Bridge& bridge, const std::u16string& folder);

// Creates the forms of the settings (and the hidden owner window when forms
// have no taskbar buttons), the main form first. Without the Form class a
// projector with forms cannot run: false when any form is defined.
bool createForms(ProjectorApp& app, HINSTANCE instance, int runMode);

// The tray icon: added once a main form exists when the settings ask for
// it, removed at shutdown. Nothing yet.
void addTrayIcon(ProjectorApp& app);
void removeTrayIcon(ProjectorApp& app);

}  // namespace seams
}  // namespace tarn
