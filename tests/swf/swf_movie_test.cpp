/*
 * Tests readHeader and readMovie against two real zlib fixtures, a hand-assembled uncompressed
 * movie, every shorter prefix of that movie, and a table of malformed inputs. The fixture and
 * bad-input tests take one struct per case. A PrintTo for each struct makes gtest name a case by
 * its file or description. Valid movies are checked field by field, covering header values, frame
 * count, background, labels and scripts. Invalid ones must fail, with an error containing a given
 * fragment.
 */
#include "swf/swf_movie.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using tarn::swf::Compression;
using Bytes = std::vector<std::uint8_t>;

// A missing fixture reads as empty, and the test asserts against that. The extra parentheses stop
// the line being parsed as a function declaration.
Bytes readFixture(const std::string& name)
{
    std::ifstream in(std::string(TARN_TEST_DATA) + "/swf/" + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Movies that nobody here wrote; expected values read independently (see
// tests/data/swf/README.md).
struct RealMovie {
    const char* file;
    int version;
    std::uint32_t length;
    int width, height;
    double fps;
    int frameCount;
    // Background as 0xRRGGBB.
    std::uint32_t background;
    bool as3;
};

void PrintTo(const RealMovie& m, std::ostream* os)
{
    *os << m.file;
}

class RealMovies : public ::testing::TestWithParam<RealMovie> { };

TEST_P(RealMovies, HeaderAndTagsReadAsExpected)
{
    const RealMovie& m = GetParam();
    Bytes bytes = readFixture(m.file);
    ASSERT_FALSE(bytes.empty()) << m.file;

    tarn::swf::Header h;
    std::string error;
    ASSERT_TRUE(tarn::swf::readHeader(bytes.data(), bytes.size(), h, error)) << error;
    EXPECT_EQ(h.compression, Compression::Zlib);
    EXPECT_EQ(h.version, m.version);
    EXPECT_EQ(h.fileLength, m.length);
    EXPECT_EQ(h.widthPixels(), m.width);
    EXPECT_EQ(h.heightPixels(), m.height);
    EXPECT_DOUBLE_EQ(h.framesPerSecond(), m.fps);
    EXPECT_EQ(h.frameCount, m.frameCount);

    tarn::swf::Movie movie;
    ASSERT_TRUE(tarn::swf::readMovie(bytes.data(), bytes.size(), movie, error)) << error;
    EXPECT_EQ(movie.header.frameCount, m.frameCount);
    // The frames read from tags must match the frame count stated in the header.
    EXPECT_EQ(int(movie.frames.size()), m.frameCount);
    ASSERT_TRUE(movie.backgroundColor.has_value());
    EXPECT_EQ(*movie.backgroundColor, m.background);
    EXPECT_EQ(movie.actionScript3(), m.as3);
}

INSTANTIATE_TEST_SUITE_P(Npm, RealMovies,
                         ::testing::Values(RealMovie {"expressInstall.swf", 6, 1331, 310, 130, 12.0, 1, 0xFFFFFF,
                                                      false},
                                           RealMovie {"video-js.swf", 12, 35869, 480, 270, 60.0, 1, 0x000000, true}));

TEST(SwfMovie, RealMovieLabelIsRead)
{
    Bytes bytes = readFixture("video-js.swf");
    tarn::swf::Movie movie;
    std::string error;
    ASSERT_TRUE(tarn::swf::readMovie(bytes.data(), bytes.size(), movie, error)) << error;
    ASSERT_EQ(movie.frames.size(), 1u);
    EXPECT_EQ(movie.frames[0].label, "VideoJS");
    EXPECT_EQ(*movie.fileAttributes, 0x19u);
}

// A hand-assembled FWS file: RECT with nbits 15 (0..8000 x 0..6000 twips),
// 25 fps, 2 frames; FileAttributes, background, a label, a script tag in a
// long-form header, two ShowFrames, End.
Bytes handMadeMovie()
{
    // The four length bytes start as 0 and are filled in once the whole file is built.
    Bytes b = {'F', 'W', 'S', 8, 0, 0, 0, 0};
    // nbits=15: 01111 then 0, 8000, 0, 6000 in 15 bits each (65 bits -> 9 bytes).
    const Bytes rect = {0x78, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x0B, 0xB8, 0x00};
    b.insert(b.end(), rect.begin(), rect.end());
    // The frame rate is 8.8 fixed point, fraction byte first, so 0 then 25 gives 25 × 256. Then
    // comes the frame count, 2, little-endian.
    b.insert(b.end(), {0x00, 25, 2, 0});
    b.insert(b.end(), {0x44, 0x11, 0x08, 0, 0, 0}); // FileAttributes (69), len 4
    b.insert(b.end(), {0x43, 0x02, 0x12, 0x34, 0x56}); // SetBackgroundColor (9), len 3
    b.insert(b.end(), {0xC3, 0x0A, 'g', 'o', 0}); // FrameLabel (43), len 3
    b.insert(b.end(), {0x3F, 0xFA, 5, 0, 0, 0}); // tag 1000, long form, len 5
    b.insert(b.end(), {'s', 't', 'o', 'p', '\n'});
    b.insert(b.end(), {0x40, 0x00, 0x40, 0x00, 0x00, 0x00}); // ShowFrame x2, End
    // The final size is 54 bytes, so bytes 4..7 become 0x36 00 00 00, least significant byte
    // first.
    std::uint32_t len = std::uint32_t(b.size());
    for (int i = 0; i < 4; ++i)
        b[4 + i] = std::uint8_t(len >> (8 * i));
    return b;
}

TEST(SwfMovie, HandMadeFileGivesEveryField)
{
    Bytes b = handMadeMovie();
    tarn::swf::Movie m;
    std::string error;
    ASSERT_TRUE(tarn::swf::readMovie(b.data(), b.size(), m, error)) << error;
    EXPECT_EQ(m.header.compression, Compression::None);
    EXPECT_EQ(m.header.version, 8);
    // 8000 twips divided by 20 twips per pixel gives 400; 6000 gives 300.
    EXPECT_EQ(m.header.widthPixels(), 400);
    EXPECT_EQ(m.header.heightPixels(), 300);
    EXPECT_EQ(m.header.frameRate, 25 * 256);
    EXPECT_EQ(m.header.frameCount, 2);
    EXPECT_TRUE(m.actionScript3());
    EXPECT_EQ(*m.backgroundColor, 0x123456u);
    ASSERT_EQ(m.frames.size(), 2u);
    EXPECT_EQ(m.frames[0].label, "go");
    // The script tag comes before the first ShowFrame, so its five bytes become frame 0's only
    // script, and frame 1 gets none.
    ASSERT_EQ(m.frames[0].scripts.size(), 1u);
    EXPECT_EQ(m.frames[0].scripts[0], "stop\n");
    EXPECT_TRUE(m.frames[1].label.empty());
    EXPECT_TRUE(m.frames[1].scripts.empty());
}

TEST(SwfMovie, EveryTruncationIsRejected)
{
    Bytes b = handMadeMovie();
    // Tries every prefix from 0 bytes up to one byte short of the End tag. Each must fail with a
    // non-empty error.
    for (std::size_t n = 0; n < b.size(); ++n) {
        tarn::swf::Movie m;
        std::string error;
        EXPECT_FALSE(tarn::swf::readMovie(b.data(), n, m, error)) << "length " << n;
        EXPECT_FALSE(error.empty());
    }
}

struct BadInput {
    const char* what;
    Bytes bytes;
    const char* errorPart;
};

void PrintTo(const BadInput& c, std::ostream* os)
{
    *os << c.what;
}

class BadInputs : public ::testing::TestWithParam<BadInput> { };

TEST_P(BadInputs, RejectedWithAReason)
{
    const BadInput& c = GetParam();
    tarn::swf::Movie m;
    tarn::swf::Header h;
    std::string error;
    EXPECT_FALSE(tarn::swf::readMovie(c.bytes.data(), c.bytes.size(), m, error));
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    std::string headerError;
    // readHeader is also checked only for inputs of at least 8 bytes that do not start with 'F'.
    // FWS cases such as "tag overrun" and "no end tag" have a readable header and fail only in
    // their tags.
    if (c.bytes.size() >= 8 && c.bytes[0] != 'F') {
        EXPECT_FALSE(tarn::swf::readHeader(c.bytes.data(), c.bytes.size(), h, headerError));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Garbage, BadInputs,
    ::testing::Values(
        BadInput {"empty", {}, "too short"},
        BadInput {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a SWF"},
        BadInput {"length below header", {'F', 'W', 'S', 9, 4, 0, 0, 0}, "smaller than the header"},
        BadInput {"length too large", {'F', 'W', 'S', 9, 0xff, 0xff, 0xff, 0x7f}, "too large"},
        BadInput {"lzma", {'Z', 'W', 'S', 13, 40, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, "LZMA"},
        BadInput {"zlib garbage", {'C', 'W', 'S', 9, 40, 0, 0, 0, 0xde, 0xad, 0xbe, 0xef, 1, 2, 3}, "corrupt"},
        // A valid zlib stream (of "x") that is far shorter than declared.
        BadInput {"zlib short",
                  {'C', 'W', 'S', 9, 40, 0, 0, 0, 0x78, 0x9c, 0xab, 0x00, 0x00, 0x00, 0x79, 0x00, 0x79},
                  "truncated"},
        // Header fine, then a tag claiming 0x7fffffff bytes.
        BadInput {
            "tag overrun",
            {'F', 'W', 'S', 9, 24, 0, 0, 0, 0x08, 0, 0, 0x0c, 1, 0, 0xbf, 0x00, 0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0},
            "runs past"},
        BadInput {"no end tag", {'F', 'W', 'S', 9, 16, 0, 0, 0, 0x08, 0, 0, 0x0c, 1, 0, 0x40, 0x00}, "End tag"}),
    [](const auto& info) {
        // gtest parameter names allow only letters, digits and underscores, so spaces in the
        // description become underscores.
        std::string n = info.param.what;
        for (char& ch : n)
            if (ch == ' ')
                ch = '_';
        return n;
    });

} // namespace
