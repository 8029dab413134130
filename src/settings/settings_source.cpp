#include "settings/settings_source.h"

#include "settings/settings_codec.h"

#include <algorithm>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarn {

namespace {

constexpr std::size_t kReadAhead = 64 * 1024;

// A match needs all eight bytes, so only offsets up to size - 8 are tried.
// With SSE2, 64 offsets at a time are tested for the marker's first two
// bytes, which rarely follow each other in other data; the rest (and all of
// it without SSE2) goes through memchr for the first byte. Either way memcmp
// confirms the match.
std::optional<std::size_t> findIn(const std::uint8_t* data, std::size_t size,
                                  const std::array<std::uint8_t, kMarkerSize>& marker)
{
    if (size < kMarkerSize)
        return std::nullopt;
    const std::uint8_t* p = data;
    const std::uint8_t* last = data + size - kMarkerSize;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(static_cast<char>(marker[0]));
    const __m128i second = _mm_set1_epi8(static_cast<char>(marker[1]));
    // A bit per offset p + i whose byte and the next match the marker's first two.
    auto pairs = [&](const std::uint8_t* at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
        return _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second));
    };
    // Offsets p .. p + 63 need bytes up to p + 64, which lie within the data
    // while p + 63 <= last. Candidates are rare, so 64 offsets share one test.
    for (; p + 63 <= last; p += 64) {
        const __m128i m0 = pairs(p), m1 = pairs(p + 16), m2 = pairs(p + 32), m3 = pairs(p + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) == 0)
            continue;
        const std::uint64_t mask =
            std::uint64_t(unsigned(_mm_movemask_epi8(m0))) | std::uint64_t(unsigned(_mm_movemask_epi8(m1))) << 16 |
            std::uint64_t(unsigned(_mm_movemask_epi8(m2))) << 32 | std::uint64_t(unsigned(_mm_movemask_epi8(m3))) << 48;
        for (std::uint64_t m = mask; m != 0; m &= m - 1) {
            const auto bit = static_cast<unsigned>(__builtin_ctzll(m));
            if (std::memcmp(p + bit, marker.data(), kMarkerSize) == 0)
                return static_cast<std::size_t>(p + bit - data);
        }
    }
#endif
    while (p <= last) {
        p = static_cast<const std::uint8_t*>(std::memchr(p, marker[0], static_cast<std::size_t>(last - p) + 1));
        if (p == nullptr)
            return std::nullopt;
        if (std::memcmp(p, marker.data(), kMarkerSize) == 0)
            return static_cast<std::size_t>(p - data);
        ++p;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::size_t> findMarker(std::span<const std::uint8_t> bytes)
{
    return findIn(bytes.data(), bytes.size(), settingsMarker());
}

bool MemorySource::read(std::span<std::uint8_t> dst)
{
    if (dst.size() > remaining())
        return false;
    if (!dst.empty())
        std::memcpy(dst.data(), bytes_.data() + pos_, dst.size());
    pos_ += dst.size();
    return true;
}

std::optional<std::uint64_t> MemorySource::seekPastMarker()
{
    const auto found = findMarker(bytes_.subspan(pos_));
    if (!found)
        return std::nullopt;
    pos_ += *found + kMarkerSize;
    return pos_;
}

bool FileSource::open(const std::filesystem::path& path)
{
    file_.open(path, std::ios::binary);
    if (!file_)
        return false;
    file_.seekg(0, std::ios::end);
    const std::streamoff end = file_.tellg();
    if (end < 0)
        return false;
    size_ = static_cast<std::uint64_t>(end);
    return seek(0);
}

bool FileSource::seek(std::uint64_t pos)
{
    buffer_.clear();
    at_ = 0;
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(pos));
    if (!file_)
        return false;
    pos_ = pos;
    return true;
}

bool FileSource::fill()
{
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadAhead, remaining()));
    buffer_.resize(want);
    at_ = 0;
    file_.read(reinterpret_cast<char*>(buffer_.data()), static_cast<std::streamsize>(want));
    if (static_cast<std::size_t>(file_.gcount()) != want) {
        buffer_.clear();
        return false;
    }
    return true;
}

bool FileSource::read(std::span<std::uint8_t> dst)
{
    if (dst.size() > remaining())
        return false;
    std::size_t done = 0;
    while (done < dst.size()) {
        if (at_ == buffer_.size()) {
            const std::size_t left = dst.size() - done;
            if (left >= kReadAhead) {
                // Large payloads go straight into their destination.
                file_.read(reinterpret_cast<char*>(dst.data() + done), static_cast<std::streamsize>(left));
                if (static_cast<std::size_t>(file_.gcount()) != left)
                    return false;
                pos_ += left;
                return true;
            }
            if (!fill())
                return false;
        }
        const std::size_t n = std::min(dst.size() - done, buffer_.size() - at_);
        std::memcpy(dst.data() + done, buffer_.data() + at_, n);
        at_ += n;
        done += n;
        pos_ += n;
    }
    return true;
}

std::optional<std::uint64_t> FileSource::seekPastMarker()
{
    const auto marker = settingsMarker();
    std::uint64_t base = pos_; // file offset of scan[0]
    if (!seek(pos_))
        return std::nullopt;
    // The last seven bytes of each block are carried to the front of the
    // next, so a marker that straddles two blocks is still seen whole.
    // Not zero-filled: every byte is read into before it is looked at.
    const std::unique_ptr<std::uint8_t[]> scan(new std::uint8_t[kScanBlock + kMarkerSize - 1]);
    std::size_t kept = 0;
    for (;;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kScanBlock, size_ - base - kept));
        if (want == 0)
            return std::nullopt;
        file_.read(reinterpret_cast<char*>(scan.get() + kept), static_cast<std::streamsize>(want));
        if (static_cast<std::size_t>(file_.gcount()) != want)
            return std::nullopt;
        const std::size_t total = kept + want;
        if (const auto found = findIn(scan.get(), total, marker)) {
            if (!seek(base + *found + kMarkerSize))
                return std::nullopt;
            return pos_;
        }
        kept = std::min(total, kMarkerSize - 1);
        std::memmove(scan.get(), scan.get() + total - kept, kept);
        base += total - kept;
    }
}

} // namespace tarn
