#include "forms/style_change.h"

#include <cstddef>
#include <iterator>
#include <optional>

namespace tarn {

namespace {

using namespace window_style;

struct Change {
    bool toolWindow; // add, else remove WS_EX_TOOLWINDOW
    bool thickFrame; // add, else remove WS_THICKFRAME
    uint32_t add; // further styles added
    uint32_t remove; // further styles removed
};

// By border style, 0 "standard" … 5 "noborder".
constexpr Change kChanges[] = {
    {false, false, kBorder, 0}, // standard
    {false, true, kBorder, 0}, // sizeablestandard
    {true, false, kBorder, 0}, // tool
    {true, true, kBorder, 0}, // sizeabletool
    {false, false, kDialogFrame | kBorder, 0}, // dialog
    {false, false, 0, kBorder}, // noborder: a dialog frame stays
};

} // namespace

WindowStyles restyled(std::u16string_view name, WindowStyles current)
{
    const std::optional<int32_t> border = borderStyleNamed(name);
    if (!border || *border < 0 || size_t(*border) >= std::size(kChanges))
        return current;
    const Change& change = kChanges[size_t(*border)];
    WindowStyles out = current;
    out.exStyle = change.toolWindow ? out.exStyle | kExToolWindow : out.exStyle & ~kExToolWindow;
    out.style = change.thickFrame ? out.style | kThickFrame : out.style & ~kThickFrame;
    out.style = (out.style | change.add) & ~change.remove;
    return out;
}

} // namespace tarn
