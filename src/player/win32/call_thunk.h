// A 13-byte i386 thunk that puts a context pointer in front of a __stdcall
// call's arguments:
//   pop eax; push context; push eax; push target; ret
// so a window or hook procedure reaches target(context, its own arguments...)
// and target, being __stdcall with one argument more, removes them all.
//
// The page is written once, then made executable and read-only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "base/win32/handles.h"

namespace tarn::player {

class CallThunk {
public:
    static constexpr size_t kSize = 13;

    CallThunk() noexcept = default;
    // False when the memory cannot be had; code() is then null.
    bool make(const void* context, const void* target) noexcept
    {
        memory_.reset(VirtualAlloc(nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (!memory_)
            return false;
        auto* p = static_cast<uint8_t*>(memory_.get());
        const uint32_t c = uint32_t(reinterpret_cast<uintptr_t>(context));
        const uint32_t t = uint32_t(reinterpret_cast<uintptr_t>(target));
        p[0] = 0x58;
        p[1] = 0x68;
        std::memcpy(p + 2, &c, 4);
        p[6] = 0x50;
        p[7] = 0x68;
        std::memcpy(p + 8, &t, 4);
        p[12] = 0xC3;
        DWORD old = 0;
        if (!VirtualProtect(p, kSize, PAGE_EXECUTE_READ, &old)) {
            memory_.reset();
            return false;
        }
        FlushInstructionCache(GetCurrentProcess(), p, kSize);
        return true;
    }
    void* code() const noexcept { return memory_.get(); }
    void reset() noexcept { memory_.reset(); }
    // Gives the code up without freeing it: for code that may still be called.
    [[nodiscard]] void* release() noexcept { return memory_.release(); }

private:
    win::VirtualMemory memory_;
};

} // namespace tarn::player
