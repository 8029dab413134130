/*
 * Builds uncompressed SWF files holding a single frame and a single block of ActionScript bytes.
 * appendTag writes each tag's record header and body, BitWriter packs the bit-level frame
 * rectangle, and signedBits sizes that rectangle's fields. writeMovie puts together the header,
 * the rectangle, the frame rate and the tag sequence. doActionTag wraps actions in a DoAction tag
 * with nothing else around it.
 */
#include "swf_writer.h"

#include <cmath>

#include "actions.h"

namespace tarn::as2c {
namespace {

constexpr unsigned kTagEnd = 0, kTagShowFrame = 1, kTagSetBackgroundColor = 9, kTagDoAction = 12,
                   kTagFileAttributes = 69;

// A body shorter than 63 bytes fits in the 6-bit length of the 16-bit header, so DoAction (code
// 12) with 10 bytes gives 12<<6|10 = 778. From 63 bytes on, or when forceLong is set, the length
// field reads 0x3F and a 32-bit length follows.
void appendTag(std::vector<uint8_t>& out, unsigned code, const std::vector<uint8_t>& body, bool forceLong = false)
{
    if (body.size() < 0x3F && !forceLong) {
        appendU16(out, (code << 6) | static_cast<unsigned>(body.size()));
    } else {
        appendU16(out, (code << 6) | 0x3F);
        appendU32(out, static_cast<uint32_t>(body.size()));
    }
    out.insert(out.end(), body.begin(), body.end());
}

class BitWriter {
public:
    // Writes the low count bits of value, most significant first, into a new byte whenever the
    // previous one is full. Unused low bits of the last byte stay zero, which pads the rectangle
    // to a byte boundary.
    void bits(uint32_t value, int count)
    {
        for (int k = count - 1; k >= 0; --k) {
            if (used_ == 0)
                bytes_.push_back(0);
            if ((value >> k) & 1)
                bytes_.back() |= static_cast<uint8_t>(0x80 >> used_);
            used_ = (used_ + 1) % 8;
        }
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int used_ = 0;
};

// Bits needed for a signed field that holds v (v >= 0).
int signedBits(int32_t v)
{
    // Finds the smallest n with v < 2^(n-1), so one bit is left for the sign. For 550 px, 11000
    // twips reaches 2^13 but not 2^14, giving 15. The result is capped at 31.
    int n = 1;
    while (n < 31 && v >= (int32_t {1} << (n - 1)))
        ++n;
    return n;
}

} // namespace

std::vector<uint8_t> doActionTag(const std::vector<uint8_t>& actions)
{
    std::vector<uint8_t> out;
    appendTag(out, kTagDoAction, actions);
    return out;
}

std::vector<uint8_t> writeMovie(const std::vector<uint8_t>& actions, const MovieOptions& o)
{
    std::vector<uint8_t> body;
    // Frame size in twips: Xmin, Xmax, Ymin, Ymax with Xmin = Ymin = 0.
    int32_t w = o.width * 20, h = o.height * 20;
    // All four fields share one width. The defaults give max(15, 14) = 15 bits, so 5 + 4*15 = 65
    // bits pad to 9 bytes.
    int nbits = std::max(signedBits(w), signedBits(h));
    BitWriter rect;
    rect.bits(static_cast<uint32_t>(nbits), 5);
    rect.bits(0, nbits);
    rect.bits(static_cast<uint32_t>(w), nbits);
    rect.bits(0, nbits);
    rect.bits(static_cast<uint32_t>(h), nbits);
    body.insert(body.end(), rect.bytes().begin(), rect.bytes().end());
    // At 24 fps this writes 24*256 = 6144.
    appendU16(body, static_cast<unsigned>(std::lround(o.frameRate * 256))); // 8.8 fixed point
    appendU16(body, 1); // frame count

    if (o.version >= 8) {
        std::vector<uint8_t> flags;
        appendU32(flags, 0); // ActionScript 1/2, no network flag, no metadata
        appendTag(body, kTagFileAttributes, flags);
    }
    appendTag(body, kTagSetBackgroundColor,
              {static_cast<uint8_t>(o.background >> 16), static_cast<uint8_t>(o.background >> 8),
               static_cast<uint8_t>(o.background)});
    appendTag(body, kTagDoAction, actions);
    appendTag(body, kTagShowFrame, {});
    appendTag(body, kTagEnd, {});

    std::vector<uint8_t> out {'F', 'W', 'S', static_cast<uint8_t>(o.version)};
    // The stored length counts the whole file: the 8 header bytes (signature, version, this field)
    // plus the body.
    appendU32(out, static_cast<uint32_t>(body.size() + 8));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace tarn::as2c
