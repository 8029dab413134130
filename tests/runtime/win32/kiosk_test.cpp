// Kiosk projectors as a user runs them: the movie's Kiosk calls are answered
// (repeated, undone twice, with surplus arguments, and the log-on screen
// that current Windows no longer lets anyone replace), the kiosk library is
// written to the run folder, a window of the taskbar's class is hidden while
// the movie wants it so and shown again when the program ends, although the
// movie never showed it. A kiosk projector whose library cannot be put in
// place does not start; an ordinary projector writes no kiosk library.
#include <gtest/gtest.h>

#include <windows.h>

#include <iterator>
#include <vector>

#include "runtime/win32/projector_run.h"

namespace {

using namespace tarn::test::runtime;

// Handles this thread's messages for ms milliseconds: what the projector
// does to the test's windows arrives as messages.
void pump(DWORD ms)
{
    const DWORD begin = ::GetTickCount();
    do {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&message);
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (::GetTickCount() - begin < ms);
}

LRESULT CALLBACK plainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// A window of the taskbar's class, visible.
tarn::win::WindowHandle makeTaskbar()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = plainProcedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"Shell_TrayWnd";
    ::RegisterClassW(&windowClass);
    return tarn::win::WindowHandle(::CreateWindowExW(WS_EX_TOOLWINDOW, L"Shell_TrayWnd", L"kiosk test taskbar",
                                                     WS_POPUP | WS_VISIBLE, 0, 560, 800, 40, nullptr, nullptr,
                                                     windowClass.hInstance, nullptr));
}

bool fileExists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring runFolderPath(const std::wstring& temp, uint32_t value)
{
    wchar_t name[32] = {};
    swprintf(name, 32, L"\\wrd%x.~lk", value);
    return temp + name;
}

TEST_F(ProjectorRun, KioskProjectorAnswersKioskCallsAndLeavesNothingHidden)
{
    tarn::win::WindowHandle taskbar = makeTaskbar();
    ASSERT_TRUE(taskbar);
    pump(50);
    ASSERT_TRUE(::IsWindowVisible(taskbar.get()));

    writeMovie(L"kiosk.swf", R"(version 10
size 200 150
frame
script ovk ovk.Application.Kiosk.disableAltF4 0
script ovk ovk.Application.Kiosk.disableAltF4 0
script ovk ovk.Application.Kiosk.disableAltEsc 0
script ovk ovk.Application.Kiosk.disableWinKey 0
script ovk ovk.Application.Kiosk.disableRMouseButton 0
script ovk ovk.Application.Kiosk.disableWindowsTaskbar 0
script ovk ovk.Application.Kiosk.disableCtrlAltDel 0
script ovk ovk.Application.Kiosk.installLoginScreen 0
script ovk ovk.Application.Kiosk.enableAltF4 0 "surplus" "arguments"
script ovk ovk.Application.Kiosk.enableAltF4 0
script ovk ovk.Application.Kiosk.uninstallLoginScreen 0
script wait ms 2000
script ovk ovk.Application.exitWithCode 0 "3"
)");
    const std::wstring exe = bin() + L"\\kiosk.exe";
    pack(R"({"title":"Kiosk","projectKind":"kiosk",
           "forms":[{"name":"main","movie":"kiosk.swf","width":200,"height":150}]})",
         exe);
    Process p = start(exe, true);
    ASSERT_TRUE(p.process);
    const std::optional<uint32_t> folder = waitForRunFolder(p);
    ASSERT_TRUE(folder) << "the kiosk projector did not start";
    const std::wstring library = runFolderPath(temp(), *folder) + L"\\dwlGina2.dll";

    // While it runs: the library is in the run folder and the taskbar goes.
    bool libraryWritten = false, taskbarHidden = false;
    const DWORD begin = ::GetTickCount();
    while (::WaitForSingleObject(p.process.get(), 0) == WAIT_TIMEOUT && ::GetTickCount() - begin < kStartTimeoutMs) {
        libraryWritten = libraryWritten || fileExists(library);
        taskbarHidden = taskbarHidden || !::IsWindowVisible(taskbar.get());
        pump(20);
    }
    EXPECT_EQ(p.wait(), std::optional<DWORD>(3));
    EXPECT_TRUE(libraryWritten);
    EXPECT_TRUE(taskbarHidden) << "the movie's disableWindowsTaskbar did not hide the taskbar";
    pump(300);
    EXPECT_TRUE(::IsWindowVisible(taskbar.get())) << "the taskbar stayed hidden after the kiosk ended";
    EXPECT_TRUE(runFolders(temp()).empty());

    // Every Kiosk call is answered, and answered empty.
    size_t kioskCalls = 0;
    for (const Exchange& e : exchanges()) {
        if (e.request.find("ovk.Application.Kiosk.") == std::string::npos)
            continue;
        ++kioskCalls;
        EXPECT_EQ(e.value, "value=") << e.request;
    }
    EXPECT_EQ(kioskCalls, 11u);
}

BOOL CALLBACK firstLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD found, LONG_PTR out)
{
    *reinterpret_cast<LANGID*>(out) = found;
    return FALSE;
}

// Replaces the kiosk library (BIN/140) of the runtime at path with bytes;
// false when the resource cannot be rewritten here.
bool replaceKioskLibrary(const std::wstring& path, std::vector<uint8_t> bytes)
{
    LANGID language = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
    {
        tarn::win::ModuleHandle image(::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        if (!image)
            return false;
        ::EnumResourceLanguagesW(image.get(), L"BIN", MAKEINTRESOURCEW(140), firstLanguage,
                                 reinterpret_cast<LONG_PTR>(&language));
    }
    HANDLE update = ::BeginUpdateResourceW(path.c_str(), FALSE);
    if (!update)
        return false;
    if (!::UpdateResourceW(update, L"BIN", MAKEINTRESOURCEW(140), language, bytes.data(),
                           static_cast<DWORD>(bytes.size()))) {
        ::EndUpdateResourceW(update, TRUE);
        return false;
    }
    if (!::EndUpdateResourceW(update, FALSE))
        return false;
    tarn::win::ModuleHandle image(::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    HRSRC info = image ? ::FindResourceW(image.get(), MAKEINTRESOURCEW(140), L"BIN") : nullptr;
    return info && ::SizeofResource(image.get(), info) == bytes.size();
}

// A kiosk projector whose kiosk library cannot be put in place does not run
// unlocked: start-up fails with -1, silently, and the run folder it had made
// is gone.
TEST_F(ProjectorRun, KioskProjectorWithoutItsLibraryDoesNotStart)
{
    const char garbage[] = "MZ but nothing of a library";
    const struct {
        const char* what;
        std::vector<uint8_t> library;
    } cases[] = {
        {"bytes that are no library", std::vector<uint8_t>(std::begin(garbage), std::end(garbage))},
        {"a library that lacks wlExit", tarn::test::readFile(TARN_KIOSK_LACKING_DLL)},
    };
    tarn::ProjectSettings settings;
    settings.title = u"Broken kiosk";
    settings.projectKind = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.library.empty());
        const std::wstring exe = copyRuntime(bin() + L"\\brokenkiosk.exe");
        if (!replaceKioskLibrary(exe, c.library))
            GTEST_SKIP() << "the runtime's resources cannot be rewritten here";
        projector(exe, settings, false);
        // Whether a run folder was made while it ran.
        tarn::win::FileHandle change(
            ::FindFirstChangeNotificationW(temp().c_str(), FALSE, FILE_NOTIFY_CHANGE_DIR_NAME));
        ASSERT_TRUE(change);
        Process p = start(exe);
        ASSERT_TRUE(p.process);
        EXPECT_EQ(p.wait(), std::optional<DWORD>(static_cast<DWORD>(-1)));
        EXPECT_EQ(::WaitForSingleObject(change.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
        EXPECT_TRUE(runFolders(temp()).empty());
    }
}

// A projector that is no kiosk neither writes nor loads the kiosk library.
TEST_F(ProjectorRun, OrdinaryProjectorWritesNoKioskLibrary)
{
    writeMovie(L"idle.swf", "version 10\nsize 160 120\nframe\nscript stop\n");
    const std::wstring exe = bin() + L"\\ordinary.exe";
    pack(R"({"title":"Ordinary","forms":[{"name":"main","movie":"idle.swf"}]})", exe);
    Process p = start(exe);
    ASSERT_TRUE(p.process);
    const std::optional<uint32_t> folder = waitForRunFolder(p);
    ASSERT_TRUE(folder);
    HWND form = waitForMainForm(p);
    ASSERT_TRUE(form);
    EXPECT_FALSE(fileExists(runFolderPath(temp(), *folder) + L"\\dwlGina2.dll"));
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.wait(), std::optional<DWORD>(0));
}

} // namespace
