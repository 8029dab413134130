// The kiosk library (dwlGina2.dll) as a program loads it: its 26 exports,
// the table of blocked keys and its bad input, keys and buttons injected
// with SendInput that do not reach a window while blocked and do after the
// release, windows of the shell's classes hidden and shown again (also when
// the program that hid them ends without undoing it), and the runtime's
// binding: the library written from tarn.exe's resource, loaded and bound.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/win32/dynamic_library.h"
#include "base/win32/handles.h"
#include "base/win32/shell_utilities.h"
#include "base/win32/wide.h"
#include "classes/win32/kiosk_library.h"
#include "dwlgina2.h"

namespace {

using tarn::win::Handle;
using tarn::win::ModuleHandle;
using tarn::win::WindowHandle;

constexpr UINT kAlt = 1, kCtrl = 2, kWin = 8;

// Handles the thread's messages for ms milliseconds.
void pump(DWORD ms)
{
    const DWORD begin = ::GetTickCount();
    do {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (::GetTickCount() - begin < ms);
}

// Pumps until the window's visibility is as wanted, for up to 3 s.
bool waitVisible(HWND window, bool visible)
{
    const DWORD begin = ::GetTickCount();
    while ((::IsWindowVisible(window) != FALSE) != visible && ::GetTickCount() - begin < 3000)
        pump(20);
    return (::IsWindowVisible(window) != FALSE) == visible;
}

// The exports, bound by name from the library built here.
struct Library {
    ModuleHandle module {::LoadLibraryW(TARN_KIOSK_DLL)};
    template <typename F> F get(const char* name) const
    {
        return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module.get(), name)));
    }
    decltype(&wlDisableKey) disableKey = get<decltype(&wlDisableKey)>("wlDisableKey");
    decltype(&wlIsKeyDisabled) isKeyDisabled = get<decltype(&wlIsKeyDisabled)>("wlIsKeyDisabled");
    decltype(&wlGetDisabledKey) getDisabledKey = get<decltype(&wlGetDisabledKey)>("wlGetDisabledKey");
    decltype(&wlSetKeyPostMessage) setKeyPostMessage = get<decltype(&wlSetKeyPostMessage)>("wlSetKeyPostMessage");
    decltype(&wlSetKeyCallback) setKeyCallback = get<decltype(&wlSetKeyCallback)>("wlSetKeyCallback");
    decltype(&wlRestoreAll) restoreAll = get<decltype(&wlRestoreAll)>("wlRestoreAll");
    decltype(&wlDisableItem) disableItem = get<decltype(&wlDisableItem)>("wlDisableItem");
    decltype(&wlIsItemDisabled) isItemDisabled = get<decltype(&wlIsItemDisabled)>("wlIsItemDisabled");
    decltype(&wlMapScancode) mapScancode = get<decltype(&wlMapScancode)>("wlMapScancode");
    decltype(&wlExit) exit = get<decltype(&wlExit)>("wlExit");
};

class KioskLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(library.module) << "cannot load the kiosk library (error " << ::GetLastError() << ")";
        ASSERT_TRUE(library.exit);
    }
    void TearDown() override
    {
        if (library.exit)
            library.exit();
        pump(50);
    }
    Library library;
};

// Every export is there under its plain name; those whose answers are fixed
// give them: no log-on component can be installed on current Windows, so
// none is, and installing or removing one changes nothing and fails.
TEST_F(KioskLibrary, ExportsItsFunctionsWithTheirFixedAnswers)
{
    for (const char* name : tarn::kKioskExports)
        EXPECT_NE(::GetProcAddress(library.module.get(), name), nullptr) << name;

    EXPECT_EQ(library.get<decltype(&wlVersion)>("wlVersion")(), 0x00010000u);
    EXPECT_FALSE(library.get<decltype(&wlIsGinaInstalled)>("wlIsGinaInstalled")());
    EXPECT_FALSE(library.get<decltype(&wlNeedGinaInstall)>("wlNeedGinaInstall")());
    EXPECT_TRUE(library.get<decltype(&wlIsNTSystem)>("wlIsNTSystem")());
    for (const char* name : {"wlInstallGina", "wlUninstallGina"}) {
        ::SetLastError(0);
        EXPECT_FALSE(library.get<decltype(&wlInstallGina)>(name)(25)) << name;
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED)) << name;
    }
    EXPECT_FALSE(library.get<decltype(&wlIsGinaInstalled)>("wlIsGinaInstalled")());
    EXPECT_FALSE(library.get<decltype(&wlEnableAutologin)>("wlEnableAutologin")(L"u", L"d", L"p", TRUE));
    EXPECT_NE(library.get<decltype(&wlWinVersion)>("wlWinVersion")(), 0u);
}

// The table of blocked combinations: blocking twice keeps one entry,
// releasing twice fails the second time, codes out of range are refused,
// the table is bounded, and wlRestoreAll empties it.
TEST_F(KioskLibrary, KeepsATableOfBlockedCombinations)
{
    struct Step {
        const char* what;
        UINT virtualKey, modifiers;
        BOOL block;
        BOOL result;
        DWORD error; // when it fails
    };
    const Step steps[] = {
        {"block Alt+F4", 0x73, kAlt, TRUE, TRUE, 0},
        {"block Alt+F4 again", 0x73, kAlt, TRUE, TRUE, 0},
        {"block the Windows keys", 0, kWin, TRUE, TRUE, 0},
        {"release Alt+F4", 0x73, kAlt, FALSE, TRUE, 0},
        {"release Alt+F4 again", 0x73, kAlt, FALSE, FALSE, ERROR_NOT_FOUND},
        {"release Ctrl+Esc, never blocked", 0x1B, kCtrl, FALSE, FALSE, ERROR_NOT_FOUND},
        {"a key code beyond 255", 0x173, kAlt, TRUE, FALSE, ERROR_INVALID_PARAMETER},
        {"an unknown modifier", 0x73, 0x10, TRUE, FALSE, ERROR_INVALID_PARAMETER},
        {"no key and no modifier", 0, 0, TRUE, FALSE, ERROR_INVALID_PARAMETER},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ::SetLastError(0);
        ASSERT_EQ(library.disableKey(nullptr, s.virtualKey, s.modifiers, s.block), s.result);
        if (!s.result) {
            EXPECT_EQ(::GetLastError(), s.error);
        }
    }
    EXPECT_FALSE(library.isKeyDisabled(0x73, kAlt));
    EXPECT_TRUE(library.isKeyDisabled(0, kWin));
    UINT key = 99, modifiers = 99;
    ASSERT_TRUE(library.getDisabledKey(0, &key, &modifiers));
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(modifiers, kWin);
    EXPECT_FALSE(library.getDisabledKey(1, &key, &modifiers));
    EXPECT_FALSE(library.getDisabledKey(0, nullptr, &modifiers));

    // Room for 64 combinations.
    UINT blocked = 1;
    for (UINT code = 0x41; blocked < 64; ++code, ++blocked)
        ASSERT_TRUE(library.disableKey(nullptr, code, kCtrl, TRUE)) << code;
    ::SetLastError(0);
    EXPECT_FALSE(library.disableKey(nullptr, 0x20, kCtrl, TRUE));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));

    EXPECT_TRUE(library.restoreAll());
    EXPECT_FALSE(library.getDisabledKey(0, &key, &modifiers));
    EXPECT_FALSE(library.isKeyDisabled(0, kWin));
}

TEST_F(KioskLibrary, RefusesScanCodesAndItemsItDoesNotKnow)
{
    const struct {
        UINT from, to;
        BOOL result;
    } mappings[] = {
        {0x3A, 0x1D, TRUE}, // Caps Lock types Ctrl
        {0x3A, 0x3A, TRUE}, // and the mapping goes again
        {0x3A, 0x3A, FALSE}, // no mapping left to remove
        {0xE05B, 0, TRUE}, // the left Windows key swallowed
        {0, 0x1D, FALSE}, // no scan code
        {0x13A, 0x1D, FALSE}, // neither one byte nor 0xE0 and a byte
        {0x3A, 0xE100, FALSE},
    };
    for (const auto& m : mappings)
        EXPECT_EQ(library.mapScancode(m.from, m.to), m.result) << std::hex << m.from << " " << m.to;
    for (UINT item : {0u, 1u, 4u, 6u, 0xFFFFFFFFu}) {
        ::SetLastError(0);
        EXPECT_FALSE(library.disableItem(item, TRUE)) << item;
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << item;
        EXPECT_FALSE(library.isItemDisabled(item)) << item;
    }
}

// --- Keys and buttons injected with SendInput.

std::vector<UINT>* g_seen = nullptr; // keys and buttons the probe window got
int g_hookCalls = 0;
std::atomic<UINT> g_calledBack {0}; // the key of the last blocked press called back

void WINAPI keyCallback(UINT virtualKey, UINT)
{
    g_calledBack = virtualKey;
}

LRESULT CALLBACK probeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (g_seen)
            g_seen->push_back(static_cast<UINT>(wParam));
        return 0;
    case WM_RBUTTONDOWN:
        if (g_seen)
            g_seen->push_back(VK_RBUTTON);
        return 0;
    case WM_SYSKEYUP:
    case WM_SYSCOMMAND:
    case WM_CLOSE:
    case WM_CONTEXTMENU:
        return 0; // Alt+F4 and the rest must not end the probe
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK countingHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION)
        ++g_hookCalls;
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

INPUT key(WORD virtualKey, bool up)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

INPUT button(DWORD flags)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    return input;
}

// A combination pressed and let go: the modifier down, the key down and up,
// the modifier up.
std::vector<INPUT> press(WORD modifier, WORD virtualKey)
{
    std::vector<INPUT> inputs;
    if (modifier)
        inputs.push_back(key(modifier, false));
    inputs.push_back(key(virtualKey, false));
    inputs.push_back(key(virtualKey, true));
    if (modifier)
        inputs.push_back(key(modifier, true));
    return inputs;
}

class InjectedInput : public KioskLibrary {
protected:
    void SetUp() override
    {
        KioskLibrary::SetUp();
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = probeProcedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TarnKioskProbe";
        ::RegisterClassW(&windowClass);
        probe_.reset(::CreateWindowExW(WS_EX_TOPMOST, L"TarnKioskProbe", L"probe", WS_POPUP | WS_VISIBLE, 100, 100, 200,
                                       150, nullptr, nullptr, windowClass.hInstance, nullptr));
        ASSERT_TRUE(probe_);
        ::SetForegroundWindow(probe_.get());
        ::SetFocus(probe_.get());
        ::SetCursorPos(200, 175);
        pump(200);
        g_seen = &seen_;
    }
    void TearDown() override
    {
        g_seen = nullptr;
        KioskLibrary::TearDown();
    }

    // Sends the inputs and returns what the probe window got of them.
    std::vector<UINT> send(const std::vector<INPUT>& inputs)
    {
        seen_.clear();
        ::SetForegroundWindow(probe_.get());
        ::SetFocus(probe_.get());
        ::SendInput(static_cast<UINT>(inputs.size()), const_cast<INPUT*>(inputs.data()), sizeof(INPUT));
        pump(300);
        return seen_;
    }

    // Why injected input cannot show the library's work here, or empty.
    std::string unroutedReason()
    {
        g_hookCalls = 0;
        tarn::win::HookHandle hook(::SetWindowsHookExW(WH_KEYBOARD_LL, countingHook, ::GetModuleHandleW(nullptr), 0));
        if (!hook)
            return "low-level keyboard hooks cannot be set here";
        const std::vector<UINT> got = send(press(0, VK_F7));
        if (g_hookCalls == 0)
            return "injected keys are not routed through low-level hooks here";
        if (std::find(got.begin(), got.end(), static_cast<UINT>(VK_F7)) == got.end())
            return "injected keys do not reach the focused window here";
        return {};
    }

    WindowHandle probe_;
    std::vector<UINT> seen_;
};

// Each combination the Kiosk class blocks: while blocked its key (or the
// button) does not reach the window, after the release it does. The key
// alone still reaches the window while only the combination is blocked.
TEST_F(InjectedInput, BlockedCombinationsDoNotReachTheWindowUntilReleased)
{
    if (const std::string reason = unroutedReason(); !reason.empty())
        GTEST_SKIP() << reason;
    std::vector<INPUT> rightClick = {button(MOUSEEVENTF_RIGHTDOWN), button(MOUSEEVENTF_RIGHTUP)};
    const struct {
        const char* what;
        UINT blockKey, blockModifiers;
        std::vector<INPUT> inputs;
        UINT watched; // what the window must not get while blocked
    } cases[] = {
        {"Alt+F4", VK_F4, kAlt, press(VK_MENU, VK_F4), VK_F4},
        {"Alt+Tab", VK_TAB, kAlt, press(VK_MENU, VK_TAB), VK_TAB},
        {"Alt+Esc", VK_ESCAPE, kAlt, press(VK_MENU, VK_ESCAPE), VK_ESCAPE},
        {"Ctrl+Esc", VK_ESCAPE, kCtrl, press(VK_CONTROL, VK_ESCAPE), VK_ESCAPE},
        {"the Windows key", 0, kWin, press(0, VK_LWIN), VK_LWIN},
        {"the Applications key", VK_APPS, 0, press(0, VK_APPS), VK_APPS},
        {"the right mouse button", VK_RBUTTON, 0, rightClick, VK_RBUTTON},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(library.disableKey(nullptr, c.blockKey, c.blockModifiers, TRUE));
        std::vector<UINT> got = send(c.inputs);
        EXPECT_EQ(std::count(got.begin(), got.end(), c.watched), 0);
        ASSERT_TRUE(library.disableKey(nullptr, c.blockKey, c.blockModifiers, FALSE));
        got = send(c.inputs);
        EXPECT_EQ(std::count(got.begin(), got.end(), c.watched), 1);
    }

    // Only the combination: F4 alone passes while Alt+F4 is blocked, and a
    // blocked press is posted to the window that asked and called back.
    const UINT kReport = WM_APP + 7;
    ASSERT_TRUE(library.disableKey(probe_.get(), VK_F4, kAlt, TRUE));
    ASSERT_TRUE(library.setKeyPostMessage(nullptr, kReport));
    ASSERT_TRUE(library.setKeyCallback(keyCallback));
    g_calledBack = 0;
    std::vector<UINT> got = send(press(0, VK_F4));
    EXPECT_EQ(std::count(got.begin(), got.end(), static_cast<UINT>(VK_F4)), 1);
    MSG report;
    EXPECT_FALSE(::PeekMessageW(&report, probe_.get(), kReport, kReport, PM_REMOVE));
    ::SendInput(4, press(VK_MENU, VK_F4).data(), sizeof(INPUT));
    const DWORD begin = ::GetTickCount();
    bool reported = false;
    while (!reported && ::GetTickCount() - begin < 2000) {
        reported = ::PeekMessageW(&report, probe_.get(), kReport, kReport, PM_REMOVE);
        pump(10);
    }
    ASSERT_TRUE(reported);
    EXPECT_EQ(report.wParam, static_cast<WPARAM>(VK_F4));
    EXPECT_EQ(report.lParam & kAlt, static_cast<LPARAM>(kAlt));
    // Called back on the library's thread, just after the post.
    const DWORD called = ::GetTickCount();
    while (g_calledBack.load() != VK_F4 && ::GetTickCount() - called < 1000)
        pump(10);
    EXPECT_EQ(g_calledBack.load(), static_cast<UINT>(VK_F4));
}

// --- Shell items, played by windows of the shell's classes made here.

LRESULT CALLBACK plainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void registerClass(const wchar_t* name)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = plainProcedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = name;
    ::RegisterClassW(&windowClass);
}

// A taskbar with a Start button in it, a second taskbar hidden before, and
// a desktop.
struct FakeShell {
    FakeShell()
    {
        for (const wchar_t* name : {L"Shell_TrayWnd", L"Shell_SecondaryTrayWnd", L"Start", L"Progman"})
            registerClass(name);
        HINSTANCE instance = ::GetModuleHandleW(nullptr);
        taskbar.reset(::CreateWindowExW(WS_EX_TOOLWINDOW, L"Shell_TrayWnd", L"kiosk test taskbar",
                                        WS_POPUP | WS_VISIBLE, 0, 560, 800, 40, nullptr, nullptr, instance, nullptr));
        start = ::CreateWindowExW(0, L"Start", L"Start", WS_CHILD | WS_VISIBLE, 0, 0, 40, 40, taskbar.get(), nullptr,
                                  instance, nullptr);
        secondTaskbar.reset(::CreateWindowExW(WS_EX_TOOLWINDOW, L"Shell_SecondaryTrayWnd", L"", WS_POPUP, 0, 0, 800, 40,
                                              nullptr, nullptr, instance, nullptr));
        desktop.reset(::CreateWindowExW(WS_EX_TOOLWINDOW, L"Progman", L"Program Manager", WS_POPUP | WS_VISIBLE, 0, 0,
                                        100, 100, nullptr, nullptr, instance, nullptr));
        pump(50);
    }
    WindowHandle taskbar;
    HWND start = nullptr; // destroyed with the taskbar
    WindowHandle secondTaskbar;
    WindowHandle desktop;
};

// Each item is hidden and shown again: by releasing it, by wlRestoreAll and
// by wlExit. A second release fails; a window hidden before stays hidden.
TEST_F(KioskLibrary, HidesShellItemsAndShowsThemAgain)
{
    FakeShell shell;
    ASSERT_TRUE(shell.taskbar && shell.start && shell.desktop);
    const struct {
        const char* what;
        UINT item;
        HWND window;
    } items[] = {
        {"the taskbar", 5, shell.taskbar.get()},
        {"the Start button", 3, shell.start},
        {"the desktop", 2, shell.desktop.get()},
    };
    const struct {
        const char* how;
        std::function<BOOL(UINT)> undo;
    } undos[] = {
        {"released", [&](UINT item) { return library.disableItem(item, FALSE); }},
        {"wlRestoreAll", [&](UINT) { return library.restoreAll(); }},
        {"wlExit", [&](UINT) { return library.exit(); }},
    };
    for (const auto& item : items) {
        for (const auto& undo : undos) {
            SCOPED_TRACE(std::string(item.what) + ", " + undo.how);
            ASSERT_TRUE(library.disableItem(item.item, TRUE));
            EXPECT_TRUE(library.isItemDisabled(item.item));
            EXPECT_TRUE(waitVisible(item.window, false));
            EXPECT_TRUE(undo.undo(item.item));
            EXPECT_FALSE(library.isItemDisabled(item.item));
            EXPECT_TRUE(waitVisible(item.window, true));
            ::SetLastError(0);
            EXPECT_FALSE(library.disableItem(item.item, FALSE));
            EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
        }
    }
    EXPECT_FALSE(::IsWindowVisible(shell.secondTaskbar.get()));
}

// The shell shows its taskbar again on its own now and then (and makes a new
// one when it restarts): the library hides it again within a few seconds.
TEST_F(KioskLibrary, HidesAgainWhatTheShellShowsAgain)
{
    FakeShell shell;
    ASSERT_TRUE(library.disableItem(5, TRUE));
    ASSERT_TRUE(waitVisible(shell.taskbar.get(), false));
    ::ShowWindow(shell.taskbar.get(), SW_SHOWNA);
    EXPECT_TRUE(waitVisible(shell.taskbar.get(), false));
    // Shown again once released, and left alone afterwards.
    ASSERT_TRUE(library.disableItem(5, FALSE));
    EXPECT_TRUE(waitVisible(shell.taskbar.get(), true));
    pump(1500);
    EXPECT_TRUE(::IsWindowVisible(shell.taskbar.get()));
}

// A program that hid the taskbar and ended without showing it again, with
// the library loaded or freed: the taskbar is shown again as it ends.
TEST_F(KioskLibrary, ShowsEverythingAgainWhenItsProgramEnds)
{
    FakeShell shell;
    for (const wchar_t* mode : {L"exit", L"free"}) {
        SCOPED_TRACE(std::wstring(mode) == L"exit" ? "ends at once" : "frees the library, then ends");
        ASSERT_TRUE(::IsWindowVisible(shell.taskbar.get()));
        std::wstring commandLine =
            std::wstring(L"\"") + TARN_KIOSK_PROBE + L"\" \"" + TARN_KIOSK_DLL + L"\" " + mode + L" 5";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        ASSERT_TRUE(::CreateProcessW(TARN_KIOSK_PROBE, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                     &startup, &info));
        Handle process(info.hProcess), thread(info.hThread);
        // The probe's requests come to this thread's windows: keep handling them.
        const DWORD begin = ::GetTickCount();
        while (::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT && ::GetTickCount() - begin < 20000)
            pump(20);
        DWORD code = 1;
        ASSERT_TRUE(::GetExitCodeProcess(process.get(), &code));
        ASSERT_EQ(code, 0u) << "the probe did not see the taskbar hidden";
        EXPECT_TRUE(waitVisible(shell.taskbar.get(), true));
    }
}

// --- The runtime's side: the library written from tarn.exe, loaded, bound.

std::vector<char> fileBytes(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class KioskBinding : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        folder_ = tarn::win::fromWide(temp) + u"tarn-kiosk-test-" +
                  tarn::win::fromWide(std::to_wstring(::GetCurrentProcessId()).c_str());
        tarn::ShellUtilities::instance().deletePath(folder_);
        ASSERT_TRUE(::CreateDirectoryW(tarn::win::wide(folder_), nullptr));
        runtime_.reset(::LoadLibraryExW(TARN_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(runtime_);
    }
    void TearDown() override
    {
        library_.free();
        tarn::ShellUtilities::instance().deletePath(folder_);
    }
    std::wstring libraryPath() const { return tarn::win::toWstring(folder_) + L"\\dwlGina2.dll"; }

    std::u16string folder_;
    ModuleHandle runtime_;
    tarn::DynamicLibrary library_;
};

// tarn.exe carries the library built here as BIN/140; it is written whole
// to the folder. Without the resource, or without the folder, nothing is
// written.
TEST_F(KioskBinding, WritesTheLibraryFromTheRuntimesResource)
{
    const std::u16string path = tarn::writeKioskLibrary(runtime_.get(), folder_);
    EXPECT_EQ(tarn::win::toWstring(path), libraryPath());
    const std::vector<char> written = fileBytes(libraryPath());
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(written, fileBytes(TARN_KIOSK_DLL));

    ASSERT_TRUE(::DeleteFileW(libraryPath().c_str()));
    EXPECT_EQ(tarn::writeKioskLibrary(::GetModuleHandleW(nullptr), folder_), u"");
    EXPECT_EQ(tarn::writeKioskLibrary(runtime_.get(), folder_ + u"\\absent"), u"");
    EXPECT_EQ(tarn::writeKioskLibrary(runtime_.get(), u""), u"");
    EXPECT_EQ(::GetFileAttributesW(libraryPath().c_str()), INVALID_FILE_ATTRIBUTES);
}

// All 26 exports or nothing: a library that lacks one is refused, naming it.
TEST_F(KioskBinding, BindsEveryExportOrNone)
{
    tarn::KioskEntryPoints entries;
    ASSERT_TRUE(library_.load(tarn::win::fromWide(TARN_KIOSK_DLL)));
    ASSERT_TRUE(entries.bind(library_));
    for (size_t i = 0; i < tarn::kKioskExports.size(); ++i)
        EXPECT_EQ(entries.entry(i), ::GetProcAddress(library_.get(), tarn::kKioskExports[i])) << i;

    ASSERT_TRUE(library_.load(tarn::win::fromWide(TARN_KIOSK_LACKING_DLL)));
    EXPECT_FALSE(entries.bind(library_));
    EXPECT_STREQ(entries.missing(), "wlExit");
    EXPECT_FALSE(entries.bound());
    EXPECT_EQ(entries.entry(0), nullptr);
}

// What the application does: install (written, listed, loaded, bound), the
// class's calls reach the library, release undoes them; a failed install
// leaves nothing bound.
TEST_F(KioskBinding, InstallsCallsAndReleasesTheLibrary)
{
    FakeShell shell;
    std::vector<std::u16string> written;
    tarn::WindowsKioskLibrary kiosk(library_, {});
    kiosk.setPlace(runtime_.get(), folder_, &written);
    ASSERT_TRUE(kiosk.install());
    EXPECT_EQ(written, std::vector<std::u16string> {tarn::win::fromWide(libraryPath().c_str())});
    EXPECT_TRUE(kiosk.entryPoints().bound());
    EXPECT_FALSE(kiosk.isLoginComponentInstalled());

    kiosk.disableItem(5, true);
    EXPECT_TRUE(waitVisible(shell.taskbar.get(), false));
    kiosk.release();
    EXPECT_TRUE(waitVisible(shell.taskbar.get(), true));
    EXPECT_FALSE(kiosk.entryPoints().bound());
    kiosk.disableItem(5, true); // unbound: nothing happens
    pump(100);
    EXPECT_TRUE(::IsWindowVisible(shell.taskbar.get()));

    // The working directory is the library's folder only while work runs.
    wchar_t before[MAX_PATH] = {}, inside[MAX_PATH] = {}, after[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, before);
    kiosk.inLibraryFolder([&] { ::GetCurrentDirectoryW(MAX_PATH, inside); });
    ::GetCurrentDirectoryW(MAX_PATH, after);
    EXPECT_EQ(tarn::win::fromWide(inside), folder_);
    EXPECT_STREQ(after, before);

    tarn::WindowsKioskLibrary withoutResource(library_, {});
    withoutResource.setPlace(::GetModuleHandleW(nullptr), folder_, &written);
    EXPECT_FALSE(withoutResource.install());
    EXPECT_FALSE(withoutResource.entryPoints().bound());
    EXPECT_EQ(written.size(), 1u);
}

} // namespace
