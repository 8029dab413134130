#include "bridge/handler_contract.h"

namespace tarn {

std::u16string stringResult(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size() + 2);
    out += u'"';
    out += text;
    out += u'"';
    return out;
}

std::u16string booleanResult(bool value)
{
    return value ? u"true" : u"false";
}

std::u16string numberResult(int64_t value)
{
    // Built from the magnitude as an unsigned value, so the most negative
    // number needs no special case.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char16_t digits[20];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    std::u16string out;
    if (value < 0)
        out += u'-';
    while (count > 0)
        out += digits[--count];
    return out;
}

std::u16string notFoundResult()
{
    return u"\"ovk_notfound\"";
}

} // namespace tarn
