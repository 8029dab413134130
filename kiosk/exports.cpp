// The library's 26 exports. Each checks its codes, changes the tables under
// the lock, and keeps the guard thread running while anything is in force.
#include "base/win32/handles.h"
#include "input_hooks.h"
#include "kiosk_state.h"

using namespace tarn::kiosk;

namespace {

constexpr DWORD kLibraryVersion = 0x00010000;

// Sets the thread's last error and answers FALSE, so a caller that gets FALSE from any export can
// read the reason with GetLastError.
BOOL fail(DWORD error)
{
    ::SetLastError(error);
    return FALSE;
}

// Accepts a virtual key up to 0xFF with only known modifier bits, but not both zero: (0, 8) names
// both Windows keys and is valid, while (0, 0) is refused.
bool validKey(UINT virtualKey, UINT modifiers)
{
    return virtualKey <= 0xFF && (modifiers & ~kAllModifiers) == 0 && (virtualKey != 0 || modifiers != 0);
}

// A scan code: one byte, or 0xE0 and one byte for an extended key.
bool validScanCode(UINT code)
{
    // Traced: 0x1C and 0xE01C pass; 0xE000 fails because its low byte is zero; 0x0100 fails
    // because it is above 0xFF and its high byte is not 0xE0.
    return code != 0 && (code <= 0xFF || (code & 0xFF00) == 0xE000) && code <= 0xE0FF && (code & 0xFF) != 0;
}

// Linear search of the first blockCount entries with an exact modifier match, so (key, Alt) and
// (key, Alt+Ctrl) are separate entries; the template serves both const and mutable state.
template <typename S> auto* findBlock(S& s, UINT virtualKey, UINT modifiers)
{
    for (UINT i = 0; i < s.blockCount; ++i)
        if (s.blocks[i].virtualKey == virtualKey && s.blocks[i].modifiers == modifiers)
            return &s.blocks[i];
    // The cast gives the null return the same pointer type as the match, so the return type can be
    // deduced.
    return static_cast<decltype(&s.blocks[0])>(nullptr);
}

bool isToggleKey(UINT virtualKey)
{
    return virtualKey == VK_CAPITAL || virtualKey == VK_NUMLOCK || virtualKey == VK_SCROLL;
}

// Hides something the shell may show again (an item, the desktop icons)
// under the guard, which hides it again when it does; without the guard it
// is still hidden now. show undoes it and stops the guard.
template <typename Hide, typename Show> BOOL hideUnderGuard(BOOL hideIt, Hide hide, Show show)
{
    // Showing undoes the hide first, then ends the guard only if nothing else is still in force.
    if (!hideIt) {
        const bool shown = show();
        stopGuard(true);
        return shown ? TRUE : fail(ERROR_NOT_FOUND);
    }
    bool tried = false, hidden = false;
    // Records that the hide ran, so a failed hide inside startGuard is not tried a second time.
    const auto hideOnce = [&] {
        tried = true;
        return hidden = hide();
    };
    // startGuard runs the hide once the guard is up; if the guard could not start before the hide
    // ran, the item is still hidden now, just not re-hidden later.
    if (!startGuard(false, hideOnce) && !tried)
        hideOnce();
    // A failed hide may have started the guard, so it is stopped again if nothing else needs it.
    if (!hidden) {
        stopGuard(true);
        return fail(ERROR_NOT_FOUND);
    }
    return TRUE;
}

} // namespace

extern "C" {

DWORD WINAPI wlVersion(void)
{
    return kLibraryVersion;
}

BOOL WINAPI wlDisableKey(HWND window, UINT virtualKey, UINT modifiers, BOOL block)
{
    if (!validKey(virtualKey, modifiers))
        return fail(ERROR_INVALID_PARAMETER);
    if (!block) {
        bool removed = false;
        {
            ExclusiveLock lock;
            State& s = state();
            if (KeyBlock* found = findBlock(s, virtualKey, modifiers)) {
                *found = s.blocks[--s.blockCount];
                s.blocks[s.blockCount] = KeyBlock();
                removed = true;
            }
        }
        // Called outside the lock's scope, because stopGuard reads the state under its own lock
        // through idle.
        stopGuard(true);
        return removed ? TRUE : fail(ERROR_NOT_FOUND);
    }
    DWORD error = ERROR_SUCCESS;
    // The table changes only once the guard runs with both hooks set; blocking an existing
    // combination again only replaces its window.
    const bool entered = startGuard(true, [&] {
        ExclusiveLock lock;
        State& s = state();
        if (KeyBlock* found = findBlock(s, virtualKey, modifiers)) {
            found->window = window;
            return true;
        }
        // A full table leaves entered false with this error recorded.
        if (s.blockCount == s.blocks.size()) {
            error = ERROR_NOT_ENOUGH_MEMORY;
            return false;
        }
        s.blocks[s.blockCount++] = KeyBlock {virtualKey, modifiers, window};
        return true;
    });
    if (entered)
        return TRUE;
    stopGuard(true);
    // With no error recorded, enter never ran because the hooks could not be set, which is
    // reported as ERROR_ACCESS_DENIED.
    return fail(error != ERROR_SUCCESS ? error : ERROR_ACCESS_DENIED);
}

BOOL WINAPI wlIsKeyDisabled(UINT virtualKey, UINT modifiers)
{
    SharedLock lock;
    return findBlock(state(), virtualKey, modifiers) != nullptr;
}

BOOL WINAPI wlGetDisabledKey(UINT index, UINT* virtualKey, UINT* modifiers)
{
    if (!virtualKey || !modifiers)
        return fail(ERROR_INVALID_PARAMETER);
    SharedLock lock;
    const State& s = state();
    if (index >= s.blockCount)
        return fail(ERROR_NO_MORE_ITEMS);
    *virtualKey = s.blocks[index].virtualKey;
    *modifiers = s.blocks[index].modifiers;
    return TRUE;
}

BOOL WINAPI wlSetKeySendMessage(HWND window, UINT message)
{
    // A null window is allowed and means the combination's own window.
    if (window && !::IsWindow(window))
        return fail(ERROR_INVALID_WINDOW_HANDLE);
    ExclusiveLock lock;
    state().sendWindow = window;
    state().sendMessage = message;
    return TRUE;
}

BOOL WINAPI wlSetKeyPostMessage(HWND window, UINT message)
{
    if (window && !::IsWindow(window))
        return fail(ERROR_INVALID_WINDOW_HANDLE);
    ExclusiveLock lock;
    state().postWindow = window;
    state().postMessage = message;
    return TRUE;
}

BOOL WINAPI wlSetKeyCallback(WlKeyCallback callback)
{
    ExclusiveLock lock;
    state().callback = callback;
    return TRUE;
}

// Clears both tables but keeps the report targets and the callback; only wlExit clears those.
BOOL WINAPI wlRestoreAll(void)
{
    {
        ExclusiveLock lock;
        State& s = state();
        s.blocks = {};
        s.blockCount = 0;
        s.mappings = {};
        s.mappingCount = 0;
    }
    showEverything();
    stopGuard(true);
    return TRUE;
}

BOOL WINAPI wlDisableItem(UINT item, BOOL block)
{
    // The item code is checked before any guard is started.
    if (!itemRecord(item))
        return fail(ERROR_INVALID_PARAMETER);
    return hideUnderGuard(
        block, [item] { return hideItem(item); }, [item] { return showItem(item); });
}

BOOL WINAPI wlIsItemDisabled(UINT item)
{
    const HiddenItem* record = itemRecord(item);
    if (!record)
        return fail(ERROR_INVALID_PARAMETER);
    SharedLock lock;
    return record->active;
}

BOOL WINAPI wlInstallGina(UINT)
{
    return fail(ERROR_NOT_SUPPORTED);
}

BOOL WINAPI wlUninstallGina(UINT)
{
    return fail(ERROR_NOT_SUPPORTED);
}

BOOL WINAPI wlIsGinaInstalled(void)
{
    return FALSE;
}

BOOL WINAPI wlIsNTSystem(void)
{
    return TRUE;
}

BOOL WINAPI wlNeedGinaInstall(void)
{
    return FALSE;
}

BOOL WINAPI wlExitWindows(UINT flags)
{
    // Shutting down and restarting need the privilege enabled; logging off
    // does not, so a token that cannot be changed is no reason to stop.
    tarn::win::Handle token;
    // Failing to open or adjust the token does not stop the call; ExitWindowsEx is tried either
    // way and its result is the answer.
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put())) {
        TOKEN_PRIVILEGES privileges = {};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (::LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid))
            ::AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
    }
    // The reason code marks the shutdown as a planned one made by an application.
    return ::ExitWindowsEx(flags, SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_FLAG_PLANNED);
}

DWORD WINAPI wlWinVersion(void)
{
    // RtlGetVersion tells the truth where GetVersionEx answers what the
    // program's manifest declares.
    using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // The cast goes through void* to turn the FARPROC into the function type.
    auto* get = ntdll
                    ? reinterpret_cast<RtlGetVersion>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
                    : nullptr;
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    // 0 when RtlGetVersion is missing or fails.
    if (!get || get(&info) != 0)
        return 0;
    // Traced: version 10.0 build 22631 gives 0x0A000000 | 0 | 0x5867 = 0x0A005867; builds above
    // 65535 lose their upper bits.
    return (info.dwMajorVersion & 0xFF) << 24 | (info.dwMinorVersion & 0xFF) << 16 | (info.dwBuildNumber & 0xFFFF);
}

BOOL WINAPI wlGetKeyState(UINT virtualKey)
{
    if (!isToggleKey(virtualKey))
        return fail(ERROR_INVALID_PARAMETER);
    ::SetLastError(ERROR_SUCCESS);
    // The low bit of GetKeyState is the key's toggle state.
    return (::GetKeyState(static_cast<int>(virtualKey)) & 1) != 0;
}

BOOL WINAPI wlSetKeyState(UINT virtualKey, BOOL on)
{
    if (!isToggleKey(virtualKey))
        return fail(ERROR_INVALID_PARAMETER);
    // A key already in the wanted state is answered TRUE without sending input.
    if (((::GetKeyState(static_cast<int>(virtualKey)) & 1) != 0) == (on != FALSE))
        return TRUE;
    INPUT inputs[2] = {};
    for (INPUT& input : inputs) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = static_cast<WORD>(virtualKey);
        input.ki.dwExtraInfo = kOwnInput;
    }
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    // TRUE only when both the press and the release were inserted.
    return ::SendInput(2, inputs, sizeof(INPUT)) == 2;
}

BOOL WINAPI wlIsAdmin(void)
{
    BYTE sid[SECURITY_MAX_SID_SIZE] = {};
    DWORD size = sizeof sid;
    BOOL member = FALSE;
    // With a null token, CheckTokenMembership checks the calling thread's effective token, so a
    // non-elevated process answers FALSE even for an administrator.
    if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size) ||
        !::CheckTokenMembership(nullptr, sid, &member))
        return FALSE;
    return member;
}

BOOL WINAPI wlEnableAutologin(LPCWSTR, LPCWSTR, LPCWSTR, BOOL)
{
    return fail(ERROR_NOT_SUPPORTED);
}

BOOL WINAPI wlMapScancode(UINT from, UINT to)
{
    // to may be 0, which swallows the key.
    if (!validScanCode(from) || (to != 0 && !validScanCode(to)))
        return fail(ERROR_INVALID_PARAMETER);
    if (to == from) {
        bool removed = false;
        {
            ExclusiveLock lock;
            State& s = state();
            // Each from appears at most once, so the loop ends at the first match.
            for (UINT i = 0; i < s.mappingCount && !removed; ++i) {
                if (s.mappings[i].from == from) {
                    s.mappings[i] = s.mappings[--s.mappingCount];
                    s.mappings[s.mappingCount] = ScanMapping();
                    removed = true;
                }
            }
        }
        stopGuard(true);
        return removed ? TRUE : fail(ERROR_NOT_FOUND);
    }
    DWORD error = ERROR_SUCCESS;
    // A mapping that exists already only gets its new target.
    const bool entered = startGuard(true, [&] {
        ExclusiveLock lock;
        State& s = state();
        for (UINT i = 0; i < s.mappingCount; ++i) {
            if (s.mappings[i].from == from) {
                s.mappings[i].to = to;
                return true;
            }
        }
        // The table is full at 32 mappings.
        if (s.mappingCount == s.mappings.size()) {
            error = ERROR_NOT_ENOUGH_MEMORY;
            return false;
        }
        s.mappings[s.mappingCount++] = ScanMapping {from, to};
        return true;
    });
    if (entered)
        return TRUE;
    stopGuard(true);
    return fail(error != ERROR_SUCCESS ? error : ERROR_ACCESS_DENIED);
}

BOOL WINAPI wlDisableDesktopIcon(BOOL hide)
{
    return hideUnderGuard(
        hide, [] { return hideDesktopIcons(true); }, [] { return hideDesktopIcons(false); });
}

int WINAPI wlDesktopIconCount(void)
{
    return desktopIconCount();
}

// Answers TRUE whether or not the icons could be shown.
BOOL WINAPI wlRestoreDesktopIcons(void)
{
    hideDesktopIcons(false);
    stopGuard(true);
    return TRUE;
}

BOOL WINAPI wlExit(void)
{
    {
        ExclusiveLock lock;
        State& s = state();
        // Report targets are cleared first, so no report goes out while everything is undone.
        s.sendWindow = s.postWindow = nullptr;
        s.sendMessage = s.postMessage = 0;
        s.callback = nullptr;
    }
    wlRestoreAll();
    // false ends the guard even if it is not idle, which ends the library's thread.
    stopGuard(false);
    return TRUE;
}

} // extern "C"
