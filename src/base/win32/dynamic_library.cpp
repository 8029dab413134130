#include "base/win32/dynamic_library.h"

#include <string>
#include <utility>

#include "base/win32/wide.h"

namespace tarn {

DynamicLibrary DynamicLibrary::adopt(HMODULE owned) noexcept
{
    DynamicLibrary library;
    library.owned_.reset(owned);
    return library;
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : owned_(std::move(other.owned_))
    , borrowed_(std::exchange(other.borrowed_, nullptr))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other) {
        owned_ = std::move(other.owned_);
        borrowed_ = std::exchange(other.borrowed_, nullptr);
    }
    return *this;
}

bool DynamicLibrary::load(std::u16string_view path)
{
    borrowed_ = nullptr;
    if (!free())
        return false;
    // LoadLibraryW reads up to the first zero; a path holding one would load
    // some other library than the one named.
    if (path.empty() || path.find(u'\0') != std::u16string_view::npos)
        return false;
    owned_.reset(::LoadLibraryW(win::toWstring(path).c_str()));
    return owned_.valid();
}

FARPROC DynamicLibrary::symbol(const char* name) const noexcept
{
    // GetProcAddress on a null module would search the executable instead.
    HMODULE module = get();
    if (!module || !name)
        return nullptr;
    return ::GetProcAddress(module, name);
}

bool DynamicLibrary::free() noexcept
{
    if (borrowed_ || !owned_)
        return true;
    // Freed here rather than by the handle's reset, whose outcome is not
    // reported.
    return ::FreeLibrary(owned_.release()) != FALSE;
}

} // namespace tarn
