// The low-level keyboard and mouse hooks the guard thread sets: they swallow
// presses of blocked combinations (and the matching releases), report them,
// and type mapped keys. Input the library injects itself carries kOwnInput
// and passes untouched.
#pragma once

#include <windows.h>

namespace tarn::kiosk {

inline constexpr ULONG_PTR kOwnInput = 0x6B696F73;

LRESULT CALLBACK keyboardHook(int code, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK mouseHook(int code, WPARAM wParam, LPARAM lParam);

// Presses (down) or releases a key by scan code (0xE0xx: an extended key),
// marked as the library's own input.
bool typeScanCode(UINT scanCode, bool down);

} // namespace tarn::kiosk
