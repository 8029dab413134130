#include "classes/timer_module.h"

#include <utility>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/form_base.h"
#include "bridge/formats.h"
#include "bridge/handler_contract.h"

namespace tarn {

namespace {

constexpr std::u16string_view kCallbackPrefix = u"onAppTimer";
constexpr std::u16string_view kEventPrefix = u"Timer";
constexpr std::u16string_view kCountField = u"count";
// Between the callback's arguments; it never occurs in a number, so the count
// is the callback's only argument.
constexpr std::u16string_view kCallbackSeparator = u"@~~@}{~@~@}{~";
constexpr std::u16string_view kEventSeparator = u"{}";

} // namespace

TimerModule::TimerModule(TimerClock& clock, const Bridge& bridge)
    : RuntimeModule(std::u16string(kBuiltInAuthor), std::u16string(kBuiltInVersion), std::u16string(kTimerClassName))
    , clock_(clock)
    , bridge_(bridge)
{
}

TimerModule::~TimerModule()
{
    clearMethods();
}

bool TimerModule::registerMethods()
{
    addMethod(u"start", [this](FormBase& form, const Arguments& arguments) {
        if (hasArguments(arguments, 3))
            start(integerArgument(arguments[0]), integerArgument(arguments[1]), isNotFalse(arguments[2]),
                  form.formIndex());
        return std::u16string();
    });
    addMethod(u"stop", [this](FormBase&, const Arguments& arguments) {
        if (hasArguments(arguments, 1))
            stop(integerArgument(arguments[0]));
        return std::u16string();
    });
    addMethod(u"stopAll", [this](FormBase&, const Arguments&) {
        stopAll();
        return std::u16string();
    });
    return true;
}

void TimerModule::clearMethods()
{
    RuntimeModule::clearMethods();
    std::map<int32_t, Timer> ending;
    {
        std::lock_guard guard(lock_);
        ending.swap(timers_);
    }
    // Destroyed here, outside the lock: each clock timer stops as it goes.
}

std::size_t TimerModule::timerCount() const
{
    std::lock_guard guard(lock_);
    return timers_.size();
}

bool TimerModule::isRunning(int32_t id) const
{
    std::lock_guard guard(lock_);
    const auto found = timers_.find(id);
    return found != timers_.end() && found->second.running != nullptr;
}

void TimerModule::start(int32_t id, int32_t intervalMs, bool periodic, int32_t formIndex)
{
    std::unique_ptr<ClockTimer> earlier;
    uint64_t serial = 0;
    {
        std::lock_guard guard(lock_);
        serial = ++lastSerial_;
        Timer& timer = timers_[id];
        earlier = std::move(timer.running);
        timer = Timer {formIndex, 0, periodic, serial, nullptr};
    }
    earlier.reset();

    // An interval below 1 ms is one the system refuses: the timer stays in
    // the table and never ticks.
    if (intervalMs < 1)
        return;
    std::unique_ptr<ClockTimer> running =
        clock_.start(static_cast<uint32_t>(intervalMs), periodic, [this, id, serial] { tick(id, serial); });
    std::lock_guard guard(lock_);
    const auto found = timers_.find(id);
    if (found != timers_.end() && found->second.serial == serial)
        found->second.running = std::move(running);
    else
        running.reset(); // replaced or cleared meanwhile
}

void TimerModule::stop(int32_t id)
{
    std::unique_ptr<ClockTimer> ending;
    {
        std::lock_guard guard(lock_);
        const auto found = timers_.find(id);
        if (found == timers_.end())
            return;
        ending = std::move(found->second.running);
    }
}

void TimerModule::stopAll()
{
    std::vector<std::unique_ptr<ClockTimer>> ending;
    {
        std::lock_guard guard(lock_);
        for (auto& [id, timer] : timers_) {
            if (timer.running)
                ending.push_back(std::move(timer.running));
        }
    }
}

void TimerModule::tick(int32_t id, uint64_t serial)
{
    int64_t count = 0;
    int32_t formIndex = 0;
    std::unique_ptr<ClockTimer> spent;
    {
        std::lock_guard guard(lock_);
        const auto found = timers_.find(id);
        if (found == timers_.end() || found->second.serial != serial || !found->second.running)
            return;
        Timer& timer = found->second;
        // Taken before the movie hears of it: a tick delivered while the
        // movie handles this one gets the next count.
        count = timer.count++;
        formIndex = timer.formIndex;
        if (!timer.periodic)
            spent = std::move(timer.running);
    }
    spent.reset();

    const std::u16string idText = numberResult(id);
    const std::u16string countText = numberResult(count);
    if (FormBase* form = bridge_.findForm(formIndex))
        form->raiseEvent(std::u16string(kCallbackPrefix) + idText, countText, kCallbackSeparator);
    // Looked up again: the callback may have closed the form.
    const EventProperty fields[] = {{kCountField, countText}};
    if (FormBase* form = bridge_.findForm(formIndex))
        form->raiseEvent(kDispatchEvent,
                         eventText(std::u16string(kEventPrefix) + idText, kTimerEventClass, u"", fields),
                         kEventSeparator);
}

} // namespace tarn
