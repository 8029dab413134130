/*
 * Checks the memory-path helpers against fixed tables: memoryMoviePath spells the path of a movie
 * held in memory under a number, parseMemoryPath splits a path holding the marker into that number
 * and a remainder, and memoryPathsMatch compares two paths. Each table row carries its own
 * expected answer, so a new case needs only a new row.
 */
#include "player/memory_path.h"

#include <gtest/gtest.h>

namespace tarn::player {
namespace {

// The marker is matched by case: the row in kParseCases that spells it in lower case must not
// parse.
#define MARKER u"D7BAED74924D435D84DB8A1E89E7AE3A"

TEST(MemoryPath, MoviePathSpelling)
{
    // The number is written in decimal without padding; 4294967295, the largest 32-bit unsigned
    // value, comes out in full.
    EXPECT_EQ(memoryMoviePath(100), u"Z:\\FromMemory\\" MARKER u"\\100\\4BC37A1F293B47169DBC8019C50075F5.swf");
    EXPECT_EQ(memoryMoviePath(4294967295u),
              u"Z:\\FromMemory\\" MARKER u"\\4294967295\\4BC37A1F293B47169DBC8019C50075F5.swf");
}

struct ParseCase {
    const char16_t* text;
    std::optional<MemoryPath> expected;
};

// Backslash and file-URL forms both parse, and backslashes in the remainder become slashes. The
// number must be non-empty, all digits and fit in 32 bits, so 4294967296 fails. A slash must
// follow it even when the remainder is empty, so ".../0/" parses and ".../100" does not.
const ParseCase kParseCases[] = {
    {u"Z:\\FromMemory\\" MARKER u"\\100\\4BC37A1F293B47169DBC8019C50075F5.swf",
     MemoryPath {100, u"4BC37A1F293B47169DBC8019C50075F5.swf"}},
    {u"file:///Z:/FromMemory/" MARKER u"/101/images/a.jpg", MemoryPath {101, u"images/a.jpg"}},
    {u"Z:\\FromMemory\\" MARKER u"\\7\\sub\\dir\\b.png", MemoryPath {7, u"sub/dir/b.png"}},
    {u"x/" MARKER u"/0/", MemoryPath {0, u""}},
    {u"x/" MARKER u"/4294967295/a", MemoryPath {4294967295u, u"a"}},
    {u"x/" MARKER u"/4294967296/a", std::nullopt},
    {u"x/" MARKER u"/12a/b", std::nullopt},
    {u"x/" MARKER u"//b", std::nullopt},
    {u"x/" MARKER u"/100", std::nullopt},
    {u"x/" MARKER, std::nullopt},
    {u"x/d7baed74924d435d84db8a1e89e7ae3a/100/a", std::nullopt},
    {u"C:\\movies\\intro.swf", std::nullopt},
    {u"", std::nullopt},
};

TEST(MemoryPath, Parse)
{
    for (const ParseCase& c : kParseCases) {
        // SCOPED_TRACE takes a narrow string, so each char16_t is cut to a char, which is enough
        // for these ASCII rows.
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        EXPECT_EQ(parseMemoryPath(c.text), c.expected);
    }
}

TEST(MemoryPath, Match)
{
    const struct {
        const char16_t* a;
        const char16_t* b;
        bool match;
    } cases[] = {
        {u"Z:\\FromMemory\\" MARKER u"\\100\\a.swf", u"file:///Z:/FromMemory/" MARKER u"/100/a.swf", true},
        {u"Z:\\FromMemory\\" MARKER u"\\100\\a.swf", u"Z:\\FromMemory\\" MARKER u"\\101\\a.swf", false},
        {u"Z:\\FromMemory\\" MARKER u"\\100\\a.swf", u"Z:\\FromMemory\\" MARKER u"\\100\\A.swf", false},
        {u"http://example.com/a.swf", u"http://example.com/a.swf", true},
        {u"http://example.com/a.swf", u"http://example.com/A.swf", false},
        {u"x/" MARKER u"/1/a", u"x/" MARKER u"/1/a/", false},
        {u"x/" MARKER u"/bad/a", u"x/" MARKER u"/bad/a", true},
        {u"x/" MARKER u"/1/a", u"a", false},
    };
    // Each pair is checked in both orders, so the result must not depend on argument order. The
    // rows show that parsed paths compare by number and case-sensitive remainder, while unparsable
    // paths such as ".../bad/a" and plain URLs compare as exact text.
    for (const auto& c : cases) {
        EXPECT_EQ(memoryPathsMatch(c.a, c.b), c.match);
        EXPECT_EQ(memoryPathsMatch(c.b, c.a), c.match);
    }
}

} // namespace
} // namespace tarn::player
