#include "settings/settings_codec.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace tarn {

std::array<std::uint8_t, kMarkerSize> settingsMarker()
{
    // Each byte is kept XORed with its own mask and read through volatile,
    // so the compiler cannot fold the eight bytes back into one constant.
    static const volatile std::uint8_t kMasked[kMarkerSize] = {0x3E, 0x55, 0x7A, 0x0C, 0xD8, 0x6F, 0xA0, 0x41};
    static const volatile std::uint8_t kMasks[kMarkerSize] = {0x2A, 0x5C, 0x69, 0x45, 0x91, 0x7C, 0xA9, 0x55};
    std::array<std::uint8_t, kMarkerSize> marker {};
    for (std::size_t i = 0; i < kMarkerSize; ++i)
        marker[i] = static_cast<std::uint8_t>(kMasked[i] ^ kMasks[i]);
    return marker;
}

void scrambleText(std::span<std::uint8_t> text)
{
    const std::size_t n = text.size();
    const std::size_t q = n / 512;
    const std::size_t r = n % 512;
    for (std::size_t k = 0; k < q; ++k)
        text[513 * k] ^= static_cast<std::uint8_t>(33 * k - 110);
    for (std::size_t i = 0; i < r; ++i)
        text[512 * q + i] ^= static_cast<std::uint8_t>(r - 110 + 33 * i);
}

void scramblePayload(std::span<std::uint8_t> payload, PayloadKind kind)
{
    // Only the low eight bits matter, so unsigned wrap-around is harmless.
    const auto base = static_cast<std::uint32_t>(payload.size()) + static_cast<std::uint32_t>(static_cast<int>(kind));
    std::uint32_t step = base;
    for (std::uint8_t& b : payload) {
        b ^= static_cast<std::uint8_t>(step);
        step += 33;
    }
}

Bytes scrambledCopy(std::span<const std::uint8_t> bytes, PayloadKind kind)
{
    Bytes copy(bytes.begin(), bytes.end());
    scramblePayload(copy, kind);
    return copy;
}

bool deflateBytes(std::span<const std::uint8_t> plain, Bytes& out)
{
    if (plain.size() > std::numeric_limits<uLong>::max() / 2)
        return false;
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    Bytes buffer(size);
    if (compress2(buffer.data(), &size, plain.data(), static_cast<uLong>(plain.size()), Z_BEST_COMPRESSION) != Z_OK)
        return false;
    buffer.resize(size);
    out = std::move(buffer);
    return true;
}

bool inflateBytes(std::span<const std::uint8_t> compressed, std::size_t maxSize, Bytes& out)
{
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return false;
    constexpr std::size_t kStep = 64 * 1024;
    Bytes result;
    std::size_t consumed = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        const std::size_t inChunk =
            std::min<std::size_t>(compressed.size() - consumed, std::numeric_limits<uInt>::max());
        // One byte past the limit shows a stream that yields too much.
        const std::size_t room = std::min(kStep, maxSize + 1 - result.size());
        const std::size_t had = result.size();
        result.resize(had + room);
        stream.next_in = const_cast<Bytef*>(compressed.data() + consumed);
        stream.avail_in = static_cast<uInt>(inChunk);
        stream.next_out = result.data() + had;
        stream.avail_out = static_cast<uInt>(room);
        rc = inflate(&stream, Z_NO_FLUSH);
        const std::size_t used = inChunk - stream.avail_in;
        consumed += used;
        result.resize(had + room - stream.avail_out);
        const bool progress = used != 0 || result.size() != had;
        if (rc == Z_BUF_ERROR && !progress)
            break; // the stream needs input that is not there
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            break;
        if (result.size() > maxSize)
            break;
    }
    inflateEnd(&stream);
    // Bytes after the end of the stream are ignored, as zlib's uncompress does.
    if (rc != Z_STREAM_END || result.size() > maxSize)
        return false;
    out = std::move(result);
    return true;
}

} // namespace tarn
