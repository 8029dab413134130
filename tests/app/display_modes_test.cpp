/*
 * Feeds each case's enumerated display modes one at a time through recordDisplayMode into an empty
 * vector and compares the result with the expected list, order included. Each case isolates one
 * rule: the 640 × 480, 16-bit floor; a 32-bit mode replacing the 16-bit one of the same size and
 * rate in its position; a different refresh rate counting as a different mode; 24 bits kept apart;
 * and exact repeats dropped.
 */
#include <gtest/gtest.h>

#include "app/display_modes.h"

namespace {

using tarn::DisplayMode;

TEST(DisplayModes, RecordsLargeDeepModesOnceAtTheirDeepestColour)
{
    struct Case {
        const char* what;
        std::vector<DisplayMode> enumerated;
        std::vector<DisplayMode> listed;
    };
    const Case cases[] = {
        {"too small or too shallow is left out",
         {{639, 480, 32, 60}, {640, 479, 32, 60}, {800, 600, 15, 60}, {800, 600, 8, 60}, {640, 480, 16, 0}},
         {{640, 480, 16, 0}}},
        {"32 after 16 raises the 16-bit entry in place",
         {{800, 600, 16, 60}, {1024, 768, 16, 60}, {800, 600, 32, 60}},
         {{800, 600, 32, 60}, {1024, 768, 16, 60}}},
        {"16 after 32 adds nothing", {{800, 600, 32, 60}, {800, 600, 16, 60}}, {{800, 600, 32, 60}}},
        {"another refresh rate is another mode",
         {{800, 600, 16, 60}, {800, 600, 32, 75}},
         {{800, 600, 16, 60}, {800, 600, 32, 75}}},
        {"24 bits stand beside 16 and 32",
         {{800, 600, 16, 60}, {800, 600, 24, 60}, {800, 600, 32, 60}},
         {{800, 600, 32, 60}, {800, 600, 24, 60}}},
        {"exact repeats are dropped",
         {{1280, 1024, 32, 0}, {1280, 1024, 32, 0}, {1280, 1024, 24, 0}, {1280, 1024, 24, 0}},
         {{1280, 1024, 32, 0}, {1280, 1024, 24, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<DisplayMode> modes;
        // Order matters: in the third case the 16-bit mode arrives after the 32-bit one and is
        // simply ignored, while in the second it arrives first and is overwritten.
        for (const DisplayMode& m : c.enumerated)
            tarn::recordDisplayMode(modes, m);
        EXPECT_EQ(modes, c.listed);
    }
}

} // namespace
