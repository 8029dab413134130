/*
 * Checks the UTF-8/UTF-16 codec, the split, join and replaceAll string helpers, and the
 * conversions that follow the C library's LC_CTYPE locale. Each test walks a table of cases, and
 * SCOPED_TRACE names the row that failed. utf8ToWide reports bad input by returning false and must
 * leave its output exactly as it found it, while wideToUtf8 turns an unpaired surrogate into the
 * replacement character. The multibyte tests switch LC_CTYPE through a scoped guard that puts the
 * previous locale back. Tests that need a locale the machine lacks are skipped.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace tarn {
namespace {

using namespace std::string_view_literals;

// Well-formed UTF-8 and its UTF-16, checked in both directions; the rows sit
// on the boundaries between sequence lengths.
struct CodecCase {
    std::string_view utf8;
    std::u16string_view utf16;
};

// The rows sit at the edges of each sequence length: U+7FF is the largest two-byte value and U+800
// the smallest three-byte one, U+D7FF and U+E000 sit on either side of the surrogate range, and F4
// 8F BF BF is U+10FFFF, the last code point, which is DBFF DFFF in UTF-16. The row with an
// embedded NUL checks that lengths come from the view and not from a terminator.
const CodecCase kCodecCases[] = {
    {"plain ascii"sv, u"plain ascii"sv},
    {"a\0b"sv, u"a\0b"sv},
    {"\x7F"sv, u"\x7F"sv},
    {"\xC2\x80"sv, u"\x80"sv},
    {"\xDF\xBF"sv, u"\x7FF"sv},
    {"\xE0\xA0\x80"sv, u"\x800"sv},
    {"\xED\x9F\xBF"sv, u"\xD7FF"sv},
    {"\xEE\x80\x80"sv, u"\xE000"sv},
    {"\xEF\xBF\xBF"sv, u"\xFFFF"sv},
    {"\xF0\x90\x80\x80"sv, u"\xD800\xDC00"sv},
    {"\xF4\x8F\xBF\xBF"sv, u"\xDBFF\xDFFF"sv},
    {"Gr\xC3\xBC\xC3\x9F"
     "e \xE2\x82\xAC \xF0\x9D\x84\x9E"sv,
     u"Gr\u00FC\u00DFe \u20AC \U0001D11E"sv},
};

TEST(Utf8, ConvertsBothWays)
{
    for (const auto& c : kCodecCases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.utf8)));
        // The output starts out non-empty, so a passing row shows that conversion replaces the
        // content rather than appending to it.
        std::u16string wide = u"previous";
        EXPECT_TRUE(utf8ToWide(c.utf8, wide));
        EXPECT_EQ(wide, c.utf16);
        // The same row is converted back, so both directions are checked on identical data.
        EXPECT_EQ(wideToUtf8(c.utf16), c.utf8);
    }
}

TEST(Utf8, RejectsMalformedInputAndKeepsOutput)
{
    // An overlong form spends more bytes than its code point needs: C0 80 writes NUL in two bytes,
    // and E0 9F BF writes U+7FF in three bytes where two would do.
    const std::string_view cases[] = {
        "\x80"sv, // continuation byte without a lead
        "a\xBF"sv, // ... after valid text
        "\xC0\x80"sv, // overlong NUL
        "\xC1\xBF"sv, // overlong U+007F
        "\xE0\x9F\xBF"sv, // overlong U+07FF
        "\xF0\x8F\xBF\xBF"sv, // overlong U+FFFF
        "\xED\xA0\x80"sv, // encoded high surrogate
        "\xED\xBF\xBF"sv, // encoded low surrogate
        "\xED\xA0\xBD\xED\xB8\x80"sv, // surrogate pair encoded separately
        "\xF4\x90\x80\x80"sv, // U+110000
        "\xF5\x80\x80\x80"sv, // lead byte beyond the range
        "\xFF"sv,
        "\xC3"sv, // truncated at the end
        "\xE2\x82"sv,
        "ok\xF0\x9F\x98"sv,
        "\xC3"
        "A"sv, // lead byte followed by ASCII
        "\xE2\x82"
        "A"sv,
    };
    for (auto bytes : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
        std::u16string wide = u"previous";
        EXPECT_FALSE(utf8ToWide(bytes, wide));
        // The output is still "previous", so nothing may be written until the whole input has been
        // validated.
        EXPECT_EQ(wide, u"previous");
    }
}

TEST(Utf8, EmptyInputSucceedsAndKeepsOutput)
{
    std::u16string wide = u"previous";
    // Empty input counts as success, yet the output keeps its old content instead of being
    // cleared.
    EXPECT_TRUE(utf8ToWide("", wide));
    EXPECT_EQ(wide, u"previous");
}

TEST(Utf8, UnpairedSurrogatesBecomeReplacementCharacter)
{
    // EF BF BD is U+FFFD in UTF-8. Each lone surrogate becomes one of these, and so does each half
    // of a pair written in the wrong order.
    const CodecCase cases[] = {
        {"\xEF\xBF\xBD"sv, u"\xD800"sv},
        {"\xEF\xBF\xBDx"sv, u"\xDC00x"sv},
        {"\xEF\xBF\xBD\xEF\xBF\xBD"sv, u"\xDC00\xD800"sv}, // reversed pair
        {"a\xEF\xBF\xBD"sv, u"a\xDBFF"sv}, // high at the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.utf8)));
        EXPECT_EQ(wideToUtf8(c.utf16), c.utf8);
    }
}

struct SplitCase {
    std::u16string_view text;
    std::u16string_view delimiter;
    std::vector<std::u16string> pieces;
    // The value split is expected to return: true only when the delimiter was found, that is, when
    // there are at least two pieces.
    bool several;
};

TEST(Split, FollowsDelimiters)
{
    // In "aaa" split at "aa", the match at 0 uses up two characters, which leaves "" and "a", so
    // matches do not overlap. An empty delimiter gives back the whole text as a single piece and
    // returns false.
    const SplitCase cases[] = {
        {u"a,b,c", u",", {u"a", u"b", u"c"}, true},
        {u"a,,b", u",", {u"a", u"", u"b"}, true},
        {u"a,b,", u",", {u"a", u"b", u""}, true},
        {u",a", u",", {u"", u"a"}, true},
        {u",", u",", {u"", u""}, true},
        {u"a<>b<>", u"<>", {u"a", u"b", u""}, true},
        {u"aaa", u"aa", {u"", u"a"}, true},
        {u"abc", u",", {u"abc"}, false},
        {u"", u",", {u""}, false},
        {u"a,b", u"", {u"a,b"}, false},
        {u"", u"", {u""}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.text) + " split at '" + wideToUtf8(c.delimiter) + "'");
        // Left-over content in out must be replaced by the pieces, not added to.
        std::vector<std::u16string> out {u"left over"};
        EXPECT_EQ(split(c.text, c.delimiter, out), c.several);
        EXPECT_EQ(out, c.pieces);
        // Joining the pieces with the same delimiter must rebuild the original text. This is
        // checked only when there is a delimiter.
        if (!c.delimiter.empty()) {
            EXPECT_EQ(join(out, c.delimiter), c.text);
        }
    }
}

TEST(Split, TextMayViewIntoOutput)
{
    // Long enough to live on the heap, where a dangling view shows.
    std::vector<std::u16string> out {u"first piece;second piece"};
    // The text is a view into out[0], which split itself overwrites, so split must finish reading
    // before it replaces out.
    EXPECT_TRUE(split(out[0], u";", out));
    EXPECT_EQ(out, (std::vector<std::u16string> {u"first piece", u"second piece"}));
}

TEST(Join, PutsSeparatorBetweenNeighbours)
{
    // An empty list and a list holding one empty piece both join to "", and a separator goes only
    // between neighbouring pieces.
    const struct {
        std::vector<std::u16string> pieces;
        std::u16string_view separator;
        std::u16string_view expected;
    } cases[] = {
        {{}, u",", u""},
        {{u"a"}, u",", u"a"},
        {{u""}, u",", u""},
        {{u"a", u"", u"b"}, u", ", u"a, , b"},
        {{u"a", u"b"}, u"", u"ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.expected));
        EXPECT_EQ(join(c.pieces, c.separator), c.expected);
    }
}

// In "aXa" the replacement "aa" contains the search text. Scanning must resume after each inserted
// replacement, or the inserted text would be found and replaced again.
TEST(ReplaceAll, ReplacesEveryOccurrenceOnce)
{
    const struct {
        std::u16string_view text, search, replacement, expected;
    } cases[] = {
        {u"a.b.c", u".", u"::", u"a::b::c"}, {u"aXa", u"a", u"aa", u"aaXaa"}, // replacement holds the search text
        {u"aaa", u"aa", u"b", u"ba"}, // occurrences do not overlap
        {u"a--b--", u"--", u"", u"ab"},      {u"abc", u"abc", u"x", u"x"},
        {u"abc", u"d", u"x", u"abc"},        {u"", u"a", u"x", u""},
        {u"abc", u"", u"x", u"abc"}, // empty search: unchanged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.text) + ": '" + wideToUtf8(c.search) + "' -> '" + wideToUtf8(c.replacement) + "'");
        std::u16string text(c.text);
        replaceAll(text, c.search, c.replacement);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(ReplaceAll, SearchAndReplacementMayViewIntoText)
{
    // Long enough to live on the heap, where a dangling view shows.
    std::u16string text = u"0123456789+0123456789";
    const std::u16string_view view(text);
    // Both the search "+" and the replacement, the first ten digits, are views into text while it
    // changes. The result is the digits three times over, 30 characters.
    replaceAll(text, view.substr(10, 1), view.substr(0, 10));
    EXPECT_EQ(text, u"012345678901234567890123456789");
}

// Sets LC_CTYPE for one test and restores it afterwards.
class CtypeLocale {
public:
    // Tries each name in turn and stops at the first one setlocale accepts. saved_ is a copy
    // because the string setlocale returns may be overwritten by a later call.
    explicit CtypeLocale(std::initializer_list<const char*> names)
        : saved_(std::setlocale(LC_CTYPE, nullptr))
    {
        for (const char* name : names) {
            if (std::setlocale(LC_CTYPE, name)) {
                active_ = true;
                break;
            }
        }
    }
    // Puts the saved locale back even when no candidate was accepted.
    ~CtypeLocale() { std::setlocale(LC_CTYPE, saved_.c_str()); }
    bool active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};

TEST(Multibyte, ClassicLocale)
{
    CtypeLocale locale({"C"});
    ASSERT_TRUE(locale.active());

    EXPECT_EQ(multibyteToWide("plain text"), u"plain text");
    // The narrow input is read as a C string, so it ends at the NUL and only "ab" comes out.
    EXPECT_EQ(multibyteToWide("ab\0cd"), u"ab");
    EXPECT_EQ(multibyteToWide(""), u"");
    EXPECT_EQ(multibyteToWide(nullptr), std::nullopt);

    EXPECT_EQ(wideToMultibyte(u"plain text"), "plain text");
    // Here the view does hold the NUL and "cd", yet the result is still "ab".
    EXPECT_EQ(wideToMultibyte(u"ab\0cd"sv), "ab");
    EXPECT_EQ(wideToMultibyte(u""), "");
    // The euro sign has no representation in the C locale, so there is no result at all rather
    // than partial text.
    EXPECT_EQ(wideToMultibyte(u"price \u20AC"), std::nullopt); // not in the locale
}

TEST(Multibyte, Utf8Locale)
{
    CtypeLocale locale({"C.UTF-8", "C.utf8", "en_US.UTF-8", ".UTF-8"});
    if (!locale.active())
        GTEST_SKIP() << "no UTF-8 locale here";

    const CodecCase cases[] = {
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC"sv,
         u"Gr\u00FC\u00DFe \u20AC"sv},
        {"\xF0\x9D\x84\x9E clef"sv, u"\U0001D11E clef"sv},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.utf8)));
        EXPECT_EQ(multibyteToWide(std::string(c.utf8).c_str()), c.utf16);
        EXPECT_EQ(wideToMultibyte(c.utf16), c.utf8);
    }
    // C3 must be followed by a continuation byte. '(' is not one, so the sequence is invalid and
    // the result is nullopt.
    EXPECT_EQ(multibyteToWide("ok\xC3("), std::nullopt);
    EXPECT_EQ(multibyteToWide("\xFF"), std::nullopt);
    // The lone-surrogate checks run only when wchar_t is wider than char16_t.
    if constexpr (sizeof(wchar_t) > sizeof(char16_t)) {
        EXPECT_EQ(wideToMultibyte(u"a\xD800"), std::nullopt);
        EXPECT_EQ(wideToMultibyte(u"\xDC00\xD800"), std::nullopt);
    }
}

TEST(Multibyte, SingleByteCodePage)
{
    CtypeLocale locale({".1252", "English_United States.1252", "en_US.CP1252"});
    if (!locale.active())
        GTEST_SKIP() << "no Windows-1252 locale here";

    // In code page 1252, byte 0x80 is the euro sign and byte 0xE9 is é.
    EXPECT_EQ(multibyteToWide("\x80 caf\xE9"), u"\u20AC caf\u00E9");
    EXPECT_EQ(wideToMultibyte(u"\u20AC caf\u00E9"), "\x80 caf\xE9");
}

} // namespace
} // namespace tarn
