/*
 * Manages one notification-area icon, with id kIconId, for window_. Every operation builds a
 * NOTIFYICONDATAW through record() and passes it to the Notify callable given at construction.
 * shown_ records whether the add succeeded, which lets showForMinimize choose between adding and
 * modifying. The static asserts tie the record size and the text limits to the Windows structure.
 */
#include "app/win32/tray_icon.h"

#include <cstddef>

#include "app/tray_texts.h"
#include "base/win32/wide.h"

namespace tarn {

// The record's size reaches only up to dwInfoFlags, so members declared after it lie outside the
// size given to the shell.
static_assert(offsetof(NOTIFYICONDATAW, dwInfoFlags) + sizeof(DWORD) == TrayIcon::kRecordSize);
static_assert(sizeof(NOTIFYICONDATAW {}.szTip) / sizeof(wchar_t) == kTrayTipChars + 1);
static_assert(sizeof(NOTIFYICONDATAW {}.szInfoTitle) / sizeof(wchar_t) == kBalloonTitleChars + 1);
static_assert(sizeof(NOTIFYICONDATAW {}.szInfo) / sizeof(wchar_t) == kBalloonTextChars + 1);
static_assert(kTrayBalloonClicked == NIN_BALLOONUSERCLICK);

namespace {

template <size_t N> void copyField(wchar_t (&field)[N], std::u16string_view text)
{
    // Text is fitted to N − 1 characters to leave room for the terminator; a 128-character szTip
    // takes at most 127.
    const std::u16string fitted = fitTrayText(text, N - 1);
    std::copy(fitted.begin(), fitted.end(), field);
    field[fitted.size()] = L'\0';
}

} // namespace

TrayIcon::TrayIcon(Notify notify)
    : notify_(notify)
{
}

NOTIFYICONDATAW TrayIcon::record(UINT flags) const
{
    NOTIFYICONDATAW data = {};
    data.cbSize = kRecordSize;
    data.hWnd = window_;
    data.uID = kIconId;
    data.uFlags = flags;
    data.uCallbackMessage = kCallbackMessage;
    data.hIcon = icon_.get();
    return data;
}

bool TrayIcon::add()
{
    if (!window_)
        return false;
    // NIF_TIP is set only when a tip exists; copying an empty tip still writes a terminator.
    NOTIFYICONDATAW data = record(NIF_MESSAGE | NIF_ICON | (tip_.empty() ? 0 : NIF_TIP));
    copyField(data.szTip, tip_);
    shown_ = notify_(NIM_ADD, &data) != FALSE;
    return shown_;
}

bool TrayIcon::changeIcon(const std::wstring& iconFile)
{
    win::IconHandle loaded(static_cast<HICON>(
        ::LoadImageW(nullptr, iconFile.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE)));
    if (!loaded)
        return false;
    icon_ = std::move(loaded);
    NOTIFYICONDATAW data = record(NIF_MESSAGE | NIF_ICON);
    return notify_(NIM_MODIFY, &data) != FALSE;
}

bool TrayIcon::setTip(std::u16string_view text)
{
    // The fitted tip is kept, so that showForMinimize can send it again later.
    tip_ = fitTrayText(text, kTrayTipChars);
    NOTIFYICONDATAW data = record(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    copyField(data.szTip, tip_);
    return notify_(NIM_MODIFY, &data) != FALSE;
}

bool TrayIcon::showBalloon(std::u16string_view title, std::u16string_view text, std::u16string_view kind,
                           uint32_t timeoutMs, std::u16string_view handler)
{
    // The handler is kept for the later balloon click, even if the shell refuses this balloon.
    balloonHandler_ = handler;
    NOTIFYICONDATAW data = record(NIF_INFO);
    data.dwInfoFlags = balloonIconFor(kind);
    data.uTimeout = timeoutMs;
    copyField(data.szInfoTitle, title);
    copyField(data.szInfo, text);
    return notify_(NIM_MODIFY, &data) != FALSE;
}

bool TrayIcon::showForMinimize()
{
    if (!window_)
        return false;
    // An icon that was never added, or that was removed, is added rather than modified.
    if (!shown_)
        return add();
    NOTIFYICONDATAW data = record(NIF_MESSAGE | NIF_ICON | (tip_.empty() ? 0 : NIF_TIP));
    copyField(data.szTip, tip_);
    return notify_(NIM_MODIFY, &data) != FALSE;
}

void TrayIcon::remove()
{
    if (!window_)
        return;
    NOTIFYICONDATAW data = record(0);
    notify_(NIM_DELETE, &data);
    // shown_ is cleared whatever the shell answers.
    shown_ = false;
}

} // namespace tarn
