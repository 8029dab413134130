#include "kiosk_state.h"

namespace tarn::kiosk {

namespace {

State g_state;

// Whether a combination's key names the key pressed: the same code, or the
// generic code of a key that comes as its left or right one.
bool namesKey(UINT blocked, UINT pressed)
{
    if (blocked == pressed)
        return true;
    const bool generic = blocked == VK_MENU || blocked == VK_CONTROL || blocked == VK_SHIFT;
    return generic && modifierOf(blocked) == modifierOf(pressed);
}

} // namespace

UINT modifierOf(UINT virtualKey)
{
    switch (virtualKey) {
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
        return kAlt;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
        return kCtrl;
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
        return kShift;
    case VK_LWIN:
    case VK_RWIN:
        return kWin;
    default:
        return 0;
    }
}

State& state()
{
    return g_state;
}

bool isBlockedPress(UINT virtualKey, UINT heldModifiers, KeyBlock* matched)
{
    const State& s = g_state;
    for (UINT i = 0; i < s.blockCount; ++i) {
        const KeyBlock& block = s.blocks[i];
        // Key 0: the modifier keys of the set themselves (0 with the Windows
        // key: both Windows keys).
        const bool hit = block.virtualKey == 0 ? (modifierOf(virtualKey) & block.modifiers) != 0
                                               : namesKey(block.virtualKey, virtualKey) &&
                                                     (heldModifiers & block.modifiers) == block.modifiers;
        if (hit) {
            if (matched)
                *matched = block;
            return true;
        }
    }
    return false;
}

bool findMapping(UINT scanCode, UINT* to)
{
    const State& s = g_state;
    for (UINT i = 0; i < s.mappingCount; ++i) {
        if (s.mappings[i].from == scanCode) {
            *to = s.mappings[i].to;
            return true;
        }
    }
    return false;
}

} // namespace tarn::kiosk
