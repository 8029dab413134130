// The program's icon in the notification area. It belongs to the main form:
// the shell sends the icon's notifications to that window as WM_USER + 1.
// The shell's entry point is passed in, so that a test can stand in for a
// shell that refuses.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/win32/handles.h"

namespace tarn {

class TrayIcon {
public:
    // The callback message the icon's window receives, and the icon's id.
    static constexpr UINT kCallbackMessage = WM_USER + 1;
    static constexpr UINT kIconId = 1;
    // The record's size: the shell's notification record up to the balloon
    // flags, as every version of the shell reads it.
    static constexpr DWORD kRecordSize = 936;

    using Notify = BOOL(WINAPI*)(DWORD message, PNOTIFYICONDATAW data);
    explicit TrayIcon(Notify notify = ::Shell_NotifyIconW);
    ~TrayIcon() { remove(); }
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // The window the notifications go to (the main form's).
    void setWindow(HWND window) { window_ = window; }
    HWND window() const { return window_; }

    bool hasIcon() const { return bool(icon_); }
    bool shown() const { return shown_; }
    // Takes icon as the picture from now on (the previous one is freed).
    void setIcon(win::IconHandle icon) { icon_ = std::move(icon); }

    // Adds the icon with its picture and the callback message; false when
    // the shell refused it (or there is no window).
    bool add();
    // The picture from an icon file. A file that does not load keeps the
    // picture shown.
    bool changeIcon(const std::wstring& iconFile);
    // The tip: at most 127 characters. Kept for when the icon is added again.
    bool setTip(std::u16string_view text);
    // A balloon over the icon: its icon by kind ("info", "warning",
    // "error"), the title cut to 63 and the text to 255 characters. Its
    // click calls handler in the main form's movie.
    bool showBalloon(std::u16string_view title, std::u16string_view text, std::u16string_view kind, uint32_t timeoutMs,
                     std::u16string_view handler);
    const std::u16string& balloonHandler() const { return balloonHandler_; }
    // Shows the icon for a main form going into the tray: added when it is
    // not shown, otherwise changed, with the tip. False when the shell
    // refused.
    bool showForMinimize();
    // Deletes the icon; harmless when it is not there.
    void remove();

private:
    NOTIFYICONDATAW record(UINT flags) const;

    Notify notify_;
    HWND window_ = nullptr;
    win::IconHandle icon_;
    std::u16string tip_;
    std::u16string balloonHandler_;
    bool shown_ = false;
};

} // namespace tarn
