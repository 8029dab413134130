// The Timer class's clock on Windows: multimedia timers (timeSetEvent) whose
// expiries are handed to the thread that made the clock through a posted
// message to a hidden message-only window, so that no tick calls into a
// player from the timer's own thread.
//
// Choices worth knowing:
//  - Expiries that come while earlier ones wait are counted, not posted
//    again: each timer has at most one message on its way, which then
//    delivers every expiry counted so far, in order. A main thread that is
//    busy for a while cannot flood its queue.
//  - Every timer runs periodically and is killed synchronously
//    (TIME_KILL_SYNCHRONOUS); a one-shot timer ignores every expiry after its
//    first and is killed once that has been delivered. Its event id therefore
//    always names a live event when it is killed, and no callback can run
//    after a timer is destroyed.
//  - Each running timer raises the system timer resolution to the device's
//    finest period and puts it back when it stops.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "base/win32/handles.h"
#include "classes/timer_module.h"

namespace tarn {

class MultimediaClock final : public TimerClock {
public:
    // Made on the thread that serves the movie's calls; ticks are delivered
    // on it, from its message loop.
    MultimediaClock();
    // Every timer of this clock must be destroyed first.
    ~MultimediaClock() override;
    MultimediaClock(const MultimediaClock&) = delete;
    MultimediaClock& operator=(const MultimediaClock&) = delete;

    // False when the hidden window could not be made; start then refuses.
    bool ready() const { return window_.valid(); }

    std::unique_ptr<ClockTimer> start(uint32_t intervalMs, bool periodic, std::function<void()> onTick) override;

    // The message that carries a timer's serial number to the window.
    static constexpr UINT kTickMessage = WM_APP + 0x54;

private:
    class Running;

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Delivers every expiry counted for the timer with that serial number.
    void deliver(uint32_t serial);
    void forget(uint32_t serial);

    std::mutex lock_; // guards running_ and lastSerial_
    std::map<uint32_t, Running*> running_;
    uint32_t lastSerial_ = 0;
    win::WindowHandle window_;
};

} // namespace tarn
