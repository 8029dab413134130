/*
 * Low-level keyboard and mouse hooks decide, for each event, whether to pass it on, swallow it, or
 * replace it with a mapped scan code. The keyboard hook first looks the scan code up in the
 * mapping table. It then works out the held modifiers from its own record of keys that went down
 * plus the system's key state, and asks swallow. Swallow reads the block table under the shared
 * lock and remembers each swallowed press, so its release is swallowed too. A blocked press is not
 * reported inside the hook: it is posted as kReportMessage to the same thread, whose loop later
 * calls deliverReport. Events marked kOwnInput, such as those typeScanCode injects, pass straight
 * through.
 */
#include "input_hooks.h"

#include <array>

#include "kiosk_state.h"

namespace tarn::kiosk {

namespace {

// Both hooks run on the guard thread only, so these need no lock: the keys
// seen down in the hook's own stream, and the keys and buttons whose press
// was swallowed (their release is swallowed too).
std::array<bool, 256> g_down {};
std::array<bool, 256> g_swallowed {};

bool keyDown(int virtualKey)
{
    // A key counts as down if either this hook's record or the system's state says so; bit 0x8000
    // of GetAsyncKeyState is the current down state.
    return g_down[static_cast<size_t>(virtualKey)] || (::GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

UINT heldModifiers()
{
    // Each modifier counts if its left, right or generic code is down; for example Right Ctrl with
    // Left Shift gives kCtrl | kShift = 6.
    UINT held = 0;
    if (keyDown(VK_LMENU) || keyDown(VK_RMENU) || keyDown(VK_MENU))
        held |= kAlt;
    if (keyDown(VK_LCONTROL) || keyDown(VK_RCONTROL) || keyDown(VK_CONTROL))
        held |= kCtrl;
    if (keyDown(VK_LSHIFT) || keyDown(VK_RSHIFT) || keyDown(VK_SHIFT))
        held |= kShift;
    if (keyDown(VK_LWIN) || keyDown(VK_RWIN))
        held |= kWin;
    return held;
}

} // namespace

void deliverReport(WPARAM keyAndModifiers, LPARAM window)
{
    // Unpacks what report packed: the low byte is the key and bits 8 and up are the modifier set,
    // so 0x0973 is key 0x73 with kAlt | kWin (9).
    const UINT virtualKey = keyAndModifiers & 0xFF;
    const UINT held = (keyAndModifiers >> 8) & kAllModifiers;
    HWND sendWindow, postWindow;
    UINT sendMessage, postMessage;
    WlKeyCallback callback;
    {
        // The targets are copied under the shared lock and used after it is released, so a
        // callback that calls into the library can take the lock itself.
        SharedLock lock;
        const State& s = state();
        // When the state names no window, the window recorded in the matching block is used
        // instead.
        sendWindow = s.sendWindow ? s.sendWindow : reinterpret_cast<HWND>(window);
        postWindow = s.postWindow ? s.postWindow : reinterpret_cast<HWND>(window);
        sendMessage = s.sendMessage;
        postMessage = s.postMessage;
        callback = s.callback;
    }
    if (sendMessage && sendWindow) {
        // The send gives up after 200 ms or on a hung receiver, so a stuck window cannot hold up
        // the guard thread; the result is not used.
        DWORD_PTR ignored = 0;
        ::SendMessageTimeoutW(sendWindow, sendMessage, virtualKey, held, SMTO_ABORTIFHUNG | SMTO_BLOCK, 200, &ignored);
    }
    if (postMessage && postWindow)
        ::PostMessageW(postWindow, postMessage, virtualKey, held);
    if (callback)
        callback(virtualKey, held);
}

namespace {

// Reports a blocked press once the hook has returned: a hook that takes
// too long is skipped, and in the end removed, by Windows.
void report(const KeyBlock& block, UINT virtualKey, UINT held)
{
    ::PostThreadMessageW(::GetCurrentThreadId(), kReportMessage, virtualKey | held << 8,
                         reinterpret_cast<LPARAM>(block.window));
}

// Whether the event of virtualKey is to be swallowed; reports a blocked press.
bool swallow(UINT virtualKey, bool down, UINT held)
{
    // Mouse button codes and keys share the same 256-entry tables; the mask keeps the index in
    // range.
    virtualKey &= 0xFF;
    if (!down) {
        // A release is swallowed exactly when its press was, and the flag is cleared so the next
        // press starts fresh.
        const bool was = g_swallowed[virtualKey];
        g_swallowed[virtualKey] = false;
        return was;
    }
    KeyBlock matched;
    bool blocked;
    {
        SharedLock lock;
        blocked = isBlockedPress(virtualKey, held, &matched);
    }
    // Storing false as well clears a flag left by an earlier swallowed press whose release never
    // came.
    g_swallowed[virtualKey] = blocked;
    if (blocked)
        report(matched, virtualKey, held);
    return blocked;
}

} // namespace

bool typeScanCode(UINT scanCode, bool down)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    // Only the low byte goes into wScan; a high byte of 0xE0 adds the extended flag, so 0xE04B
    // sends scan code 0x4B as an extended key.
    input.ki.wScan = static_cast<WORD>(scanCode & 0xFF);
    input.ki.dwFlags =
        KEYEVENTF_SCANCODE | (down ? 0 : KEYEVENTF_KEYUP) | ((scanCode & 0xFF00) == 0xE000 ? KEYEVENTF_EXTENDEDKEY : 0);
    input.ki.dwExtraInfo = kOwnInput;
    // True only when the single event was queued.
    return ::SendInput(1, &input, sizeof input) == 1;
}

LRESULT CALLBACK keyboardHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code != HC_ACTION)
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    const auto* info = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    // Injected input skips mapping and blocking, so a key typed by typeScanCode for a mapping is
    // not mapped or blocked again.
    if (info->dwExtraInfo == kOwnInput)
        return ::CallNextHookEx(nullptr, code, wParam, lParam);

    const bool down = wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN;
    const UINT virtualKey = info->vkCode & 0xFF;
    // Extended keys get 0xE000 added, the same encoding typeScanCode takes, so a mapping's from
    // and to values use one form.
    const UINT scanCode = (info->scanCode & 0xFF) | ((info->flags & LLKHF_EXTENDED) ? 0xE000 : 0);

    UINT mappedTo = 0;
    bool mapped;
    {
        SharedLock lock;
        mapped = findMapping(scanCode, &mappedTo);
    }
    if (mapped) {
        // Press and release are both mapped, so the typed key is released too; a mapping to 0
        // swallows the key and types nothing.
        if (mappedTo)
            typeScanCode(mappedTo, down);
        return 1;
    }

    // The key's own modifier bit does not count as held for itself.
    UINT held = heldModifiers();
    if (info->flags & LLKHF_ALTDOWN)
        held |= kAlt;
    // For example, with Ctrl and Shift down and Shift's event arriving, held goes from 6 to 2.
    held &= ~modifierOf(virtualKey);
    // Recorded after held is computed, so the key does not count for itself, and before swallow,
    // so later events see it even when it is swallowed.
    g_down[virtualKey] = down;
    if (swallow(virtualKey, down, held))
        return 1;
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK mouseHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code != HC_ACTION)
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    if (info->dwExtraInfo == kOwnInput)
        return ::CallNextHookEx(nullptr, code, wParam, lParam);

    UINT button = 0;
    bool down = false;
    // Only the four button kinds are checked; moves and wheel events keep button 0 and pass on.
    switch (wParam) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        button = VK_LBUTTON;
        down = wParam == WM_LBUTTONDOWN;
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        button = VK_RBUTTON;
        down = wParam == WM_RBUTTONDOWN;
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        button = VK_MBUTTON;
        down = wParam == WM_MBUTTONDOWN;
        break;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
        button = HIWORD(info->mouseData) == XBUTTON2 ? VK_XBUTTON2 : VK_XBUTTON1;
        down = wParam == WM_XBUTTONDOWN;
        break;
    default:
        break;
    }
    // Buttons use the same swallow tables as keys, so a blocked click's release is swallowed too;
    // no mapping applies to buttons.
    if (button && swallow(button, down, heldModifiers()))
        return 1;
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace tarn::kiosk
