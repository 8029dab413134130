// Start-up steps that live apart from the application object: loading the
// player library from resource BIN/135 (the one place that finds the control
// module) and handing the extension modules over to the bridge's loader.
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
