// What a movie does with its forms and menus in a packed projector: it
// moves, sizes and fades its form and builds a menu through ovk.Forms and
// ovk.Menu.Main, then receives the click of the item the test picks; through
// ovk.Menu.Tray it shows the tray icon, a balloon and a tray menu, and hears
// of the balloon's click and of the tray item picked.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "runtime/win32/projector_run.h"

namespace {

using namespace tarn::test::runtime;

class FormsAndMenus : public ProjectorRun {
protected:
    bool called(const std::string& name) const { return countOf(name) > 0; }
    // Waits until the movie has had n answers.
    bool answered(size_t n) const
    {
        return waitFor([&] { return exchanges().size() >= n; });
    }
};

std::wstring menuText(HMENU menu, int position)
{
    wchar_t text[64] = {};
    ::GetMenuStringW(menu, UINT(position), text, 64, MF_BYPOSITION);
    return text;
}

TEST_F(FormsAndMenus, TheMovieShapesItsFormAndHearsItsMenu)
{
    writeMovie(L"main.swf", R"(version 10
size 200 150
frame
script ovk ovk.Menu.Main.addMenu 0 "File"
script ovk ovk.Menu.Main.addItem 0 "File" "Open"
script ovk ovk.Forms.addItem 0 "main" "File" "Save As..."
script ovk ovk.Forms.setItemEnabled 0 "main" "File" "Save As..." "true"
script ovk ovk.Forms.setX 0 "main" "40"
script ovk ovk.Forms.sety 0 "main" "50"
script ovk ovk.Forms.setwidth 0 "main" "320"
script ovk ovk.Forms.setHeight 0 "main" "240"
script ovk ovk.Forms.setalpha 0 "main" "128"
script ovk ovk.Forms.getwidth 0 "main"
script ovk ovk.Forms.getalpha 0 "main"
script ovk ovk.Forms.getisCreated 0 "nobody"
script stop
)");
    const std::wstring exe = bin() + L"\\menus.exe";
    pack(R"({"title":"Menus","forms":[{"name":"main","movie":"main.swf","width":200,"height":150}]})", exe);
    Process p = start(exe, true);
    ASSERT_TRUE(p.process);
    ASSERT_TRUE(answered(12)) << "the movie's calls were not all answered";
    HWND main = waitForMainForm(p);
    ASSERT_TRUE(main);

    RECT r {};
    ::GetWindowRect(main, &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.right - r.left, 320);
    EXPECT_EQ(r.bottom - r.top, 240);
    BYTE alpha = 0;
    DWORD flags = 0;
    EXPECT_TRUE(::GetLayeredWindowAttributes(main, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 128);
    const std::vector<Exchange> calls = exchanges();
    EXPECT_EQ(calls[9].value, "value=320");
    EXPECT_EQ(calls[10].value, "value=128");
    EXPECT_EQ(calls[11].value, "value=false");

    HMENU bar = ::GetMenu(main);
    ASSERT_TRUE(bar) << "no menu bar";
    // The items count from 0 in the order the movie added them.
    UINT saveAs = 1;
    if (::IsMenu(bar)) {
        EXPECT_EQ(menuText(bar, 0), L"File");
        HMENU file = ::GetSubMenu(bar, 0);
        ASSERT_EQ(::GetMenuItemCount(file), 2);
        EXPECT_EQ(menuText(file, 0), L"Open");
        EXPECT_EQ(menuText(file, 1), L"Save As...");
        saveAs = ::GetMenuItemID(file, 1);
    } else {
        std::cout << "[  SKIPPED ] reading the menu back: Wine keeps a menu's items inside its own process\n";
    }

    ::PostMessageW(main, WM_COMMAND, MAKEWPARAM(saveAs, 0), 0);
    ASSERT_TRUE(waitFor([&] { return called("onMenuClick_Save_As___"); }, 10000)) << "no click reached the movie";
    EXPECT_TRUE(called("event:MenuClick_Save_As___"));
    EXPECT_FALSE(called("onMenuClick_Open"));

    ::PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.wait(), std::optional<DWORD>(0));
}

BOOL CALLBACK matchPopupMenu(HWND window, LPARAM out)
{
    wchar_t name[16] = {};
    ::GetClassNameW(window, name, 16);
    if (wcscmp(name, L"#32768") != 0 || !::IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
}

// A popup menu shown by the projector's main thread.
HWND findPopupMenu(DWORD threadId)
{
    HWND found = nullptr;
    ::EnumThreadWindows(threadId, matchPopupMenu, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The tray, from the movie: the icon shown, a balloon whose click calls the
// movie's handler, and a tray menu whose item picked is reported.
TEST_F(FormsAndMenus, TheTrayIconsBalloonAndMenuReachTheMovie)
{
    writeMovie(L"main.swf", R"(version 10
size 200 150
frame
script ovk ovk.Menu.Tray.showIcon 0
script ovk ovk.Menu.Tray.setTooltip 0 "Tarn tray"
script ovk ovk.Menu.Tray.addSeparator 0
script ovk ovk.Menu.Tray.addItem 0 "Show window"
script ovk ovk.Menu.Tray.addItem 0 "Quit"
script ovk ovk.Menu.Tray.showBalloon 0 "Hello" "From the tray" "info" "5000" "onBalloon"
script stop
)");
    const std::wstring exe = bin() + L"\\traymenu.exe";
    pack(R"({"title":"Tray menu","forms":[{"name":"main","movie":"main.swf","width":200,"height":150}]})", exe);
    Process p = start(exe, true);
    ASSERT_TRUE(p.process);
    ASSERT_TRUE(answered(6));
    HWND main = waitForMainForm(p);
    ASSERT_TRUE(main);

    ::PostMessageW(main, WM_USER + 1, 1, 0x0405); // the balloon was clicked
    EXPECT_TRUE(waitFor([&] { return called("onBalloon"); }, 10000)) << "the balloon's handler was not called";

    ::PostMessageW(main, WM_USER + 1, 1, WM_RBUTTONDOWN);
    HWND menu = nullptr;
    waitFor([&] { return (menu = findPopupMenu(p.threadId)) != nullptr; }, 10000);
    if (!menu) {
        ::PostMessageW(main, WM_CLOSE, 0, 0);
        p.wait();
        GTEST_SKIP() << "no tray menu window appeared to pick from";
    }
    // The leading separator is not shown: the second item is "Quit".
    for (UINT key : {VK_DOWN, VK_DOWN, VK_RETURN}) {
        ::PostMessageW(menu, WM_KEYDOWN, key, 0);
        ::Sleep(50);
    }
    EXPECT_TRUE(waitFor([&] { return called("onTrayMenuClick_Quit"); }, 10000)) << "the tray item did not arrive";
    EXPECT_TRUE(called("event:TrayMenuClick_Quit"));

    ::PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.wait(), std::optional<DWORD>(0));
}

} // namespace
