// The byte-level rules of the settings block: its marker, the two scrambles
// (texts and payloads) and the zlib helpers for its compressed pictures.
//
// The marker is never stored as eight bytes in sequence: settingsMarker()
// assembles it at run time, so the first occurrence in a projector's file is
// the appended block and never the runtime's own code or data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarn {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMarkerSize = 8;

// The eight marker bytes, assembled at run time.
std::array<std::uint8_t, kMarkerSize> settingsMarker();

// The per-payload constant K of the payload scramble.
enum class PayloadKind : int {
    Embedded = 125, // extension modules and embedded files
    Movie = 122, // plain movie, shape image, preview movie
    MovieKeyText = 63, // PEM key text of a protected movie
    SplashImage = -74,
    TrayIconImage = -72,
};

// Text scramble, in place; its own inverse. Bytes 513*k of the full 512-byte
// blocks and every byte of the final partial block are XORed.
void scrambleText(std::span<std::uint8_t> text);

// Payload scramble, in place; its own inverse: byte i ^= 33*i + n + K.
void scramblePayload(std::span<std::uint8_t> payload, PayloadKind kind);

// A scrambled copy of plain (or an unscrambled copy of stored).
Bytes scrambledCopy(std::span<const std::uint8_t> bytes, PayloadKind kind);

// zlib-compresses plain at the best compression. Returns false when zlib
// fails (out of memory).
bool deflateBytes(std::span<const std::uint8_t> plain, Bytes& out);

// Inflates one complete zlib stream into at most maxSize bytes. The output
// grows with what the stream really yields, so a false size claim costs no
// memory. False for a damaged or unfinished stream, one that yields more
// than maxSize. Bytes after the end of the stream are ignored.
bool inflateBytes(std::span<const std::uint8_t> compressed, std::size_t maxSize, Bytes& out);

} // namespace tarn
