#include "settings/setting_value.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include "support/files.h"

namespace tarn {
namespace {

using namespace std::string_view_literals;

// The lowercase hex in tests/data/setting_value/<name>.hex, written by
// make_fixtures.sh from the openssl command line and Node.js.
std::string readFixture(const std::string& name)
{
    const std::string path = std::string(TARN_TEST_DATA) + "/setting_value/" + name + ".hex";
    std::ifstream in(path);
    std::string hex;
    in >> hex;
    if (hex.empty() || hex.size() % 16 != 0)
        ADD_FAILURE() << "cannot read " << path;
    return hex;
}

std::vector<std::uint8_t> fromHex(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

const struct {
    const char* fixture;
    std::u16string_view text;
} kKnownAnswers[] = {
    {"a", u"a"},
    {"abc", u"abc"},
    {"abcd", u"abcd"},
    {"hello", u"Hello, world"},
    {"greeting", u"Gr\u00FC\u00DFe \u20AC"},
    {"clef", u"\U0001D11E clef"},
};

TEST(SettingValue, MatchesKnownAnswers)
{
    for (const auto& k : kKnownAnswers) {
        SCOPED_TRACE(k.fixture);
        const std::string expected = readFixture(k.fixture);

        SettingValue written;
        written.setText(k.text);
        EXPECT_EQ(test::hex(written.enciphered()), expected);

        SettingValue read;
        EXPECT_TRUE(read.setEnciphered(fromHex(expected)));
        EXPECT_EQ(read.getText(), k.text);
    }
}

TEST(SettingValue, SizeIsTextAndTerminatorRoundedUpToEight)
{
    const struct {
        std::u16string_view text;
        std::size_t size;
    } cases[] = {
        {u"abc", 8}, {u"abcd", 16}, {u"abcdefg", 16}, {u"abcdefgh", 24}, {u"\U0001D11E", 8}, // two UTF-16 units
    };
    for (const auto& c : cases) {
        SettingValue value;
        value.setText(c.text);
        EXPECT_EQ(value.size(), c.size) << c.text.size() << " units";
    }
}

TEST(SettingValue, RoundTrips)
{
    const struct {
        std::u16string_view set, get;
    } cases[] = {
        {u"\u0100\u4E00\u0001", u"\u0100\u4E00\u0001"}, // zero bytes inside non-zero characters
        {u"\U0010FFFF\U0001F600", u"\U0010FFFF\U0001F600"},
        {u"lone \xD800 surrogate", u"lone \xD800 surrogate"},
        {u"ab\0cd"sv, u"ab"}, // ends at the first zero character
    };
    for (const auto& c : cases) {
        SettingValue value;
        value.setText(c.set);
        EXPECT_EQ(value.getText(), c.get);
    }

    const std::u16string longText(1000, u'\u00E9');
    SettingValue value;
    value.setText(longText);
    EXPECT_EQ(value.size(), 2008u);
    EXPECT_EQ(value.getText(), longText);
}

TEST(SettingValue, EmptyTextKeepsPreviousValue)
{
    SettingValue value;
    value.setText(u"");
    EXPECT_EQ(value.size(), 0u);
    EXPECT_EQ(value.getText(), u"");

    value.setText(u"abcdefgh");
    const std::vector<std::uint8_t> before = value.enciphered();
    value.setText(u"");
    EXPECT_EQ(value.enciphered(), before);
    EXPECT_EQ(value.getText(), u"abcdefgh");

    value.setText(u"a");
    EXPECT_EQ(value.size(), 8u);
    EXPECT_EQ(value.getText(), u"a");
}

TEST(SettingValue, SetEncipheredTakesWholeBlocksOnly)
{
    SettingValue value;
    value.setText(u"kept");
    const std::vector<std::uint8_t> before = value.enciphered();
    for (std::size_t size : {1u, 7u, 9u, 15u}) {
        EXPECT_FALSE(value.setEnciphered(std::vector<std::uint8_t>(size, 0x5A))) << size;
        EXPECT_EQ(value.enciphered(), before) << size;
    }

    EXPECT_TRUE(value.setEnciphered({}));
    EXPECT_EQ(value.size(), 0u);
    EXPECT_EQ(value.getText(), u"");
}

TEST(SettingValue, DataWithoutTerminatorReadsToEndOfBlock)
{
    // CBC enciphers a prefix independently of what follows, so the first 16
    // bytes of "abcdefgh"'s 24 are those 8 characters with no zero after them.
    SettingValue full;
    full.setText(u"abcdefgh");
    std::vector<std::uint8_t> bytes = full.enciphered();
    bytes.resize(16);

    SettingValue cut;
    ASSERT_TRUE(cut.setEnciphered(bytes));
    EXPECT_EQ(cut.getText(), u"abcdefgh");
}

} // namespace
} // namespace tarn
