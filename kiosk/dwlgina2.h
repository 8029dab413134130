// The kiosk library's exports, as a program that loads dwlGina2.dll calls
// them: every function takes and returns 32-bit values with the Windows API
// calling convention and is exported under its plain name. docs/classes/
// kiosk.md describes each one for movie authors; the notes here are for
// programs that call the library directly.
//
// Codes: modifier sets are bits (1 Alt, 2 Ctrl, 4 Shift, 8 a Windows key);
// shell items are 2 the desktop, 3 the Start button, 5 the taskbar. What the
// library blocks or hides stays in force until it is released, until
// wlRestoreAll or wlExit, or until the process ends (the library undoes it
// when it is unloaded or its process exits).
#pragma once

#include <windows.h>

extern "C" {

// Called on the library's own thread for each press of a blocked combination.
typedef void(WINAPI* WlKeyCallback)(UINT virtualKey, UINT modifiers);

// 0x00010000: version 1.0 of this library.
DWORD WINAPI wlVersion(void);

// Blocks (block non-zero) or releases a key combination system-wide:
// virtualKey pressed while at least the modifiers are held. A virtual key of
// 0 names the modifier keys themselves (0 with 8: both Windows keys). Mouse
// buttons (VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1/2) block the
// button. window, when not null, is told of each blocked press (see
// wlSetKeySendMessage). FALSE for a code out of range, a release of a
// combination that was not blocked, a full table (64), or when the hooks
// cannot be set.
BOOL WINAPI wlDisableKey(HWND window, UINT virtualKey, UINT modifiers, BOOL block);
BOOL WINAPI wlIsKeyDisabled(UINT virtualKey, UINT modifiers);
// The index-th blocked combination (from 0); FALSE past the last one.
BOOL WINAPI wlGetDisabledKey(UINT index, UINT* virtualKey, UINT* modifiers);

// How blocked presses are reported: message sent (wlSetKeySendMessage, with
// a timeout of 200 ms) or posted (wlSetKeyPostMessage) to window, or to the
// combination's own window when window is null, with wParam the virtual key
// and lParam the modifier set; message 0 stops the report. The callback (null
// stops it) runs on the library's thread.
BOOL WINAPI wlSetKeySendMessage(HWND window, UINT message);
BOOL WINAPI wlSetKeyPostMessage(HWND window, UINT message);
BOOL WINAPI wlSetKeyCallback(WlKeyCallback callback);

// Releases every key and scan-code mapping, shows every shell item and the
// desktop icons again.
BOOL WINAPI wlRestoreAll(void);

// Hides (block non-zero) or shows again a part of the Windows shell. FALSE
// for an unknown item, and for hiding an item of which no window exists
// (such as the Start button of Windows 11, which is part of the taskbar).
// Windows that were hidden before are left hidden.
BOOL WINAPI wlDisableItem(UINT item, BOOL block);
BOOL WINAPI wlIsItemDisabled(UINT item);

// Replacing the log-on component (a GINA) is not possible on Windows Vista
// and later, and Ctrl+Alt+Del cannot be intercepted: wlIsGinaInstalled
// answers 0, wlNeedGinaInstall FALSE, and wlInstallGina and wlUninstallGina
// change nothing and answer FALSE with ERROR_NOT_SUPPORTED.
BOOL WINAPI wlInstallGina(UINT reserved);
BOOL WINAPI wlUninstallGina(UINT reserved);
BOOL WINAPI wlIsGinaInstalled(void);
BOOL WINAPI wlIsNTSystem(void);
BOOL WINAPI wlNeedGinaInstall(void);

// ExitWindowsEx(flags) with the shut-down privilege enabled when it is held.
BOOL WINAPI wlExitWindows(UINT flags);
// The running Windows version (not the one the program is shimmed to):
// major << 24 | minor << 16 | build (low 16 bits).
DWORD WINAPI wlWinVersion(void);
// Whether a toggle key (Caps Lock, Num Lock, Scroll Lock) is on; setting it
// presses the key once when it differs.
BOOL WINAPI wlGetKeyState(UINT virtualKey);
BOOL WINAPI wlSetKeyState(UINT virtualKey, BOOL on);
// Whether the process runs with the Administrators group enabled (elevated).
BOOL WINAPI wlIsAdmin(void);
// Not done by this library (it would store a log-on password): FALSE with
// ERROR_NOT_SUPPORTED.
BOOL WINAPI wlEnableAutologin(LPCWSTR user, LPCWSTR domain, LPCWSTR password, BOOL enable);
// Makes the key with scan code from (0xE0xx for extended keys) type the key
// with scan code to; to 0 swallows the key, to equal to from removes the
// mapping. At most 32 mappings.
BOOL WINAPI wlMapScancode(UINT from, UINT to);

// Hides (hide non-zero) or shows the desktop's icons; the number of icons
// (-1 when the desktop's icon view cannot be asked); showing them again.
BOOL WINAPI wlDisableDesktopIcon(BOOL hide);
int WINAPI wlDesktopIconCount(void);
BOOL WINAPI wlRestoreDesktopIcons(void);

// wlRestoreAll, then the library's thread ends. The library may be used
// again afterwards.
BOOL WINAPI wlExit(void);
}
