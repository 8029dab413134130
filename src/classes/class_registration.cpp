/*
 * Registers the built-in classes in a fixed order, turning Kiosk and Screensaver into null when
 * their run mode is off so they are skipped like any absent class.
 */
#include "classes/class_registration.h"

#include "bridge/bridge.h"

namespace tarn {

bool registerBuiltInClasses(Bridge& bridge, const BuiltInClasses& classes, RunModes modes)
{
    RuntimeModule* const inOrder[] = {
        classes.application, modes.kiosk ? classes.kiosk : nullptr,
        classes.library,     modes.screensaver ? classes.screensaver : nullptr,
        classes.timer,       classes.forms,
        classes.mainMenu,    classes.trayMenu,
        classes.contextMenu,
    };
    for (RuntimeModule* module : inOrder) {
        if (!module)
            continue;
        // A refusal stops here, before the bridge enters this class.
        if (!module->registerMethods())
            return false;
        bridge.registerModule(module->name(), module);
    }
    return true;
}

} // namespace tarn
