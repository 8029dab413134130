// The bootstrap movie carried as BIN/137 is committed both as its description
// and as the SWF written from it; the two must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "movie_writer.h"

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(BootstrapMovie, IsWhatTheWriterMakesOfItsDescription)
{
    const std::string description = readFile(TARN_RESOURCES_DIR "/bootstrap.txt");
    const std::string committed = readFile(TARN_RESOURCES_DIR "/bootstrap.swf");
    ASSERT_FALSE(description.empty());
    ASSERT_FALSE(committed.empty());

    tarn::moviewriter::MovieDescription described;
    std::string error;
    ASSERT_TRUE(tarn::moviewriter::parseDescription(description, described, error)) << error;
    const std::vector<std::uint8_t> written = tarn::moviewriter::writeMovie(described);
    EXPECT_EQ(std::string(written.begin(), written.end()), committed)
        << "bootstrap.swf is out of date: write it again from bootstrap.txt with tarn-moviewriter";

    // An uncompressed movie for version 8 players, so that the program can
    // patch the form index into its bytes.
    ASSERT_GE(committed.size(), 8u);
    EXPECT_EQ(committed.substr(0, 3), "FWS");
    EXPECT_EQ(committed[3], 8);

    // The placeholder is there exactly once, as six consecutive bytes.
    const std::string placeholder = "!}id}!";
    const std::size_t first = committed.find(placeholder);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(committed.find(placeholder, first + 1), std::string::npos);
}

} // namespace
