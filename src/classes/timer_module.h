// ovk.Application.Timer: numbered timers that a movie starts and whose every
// tick reaches the movie of the form that started them, as the callback
// onAppTimer<id>(count) and as the event Timer<id> of Application.Timer with
// the field count. The count starts at 0 and advances on every tick, also on
// ticks that found no form to deliver to.
//
// The timers themselves come from a TimerClock, which hands every tick to the
// thread that serves the movie's calls: a tick never calls into a player
// from the timer's own thread. Choices worth knowing:
//  - Starting an id that is already taken stops the earlier timer and puts
//    the new one in its place; a tick of the earlier one still on its way is
//    dropped.
//  - A stopped timer delivers nothing more, not even a tick already on its
//    way, and keeps its entry (and its count) until the module is cleared.
//  - A one-shot timer gives its clock timer back after its tick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "bridge/runtime_module.h"

namespace tarn {

class Bridge;

inline constexpr std::u16string_view kTimerClassName = u"ovk.Application.Timer";
inline constexpr std::u16string_view kTimerEventClass = u"Application.Timer";

// A timer the clock runs. Destroying it stops it: its callback is not called
// again once the destructor has returned.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
};

// What the Timer class needs of the system.
class TimerClock {
public:
    virtual ~TimerClock() = default;
    // Starts a timer that expires intervalMs (at least 1) after the start
    // and, when periodic, every intervalMs from then on. Every expiry calls
    // onTick on the thread that serves the movie's calls, in order. Null
    // when the system refuses the timer.
    virtual std::unique_ptr<ClockTimer> start(uint32_t intervalMs, bool periodic, std::function<void()> onTick) = 0;
};

class TimerModule final : public RuntimeModule {
public:
    // clock and bridge (whose forms receive the ticks) must outlive the
    // module.
    TimerModule(TimerClock& clock, const Bridge& bridge);
    // Stops and destroys every timer (clearMethods).
    ~TimerModule() override;

    // start, stop, stopAll.
    bool registerMethods() override;
    // The methods go, then every timer is stopped and destroyed.
    void clearMethods() override;

    // The timers in the table, running or stopped.
    std::size_t timerCount() const;
    // Whether the timer entered under id still runs on its clock.
    bool isRunning(int32_t id) const;

private:
    struct Timer {
        int32_t formIndex = 0;
        int64_t count = 0;
        bool periodic = true;
        // Tells this timer's ticks from those of an earlier one of the same id.
        uint64_t serial = 0;
        std::unique_ptr<ClockTimer> running;
    };

    void start(int32_t id, int32_t intervalMs, bool periodic, int32_t formIndex);
    void stop(int32_t id);
    void stopAll();
    void tick(int32_t id, uint64_t serial);

    TimerClock& clock_;
    const Bridge& bridge_;
    // Guards the table. Never held while a clock timer is destroyed or the
    // movie is called: both may come back into the module.
    mutable std::mutex lock_;
    std::map<int32_t, Timer> timers_;
    uint64_t lastSerial_ = 0;
};

} // namespace tarn
