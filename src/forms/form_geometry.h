// The arithmetic of a form's window, apart from the window: where the player
// goes in the client area, the size the window is held to by its size
// limits, and which edges of the work area it has reached.
//
// Rectangles are in pixels with right and bottom exclusive, as Windows gives
// them.
#pragma once

#include <cstdint>
#include <vector>

#include "forms/form_events.h"
#include "forms/form_styles.h"

namespace tarn {

struct Bounds {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The player's place in a client area of clientWidth × clientHeight: all of
// it, or with kFixedMovieSize among styleFlags the movie's own size, centred
// (a movie larger than the client area overhangs it on every side).
FormPlacement playerPlacement(uint32_t styleFlags, int32_t clientWidth, int32_t clientHeight, int32_t movieWidth,
                              int32_t movieHeight);

struct SizeLimits {
    int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
};

struct WindowSize {
    int32_t width = 0, height = 0;
    bool operator==(const WindowSize&) const = default;
};

// The size a window of this size is held to: each side raised to its minimum,
// then lowered to its maximum, so where the limits cross the maximum wins.
WindowSize limitedSize(WindowSize size, const SizeLimits& limits);

// The edges of the work area the window touches or passes, in the order the
// movie hears of them: left, right, top, bottom.
std::vector<EdgeHit> edgesReached(const Bounds& window, const Bounds& workArea);

} // namespace tarn
