/*
 * Drives a FadeTimeline through pass calls at given millisecond times and checks each returned
 * FadeAction together with the alpha value pass updates by reference. The timeline keeps its start
 * time and its leftover milliseconds between passes, so each test reuses one timeline across its
 * run calls and the order of the passes matters.
 */
#include "forms/fade.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace tarn;

struct Pass {
    uint32_t now;
    FadeAction expected;
    int32_t alphaAfter;
};

// Checks the three fields of each action one by one, then the alpha left behind, with the pass
// time in the failure trace.
void run(FadeTimeline& timeline, const FadeSettings& settings, int32_t& alpha, const std::vector<Pass>& passes)
{
    for (const Pass& p : passes) {
        SCOPED_TRACE(p.now);
        const FadeAction got = timeline.pass(p.now, settings, alpha);
        EXPECT_EQ(got.apply, p.expected.apply);
        EXPECT_EQ(got.alpha, p.expected.alpha);
        EXPECT_EQ(got.hide, p.expected.hide);
        EXPECT_EQ(alpha, p.alphaAfter);
    }
}

TEST(FadeTimeline, WaitsForTheMovie)
{
    FadeTimeline timeline;
    // With the first setting false, no pass changes anything, not even one 1000 ms later.
    FadeSettings settings {false, true, true, true, 10, 255};
    int32_t alpha = 0;
    run(timeline, settings, alpha, {{0, {}, 0}, {1000, {}, 0}});
}

TEST(FadeTimeline, FadesInOneUnitPerStepMakingUpLatePasses)
{
    FadeTimeline timeline;
    FadeSettings settings {true, true, false, false, 10, 200};
    int32_t alpha = 0;
    run(timeline, settings, alpha,
        {
            {1000, {}, 0}, // starts the clock
            {1009, {}, 0}, // not a whole step yet
            {1010, {true, 1}, 1},
            {1035, {true, 3}, 3}, // two steps, 5 ms kept
            {1040, {true, 4}, 4}, // the kept 5 ms and 5 more
            {9000, {true, 200}, 200}, // far late: stops at the target
            {9500, {}, 200}, // done
        });
}

TEST(FadeTimeline, FadesOutOnRequestThenHidesAndRestoresTheTarget)
{
    FadeTimeline timeline;
    FadeSettings settings {true, false, true, false, 10, 100};
    int32_t alpha = 100;
    run(timeline, settings, alpha, {{0, {}, 100}, {500, {}, 100}}); // no request yet
    settings.fadeOutRequested = true;
    // Fading out runs one unit per 10 ms step from 100. At 1100, 500 ms gives 50 steps and alpha
    // 50; at 1590, 99 steps give 1. At 1600 the hundredth step reaches zero, so the action hides
    // the window and sets alpha back to the target of 100.
    run(timeline, settings, alpha,
        {
            {600, {}, 100}, // starts the clock
            {1100, {true, 50}, 50},
            {1590, {true, 1}, 1},
            {1600, {true, 100, true}, 100},
            {2000, {}, 100},
        });
    EXPECT_TRUE(timeline.fadeOutDone());
}

TEST(FadeTimeline, AFadeOutCutsAFadeInShort)
{
    FadeTimeline timeline;
    FadeSettings settings {true, true, true, false, 10, 255};
    int32_t alpha = 0;
    run(timeline, settings, alpha, {{0, {}, 0}, {300, {true, 30}, 30}});
    settings.fadeOutRequested = true;
    // The fade-out clock starts at 300 from the 30 reached so far. At 500, 20 steps give 10; at
    // 600, the remaining steps reach zero, so the window is hidden and alpha is restored to 255.
    run(timeline, settings, alpha, {{300, {}, 30}, {500, {true, 10}, 10}, {600, {true, 255, true}, 255}});
    settings.fadeOutRequested = false;
    // Clearing the request afterwards does not resume the cut-short fade in.
    run(timeline, settings, alpha, {{5000, {}, 255}});
}

TEST(FadeTimeline, SurvivesTheClockWrapping)
{
    FadeTimeline timeline;
    FadeSettings settings {true, true, false, false, 10, 255};
    int32_t alpha = 0;
    // Unsigned subtraction across the wrap gives 0x10 - 0xFFFFFFF0 = 32 ms, which is three whole
    // steps with 2 ms kept.
    run(timeline, settings, alpha, {{0xFFFFFFF0u, {}, 0}, {0x10u, {true, 3}, 3}});
}

} // namespace
