/*
 * Turns a form definition into style flags, turns those flags into Win32 window styles, and turns
 * the definition's units into a pixel placement; it also builds the fixed definition used for
 * run-time forms. The flags link the two steps: styleFlagsFor sets at most one border flag, and
 * windowStylesFor reads it to pick the frame.
 */
#include "forms/form_styles.h"

#include <iterator>

namespace tarn {

namespace {

int32_t inPixels(int32_t value, int32_t unit, int screenExtent)
{
    if (unit == 0)
        return value;
    // Percent of the screen, truncated: 50 on a 1920-pixel width gives 960.
    if (unit == 1)
        return static_cast<int32_t>(screenExtent * 0.01 * value);
    return 0;
}

} // namespace

uint32_t styleFlagsFor(const FormDefinition& d)
{
    using namespace form_flags;
    uint32_t flags = 0;
    if (d.minimizeBox)
        flags |= kMinimizeBox;
    if (d.maximizeBox)
        flags |= kMaximizeBox;
    // The close box is carried by the system-menu flag.
    if (d.closeBox)
        flags |= kSystemMenu;
    if (d.visible)
        flags |= kVisible;
    if (d.alwaysOnTop)
        flags |= kAlwaysOnTop;
    if (d.scaleToWindow)
        flags |= kScaleToWindow;
    if (d.keepAspect)
        flags |= kKeepAspect;
    if (d.startState == 1)
        flags |= kStartMinimized;
    else if (d.startState == 2)
        flags |= kStartMaximized;
    // kStandard shifted by 0 to 5 lands exactly on kStandard through kNoBorder.
    if (d.style >= 0 && d.style <= 5)
        flags |= kStandard << d.style;
    // Window mode 1 is the alpha window and 2 the shaped one; any other mode adds neither flag.
    if (d.windowMode == 1)
        flags |= kAlphaWindow;
    else if (d.windowMode == 2)
        flags |= kShaped;
    if (d.fixedMovieSize)
        flags |= kFixedMovieSize;
    return flags;
}

WindowStyles windowStylesFor(uint32_t flags, bool hideTitleBar)
{
    using namespace window_style;
    WindowStyles out;
    uint32_t base = kClipChildren | kCaption;
    if (flags & form_flags::kMinimizeBox)
        base |= kMinimizeBox;
    if (flags & form_flags::kMaximizeBox)
        base |= kMaximizeBox;
    // Without a title bar the window is a popup with a thin border and a system menu, but no
    // minimize or maximize boxes.
    uint32_t plain = hideTitleBar ? kPopup | kClipChildren | kBorder | kSystemMenu : base;
    if (!hideTitleBar && (flags & form_flags::kSystemMenu))
        plain |= kSystemMenu;

    // The thick frame stays only for sizeable standard and sizeable tool; every other border drops
    // it below. For example, kStandard|kMinimizeBox|kSystemMenu|kVisible without hideTitleBar
    // gives 0x12CA0000.
    out.style = plain | kThickFrame;
    if (!(flags & form_flags::kSizeableStandard)) {
        if (flags & form_flags::kTool) {
            out.exStyle = kExToolWindow;
            out.style = plain;
        } else if (flags & form_flags::kSizeableTool) {
            out.exStyle = kExToolWindow;
        } else if (flags & form_flags::kDialog) {
            // The dialog frame ignores the minimize and maximize flags.
            out.style = hideTitleBar ? kPopup | kClipChildren | kDialogFrame : kClipChildren | kCaption | kSystemMenu;
        } else if (flags & form_flags::kNoBorder) {
            out.style = kPopup | kClipChildren | kSystemMenu;
        } else {
            out.style = plain;
        }
    }
    if (flags & form_flags::kAlphaWindow)
        out.exStyle |= kExLayered;
    // A shaped window replaces whatever style the border chose but keeps the extended style, and
    // the start-state and visible bits below still apply to it.
    if (flags & form_flags::kShaped)
        out.style = kPopup | kClipChildren | kSystemMenu;
    if (flags & form_flags::kStartMinimized)
        out.style |= kMinimize;
    else if (flags & form_flags::kStartMaximized)
        out.style |= kMaximize;
    if (flags & form_flags::kVisible)
        out.style |= kVisible;
    return out;
}

FormPlacement placementFor(const FormDefinition& d, int screenWidth, int screenHeight)
{
    FormPlacement p;
    p.width = inPixels(d.width, d.sizeUnit, screenWidth);
    p.height = inPixels(d.height, d.sizeUnit, screenHeight);
    if (d.centred) {
        // Centring uses the stored size, not the pixel size: a stored width of 800 on a 1920-pixel
        // screen gives x 560.
        p.x = screenWidth / 2 - d.width / 2;
        p.y = screenHeight / 2 - d.height / 2;
    } else {
        p.x = inPixels(d.x, d.positionUnit, screenWidth);
        p.y = inPixels(d.y, d.positionUnit, screenHeight);
    }
    return p;
}

std::optional<int32_t> borderStyleNamed(std::u16string_view name)
{
    static constexpr std::u16string_view kNames[] = {u"standard",     u"sizeablestandard", u"tool",
                                                     u"sizeabletool", u"dialog",           u"noborder"};
    // A name's index in kNames is its style number.
    for (int32_t style = 0; style < static_cast<int32_t>(std::size(kNames)); ++style)
        if (kNames[style] == name)
            return style;
    return std::nullopt;
}

FormDefinition runTimeFormDefinition(std::u16string_view name, std::u16string_view styleWord, int32_t x, int32_t y,
                                     int32_t width, int32_t height)
{
    FormDefinition definition;
    definition.name = std::u16string(name);
    definition.centred = false;
    definition.positionUnit = 0;
    definition.sizeUnit = 0;
    definition.x = x;
    definition.y = y;
    definition.width = width;
    definition.height = height;
    // "transparent" is not a border name, so it also falls back to style 0.
    definition.windowMode = styleWord == u"transparent" ? 3 : 0;
    definition.style = borderStyleNamed(styleWord).value_or(0);
    definition.hideTitleBar = false;
    definition.maximizeBox = definition.minimizeBox = definition.closeBox = true;
    definition.startState = 0;
    definition.scaleToWindow = true;
    definition.keepAspect = false;
    definition.visible = true;
    definition.alwaysOnTop = false;
    definition.alpha = 255;
    definition.fadeIn = definition.fadeOut = 0;
    definition.escapeCloses = false;
    definition.altF4Closes = true;
    return definition;
}

} // namespace tarn
