// The Win32 half of shaped forms: the shape picture as a bitmap, and the
// window region cut from a bitmap (the run finding is portable, in
// forms/shape_runs.h).
//
// The region is built from a 32-bit copy of the bitmap made band by band, so
// a large picture costs one band of memory, not a second copy of its size.
// Rectangles reach GDI 2000 at a time: each batch becomes a region of its own
// and is merged into the result.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

#include "base/win32/handles.h"

namespace tarn::shape {

// A bitmap compatible with the screen holding the picture of a BMP file
// ("BM" first). Empty when the file is no BMP that GDI can read without
// going past its end (settings/splash_picture.h checks it), or GDI refused
// it.
win::BitmapHandle bitmapFromFile(std::span<const uint8_t> file);

// The region covering every pixel of bitmap whose colour lies outside the
// range from lowColour to lowColour + tolerance (per channel, at most 255),
// shifted by (dx, dy). Empty when there is no bitmap, no pixel outside the
// range, or GDI failed on the way.
win::RegionHandle regionFromBitmap(HBITMAP bitmap, int dx, int dy, COLORREF lowColour = 0, COLORREF tolerance = 0);

} // namespace tarn::shape
