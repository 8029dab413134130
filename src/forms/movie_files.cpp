/*
 * Prepares the files a form's movie is played from. movieStage reads the frame size, rate and
 * background of the form's movie. stampStage writes that stage into an uncompressed bootstrap copy
 * in place, and stampFormIndex writes the form index into it, both keeping its length. Both
 * stamping functions check everything before they write, so a false return leaves the buffer
 * untouched. The copies' names and the mapping of resource URLs to file paths are here as well.
 */
#include "forms/movie_files.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "swf/swf_movie.h"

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
    // Adding one in 64 bits keeps INT32_MAX from overflowing; index 0 gives "~swd1.swf".
    std::snprintf(text, sizeof text, pattern, static_cast<long long>(formIndex) + 1);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// The frame size of a bootstrap copy: 5 bits giving the field width, then
// four fields of 31 bits, 129 bits in 17 bytes after the 8-byte signature.
constexpr std::size_t kRectOffset = 8;
constexpr unsigned kRectFieldBits = 31;
// (5 + 124 + 7) / 8 = 17, so the rate sits at byte 25 and the tags start at byte 29.
constexpr std::size_t kRectBytes = (5 + 4 * kRectFieldBits + 7) / 8;
constexpr std::size_t kRateOffset = kRectOffset + kRectBytes;
constexpr std::size_t kTagsOffset = kRateOffset + 4; // rate, frame count

bool fitsField(std::int32_t value)
{
    // -2^30 to 2^30 - 1, the range of a signed 31-bit field.
    return value >= -(std::int32_t(1) << (kRectFieldBits - 1)) && value < (std::int32_t(1) << (kRectFieldBits - 1));
}

// The SetBackgroundColor body in the tags before the first ShowFrame, or
// npos.
std::size_t backgroundRecord(std::span<const std::uint8_t> movie)
{
    std::size_t at = kTagsOffset;
    while (at + 2 <= movie.size()) {
        const unsigned codeAndLength = unsigned(movie[at]) | unsigned(movie[at + 1]) << 8;
        // A tag header is a little-endian 16-bit word with the code in the top 10 bits and the
        // length in the low 6; a length of 0x3F means a 32-bit length follows.
        const unsigned code = codeAndLength >> 6;
        std::uint64_t length = codeAndLength & 0x3F;
        at += 2;
        if (length == 0x3F) {
            if (at + 4 > movie.size())
                return std::string::npos;
            length = std::uint64_t(movie[at]) | std::uint64_t(movie[at + 1]) << 8 | std::uint64_t(movie[at + 2]) << 16 |
                     std::uint64_t(movie[at + 3]) << 24;
            at += 4;
        }
        // The length is compared with what remains, so a huge length cannot wrap at + length.
        if (length > movie.size() - at)
            return std::string::npos;
        // Only a 3-byte RGB body can be overwritten in place.
        if (code == swf::kTagSetBackgroundColor)
            return length == 3 ? at : std::string::npos;
        if (code == swf::kTagShowFrame || code == swf::kTagEnd)
            return std::string::npos;
        at += std::size_t(length);
    }
    return std::string::npos;
}

} // namespace

std::optional<MovieStage> movieStage(std::span<const std::uint8_t> movie)
{
    swf::Header header;
    std::string error;
    // LZMA-compressed movies are not read, and their stage is nullopt.
    if (!swf::readHeader(movie.data(), movie.size(), header, error) || header.compression == swf::Compression::Lzma)
        return std::nullopt;
    MovieStage stage;
    stage.xMin = header.xMin;
    stage.xMax = header.xMax;
    stage.yMin = header.yMin;
    stage.yMax = header.yMax;
    stage.frameRate = header.frameRate;
    swf::Movie whole;
    // If the tags cannot be read, the stage keeps the header's values and the white default; the
    // colour's top byte is dropped.
    if (swf::readMovie(movie.data(), movie.size(), whole, error) && whole.backgroundColor)
        stage.background = *whole.backgroundColor & 0xFFFFFF;
    return stage;
}

bool stampStage(std::span<std::uint8_t> copy, const MovieStage& stage)
{
    // Only an uncompressed signature and a frame-size field width of exactly 31 bits are accepted,
    // so the new 17-byte rectangle fits exactly over the old one.
    if (copy.size() < kTagsOffset || copy[0] != 'F' || copy[1] != 'W' || copy[2] != 'S' ||
        (copy[kRectOffset] >> 3) != kRectFieldBits)
        return false;
    for (std::int32_t v : {stage.xMin, stage.xMax, stage.yMin, stage.yMax})
        if (!fitsField(v))
            return false;
    const std::size_t background = backgroundRecord(copy);
    if (background == std::string::npos)
        return false;

    std::uint8_t rect[kRectBytes] = {};
    std::size_t bit = 0;
    // Appends the low count bits of value, most significant first, at the shared bit position; a
    // negative coordinate is written as its 31-bit two's complement.
    auto push = [&](std::uint32_t value, unsigned count) {
        for (unsigned i = count; i-- > 0; ++bit)
            if ((value >> i) & 1u)
                rect[bit / 8] |= std::uint8_t(0x80u >> (bit % 8));
    };
    push(kRectFieldBits, 5);
    for (std::int32_t v : {stage.xMin, stage.xMax, stage.yMin, stage.yMax})
        push(std::uint32_t(v), kRectFieldBits);
    std::copy_n(rect, kRectBytes, copy.begin() + kRectOffset);
    // Little-endian 8.8, fraction byte first: 0x1E00 (30 frames a second) is written as 00 1E.
    copy[kRateOffset] = std::uint8_t(stage.frameRate);
    copy[kRateOffset + 1] = std::uint8_t(stage.frameRate >> 8);
    copy[background] = std::uint8_t(stage.background >> 16);
    copy[background + 1] = std::uint8_t(stage.background >> 8);
    copy[background + 2] = std::uint8_t(stage.background);
    return true;
}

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
    // With at most 999999, %.6d yields exactly six digits (42 becomes "000042"); only those six
    // bytes are copied, not the terminator.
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
