// The display modes seen through DirectDraw, kept for extension modules. The
// list is bound to the main form's window (or to none when there is no main
// form) and filled once at start-up; readers on other threads get copies.
#pragma once

#include <windows.h>
#include <ddraw.h>

#include <mutex>
#include <vector>

#include "app/display_modes.h"
#include "base/win32/handles.h"

namespace tarn {

class DisplayModeList final : public DisplayModeSource {
public:
    // Created on first use, destroyed at process exit.
    static DisplayModeList& instance();

    DisplayModeList() = default;
    DisplayModeList(const DisplayModeList&) = delete;
    DisplayModeList& operator=(const DisplayModeList&) = delete;

    // Releases what was held, then creates a DirectDraw object for window,
    // enumerates the modes with their refresh rates and sets the normal
    // cooperative level. False when any of these DirectDraw calls fails; the
    // list then holds what was enumerated before the failure.
    bool attach(HWND window);
    // Drops the DirectDraw object and the list.
    void release();

    std::vector<DisplayMode> modes() const override;
    HWND window() const { return window_; }

private:
    mutable std::mutex lock_;
    std::vector<DisplayMode> modes_;
    HWND window_ = nullptr;
    win::ComPtr<IDirectDraw> directDraw_;
    win::ComPtr<IDirectDraw2> directDraw2_;
};

} // namespace tarn
