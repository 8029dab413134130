// A library loaded by path for the lifetime of one object, or a module
// borrowed from elsewhere (the executable, a library another part of the
// program manages) that the wrapper hands out symbols from but never frees.
#pragma once

#include <windows.h>

#include <string_view>

#include "base/win32/handles.h"

namespace tarn {

class DynamicLibrary {
public:
    DynamicLibrary() noexcept = default;
    // Wraps a module someone else loaded and frees; this wrapper never frees it.
    explicit DynamicLibrary(HMODULE borrowed) noexcept
        : borrowed_(borrowed)
    {
    }
    // Takes over a reference the caller holds, to be freed by this wrapper.
    static DynamicLibrary adopt(HMODULE owned) noexcept;

    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    ~DynamicLibrary() = default; // the owned module, if any, is freed

    // Frees the library this wrapper owns, then loads the one at path. A
    // borrowed module is let go without being freed, and the newly loaded one
    // is owned. False when the old library cannot be freed (nothing is then
    // loaded) or the new one cannot be loaded, or for an empty path or one
    // holding a zero character.
    bool load(std::u16string_view path);

    // The export with that name, or null when there is none or no module.
    FARPROC symbol(const char* name) const noexcept;

    // True at once for a borrowed module or none. Otherwise frees the library,
    // forgets it whatever the outcome, and returns whether the free succeeded.
    bool free() noexcept;

    HMODULE get() const noexcept { return borrowed_ ? borrowed_ : owned_.get(); }
    bool borrowed() const noexcept { return borrowed_ != nullptr; }
    explicit operator bool() const noexcept { return get() != nullptr; }

private:
    // At most one of the two is set.
    win::ModuleHandle owned_;
    HMODULE borrowed_ = nullptr;
};

} // namespace tarn
