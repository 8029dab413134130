// The name of the per-run folder: "wrd%x.~lk" under the temporary directory.
// The value mixes the process id with the multimedia-timer clock (upper half)
// and with the thread id (lower half), so runs started side by side, or one
// after the other, get different folders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarn {

// How many values a run tries, one after the other, before it gives up
// finding a name no other run holds.
inline constexpr std::uint32_t kRunFolderAttempts = 4096;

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

// The file each run keeps open in its folder for as long as it runs, shared
// for reading only: while it is open nobody can delete it, so a folder whose
// marker can be deleted belongs to no running projector.
inline constexpr std::u16string_view kRunFolderMarker = u"owner.~lk";

// Whether name is a run folder's name as runFolderName makes them: "wrd",
// one to eight lower-case hexadecimal digits, ".~lk".
bool isRunFolderName(std::u16string_view name);

// Whether name is one of the files a run leaves in its folder: the marker,
// extension modules ("<digits>.mdd"), the forms' movie files ("~swd<digits>"
// + ".swf" or ".dat"), the kiosk library and the tray picture. Nothing else
// in a stale folder is removed.
bool isRunFolderFile(std::u16string_view name);

} // namespace tarn
