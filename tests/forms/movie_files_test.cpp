#include "forms/movie_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarn {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

TEST(BootstrapCopy, TheFirstPlaceholderTakesTheIndex)
{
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
        EXPECT_EQ(stampFormIndex(movie, c.index), c.stamped);
        EXPECT_EQ(movie, bytes(c.after));
    }
}

TEST(BootstrapCopy, FilesAreNumberedFromOne)
{
    EXPECT_EQ(bootstrapCopyName(0), u"~swd1.swf");
    EXPECT_EQ(formMovieName(0), u"~swd1.dat");
    EXPECT_EQ(formMovieName(11), u"~swd12.dat");
}

TEST(ResourcePaths, ResolveAgainstTheWorkingDirectory)
{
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

} // namespace
} // namespace tarn
