/*
 * Builds and recognises the virtual paths of memory-served movies: memoryMoviePath writes folder,
 * marker, decimal number and fixed name with backslashes, and parseMemoryPath finds the marker
 * anywhere in a text, so a prefix such as a URL scheme does not matter.
 */
#include "player/memory_path.h"

namespace tarn::player {

std::u16string memoryMoviePath(uint32_t number)
{
    std::u16string path(kMemoryFolder);
    path += kMemoryMarker;
    path += u'\\';
    // to_string gives only ASCII digits, so widening each char to char16_t is exact.
    for (char c : std::to_string(number))
        path += static_cast<char16_t>(c);
    path += u'\\';
    path += kMemoryMovieName;
    return path;
}

std::optional<MemoryPath> parseMemoryPath(std::u16string_view text)
{
    std::u16string slashed(text);
    // Backslashes become slashes so both directions parse alike, and the relative part comes back
    // with slashes.
    for (char16_t& c : slashed)
        if (c == u'\\')
            c = u'/';
    const size_t marker = slashed.find(kMemoryMarker);
    if (marker == std::u16string::npos)
        return std::nullopt;
    const size_t first = slashed.find(u'/', marker + kMemoryMarker.size());
    if (first == std::u16string::npos)
        return std::nullopt;
    const size_t second = slashed.find(u'/', first + 1);
    if (second == std::u16string::npos)
        return std::nullopt;

    const size_t digits = second - first - 1;
    // UINT32_MAX has 10 digits; e.g. 4294967296 passes this test but is refused below.
    if (digits == 0 || digits > 10)
        return std::nullopt;
    uint64_t number = 0;
    for (size_t i = first + 1; i < second; ++i) {
        const char16_t c = slashed[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        number = number * 10 + (c - u'0');
    }
    if (number > UINT32_MAX)
        return std::nullopt;
    return MemoryPath {static_cast<uint32_t>(number), slashed.substr(second + 1)};
}

bool memoryPathsMatch(std::u16string_view a, std::u16string_view b)
{
    std::optional<MemoryPath> pa = parseMemoryPath(a);
    std::optional<MemoryPath> pb = parseMemoryPath(b);
    // Parsed parts are compared, not texts, so the same path written with other slashes or another
    // prefix matches.
    if (pa && pb)
        return *pa == *pb;
    if (pa || pb)
        return false;
    return a == b;
}

} // namespace tarn::player
