/*
 * Tests restyled, which maps a border-style name onto a pair of window style and extended style
 * bits. Each name starts from either a captioned, sizing tool window or a plain popup, to show
 * which bits it sets, which it clears and which pass through unchanged. The second test chains
 * three names to show that a caption stripped by "noborder" comes back with "standard".
 */
#include "forms/style_change.h"

#include <gtest/gtest.h>

namespace {

using namespace tarn;

// Short aliases for the style bits, so each case fits on one line.
constexpr uint32_t P = window_style::kPopup, CC = window_style::kClipChildren, CAP = window_style::kCaption,
                   B = window_style::kBorder, DF = window_style::kDialogFrame, SM = window_style::kSystemMenu,
                   TF = window_style::kThickFrame, MIN = window_style::kMinimizeBox, VIS = window_style::kVisible,
                   TOOL = window_style::kExToolWindow, LAYERED = window_style::kExLayered;

TEST(Restyled, EachNameAddsAndRemovesItsStyles)
{
    struct Case {
        const char16_t* name;
        WindowStyles from;
        WindowStyles expected;
    };
    const WindowStyles toolSizing {CC | CAP | SM | TF | VIS, TOOL | LAYERED};
    const WindowStyles plain {P | CC | SM | VIS, 0};
    // The popup, clip-children, system-menu, visible and layered bits pass through every name.
    // Only the "tool" names set the tool bit, and only the "sizeable" names keep or add the thick
    // frame.
    const Case cases[] = {
        {u"standard", toolSizing, {CC | CAP | SM | VIS, LAYERED}},
        {u"standard", plain, {P | CC | SM | VIS | B, 0}},
        {u"sizeablestandard", toolSizing, {CC | CAP | SM | TF | VIS, LAYERED}},
        {u"sizeablestandard", plain, {P | CC | SM | VIS | B | TF, 0}},
        {u"tool", toolSizing, {CC | CAP | SM | VIS, TOOL | LAYERED}},
        {u"tool", plain, {P | CC | SM | VIS | B, TOOL}},
        {u"sizeabletool", plain, {P | CC | SM | VIS | B | TF, TOOL}},
        {u"dialog", toolSizing, {CC | CAP | SM | VIS, LAYERED}},
        {u"dialog", plain, {P | CC | SM | VIS | CAP, 0}},
        {u"noborder", toolSizing, {CC | DF | SM | VIS, LAYERED}},
        {u"noborder", plain, {P | CC | SM | VIS, 0}},
        // Names are compared exactly; others change nothing.
        {u"Tool", toolSizing, toolSizing},
        {u"transparent", plain, plain},
        {u"", plain, plain},
    };
    for (const Case& c : cases) {
        // Each UTF-16 unit is narrowed to a char just for the trace; the names are all ASCII.
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        EXPECT_EQ(restyled(c.name, c.from), c.expected);
    }
}

TEST(Restyled, NoBorderThenStandardBringsTheCaptionBack)
{
    // "dialog" adds the caption even to a frame that had none.
    const WindowStyles dialog = restyled(u"dialog", {CC | SM | MIN, 0});
    EXPECT_EQ(dialog.style & CAP, CAP);
    // "noborder" leaves only the dialog-frame part of the caption, and "standard" then restores
    // all of it.
    const WindowStyles noBorder = restyled(u"noborder", dialog);
    EXPECT_EQ(noBorder.style & CAP, DF) << "a dialog frame without a title bar";
    EXPECT_EQ(restyled(u"standard", noBorder).style & CAP, CAP);
}

} // namespace
