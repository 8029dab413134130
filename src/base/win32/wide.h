// The one place where the core's UTF-16 text meets Win32's wchar_t. Both are
// 16 bits wide on Windows, so the conversion is a reinterpretation, not a copy.
#pragma once

#include <string>
#include <string_view>

namespace tarn::win {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 wide text is UTF-16");

inline const wchar_t* wide(const std::u16string& text) noexcept
{
    return reinterpret_cast<const wchar_t*>(text.c_str());
}
inline std::u16string fromWide(const wchar_t* text)
{
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}
inline std::u16string fromWide(const wchar_t* text, size_t length)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}
inline std::wstring toWstring(std::u16string_view text)
{
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

} // namespace tarn::win
