// The kiosk library as the program holds it: resource BIN/140 written to the
// run folder as dwlGina2.dll, loaded into the application's DynamicLibrary,
// and its 26 exports bound by name in their fixed order. All 26 must be
// there, although the Kiosk class calls only five of them.
//
// The application frees the library at shutdown; release() comes first and
// has the library undo everything it blocked or hid, so that a kiosk leaves
// no key blocked and no part of the shell hidden behind it.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/win32/dynamic_library.h"
#include "classes/kiosk_module.h"

namespace tarn {

inline constexpr int kKioskLibraryResource = 140;
inline constexpr char16_t kKioskLibraryFileName[] = u"dwlGina2.dll";

// The exports, in the order they are bound.
inline constexpr std::array<const char*, 26> kKioskExports = {
    "wlVersion",
    "wlDisableKey",
    "wlIsKeyDisabled",
    "wlGetDisabledKey",
    "wlSetKeySendMessage",
    "wlSetKeyPostMessage",
    "wlSetKeyCallback",
    "wlRestoreAll",
    "wlDisableItem",
    "wlIsItemDisabled",
    "wlInstallGina",
    "wlUninstallGina",
    "wlIsGinaInstalled",
    "wlIsNTSystem",
    "wlNeedGinaInstall",
    "wlExitWindows",
    "wlWinVersion",
    "wlGetKeyState",
    "wlSetKeyState",
    "wlIsAdmin",
    "wlEnableAutologin",
    "wlMapScancode",
    "wlDisableDesktopIcon",
    "wlDesktopIconCount",
    "wlRestoreDesktopIcons",
    "wlExit",
};

// Writes resource BIN/140 of module to folder\dwlGina2.dll. The file's path,
// or empty when the resource is missing or empty or the file cannot be
// written whole (a partial file is removed).
std::u16string writeKioskLibrary(HMODULE module, const std::u16string& folder);

// The library's entry points, bound from a loaded library.
class KioskEntryPoints {
public:
    // Binds every export in order. False at the first one missing (missing()
    // names it), and nothing stays bound.
    bool bind(const DynamicLibrary& library);
    void clear();
    bool bound() const { return bound_; }
    const char* missing() const { return missing_; }
    // The export by its index in kKioskExports; null while nothing is bound.
    FARPROC entry(std::size_t index) const { return bound_ ? entries_[index] : nullptr; }

private:
    std::array<FARPROC, kKioskExports.size()> entries_ {};
    bool bound_ = false;
    const char* missing_ = nullptr;
};

class WindowsKioskLibrary final : public KioskLibrary {
public:
    using FormWindow = std::function<HWND(FormBase&)>;

    // library is the application's; it and formWindow's targets must outlive
    // this object.
    WindowsKioskLibrary(DynamicLibrary& library, FormWindow formWindow);

    // Where install() takes the library from (the program's own module) and
    // where it writes it; the written path is added to writtenFiles.
    void setPlace(HMODULE resources, std::u16string folder, std::vector<std::u16string>* writtenFiles);

    bool install() override;
    // Has the library undo everything (wlExit) and forgets its entry points;
    // the application frees the library afterwards.
    void release();

    const KioskEntryPoints& entryPoints() const { return entries_; }

    uintptr_t formWindow(FormBase& form) override;
    void disableKey(uintptr_t window, uint32_t virtualKey, uint32_t modifiers, bool block) override;
    void disableItem(uint32_t item, bool block) override;
    bool isLoginComponentInstalled() override;
    void installLoginComponent(uint32_t code) override;
    void uninstallLoginComponent(uint32_t code) override;
    void inLibraryFolder(const std::function<void()>& work) override;

private:
    DynamicLibrary& library_;
    FormWindow formWindow_;
    HMODULE resources_ = nullptr;
    std::u16string folder_;
    std::vector<std::u16string>* writtenFiles_ = nullptr;
    KioskEntryPoints entries_;
};

} // namespace tarn
