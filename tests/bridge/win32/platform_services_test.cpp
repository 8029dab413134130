// The bridge's Windows services, checked the way Wine's conformance tests do:
// the runtime-error box is found on screen, read and closed by a helper
// thread; the trace is caught as the debug-print exception that
// OutputDebugString raises.
#include "bridge/win32/platform_services.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/win32/handles.h"
#include "base/win32/wide.h"
#include "bridge/bridge.h"
#include "bridge_fakes.h"
#include "bridge/catalogue.h"
#include "bridge/handler_contract.h"
#include "bridge/win32/windows_system_information.h"

namespace tarn {
namespace {

using testing::FakeForm;

// What a helper thread saw of the first box captioned "RUNTIME ERROR".
struct SeenBox {
    std::wstring text;
    bool hasOk = false;
    bool hasCancel = false;
};

HWND waitForBox(const wchar_t* caption)
{
    for (int i = 0; i < 500; ++i) {
        if (HWND box = ::FindWindowW(L"#32770", caption))
            return box;
        ::Sleep(10);
    }
    return nullptr;
}

TEST(WindowsPlatform, RuntimeErrorShowsAWarningBoxWithOk)
{
    Bridge bridge;
    installWindowsPlatform(bridge);
    FakeForm form(u"main");
    bridge.registerForm(0, &form);

    SeenBox seen;
    std::atomic<bool> found {false};
    std::thread closer([&] {
        HWND box = waitForBox(L"RUNTIME ERROR");
        if (!box)
            return;
        found = true;
        wchar_t text[512] = {};
        ::GetDlgItemTextW(box, 0xFFFF, text, 512);
        seen.text = text;
        seen.hasOk = ::GetDlgItem(box, IDOK) != nullptr;
        seen.hasCancel = ::GetDlgItem(box, IDCANCEL) != nullptr;
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    const std::u16string answer = bridge.dispatch(u"ovk.Nowhere.method", u"000000", u"");
    closer.join();

    EXPECT_EQ(answer, u"");
    ASSERT_TRUE(found);
    EXPECT_EQ(seen.text, L"Error: couldn't locate runtime module: ovk.Nowhere");
    EXPECT_TRUE(seen.hasOk);
    EXPECT_FALSE(seen.hasCancel);
}

// Collects the text of debug prints raised on this thread while it lives.
class DebugPrintCatcher {
public:
    DebugPrintCatcher()
    {
        current_ = this;
        handler_ = ::AddVectoredExceptionHandler(1, &DebugPrintCatcher::handle);
    }
    ~DebugPrintCatcher()
    {
        ::RemoveVectoredExceptionHandler(handler_);
        current_ = nullptr;
    }
    std::wstring wide;
    std::string narrow;

private:
    static LONG CALLBACK handle(EXCEPTION_POINTERS* info)
    {
        const EXCEPTION_RECORD* record = info->ExceptionRecord;
        constexpr DWORD kPrintWide = 0x4001000A;
        constexpr DWORD kPrint = 0x40010006;
        if (!current_ || record->NumberParameters < 2)
            return EXCEPTION_CONTINUE_SEARCH;
        if (record->ExceptionCode == kPrintWide) {
            current_->wide += reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]);
            return EXCEPTION_CONTINUE_EXECUTION;
        }
        if (record->ExceptionCode == kPrint) {
            current_->narrow += reinterpret_cast<const char*>(record->ExceptionInformation[1]);
            return EXCEPTION_CONTINUE_EXECUTION;
        }
        return EXCEPTION_CONTINUE_SEARCH;
    }
    static inline DebugPrintCatcher* current_ = nullptr;
    void* handler_ = nullptr;
};

// The trace reaches the debugger output while somebody listens, and costs
// nothing while nobody does.
TEST(WindowsPlatform, TraceGoesToTheDebuggerOutputWhileSomebodyListens)
{
    for (const bool listening : {true, false}) {
        SCOPED_TRACE(listening);
        DebuggerTrace trace(listening ? +[] { return true; } : +[] { return false; });
        Bridge bridge;
        installWindowsPlatform(bridge);
        bridge.setPlatform({nullptr, &trace, nullptr});
        std::wstring printed;
        {
            DebugPrintCatcher catcher;
            EXPECT_EQ(bridge.dispatch(u"ovk.hasEI", u"000000", u"args"), u"000000");
            // Whichever form of the print the system raises, the text is ASCII.
            printed = catcher.wide.empty() ? std::wstring(catcher.narrow.begin(), catcher.narrow.end()) : catcher.wide;
        }
        EXPECT_EQ(printed, listening ? L"ovk.hasEI - args\n\n000000\nsize = 6\n" : L"");
    }
}

// A debug-output monitor is noticed by the event it creates, looked for at
// most once a second.
TEST(WindowsPlatform, TraceNoticesADebugOutputMonitor)
{
    if (win::Handle existing(::OpenEventW(SYNCHRONIZE, FALSE, L"DBWIN_BUFFER_READY")); existing)
        GTEST_SKIP() << "a debug-output monitor already runs on this desktop";
    const uint64_t start = ::GetTickCount64() + 1000000;
    EXPECT_FALSE(DebuggerTrace::monitorRuns(start));
    win::Handle ready(::CreateEventW(nullptr, FALSE, TRUE, L"DBWIN_BUFFER_READY"));
    ASSERT_TRUE(ready);
    EXPECT_FALSE(DebuggerTrace::monitorRuns(start + 500)) << "looked again too soon";
    EXPECT_TRUE(DebuggerTrace::monitorRuns(start + 1000));
    ready.reset();
    EXPECT_TRUE(DebuggerTrace::monitorRuns(start + 1999));
    EXPECT_FALSE(DebuggerTrace::monitorRuns(start + 2000));
}

TEST(WindowsPlatform, SystemInformationDescribesThisProgram)
{
    const WindowsSystemInformation info;
    wchar_t path[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
    EXPECT_EQ(info.executablePath(), win::fromWide(path));

    const ScreenSize screen = info.screenSize();
    EXPECT_GT(screen.width, 0);
    EXPECT_GT(screen.height, 0);
    EXPECT_FALSE(info.specialFolder(csidl::kWindows).empty());
    const std::u16string temp = info.temporaryPath();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), u'\\');

    // The catalogue names this very executable.
    const std::u16string catalogue = classCatalogue({}, info);
    const std::u16string name = executableFileName(info.executablePath());
    EXPECT_NE(catalogue.find(u"filename<{z}>string<{z}>ppsv<{z}>" + name + u"<{!z!}>"), std::u16string::npos);
    EXPECT_EQ(name, u"tarn_win32_tests.exe");
    EXPECT_NE(catalogue.find(u"screenWidth<{z}>string<{z}>ppsv<{z}>" + numberResult(screen.width) + u"<{!z!}>"),
              std::u16string::npos);
}

} // namespace
} // namespace tarn
