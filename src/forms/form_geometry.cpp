/*
 * Does the window arithmetic: it centres the player or fills the client area with it, holds a size
 * to its limits, and lists the work-area edges the window has reached.
 */
#include "forms/form_geometry.h"

namespace tarn {

FormPlacement playerPlacement(uint32_t styleFlags, int32_t clientWidth, int32_t clientHeight, int32_t movieWidth,
                              int32_t movieHeight)
{
    if (!(styleFlags & form_flags::kFixedMovieSize))
        return {0, 0, clientWidth, clientHeight};
    // The halves use integer division: client 800×600 and movie 1000×500 put the player at (-100,
    // 50).
    return {clientWidth / 2 - movieWidth / 2, clientHeight / 2 - movieHeight / 2, movieWidth, movieHeight};
}

WindowSize limitedSize(WindowSize size, const SizeLimits& limits)
{
    if (size.width < limits.minWidth)
        size.width = limits.minWidth;
    // The maximum is checked after the minimum: minWidth 300, maxWidth 200 and width 100 end at
    // 200.
    if (size.width > limits.maxWidth)
        size.width = limits.maxWidth;
    if (size.height < limits.minHeight)
        size.height = limits.minHeight;
    if (size.height > limits.maxHeight)
        size.height = limits.maxHeight;
    return size;
}

std::vector<EdgeHit> edgesReached(const Bounds& window, const Bounds& workArea)
{
    std::vector<EdgeHit> edges;
    // Each test stands alone, so a window covering the whole work area reports all four edges, and
    // a window touching none gives an empty list.
    if (window.left <= workArea.left)
        edges.push_back(EdgeHit::Left);
    if (window.right >= workArea.right)
        edges.push_back(EdgeHit::Right);
    if (window.top <= workArea.top)
        edges.push_back(EdgeHit::Top);
    if (window.bottom >= workArea.bottom)
        edges.push_back(EdgeHit::Bottom);
    return edges;
}

} // namespace tarn
