/*
 * Checks the description-driven movie writer. parseDescription turns line-based text into a
 * MovieDescription, writeMovie turns that into movie bytes, and readMovie reads them back, so each
 * test can compare what was described with what came out. Cases cover hand-assembled bytes for the
 * smallest movie, frame-size field widths, compressed and uncompressed output, long script tags,
 * line-numbered parse errors, and ActionScript files compiled into a DoAction placed ahead of a
 * frame's script. As the error texts show, actions paths are joined onto the folder passed as
 * parseDescription's last argument.
 */
#include "movie_writer.h"
#include "as2c/compiler.h"
#include "swf/swf_movie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using tarn::moviewriter::MovieDescription;

// Parses a description the test expects to be valid. A parse error is reported through
// EXPECT_TRUE, but the test goes on with whatever was filled in, so later checks may fail as well.
MovieDescription parse(const std::string& text)
{
    MovieDescription described;
    std::string error;
    EXPECT_TRUE(tarn::moviewriter::parseDescription(text, described, error)) << error;
    return described;
}

// A 1-pixel width and height is 20 twips. Version 9 is written uncompressed, and the length byte
// 0x14 covers the whole 20-byte movie.
TEST(MovieWriter, SmallestMovieMatchesHandAssembledBytes)
{
    // RECT nbits 6 (0..20 twips both ways), 12 fps, 1 frame, ShowFrame, End.
    const std::vector<std::uint8_t> expected = {0x46, 0x57, 0x53, 0x09, 0x14, 0x00, 0x00, 0x00, 0x30, 0x0a,
                                                0x00, 0xa0, 0x00, 0x0c, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00};
    EXPECT_EQ(tarn::moviewriter::writeMovie(parse("version 9\nsize 1 1\nrate 12\n")), expected);
}

TEST(MovieWriter, SizeBitsWidenTheFrameSizeFields)
{
    // The same movie with 31-bit fields: 5 + 4 x 31 bits in 17 bytes.
    const std::vector<std::uint8_t> expected = {0x46, 0x57, 0x53, 0x09, 0x21, 0x00, 0x00, 0x00, 0xf8, 0x00, 0x00,
                                                0x00, 0x00, 0x00, 0x00, 0x02, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                0x00, 0x0a, 0x00, 0x00, 0x0c, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00};
    // 5 + 4 x 31 = 129 bits round up to 17 bytes, 13 more than the 4-byte field of the smallest
    // movie, so the length becomes 33 (0x21).
    EXPECT_EQ(tarn::moviewriter::writeMovie(parse("version 9\nsize 1 1\nsizebits 31\nrate 12\n")), expected);
    // Fewer bits than the size needs give the fields it needs.
    EXPECT_EQ(tarn::moviewriter::writeMovie(parse("version 9\nsize 1 1\nsizebits 2\nrate 12\n")),
              tarn::moviewriter::writeMovie(parse("version 9\nsize 1 1\nrate 12\n")));
}

class WrittenMovies : public ::testing::TestWithParam<const char*> { };

// Compression comes from the parameter. Every other line of the description is the same for both
// runs.
TEST_P(WrittenMovies, ReaderGetsBackWhatWasDescribed)
{
    // Exercises a comment line, indented script lines under the frame they follow, a frame with no
    // label or script, and a labelled last frame.
    const std::string description = std::string("compress ") + GetParam() +
                                    "\n"
                                    "# a comment\n"
                                    "version 10\n"
                                    "size 640 480\n"
                                    "rate 29.97\n"
                                    "background #336699\n"
                                    "attributes as3 network\n"
                                    "frame start\n"
                                    "  script call \"a.b\" \"x\"\n"
                                    "  script wait frames 2\n"
                                    "frame\n"
                                    "frame end\n"
                                    "  script stop\n";
    std::vector<std::uint8_t> bytes = tarn::moviewriter::writeMovie(parse(description));
    // Byte 0 tells the two forms apart: 'C' for zlib, 'F' for none.
    ASSERT_EQ(bytes[0], std::string(GetParam()) == "zlib" ? 'C' : 'F');

    tarn::swf::Movie m;
    std::string error;
    ASSERT_TRUE(tarn::swf::readMovie(bytes.data(), bytes.size(), m, error)) << error;
    EXPECT_EQ(m.header.version, 10);
    EXPECT_EQ(m.header.widthPixels(), 640);
    EXPECT_EQ(m.header.heightPixels(), 480);
    // Frame rate is 8.8 fixed point: 29.97 * 256 = 7672.32, kept as 7672.
    EXPECT_EQ(m.header.frameRate, 7672); // 29.97 * 256, rounded
    EXPECT_EQ(m.header.frameCount, 3);
    EXPECT_EQ(*m.backgroundColor, 0x336699u);
    EXPECT_EQ(*m.fileAttributes, 0x09u);
    ASSERT_EQ(m.frames.size(), 3u);
    EXPECT_EQ(m.frames[0].label, "start");
    ASSERT_EQ(m.frames[0].scripts.size(), 1u);
    // The script lines are joined, each followed by a newline and stripped of its indent, into one
    // script string per frame.
    EXPECT_EQ(m.frames[0].scripts[0], "call \"a.b\" \"x\"\nwait frames 2\n");
    // The middle frame named no script, so none is read back.
    EXPECT_TRUE(m.frames[1].scripts.empty());
    EXPECT_EQ(m.frames[2].label, "end");
    EXPECT_EQ(m.frames[2].scripts[0], "stop\n");

    // readHeader alone must agree with the full reader on length and frame count, for compressed
    // movies as well.
    tarn::swf::Header h;
    ASSERT_TRUE(tarn::swf::readHeader(bytes.data(), bytes.size(), h, error)) << error;
    EXPECT_EQ(h.fileLength, m.header.fileLength);
    EXPECT_EQ(h.frameCount, 3);
}

// Runs the round trip once for each compress setting.
INSTANTIATE_TEST_SUITE_P(Compression, WrittenMovies, ::testing::Values("none", "zlib"));

TEST(MovieWriter, LongScriptUsesTheLongTagForm)
{
    MovieDescription described = parse("frame\n");
    // A 300-byte line plus its newline is far past the 62 bytes a short tag header allows, so the
    // script tag needs the long form. The reader must still recover the text exactly.
    described.frames[0].scriptLines.push_back(std::string(300, 'x'));
    std::vector<std::uint8_t> bytes = tarn::moviewriter::writeMovie(described);
    tarn::swf::Movie m;
    std::string error;
    ASSERT_TRUE(tarn::swf::readMovie(bytes.data(), bytes.size(), m, error)) << error;
    EXPECT_EQ(m.frames[0].scripts[0], std::string(300, 'x') + "\n");
}

struct BadDescription {
    const char* text;
    const char* error;
};

// gtest calls this to print a parameter in failure output. The expected error text is enough to
// tell the cases apart.
void PrintTo(const BadDescription& d, std::ostream* os)
{
    *os << d.error;
}

class BadDescriptions : public ::testing::TestWithParam<BadDescription> { };

TEST_P(BadDescriptions, NameTheLine)
{
    MovieDescription described;
    std::string error;
    EXPECT_FALSE(tarn::moviewriter::parseDescription(GetParam().text, described, error));
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Errors, BadDescriptions,
                         ::testing::Values(BadDescription {"version 0\n", "line 1: version must be 1 to 255"},
                                           BadDescription {"\nsize 10\n", "line 2: size wants two pixel counts"},
                                           BadDescription {"rate fast\n", "line 1: rate must be 0 to 255.99"},
                                           BadDescription {"sizebits 32\n", "line 1: sizebits must be 1 to 31"},
                                           BadDescription {"background 123\n", "line 1: background wants #RRGGBB"},
                                           BadDescription {"attributes as2\n", "line 1: unknown attribute 'as2'"},
                                           BadDescription {"compress lzma\n", "line 1: compress wants zlib or none"},
                                           BadDescription {"# c\nframes 3\n", "line 2: unknown directive 'frames'"}));

// "actions" compiles an ActionScript file from the description's folder into
// a DoAction that comes before the frame's script tag.
TEST(MovieWriter, ActionsBecomeADoActionBeforeTheScript)
{
    MovieDescription described;
    std::string error;
    // The last argument is the folder the actions path is read relative to.
    ASSERT_TRUE(tarn::moviewriter::parseDescription("version 8\nframe\nactions as2/strings.as\nscript stop\n",
                                                    described, error, TARN_TEST_DATA))
        << error;
    std::ifstream in(TARN_TEST_DATA "/as2/strings.as", std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Compiling the same file directly gives the bytes the writer must have stored. The file name
    // passed here differs from the writer's path, and the bytes must still be equal.
    const tarn::as2c::CompileResult compiled = tarn::as2c::compile(source, "strings.as");
    ASSERT_TRUE(compiled.ok());
    ASSERT_EQ(described.frames.size(), 1u);
    ASSERT_EQ(described.frames[0].actions.size(), 1u);
    EXPECT_EQ(described.frames[0].actions[0], compiled.actions);

    const std::vector<std::uint8_t> bytes = tarn::moviewriter::writeMovie(described);
    // Wraps the expected actions in a DoAction tag, so finding it in the movie also checks the
    // writer's tag header.
    const std::vector<std::uint8_t> tag = tarn::as2c::doActionTag(compiled.actions);
    const std::string script = "stop\n";
    // Both are located by search, so the DoAction must come before the script text in the frame.
    auto doAction = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    auto scriptAt = std::search(bytes.begin(), bytes.end(), script.begin(), script.end());
    ASSERT_NE(doAction, bytes.end());
    ASSERT_NE(scriptAt, bytes.end());
    EXPECT_LT(doAction, scriptAt);
    tarn::swf::Movie m;
    ASSERT_TRUE(tarn::swf::readMovie(bytes.data(), bytes.size(), m, error)) << error;
    ASSERT_EQ(m.frames.size(), 1u);
    // The reader flags the DoAction but does not list it among the scripts, so only "stop\n"
    // remains.
    EXPECT_TRUE(m.frames[0].hasDoAction);
    EXPECT_EQ(m.frames[0].scripts, std::vector<std::string> {script});
}

class BadActions : public ::testing::TestWithParam<BadDescription> { };

TEST_P(BadActions, NameTheLine)
{
    MovieDescription described;
    std::string error;
    // Like BadDescriptions, but with a base folder, so the errors name files joined onto it.
    EXPECT_FALSE(tarn::moviewriter::parseDescription(GetParam().text, described, error, TARN_TEST_DATA));
    EXPECT_EQ(error, GetParam().error);
}

// A compile error is passed on whole, as the compiler's file:line:column diagnostic, after the
// description's own line prefix.
INSTANTIATE_TEST_SUITE_P(
    Errors, BadActions,
    ::testing::Values(
        BadDescription {"version 8\nactions\n", "line 2: actions wants an ActionScript file"},
        BadDescription {"version 8\nactions none.as\n", "line 2: cannot read " TARN_TEST_DATA "/none.as"},
        BadDescription {"version 8\nactions movies/broken.as\n",
                        "line 2: " TARN_TEST_DATA "/movies/broken.as:3:9: error: unexpected character '@'"},
        // DefineFunction2 and Try need version 7.
        BadDescription {"version 6\nactions as2/strings.as\n", "line 2: actions need version 7 or later"}));

#ifdef TARN_BUILT_SAMPLE_MOVIE
// The tool itself, run by the build on tests/data/movies/sample.txt.
TEST(MovieWriter, ToolWroteTheSampleMovieAtBuildTime)
{
    // Compiled only when the build defines the path. The bytes come from the tool run on the
    // sample description, so the expected values follow that file.
    std::ifstream in(TARN_BUILT_SAMPLE_MOVIE, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 8u);
    // Expected to be compressed, so byte 0 is 'C'.
    EXPECT_EQ(bytes[0], 'C');
    tarn::swf::Movie m;
    std::string error;
    ASSERT_TRUE(tarn::swf::readMovie(bytes.data(), bytes.size(), m, error)) << error;
    EXPECT_EQ(m.header.version, 9);
    EXPECT_EQ(m.header.widthPixels(), 320);
    EXPECT_EQ(m.header.heightPixels(), 240);
    EXPECT_EQ(*m.backgroundColor, 0x204060u);
    EXPECT_EQ(*m.fileAttributes, 0x01u);
    ASSERT_EQ(m.frames.size(), 1u);
    EXPECT_EQ(m.frames[0].label, "intro");
    EXPECT_EQ(m.frames[0].scripts[0], "trace \"hello from a built movie\"\nstop\n");
}
#endif

} // namespace
