/*
 * Registers the Kiosk class methods, each a thin wrapper that hands a fixed key combination or
 * shell part to KioskLibrary and answers empty. The key and shell-part methods come from four
 * local tables, disable and enable sets that mirror each other, fed through three adder lambdas.
 * The library must install first, and the handlers keep `this`, so they reach library_ for as long
 * as they are called.
 */
#include "classes/kiosk_module.h"

#include "bridge/form_base.h"

namespace tarn {

namespace {

// Virtual-key codes of the blocked keys.
constexpr uint32_t kRightButton = 0x02, kTab = 0x09, kEscape = 0x1B, kDelete = 0x2E, kApplications = 0x5D, kF4 = 0x73;

// One key method: the combination it blocks or releases, and whether the
// calling form's window goes with it.
struct KeyMethod {
    // A virtualKey of 0 with kWindowsKey blocks the Windows key on its own, with no other key.
    std::u16string_view name;
    uint32_t virtualKey;
    uint32_t modifiers;
    bool block;
    // Only disableAltEsc sets this; every other method, enableAltEsc included, passes window 0.
    bool withFormWindow;
};

struct ItemMethod {
    std::u16string_view name;
    uint32_t item;
    bool block;
};

} // namespace

KioskModule::KioskModule(KioskLibrary& library)
    : RuntimeModule(std::u16string(kBuiltInAuthor), std::u16string(kBuiltInVersion), std::u16string(kKioskClassName))
    , library_(library)
{
}

bool KioskModule::registerMethods()
{
    // When install fails, the method returns before any method is added, so the class is left with
    // none.
    if (!library_.install())
        return false;

    using namespace kiosk;
    const auto keyMethod = [this](const KeyMethod& m) {
        // The entry is captured by value because the tables are locals that are gone once
        // registerMethods returns.
        addMethod(std::u16string(m.name), [this, m](FormBase& form, const Arguments&) {
            library_.disableKey(m.withFormWindow ? library_.formWindow(form) : 0, m.virtualKey, m.modifiers, m.block);
            return std::u16string();
        });
    };
    const auto itemMethod = [this](const ItemMethod& m) {
        addMethod(std::u16string(m.name), [this, m](FormBase&, const Arguments&) {
            library_.disableItem(m.item, m.block);
            return std::u16string();
        });
    };
    // Ctrl+Alt+Del goes through the log-on component, so it is touched only
    // while that component is installed.
    const auto ctrlAltDelMethod = [this](std::u16string_view name, bool block) {
        addMethod(std::u16string(name), [this, block](FormBase&, const Arguments&) {
            // Without the log-on component the call does nothing but answer empty.
            if (library_.isLoginComponentInstalled())
                library_.disableKey(0, kDelete, kCtrlAlt, block);
            return std::u16string();
        });
    };

    const KeyMethod disableKeys[] = {
        {u"disableAltEsc", kEscape, kAlt, true, true},
        {u"disableAltF4", kF4, kAlt, true, false},
        {u"disableAltTab", kTab, kAlt, true, false},
        {u"disableAppKey", kApplications, kNoModifier, true, false},
        {u"disableCtrlEsc", kEscape, kCtrl, true, false},
        {u"disableRMouseButton", kRightButton, kNoModifier, true, false},
        {u"disableWinKey", 0, kWindowsKey, true, false},
    };
    const ItemMethod disableItems[] = {
        {u"disableWindowsDesktop", kDesktop, true},
        {u"disableWindowsStartButton", kStartButton, true},
        {u"disableWindowsTaskbar", kTaskbar, true},
    };
    const KeyMethod enableKeys[] = {
        {u"enableAltEsc", kEscape, kAlt, false, false},
        {u"enableAltF4", kF4, kAlt, false, false},
        {u"enableAltTab", kTab, kAlt, false, false},
        {u"enableAppKey", kApplications, kNoModifier, false, false},
        {u"enableCtrlEsc", kEscape, kCtrl, false, false},
        {u"enableRMouseButton", kRightButton, kNoModifier, false, false},
        {u"enableWinKey", 0, kWindowsKey, false, false},
    };
    const ItemMethod enableItems[] = {
        {u"enableWindowsDesktop", kDesktop, false},
        {u"enableWindowsStartButton", kStartButton, false},
        {u"enableWindowsTaskbar", kTaskbar, false},
    };

    // The fixed order: disable… (Ctrl+Alt+Del between the Applications key
    // and Ctrl+Esc), the shell items, then the same for enable…, then the
    // log-on screen.
    for (size_t i = 0; i < std::size(disableKeys); ++i) {
        keyMethod(disableKeys[i]);
        // Matching on kApplications puts Ctrl+Alt+Del right after the Applications key method.
        // Each side is 7 keys, 1 Ctrl+Alt+Del and 3 shell parts, so 11; both sides plus the two
        // log-on methods make 24.
        if (disableKeys[i].virtualKey == kApplications)
            ctrlAltDelMethod(u"disableCtrlAltDel", true);
    }
    for (const ItemMethod& m : disableItems)
        itemMethod(m);
    for (size_t i = 0; i < std::size(enableKeys); ++i) {
        keyMethod(enableKeys[i]);
        if (enableKeys[i].virtualKey == kApplications)
            ctrlAltDelMethod(u"enableCtrlAltDel", false);
    }
    for (const ItemMethod& m : enableItems)
        itemMethod(m);

    addMethod(u"installLoginScreen", [this](FormBase&, const Arguments&) {
        // The check and the install both run while the working directory is the library's folder.
        library_.inLibraryFolder([this] {
            if (!library_.isLoginComponentInstalled())
                library_.installLoginComponent(kInstallLoginCode);
        });
        return std::u16string();
    });
    addMethod(u"uninstallLoginScreen", [this](FormBase&, const Arguments&) {
        // Removal is asked only when the component is present, so repeated calls are harmless.
        if (library_.isLoginComponentInstalled())
            library_.uninstallLoginComponent(kUninstallLoginCode);
        return std::u16string();
    });
    return true;
}

} // namespace tarn
