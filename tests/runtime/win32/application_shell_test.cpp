// The application shell as a user meets it, with projectors packed by
// tarnpack and run under Xvfb: the start-up password dialog driven for real,
// the splash window over the main form, the tray icon, and minimising into
// it and back. Screenshots of the dialog and the splash go to the build's
// test-artifacts folder.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/win32/projector_run.h"
#include "support/win32/pictures.h"

namespace {

using namespace tarn::test::runtime;
using tarn::win::FileHandle;

struct WindowQuery {
    const wchar_t* className;
    std::wstring text; // empty: any
    HWND found = nullptr;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM parameter)
{
    auto* query = reinterpret_cast<WindowQuery*>(parameter);
    wchar_t name[64] = {}, text[256] = {};
    ::GetClassNameW(window, name, 64);
    ::GetWindowTextW(window, text, 256);
    if (wcscmp(name, query->className) != 0 || !::IsWindowVisible(window) ||
        (!query->text.empty() && query->text != text))
        return TRUE;
    query->found = window;
    return FALSE;
}

// A visible window of the process's main thread with that class (and text),
// waited for; null when none came in time or the process ended.
HWND waitForWindow(const Process& p, const wchar_t* className, const std::wstring& text = L"",
                   DWORD ms = kStartTimeoutMs)
{
    const DWORD begin = ::GetTickCount();
    for (;;) {
        WindowQuery query {className, text};
        ::EnumThreadWindows(p.threadId, matchWindow, reinterpret_cast<LPARAM>(&query));
        if (query.found)
            return query.found;
        if (::WaitForSingleObject(p.process.get(), 0) == WAIT_OBJECT_0 || ::GetTickCount() - begin >= ms)
            return nullptr;
        ::Sleep(20);
    }
}

BOOL CALLBACK findFormWindow(HWND window, LPARAM out)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    if (wcscmp(name, L"OVKTARN3WINDOW") != 0 || ::GetWindowTextLengthW(window) == 0)
        return TRUE;
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
}

// The main form's window (the titled form window), shown or not.
HWND mainFormOf(const Process& p)
{
    HWND found = nullptr;
    ::EnumThreadWindows(p.threadId, findFormWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::wstring childText(HWND parent, int id)
{
    wchar_t text[256] = {};
    ::GetDlgItemTextW(parent, id, text, 256);
    return text;
}

// The static text of a message box (its text control's id is 0xFFFF).
std::wstring messageBoxText(HWND box)
{
    return childText(box, 0xFFFF);
}

// Whether the shell holds the tray icon of window: changing an icon that is
// not there fails.
bool trayIconExists(HWND window)
{
    NOTIFYICONDATAW data = {};
    data.cbSize = 936;
    data.hWnd = window;
    data.uID = 1;
    return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

RECT windowRect(HWND window)
{
    RECT r {};
    ::GetWindowRect(window, &r);
    return r;
}

// A 24-bit BMP of width × height in one colour (0xRRGGBB).
std::vector<uint8_t> plainBmp(int width, int height, uint32_t rgb)
{
    const int stride = (width * 3 + 3) / 4 * 4;
    std::vector<uint8_t> file(54 + size_t(stride) * height, 0);
    auto put = [&](size_t at, uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            file[at + i] = uint8_t(value >> (8 * i));
    };
    file[0] = 'B', file[1] = 'M';
    put(2, uint32_t(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(width), 4);
    put(22, uint32_t(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &file[54 + size_t(y) * stride + size_t(x) * 3];
            p[0] = uint8_t(rgb), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb >> 16);
        }
    return file;
}

class ApplicationShell : public ProjectorRun { };

// The password dialog, found and answered as a user would: typed into, then
// OK or Cancel. The right password runs the movie (which ends the program
// with 3); a wrong one, also one that differs only in case, says "Password
// is incorrect!" once and ends with -1; Cancel ends with -1 without a word.
// The answer is asked for before the run folder is made: none is left.
TEST_F(ApplicationShell, ThePasswordGuardsStartUp)
{
    writeMovie(L"main.swf", R"(version 10
size 200 150
frame
script ovk ovk.Application.exitWithCode 0 "3"
)");
    const std::wstring exe = bin() + L"\\locked.exe";
    pack(R"({"title":"Locked","password":"Open Sesame",
           "forms":[{"name":"main","movie":"main.swf","width":200,"height":150}]})",
         exe);

    struct Case {
        const char* what;
        const wchar_t* typed; // null: Cancel
        DWORD exitCode;
        bool toldWrong;
    };
    const Case cases[] = {
        {"the right password", L"Open Sesame", 3, false},
        {"a wrong one", L"open", DWORD(-1), true},
        {"one that differs in case", L"open sesame", DWORD(-1), true},
        {"cancelled", nullptr, DWORD(-1), false},
    };
    bool screenshotTaken = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileHandle change(::FindFirstChangeNotificationW(temp().c_str(), FALSE, FILE_NOTIFY_CHANGE_DIR_NAME));
        Process p = start(exe);
        ASSERT_TRUE(p.process);
        HWND dialog = waitForWindow(p, L"#32770", L"Locked");
        ASSERT_TRUE(dialog) << "no password dialog captioned with the title";
        HWND edit = ::GetDlgItem(dialog, 1000);
        ASSERT_TRUE(edit);
        EXPECT_EQ(childText(dialog, IDOK), L"OK");
        EXPECT_EQ(childText(dialog, IDCANCEL), L"Cancel");
        EXPECT_TRUE(runFolders(temp()).empty()) << "the run folder exists before the password was given";

        if (c.typed) {
            for (const wchar_t* ch = c.typed; *ch; ++ch)
                ::SendMessageW(edit, WM_CHAR, *ch, 1);
            EXPECT_EQ(childText(dialog, 1000), c.typed);
        }
        if (!screenshotTaken) {
            screenshotTaken = true;
            ::Sleep(150);
            EXPECT_TRUE(tarn::test::saveScreenshot(L"password-dialog.bmp", windowRect(dialog)));
        }
        ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(c.typed ? IDOK : IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(dialog, c.typed ? IDOK : IDCANCEL)));

        if (c.toldWrong) {
            ASSERT_TRUE(waitFor([&] { return !::IsWindow(dialog); }, 10000)) << "the dialog stayed";
            HWND box = waitForWindow(p, L"#32770", L"Locked");
            ASSERT_TRUE(box) << "no message box";
            EXPECT_EQ(messageBoxText(box), L"Password is incorrect!");
            ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
        // Anything else shown now would keep the process waiting.
        EXPECT_EQ(p.wait(10000), std::optional<DWORD>(c.exitCode));
        EXPECT_TRUE(runFolders(temp()).empty());
        if (c.exitCode == DWORD(-1)) {
            EXPECT_NE(::WaitForSingleObject(change.get(), 0), DWORD(WAIT_OBJECT_0)) << "a run folder was made";
        }
    }
}

// The splash picture (120 × 80, red) over the centre of the 1280 × 1024
// screen, above the main form that owns it, for its duration; then
// onSplashClosed and the SplashClosed record reach the main form's movie,
// after which the splash is gone.
TEST_F(ApplicationShell, TheSplashShowsOverTheMainFormAndTellsTheMovieWhenItCloses)
{
    writeMovie(L"main.swf", "version 10\nsize 300 200\nframe\nscript stop\n");
    writeFile(work() + L"\\splash.bmp", plainBmp(120, 80, 0xFF0000));
    const std::wstring exe = bin() + L"\\splash.exe";
    pack(R"({"title":"Splash","splashImage":"splash.bmp","splashDuration":1500,
           "forms":[{"name":"main","movie":"main.swf","width":300,"height":200,"centred":true}]})",
         exe);
    Process p = start(exe, true);
    ASSERT_TRUE(p.process);
    HWND splash = waitForWindow(p, L"OVKTARN3SPLASHWINDOW");
    ASSERT_TRUE(splash) << "no splash window";
    HWND main = waitForMainForm(p);
    ASSERT_TRUE(main);
    EXPECT_EQ(::GetWindow(splash, GW_OWNER), main);
    EXPECT_TRUE(::GetWindowLongW(splash, GWL_EXSTYLE) & WS_EX_TOPMOST);
    const RECT at = windowRect(splash);
    const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN), screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(at.left, screenWidth / 2 - 60);
    EXPECT_EQ(at.top, screenHeight / 2 - 40);
    EXPECT_EQ(at.right - at.left, 120);
    EXPECT_EQ(at.bottom - at.top, 80);
    // Still up while the movie has not been told.
    EXPECT_EQ(countOf("onSplashClosed"), 0u);

    // The picture on the screen: a frame around the splash shows the main
    // form behind it.
    ::Sleep(200);
    RECT around = windowRect(main);
    ::UnionRect(&around, &around, &at);
    ::InflateRect(&around, 10, 10);
    EXPECT_TRUE(tarn::test::saveScreenshot(L"splash.bmp", around));
    const std::vector<uint32_t> centre =
        tarn::test::screenPixels({at.left + 60, at.top + 40, at.left + 61, at.top + 41});
    EXPECT_EQ(centre[0] & 0xFFFFFF, 0xFF0000u) << std::hex << centre[0];

    ASSERT_TRUE(waitFor([&] { return countOf("event:SplashClosed") == 1; })) << "the movie was not told";
    const std::vector<std::string> calls = movieCalls();
    const auto closed = std::find(calls.begin(), calls.end(), "onSplashClosed");
    ASSERT_NE(closed, calls.end());
    ASSERT_NE(closed + 1, calls.end());
    EXPECT_EQ(*(closed + 1), "event:SplashClosed");
    EXPECT_TRUE(waitFor([&] { return !::IsWindow(splash); }, 5000)) << "the splash window stayed";

    ::PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.wait(), std::optional<DWORD>(0));
    EXPECT_EQ(countOf("onSplashClosed"), 1u);
}

// Splash settings that cannot be shown as they stand: a picture that is no
// BMP is skipped without a box and the program runs; a zero size takes the
// picture's own, and a zero duration closes the splash at its first tick.
TEST_F(ApplicationShell, ASplashThatCannotShowAsStoredStillLetsTheProgramRun)
{
    writeMovie(L"main.swf", "version 10\nsize 160 120\nframe\nscript stop\n");
    const std::wstring packed = bin() + L"\\plain.exe";
    pack(R"({"title":"Odd splash","forms":[{"name":"main","movie":"main.swf","width":160,"height":120}]})", packed);
    tarn::ProjectSettings base;
    ASSERT_TRUE(base.load(std::filesystem::path(packed)));
    base.showSplash = true;
    base.splashDuration = 0;
    base.splashWidth = base.splashHeight = 0;

    struct Case {
        const char* what;
        std::vector<uint8_t> picture;
        bool raised;
    };
    std::vector<uint8_t> notBmp = plainBmp(40, 30, 0x00FF00);
    notBmp[0] = 'P';
    const Case cases[] = {
        {"not a BMP", notBmp, false},
        {"no size, no duration", plainBmp(40, 30, 0x00FF00), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tarn::ProjectSettings settings = base;
        ASSERT_TRUE(settings.splashImageData.set(c.picture, tarn::PayloadKind::SplashImage));
        ::DeleteFileW(transcript().c_str());
        Process p = start(projector(bin() + L"\\oddsplash.exe", settings), true);
        ASSERT_TRUE(p.process);
        HWND main = waitForMainForm(p);
        ASSERT_TRUE(main);
        if (c.raised) {
            EXPECT_TRUE(waitFor([&] { return countOf("event:SplashClosed") == 1; }));
        } else {
            ::Sleep(500);
        }
        EXPECT_FALSE(waitForWindow(p, L"#32770", L"", 0)) << "a box was shown";
        ::PostMessageW(main, WM_CLOSE, 0, 0);
        EXPECT_EQ(p.wait(), std::optional<DWORD>(0));
        EXPECT_EQ(countOf("onSplashClosed"), c.raised ? 1u : 0u);
    }
}

// The tray icon the settings ask for, with their own picture, added once the
// main form is there. The caption button's minimize raises onFormMinimize
// and then onAppMinimize, each once; a double click on the icon restores the
// main form; the icon goes with the program.
TEST_F(ApplicationShell, TheTrayIconComesWithTheMainFormAndRestoresIt)
{
    writeMovie(L"main.swf", "version 10\nsize 200 150\nframe\nscript stop\n");
    writeFile(work() + L"\\tray.bmp", plainBmp(32, 32, 0x0000FF));
    const std::wstring exe = bin() + L"\\tray.exe";
    pack(R"({"title":"Tray","showTrayIcon":true,"trayIconImage":"tray.bmp",
           "forms":[{"name":"main","movie":"main.swf","width":200,"height":150,"minimizeBox":true}]})",
         exe);
    Process p = start(exe, true);
    ASSERT_TRUE(p.process);
    HWND main = waitForMainForm(p);
    ASSERT_TRUE(main);
    ASSERT_TRUE(waitFor([&] { return trayIconExists(main); }, 10000)) << "no tray icon for the main form";

    ::PostMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(waitFor([&] { return countOf("event:AppMinimize") > 0; }, 10000));
    EXPECT_TRUE(::IsIconic(main));
    EXPECT_TRUE(::IsWindowVisible(main)) << "minimised without the tray, the form keeps its taskbar place";
    const std::vector<std::string> expected = {"onFormMinimize", "event:FormMinimize", "onAppMinimize",
                                               "event:AppMinimize"};
    std::vector<std::string> calls = movieCalls();
    EXPECT_TRUE(std::search(calls.begin(), calls.end(), expected.begin(), expected.end()) != calls.end());
    EXPECT_EQ(countOf("onAppMinimize"), 1u);
    EXPECT_EQ(countOf("onFormMinimize"), 1u);

    ::PostMessageW(main, WM_USER + 1, 1, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(waitFor([&] { return !::IsIconic(main); }, 10000)) << "the double click did not restore the form";
    EXPECT_TRUE(waitFor([&] { return countOf("onFormRestore") > 0; }, 5000));

    ::PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.wait(), std::optional<DWORD>(0));
    EXPECT_FALSE(trayIconExists(main)) << "the icon outlived the program";
}

// ovk.Application.minimize with minimise-to-tray on: the main form is
// minimised and hidden, the icon is added for it (the settings asked for
// none), and only onAppMinimize is raised. The tray's double click brings
// the form back.
TEST_F(ApplicationShell, MinimisingToTheTrayHidesTheMainFormBehindTheIcon)
{
    writeMovie(L"main.swf", R"(version 10
size 200 150
frame
script wait ms 300
script ovk ovk.Application.minimizeToTray 0 "true"
script ovk ovk.Application.minimize 0
script stop
)");
    const std::wstring exe = bin() + L"\\totray.exe";
    pack(R"({"title":"To tray","forms":[{"name":"main","movie":"main.swf","width":200,"height":150}]})", exe);
    Process p = start(exe, true);
    ASSERT_TRUE(p.process);
    ASSERT_TRUE(waitFor([&] { return countOf("event:AppMinimize") > 0; })) << "the movie was not told";
    HWND main = mainFormOf(p);
    ASSERT_TRUE(main);
    EXPECT_FALSE(::IsWindowVisible(main));
    EXPECT_TRUE(trayIconExists(main));
    EXPECT_EQ(countOf("onAppMinimize"), 1u);
    EXPECT_EQ(countOf("onFormMinimize"), 0u);

    ::PostMessageW(main, WM_USER + 1, 1, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(waitFor([&] { return ::IsWindowVisible(main) && !::IsIconic(main); }, 10000))
        << "the form did not come back";
    EXPECT_TRUE(trayIconExists(main)) << "the icon stays until the program ends";

    ::PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.wait(), std::optional<DWORD>(0));
    EXPECT_FALSE(trayIconExists(main));
}

// A stored tray picture that is no icon gives the program's own icon: the
// icon is still added, and nothing is said.
TEST_F(ApplicationShell, ATrayPictureThatIsNoIconGivesTheProgramsIcon)
{
    writeMovie(L"main.swf", "version 10\nsize 160 120\nframe\nscript stop\n");
    const std::wstring packed = bin() + L"\\plain.exe";
    pack(R"({"title":"Odd tray","forms":[{"name":"main","movie":"main.swf","width":160,"height":120}]})", packed);
    tarn::ProjectSettings settings;
    ASSERT_TRUE(settings.load(std::filesystem::path(packed)));
    settings.showTrayIcon = true;
    const std::vector<uint8_t> notAnIcon = plainBmp(16, 16, 0x808080);
    ASSERT_TRUE(settings.trayIconImageData.set(notAnIcon, tarn::PayloadKind::TrayIconImage));
    Process p = start(projector(bin() + L"\\oddtray.exe", settings));
    ASSERT_TRUE(p.process);
    HWND main = waitForMainForm(p);
    ASSERT_TRUE(main);
    EXPECT_TRUE(waitFor([&] { return trayIconExists(main); }, 10000)) << "no tray icon";
    EXPECT_FALSE(waitForWindow(p, L"#32770", L"", 0)) << "a box was shown";
    ::PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.wait(), std::optional<DWORD>(0));
}

} // namespace
