/*
 * Reads the fixed start of a SWF file without decoding the whole movie. readSwfHeader checks the
 * signature and version, then reads the frame info directly for uncompressed files, or after
 * inflating only a few bytes for zlib ones; LZMA bodies are only length-checked. BitReader
 * supplies the bit-packed stage rectangle to readFrameInfo, and fail fills the optional error text
 * on each rejection.
 */
#include "player/swf_header.h"

#include <zlib.h>

#include <array>

namespace tarn {

namespace {

constexpr std::size_t kFixedSize = 8;  // signature, version, file length
// An LZMA file must hold the 8 fixed bytes, 4 bytes of compressed length and 5 of properties.
constexpr std::size_t kLzmaHeader = 17; // ... plus compressed length and LZMA properties
// A 5-bit field width plus four fields of at most 31 bits is 129 bits, rounded up to 17 bytes;
// rate and count add 4.
constexpr std::size_t kMaxFrameHeader = 17 + 4; // widest stage rectangle, rate, count

std::optional<SwfHeader> fail(std::string* error, const char* message)
{
    if (error)
        *error = message;
    return std::nullopt;
}

class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // Bits are taken most significant first across byte boundaries; on running out it returns
    // false with value holding only the bits read so far.
    bool read(unsigned count, std::uint32_t& value)
    {
        value = 0;
        for (unsigned i = 0; i < count; ++i) {
            if (bit_ / 8 >= bytes_.size())
                return false;
            value = value << 1 | ((bytes_[bit_ / 8] >> (7 - bit_ % 8)) & 1u);
            ++bit_;
        }
        return true;
    }
    bool readSigned(unsigned count, std::int32_t& value)
    {
        std::uint32_t raw = 0;
        if (!read(count, raw))
            return false;
        // Sign-extends from bit count - 1; e.g. count 4 and raw 0b1110 gives -2. A count of 0
        // yields 0, and 32 needs no extension.
        if (count > 0 && count < 32 && (raw >> (count - 1)) & 1u)
            raw |= ~0u << count;
        value = static_cast<std::int32_t>(raw);
        return true;
    }
    // Rounds up to whole bytes, since the frame rate starts at the next byte boundary after the
    // rectangle.
    std::size_t bytesUsed() const { return (bit_ + 7) / 8; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t bit_ = 0;
};

// The stage rectangle, frame rate and frame count at the start of the
// uncompressed body.
bool readFrameInfo(std::span<const std::uint8_t> body, SwfHeader& header)
{
    BitReader bits(body);
    std::uint32_t nbits = 0;
    if (!bits.read(5, nbits) || !bits.readSigned(nbits, header.xMin) || !bits.readSigned(nbits, header.xMax)
        || !bits.readSigned(nbits, header.yMin) || !bits.readSigned(nbits, header.yMax))
        return false;
    const std::size_t at = bits.bytesUsed();
    if (body.size() < at + 4)
        return false;
    // Frame rate and count are little-endian 16-bit values.
    header.frameRate = static_cast<std::uint16_t>(body[at] | body[at + 1] << 8);
    header.frameCount = static_cast<std::uint16_t>(body[at + 2] | body[at + 3] << 8);
    header.hasFrameInfo = true;
    return true;
}

// Inflates no more than the first bytes of a CWS body; false when even those
// do not inflate.
bool inflateStart(std::span<const std::uint8_t> compressed, std::array<std::uint8_t, kMaxFrameHeader>& out,
                  std::size_t& produced)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(compressed.data());
    // avail_in is a uInt, so the input is capped at 1 GB; only the first bytes are needed anyway.
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(compressed.size(), 1u << 30));
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // With an output buffer this small, inflate stops once it is full; Z_BUF_ERROR with some
    // output is accepted, and readFrameInfo then decides whether enough came out.
    const int rc = inflate(&stream, Z_SYNC_FLUSH);
    produced = out.size() - stream.avail_out;
    inflateEnd(&stream);
    return rc == Z_OK || rc == Z_STREAM_END || (rc == Z_BUF_ERROR && produced > 0);
}

} // namespace

std::optional<SwfHeader> readSwfHeader(std::span<const std::uint8_t> bytes, std::string* error)
{
    if (bytes.size() < kFixedSize)
        return fail(error, "too short for a SWF header");
    SwfHeader header;
    switch (bytes[0]) {
    case 'F': header.compression = SwfHeader::Compression::None; break;
    case 'C': header.compression = SwfHeader::Compression::Zlib; break;
    case 'Z': header.compression = SwfHeader::Compression::Lzma; break;
    default: return fail(error, "not a SWF file (the signature is not FWS, CWS or ZWS)");
    }
    if (bytes[1] != 'W' || bytes[2] != 'S')
        return fail(error, "not a SWF file (the signature is not FWS, CWS or ZWS)");
    header.version = bytes[3];
    if (header.version == 0)
        return fail(error, "the SWF version is 0");
    // Little-endian; the length is stored as given and not compared with bytes.size().
    header.fileLength = std::uint32_t(bytes[4]) | std::uint32_t(bytes[5]) << 8 | std::uint32_t(bytes[6]) << 16
                        | std::uint32_t(bytes[7]) << 24;
    const auto body = bytes.subspan(kFixedSize);
    switch (header.compression) {
    case SwfHeader::Compression::None:
        if (!readFrameInfo(body, header))
            return fail(error, "the SWF header is truncated");
        break;
    case SwfHeader::Compression::Zlib: {
        std::array<std::uint8_t, kMaxFrameHeader> start{};
        std::size_t produced = 0;
        if (!inflateStart(body, start, produced))
            return fail(error, "the compressed SWF body does not inflate");
        if (!readFrameInfo(std::span<const std::uint8_t>(start.data(), produced), header))
            return fail(error, "the SWF header is truncated");
        break;
    }
    case SwfHeader::Compression::Lzma:
        // The LZMA body is not decoded, so hasFrameInfo stays false for ZWS.
        if (bytes.size() < kLzmaHeader)
            return fail(error, "the SWF header is truncated");
        break;
    }
    return header;
}

} // namespace tarn
