/*
 * Turns a BMP file into a bitmap compatible with the screen, and cuts a window region from a
 * bitmap by colour. regionFromBitmap copies the source into one 32-bit DIB section a band of rows
 * at a time and hands each band's pixels to ShapeRunCollector. The collector calls back with
 * batches of rectangles, and each batch becomes a region through regionOf that is ORed into the
 * result. The same band is reused for every pass. A GDI or collector failure at any step drops the
 * partial region and returns an empty handle.
 */
#include "forms/win32/shape_region.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "forms/shape_runs.h"
#include "settings/splash_picture.h"

namespace tarn::shape {

namespace {

// Spans of ShapeRect are copied byte for byte into RGNDATA as RECTs, which needs the same size and
// field offsets.
static_assert(sizeof(ShapeRect) == sizeof(RECT) && offsetof(RECT, left) == offsetof(ShapeRect, left) &&
              offsetof(RECT, top) == offsetof(ShapeRect, top) && offsetof(RECT, right) == offsetof(ShapeRect, right) &&
              offsetof(RECT, bottom) == offsetof(ShapeRect, bottom));

// Pixels per band of the 32-bit copy: 16 MB.
constexpr int64_t kBandPixels = int64_t(1) << 22;

// 0x00BBGGRR as the run finder takes it: 0x00RRGGBB.
uint32_t rgbOf(COLORREF colour)
{
    // COLORREF 0x00112233 (red 0x33, green 0x22, blue 0x11) becomes 0x00332211.
    return uint32_t(GetRValue(colour)) << 16 | uint32_t(GetGValue(colour)) << 8 | GetBValue(colour);
}

// A region of one batch of rectangles.
win::RegionHandle regionOf(std::span<const ShapeRect> rects, const ShapeRect& bounds)
{
    // RGNDATA is a header followed directly by the rectangles, so one buffer holds both.
    std::vector<uint8_t> block(sizeof(RGNDATAHEADER) + rects.size_bytes());
    RGNDATAHEADER header {};
    header.dwSize = sizeof(RGNDATAHEADER);
    header.iType = RDH_RECTANGLES;
    header.nCount = DWORD(rects.size());
    header.nRgnSize = DWORD(rects.size_bytes());
    header.rcBound = {bounds.left, bounds.top, bounds.right, bounds.bottom};
    std::memcpy(block.data(), &header, sizeof header);
    std::memcpy(block.data() + sizeof header, rects.data(), rects.size_bytes());
    // A null region from ExtCreateRegion gives an empty handle, which the collector's callback
    // turns into failure.
    return win::RegionHandle(
        ::ExtCreateRegion(nullptr, DWORD(block.size()), reinterpret_cast<const RGNDATA*>(block.data())));
}

} // namespace

win::BitmapHandle bitmapFromFile(std::span<const uint8_t> file)
{
    const std::optional<SplashPicture> picture = readSplashPicture(file);
    if (!picture)
        return {};
    // readSplashPicture has vetted the file, so both the BITMAPINFO at kInfoOffset and the pixels
    // at pixelOffset lie inside it.
    const auto* info = reinterpret_cast<const BITMAPINFO*>(file.data() + SplashPicture::kInfoOffset);
    // A DC for the whole screen (null window) gives the new bitmap the screen's format.
    win::WindowDc screen(nullptr);
    if (!screen)
        return {};
    return win::BitmapHandle(::CreateDIBitmap(screen.get(), &info->bmiHeader, CBM_INIT,
                                              file.data() + picture->pixelOffset, info, DIB_RGB_COLORS));
}

win::RegionHandle regionFromBitmap(HBITMAP bitmap, int dx, int dy, COLORREF lowColour, COLORREF tolerance)
{
    if (!bitmap)
        return {};
    BITMAP size {};
    if (!::GetObjectW(bitmap, sizeof size, &size) || size.bmWidth <= 0 || size.bmHeight <= 0)
        return {};
    const int32_t width = size.bmWidth, height = size.bmHeight;
    // The band and the source each need a memory DC of their own to be selected into for BitBlt.
    win::DcHandle copyDc(::CreateCompatibleDC(nullptr));
    win::DcHandle sourceDc(::CreateCompatibleDC(nullptr));
    if (!copyDc || !sourceDc)
        return {};

    // A 32-bit DIB of positive height: its rows lie bottom-up in memory.
    const int32_t bandRows = int32_t(std::clamp<int64_t>(kBandPixels / width, 1, height));
    // bandRows is clamped between 1 and height: width 1000 gives 4194304 / 1000 = 4194 rows per
    // band, and a bitmap wider than 4194304 pixels still gets one row.
    BITMAPINFO bandInfo {};
    bandInfo.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bandInfo.bmiHeader.biWidth = width;
    bandInfo.bmiHeader.biHeight = bandRows;
    bandInfo.bmiHeader.biPlanes = 1;
    bandInfo.bmiHeader.biBitCount = 32;
    bandInfo.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The section's pixels are reachable through bits, so each band is read straight after BitBlt
    // without GetDIBits.
    win::BitmapHandle band(::CreateDIBSection(copyDc.get(), &bandInfo, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!band || !bits)
        return {};
    win::SelectObjectScope bandIn(copyDc.get(), band.get());
    win::SelectObjectScope sourceIn(sourceDc.get(), bitmap);

    win::RegionHandle result;
    // The callback keeps the first batch as the result and ORs each later one into it; false
    // reports a failed batch to the collector.
    ShapeRunCollector collector(dx, dy, ColourRange::from(rgbOf(lowColour), rgbOf(tolerance)),
                                [&](std::span<const ShapeRect> rects, const ShapeRect& bounds) {
                                    win::RegionHandle part = regionOf(rects, bounds);
                                    if (!part)
                                        return false;
                                    if (!result) {
                                        result = std::move(part);
                                        return true;
                                    }
                                    return ::CombineRgn(result.get(), result.get(), part.get(), RGN_OR) != ERROR;
                                });
    // The span covers the whole band, width × bandRows pixels, whatever the current band's height.
    const std::span<const uint32_t> pixels(static_cast<const uint32_t*>(bits), size_t(width) * size_t(bandRows));
    for (int32_t top = 0; top < height; top += bandRows) {
        // For height 10000 and bandRows 4194, bands start at rows 0, 4194 and 8388, the last with
        // 1612 rows.
        const int32_t rows = std::min(bandRows, height - top);
        // GDI may batch drawing, so the flush after BitBlt comes before the pixels are read
        // through bits.
        if (!::BitBlt(copyDc.get(), 0, 0, width, rows, sourceDc.get(), 0, top, SRCCOPY))
            return {};
        ::GdiFlush();
        // A last, shorter band fills the band's top rows: the end of its memory.
        const ShapePixels rowsCopied {pixels.subspan(size_t(bandRows - rows) * size_t(width)), width, rows, true};
        // top is the band's first row in the source, so the collector places its rectangles at the
        // right height.
        if (!collector.addRows(rowsCopied, top))
            return {};
    }
    // finish runs after the last band; its failure also returns an empty handle.
    if (!collector.finish())
        return {};
    return result;
}

} // namespace tarn::shape
