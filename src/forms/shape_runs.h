// The outline of a shaped form, found in its picture: every pixel outside
// the transparent colour range belongs to the window. The outline is a list
// of one-pixel-high rectangles, one per run of such pixels in a row, handed
// out in batches so that no single region call gets an unbounded list (the
// Win32 side turns each batch into a region and merges them).
//
// The picture comes as 32-bit pixels, the way a 32-bit DIB section holds
// them (blue in the low byte, the top byte unused), possibly in bands of rows
// so that a large picture needs no copy of its whole size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tarn {

struct ShapeRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ShapeRect&) const = default;
};

// Rows of 32-bit pixels 0x--RRGGBB, width pixels each, without padding (a
// 32-bit row never needs any). bottomUp: the last image row comes first in
// memory, as in a DIB of positive height.
struct ShapePixels {
    std::span<const uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    bool bottomUp = false;
};

// The transparent colours: per channel from the low colour's channel to that
// plus the tolerance's channel, at most 255. Colours are 0x00RRGGBB. The
// forms use 0 and 0: pure black only.
struct ColourRange {
    uint8_t lowRed = 0, lowGreen = 0, lowBlue = 0;
    uint8_t highRed = 0, highGreen = 0, highBlue = 0;
    static ColourRange from(uint32_t lowColour, uint32_t tolerance);
    bool contains(uint32_t pixel) const;
};

// Receives one batch of rectangles and their bounds; false stops the search.
using ShapeBatchSink = std::function<bool(std::span<const ShapeRect> rects, const ShapeRect& bounds)>;

// Collects the runs of a picture given in one or more bands of rows, shifted
// by an offset, and hands them to the sink every kBatch rectangles and once
// more at the end for the rest.
class ShapeRunCollector {
public:
    static constexpr std::size_t kBatch = 2000;
    static constexpr std::size_t kGrowth = 100;
    // Offsets are kept within this distance so that no coordinate overflows.
    static constexpr int32_t kMaxOffset = 1 << 26;

    ShapeRunCollector(int32_t dx, int32_t dy, ColourRange transparent, ShapeBatchSink sink);

    // The rows of band, the first of them being image row firstRow. False
    // when the sink stopped the search, or the band holds fewer pixels than
    // it claims (nothing of it is read then).
    bool addRows(const ShapePixels& band, int32_t firstRow);
    // Hands out what is left. False when the sink stopped the search.
    bool finish();

    // Rectangles found so far, handed out or not.
    std::size_t rectangleCount() const { return total_; }

private:
    bool add(int32_t left, int32_t right, int32_t row);
    bool flush();

    int32_t dx_, dy_;
    ColourRange transparent_;
    ShapeBatchSink sink_;
    std::vector<ShapeRect> rects_;
    ShapeRect bounds_;
    std::size_t total_ = 0;
    bool stopped_ = false;
};

// The whole picture in one band: true unless the sink stopped the search.
bool collectShapeRuns(const ShapePixels& picture, int32_t dx, int32_t dy, ColourRange transparent,
                      const ShapeBatchSink& sink);

} // namespace tarn
