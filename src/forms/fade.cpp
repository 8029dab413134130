/*
 * Runs a form's fade one pass at a time. pass() gives fade-out priority over fade-in, turns the
 * elapsed milliseconds into whole alpha steps through stepsDue(), and moves currentAlpha toward 0
 * or toward the target.
 */
#include "forms/fade.h"

namespace tarn {

int32_t FadeTimeline::stepsDue(uint32_t nowMs, uint32_t stepMs)
{
    if (stepMs == 0)
        stepMs = 1;
    // Unsigned subtraction survives the clock wrapping: with last_ at 0xFFFFFFF0 and now at 0x10,
    // 32 ms are added.
    accumulated_ += nowMs - last_;
    last_ = nowMs;
    if (accumulated_ < stepMs)
        return 0;
    // For example, 25 ms at 10 ms a step gives 2 steps and keeps 5 ms for the next pass.
    const uint32_t steps = accumulated_ / stepMs;
    accumulated_ -= steps * stepMs;
    return steps > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(steps);
}

FadeAction FadeTimeline::pass(uint32_t nowMs, const FadeSettings& s, int32_t& currentAlpha)
{
    FadeAction action;
    if (!s.movieReady)
        return action;

    if (!outDone_ && s.fadeOut && s.fadeOutRequested) {
        if (!outStarted_) {
            outStarted_ = true;
            // Marking the fade-in done stops a fade-in that has already started, and it never
            // resumes.
            inDone_ = true;
            last_ = nowMs;
            accumulated_ = 0;
        }
        const int32_t steps = stepsDue(nowMs, s.stepMs);
        if (steps == 0)
            return action;
        // When alpha reaches 0 it is set back to the target before hiding: alpha 3 with 5 steps
        // due goes to 0, then to targetAlpha, with hide set.
        currentAlpha = steps >= currentAlpha ? 0 : currentAlpha - steps;
        if (currentAlpha < 1) {
            currentAlpha = s.targetAlpha;
            action.hide = true;
            outDone_ = true;
        }
        action.apply = true;
        action.alpha = currentAlpha;
        return action;
    }

    if (s.fadeIn && !inDone_) {
        if (!inStarted_) {
            inStarted_ = true;
            last_ = nowMs;
            accumulated_ = 0;
        }
        const int32_t steps = stepsDue(nowMs, s.stepMs);
        if (steps == 0)
            return action;
        // Alpha is clamped at the target: 250 with 7 steps due and a target of 255 gives 255 and
        // ends the fade-in.
        currentAlpha = steps >= s.targetAlpha - currentAlpha ? s.targetAlpha : currentAlpha + steps;
        if (currentAlpha >= s.targetAlpha)
            inDone_ = true;
        action.apply = true;
        action.alpha = currentAlpha;
    }
    return action;
}

} // namespace tarn
