// A form's outline and border style as the movie changes them: shapes cut
// from a picture (pure black is outside), and the border style by name.
//
// While a shape is applied (style flag 0x800000) the window paints the shape
// picture at the top left of its client area (form.cpp, WM_PAINT); clearing
// the shape gives the window its rectangle back and keeps the picture for
// the next shape.
#include "forms/win32/form.h"

#include "base/win32/wide.h"
#include "bridge/formats.h"
#include "forms/form_styles.h"
#include "forms/style_change.h"
#include "forms/win32/shape_region.h"

namespace tarn {

namespace {

using namespace form_flags;

// Larger files are refused before anything is read (the same bound as for
// movies).
constexpr LONGLONG kMaxShapeFileBytes = 256ll << 20;

bool readWholeFile(std::u16string_view path, Bytes& out)
{
    win::FileHandle file(::CreateFileW(win::wide(std::u16string(path)), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size {};
    if (!file || !::GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 || size.QuadPart > kMaxShapeFileBytes)
        return false;
    out.resize(size_t(size.QuadPart));
    DWORD read = 0;
    return ::ReadFile(file.get(), out.data(), DWORD(out.size()), &read, nullptr) && read == out.size();
}

} // namespace

bool Form::applyShape(std::span<const uint8_t> picture, int dx, int dy)
{
    HWND window = window_.get();
    if (!window)
        return false;
    win::BitmapHandle bitmap = shape::bitmapFromFile(picture);
    if (!bitmap)
        return false;
    shapeBitmap_ = std::move(bitmap);
    savedStyle_ = ::GetWindowLongPtrW(window, GWL_STYLE);
    // A picture without a visible pixel gives no region: the window keeps its
    // outline.
    win::RegionHandle region = shape::regionFromBitmap(shapeBitmap_.get(), dx, dy);
    if (region && ::SetWindowRgn(window, region.get(), TRUE))
        (void)region.release(); // the window owns it now
    styleFlags_ |= kShaped;
    ::InvalidateRect(window, nullptr, TRUE);
    return true;
}

bool Form::applyShapeFile(std::u16string_view path, int dx, int dy)
{
    Bytes picture;
    return readWholeFile(path, picture) && applyShape(picture, dx, dy);
}

void Form::setShape(std::u16string_view path)
{
    applyShapeFile(path, 0, 0);
}

void Form::setShapeAt(std::u16string_view x, std::u16string_view y, std::u16string_view path)
{
    applyShapeFile(path, readInteger(x), readInteger(y));
}

void Form::clearShape()
{
    styleFlags_ &= ~kShaped;
    if (!window_)
        return;
    ::SetWindowRgn(window_.get(), nullptr, TRUE);
    ::InvalidateRect(window_.get(), nullptr, TRUE);
}

// The frame is refreshed whatever the name, and the window is no longer
// always on top. The form's flags keep the border style it was created with,
// but no longer claim always on top once the window is not.
void Form::setStyle(std::u16string_view name)
{
    HWND window = window_.get();
    if (!window)
        return;
    const WindowStyles now {uint32_t(::GetWindowLongW(window, GWL_STYLE)),
                            uint32_t(::GetWindowLongW(window, GWL_EXSTYLE))};
    const WindowStyles next = restyled(name, now);
    if (next.exStyle != now.exStyle)
        ::SetWindowLongW(window, GWL_EXSTYLE, LONG(next.exStyle));
    if (next.style != now.style)
        ::SetWindowLongW(window, GWL_STYLE, LONG(next.style));
    ::SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    if (!transparent())
        styleFlags_ &= ~kAlwaysOnTop;
}

} // namespace tarn
