// Text services shared by the whole program: conversions between UTF-16 (the
// program's own text form), UTF-8 (files, the settings block, tarnpack's
// command line) and the C library's locale multibyte form, plus splitting,
// joining and replacing.
//
// The UTF-8 codec is strict: overlong forms, encoded surrogates, truncated
// sequences and values above U+10FFFF are rejected rather than repaired, so a
// damaged settings block text is reported instead of silently altered.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// Converts UTF-8 to UTF-16 and assigns the result to out. An empty input
// succeeds and leaves out as it was; invalid input returns false and leaves
// out as it was.
bool utf8ToWide(std::string_view bytes, std::u16string& out);

// Converts UTF-16 to UTF-8. A surrogate without its partner becomes U+FFFD.
std::string wideToUtf8(std::u16string_view text);

// Splits text at every occurrence of delimiter. out is cleared first, then
// receives every piece in order, empty ones included; a text ending with the
// delimiter gives a final empty piece, and an empty delimiter gives the whole
// text as the only piece. Returns whether more than one piece resulted.
bool split(std::u16string_view text, std::u16string_view delimiter, std::vector<std::u16string>& out);

// The pieces with the separator between neighbours; an empty list gives an
// empty text.
std::u16string join(const std::vector<std::u16string>& pieces, std::u16string_view separator);

// Replaces every occurrence of search, scanning left to right; text that a
// replacement produced is not searched again. An empty search text leaves
// text unchanged. search and replacement may view into text itself.
void replaceAll(std::u16string& text, std::u16string_view search, std::u16string_view replacement);

// The C library's conversion in the current locale (LC_CTYPE), up to the
// first zero byte. nullopt for a null pointer or when the locale rejects the
// bytes.
std::optional<std::u16string> multibyteToWide(const char* bytes);

// The inverse conversion, of text up to its first zero character. nullopt
// when the locale cannot represent the text (or the text holds a surrogate
// without its partner, where wide characters are 32 bits).
std::optional<std::string> wideToMultibyte(std::u16string_view text);

} // namespace tarn
