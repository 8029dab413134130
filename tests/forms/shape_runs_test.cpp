/*
 * Tests the search for the opaque parts of a 32-bit picture, returned as one rectangle per
 * horizontal run of non-transparent pixels in a row. collectShapeRuns takes a pixel band, an
 * offset and the colour range that counts as transparent, and hands rectangles to a sink in
 * batches, each with its bounds. ShapeRunCollector does the same work band by band through addRows
 * and then finish. The tests draw pictures from text rows in bottom-up or top-down memory order,
 * and compare rectangles, batch sizes, bounds and the stops for short buffers and refusing sinks.
 */
#include "forms/shape_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tarn;

// A picture drawn in text, top row first: '.' pure black, '#' white, 'r'
// 'g' 'b' the faintest red, green and blue, 'x' black with the unused top
// byte set.
struct Picture {
    // Holds width times height values, one row after another in memory order.
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
};

uint32_t pixelOf(char c)
{
    switch (c) {
    case '.':
        return 0x000000;
    case 'r':
        return 0x010000;
    case 'g':
        return 0x000100;
    case 'b':
        return 0x000001;
    case 'x':
        return 0xFF000000;
    default:
        // Any character not listed, '#' included, gives white.
        return 0xFFFFFF;
    }
}

// Rows in memory the way a DIB of positive height holds them: last row first.
Picture draw(const std::vector<std::string>& rows, bool bottomUp = true)
{
    Picture p;
    p.height = int32_t(rows.size());
    // Width comes from the first row, so every row must be as long as it; no rows give a 0 x 0
    // picture.
    p.width = rows.empty() ? 0 : int32_t(rows[0].size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // Bottom-up, the last text row is stored first: {"A", "B"} is stored as B then A.
        const std::string& row = rows[bottomUp ? rows.size() - 1 - i : i];
        for (char c : row)
            p.pixels.push_back(pixelOf(c));
    }
    return p;
}

struct Found {
    std::vector<std::vector<ShapeRect>> batches;
    std::vector<ShapeRect> bounds;
    // Flattens the batches in the order they were handed out.
    std::vector<ShapeRect> all() const
    {
        std::vector<ShapeRect> out;
        for (const auto& b : batches)
            out.insert(out.end(), b.begin(), b.end());
        return out;
    }
};

Found runsOf(const Picture& p, bool bottomUp = true, int32_t dx = 0, int32_t dy = 0)
{
    Found found;
    // A range of (0, 0) makes only exact black transparent. The sink keeps every batch and returns
    // true so the search goes on.
    const bool whole = collectShapeRuns({p.pixels, p.width, p.height, bottomUp}, dx, dy, ColourRange::from(0, 0),
                                        [&](std::span<const ShapeRect> rects, const ShapeRect& bounds) {
                                            found.batches.emplace_back(rects.begin(), rects.end());
                                            found.bounds.push_back(bounds);
                                            return true;
                                        });
    EXPECT_TRUE(whole);
    return found;
}

TEST(ShapeRuns, PicturesGiveTheirRowRuns)
{
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::vector<ShapeRect> expected;
    };
    const Case cases[] = {
        {"all black has no outline", {"...", "..."}, {}},
        {"one pixel", {"#"}, {{0, 0, 1, 1}}},
        {"one black pixel", {"."}, {}},
        {"a run per stretch of a row", {"#.##.#"}, {{0, 0, 1, 1}, {2, 0, 4, 1}, {5, 0, 6, 1}}},
        {"rows from the top down", {".#.", "###", "..."}, {{1, 0, 2, 1}, {0, 1, 3, 1 + 1}}},
        {"a hole in a square", {"###", "#.#", "###"}, {{0, 0, 3, 1}, {0, 1, 1, 2}, {2, 1, 3, 2}, {0, 2, 3, 3}}},
        {"only pure black is transparent", {".rgb."}, {{1, 0, 4, 1}}},
        {"the unused byte does not count", {"x#x"}, {{1, 0, 2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Found bottomUp = runsOf(draw(c.rows, true), true);
        EXPECT_EQ(bottomUp.all(), c.expected);
        // An all-transparent picture makes no sink call, rather than one with an empty batch.
        EXPECT_EQ(bottomUp.batches.size(), c.expected.empty() ? 0u : 1u) << "no empty batch is handed out";
        EXPECT_EQ(runsOf(draw(c.rows, false), false).all(), c.expected) << "top-down rows";
    }
}

TEST(ShapeRuns, OffsetShiftsEveryRectangleAndTheBounds)
{
    // The offset moves both corners of every rectangle: (0, 0) becomes (10, -20), and the bounds
    // cover both runs, from {10, -20} to {12, -18}.
    const Found found = runsOf(draw({"#.", ".#"}), true, 10, -20);
    EXPECT_EQ(found.all(), (std::vector<ShapeRect> {{10, -20, 11, -19}, {11, -19, 12, -18}}));
    ASSERT_EQ(found.bounds.size(), 1u);
    EXPECT_EQ(found.bounds[0], (ShapeRect {10, -20, 12, -18}));
}

TEST(ShapeRuns, OffsetsTooLargeForTheCoordinatesAreHeldBack)
{
    const Found found = runsOf(draw({"#"}), true, INT32_MAX, INT32_MIN);
    // INT32_MAX and INT32_MIN are clamped to plus and minus kMaxOffset before being added, so the
    // far corners cannot overflow.
    const int32_t m = ShapeRunCollector::kMaxOffset;
    EXPECT_EQ(found.all(), (std::vector<ShapeRect> {{m, -m, m + 1, -m + 1}}));
}

// "#." repeated: one rectangle per pair of pixels.
std::string stripes(int runs)
{
    // stripes(n) is 2n pixels holding n runs, with run k at x = 2k.
    std::string row;
    for (int i = 0; i < runs; ++i)
        row += "#.";
    return row;
}

TEST(ShapeRuns, RectanglesAreHandedOutTwoThousandAtATime)
{
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::vector<size_t> batchSizes;
    };
    // Batches hold 2000 rectangles, and a batch can end inside a row. Two rows of 1500 give 3000
    // runs, split 2000 and 1000; four rows of 1000 fill exactly two batches, with no empty third.
    const Case cases[] = {
        {"one short of a batch", {stripes(1999)}, {1999}},
        {"exactly one batch", {stripes(2000)}, {2000}},
        {"one more than a batch", {stripes(2001)}, {2000, 1}},
        {"a batch boundary inside the second row", {stripes(1500), stripes(1500)}, {2000, 1000}},
        {"two whole batches over four rows",
         {stripes(1000), stripes(1000), stripes(1000), stripes(1000)},
         {2000, 2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Found found = runsOf(draw(c.rows));
        std::vector<size_t> sizes;
        for (const auto& b : found.batches)
            sizes.push_back(b.size());
        EXPECT_EQ(sizes, c.batchSizes);
    }

    // Each batch's bounds are its own rectangles'.
    const Found found = runsOf(draw({stripes(1500), stripes(1500)}));
    ASSERT_EQ(found.bounds.size(), 2u);
    // Run 2000 is row 0's 1500 runs plus 500 from row 1, at x = 2 * 499 = 998. The first batch
    // spans x 0 to 2999 over rows 0-1; the second starts at row 1's run 500, x = 1000.
    EXPECT_EQ(found.batches[0].back(), (ShapeRect {998, 1, 999, 2})) << "the 2000th run: the 500th of row 1";
    EXPECT_EQ(found.bounds[0], (ShapeRect {0, 0, 2999, 2}));
    EXPECT_EQ(found.bounds[1], (ShapeRect {1000, 1, 2999, 2}));
}

TEST(ShapeRuns, BandsContinueWhereTheLastLeftOff)
{
    const std::vector<std::string> rows = {"#..", ".#.", "..#", "###"};
    const Found whole = runsOf(draw(rows));

    std::vector<ShapeRect> banded;
    // The collector takes the offset, the range and the sink up front. addRows is given each band
    // with the index of its first row, and finish hands out whatever is left.
    ShapeRunCollector collector(0, 0, ColourRange::from(0, 0), [&](std::span<const ShapeRect> r, const ShapeRect&) {
        banded.insert(banded.end(), r.begin(), r.end());
        return true;
    });
    const Picture top = draw({rows[0], rows[1]}), bottom = draw({rows[2], rows[3]});
    EXPECT_TRUE(collector.addRows({top.pixels, 3, 2, true}, 0));
    // Starting this band at row 2 makes its y values follow on from the first band's.
    EXPECT_TRUE(collector.addRows({bottom.pixels, 3, 2, true}, 2));
    EXPECT_TRUE(collector.finish());
    EXPECT_EQ(banded, whole.all());
    EXPECT_EQ(collector.rectangleCount(), 4u);
}

TEST(ShapeRuns, ShortPixelBuffersAndRefusingSinksStop)
{
    const Picture p = draw({"##", "##"});
    int calls = 0;
    auto counting = [&](std::span<const ShapeRect>, const ShapeRect&) {
        ++calls;
        return true;
    };
    // A 2 x 2 band with only 3 pixels is refused before any sink call. {} is a default
    // ColourRange.
    EXPECT_FALSE(collectShapeRuns({std::span(p.pixels).first(3), 2, 2, true}, 0, 0, {}, counting))
        << "a band claiming more pixels than it has";
    EXPECT_EQ(calls, 0);

    // A sink that fails (a region that could not be made) ends the search:
    // nothing more is collected or handed out.
    ShapeRunCollector collector(0, 0, ColourRange::from(0, 0), [&](std::span<const ShapeRect>, const ShapeRect&) {
        ++calls;
        return false;
    });
    const Picture wide = draw({stripes(2001)});
    // 2001 runs fill one batch of 2000; the sink refuses it, so addRows fails, finish fails too,
    // and the last rectangle is never handed out.
    EXPECT_FALSE(collector.addRows({wide.pixels, wide.width, 1, true}, 0));
    EXPECT_FALSE(collector.finish());
    EXPECT_EQ(calls, 1);
}

TEST(ShapeRuns, ColourRangesReachFromTheLowColourByTheTolerance)
{
    struct Case {
        uint32_t low, tolerance, pixel;
        bool transparent;
    };
    // Each channel is transparent from low to low plus tolerance, inclusive. 0x102030 with
    // tolerance 0x010101 takes in 0x112131, but not red 0x12 above the range or red 0x0F below it.
    // 0xF0 + 0x20 is capped at 0xFF, so white is in; wrapping round would reach only 0x10, and
    // 0x101010 is out.
    const Case cases[] = {
        {0, 0, 0x000000, true},
        {0, 0, 0x000001, false},
        {0x102030, 0x010101, 0x112131, true},
        {0x102030, 0x010101, 0x122030, false},
        {0x102030, 0x010101, 0x0F2030, false},
        {0xF0F0F0, 0x202020, 0xFFFFFF, true}, // capped at 255, not wrapped round
        {0xF0F0F0, 0x202020, 0x101010, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColourRange::from(c.low, c.tolerance).contains(c.pixel), c.transparent)
            << std::hex << c.low << " " << c.tolerance << " " << c.pixel;
}

} // namespace
