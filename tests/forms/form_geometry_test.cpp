/*
 * Table tests of three geometry functions: where the player sits in the client area, how a window
 * size is held within its size limits, and which edges of the work area a window's bounds reach.
 */
#include "forms/form_geometry.h"

#include <gtest/gtest.h>

namespace {

using namespace tarn;

TEST(PlayerPlacement, FillsTheClientAreaOrCentresAFixedSizeMovie)
{
    struct Case {
        const char* what;
        uint32_t styleFlags;
        int32_t clientWidth, clientHeight, movieWidth, movieHeight;
        FormPlacement expected;
    };
    // Without kFixedMovieSize the player fills the client area at 0, 0. With it, the movie keeps
    // its size and each side is halved on its own before subtracting: 300/2 - 101/2 = 150 - 50 =
    // 100, and 200/2 - 61/2 = 100 - 30 = 70. A movie larger than the area gets negative offsets,
    // 50 - 150 = -100.
    const Case cases[] = {
        {"fills", form_flags::kStandard, 320, 240, 100, 60, {0, 0, 320, 240}},
        {"empty client area", 0, 0, 0, 100, 60, {0, 0, 0, 0}},
        {"centred", form_flags::kFixedMovieSize, 300, 200, 100, 60, {100, 70, 100, 60}},
        {"odd sizes halve apart", form_flags::kFixedMovieSize, 301, 201, 101, 61, {100, 70, 101, 61}},
        {"odd movie in an even area", form_flags::kFixedMovieSize, 300, 200, 101, 61, {100, 70, 101, 61}},
        {"larger than the area", form_flags::kFixedMovieSize, 100, 100, 300, 200, {-100, -50, 300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(playerPlacement(c.styleFlags, c.clientWidth, c.clientHeight, c.movieWidth, c.movieHeight),
                  c.expected);
    }
}

TEST(LimitedSize, HoldsEachSideBetweenItsLimitsAndTheMaximumWinsWhereTheyCross)
{
    struct Case {
        const char* what;
        WindowSize size;
        SizeLimits limits; // minWidth, minHeight, maxWidth, maxHeight
        WindowSize expected;
    };
    // In the crossing cases the minimums are 300 x 300 and the maximums 200 x 250, and both sizes
    // end at 200 x 250, so the maximum is applied last.
    const Case cases[] = {
        {"within", {300, 200}, {100, 100, 400, 400}, {300, 200}},
        {"on the limits", {100, 400}, {100, 100, 400, 400}, {100, 400}},
        {"too narrow and too tall", {50, 500}, {100, 100, 400, 400}, {100, 400}},
        {"too wide and too short", {500, 50}, {100, 100, 400, 400}, {400, 100}},
        {"crossing limits, too small", {100, 100}, {300, 300, 200, 250}, {200, 250}},
        {"crossing limits, between", {250, 280}, {300, 300, 200, 250}, {200, 250}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(limitedSize(c.size, c.limits), c.expected);
    }
}

TEST(EdgesReached, ReportsTouchedAndPassedEdgesLeftRightTopBottom)
{
    const Bounds work {0, 0, 1000, 700};
    struct Case {
        const char* what;
        Bounds window;
        std::vector<EdgeHit> expected;
    };
    // An edge counts when the window's side equals or passes the work area's side, so a right side
    // of 999 against 1000 reports nothing. Edges come out in the order left, right, top, bottom.
    const Case cases[] = {
        {"inside", {10, 10, 990, 690}, {}},
        {"touching the left", {0, 10, 200, 200}, {EdgeHit::Left}},
        {"past the right", {900, 10, 1100, 200}, {EdgeHit::Right}},
        {"one short of the right", {800, 10, 999, 200}, {}},
        {"touching the bottom", {10, 500, 200, 700}, {EdgeHit::Bottom}},
        {"top-right corner", {900, -5, 1000, 200}, {EdgeHit::Right, EdgeHit::Top}},
        {"covering it all", {-10, -10, 1010, 710}, {EdgeHit::Left, EdgeHit::Right, EdgeHit::Top, EdgeHit::Bottom}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(edgesReached(c.window, work), c.expected);
    }
}

} // namespace
