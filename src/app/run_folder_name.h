// The name of the per-run folder: "wrd%x.~lk" under the temporary directory.
// The value mixes the process id with the multimedia-timer clock (upper half)
// and with the thread id (lower half), so runs started side by side, or one
// after the other, get different folders.
#pragma once

#include <cstdint>
#include <string>

namespace tarn {

inline std::uint32_t runFolderValue(std::uint32_t processId, std::uint32_t threadId, std::uint32_t timeMs)
{
    return ((processId ^ timeMs) & 0xFFFF0000u) | ((threadId ^ processId) & 0x0000FFFFu);
}

// Lower-case hexadecimal without leading zeros.
inline std::u16string runFolderName(std::uint32_t value)
{
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string hex;
    do {
        hex.insert(hex.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return u"wrd" + hex + u".~lk";
}

} // namespace tarn
