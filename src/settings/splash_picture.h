// The pictures the settings carry as whole BMP files: the splash picture, and
// the shape pictures of shaped forms. Both are handed to GDI as their
// information header and pixel rows, and GDI trusts the sizes written in
// them; so everything GDI will read (the header, the colour masks and table,
// every pixel row) must lie inside the picture, and a picture where it does
// not is refused. The program then goes on without a splash; a shaped form
// is not created, or keeps its outline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tarn {

// Where the parts of a checked BMP file lie.
struct SplashPicture {
    // The information header, right after the 14-byte file header.
    static constexpr std::size_t kInfoOffset = 14;
    std::size_t pixelOffset = 0;
    int32_t width = 0;
    // Rows, whichever way they run in the file.
    int32_t height = 0;
};

// The layout of file when it is a BMP file GDI can read without leaving it:
// "BM", an information header of at least 40 bytes, one plane, 1, 4, 8, 16,
// 24 or 32 bits per pixel, uncompressed (or with bit-field masks, or RLE with
// its stored size), at most 32768 pixels a side. nullopt otherwise.
std::optional<SplashPicture> readSplashPicture(std::span<const uint8_t> file);

// The splash window's size: the settings' width and height, or the
// picture's own where the settings give none (zero or less).
struct SplashSize {
    int32_t width = 0;
    int32_t height = 0;
};
SplashSize splashSize(int32_t settingsWidth, int32_t settingsHeight, const SplashPicture& picture);

} // namespace tarn
