#include "forms/movie_files.h"

#include <algorithm>
#include <cstdio>

namespace tarn {

namespace {

constexpr std::u16string_view kFileScheme = u"file://";

bool namesDrive(std::u16string_view path)
{
    if (!path.empty() && path.front() == u'/')
        path.remove_prefix(1);
    return path.size() >= 2 && path[1] == u':' &&
           ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
}

std::u16string numbered(const char* pattern, std::int32_t formIndex)
{
    char text[32] = {};
    std::snprintf(text, sizeof text, pattern, static_cast<long long>(formIndex) + 1);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

} // namespace

bool stampFormIndex(std::span<std::uint8_t> movie, std::int32_t index)
{
    if (index < 0 || index > 999999)
        return false;
    const auto found =
        std::search(movie.begin(), movie.end(), kFormIndexPlaceholder.begin(), kFormIndexPlaceholder.end(),
                    [](std::uint8_t byte, char wanted) { return byte == static_cast<std::uint8_t>(wanted); });
    if (found == movie.end())
        return false;
    char digits[8] = {};
    std::snprintf(digits, sizeof digits, "%.6d", static_cast<int>(index));
    std::copy_n(digits, kFormIndexPlaceholder.size(), found);
    return true;
}

std::u16string bootstrapCopyName(std::int32_t formIndex)
{
    return numbered("~swd%lld.swf", formIndex);
}
std::u16string formMovieName(std::int32_t formIndex)
{
    return numbered("~swd%lld.dat", formIndex);
}

std::u16string resolveResourcePath(std::u16string_view url, std::u16string_view workingDirectory)
{
    std::u16string path(url);
    if (url.substr(0, kReservedUrlPrefix.size()) == kReservedUrlPrefix) {
        path = workingDirectory;
        if (path.empty() || path.back() != u'\\')
            path += u'\\';
        path += url.substr(kReservedUrlPrefix.size());
    }
    if (std::u16string_view(path).substr(0, kFileScheme.size()) == kFileScheme) {
        std::u16string_view rest = std::u16string_view(path).substr(kFileScheme.size());
        std::u16string resolved;
        if (namesDrive(rest)) {
            resolved = rest.front() == u'/' ? rest.substr(1) : rest;
        } else {
            resolved = workingDirectory;
            // "file://media/a.png" names the same file as "file:///media/a.png".
            if (!rest.empty() && rest.front() != u'/' && (resolved.empty() || resolved.back() != u'\\'))
                resolved += u'\\';
            resolved += rest;
        }
        std::replace(resolved.begin(), resolved.end(), u'/', u'\\');
        path = std::move(resolved);
    }
    return path;
}

} // namespace tarn
