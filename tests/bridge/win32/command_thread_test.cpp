/*
 * Tests the Windows command thread that ticks every module registered with a bridge.
 * CountingModule counts each onTick, and waitForTicks polls that count until it reaches a target
 * or the time runs out. The tests check that ticks start only after setReady(true) and stop
 * promptly on stop(). They also check that a second stop is harmless, and that threads of separate
 * bridges stop independently and can be started again.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

#include "bridge/win32/command_thread.h"
#include "bridge/runtime_module.h"

namespace {

class CountingModule final : public tarn::RuntimeModule {
public:
    explicit CountingModule(std::u16string name)
        : RuntimeModule(u"test", u"1.0.0", std::move(name))
    {
    }
    bool registerMethods() override { return true; }
    void onTick() override { ticks.fetch_add(1); }
    // Atomic because onTick runs on the command thread while the test thread reads the count.
    std::atomic<int> ticks {0};
};

// Polls until the module has reached count ticks or the time is up.
bool waitForTicks(const CountingModule& module, int count, DWORD timeoutMs)
{
    const DWORD start = ::GetTickCount();
    while (module.ticks.load() < count) {
        // Unsigned DWORD subtraction keeps the elapsed time right even when GetTickCount wraps
        // around between the two readings.
        if (::GetTickCount() - start > timeoutMs)
            return false;
        ::Sleep(5);
    }
    return true;
}

TEST(CommandThread, TicksEveryModuleOnlyOnceTheBridgeIsReady)
{
    tarn::Bridge bridge;
    CountingModule a(u"ovk.A"), b(u"ovk.B");
    bridge.registerModule(a.name(), &a);
    bridge.registerModule(b.name(), &b);
    std::unique_ptr<tarn::WindowsCommandThread> thread = tarn::WindowsCommandThread::start(bridge);
    ASSERT_NE(thread, nullptr);

    ::Sleep(200);
    EXPECT_TRUE(thread->running());
    // The thread has run for 200 ms without ticking, so ticks wait for the ready flag and not
    // merely for the thread to start.
    EXPECT_EQ(a.ticks.load(), 0);

    bridge.setReady(true);
    ASSERT_TRUE(waitForTicks(a, 1, 2000));
    const int first = a.ticks.load();
    ::Sleep(400);
    // About ten ticks in 400 ms; a busy machine gives fewer, never many more.
    const int inWindow = a.ticks.load() - first;
    EXPECT_GE(inWindow, 2);
    EXPECT_LE(inWindow, 14);
    EXPECT_GE(b.ticks.load(), 1);

    const DWORD before = ::GetTickCount();
    thread->stop();
    // The thread is already running, so stop must wake it through its quit event and not wait out
    // the tick interval.
    EXPECT_LT(::GetTickCount() - before, 250u) << "stop waited for more than a tick";
    EXPECT_FALSE(thread->running());
    const int atStop = a.ticks.load();
    ::Sleep(120);
    // No tick arrives after stop has returned, so the thread has really ended.
    EXPECT_EQ(a.ticks.load(), atStop);
    thread->stop(); // stopping again does nothing
}

// Each thread has its own quit event: stopping one leaves the other running,
// and a thread started after a stop ticks normally.
TEST(CommandThread, StoppingOneThreadLeavesAnotherRunning)
{
    tarn::Bridge first, second;
    CountingModule one(u"ovk.One"), two(u"ovk.Two");
    first.registerModule(one.name(), &one);
    second.registerModule(two.name(), &two);
    first.setReady(true);
    second.setReady(true);

    // This form returns only success and leaves the thread owned by the bridge, which
    // hasCommandThread and stopCommandThread then use.
    ASSERT_TRUE(tarn::startCommandThread(first));
    ASSERT_TRUE(tarn::startCommandThread(second));
    EXPECT_TRUE(first.hasCommandThread());
    ASSERT_TRUE(waitForTicks(one, 1, 2000));
    ASSERT_TRUE(waitForTicks(two, 1, 2000));

    first.stopCommandThread();
    EXPECT_FALSE(first.hasCommandThread());
    const int twoAtStop = two.ticks.load();
    // The second bridge's module keeps gaining ticks after the first bridge's thread is stopped.
    EXPECT_TRUE(waitForTicks(two, twoAtStop + 3, 2000));

    // Restarting on the same bridge must work after a stop, which needs a fresh quit event.
    ASSERT_TRUE(tarn::startCommandThread(first));
    const int oneAtRestart = one.ticks.load();
    EXPECT_TRUE(waitForTicks(one, oneAtRestart + 2, 2000));
    first.stopCommandThread();
    second.stopCommandThread();
}

} // namespace
