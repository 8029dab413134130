/*
 * Builds BMP files byte by byte from a Bmp description, changed per case through the bmp helper,
 * and checks what readSplashPicture makes of each. For an accepted picture it compares the pixel
 * offset, width and height; for any refused header, size or layout it expects nothing. A second
 * test checks that splashSize keeps the sizes the settings give and falls back to the picture's
 * own where a setting is 0 or -1.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "settings/splash_picture.h"

namespace {

using tarn::readSplashPicture;
using tarn::SplashPicture;

// A BMP file written field by field: the 14-byte file header, a 40-byte
// information header, `tableBytes` of colour table or masks, then
// `pixelBytes` of pixels.
struct Bmp {
    char magic[2] = {'B', 'M'};
    int32_t width = 2;
    int32_t height = 2;
    uint16_t planes = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t imageSize = 0;
    uint32_t coloursUsed = 0;
    uint32_t infoSize = 40;
    uint32_t tableBytes = 0;
    uint32_t pixelBytes = 16; // two rows of 2 × 3 bytes, padded to 8
    int64_t pixelOffset = -1; // -1: right after the table

    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out;
        // Writes the low size bytes of value least significant first, the little-endian order BMP
        // fields use.
        auto put = [&](uint64_t value, int size) {
            for (int i = 0; i < size; ++i)
                out.push_back(uint8_t(value >> (8 * i)));
        };
        // By default the pixels start right after 54 header bytes plus the table, which gives the
        // accepted offsets: 54, 1078 = 54 + 1024, 62 = 54 + 2 × 4 and 66 = 54 + 12.
        const uint32_t offset = pixelOffset >= 0 ? uint32_t(pixelOffset) : 14 + 40 + tableBytes;
        out.push_back(uint8_t(magic[0]));
        out.push_back(uint8_t(magic[1]));
        // The file size field always counts the bytes actually appended below, so only the header
        // fields, imageSize and pixelOffset can make a file claim more than it holds.
        put(14 + 40 + tableBytes + pixelBytes, 4);
        put(0, 4);
        put(offset, 4);
        put(infoSize, 4);
        put(uint32_t(width), 4);
        put(uint32_t(height), 4);
        put(planes, 2);
        put(bits, 2);
        put(compression, 4);
        put(imageSize, 4);
        // The two resolution fields, then colours important; no case varies them.
        put(2835, 4);
        put(2835, 4);
        put(coloursUsed, 4);
        put(0, 4);
        // Table and pixel bytes are all one constant value; the tests check only offsets and
        // sizes, so their content does not matter.
        out.resize(out.size() + tableBytes + pixelBytes, 0x5A);
        return out;
    }
};

template <typename Change> Bmp bmp(Change change)
{
    Bmp b;
    // Starts from the valid 2 × 2, 24-bit default, so each case differs from an accepted file only
    // in the fields it names.
    change(b);
    return b;
}

TEST(SplashPicture, ReadsOnlyWhatGdiCanReadInsideTheFile)
{
    struct Case {
        const char* what;
        Bmp picture;
        std::optional<SplashPicture> expected;
    };
    const Case cases[] = {
        {"2 × 2 at 24 bits", Bmp {}, SplashPicture {54, 2, 2}},
        {"rows from the top (negative height)", bmp([](Bmp& b) { b.height = -2; }), SplashPicture {54, 2, 2}},
        {"8 bits with a whole table", bmp([](Bmp& b) {
             b.bits = 8;
             b.tableBytes = 1024;
             b.pixelBytes = 8;
         }),
         SplashPicture {1078, 2, 2}},
        {"8 bits with the two colours it uses", bmp([](Bmp& b) {
             b.bits = 8;
             b.coloursUsed = 2;
             b.tableBytes = 8;
             b.pixelBytes = 8;
         }),
         SplashPicture {62, 2, 2}},
        {"16 bits with masks after the short header", bmp([](Bmp& b) {
             b.bits = 16;
             b.compression = 3;
             b.tableBytes = 12;
             b.pixelBytes = 8;
         }),
         SplashPicture {66, 2, 2}},
        {"RLE8 with its stored size", bmp([](Bmp& b) {
             b.bits = 8;
             b.compression = 1;
             b.tableBytes = 1024;
             // Six stored bytes, matching the six pixel bytes present; a later case raises this to
             // 7 over the same file and is refused.
             b.imageSize = 6;
             b.pixelBytes = 6;
         }),
         SplashPicture {1078, 2, 2}},
        {"not BM", bmp([](Bmp& b) { b.magic[1] = 'A'; }), std::nullopt},
        {"one pixel byte short", bmp([](Bmp& b) { b.pixelBytes = 15; }), std::nullopt},
        {"pixels said to start past the end", bmp([](Bmp& b) { b.pixelOffset = 200; }), std::nullopt},
        {"pixels said to start inside the header", bmp([](Bmp& b) { b.pixelOffset = 20; }), std::nullopt},
        {"the old 12-byte header", bmp([](Bmp& b) { b.infoSize = 12; }), std::nullopt},
        {"a header larger than the file", bmp([](Bmp& b) { b.infoSize = 4000; }), std::nullopt},
        {"3 bits per pixel", bmp([](Bmp& b) { b.bits = 3; }), std::nullopt},
        {"two planes", bmp([](Bmp& b) { b.planes = 2; }), std::nullopt},
        {"no width", bmp([](Bmp& b) { b.width = 0; }), std::nullopt},
        {"no height", bmp([](Bmp& b) { b.height = 0; }), std::nullopt},
        {"8000 × 8000 claimed in a small file", bmp([](Bmp& b) { b.width = b.height = 8000; }), std::nullopt},
        {"32768 × 32768 at 32 bits (past 32-bit sizes)", bmp([](Bmp& b) {
             // 32768 × 32768 × 4 bytes is 2^32, one past what a 32-bit size holds.
             b.width = b.height = 32768;
             b.bits = 32;
         }),
         std::nullopt},
        {"wider than 32768", bmp([](Bmp& b) { b.width = 40000; }), std::nullopt},
        {"more colours used than 8 bits hold", bmp([](Bmp& b) {
             b.bits = 8;
             b.coloursUsed = 257;
             // All 257 × 4 = 1028 table bytes are present, so only the count itself is refused.
             b.tableBytes = 1028;
             b.pixelBytes = 8;
         }),
         std::nullopt},
        {"a colour table running off the end", bmp([](Bmp& b) {
             b.bits = 8;
             // This is the same 8-bit header that was accepted above with 1024 table bytes, but
             // here only the 8 pixel bytes follow the headers.
             b.tableBytes = 0;
             b.pixelBytes = 8;
         }),
         std::nullopt},
        {"masks on 24 bits", bmp([](Bmp& b) {
             b.compression = 3;
             b.tableBytes = 12;
         }),
         std::nullopt},
        {"RLE8 whose stored size runs off the end", bmp([](Bmp& b) {
             b.bits = 8;
             b.compression = 1;
             b.tableBytes = 1024;
             b.imageSize = 7;
             b.pixelBytes = 6;
         }),
         std::nullopt},
        {"RLE8 from the top", bmp([](Bmp& b) {
             b.bits = 8;
             b.compression = 1;
             b.height = -2;
             b.tableBytes = 1024;
             b.imageSize = 6;
             b.pixelBytes = 6;
         }),
         std::nullopt},
        {"JPEG inside a BMP header", bmp([](Bmp& b) { b.compression = 4; }), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = c.picture.bytes();
        const std::optional<SplashPicture> read = readSplashPicture(file);
        // Presence is asserted first so the field comparisons below never dereference an empty
        // optional.
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (read) {
            EXPECT_EQ(read->pixelOffset, c.expected->pixelOffset);
            EXPECT_EQ(read->width, c.expected->width);
            EXPECT_EQ(read->height, c.expected->height);
        }
    }
    // Shorter than the two headers, down to nothing.
    const std::vector<uint8_t> whole = Bmp {}.bytes();
    // 53 is one byte short of the 54 that the two headers take.
    for (size_t size : {size_t(0), size_t(2), size_t(14), size_t(53)}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(readSplashPicture(std::span<const uint8_t>(whole.data(), size)));
    }
}

TEST(SplashPicture, TheWindowTakesThePicturesSizeWhereTheSettingsGiveNone)
{
    const SplashPicture picture {54, 300, 200};
    // Positive settings win over the picture's 300 × 200, while 0 for width and -1 for height each
    // fall back to the picture's side.
    EXPECT_EQ(tarn::splashSize(120, 80, picture).width, 120);
    EXPECT_EQ(tarn::splashSize(120, 80, picture).height, 80);
    EXPECT_EQ(tarn::splashSize(0, 80, picture).width, 300);
    EXPECT_EQ(tarn::splashSize(120, -1, picture).height, 200);
}

} // namespace
