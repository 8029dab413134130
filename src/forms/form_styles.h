// What a form definition asks of the form's window, worked out without
// Windows: the form's style flags, the window style and extended style they
// give, and where the window goes and how big its client area is.
//
// The window-style constants carry the values of the Win32 headers (the
// Windows build checks that they agree), so the mapping can be tested here.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "settings/project_settings.h"

namespace tarn {

// A form's style flags.
namespace form_flags {
inline constexpr uint32_t kMinimizeBox = 0x1;
inline constexpr uint32_t kMaximizeBox = 0x2;
inline constexpr uint32_t kSystemMenu = 0x4;
inline constexpr uint32_t kVisible = 0x10;
inline constexpr uint32_t kAlwaysOnTop = 0x20;
inline constexpr uint32_t kScaleToWindow = 0x40;
inline constexpr uint32_t kKeepAspect = 0x80;
inline constexpr uint32_t kStartMinimized = 0x1000;
inline constexpr uint32_t kStartMaximized = 0x2000;
inline constexpr uint32_t kStandard = 0x10000;
inline constexpr uint32_t kSizeableStandard = 0x20000;
inline constexpr uint32_t kTool = 0x40000;
inline constexpr uint32_t kSizeableTool = 0x80000;
inline constexpr uint32_t kDialog = 0x100000;
inline constexpr uint32_t kNoBorder = 0x200000;
inline constexpr uint32_t kAlphaWindow = 0x400000;
inline constexpr uint32_t kShaped = 0x800000;
inline constexpr uint32_t kFixedMovieSize = 0x1000000;
} // namespace form_flags

// Window styles, with the Win32 values.
namespace window_style {
inline constexpr uint32_t kPopup = 0x80000000;
inline constexpr uint32_t kChild = 0x40000000;
inline constexpr uint32_t kMinimize = 0x20000000;
inline constexpr uint32_t kVisible = 0x10000000;
inline constexpr uint32_t kClipChildren = 0x02000000;
inline constexpr uint32_t kMaximize = 0x01000000;
inline constexpr uint32_t kCaption = 0x00C00000;
inline constexpr uint32_t kBorder = 0x00800000;
inline constexpr uint32_t kDialogFrame = 0x00400000;
inline constexpr uint32_t kSystemMenu = 0x00080000;
inline constexpr uint32_t kThickFrame = 0x00040000;
inline constexpr uint32_t kMinimizeBox = 0x00020000;
inline constexpr uint32_t kMaximizeBox = 0x00010000;
inline constexpr uint32_t kExToolWindow = 0x00000080;
inline constexpr uint32_t kExLayered = 0x00080000;
} // namespace window_style

// The style flags a definition gives. The border style (0 "standard" … 5
// "noborder") sets its one flag; a stored style outside that range sets none,
// which the window takes as "standard" (shifting it blindly would turn on
// unrelated flags such as the alpha window's).
uint32_t styleFlagsFor(const FormDefinition& definition);

struct WindowStyles {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    bool operator==(const WindowStyles&) const = default;
};

// The window style and extended style of a form with these flags.
WindowStyles windowStylesFor(uint32_t styleFlags, bool hideTitleBar);

// Where a form's window goes (its outer top-left corner) and its client size,
// in pixels.
struct FormPlacement {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const FormPlacement&) const = default;
};

// Positions and sizes are in pixels (unit 0) or in percent of the screen
// (unit 1); any other unit gives 0. A centred form is centred with its size
// as stored, also when that size is in percent.
FormPlacement placementFor(const FormDefinition& definition, int screenWidth, int screenHeight);

// The border style (0 … 5) of a style name: "standard", "sizeablestandard",
// "tool", "sizeabletool", "dialog", "noborder", compared exactly; nullopt
// for any other name.
std::optional<int32_t> borderStyleNamed(std::u16string_view name);

// The definition of a form the movie creates at run time, without its movie:
// placed and sized in pixels (not centred), with a caption, all three boxes,
// visible, opaque, scaled to the window, closed by Alt+F4 but not by Escape.
// The style word is a border style name, or "transparent" for the
// transparent window mode with the standard border; any other word gives the
// standard border.
FormDefinition runTimeFormDefinition(std::u16string_view name, std::u16string_view styleWord, int32_t x, int32_t y,
                                     int32_t width, int32_t height);

// Alpha as a window takes it: 0 to 255.
inline int32_t clampAlpha(int32_t alpha)
{
    return alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
}

} // namespace tarn
