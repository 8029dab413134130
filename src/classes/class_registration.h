// Start-up registration of the built-in classes with the bridge, in their
// fixed order: Application, Kiosk (kiosk projectors only), Library,
// Screensaver (screensaver projectors only), Timer, then the classes that
// serve the forms and menus: Forms, Menu.Main, Menu.Tray, Menu.Context. A class that is not
// registered is unknown to the dispatcher, although the catalogue still
// declares it.
#pragma once

#include "bridge/runtime_module.h"

namespace tarn {

class Bridge;

// The built-in class objects, each its class's single instance. A null entry
// is a class this program does not carry and is skipped.
struct BuiltInClasses {
    RuntimeModule* application = nullptr;
    RuntimeModule* kiosk = nullptr;
    RuntimeModule* library = nullptr;
    RuntimeModule* screensaver = nullptr;
    RuntimeModule* timer = nullptr;
    RuntimeModule* forms = nullptr;
    RuntimeModule* mainMenu = nullptr;
    RuntimeModule* trayMenu = nullptr;
    RuntimeModule* contextMenu = nullptr;
};

struct RunModes {
    bool kiosk = false;
    bool screensaver = false;
};

// For each class in order: registerMethods(), then enter it in the bridge's
// module table under its own name. Stops at the first class that refuses its
// methods and returns false (start-up then fails); the classes before it stay
// registered.
bool registerBuiltInClasses(Bridge& bridge, const BuiltInClasses& classes, RunModes modes);

} // namespace tarn
