/*
 * Turns a picture into one-pixel-high rectangles, one for each run of non-transparent pixels.
 * ShapeRunCollector takes bands of rows through addRows and shifts each run by its offset. It
 * hands the rectangles and their union bounds to the sink in batches of kBatch, with the rest
 * going out at finish. Once the sink returns false the collector is stopped, and later addRows and
 * finish calls return false.
 */
#include "forms/shape_runs.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace tarn {

namespace {

uint8_t channelTop(uint32_t low, uint32_t tolerance, int shift)
{
    // The low channel plus the tolerance channel, capped: a low of 0xF0 with a tolerance of 0x20
    // gives 0x110, kept as 255.
    const uint32_t top = ((low >> shift) & 0xFF) + ((tolerance >> shift) & 0xFF);
    return static_cast<uint8_t>(std::min<uint32_t>(top, 255));
}

// The bounds of an empty batch: any rectangle widens them.
constexpr ShapeRect kNoBounds {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};

} // namespace

ColourRange ColourRange::from(uint32_t lowColour, uint32_t tolerance)
{
    ColourRange range;
    range.lowRed = static_cast<uint8_t>(lowColour >> 16);
    range.lowGreen = static_cast<uint8_t>(lowColour >> 8);
    range.lowBlue = static_cast<uint8_t>(lowColour);
    range.highRed = channelTop(lowColour, tolerance, 16);
    range.highGreen = channelTop(lowColour, tolerance, 8);
    range.highBlue = channelTop(lowColour, tolerance, 0);
    return range;
}

bool ColourRange::contains(uint32_t pixel) const
{
    const uint8_t red = static_cast<uint8_t>(pixel >> 16), green = static_cast<uint8_t>(pixel >> 8),
                  blue = static_cast<uint8_t>(pixel);
    // Both ends are inclusive, and the pixel's top byte is ignored.
    return red >= lowRed && red <= highRed && green >= lowGreen && green <= highGreen && blue >= lowBlue &&
           blue <= highBlue;
}

ShapeRunCollector::ShapeRunCollector(int32_t dx, int32_t dy, ColourRange transparent, ShapeBatchSink sink)
    : dx_(std::clamp(dx, -kMaxOffset, kMaxOffset))
    , dy_(std::clamp(dy, -kMaxOffset, kMaxOffset))
    , transparent_(transparent)
    , sink_(std::move(sink))
    , bounds_(kNoBounds)
{
    rects_.reserve(kGrowth);
}

bool ShapeRunCollector::addRows(const ShapePixels& band, int32_t firstRow)
{
    if (stopped_)
        return false;
    if (band.width <= 0 || band.height <= 0)
        return true;
    const uint64_t needed = uint64_t(band.width) * uint64_t(band.height);
    // The product is taken in 64 bits, and firstRow is limited so that firstRow + y stays within
    // int32_t.
    if (band.pixels.size() < needed || firstRow < 0 || firstRow > INT32_MAX - band.height)
        return false;
    const std::size_t width = std::size_t(band.width);
    for (int32_t y = 0; y < band.height; ++y) {
        // In a bottom-up band, image row y is memory row height - 1 - y.
        const std::size_t memoryRow = band.bottomUp ? std::size_t(band.height - 1 - y) : std::size_t(y);
        const uint32_t* row = band.pixels.data() + memoryRow * width;
        std::size_t x = 0;
        while (x < width) {
            while (x < width && transparent_.contains(row[x]))
                ++x;
            const std::size_t start = x;
            while (x < width && !transparent_.contains(row[x]))
                ++x;
            // Each run is half open: a row T O O T O yields [1,3) and [4,5).
            if (x > start && !add(int32_t(start), int32_t(x), firstRow + y))
                return false;
        }
    }
    return true;
}

bool ShapeRunCollector::add(int32_t left, int32_t right, int32_t row)
{
    // The block grows in steps, as a region-data block would.
    if (rects_.size() == rects_.capacity())
        rects_.reserve(rects_.capacity() + kGrowth);
    // right and bottom are exclusive, so the rectangle covers columns left to right - 1 of a
    // single row.
    const ShapeRect r {left + dx_, row + dy_, right + dx_, row + 1 + dy_};
    rects_.push_back(r);
    bounds_.left = std::min(bounds_.left, r.left);
    bounds_.top = std::min(bounds_.top, r.top);
    bounds_.right = std::max(bounds_.right, r.right);
    bounds_.bottom = std::max(bounds_.bottom, r.bottom);
    ++total_;
    // A full batch goes out at once, and a refusal by the sink is returned to addRows, which then
    // stops.
    if (rects_.size() == kBatch)
        return flush();
    return true;
}

bool ShapeRunCollector::flush()
{
    // An empty batch is never handed to the sink.
    if (rects_.empty())
        return true;
    // After a refusal the rectangles stay unsent, and stopped_ makes every later call fail.
    if (!sink_(rects_, bounds_)) {
        stopped_ = true;
        return false;
    }
    rects_.clear();
    bounds_ = kNoBounds;
    return true;
}

bool ShapeRunCollector::finish()
{
    if (stopped_)
        return false;
    return flush();
}

bool collectShapeRuns(const ShapePixels& picture, int32_t dx, int32_t dy, ColourRange transparent,
                      const ShapeBatchSink& sink)
{
    ShapeRunCollector collector(dx, dy, transparent, sink);
    return collector.addRows(picture, 0) && collector.finish();
}

} // namespace tarn
