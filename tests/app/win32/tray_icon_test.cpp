// The tray icon's records as the shell receives them, through a stand-in for
// Shell_NotifyIconW that writes each call down and can refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/win32/tray_icon.h"

namespace {

using tarn::TrayIcon;

struct Call {
    DWORD message;
    NOTIFYICONDATAW data;
};
std::vector<Call> calls;
bool shellRefuses = false;

BOOL WINAPI recordingShell(DWORD message, PNOTIFYICONDATAW data)
{
    calls.push_back({message, *data});
    return shellRefuses ? FALSE : TRUE;
}

class TrayIconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        calls.clear();
        shellRefuses = false;
        window_.reset(
            ::CreateWindowExW(0, L"STATIC", L"tray owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
        ASSERT_TRUE(window_);
        tray_.setWindow(window_.get());
        tray_.setIcon(tarn::win::IconHandle(::CopyIcon(::LoadIconW(nullptr, IDI_APPLICATION))));
    }
    void TearDown() override { tray_.setWindow(nullptr); }

    tarn::win::WindowHandle window_;
    TrayIcon tray_ {recordingShell};
};

TEST_F(TrayIconTest, EachOperationSendsItsRecord)
{
    const std::u16string longTip(200, u't');
    tray_.add();
    tray_.setTip(longTip);
    tray_.showBalloon(u"Title", u"Text", u"Info", 5000, u"onBalloon");
    tray_.showBalloon(u"Title", u"Text", u"error", 0, u"onBalloon");
    tray_.showForMinimize();
    tray_.remove();

    struct Expected {
        DWORD message;
        UINT flags;
        std::wstring tip;
        DWORD infoFlags;
        UINT timeout;
    };
    const Expected expected[] = {
        {NIM_ADD, NIF_MESSAGE | NIF_ICON, L"", 0, 0},
        {NIM_MODIFY, NIF_MESSAGE | NIF_ICON | NIF_TIP, std::wstring(127, L't'), 0, 0},
        {NIM_MODIFY, NIF_INFO, L"", NIIF_NONE, 5000}, // "Info" is not "info"
        {NIM_MODIFY, NIF_INFO, L"", NIIF_ERROR, 0},
        {NIM_MODIFY, NIF_MESSAGE | NIF_ICON | NIF_TIP, std::wstring(127, L't'), 0, 0}, // shown: changed, tip kept
        {NIM_DELETE, 0, L"", 0, 0},
    };
    ASSERT_EQ(calls.size(), std::size(expected));
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        const NOTIFYICONDATAW& d = calls[i].data;
        EXPECT_EQ(calls[i].message, expected[i].message);
        EXPECT_EQ(d.uFlags, expected[i].flags);
        EXPECT_EQ(d.cbSize, 936u);
        EXPECT_EQ(d.hWnd, window_.get());
        EXPECT_EQ(d.uID, 1u);
        EXPECT_EQ(d.uCallbackMessage, UINT(WM_USER + 1));
        EXPECT_EQ(std::wstring(d.szTip), expected[i].tip);
        EXPECT_EQ(d.dwInfoFlags, expected[i].infoFlags);
        EXPECT_EQ(d.uTimeout, expected[i].timeout);
    }
    EXPECT_NE(calls[0].data.hIcon, nullptr);
    EXPECT_EQ(std::wstring(calls[2].data.szInfoTitle), L"Title");
    EXPECT_EQ(std::wstring(calls[2].data.szInfo), L"Text");
    EXPECT_EQ(tray_.balloonHandler(), u"onBalloon");
}

// A shell that refuses leaves the icon not shown, so the next minimize into
// the tray tries to add it again rather than to change an icon that is not
// there.
TEST_F(TrayIconTest, ARefusedIconIsAddedAgainNextTime)
{
    shellRefuses = true;
    EXPECT_FALSE(tray_.showForMinimize());
    EXPECT_FALSE(tray_.shown());
    shellRefuses = false;
    EXPECT_TRUE(tray_.showForMinimize());
    EXPECT_TRUE(tray_.shown());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].message, DWORD(NIM_ADD));
    EXPECT_EQ(calls[1].message, DWORD(NIM_ADD));
}

// An icon file that does not load sends nothing and keeps the picture.
TEST_F(TrayIconTest, AnIconFileThatDoesNotLoadKeepsThePicture)
{
    tray_.add();
    const HICON before = calls.back().data.hIcon;
    EXPECT_FALSE(tray_.changeIcon(L"Z:\\no\\such\\icon.ico"));
    EXPECT_EQ(calls.size(), 1u);
    tray_.setTip(u"after");
    EXPECT_EQ(calls.back().data.hIcon, before);
}

// Without a window (no main form) nothing reaches the shell.
TEST_F(TrayIconTest, WithoutAWindowNothingIsAdded)
{
    tray_.setWindow(nullptr);
    EXPECT_FALSE(tray_.add());
    EXPECT_FALSE(tray_.showForMinimize());
    tray_.remove();
    EXPECT_TRUE(calls.empty());
}

} // namespace
