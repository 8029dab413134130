/*
 * Checks a whole BMP file held in memory before it reaches GDI, and reports where its pixels start
 * and how wide and tall it is; splashSize then takes the window size from the settings, or from
 * that picture. readSplashPicture first reads the fixed header fields and refuses values outside
 * their ranges. It then adds up the header, masks and colour table, and separately the pixel data
 * those fields imply. The file is refused when either part would end beyond its size.
 */
#include "settings/splash_picture.h"

namespace tarn {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr uint32_t kMinInfoSize = 40;
constexpr int32_t kMaxSide = 32768;

constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;

// Reads little-endian. The caller must keep at + 3 inside the span; every read below ends by byte
// 49, within the 54 bytes the first size check guarantees.
uint32_t u32(std::span<const uint8_t> b, std::size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

uint16_t u16(std::span<const uint8_t> b, std::size_t at)
{
    return uint16_t(b[at] | b[at + 1] << 8);
}

} // namespace

std::optional<SplashPicture> readSplashPicture(std::span<const uint8_t> file)
{
    const std::size_t size = file.size();
    if (size < kFileHeaderSize + kMinInfoSize || file[0] != 'B' || file[1] != 'M')
        return std::nullopt;
    const uint32_t pixelOffset = u32(file, 10);
    const std::size_t info = SplashPicture::kInfoOffset;
    const uint32_t infoSize = u32(file, info);
    const int32_t width = int32_t(u32(file, info + 4));
    const int32_t rawHeight = int32_t(u32(file, info + 8));
    const uint16_t planes = u16(file, info + 12);
    const uint16_t bits = u16(file, info + 14);
    const uint32_t compression = u32(file, info + 16);
    const uint32_t imageSize = u32(file, info + 20);
    const uint32_t coloursUsed = u32(file, info + 32);

    // Because size is at least 54 here, size - info cannot wrap around.
    if (infoSize < kMinInfoSize || infoSize > size - info)
        return std::nullopt;
    if (width <= 0 || width > kMaxSide || rawHeight == 0 || rawHeight < -kMaxSide || rawHeight > kMaxSide)
        return std::nullopt;
    if (planes != 1)
        return std::nullopt;
    switch (bits) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return std::nullopt;
    }
    // rawHeight has already been limited to ±32768, so negating it cannot overflow.
    const int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;

    // What GDI reads from the information header on: the header, the three
    // masks of a bit-field picture with the short header, the colour table.
    uint64_t headerEnd = info + uint64_t(infoSize);
    switch (compression) {
    case kRgb:
        break;
    case kBitFields:
        if (bits != 16 && bits != 32)
            return std::nullopt;
        if (infoSize == kMinInfoSize)
            headerEnd += 12;
        break;
    case kRle8:
    case kRle4:
        // RLE pictures must also store their rows bottom-up, which means a positive height.
        if ((compression == kRle8 && bits != 8) || (compression == kRle4 && bits != 4) || rawHeight < 0)
            return std::nullopt;
        break;
    default:
        return std::nullopt;
    }
    if (bits <= 8) {
        const uint64_t most = uint64_t(1) << bits;
        if (coloursUsed > most)
            return std::nullopt;
        // A zero coloursUsed means a full table. For example, 8 bits with 0 adds 4 * 256 = 1024
        // bytes, and 4 bits with 3 colours adds 12.
        headerEnd += 4 * (coloursUsed ? coloursUsed : most);
    } else if (coloursUsed > 256) {
        return std::nullopt;
    } else {
        headerEnd += 4 * uint64_t(coloursUsed);
    }
    if (headerEnd > size)
        return std::nullopt;

    // The pixels: whole rows, or the stored size of compressed ones.
    if (pixelOffset < info + kMinInfoSize || pixelOffset >= size)
        return std::nullopt;
    const uint64_t available = size - pixelOffset;
    if (compression == kRle8 || compression == kRle4) {
        if (imageSize == 0 || imageSize > available)
            return std::nullopt;
    } else {
        // Rows are padded to whole 32-bit words. For example, width 3 at 24 bits is 72 bits, (72 +
        // 31) / 32 = 3 words, so 12 bytes per row. The sides are capped at 32768, so the 64-bit
        // product cannot overflow.
        const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
        if (stride * uint64_t(height) > available)
            return std::nullopt;
    }
    SplashPicture picture;
    picture.pixelOffset = pixelOffset;
    picture.width = width;
    picture.height = height;
    return picture;
}

// A setting of zero or less falls back to the picture's own side, so 0 by 400 with a 640 by 480
// picture gives 640 by 400.
SplashSize splashSize(int32_t settingsWidth, int32_t settingsHeight, const SplashPicture& picture)
{
    return {settingsWidth > 0 ? settingsWidth : picture.width, settingsHeight > 0 ? settingsHeight : picture.height};
}

} // namespace tarn
