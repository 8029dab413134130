// Reading SWF files: the header (signature, version, length, frame size,
// frame rate and count) and the few tags that the program and its test tools
// care about (background colour, file attributes, frame labels, frame
// boundaries, the test-script tag of the stand-in control).
//
// SWF files are untrusted input. Every read is checked against the bytes at
// hand, zlib output is capped, and anything malformed comes back as an error
// text instead of a partial result. LZMA-compressed files ("ZWS") are
// recognised by readHeader but refused by readMovie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarn::swf {

enum class Compression : std::uint8_t { None, Zlib, Lzma };

// Tag codes read or written by the program.
enum TagCode : std::uint16_t {
    kTagEnd = 0,
    kTagShowFrame = 1,
    kTagSetBackgroundColor = 9,
    kTagDoAction = 12,
    kTagFrameLabel = 43,
    kTagFileAttributes = 69,
    kTagDoAbc = 72,
    kTagDoAbc2 = 82,
    // Test script of the stand-in control. Real players skip tags they do not
    // know, so a movie carrying it plays anywhere.
    kTagTestScript = 1000,
};

// FileAttributes flags (the tag's first byte, read as a 32-bit value).
inline constexpr std::uint32_t kAttrUseNetwork = 0x01;
inline constexpr std::uint32_t kAttrActionScript3 = 0x08;
inline constexpr std::uint32_t kAttrHasMetadata = 0x10;

// The fields in front of the tags. Sizes are in twips (1/20 pixel).
struct Header {
    Compression compression = Compression::None;
    std::uint8_t version = 0;
    std::uint32_t fileLength = 0; // as declared, header included, uncompressed
    std::int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    std::uint16_t frameRate = 0; // 8.8 fixed point
    std::uint16_t frameCount = 0;

    int widthPixels() const { return (xMax - xMin) / 20; }
    int heightPixels() const { return (yMax - yMin) / 20; }
    double framesPerSecond() const { return frameRate / 256.0; }
};

struct Frame {
    std::string label; // empty when the frame has none
    std::vector<std::string> scripts; // bodies of the test-script tags, in order
    bool hasDoAction = false;
};

struct Movie {
    Header header;
    std::optional<std::uint32_t> backgroundColor; // 0xRRGGBB
    std::optional<std::uint32_t> fileAttributes;
    bool hasAbc = false;
    // One entry per ShowFrame; tags after the last ShowFrame form a final
    // entry only when they carry a label or a script.
    std::vector<Frame> frames;

    bool actionScript3() const { return fileAttributes && (*fileAttributes & kAttrActionScript3); }
};

// Upper bound on the uncompressed size this reader accepts.
inline constexpr std::uint32_t kMaxMovieSize = 256u * 1024 * 1024;

// Signature, version and declared length only (the first 8 bytes). Enough to
// tell the movie's version before deciding how to serve it.
bool readSignature(const std::uint8_t* data, std::size_t size, Header& out, std::string& error);

// The full header, inflating as much of a zlib body as the frame fields need.
bool readHeader(const std::uint8_t* data, std::size_t size, Header& out, std::string& error);

// Header and tags. On failure error says why and out holds nothing useful.
bool readMovie(const std::uint8_t* data, std::size_t size, Movie& out, std::string& error);

// The uncompressed file (header with the "FWS" signature, then the body).
// Fails for LZMA and malformed input.
bool uncompressedBytes(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out, std::string& error);

} // namespace tarn::swf
