// The low-level keyboard and mouse hooks the guard thread sets: they swallow
// presses of blocked combinations (and the matching releases), have them
// reported, and type mapped keys. Input the library injects itself carries kOwnInput
// and passes untouched.
#pragma once

#include <windows.h>

namespace tarn::kiosk {

inline constexpr ULONG_PTR kOwnInput = 0x6B696F73;

// Posted by the hooks to their own thread for each blocked press; the
// guard's loop hands it to deliverReport.
inline constexpr UINT kReportMessage = WM_APP + 0x4B;

LRESULT CALLBACK keyboardHook(int code, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK mouseHook(int code, WPARAM wParam, LPARAM lParam);

// Tells whoever asked of a blocked press: the message sent or posted, the
// callback. Runs on the guard thread outside any hook and lock, so a
// callback may call the library.
void deliverReport(WPARAM keyAndModifiers, LPARAM window);

// Presses (down) or releases a key by scan code (0xE0xx: an extended key),
// marked as the library's own input.
bool typeScanCode(UINT scanCode, bool down);

} // namespace tarn::kiosk
