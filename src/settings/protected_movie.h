// Protected movies: the movie's Base64 text cut into pieces, every 48th piece
// encrypted with RSA-OAEP under a per-movie key and the others with Blowfish
// (ECB, each 8-byte unit as two little-endian words, left half first) under a
// key taken from that key's own PEM text.
//
// The key text is a PEM "RSA PRIVATE KEY" without pass phrase. Keys are read
// with a pass-phrase callback that refuses, so an encrypted key fails instead
// of prompting, and keys above 4096 bits are refused to bound the work a
// hostile block can cause.
#pragma once

#include "settings/settings_codec.h"

#include <span>
#include <string>

namespace tarn {

// Decodes payload (the encrypted blocks) with the PEM key text (unscrambled).
// A trailing part shorter than one block is ignored.
bool decodeProtectedMovie(std::span<const std::uint8_t> keyText, std::span<const std::uint8_t> payload, Bytes& movie,
                          std::string* error = nullptr);

// Encodes movie under a fresh 1024-bit RSA key with exponent 65537; keyText
// receives the key's PEM text (not scrambled).
bool encodeProtectedMovie(std::span<const std::uint8_t> movie, Bytes& keyText, Bytes& payload,
                          std::string* error = nullptr);

// Encodes movie under the given PEM key text.
bool encodeProtectedMovieWithKey(std::span<const std::uint8_t> movie, std::span<const std::uint8_t> keyText,
                                 Bytes& payload, std::string* error = nullptr);

// Standard Base64 without line breaks, and its inverse. The decoder stops at
// the first zero byte, skips white space and refuses anything else outside
// the alphabet and the final padding.
std::string base64Encode(std::span<const std::uint8_t> bytes);
bool base64Decode(std::span<const std::uint8_t> text, Bytes& out);

} // namespace tarn
