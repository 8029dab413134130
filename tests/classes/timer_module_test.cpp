#include "classes/timer_module.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "bridge/bridge.h"
#include "bridge/form_base.h"
#include "bridge/handler_contract.h"

namespace tarn {
namespace {

std::string utf8(std::u16string_view text)
{
    return wideToUtf8(text);
}

// A clock whose timers expire when the test says so. Each timer started is
// kept with its callback, so that a test can also fire one that has been
// destroyed (a tick that was already on its way when it stopped).
class FakeClock final : public TimerClock {
public:
    struct Started {
        uint32_t intervalMs;
        bool periodic;
        std::function<void()> onTick;
        std::shared_ptr<bool> alive;
    };
    std::vector<Started> started;
    bool refuses = false;

    std::unique_ptr<ClockTimer> start(uint32_t intervalMs, bool periodic, std::function<void()> onTick) override
    {
        auto alive = std::make_shared<bool>(true);
        started.push_back({intervalMs, periodic, std::move(onTick), alive});
        if (refuses)
            return nullptr;
        return std::make_unique<Timer>(alive);
    }

    // Expires timer number i (in start order), whether or not it still runs.
    void fire(std::size_t i) { started.at(i).onTick(); }
    bool alive(std::size_t i) const { return *started.at(i).alive; }

private:
    class Timer final : public ClockTimer {
    public:
        explicit Timer(std::shared_ptr<bool> alive)
            : alive_(std::move(alive))
        {
        }
        ~Timer() override { *alive_ = false; }

    private:
        std::shared_ptr<bool> alive_;
    };
};

// A form with an index that writes each call into its movie as
// "name(arguments)", the arguments joined as the movie receives them.
class MovieForm final : public FormBase {
public:
    MovieForm(int32_t index)
        : index_(index)
    {
    }
    std::vector<std::string> calls;
    std::function<void()> onCall; // run inside each call, as a movie's handler

    int32_t formIndex() const override { return index_; }

protected:
    bool invokeXml(const std::u16string& xml) override
    {
        calls.push_back("xml " + utf8(xml));
        return true;
    }
    bool setCallVariable(std::u16string_view name, std::u16string_view joined) override
    {
        calls.push_back(utf8(name) + "(" + utf8(joined) + ")");
        if (onCall)
            onCall();
        return true;
    }

private:
    int32_t index_;
};

// The two calls one tick makes: the callback with the count, then the event.
std::vector<std::string> tickCalls(const std::string& id, const std::string& count)
{
    return {"onAppTimer" + id + "(" + count + ")",
            "ovk.__dispatchEvent(Timer" + id + "!}}v{}!Application.Timer!}}v{}!!}}v{}!count<{z}>" + count + ")"};
}

class TimerClass : public ::testing::Test {
protected:
    void SetUp() override
    {
        bridge.registerForm(0, &main);
        bridge.registerForm(2, &other);
        ASSERT_TRUE(module.registerMethods());
    }

    std::u16string call(std::u16string_view method, const Arguments& arguments, FormBase* calling = nullptr)
    {
        ModuleMethod* found = module.findMethod(method);
        if (!found) {
            ADD_FAILURE() << "no method " << utf8(method);
            return u"<missing>";
        }
        return found->invoke(calling ? *calling : main, arguments);
    }

    FakeClock clock;
    Bridge bridge;
    MovieForm main {0};
    MovieForm other {2};
    TimerModule module {clock, bridge};
};

// The third argument makes a one-shot timer only when it is exactly "false".
TEST_F(TimerClass, StartAsksTheClockForTheIntervalAndKind)
{
    const struct {
        Arguments arguments;
        uint32_t interval;
        bool periodic;
    } cases[] = {
        {{u"1", u"500", u"false"}, 500, false}, {{u"2", u"40", u"true"}, 40, true},  {{u"3", u"40", u"yes"}, 40, true},
        {{u"4", u"40", u"0"}, 40, true},        {{u"5", u"40", u"FALSE"}, 40, true}, {{u"6", u" 25ms", u""}, 25, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.arguments[0]));
        clock.started.clear();
        EXPECT_EQ(call(u"start", c.arguments), u"");
        ASSERT_EQ(clock.started.size(), 1u);
        EXPECT_EQ(clock.started[0].intervalMs, c.interval);
        EXPECT_EQ(clock.started[0].periodic, c.periodic);
        EXPECT_TRUE(module.isRunning(integerArgument(c.arguments[0])));
    }
}

TEST_F(TimerClass, TooFewArgumentsStartNothing)
{
    EXPECT_EQ(call(u"start", {u"1", u"500"}), u"");
    EXPECT_EQ(call(u"stop", {}), u"");
    EXPECT_TRUE(clock.started.empty());
    EXPECT_EQ(module.timerCount(), 0u);
}

// A one-shot timer: one tick with count 0, to the form that started it, and
// its clock timer is given back at once.
TEST_F(TimerClass, AOneShotTimerTicksOnceWithCountZero)
{
    call(u"start", {u"1", u"500", u"false"}, &other);
    clock.fire(0);
    EXPECT_EQ(other.calls, tickCalls("1", "0"));
    EXPECT_TRUE(main.calls.empty());
    EXPECT_FALSE(clock.alive(0));
    EXPECT_FALSE(module.isRunning(1));
    EXPECT_EQ(module.timerCount(), 1u);

    clock.fire(0); // a second expiry that was already on its way
    EXPECT_EQ(other.calls.size(), 2u);
    EXPECT_EQ(call(u"stop", {u"1"}), u"") << "stopping a spent one-shot timer is harmless";
}

TEST_F(TimerClass, APeriodicTimerCountsItsTicksFromZero)
{
    call(u"start", {u"-4", u"10", u"true"});
    for (int i = 0; i < 3; ++i)
        clock.fire(0);
    std::vector<std::string> expected;
    for (const char* count : {"0", "1", "2"}) {
        for (const std::string& line : tickCalls("-4", count))
            expected.push_back(line);
    }
    EXPECT_EQ(main.calls, expected);
    EXPECT_TRUE(clock.alive(0));
}

// Stopped timers stay in the table, deliver nothing more (not even a tick
// already on its way) and can be stopped again; unknown ids do nothing.
TEST_F(TimerClass, StopAndStopAllEndTicksButKeepTheTimers)
{
    call(u"start", {u"1", u"10", u"true"});
    call(u"start", {u"2", u"10", u"true"});
    call(u"start", {u"3", u"10", u"true"});
    EXPECT_EQ(call(u"stop", {u"2"}), u"");
    EXPECT_FALSE(clock.alive(1));
    EXPECT_TRUE(clock.alive(0));
    clock.fire(1);
    EXPECT_TRUE(main.calls.empty());
    EXPECT_EQ(call(u"stop", {u"2"}), u"");
    EXPECT_EQ(call(u"stop", {u"99"}), u"");

    EXPECT_EQ(call(u"stopAll", {}), u"");
    EXPECT_FALSE(clock.alive(0));
    EXPECT_FALSE(clock.alive(2));
    clock.fire(0);
    clock.fire(2);
    EXPECT_TRUE(main.calls.empty());
    EXPECT_EQ(module.timerCount(), 3u);
    EXPECT_EQ(call(u"stopAll", {}), u"");
}

// A second start under the same id stops the first timer; a tick of the
// first still on its way is dropped, and the new one counts from 0.
TEST_F(TimerClass, StartingATakenIdReplacesTheTimer)
{
    call(u"start", {u"7", u"10", u"true"});
    clock.fire(0);
    call(u"start", {u"7", u"20", u"true"});
    EXPECT_FALSE(clock.alive(0));
    EXPECT_TRUE(clock.alive(1));
    main.calls.clear();
    clock.fire(0);
    EXPECT_TRUE(main.calls.empty());
    clock.fire(1);
    EXPECT_EQ(main.calls, tickCalls("7", "0"));
    EXPECT_EQ(module.timerCount(), 1u);
}

// A timer whose form has gone delivers nothing but keeps counting.
TEST_F(TimerClass, TicksWithoutTheirFormStillCount)
{
    call(u"start", {u"1", u"10", u"true"}, &other);
    bridge.unregisterForm(2);
    clock.fire(0);
    clock.fire(0);
    EXPECT_TRUE(other.calls.empty());
    bridge.registerForm(2, &other);
    clock.fire(0);
    EXPECT_EQ(other.calls, tickCalls("1", "2"));
}

// Intervals the system cannot serve, and a clock that refuses: the timer is
// entered but never runs.
TEST_F(TimerClass, ATimerTheClockCannotRunIsKeptStopped)
{
    call(u"start", {u"1", u"0", u"true"});
    call(u"start", {u"2", u"-5", u"true"});
    EXPECT_TRUE(clock.started.empty());
    clock.refuses = true;
    call(u"start", {u"3", u"10", u"true"});
    EXPECT_EQ(clock.started.size(), 1u);
    EXPECT_EQ(module.timerCount(), 3u);
    for (int32_t id : {1, 2, 3})
        EXPECT_FALSE(module.isRunning(id)) << id;
}

// The movie stops its timer, or starts it anew, from inside the tick's
// callback: the tick finishes, and nothing of the old timer comes after.
TEST_F(TimerClass, TheMovieMayStopOrRestartTheTimerWhileItTicks)
{
    call(u"start", {u"1", u"10", u"true"});
    main.onCall = [&] { call(u"stop", {u"1"}); };
    clock.fire(0);
    main.onCall = nullptr;
    EXPECT_EQ(main.calls, tickCalls("1", "0"));
    EXPECT_FALSE(clock.alive(0));

    call(u"start", {u"2", u"10", u"true"});
    bool restarted = false;
    main.onCall = [&] {
        if (!std::exchange(restarted, true))
            call(u"start", {u"2", u"10", u"true"});
    };
    main.calls.clear();
    clock.fire(1);
    main.onCall = nullptr;
    EXPECT_FALSE(clock.alive(1));
    ASSERT_EQ(clock.started.size(), 3u);
    EXPECT_TRUE(clock.alive(2));
    EXPECT_EQ(main.calls, tickCalls("2", "0"));
}

// Clearing the methods (as the module's end does) stops and forgets every
// timer.
TEST_F(TimerClass, ClearingTheMethodsStopsAndRemovesEveryTimer)
{
    call(u"start", {u"1", u"10", u"true"});
    call(u"start", {u"2", u"10", u"false"});
    module.clearMethods();
    EXPECT_FALSE(clock.alive(0));
    EXPECT_FALSE(clock.alive(1));
    EXPECT_EQ(module.timerCount(), 0u);
    EXPECT_EQ(module.methodCount(), 0u);
    clock.fire(0);
    EXPECT_TRUE(main.calls.empty());
}

TEST(TimerClassEnd, DestroyingTheModuleStopsItsTimers)
{
    FakeClock clock;
    Bridge bridge;
    {
        TimerModule module(clock, bridge);
        ASSERT_TRUE(module.registerMethods());
        MovieForm form(0);
        module.findMethod(u"start")->invoke(form, {u"1", u"10", u"true"});
        EXPECT_TRUE(clock.alive(0));
    }
    EXPECT_FALSE(clock.alive(0));
}

} // namespace
} // namespace tarn
