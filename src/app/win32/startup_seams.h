// Start-up, shutdown and run-time steps whose subsystems are not in this build yet:
// the kiosk library. Each is one function here; the subsystem that owns the
// step replaces its body. The player library's loader lives here too, as the
// one place that finds the control module, and the extension modules' step,
// which hands over to the bridge's loader. The placeholders behave as
// a build without that subsystem must: they show nothing, load nothing, and
// refuse what they cannot do safely.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "settings/project_settings.h"

namespace tarn {

class Bridge;

namespace player {
class PlayerLibrary;
}

namespace seams {

// Loads the control module carried as resource BIN/135 of instance into a
// player library. Null when the resource is missing or the module does not
// load. The caller owns the result.
std::unique_ptr<player::PlayerLibrary> loadPlayerLibrary(HINSTANCE instance);

// Has the bridge load the "*.mdd" libraries of folder and start its command
// thread (bridge/win32/extension_loader.h). False when the folder yields no
// module or one of them fails to load.
bool loadExtensionModules(Bridge& bridge, const std::u16string& folder);

} // namespace seams
} // namespace tarn
