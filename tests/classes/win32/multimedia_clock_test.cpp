// The Timer class's clock on Windows: ticks arrive on the thread that made
// the clock, from its message loop, in order and without losses while the
// thread is busy; a stopped or destroyed timer ticks no more; a one-shot
// timer ticks once. Counts are checked, not times.
#include "classes/win32/multimedia_clock.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>

namespace {

using tarn::ClockTimer;
using tarn::MultimediaClock;

// Runs the thread's message loop until done() or ms have passed.
bool pumpUntil(const std::function<bool()>& done, DWORD ms = 5000)
{
    const DWORD begin = ::GetTickCount();
    while (!done()) {
        if (::GetTickCount() - begin > ms)
            return false;
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return true;
}

void pumpFor(DWORD ms)
{
    pumpUntil([] { return false; }, ms);
}

TEST(MultimediaClock, PeriodicTicksArriveOnTheClocksThreadUntilStopped)
{
    MultimediaClock clock;
    ASSERT_TRUE(clock.ready());
    const DWORD thread = ::GetCurrentThreadId();
    int ticks = 0;
    bool elsewhere = false;
    std::unique_ptr<ClockTimer> timer = clock.start(10, true, [&] {
        ++ticks;
        elsewhere = elsewhere || ::GetCurrentThreadId() != thread;
    });
    ASSERT_TRUE(timer);
    EXPECT_EQ(ticks, 0) << "nothing is delivered outside the message loop";
    EXPECT_TRUE(pumpUntil([&] { return ticks >= 5; }));
    EXPECT_FALSE(elsewhere);

    timer.reset();
    const int atStop = ticks;
    pumpFor(200);
    EXPECT_EQ(ticks, atStop) << "a destroyed timer ticked";
}

TEST(MultimediaClock, AOneShotTimerTicksOnce)
{
    MultimediaClock clock;
    int ticks = 0;
    std::unique_ptr<ClockTimer> timer = clock.start(20, false, [&] { ++ticks; });
    ASSERT_TRUE(timer);
    EXPECT_TRUE(pumpUntil([&] { return ticks >= 1; }));
    pumpFor(300);
    EXPECT_EQ(ticks, 1);
}

// Expiries while the thread is busy are counted and all delivered once it
// pumps again, each as its own tick.
TEST(MultimediaClock, ExpiriesWhileBusyAreAllDeliveredAfterwards)
{
    MultimediaClock clock;
    int ticks = 0;
    std::unique_ptr<ClockTimer> timer = clock.start(5, true, [&] { ++ticks; });
    ASSERT_TRUE(timer);
    ::Sleep(300);
    EXPECT_EQ(ticks, 0);
    // One message is on its way for all of them.
    MSG message;
    int posted = 0;
    while (::PeekMessageW(&message, nullptr, MultimediaClock::kTickMessage, MultimediaClock::kTickMessage, PM_REMOVE)) {
        ++posted;
        ::DispatchMessageW(&message);
    }
    EXPECT_EQ(posted, 1);
    EXPECT_GE(ticks, 10) << "the expiries of 300 ms at 5 ms each";
}

// A callback that destroys its own timer ends the delivery at once.
TEST(MultimediaClock, ATimerMayBeDestroyedFromItsOwnTick)
{
    MultimediaClock clock;
    int ticks = 0;
    std::unique_ptr<ClockTimer> timer;
    timer = clock.start(5, true, [&] {
        ++ticks;
        timer.reset();
    });
    ASSERT_TRUE(timer);
    ::Sleep(100);
    pumpFor(200);
    EXPECT_EQ(ticks, 1);
}

TEST(MultimediaClock, RefusesAnEmptyInterval)
{
    MultimediaClock clock;
    EXPECT_EQ(clock.start(0, true, [] {}), nullptr);
}

} // namespace
