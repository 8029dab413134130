/*
 * Parses SWF movies held in memory into Header and Movie values. readSignature checks the first 8
 * bytes and runs first in each of the other three entry points, which all refuse LZMA bodies.
 * readHeader inflates only as much of a zlib body as the bit-packed RECT, rate and count need.
 * readMovie instead takes the whole file in uncompressed form from uncompressedBytes and walks its
 * tags up to the End tag. BitReader decodes the RECT, inflateUpTo the zlib bodies, and le16/le32
 * the little-endian fields; the public functions report failure as false with an error text.
 */
#include "swf/swf_movie.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace tarn::swf {
namespace {

constexpr std::size_t kSignatureSize = 8;

// Little-endian, so bytes 34 12 00 00 give 0x1234; the caller makes sure the bytes exist.
std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

// Inflates a zlib stream into out, stopping once `limit` bytes are produced.
// Returns false with a message for corrupt data; a stream that ends before
// `limit` is not an error here (the caller checks the size it needs).
bool inflateUpTo(const std::uint8_t* in, std::size_t inSize, std::size_t limit, std::vector<std::uint8_t>& out,
                 std::string& error)
{
    z_stream zs {};
    if (inflateInit(&zs) != Z_OK) {
        error = "zlib could not start";
        return false;
    }
    out.clear();
    zs.next_in = const_cast<Bytef*>(in);
    // avail_in is a zlib uInt, so no more than 0x7fffffff input bytes are offered.
    zs.avail_in = static_cast<uInt>(std::min<std::size_t>(inSize, 0x7fffffff));
    constexpr std::size_t kStep = 64 * 1024;
    int rc = Z_OK;
    // Output grows by at most 64 KiB per step and never past limit, so a body that inflates to
    // more than declared costs no more than limit bytes; limit 100000 takes a step of 65536, then
    // one of 34464.
    while (out.size() < limit) {
        std::size_t have = out.size();
        std::size_t grow = std::min(kStep, limit - have);
        out.resize(have + grow);
        zs.next_out = out.data() + have;
        zs.avail_out = static_cast<uInt>(grow);
        rc = inflate(&zs, Z_NO_FLUSH);
        // Trims to what inflate actually wrote, so out.size() is always the count produced.
        out.resize(have + (grow - zs.avail_out));
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK) {
            // Z_BUF_ERROR with nothing left to read means the input ended early.
            if (rc == Z_BUF_ERROR && zs.avail_in == 0)
                break;
            inflateEnd(&zs);
            error = "the compressed body is corrupt";
            return false;
        }
    }
    inflateEnd(&zs);
    return true;
}

// Reads fields most significant bit first and checks each bit against size; after a failed read,
// out holds only the bits taken so far.
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size)
        : data_(data)
        , size_(size)
    {
    }
    bool bits(unsigned count, std::uint32_t& out)
    {
        out = 0;
        for (unsigned i = 0; i < count; ++i) {
            if (bit_ / 8 >= size_)
                return false;
            out = out << 1 | ((data_[bit_ / 8] >> (7 - bit_ % 8)) & 1u);
            ++bit_;
        }
        return true;
    }
    bool signedBits(unsigned count, std::int32_t& out)
    {
        std::uint32_t v;
        if (!bits(count, v))
            return false;
        // Sign-extends from the field's top bit: count 3 with bits 101 gives 0xFFFFFFFD, which is
        // -3.
        if (count > 0 && count < 32 && (v & (1u << (count - 1))))
            v |= ~0u << count;
        out = static_cast<std::int32_t>(v);
        return true;
    }
    // Rounds a partial byte up, because the rate starts at the next byte boundary after the RECT.
    std::size_t bytesUsed() const { return (bit_ + 7) / 8; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t bit_ = 0;
};

// Reads RECT, rate and count from the body (the bytes after the first 8).
// Returns the number of body bytes they took, 0 on failure.
std::size_t readFrameFields(const std::uint8_t* body, std::size_t size, Header& h)
{
    // The 5-bit field sets the width of all four coordinates: nbits 15 takes 5 + 4 * 15 = 65 bits,
    // so bytesUsed is 9 and the function returns 13.
    BitReader br(body, size);
    std::uint32_t nbits;
    if (!br.bits(5, nbits))
        return 0;
    if (!br.signedBits(nbits, h.xMin) || !br.signedBits(nbits, h.xMax) || !br.signedBits(nbits, h.yMin) ||
        !br.signedBits(nbits, h.yMax))
        return 0;
    std::size_t pos = br.bytesUsed();
    if (pos > size || size - pos < 4)
        return 0;
    h.frameRate = le16(body + pos);
    h.frameCount = le16(body + pos + 2);
    return pos + 4;
}

// Largest RECT (5 + 4 * 31 bits) plus rate and count.
constexpr std::size_t kMaxFrameFields = 17 + 4;

} // namespace

// Reads only these 8 bytes, so size may be exactly 8, and sets only compression, version and
// fileLength in out.
bool readSignature(const std::uint8_t* data, std::size_t size, Header& out, std::string& error)
{
    if (!data || size < kSignatureSize) {
        error = "too short for a SWF header";
        return false;
    }
    if (data[1] != 'W' || data[2] != 'S') {
        error = "not a SWF file";
        return false;
    }
    switch (data[0]) {
    case 'F':
        out.compression = Compression::None;
        break;
    case 'C':
        out.compression = Compression::Zlib;
        break;
    case 'Z':
        out.compression = Compression::Lzma;
        break;
    default:
        error = "not a SWF file";
        return false;
    }
    out.version = data[3];
    if (out.version == 0) {
        error = "the version is 0";
        return false;
    }
    // For a compressed file this counts the decompressed size plus the 8 header bytes, so it may
    // far exceed size.
    out.fileLength = le32(data + 4);
    if (out.fileLength < kSignatureSize) {
        error = "the declared file length is smaller than the header";
        return false;
    }
    return true;
}

bool uncompressedBytes(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out, std::string& error)
{
    Header h;
    if (!readSignature(data, size, h, error))
        return false;
    // The check comes before any allocation, so both branches stay within kMaxMovieSize.
    if (h.fileLength > kMaxMovieSize) {
        error = "the declared file length is too large";
        return false;
    }
    switch (h.compression) {
    case Compression::Lzma:
        error = "LZMA-compressed movies (ZWS) are not supported";
        return false;
    case Compression::None:
        if (size < h.fileLength) {
            error = "truncated: the file is shorter than its declared length";
            return false;
        }
        out.assign(data, data + h.fileLength);
        return true;
    case Compression::Zlib: {
        std::vector<std::uint8_t> body;
        // readSignature guarantees that size and fileLength are both at least 8, so neither
        // subtraction wraps.
        if (!inflateUpTo(data + kSignatureSize, size - kSignatureSize, h.fileLength - kSignatureSize, body, error))
            return false;
        if (body.size() < h.fileLength - kSignatureSize) {
            error = "truncated: the compressed body ends before the declared length";
            return false;
        }
        out.assign(data, data + kSignatureSize);
        // With 'F' in its first byte the copy reads as uncompressed; bytes 4-7 already hold the
        // uncompressed length.
        out[0] = 'F';
        out.insert(out.end(), body.begin(), body.end());
        return true;
    }
    }
    return false;
}

bool readHeader(const std::uint8_t* data, std::size_t size, Header& out, std::string& error)
{
    if (!readSignature(data, size, out, error))
        return false;
    std::vector<std::uint8_t> inflated;
    const std::uint8_t* body = data + kSignatureSize;
    std::size_t bodySize = size - kSignatureSize;
    if (out.compression == Compression::Lzma) {
        error = "LZMA-compressed movies (ZWS) are not supported";
        return false;
    }
    if (out.compression == Compression::Zlib) {
        // Only kMaxFrameFields body bytes are inflated, whatever the movie's size.
        if (!inflateUpTo(body, bodySize, kMaxFrameFields, inflated, error))
            return false;
        body = inflated.data();
        bodySize = inflated.size();
    }
    // Frame fields that reach past the declared length count as truncated.
    bodySize = std::min<std::size_t>(bodySize, out.fileLength - kSignatureSize);
    if (readFrameFields(body, bodySize, out) == 0) {
        error = "truncated: the header ends inside the frame fields";
        return false;
    }
    return true;
}

bool readMovie(const std::uint8_t* data, std::size_t size, Movie& out, std::string& error)
{
    out = Movie {};
    std::vector<std::uint8_t> file;
    if (!uncompressedBytes(data, size, file, error))
        return false;
    // Read again from the original bytes, so that header.compression reports the file as stored
    // rather than the 'F' of the copy.
    if (!readSignature(data, size, out.header, error))
        return false;
    const std::uint8_t* body = file.data() + kSignatureSize;
    const std::size_t bodySize = file.size() - kSignatureSize;
    // From here on pos never exceeds bodySize. readFrameFields returns at most bodySize, and each
    // tag moves pos only by a length already checked against what is left, so bodySize - pos never
    // wraps.
    std::size_t pos = readFrameFields(body, bodySize, out.header);
    if (pos == 0) {
        error = "truncated: the header ends inside the frame fields";
        return false;
    }

    Frame current;
    bool currentUsed = false;
    for (;;) {
        if (bodySize - pos < 2) {
            error = "truncated: the tags end without an End tag";
            return false;
        }
        // A tag header is a 16-bit word with the code in its top 10 bits and the length in its low
        // 6. For example, bytes 43 02 give 0x0243, which is code 9 with length 3. A length of 63
        // means a 32-bit length follows.
        std::uint16_t codeAndLength = le16(body + pos);
        pos += 2;
        std::uint16_t code = codeAndLength >> 6;
        std::uint32_t length = codeAndLength & 0x3f;
        if (length == 0x3f) {
            if (bodySize - pos < 4) {
                error = "truncated: a long tag header is cut off";
                return false;
            }
            length = le32(body + pos);
            pos += 4;
        }
        if (length > bodySize - pos) {
            error = "truncated: tag " + std::to_string(code) + " runs past the end of the file";
            return false;
        }
        const std::uint8_t* tag = body + pos;
        pos += length;
        switch (code) {
        // A frame with no closing ShowFrame is kept only if it has a label or a script; DoAction
        // alone does not set currentUsed.
        case kTagEnd:
            if (currentUsed)
                out.frames.push_back(std::move(current));
            return true;
        case kTagShowFrame:
            out.frames.push_back(std::move(current));
            current = Frame {};
            currentUsed = false;
            break;
        case kTagSetBackgroundColor:
            if (length < 3) {
                error = "SetBackgroundColor tag too short";
                return false;
            }
            // Bytes FF 80 00 give 0xFF8000; extra bytes are ignored, and a later tag overwrites an
            // earlier one.
            out.backgroundColor = std::uint32_t(tag[0]) << 16 | std::uint32_t(tag[1]) << 8 | tag[2];
            break;
        case kTagFileAttributes:
            if (length < 4) {
                error = "FileAttributes tag too short";
                return false;
            }
            out.fileAttributes = le32(tag);
            break;
        case kTagFrameLabel: {
            const void* nul = std::memchr(tag, 0, length);
            if (!nul) {
                error = "FrameLabel tag without its terminating zero";
                return false;
            }
            // The label ends at the first zero and later bytes are ignored; a second label in the
            // same frame replaces the first.
            current.label.assign(reinterpret_cast<const char*>(tag), static_cast<const std::uint8_t*>(nul) - tag);
            currentUsed = true;
            break;
        }
        case kTagDoAction:
            current.hasDoAction = true;
            break;
        case kTagDoAbc:
        case kTagDoAbc2:
            out.hasAbc = true;
            break;
        case kTagTestScript:
            // The whole tag body is kept, zero bytes included.
            current.scripts.emplace_back(reinterpret_cast<const char*>(tag), length);
            currentUsed = true;
            break;
        default:
            break;
        }
    }
}

} // namespace tarn::swf
