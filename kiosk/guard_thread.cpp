#include <atomic>
#include <functional>

#include "base/win32/handles.h"
#include "input_hooks.h"
#include "kiosk_state.h"

namespace tarn::kiosk {

namespace {

// How often the guard hides again what the shell showed again.
constexpr UINT kReapplyMs = 1000;
// How long ending the guard may take before the caller goes on without it
// (the thread holds its own reference to the library, so nothing breaks).
constexpr DWORD kStopTimeoutMs = 5000;

HMODULE g_self = nullptr;

// Start and stop are serialised by this lock; the thread's id is also read
// without it, to know a call that comes from the guard itself.
SRWLOCK g_guardLock = SRWLOCK_INIT;
win::Handle g_thread;
std::atomic<DWORD> g_threadId {0};
bool g_hooksSet = false;

struct StartInfo {
    HMODULE self = nullptr;
    win::Handle ready;
    bool hooksSet = false;
};

class GuardLock {
public:
    GuardLock() { ::AcquireSRWLockExclusive(&g_guardLock); }
    ~GuardLock() { ::ReleaseSRWLockExclusive(&g_guardLock); }
    GuardLock(const GuardLock&) = delete;
    GuardLock& operator=(const GuardLock&) = delete;
};

void runGuard(StartInfo& info)
{
    MSG message;
    // The thread's queue exists before anyone is told it runs.
    ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    win::HookHandle keyboard(::SetWindowsHookExW(WH_KEYBOARD_LL, keyboardHook, info.self, 0));
    win::HookHandle mouse(::SetWindowsHookExW(WH_MOUSE_LL, mouseHook, info.self, 0));
    info.hooksSet = keyboard && mouse;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, kReapplyMs, nullptr);
    // info belongs to the starter again from here on.
    ::SetEvent(info.ready.get());

    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == timer)
            reapplyHiddenItems();
        else if (message.message == kReportMessage && message.hwnd == nullptr)
            deliverReport(message.wParam, message.lParam);
        else
            ::DispatchMessageW(&message);
    }
    if (timer)
        ::KillTimer(nullptr, timer);
}

DWORD WINAPI guardMain(void* parameter)
{
    auto* info = static_cast<StartInfo*>(parameter);
    HMODULE self = info->self;
    runGuard(*info);
    // The hooks are gone; the reference taken for this thread goes with it.
    ::FreeLibraryAndExitThread(self, 0);
    return 0;
}

// Ends the running guard; the caller holds g_guardLock.
void stopLocked()
{
    if (!g_thread)
        return;
    if (::GetCurrentThreadId() == g_threadId.load()) {
        // Asked from a report on the guard itself: it ends once back in its loop.
        ::PostQuitMessage(0);
    } else {
        ::PostThreadMessageW(g_threadId.load(), WM_QUIT, 0, 0);
        ::WaitForSingleObject(g_thread.get(), kStopTimeoutMs);
    }
    g_thread.reset();
    g_threadId = 0;
    g_hooksSet = false;
}

bool idle()
{
    SharedLock lock;
    const State& s = state();
    return s.blockCount == 0 && s.mappingCount == 0 && !s.desktop.active && !s.startButton.active &&
           !s.taskbar.active && !s.desktopIcons.active;
}

// Starts the guard thread; the caller holds g_guardLock.
bool startLocked()
{
    StartInfo info;
    info.ready.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // The thread's own reference: the library stays loaded while it runs.
    HMODULE pinned = nullptr;
    if (!info.ready ||
        !::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&guardMain), &pinned))
        return false;
    win::ModuleHandle reference(pinned);
    info.self = pinned;
    DWORD threadId = 0;
    win::Handle thread(::CreateThread(nullptr, 0, guardMain, &info, 0, &threadId));
    if (!thread)
        return false;
    static_cast<void>(reference.release()); // the thread frees it as it ends
    ::WaitForSingleObject(info.ready.get(), INFINITE);
    g_thread = std::move(thread);
    g_threadId = threadId;
    g_hooksSet = info.hooksSet;
    return true;
}

} // namespace

HMODULE selfModule()
{
    return g_self;
}

void setSelfModule(HMODULE self)
{
    g_self = self;
}

bool startGuard(bool wantHooks, const std::function<bool()>& enter)
{
    // A report's callback on the guard itself: the guard runs already, and
    // whoever holds the lock may be waiting for this very thread.
    if (::GetCurrentThreadId() == g_threadId.load()) {
        if (wantHooks && !g_hooksSet)
            return false;
        return enter();
    }
    GuardLock lock;
    if (g_thread && wantHooks && !g_hooksSet)
        stopLocked(); // one more try at the hooks, with a fresh thread
    if (!g_thread && !startLocked())
        return false;
    if (wantHooks && !g_hooksSet)
        return false;
    return enter();
}

void stopGuard(bool onlyWhenIdle)
{
    if (::GetCurrentThreadId() == g_threadId.load()) {
        // From the guard itself: a thread that holds the lock may be waiting
        // for it to end, and then it ends anyway.
        if (!::TryAcquireSRWLockExclusive(&g_guardLock))
            return;
        if (!onlyWhenIdle || idle())
            stopLocked();
        ::ReleaseSRWLockExclusive(&g_guardLock);
        return;
    }
    GuardLock lock;
    if (!onlyWhenIdle || idle())
        stopLocked();
}

} // namespace tarn::kiosk
