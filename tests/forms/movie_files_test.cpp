/*
 * Tests the helpers that prepare a form's movie files. stampFormIndex writes a form index, in
 * place, into the first placeholder of a bootstrap movie. bootstrapCopyName and formMovieName name
 * the copies, and resolveResourcePath maps app and file URLs onto disk paths. movieStage reads
 * size, frame rate and background colour from a movie, and stampStage writes such a stage into a
 * copy. The last two tests load the bootstrap movie the build wrote, stamp it, and read it back
 * with swf::readMovie to check that only the header, the background and the index changed.
 */
#include "forms/movie_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "swf/swf_movie.h"

namespace tarn {
namespace {

// Each char becomes one byte, so escapes such as \x08 in the test strings give single bytes.
std::vector<std::uint8_t> bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

TEST(BootstrapCopy, TheFirstPlaceholderTakesTheIndex)
{
    // The placeholder is replaced by the index as six zero-padded decimal digits, 42 giving
    // "000042", and only the first placeholder is touched. An index outside 0 to 999999 is
    // refused, since a seventh digit would change the movie's length. A truncated placeholder or
    // an empty movie is not stamped.
    const struct {
        std::string_view movie;
        std::int32_t index;
        bool stamped;
        std::string_view after;
    } cases[] = {
        {"FWS\x08..!}id}!..!}id}!", 0, true, "FWS\x08..000000..!}id}!"},
        {"!}id}!", 42, true, "000042"},
        {"x!}id}!", 999999, true, "x999999"},
        {"!}!}id}!", 7, true, "!}000007"}, // a partial match starts over
        {"!}id}", 1, false, "!}id}"},
        {"", 1, false, ""},
        {"!}id}!", 1000000, false, "!}id}!"}, // seven digits would move what follows
        {"!}id}!", -1, false, "!}id}!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.movie) + " #" + std::to_string(c.index));
        std::vector<std::uint8_t> movie = bytes(c.movie);
        // The result reports whether a placeholder was written; when it is false, the bytes are
        // left as they were.
        EXPECT_EQ(stampFormIndex(movie, c.index), c.stamped);
        EXPECT_EQ(movie, bytes(c.after));
    }
}

TEST(BootstrapCopy, FilesAreNumberedFromOne)
{
    // Index 0 gives file 1 and index 11 gives file 12, so names are the index plus one.
    EXPECT_EQ(bootstrapCopyName(0), u"~swd1.swf");
    EXPECT_EQ(formMovieName(0), u"~swd1.dat");
    EXPECT_EQ(formMovieName(11), u"~swd12.dat");
}

TEST(ResourcePaths, ResolveAgainstTheWorkingDirectory)
{
    // The host "app" maps onto the working directory, and the rest of an http path keeps its
    // forward slashes, while file URLs have theirs turned into backslashes. A trailing backslash
    // on the working directory is not doubled. A drive letter in a file URL makes the path
    // absolute and ignores the working directory. Plain paths, other hosts and an address too
    // short to hold the app host come back unchanged.
    const struct {
        std::u16string_view url, workingDirectory, path;
    } cases[] = {
        {u"http://app/media/a.png", u"C:\\work", u"C:\\work\\media/a.png"},
        {u"http://app/a.png", u"C:\\work\\", u"C:\\work\\a.png"},
        {u"file:///media/a.png", u"C:\\work", u"C:\\work\\media\\a.png"},
        {u"file://media/a.png", u"C:\\work", u"C:\\work\\media\\a.png"},
        {u"file://media/a.png", u"C:\\work\\", u"C:\\work\\media\\a.png"},
        {u"file:///D:/data/a.png", u"C:\\work", u"D:\\data\\a.png"},
        {u"file://D:/a.png", u"C:\\work", u"D:\\a.png"},
        {u"C:\\run\\~swd1.dat", u"C:\\work", u"C:\\run\\~swd1.dat"},
        {u"http://example.com/a.png", u"C:\\work", u"http://example.com/a.png"},
        {u"http://ap", u"C:\\work", u"http://ap"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
        EXPECT_EQ(resolveResourcePath(c.url, c.workingDirectory), c.path);
    }
}

// Reads two hex digits at a time; an odd last digit is dropped and an empty string gives no bytes.
std::vector<std::uint8_t> fromHex(std::string_view hex)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(std::uint8_t(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Movies assembled apart from the reader (Python's struct and zlib, a bit
// packer of its own).
TEST(MovieStages, AreReadFromTheHeaderAndTheBackgroundRecord)
{
    // Widths are in twentieths of a pixel, so 320 pixels become 6400, and the frame rate is held
    // as 8.8 fixed point, 0x0C00 for 12 fps and 0x0C80 for 12.5. With no background record the
    // colour defaults to 0xFFFFFF. Damaged tags past the header still give a stage, but a cut
    // header, no bytes, another file type or an LZMA movie give none.
    const struct {
        const char* what;
        const char* hex;
        std::optional<MovieStage> stage;
    } cases[] = {
        {"320 x 240 at 12 fps on #336699", "465753061d00000070000c8000009600000c0100430233669940000000",
         MovieStage {0, 6400, 0, 4800, 0x0C00, 0x336699}},
        {"compressed, 640 x 480 at 12.5 fps, no background",
         "4357530819000000789cab6060736060103ac0d0c0c3c800643100001983025e",
         MovieStage {0, 12800, 0, 9600, 0x0C80, 0xFFFFFF}},
        {"a corner left of and above the origin, on black", "465753071b000000567064738960001e0100430200000040000000",
         MovieStage {-200, 200, -100, 300, 0x1E00, 0x000000}},
        {"tags damaged past the header", "465753081700000060003e80001f400006010068006162",
         MovieStage {0, 2000, 0, 1000, 0x0600, 0xFFFFFF}},
        {"a header cut in the frame size", "465753081700000060003e80", std::nullopt},
        {"no movie", "", std::nullopt},
        {"not a movie", "4d5a90000300000004000000ffff0000b8000000", std::nullopt},
        {"an LZMA movie", "5a57530d40000000100000005d00000100", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(movieStage(fromHex(c.hex)), c.stage);
    }
}

// The bootstrap movie the build wrote, stamped for movies of other sizes and
// rates: read back, its header is the movie's, and nothing else moved.
TEST(BootstrapCopy, TakesTheStageOfTheFormsMovie)
{
    const std::vector<std::uint8_t> bootstrap = test::readFile(TARN_BUILT_BOOTSTRAP_MOVIE);
    ASSERT_GT(bootstrap.size(), 40u);
    swf::Movie original;
    std::string error;
    ASSERT_TRUE(swf::readMovie(bootstrap.data(), bootstrap.size(), original, error)) << error;
    // With every frame-size field 31 bits wide, any stage within range can be rewritten without
    // changing the movie's length, which the size check below relies on.
    ASSERT_EQ(bootstrap[8] >> 3, 31) << "the frame size is written with 31-bit fields";

    // The last stage holds the extremes of a signed 31-bit field, from -(1 << 30) up to (1 << 30)
    // - 1.
    const MovieStage stages[] = {
        {0, 6400, 0, 4800, 0x0C00, 0x336699},
        {0, 20 * 1920, 0, 20 * 1080, 0x3C00, 0x000000},
        {-200, 200, -100, 300, 0x0180, 0xFFFFFF},
        {0, 20, 0, 20, 0x0100, 0x010203},
        {0, (1 << 30) - 1, -(1 << 30), 0, 0xFFFF, 0xFFFFFF}, // the widest a field holds
    };
    for (const MovieStage& stage : stages) {
        SCOPED_TRACE(testing::Message() << stage.xMax << " x " << stage.yMax << " @ " << stage.frameRate);
        std::vector<std::uint8_t> copy = bootstrap;
        // The index is stamped before the stage, as for a real copy, and both steps must report
        // success.
        ASSERT_TRUE(stampFormIndex(copy, 3));
        ASSERT_TRUE(stampStage(copy, stage));
        ASSERT_EQ(copy.size(), bootstrap.size());
        swf::Movie stamped;
        ASSERT_TRUE(swf::readMovie(copy.data(), copy.size(), stamped, error)) << error;
        EXPECT_EQ(stamped.header.xMin, stage.xMin);
        EXPECT_EQ(stamped.header.xMax, stage.xMax);
        EXPECT_EQ(stamped.header.yMin, stage.yMin);
        EXPECT_EQ(stamped.header.yMax, stage.yMax);
        EXPECT_EQ(stamped.header.frameRate, stage.frameRate);
        EXPECT_EQ(stamped.header.frameCount, original.header.frameCount);
        // Frame count and file length come through unchanged, matching the unchanged byte count.
        EXPECT_EQ(stamped.header.fileLength, original.header.fileLength);
        EXPECT_EQ(stamped.backgroundColor, std::optional<std::uint32_t>(stage.background));
        ASSERT_EQ(stamped.frames.size(), original.frames.size());
        EXPECT_EQ(stamped.frames[0].scripts, original.frames[0].scripts);
        // movieStage reads back exactly what stampStage wrote, so the two agree on the layout.
        EXPECT_EQ(movieStage(copy), stage);

        // Beyond the header and the background record every byte is as it
        // was, but for the index.
        std::size_t differing = 0;
        for (std::size_t i = 29; i < copy.size(); ++i)
            differing += copy[i] != bootstrap[i];
        // The six digits of the stamped index take up part of this allowance.
        EXPECT_LE(differing, 6u + 3u);
    }
}

TEST(BootstrapCopy, AStageItCannotTakeLeavesItUnchanged)
{
    const std::vector<std::uint8_t> bootstrap = test::readFile(TARN_BUILT_BOOTSTRAP_MOVIE);
    ASSERT_GT(bootstrap.size(), 40u);
    const MovieStage stage {0, 6400, 0, 4800, 0x0C00, 0x336699};

    // The 320 x 240 movie from the stage test, whose frame size uses fields narrower than 31 bits.
    std::vector<std::uint8_t> narrow = fromHex("465753061d00000070000c8000009600000c0100430233669940000000");
    std::vector<std::uint8_t> compressed = bootstrap;
    // Only the first byte is changed, so the refusal rests on that byte alone; nothing is actually
    // compressed.
    compressed[0] = 'C';
    std::vector<std::uint8_t> noBackground =
        fromHex("4657530821000000f800000000000000000000000000000000000c010040000000");
    std::vector<std::uint8_t> cut(bootstrap.begin(), bootstrap.begin() + 20);
    const struct {
        const char* what;
        std::vector<std::uint8_t> copy;
        MovieStage stage;
    } cases[] = {
        {"a frame size of narrower fields", narrow, stage},
        {"a compressed copy", compressed, stage},
        {"no background record before the first frame", noBackground, stage},
        {"a copy cut in its header", cut, stage},
        {"a size wider than the fields", bootstrap, MovieStage {0, 1 << 30, 0, 4800, 0x0C00, 0}},
        {"a corner beyond the fields", bootstrap, MovieStage {-(1 << 30) - 1, 0, 0, 4800, 0x0C00, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> copy = c.copy;
        EXPECT_FALSE(stampStage(copy, c.stage));
        // Every refused case leaves the copy byte for byte as it was, so stampStage writes nothing
        // unless it can write everything.
        EXPECT_EQ(copy, c.copy);
    }
}

} // namespace
} // namespace tarn
