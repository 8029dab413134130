// The bootstrap movie carried as BIN/137, as the build wrote it from
// src/resources/bootstrap.txt and bootstrap.as.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "swf/swf_movie.h"
#include "support/files.h"

namespace {

TEST(BootstrapMovie, CarriesItsTwoScriptsAndThePlaceholderOnce)
{
    const std::string movie = tarn::test::readText(TARN_BUILT_BOOTSTRAP_MOVIE);
    ASSERT_GE(movie.size(), 8u);

    // An uncompressed movie for version 8 players, so that the program can
    // patch the form index into its bytes.
    EXPECT_EQ(movie.substr(0, 3), "FWS");
    EXPECT_EQ(movie[3], 8);

    // The placeholder is there exactly once, as six consecutive bytes, right
    // after the prefix by which the stand-in's script finds it.
    const std::string placeholder = "!}id}!";
    const std::size_t first = movie.find(placeholder);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(movie.find(placeholder, first + 1), std::string::npos);
    EXPECT_EQ(movie.find("tarnform="), first - 9);

    // One frame: the ActionScript for real players and the stand-in's script.
    tarn::swf::Movie m;
    std::string error;
    ASSERT_TRUE(tarn::swf::readMovie(reinterpret_cast<const std::uint8_t*>(movie.data()), movie.size(), m, error))
        << error;
    ASSERT_EQ(m.frames.size(), 1u);
    EXPECT_TRUE(m.frames[0].hasDoAction);
    ASSERT_EQ(m.frames[0].scripts.size(), 1u);
    EXPECT_NE(m.frames[0].scripts[0].find("find form"), std::string::npos);
}

} // namespace
