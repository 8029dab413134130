/*
 * Converts between UTF-16, UTF-8 and the C library's locale multibyte form, and splits, joins and
 * replaces UTF-16 text. The anonymous-namespace helpers encode one scalar value as UTF-16 or
 * UTF-8, or decode one UTF-16 unit or surrogate pair. The public conversions walk their input
 * through these helpers, except that utf8ToWide validates and decodes the bytes itself.
 * utf8ToWide, split and replaceAll build into a separate string or vector and move or swap it in
 * only at the end. So a failure leaves the caller's output as it was, and inputs that view into
 * that output stay readable during the scan.
 */
#include "base/text.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace tarn {

namespace {

constexpr char32_t kReplacementChar = 0xFFFD;

bool isHighSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}
bool isSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// cp must be a scalar value (not a surrogate, at most U+10FFFF).
void appendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        // Example: U+1F600 becomes 0xF600 here, giving a high unit of 0xD800 + 0x3D = 0xD83D and a
        // low unit of 0xDC00 + 0x200 = 0xDE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

void appendUtf8(std::string& out, char32_t cp)
{
    // The encoded length follows from the value's range. Example: U+00E9 gives 0xC0 | 0x03 = 0xC3,
    // then 0x80 | 0x29 = 0xA9.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes the UTF-16 at text[i] (advancing i); a surrogate without its
// partner comes back as itself for the caller to judge.
char32_t nextUtf16(std::u16string_view text, std::size_t& i)
{
    char32_t c = text[i++];
    // A high surrogate at the end, or one not followed by a low surrogate, advances i by one only.
    // The next unit is then decoded on its own.
    if (isHighSurrogate(c) && i < text.size() && isLowSurrogate(text[i])) {
        char32_t low = text[i++];
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
    return c;
}

} // namespace

bool utf8ToWide(std::string_view bytes, std::u16string& out)
{
    if (bytes.empty())
        return true;

    std::u16string result;
    // Each sequence of n bytes yields at most n UTF-16 units (four bytes give two units), so this
    // reservation is never exceeded.
    result.reserve(bytes.size());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            result.push_back(lead);
            ++i;
            continue;
        }
        // The well-formed sequences: the second byte's range is narrowed after
        // E0, ED, F0 and F4 to exclude overlongs, surrogates and values above
        // U+10FFFF; C0, C1 and F5..FF never start a sequence.
        std::size_t length;
        char32_t cp;
        unsigned char secondMin = 0x80;
        unsigned char secondMax = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            // Example: E0 80 80 is an overlong zero and fails on its second byte. ED A0 80 would
            // encode U+D800. F4 90 80 80 would exceed U+10FFFF.
            if (lead == 0xE0)
                secondMin = 0xA0;
            else if (lead == 0xED)
                secondMax = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            if (lead == 0xF0)
                secondMin = 0x90;
            else if (lead == 0xF4)
                secondMax = 0x8F;
        } else {
            return false;
        }
        // i < n holds here, so the subtraction cannot wrap, and no byte past the end is read.
        if (n - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            const unsigned char lo = k == 1 ? secondMin : 0x80;
            const unsigned char hi = k == 1 ? secondMax : 0xBF;
            if (b < lo || b > hi)
                return false;
            // Example: C3 A9 starts from cp = 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
            cp = (cp << 6) | (b & 0x3F);
        }
        i += length;
        appendUtf16(result, cp);
    }
    out = std::move(result);
    return true;
}

std::string wideToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c = nextUtf16(text, i);
        // Surrogate pairs were already combined into values of 0x10000 or more, so only unpaired
        // surrogates reach the replacement.
        appendUtf8(out, isSurrogate(c) ? kReplacementChar : c);
    }
    return out;
}

bool split(std::u16string_view text, std::u16string_view delimiter, std::vector<std::u16string>& out)
{
    // Filled apart and moved in at the end: text may view into out.
    std::vector<std::u16string> pieces;
    if (delimiter.empty()) {
        pieces.emplace_back(text);
    } else {
        std::size_t pos = 0;
        for (;;) {
            // After a trailing delimiter, pos equals text.size(). find then returns npos, and
            // substr(pos) yields the empty final piece.
            const std::size_t hit = text.find(delimiter, pos);
            if (hit == std::u16string_view::npos) {
                pieces.emplace_back(text.substr(pos));
                break;
            }
            pieces.emplace_back(text.substr(pos, hit - pos));
            pos = hit + delimiter.size();
        }
    }
    out = std::move(pieces);
    return out.size() > 1;
}

std::u16string join(const std::vector<std::u16string>& pieces, std::u16string_view separator)
{
    std::u16string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            out.append(separator);
        out.append(pieces[i]);
    }
    return out;
}

void replaceAll(std::u16string& text, std::u16string_view search, std::u16string_view replacement)
{
    if (search.empty())
        return;
    // The view stays valid because text is not modified until the swap at the end.
    const std::u16string_view source(text);
    std::size_t hit = source.find(search);
    if (hit == std::u16string_view::npos)
        return;

    // Built apart and swapped in at the end: search and replacement may view
    // into text.
    std::u16string result;
    std::size_t pos = 0;
    while (hit != std::u16string_view::npos) {
        result.append(source.substr(pos, hit - pos));
        result.append(replacement);
        // Resuming after the whole match stops inserted text from being searched again.
        // Overlapping matches count once: in "aaa" with search "aa", only the first two characters
        // are replaced.
        pos = hit + search.size();
        hit = source.find(search, pos);
    }
    result.append(source.substr(pos));
    text.swap(result);
}

std::optional<std::u16string> multibyteToWide(const char* bytes)
{
    if (bytes == nullptr)
        return std::nullopt;
    // With a null destination, mbstowcs returns the count without the terminator, or (size_t)-1
    // for bytes the locale rejects.
    const std::size_t count = std::mbstowcs(nullptr, bytes, 0);
    if (count == static_cast<std::size_t>(-1))
        return std::nullopt;
    std::wstring wide(count, L'\0');
    // count + 1 lets mbstowcs write its zero into the wstring's own terminator slot. A different
    // count means the conversion failed or disagreed with the first pass.
    if (std::mbstowcs(wide.data(), bytes, count + 1) != count)
        return std::nullopt;

    std::u16string out;
    out.reserve(count);
    for (wchar_t wc : wide) {
        // With 16-bit wchar_t, units are copied unchanged. With 32-bit wchar_t, each value is
        // checked and split into a pair when it is above U+FFFF.
        if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
            out.push_back(static_cast<char16_t>(wc));
        } else {
            const auto cp = static_cast<char32_t>(static_cast<std::uint32_t>(wc));
            if (cp > 0x10FFFF || isSurrogate(cp))
                return std::nullopt;
            appendUtf16(out, cp);
        }
    }
    return out;
}

std::optional<std::string> wideToMultibyte(std::u16string_view text)
{
    // wcstombs reads only up to the first zero, so cutting the text here keeps the surrogate check
    // in line with what is converted.
    text = text.substr(0, text.find(u'\0'));

    std::wstring wide;
    wide.reserve(text.size());
    if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
        wide.assign(text.begin(), text.end());
    } else {
        std::size_t i = 0;
        while (i < text.size()) {
            const char32_t c = nextUtf16(text, i);
            if (isSurrogate(c))
                return std::nullopt;
            wide.push_back(static_cast<wchar_t>(c));
        }
    }

    // Measured first with a null destination, as in multibyteToWide, so the string can be sized
    // exactly.
    const std::size_t count = std::wcstombs(nullptr, wide.c_str(), 0);
    if (count == static_cast<std::size_t>(-1))
        return std::nullopt;
    std::string out(count, '\0');
    // The string's own terminator gives wcstombs room for its zero byte.
    if (std::wcstombs(out.data(), wide.c_str(), count + 1) != count)
        return std::nullopt;
    return out;
}

} // namespace tarn
