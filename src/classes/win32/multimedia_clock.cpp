#include "classes/win32/multimedia_clock.h"

#include <mmsystem.h>

#include <atomic>
#include <utility>

namespace tarn {

namespace {

constexpr wchar_t kWindowClass[] = L"TarnTimerTicks";

// A multimedia timer event. Made with TIME_KILL_SYNCHRONOUS, so killing it
// also waits for a callback that is running.
namespace traits {
struct MultimediaEvent {
    using Type = UINT;
    static Type invalid() { return 0; }
    static void close(Type id) { ::timeKillEvent(id); }
};
} // namespace traits
using MultimediaEvent = win::UniqueHandle<traits::MultimediaEvent>;

// The system timer resolution, raised to the device's finest period for as
// long as the object lives.
class TimerPeriod {
public:
    TimerPeriod()
    {
        TIMECAPS caps {};
        if (::timeGetDevCaps(&caps, sizeof caps) != MMSYSERR_NOERROR)
            return;
        const UINT period = caps.wPeriodMin < caps.wPeriodMax ? caps.wPeriodMin : caps.wPeriodMax;
        if (::timeBeginPeriod(period) == TIMERR_NOERROR)
            period_ = period;
    }
    ~TimerPeriod()
    {
        if (period_ != 0)
            ::timeEndPeriod(period_);
    }
    TimerPeriod(const TimerPeriod&) = delete;
    TimerPeriod& operator=(const TimerPeriod&) = delete;

    // 0 when the resolution could not be raised.
    UINT period() const { return period_; }

private:
    UINT period_ = 0;
};

// What a timer's callback reads and writes, on the timer's own thread.
struct TickState {
    HWND window = nullptr;
    uint32_t serial = 0;
    bool periodic = true;
    // Expiries not yet delivered; a message is on its way while it is not 0.
    std::atomic<uint32_t> pending {0};
    // A one-shot timer's first expiry has come.
    std::atomic<bool> fired {false};
};

void CALLBACK expired(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* state = reinterpret_cast<TickState*>(user);
    if (!state->periodic && state->fired.exchange(true))
        return;
    if (state->pending.fetch_add(1) == 0 &&
        !::PostMessageW(state->window, MultimediaClock::kTickMessage, state->serial, 0)) {
        // A full queue: this expiry is lost, the next one posts again.
        state->pending.store(0);
    }
}

} // namespace

class MultimediaClock::Running final : public ClockTimer {
public:
    Running(MultimediaClock& clock, std::function<void()> onTick)
        : clock_(clock)
        , onTick_(std::move(onTick))
    {
    }
    ~Running() override
    {
        // No callback runs once the event is killed; then no message of
        // this timer finds it any more.
        event_.reset();
        clock_.forget(state_.serial);
    }

    MultimediaClock& clock_;
    const std::function<void()> onTick_;
    TickState state_;
    TimerPeriod period_;
    // Last, so that it is killed before anything it reads goes.
    MultimediaEvent event_;
};

MultimediaClock::MultimediaClock()
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    if (!::RegisterClassExW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return;
    window_.reset(::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr));
    if (window_)
        ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

MultimediaClock::~MultimediaClock() = default;

std::unique_ptr<ClockTimer> MultimediaClock::start(uint32_t intervalMs, bool periodic, std::function<void()> onTick)
{
    if (!ready() || intervalMs == 0 || !onTick)
        return nullptr;
    auto timer = std::make_unique<Running>(*this, std::move(onTick));
    {
        std::lock_guard guard(lock_);
        if (++lastSerial_ == 0)
            ++lastSerial_;
        timer->state_.serial = lastSerial_;
        running_[lastSerial_] = timer.get();
    }
    timer->state_.window = window_.get();
    timer->state_.periodic = periodic;
    timer->event_.reset(::timeSetEvent(intervalMs, timer->period_.period(), expired,
                                       reinterpret_cast<DWORD_PTR>(&timer->state_),
                                       TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS));
    if (!timer->event_)
        return nullptr;
    return timer;
}

void MultimediaClock::forget(uint32_t serial)
{
    std::lock_guard guard(lock_);
    running_.erase(serial);
}

void MultimediaClock::deliver(uint32_t serial)
{
    uint32_t remaining = 0;
    {
        std::lock_guard guard(lock_);
        const auto found = running_.find(serial);
        if (found == running_.end())
            return;
        remaining = found->second->state_.pending.exchange(0);
    }
    // Looked up again before each expiry: the one before may have stopped
    // or replaced the timer.
    for (; remaining > 0; --remaining) {
        std::function<void()> onTick;
        bool periodic = true;
        {
            std::lock_guard guard(lock_);
            const auto found = running_.find(serial);
            if (found == running_.end())
                return;
            onTick = found->second->onTick_;
            periodic = found->second->state_.periodic;
        }
        onTick();
        if (!periodic) {
            // Its one expiry is delivered: the event goes now.
            std::lock_guard guard(lock_);
            const auto found = running_.find(serial);
            if (found != running_.end())
                found->second->event_.reset();
            return;
        }
    }
}

LRESULT CALLBACK MultimediaClock::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kTickMessage) {
        auto* clock = reinterpret_cast<MultimediaClock*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (clock)
            clock->deliver(static_cast<uint32_t>(wParam));
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace tarn
