// The fixed start of a SWF file: signature (FWS plain, CWS zlib, ZWS LZMA),
// format version, the uncompressed file length and, where the header can be
// read cheaply (FWS, and CWS after inflating its first bytes), the stage
// rectangle, frame rate and frame count.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tarn {

struct SwfHeader {
    enum class Compression { None, Zlib, Lzma };

    Compression compression = Compression::None;
    std::uint8_t version = 0;
    std::uint32_t fileLength = 0; // of the whole movie, uncompressed

    bool hasFrameInfo = false;    // the fields below are valid
    std::int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0; // twips
    std::uint16_t frameRate = 0;  // 8.8 fixed point, frames per second
    std::uint16_t frameCount = 0;

    std::int32_t widthPixels() const { return (xMax - xMin) / 20; }
    std::int32_t heightPixels() const { return (yMax - yMin) / 20; }
};

// Reads the header at the start of bytes. nullopt when the bytes are not a
// SWF (error, when given, says why).
std::optional<SwfHeader> readSwfHeader(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

} // namespace tarn
