// What the kiosk library holds while it works, and the pieces that share it:
// the table of blocked key combinations and scan-code mappings (read by the
// input hooks), the shell windows it hid, and the guard thread that owns the
// hooks. One lock guards the tables; the hooks only read them.
//
// The guard thread holds a reference to the library while it runs, so the
// library cannot be unloaded under its hooks; it lets go as it ends.
// Everything hidden is also shown again when the library is unloaded or its
// process exits, with calls that do not wait on the shell.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>

#include "dwlgina2.h"

namespace tarn::kiosk {

inline constexpr UINT kAlt = 1, kCtrl = 2, kShift = 4, kWin = 8;
inline constexpr UINT kAllModifiers = kAlt | kCtrl | kShift | kWin;

inline constexpr UINT kItemDesktop = 2, kItemStartButton = 3, kItemTaskbar = 5;

struct KeyBlock {
    UINT virtualKey = 0;
    UINT modifiers = 0;
    HWND window = nullptr;
};

struct ScanMapping {
    UINT from = 0;
    UINT to = 0;
};

// The shell windows one item hid: only windows that were visible then.
struct HiddenItem {
    bool active = false;
    UINT count = 0;
    std::array<HWND, 16> windows {};
};

struct State {
    SRWLOCK lock = SRWLOCK_INIT;
    std::array<KeyBlock, 64> blocks {};
    UINT blockCount = 0;
    std::array<ScanMapping, 32> mappings {};
    UINT mappingCount = 0;
    HWND sendWindow = nullptr;
    UINT sendMessage = 0;
    HWND postWindow = nullptr;
    UINT postMessage = 0;
    WlKeyCallback callback = nullptr;
    HiddenItem desktop, startButton, taskbar;
    HiddenItem desktopIcons;
};

State& state();

class SharedLock {
public:
    SharedLock() { ::AcquireSRWLockShared(&state().lock); }
    ~SharedLock() { ::ReleaseSRWLockShared(&state().lock); }
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;
};

class ExclusiveLock {
public:
    ExclusiveLock() { ::AcquireSRWLockExclusive(&state().lock); }
    ~ExclusiveLock() { ::ReleaseSRWLockExclusive(&state().lock); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;
};

// --- key_blocks.cpp: the tables (callers hold the lock as named).
// The modifier bit of a modifier key (left, right or either); 0 for others.
UINT modifierOf(UINT virtualKey);
// Whether a press of virtualKey with the modifiers held is blocked (shared).
bool isBlockedPress(UINT virtualKey, UINT heldModifiers, KeyBlock* matched);
// The mapping for a scan code, if any (shared).
bool findMapping(UINT scanCode, UINT* to);

// --- guard_thread.cpp
// Runs enter (which records what is to be kept in force) with the guard
// thread running, started if need be; wantHooks asks for the input hooks
// too. False when the thread, or the hooks asked for, cannot be set (enter
// is then not run), or when enter answers false. Start and stop are
// serialised, so the guard is not ended between its start and enter.
bool startGuard(bool wantHooks, const std::function<bool()>& enter);
// Ends the guard thread (only when nothing is blocked, mapped or hidden any
// more, with onlyWhenIdle). Never inside DllMain.
void stopGuard(bool onlyWhenIdle);
// The library's own module handle, as DllMain was given it.
HMODULE selfModule();
void setSelfModule(HMODULE self);

// --- shell_items.cpp
// The item's record; null for an unknown code.
HiddenItem* itemRecord(UINT item);
// Hides the item's visible windows (exclusive lock taken inside); false when
// the item has no window at all.
bool hideItem(UINT item);
// Shows what the item hid; false when it hid nothing.
bool showItem(UINT item);
// Hides again what the shell showed again, and windows of a hidden item that
// appeared since (the taskbar of a restarted shell).
void reapplyHiddenItems();
bool hideDesktopIcons(bool hide);
int desktopIconCount();
// Shows every hidden window without waiting on the shell; for unloading and
// process exit, when the lock may belong to a thread that no longer runs.
void showEverythingAtExit();
void showEverything();

} // namespace tarn::kiosk
