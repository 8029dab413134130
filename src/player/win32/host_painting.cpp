// Painting a windowless control.
//
// A child host window draws the control over its background colour into a
// 32-bit off-screen image and copies that to the window. A layered popup
// draws the control twice, over white and over black, and takes each
// pixel's opacity from the difference: where the control let the background
// through, the two drawings differ by 255 in every channel. The result goes
// to the screen through UpdateLayeredWindow at the host's opacity. The
// images are kept between paints and made again only on a size change; a
// layered paint recomputes only the update rectangle.
#include <windows.h>

#include <cstdint>

#include "player/win32/player_host.h"

namespace tarn::player {
namespace {

// Fills the client area whenever no control view exists, so a missing control shows as a solid red
// window.
constexpr COLORREF kNoControlColour = RGB(255, 0, 0);

// A 32-bit DIB section stored bottom-up.
bool makeImage(int width, int height, win::BitmapHandle& bitmap, uint32_t*& bits)
{
    // A positive biHeight makes the image bottom-up; the first row in memory is the bottom row of
    // the picture.
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    bitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
    // bits is null whenever the DIB section could not be made, which is the value callers test.
    bits = bitmap ? static_cast<uint32_t*>(pixels) : nullptr;
    return bits != nullptr;
}

void fill(HDC dc, const RECT& rect, COLORREF colour)
{
    // The brush lives only for this call; GdiObject destroys it at scope end.
    win::GdiObject brush(CreateSolidBrush(colour));
    FillRect(dc, &rect, static_cast<HBRUSH>(brush.get()));
}

// The colour of the black drawing, with alpha 255 - (white - black) taken
// from the blue channel.
inline uint32_t combine(uint32_t black, uint32_t white)
{
    // The multiply copies black's blue byte into the top byte and the subtractions act only on
    // that byte, leaving black's RGB. Opaque: both blues 0x40, alpha 0x40-0x40-1 = 0xFF. Clear:
    // black 0, white 0xFF, alpha 0-255-1 wraps to 0. A drawing over black already holds colour
    // times opacity.
    return (black & 0x00FFFFFFu) * 0x01000001u - white * 0x01000000u - 0x01000000u;
}

void combineRect(const uint32_t* black, const uint32_t* white, uint32_t* result, int width, int height,
                 const RECT& rect)
{
    for (LONG y = rect.top; y < rect.bottom; ++y) {
        // Rows are stored bottom-up: with height 100, y = 0 lands in memory row 99.
        const size_t row = size_t(height - 1 - y) * size_t(width);
        for (LONG x = rect.left; x < rect.right; ++x)
            result[row + x] = combine(black[row + x], white[row + x]);
    }
}

} // namespace

COLORREF PlayerHost::backgroundColour()
{
    // The property is 0xRRGGBB while COLORREF is 0x00BBGGRR, so the bytes are swapped below:
    // 0x112233 becomes RGB(0x11, 0x22, 0x33).
    DWORD rgb = 0;
    // A negative value is the control's "no colour".
    if (FAILED(PlayerHost_GetBackgroundColor(window_, &rgb)) || (rgb & 0xFF000000u))
        return GetSysColor(COLOR_WINDOW);
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

void PlayerHost::drawControl(HDC dc, const RECT& bounds)
{
    if (!view_)
        return;
    RECTL r {bounds.left, bounds.top, bounds.right, bounds.bottom};
    view_->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &r, &r, nullptr, 0);
    // GDI may batch drawing calls; flushing makes the DIB pixels current before combineRect or a
    // frame-bits receiver reads them directly.
    GdiFlush();
}

bool PlayerHost::ensureImages(int width, int height, bool layered)
{
    if (width <= 0 || height <= 0)
        return false;
    // A child paint passes layeredImages_ as layered, so it neither drops the layered images nor
    // requires them.
    if (width == imageWidth_ && height == imageHeight_ && result_.bits && (!layered || layeredImages_))
        return true;
    // The size is cleared before remaking, so a failure part way leaves no size match and the next
    // call tries again.
    imageWidth_ = imageHeight_ = -1;
    layeredImages_ = false;
    overWhite_ = Image {};
    overBlack_ = Image {};
    if (!makeImage(width, height, result_.bitmap, result_.bits))
        return false;
    if (layered) {
        if (!makeImage(width, height, overWhite_.bitmap, overWhite_.bits) ||
            !makeImage(width, height, overBlack_.bitmap, overBlack_.bits))
            return false;
        layeredImages_ = true;
    }
    imageWidth_ = width;
    imageHeight_ = height;
    return true;
}

bool PlayerHost::paint()
{
    if (!view_) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window_, &ps);
        if (dc) {
            RECT client {};
            GetClientRect(window_, &client);
            fill(dc, client, kNoControlColour);
        }
        EndPaint(window_, &ps);
        return true;
    }
    // A control that has its own window paints itself; false tells the caller this paint was not
    // done here.
    if (!windowless_)
        return false;

    const bool child = (GetWindowLongW(window_, GWL_STYLE) & WS_CHILD) != 0;
    // Only a top-level window with UpdateLayeredWindow available paints through the layered path;
    // a child always takes the off-screen copy.
    if (!child && updateLayeredWindow_) {
        paintLayered();
        return true;
    }
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window_, &ps);
    if (dc) {
        RECT client {};
        GetClientRect(window_, &client);
        paintChild(dc, client);
    }
    EndPaint(window_, &ps);
    return true;
}

bool PlayerHost::paintChild(HDC paintDc, const RECT& client)
{
    win::DcHandle memory(CreateCompatibleDC(paintDc));
    // The image size follows the client rectangle from the origin, so its right and bottom edges
    // are the width and height.
    if (!memory || !ensureImages(client.right, client.bottom, layeredImages_))
        return false;
    win::SelectObjectScope select(memory.get(), result_.bitmap.get());
    fill(memory.get(), client, backgroundColour());
    PaintStageNotification before {};
    before.stage = 0;
    before.dc = memory.get();
    // Stage 0 comes after the background fill and before the control, so a receiver can draw
    // beneath the control; stage 1 comes before the copy, so it can draw on top.
    notify(before.hdr, PHN_PAINT_STAGE);
    drawControl(memory.get(), position_);
    FrameBitsNotification bits {};
    bits.bits = result_.bits;
    notify(bits.hdr, PHN_FRAME_BITS);
    PaintStageNotification after {};
    after.stage = 1;
    after.dc = memory.get();
    notify(after.hdr, PHN_PAINT_STAGE);
    BitBlt(paintDc, 0, 0, client.right, client.bottom, memory.get(), 0, 0, SRCCOPY);
    return true;
}

void PlayerHost::paintLayered()
{
    RECT update {}, client {};
    // Read before BeginPaint, which validates the window and would leave the update rectangle
    // empty.
    GetUpdateRect(window_, &update, FALSE);
    GetClientRect(window_, &client);
    if (IsRectEmpty(&update))
        update = client;
    IntersectRect(&update, &update, &client);
    PAINTSTRUCT ps;
    if (!BeginPaint(window_, &ps))
        return;

    win::DcHandle screen(CreateDCA("DISPLAY", nullptr, nullptr, nullptr));
    win::DcHandle memory(screen ? CreateCompatibleDC(screen.get()) : nullptr);
    // Worked out before ensureImages, which overwrites the size and the layered flag.
    const bool remade = imageWidth_ != client.right || imageHeight_ != client.bottom || !layeredImages_;
    if (memory && ensureImages(client.right, client.bottom, true)) {
        // New images hold nothing yet outside the update rectangle.
        if (remade)
            update = client;
        // The clip limits both fills and both drawings to the update rectangle; combineRect is
        // given the same rectangle, so pixels outside it keep the last result.
        win::RegionHandle clip(CreateRectRgnIndirect(&update));
        SelectClipRgn(memory.get(), clip.get());
        {
            win::SelectObjectScope select(memory.get(), overWhite_.bitmap.get());
            fill(memory.get(), client, RGB(255, 255, 255));
            drawControl(memory.get(), client);
        }
        {
            win::SelectObjectScope select(memory.get(), overBlack_.bitmap.get());
            fill(memory.get(), client, RGB(0, 0, 0));
            drawControl(memory.get(), client);
        }
        combineRect(overBlack_.bits, overWhite_.bits, result_.bits, imageWidth_, imageHeight_, update);
        FrameBitsNotification bits {};
        bits.bits = result_.bits;
        notify(bits.hdr, PHN_FRAME_BITS);

        win::SelectObjectScope select(memory.get(), result_.bitmap.get());
        RECT windowRect {};
        GetWindowRect(window_, &windowRect);
        POINT position {windowRect.left, windowRect.top};
        SIZE size {client.right, client.bottom};
        POINT source {0, 0};
        // opacity_ is the constant alpha applied on top of each pixel's own alpha.
        BLENDFUNCTION blend {AC_SRC_OVER, 0, opacity_, AC_SRC_ALPHA};
        updateLayeredWindow_(window_, screen.get(), &position, &size, memory.get(), &source, 0, &blend, ULW_ALPHA);
        SelectClipRgn(memory.get(), nullptr);
    }
    EndPaint(window_, &ps);
}

HBITMAP PlayerHost::frameBitmap()
{
    if (!view_)
        return nullptr;
    // Unlike paintLayered, this path builds fresh images of the whole client area and leaves the
    // cached ones untouched.
    win::DcHandle screen(CreateDCA("DISPLAY", nullptr, nullptr, nullptr));
    win::DcHandle memory(screen ? CreateCompatibleDC(screen.get()) : nullptr);
    if (!memory)
        return nullptr;
    if (windowless_) {
        RECT client {};
        GetClientRect(window_, &client);
        Image result, white, black;
        if (!makeImage(client.right, client.bottom, result.bitmap, result.bits) ||
            !makeImage(client.right, client.bottom, white.bitmap, white.bits) ||
            !makeImage(client.right, client.bottom, black.bitmap, black.bits))
            return nullptr;
        {
            win::SelectObjectScope select(memory.get(), white.bitmap.get());
            fill(memory.get(), client, RGB(255, 255, 255));
            drawControl(memory.get(), client);
        }
        {
            win::SelectObjectScope select(memory.get(), black.bitmap.get());
            fill(memory.get(), client, RGB(0, 0, 0));
            drawControl(memory.get(), client);
        }
        combineRect(black.bits, white.bits, result.bits, client.right, client.bottom, client);
        // The caller owns the returned bitmap; a failure anywhere returns nullptr.
        return result.bitmap.release();
    }
    HWND control = ::GetWindow(window_, GW_CHILD);
    RECT client {};
    if (!control || !GetClientRect(control, &client) || client.right <= 0 || client.bottom <= 0)
        return nullptr;
    win::BitmapHandle bitmap(CreateCompatibleBitmap(screen.get(), client.right, client.bottom));
    if (!bitmap)
        return nullptr;
    {
        win::SelectObjectScope select(memory.get(), bitmap.get());
        // The memory DC goes in wParam so the control's own window draws into the selected bitmap
        // rather than onto the screen.
        SendMessageW(control, WM_PAINT, reinterpret_cast<WPARAM>(memory.get()), 0);
    }
    return bitmap.release();
}

} // namespace tarn::player
