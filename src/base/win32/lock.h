// A critical section usable with std::lock_guard. Unlike std::mutex it may be
// entered again by the thread that holds it, which the player's callbacks
// need: a bind-status callback may call back into the object delivering to it.
#pragma once

#include <windows.h>

namespace tarn::player {

class CriticalSection {
public:
    CriticalSection() noexcept { InitializeCriticalSection(&section_); }
    ~CriticalSection() { DeleteCriticalSection(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    void lock() noexcept { EnterCriticalSection(&section_); }
    void unlock() noexcept { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

} // namespace tarn::player
