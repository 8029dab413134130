/*
 * Checks the kiosk class against a fake library that logs every call as a line of text, so each
 * method's effect is compared as the exact list of library calls it makes. The first test
 * registers the methods. It then invokes each method twice, once with no arguments and once with
 * two, with the log-on component reported absent or present, and compares the log. The second test
 * runs the built-in class registration in four run modes. It checks when the library's install is
 * asked for, whether registration succeeds, and which class names end up on the bridge.
 */
#include "classes/kiosk_module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge_fakes.h"
#include "classes/class_registration.h"

namespace tarn {
namespace {

using Calls = std::vector<std::string>;

// The library as the class sees it: every call lands in the log as text.
class FakeKioskLibrary final : public KioskLibrary {
public:
    // What install() answers; the registration test sets it to false to make the kiosk class
    // refuse its methods.
    bool installs = true;
    bool loginInstalled = false;
    // Counts install() calls, so a test can show the library is installed once in a kiosk and
    // never in the other modes.
    int installCount = 0;
    Calls log;

    bool install() override
    {
        ++installCount;
        return installs;
    }
    // A fixed nonzero handle, so the one case that passes the calling form's window logs 1234
    // while every other key case logs 0.
    uintptr_t formWindow(FormBase&) override { return 0x1234; }
    void disableKey(uintptr_t window, uint32_t virtualKey, uint32_t modifiers, bool block) override
    {
        // Window and key are written in lowercase hex without leading zeros, modifiers and block
        // in decimal, so disableKey(0, 0x73, 1, true) logs "key 0 73 1 1".
        log.push_back("key " + hex(window) + " " + hex(virtualKey) + " " + std::to_string(modifiers) + " " +
                      std::to_string(block));
    }
    void disableItem(uint32_t item, bool block) override
    {
        log.push_back("item " + std::to_string(item) + " " + std::to_string(block));
    }
    bool isLoginComponentInstalled() override
    {
        log.push_back("installed?");
        return loginInstalled;
    }
    void installLoginComponent(uint32_t code) override { log.push_back("install " + std::to_string(code)); }
    void uninstallLoginComponent(uint32_t code) override { log.push_back("uninstall " + std::to_string(code)); }
    // Logs entering and leaving around the work, so the expected log shows which library calls
    // happen inside the folder.
    void inLibraryFolder(const std::function<void()>& work) override
    {
        log.push_back("enter folder");
        work();
        log.push_back("leave folder");
    }

private:
    static std::string hex(uintptr_t value)
    {
        char text[16];
        // Prints the value with %lx, so the cast to unsigned long matches the format.
        std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(value));
        return text;
    }
};

// Every method, with the library's log-on component absent and present: the
// library calls it makes, in order. Every answer is empty, and arguments are
// ignored.
TEST(KioskClass, MethodsCallTheLibrary)
{
    // One row per method and component state: the exact log expected after each call.
    const struct {
        std::u16string_view method;
        bool loginInstalled;
        Calls calls;
    } cases[] = {
        {u"disableAltEsc", false, {"key 1234 1b 1 1"}}, // the calling form's window
        {u"disableAltF4", false, {"key 0 73 1 1"}},
        {u"disableAltTab", false, {"key 0 9 1 1"}},
        {u"disableAppKey", false, {"key 0 5d 0 1"}},
        {u"disableCtrlAltDel", false, {"installed?"}},
        {u"disableCtrlAltDel", true, {"installed?", "key 0 2e 3 1"}},
        {u"disableCtrlEsc", false, {"key 0 1b 2 1"}},
        {u"disableRMouseButton", false, {"key 0 2 0 1"}},
        {u"disableWinKey", false, {"key 0 0 8 1"}},
        {u"disableWindowsDesktop", false, {"item 2 1"}},
        {u"disableWindowsStartButton", false, {"item 3 1"}},
        {u"disableWindowsTaskbar", false, {"item 5 1"}},
        {u"enableAltEsc", false, {"key 0 1b 1 0"}},
        {u"enableAltF4", false, {"key 0 73 1 0"}},
        {u"enableAltTab", false, {"key 0 9 1 0"}},
        {u"enableAppKey", false, {"key 0 5d 0 0"}},
        {u"enableCtrlAltDel", false, {"installed?"}},
        {u"enableCtrlAltDel", true, {"installed?", "key 0 2e 3 0"}},
        {u"enableCtrlEsc", false, {"key 0 1b 2 0"}},
        {u"enableRMouseButton", false, {"key 0 2 0 0"}},
        {u"enableWinKey", false, {"key 0 0 8 0"}},
        {u"enableWindowsDesktop", false, {"item 2 0"}},
        {u"enableWindowsStartButton", false, {"item 3 0"}},
        {u"enableWindowsTaskbar", false, {"item 5 0"}},
        {u"installLoginScreen", false, {"enter folder", "installed?", "install 25", "leave folder"}},
        {u"installLoginScreen", true, {"enter folder", "installed?", "leave folder"}},
        {u"uninstallLoginScreen", false, {"installed?"}},
        {u"uninstallLoginScreen", true, {"installed?", "uninstall 26"}},
    };
    FakeKioskLibrary library;
    KioskModule module(library);
    ASSERT_TRUE(module.registerMethods());
    // 24 methods are registered although the table has 28 rows, because four methods appear once
    // for each component state.
    EXPECT_EQ(module.methodCount(), 24u);
    testing::FakeForm form(u"main");
    for (const auto& c : cases) {
        // Narrows the name one code unit at a time, which is enough for these ASCII method names.
        SCOPED_TRACE(std::string(c.method.begin(), c.method.end()) + (c.loginInstalled ? " (installed)" : ""));
        ModuleMethod* method = module.findMethod(c.method);
        ASSERT_NE(method, nullptr);
        // Each row runs once with no arguments and once with two, and the same log is expected
        // both times, which shows the arguments play no part.
        for (const Arguments& arguments : {Arguments {}, Arguments {u"true", u"5"}}) {
            // The log and the component state are reset before every invoke, so each comparison
            // sees only that call's library calls.
            library.log.clear();
            library.loginInstalled = c.loginInstalled;
            EXPECT_EQ(method->invoke(form, arguments), u"");
            EXPECT_EQ(library.log, c.calls);
        }
    }
    // Lookup is case-sensitive: a name that differs only in case finds nothing.
    EXPECT_EQ(module.findMethod(u"disablealtf4"), nullptr);
}

// The library is put in place before any method exists; when it cannot be,
// the class refuses, has no method, and start-up stops at it. A projector
// that is no kiosk never asks for the library.
TEST(KioskClass, RegistersOnlyWithItsLibraryAndOnlyInKioskProjectors)
{
    // installCount is how many install() calls are expected; registered lists the bridge's class
    // names in order.
    const struct {
        const char* what;
        RunModes modes;
        bool installs;
        bool result;
        int installCount;
        std::vector<std::u16string> registered;
    } cases[] = {
        {"kiosk", {true, false}, true, true, 1, {u"ovk.Application", u"ovk.Application.Kiosk"}},
        {"kiosk without its library", {true, false}, false, false, 1, {u"ovk.Application"}},
        {"application", {false, false}, true, true, 0, {u"ovk.Application"}},
        {"screensaver", {false, true}, false, true, 0, {u"ovk.Application"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh library, module and bridge for each case, so install counts and registrations do
        // not carry over.
        FakeKioskLibrary library;
        library.installs = c.installs;
        KioskModule kiosk(library);
        testing::TestModule application(u"ovk.Application", {});
        Bridge bridge;
        // Only the application and kiosk classes are passed; the run modes decide whether the
        // kiosk is registered at all.
        EXPECT_EQ(registerBuiltInClasses(bridge, {.application = &application, .kiosk = &kiosk}, c.modes), c.result);
        EXPECT_EQ(library.installCount, c.installCount);
        EXPECT_EQ(bridge.moduleNames(), c.registered);
        // Methods exist only when registration succeeded and install was called: 24 in the kiosk
        // case, and 0 for the refused kiosk and both non-kiosk modes.
        EXPECT_EQ(kiosk.methodCount(), c.result && c.installCount ? 24u : 0u);
        // Registration makes none of the logged library calls; install() is counted, not logged.
        EXPECT_TRUE(library.log.empty());
    }
}

} // namespace
} // namespace tarn
