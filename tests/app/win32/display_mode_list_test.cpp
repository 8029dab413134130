#include <gtest/gtest.h>

#include "app/win32/display_mode_list.h"

#include <cstdio>

namespace {

// What the display driver offers differs between machines; the rules on what
// is listed hold everywhere.
TEST(DisplayModeList, ListsWhatDirectDrawEnumeratesByTheRules)
{
    tarn::DisplayModeList list;
    if (!list.attach(nullptr))
        GTEST_SKIP() << "DirectDraw is not available here (no display modes to list)";
    const std::vector<tarn::DisplayMode> modes = list.modes();
    EXPECT_FALSE(modes.empty()) << "DirectDraw enumerated no mode of 640x480 or more at 16 bits or more";
    std::printf("DirectDraw lists %u modes here", unsigned(modes.size()));
    for (const tarn::DisplayMode& m : modes)
        std::printf(" %ux%ux%u@%u", m.width, m.height, m.bitsPerPixel, m.refreshRate);
    std::printf("\n");
    for (const tarn::DisplayMode& m : modes) {
        SCOPED_TRACE(testing::Message() << m.width << "x" << m.height << "x" << m.bitsPerPixel << "@" << m.refreshRate);
        EXPECT_GE(m.width, 640u);
        EXPECT_GE(m.height, 480u);
        EXPECT_GT(m.bitsPerPixel, 15u);
        // One entry per size, rate and depth, and 16 bits never beside 32.
        int same = 0, deeper = 0;
        for (const tarn::DisplayMode& other : modes) {
            same += other == m;
            deeper += m.bitsPerPixel == 16 && other.width == m.width && other.height == m.height &&
                      other.refreshRate == m.refreshRate && other.bitsPerPixel == 32;
        }
        EXPECT_EQ(same, 1);
        EXPECT_EQ(deeper, 0);
    }

    // Attaching again starts afresh, and release drops everything.
    HWND desktop = ::GetDesktopWindow();
    if (list.attach(desktop)) {
        EXPECT_EQ(list.window(), desktop);
        EXPECT_EQ(list.modes(), modes);
    }
    list.release();
    EXPECT_TRUE(list.modes().empty());
    EXPECT_EQ(list.window(), nullptr);
}

} // namespace
