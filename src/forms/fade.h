// The timing of a form's fades, apart from the thread that runs them: the
// fade thread calls pass() about every 10 ms with the clock and applies what
// it answers. One alpha unit per step; a step is stepMs milliseconds, and
// time that a late pass missed is made up in one go.
#pragma once

#include <cstdint>

namespace tarn {

struct FadeSettings {
    bool movieReady = false;
    bool fadeIn = false;
    bool fadeOut = false;
    bool fadeOutRequested = false;
    uint32_t stepMs = 10;
    int32_t targetAlpha = 255;
};

struct FadeAction {
    bool apply = false; // apply `alpha`
    int32_t alpha = 0;
    bool hide = false; // the fade-out ended: hide the form's windows
    bool operator==(const FadeAction&) const = default;
};

class FadeTimeline {
public:
    // One pass at `nowMs` (a free-running millisecond clock that may wrap).
    // currentAlpha is the alpha last applied and is updated. Nothing happens
    // before the movie is ready. A fade-out that starts cuts a fade-in short.
    FadeAction pass(uint32_t nowMs, const FadeSettings& settings, int32_t& currentAlpha);

    bool fadeOutDone() const { return outDone_; }

private:
    // Whole steps due since the last pass; the remainder is kept.
    int32_t stepsDue(uint32_t nowMs, uint32_t stepMs);

    bool inStarted_ = false, inDone_ = false;
    bool outStarted_ = false, outDone_ = false;
    uint32_t last_ = 0;
    uint32_t accumulated_ = 0;
};

} // namespace tarn
