/*
 * Table tests of how a form's settings become a window. styleFlagsFor turns a FormDefinition into
 * form_flags bits, and windowStylesFor turns those bits plus the hide-title-bar choice into a
 * style and an extended style. placementFor turns the definition's position and size units into
 * pixels for a given screen, and runTimeFormDefinition builds the definition a run-time form
 * starts from.
 */
#include "forms/form_styles.h"

#include <gtest/gtest.h>

namespace {

using namespace tarn;
using namespace tarn::form_flags;

// Short names for the window_style bits, so each expected value reads as a union of bits.
constexpr uint32_t P = window_style::kPopup, CC = window_style::kClipChildren, CAP = window_style::kCaption,
                   B = window_style::kBorder, DF = window_style::kDialogFrame, SM = window_style::kSystemMenu,
                   TF = window_style::kThickFrame, MIN = window_style::kMinimizeBox, MAX = window_style::kMaximizeBox,
                   MINIMIZED = window_style::kMinimize, MAXIMIZED = window_style::kMaximize,
                   VIS = window_style::kVisible, TOOL = window_style::kExToolWindow, LAYERED = window_style::kExLayered;

TEST(WindowStylesFor, MapsEachBorderStyleAndItsModifiers)
{
    struct Case {
        const char* what;
        uint32_t flags;
        bool hideTitleBar;
        WindowStyles expected;
    };
    // The table expects a hidden title bar to swap the caption for popup with a border (or a
    // dialog frame for dialogs), and kShaped to do the same while keeping the tool extended style.
    // In those cases, and for kNoBorder, the minimize and maximize boxes do not appear as bits,
    // but a minimize box alone still brings the system menu bit.
    const Case cases[] = {
        {"standard with every box",
         kStandard | kMinimizeBox | kMaximizeBox | kSystemMenu,
         false,
         {CC | CAP | MIN | MAX | SM, 0}},
        {"standard without boxes", kStandard, false, {CC | CAP, 0}},
        {"sizeable standard", kSizeableStandard | kSystemMenu, false, {CC | CAP | SM | TF, 0}},
        {"sizeable standard without title bar", kSizeableStandard | kMinimizeBox, true, {P | CC | B | SM | TF, 0}},
        {"tool", kTool | kSystemMenu, false, {CC | CAP | SM, TOOL}},
        {"sizeable tool", kSizeableTool, false, {CC | CAP | TF, TOOL}},
        {"dialog drops the boxes", kDialog | kMinimizeBox | kMaximizeBox, false, {CC | CAP | SM, 0}},
        {"dialog without title bar", kDialog, true, {P | CC | DF, 0}},
        {"noborder", kNoBorder | kSystemMenu | kMaximizeBox, false, {P | CC | SM, 0}},
        {"standard without title bar", kStandard | kMinimizeBox, true, {P | CC | B | SM, 0}},
        {"no border style at all", kSystemMenu, false, {CC | CAP | SM, 0}},
        {"alpha window", kStandard | kSystemMenu | kAlphaWindow, false, {CC | CAP | SM, LAYERED}},
        {"shaped replaces the frame", kSizeableTool | kShaped | kMinimizeBox, false, {P | CC | SM, TOOL}},
        {"visible and maximized", kStandard | kVisible | kStartMaximized, false, {CC | CAP | MAXIMIZED | VIS, 0}},
        {"minimized wins over maximized",
         kStandard | kStartMinimized | kStartMaximized,
         false,
         {CC | CAP | MINIMIZED, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowStyles got = windowStylesFor(c.flags, c.hideTitleBar);
        EXPECT_EQ(got.style, c.expected.style) << std::hex << got.style;
        EXPECT_EQ(got.exStyle, c.expected.exStyle) << std::hex << got.exStyle;
    }
}

TEST(StyleFlagsFor, TakesEachDefinitionField)
{
    struct Case {
        const char* what;
        void (*change)(FormDefinition&);
        uint32_t expected;
    };
    // startState 1 and 2 pick minimized and maximized, and style 5 gives kNoBorder. A style
    // outside 0 to 5 leaves out even kStandard, giving 0. windowMode 1 and 2 give kAlphaWindow and
    // kShaped, while mode 3 adds nothing.
    const Case cases[] = {
        {"nothing set", [](FormDefinition&) {}, kStandard},
        {"boxes, visible, on top",
         [](FormDefinition& d) { d.minimizeBox = d.maximizeBox = d.closeBox = d.visible = d.alwaysOnTop = true; },
         kStandard | kMinimizeBox | kMaximizeBox | kSystemMenu | kVisible | kAlwaysOnTop},
        {"scaled keeping aspect", [](FormDefinition& d) { d.scaleToWindow = d.keepAspect = true; },
         kStandard | kScaleToWindow | kKeepAspect},
        {"starts minimized", [](FormDefinition& d) { d.startState = 1; }, kStandard | kStartMinimized},
        {"starts maximized", [](FormDefinition& d) { d.startState = 2; }, kStandard | kStartMaximized},
        {"noborder", [](FormDefinition& d) { d.style = 5; }, kNoBorder},
        {"a style past the six sets no flag", [](FormDefinition& d) { d.style = 6; }, 0},
        {"a negative style sets no flag", [](FormDefinition& d) { d.style = -1; }, 0},
        {"alpha window", [](FormDefinition& d) { d.windowMode = 1; }, kStandard | kAlphaWindow},
        {"shaped", [](FormDefinition& d) { d.windowMode = 2; }, kStandard | kShaped},
        {"transparent is not a flag", [](FormDefinition& d) { d.windowMode = 3; }, kStandard},
        {"fixed movie size", [](FormDefinition& d) { d.fixedMovieSize = true; }, kStandard | kFixedMovieSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormDefinition d;
        c.change(d);
        EXPECT_EQ(styleFlagsFor(d), c.expected) << std::hex << styleFlagsFor(d);
    }
}

TEST(PlacementFor, ConvertsTheDefinitionsUnits)
{
    struct Case {
        const char* what;
        bool centred;
        int32_t positionUnit, x, y, sizeUnit, width, height;
        FormPlacement expected;
    };
    // A 1000 x 800 screen.
    const Case cases[] = {
        {"pixels", false, 0, 10, 20, 0, 240, 160, {10, 20, 240, 160}},
        {"percent", false, 1, 10, 25, 1, 50, 30, {100, 200, 500, 240}},
        {"percent truncates", false, 1, 3, 3, 1, 33, 33, {30, 24, 330, 264}},
        {"unknown units give 0", false, 2, 10, 20, 5, 240, 160, {0, 0, 0, 0}},
        {"centred ignores the position", true, 0, 999, 999, 0, 300, 201, {350, 300, 300, 201}},
        {"centred with a percent size uses the stored numbers", true, 0, 0, 0, 1, 50, 50, {475, 375, 500, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormDefinition d;
        d.centred = c.centred;
        d.positionUnit = c.positionUnit;
        d.x = c.x;
        d.y = c.y;
        d.sizeUnit = c.sizeUnit;
        d.width = c.width;
        d.height = c.height;
        const FormPlacement p = placementFor(d, 1000, 800);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
    }
}

} // namespace

// The definition a run-time form starts from: the style word picks the
// border (exactly, case-sensitively) or the transparent mode, and the form
// always gets a caption.
TEST(RunTimeFormDefinition, MapsTheStyleWordAndKeepsTheCaption)
{
    const struct {
        std::u16string_view word;
        int32_t style;
        int32_t windowMode;
    } cases[] = {
        {u"standard", 0, 0}, {u"sizeablestandard", 1, 0}, {u"tool", 2, 0},        {u"sizeabletool", 3, 0},
        {u"dialog", 4, 0},   {u"noborder", 5, 0},         {u"transparent", 0, 3}, {u"Tool", 0, 0},
        {u"", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.word.begin(), c.word.end()));
        const FormDefinition d = runTimeFormDefinition(u"extra", c.word, 10, -20, 300, 200);
        EXPECT_EQ(d.style, c.style);
        EXPECT_EQ(d.windowMode, c.windowMode);
        EXPECT_EQ(d.name, u"extra");
        EXPECT_FALSE(d.hideTitleBar);
        // The numbers given, including the negative y, come back unchanged on a 1024 x 768 screen,
        // so the run-time definition is in pixels and is not centred.
        EXPECT_EQ(placementFor(d, 1024, 768), (FormPlacement {10, -20, 300, 200}));
        // Whatever the style word, the run-time form always gets both boxes, the system menu,
        // visibility and scaling to the window.
        EXPECT_EQ(styleFlagsFor(d) & (form_flags::kMinimizeBox | form_flags::kMaximizeBox | form_flags::kSystemMenu |
                                      form_flags::kVisible | form_flags::kScaleToWindow),
                  form_flags::kMinimizeBox | form_flags::kMaximizeBox | form_flags::kSystemMenu | form_flags::kVisible |
                      form_flags::kScaleToWindow);
        // Alt+F4 closes a run-time form but Escape does not.
        EXPECT_TRUE(d.altF4Closes);
        EXPECT_FALSE(d.escapeCloses);
    }
}
