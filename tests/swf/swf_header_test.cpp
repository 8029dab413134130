// SWF headers; the compressed and signed-rectangle cases were made with
// Python's zlib and a bit packer written apart from the reader.
#include "swf/swf_movie.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarn::swf {
namespace {

// Reads two hex digits per byte. An odd final digit is dropped, and "" gives no bytes.
std::vector<std::uint8_t> fromHex(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST(SwfHeader, ReadsTheHeaderOfEachKind)
{
    using C = Compression;
    const struct {
        const char* what;
        const char* hex;
        C compression;
        int version;
        std::uint32_t length;
        bool frameInfo;
        // Pixels are twips divided by 20. For example, -200..200 twips is 400 twips, or 20 px.
        int width, height; // pixels
        std::int32_t xMin, yMin;
        // rate is 8.8 fixed point: 0x1800 is 24 × 256 (24 fps) and 0x0C80 is 3200, or 12.5 × 256.
        std::uint16_t rate, frames;
    } cases[] = {
        // 550 x 400 px stage in a 15-bit rectangle, 24 fps, one frame.
        {"plain", "4657530a190000007800055f00000fa0000018010040000000", C::None, 10, 25, true, 550, 400, 0, 0, 0x1800,
         1},
        {"zlib", "4357530919000000789cab60608d6760e05fc0c020c1c8e0c0c0c00000161901e5", C::Zlib, 9, 25, true, 550, 400,
         0, 0, 0x1800, 1},
        // -200..200 x -100..300 twips, 12.5 fps, five frames.
        {"negative corner", "4657530614000000567064738960800c05000000", C::None, 6, 20, true, 20, 20, -200, -100,
         0x0C80, 5},
        {"lzma, header only",
         "5a57530d4000000010000000"
         "5d00000100",
         C::Lzma, 13, 64, false, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bytes = fromHex(c.hex);
        std::string error;
        Header header;
        // The test stops here because the later checks mean nothing without a signature.
        ASSERT_TRUE(readSignature(bytes.data(), bytes.size(), header, error)) << error;
        EXPECT_EQ(header.compression, c.compression);
        EXPECT_EQ(header.version, c.version);
        EXPECT_EQ(header.fileLength, c.length);
        // Frame fields are read from plain and zlib bodies, never from LZMA.
        EXPECT_EQ(readHeader(bytes.data(), bytes.size(), header, error), c.frameInfo) << error;
        // LZMA cases end after the signature checks, since readHeader is expected to refuse them.
        if (!c.frameInfo)
            continue;
        EXPECT_EQ(header.widthPixels(), c.width);
        EXPECT_EQ(header.heightPixels(), c.height);
        EXPECT_EQ(header.xMin, c.xMin);
        EXPECT_EQ(header.yMin, c.yMin);
        EXPECT_EQ(header.frameRate, c.rate);
        EXPECT_EQ(header.frameCount, c.frames);
    }
}

// Every case must fail readHeader, and the error must contain the expected fragment as a
// substring, not match it exactly.
TEST(SwfHeader, RefusesWhatIsNotASwf)
{
    const struct {
        const char* what;
        const char* hex;
        const char* message;
    } cases[] = {
        {"empty", "", "too short"},
        {"a GIF", "474946383961010001000000", "not a SWF file"},
        {"FW and something", "4657410a19000000780005", "not a SWF file"},
        {"version zero", "46575300190000007800055f00000fa0000018010040000000", "version is 0"},
        {"rectangle cut short", "4657530a1900000078", "truncated"},
        {"no frame count", "4657530a190000007800055f00000fa00000", "truncated"},
        {"zlib body that is not zlib", "4357530919000000ffffffffffffffff", "corrupt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bytes = fromHex(c.hex);
        std::string error;
        Header header;
        EXPECT_FALSE(readHeader(bytes.data(), bytes.size(), header, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

} // namespace
} // namespace tarn::swf
