// Extension-module libraries loaded for real: the fixture modules of
// tests/bridge/win32/modules (one good, one for each way to be refused),
// folders of them, the load order, and the window that runs calls queued
// from other threads on the main thread.
#include "bridge/win32/extension_loader.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "base/win32/shell_utilities.h"
#include "base/win32/wide.h"
#include "bridge_fakes.h"

namespace tarn {
namespace {

using testing::FakeForm;
using testing::RecordingTrace;

std::u16string fixture(const char16_t* name)
{
    return win::fromWide(TARN_TEST_MODULES) + u"\\" + name;
}

// A scratch folder, removed with what it holds.
class ScratchFolder {
public:
    ScratchFolder()
    {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        path_ = win::fromWide(temp) + u"tarn-modules-" + numberText(::GetCurrentProcessId()) + u"-" +
                numberText(counter_++);
        ShellUtilities::instance().deletePath(path_);
        ::CreateDirectoryW(win::toWstring(path_).c_str(), nullptr);
    }
    ~ScratchFolder() { ShellUtilities::instance().deletePath(path_); }
    const std::u16string& path() const { return path_; }
    void copy(const char16_t* fixtureName, const char16_t* as) const
    {
        ASSERT_TRUE(::CopyFileW(win::toWstring(fixture(fixtureName)).c_str(),
                                win::toWstring(path_ + u"\\" + as).c_str(), FALSE));
    }
    void write(const char16_t* as, const std::string& bytes) const
    {
        std::ofstream out(win::toWstring(path_ + u"\\" + as).c_str(), std::ios::binary);
        out << bytes;
    }

private:
    static std::u16string numberText(unsigned long value)
    {
        const std::string digits = std::to_string(value);
        return std::u16string(digits.begin(), digits.end());
    }
    static inline unsigned long counter_ = 0;
    std::u16string path_;
};

class Loader : public ::testing::Test {
protected:
    Loader()
    {
        bridge.setPlatform({nullptr, &trace, nullptr});
        bridge.registerForm(0, &form);
    }
    ~Loader() override { bridge.unloadAll(); }

    std::u16string call(std::u16string_view name) { return bridge.dispatch(name, u"000000", u""); }

    RecordingTrace trace;
    Bridge bridge;
    FakeForm form {u"main"};
};

// Each library on its own: the good one loads and answers; each bad one is
// refused with its reason in the trace and leaves nothing registered.
TEST_F(Loader, EachFixtureGivesItsOutcome)
{
    ScratchFolder folder;
    folder.write(u"garbage.mdd", "MZ this is no library at all");
    struct Case {
        std::u16string path;
        bool loads;
        const char16_t* traced;
    };
    const Case cases[] = {
        {fixture(u"good.mdd"), true, nullptr},
        {fixture(u"noexport.mdd"), false, u"it does not export GetPluginInstance"},
        {fixture(u"nullinstance.mdd"), false, u"instance 0: the instance is null"},
        {fixture(u"refuse.mdd"), false,
         u"instance 0 (ovk.Extensions.Fixture) was refused: its registerMethods "
         u"answered status 1"},
        {fixture(u"newer.mdd"), false,
         u"instance 0: it was built for interface version 2.3; this program loads "
         u"version 1.x only"},
        {folder.path() + u"\\garbage.mdd", false, u"the library does not load (error "},
        {folder.path() + u"\\missing.mdd", false, u"the library does not load (error "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.path));
        Bridge one;
        one.setPlatform({nullptr, &trace, nullptr});
        trace.written.clear();
        EXPECT_EQ(loadExtensionModule(one, c.path), c.loads);
        if (c.loads) {
            EXPECT_NE(one.findModule(u"ovk.Extensions.Fixture"), nullptr);
            EXPECT_TRUE(trace.written.empty()) << wideToUtf8(trace.written);
        } else {
            EXPECT_TRUE(one.moduleNames().empty());
            EXPECT_NE(trace.written.find(u"Extension module " + c.path + u": "), std::u16string::npos)
                << wideToUtf8(trace.written);
            EXPECT_NE(trace.written.find(c.traced), std::u16string::npos) << wideToUtf8(trace.written);
            EXPECT_NE(trace.written.find(u"; the library is not loaded\n"), std::u16string::npos);
        }
        one.unloadAll();
    }
}

// Calls reach the loaded library through the C interface; a result that is
// too large or malformed gives an empty answer and a trace line.
TEST_F(Loader, ResultsFromALibraryAreChecked)
{
    ASSERT_TRUE(loadExtensionModule(bridge, fixture(u"good.mdd")));
    EXPECT_EQ(call(u"ovk.Extensions.Fixture.echo"), u"@q@fixture@q@");
    trace.written.clear();
    EXPECT_EQ(call(u"ovk.Extensions.Fixture.huge"), u"");
    EXPECT_NE(trace.written.find(u"ovk.Extensions.Fixture.huge: result refused, it is longer than"),
              std::u16string::npos)
        << wideToUtf8(trace.written);
    EXPECT_EQ(call(u"ovk.Extensions.Fixture.malformed"), u"");
    EXPECT_NE(trace.written.find(u"ovk.Extensions.Fixture.malformed: result refused, it is malformed"),
              std::u16string::npos);
}

TEST(LoadOrder, NumberedNamesFirstInNumericOrder)
{
    std::vector<std::u16string> names = {u"10.mdd", u"b.mdd", u"2.mdd", u"0.mdd", u"A.mdd", u"1.MDD", u"x1.mdd"};
    sortModuleNames(names);
    EXPECT_EQ(names,
              (std::vector<std::u16string> {u"0.mdd", u"1.MDD", u"2.mdd", u"10.mdd", u"A.mdd", u"b.mdd", u"x1.mdd"}));
}

// A folder: libraries load in order until the first failure, which stops
// the rest and the command thread; a folder that loads whole starts the
// command thread, whose ticks reach the libraries once the bridge is ready.
TEST_F(Loader, FoldersLoadInOrderUntilTheFirstFailure)
{
    {
        ScratchFolder empty;
        EXPECT_FALSE(loadExtensionModules(bridge, empty.path()));
        EXPECT_FALSE(bridge.hasCommandThread());
    }
    {
        ScratchFolder stops;
        stops.copy(u"good.mdd", u"0.mdd");
        stops.copy(u"refuse.mdd", u"1.mdd");
        stops.copy(u"twin.mdd", u"2.mdd");
        EXPECT_FALSE(loadExtensionModules(bridge, stops.path()));
        EXPECT_NE(bridge.findModule(u"ovk.Extensions.Fixture"), nullptr) << "a library loaded before stays";
        EXPECT_EQ(bridge.findModule(u"ovk.Extensions.Sample"), nullptr) << "libraries after are not tried";
        EXPECT_FALSE(bridge.hasCommandThread());
        bridge.unloadAll();
    }
    ScratchFolder whole;
    whole.copy(u"twin.mdd", u"10.mdd");
    whole.copy(u"good.mdd", u"9.mdd");
    bridge.registerForm(0, &form);
    ASSERT_TRUE(loadExtensionModules(bridge, whole.path() + u"\\")) << wideToUtf8(trace.written);
    EXPECT_TRUE(bridge.hasCommandThread());
    EXPECT_EQ(call(u"ovk.Extensions.Sample.echo"), u"@q@twin@q@");
    ::Sleep(150);
    EXPECT_EQ(call(u"ovk.Extensions.Fixture.ticks"), u"0") << "no tick before the bridge is ready";
    bridge.setReady(true);
    const DWORD begin = ::GetTickCount();
    while (call(u"ovk.Extensions.Fixture.ticks") == u"0" && ::GetTickCount() - begin < 3000)
        ::Sleep(20);
    EXPECT_NE(call(u"ovk.Extensions.Fixture.ticks"), u"0");
    bridge.unloadAll();
    EXPECT_FALSE(bridge.hasCommandThread());
    EXPECT_EQ(bridge.extensionHost(), nullptr);
}

// Work posted from another thread waits for the main thread's messages and
// runs there, in order; the queue takes at most its capacity.
TEST(MainThreadRunner, RunsPostedWorkOnTheMainThread)
{
    std::unique_ptr<WindowMainThreadRunner> runner = WindowMainThreadRunner::create();
    ASSERT_NE(runner, nullptr);
    EXPECT_TRUE(runner->onMainThread());
    const DWORD mainThread = ::GetCurrentThreadId();
    std::vector<int> order;
    std::vector<DWORD> threads;
    bool offMain = true;
    size_t accepted = 0;
    std::thread other([&] {
        offMain = !runner->onMainThread();
        for (size_t i = 0; i < WindowMainThreadRunner::kCapacity + 1; ++i) {
            accepted += runner->post([&order, &threads, i] {
                order.push_back(static_cast<int>(i));
                threads.push_back(::GetCurrentThreadId());
            });
        }
    });
    other.join();
    EXPECT_TRUE(offMain);
    EXPECT_EQ(accepted, WindowMainThreadRunner::kCapacity);
    EXPECT_TRUE(order.empty()) << "nothing runs before the main thread takes its messages";

    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageW(&message);
    ASSERT_EQ(order.size(), WindowMainThreadRunner::kCapacity);
    EXPECT_EQ(order.front(), 0);
    EXPECT_EQ(order.back(), static_cast<int>(WindowMainThreadRunner::kCapacity) - 1);
    EXPECT_EQ(std::count(threads.begin(), threads.end(), mainThread), static_cast<long>(threads.size()));

    // Room again once the queue has run.
    EXPECT_TRUE(runner->post([] {}));
}

} // namespace
} // namespace tarn
