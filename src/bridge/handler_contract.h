// The rules that every method handler keeps, in one place:
//  - A handler reads only the arguments it needs. When the call brings fewer,
//    it does nothing and returns its default result; surplus ones are ignored.
//  - Integer arguments follow readInteger (bridge/formats.h): decimal, leading
//    blanks and a sign accepted, reading stops at the first non-digit, no
//    digits gives 0, out-of-range values are clamped to 32 bits.
//  - A boolean argument is true exactly when it is "true"; a few arguments are
//    instead true whenever they are not "false" (each names that rule).
//  - Results: empty for actions, "true"/"false", numbers in decimal, strings
//    in double quotes, and a variable that does not exist as the quoted text
//    ovk_notfound. Failure shows only in the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/formats.h"
#include "bridge/runtime_module.h"

namespace tarn {

inline bool hasArguments(const Arguments& arguments, std::size_t needed)
{
    return arguments.size() >= needed;
}

inline int32_t integerArgument(std::u16string_view text)
{
    return readInteger(text);
}

inline bool isTrue(std::u16string_view text)
{
    return text == u"true";
}

inline bool isNotFalse(std::u16string_view text)
{
    return text != u"false";
}

// A string value: the text in double quotes, as it stands.
std::u16string stringResult(std::u16string_view text);

std::u16string booleanResult(bool value);

std::u16string numberResult(int64_t value);

// The result for a variable that does not exist.
std::u16string notFoundResult();

} // namespace tarn
