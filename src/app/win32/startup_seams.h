// Start-up, shutdown and run-time steps whose subsystems are not in this build yet:
// the start-up password, the splash window, extension modules, the kiosk
// library and the tray icon. Each is one function here; the subsystem that
// owns the step replaces its body. The player library's loader lives here
// too, as the one place that finds the control module. The placeholders behave as
// a build without that subsystem must: they show nothing, load nothing, and
// refuse what they cannot do safely.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "settings/project_settings.h"

namespace tarn {

class Bridge;
class ProjectorApp;

namespace player {
class PlayerLibrary;
}

namespace seams {

// Loads the control module carried as resource BIN/135 of instance into a
// player library. Null when the resource is missing or the module does not
// load. The caller owns the result.
std::unique_ptr<player::PlayerLibrary> loadPlayerLibrary(HINSTANCE instance);

// Asks for the start-up password when the settings require one and checks
// it; false ends start-up (the check itself shows "Password is incorrect!").
// Without the password dialog, a projector that requires a password does not
// start.
bool checkStartupPassword(const ProjectSettings& settings);

// Shows the splash window when the settings ask for one. Nothing yet.
void showSplash(const ProjectSettings& settings);

// Has the bridge load the "*.mdd" libraries of folder and start its command
// thread (bridge/win32/extension_loader.h). False when the folder yields no
// module or one of them fails to load.
bool loadExtensionModules(Bridge& bridge, const std::u16string& folder);

// The tray icon: added once a main form exists when the settings ask for
// it, removed at shutdown. Nothing yet.
void addTrayIcon(ProjectorApp& app);
void removeTrayIcon(ProjectorApp& app);

// Minimising with minimise-to-tray on: the main form goes into the tray.
// Without the tray icon there would be no way back to a hidden form, so until
// the tray exists the main form is only minimised. False when the icon could
// not be set (the caller says so).
bool minimizeToTray(ProjectorApp& app);

} // namespace seams
} // namespace tarn
