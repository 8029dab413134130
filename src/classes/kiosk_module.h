// ovk.Application.Kiosk: lets a movie that runs as a kiosk block key
// combinations and the right mouse button, and hide the desktop, the Start
// button and the taskbar. The work is done by the kiosk library
// (dwlGina2.dll), which the class reaches only through KioskLibrary: the
// application puts the library in place when the class registers, and a
// test gives the class a fake.
//
// Every method answers empty, whatever the library does; the library keeps
// repeated and undone calls harmless and undoes everything when the program
// ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "bridge/runtime_module.h"

namespace tarn {

class FormBase;

inline constexpr std::u16string_view kKioskClassName = u"ovk.Application.Kiosk";

// The codes the class hands to the kiosk library.
namespace kiosk {
// Modifier sets of a key combination.
inline constexpr uint32_t kNoModifier = 0, kAlt = 1, kCtrl = 2, kCtrlAlt = 3, kWindowsKey = 8;
// Parts of the Windows shell.
inline constexpr uint32_t kDesktop = 2, kStartButton = 3, kTaskbar = 5;
// The arguments of the log-on component's installing and removing.
inline constexpr uint32_t kInstallLoginCode = 25, kUninstallLoginCode = 26;
} // namespace kiosk

// What the Kiosk class asks of the kiosk library, and of the application
// that holds it.
class KioskLibrary {
public:
    virtual ~KioskLibrary() = default;
    // Puts the library in place (written to the run folder, loaded, every
    // entry point bound). False when any step fails: start-up then fails.
    virtual bool install() = 0;
    // The form's window as the library takes it; 0 when it has none.
    virtual uintptr_t formWindow(FormBase& form) = 0;
    // Blocks (block) or releases virtualKey pressed with the modifier set.
    virtual void disableKey(uintptr_t window, uint32_t virtualKey, uint32_t modifiers, bool block) = 0;
    // Hides (block) or shows again a part of the shell.
    virtual void disableItem(uint32_t item, bool block) = 0;
    virtual bool isLoginComponentInstalled() = 0;
    virtual void installLoginComponent(uint32_t code) = 0;
    virtual void uninstallLoginComponent(uint32_t code) = 0;
    // Runs work with the working directory switched to the library's folder,
    // and switches it back afterwards.
    virtual void inLibraryFolder(const std::function<void()>& work) = 0;
};

class KioskModule final : public RuntimeModule {
public:
    // library must outlive the module's methods.
    explicit KioskModule(KioskLibrary& library);

    // Installs the library first: false, with no method entered, when it
    // cannot be put in place. Then the 24 methods in their fixed order.
    bool registerMethods() override;

private:
    KioskLibrary& library_;
};

} // namespace tarn
