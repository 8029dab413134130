// Text in the system's ANSI code page (CP_ACP), for the narrow entry points
// of the player and of Win32. The one conversion each way; everything else
// in the program is UTF-16. Characters the code page lacks become its
// default character.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tarn::win {

inline std::string toAnsi(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int length = static_cast<int>(text.size());
    const int n = ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), length, out.data(), n, nullptr, nullptr);
    return out;
}
inline std::string toAnsi(const wchar_t* text)
{
    return text ? toAnsi(std::wstring_view(text)) : std::string();
}

inline std::wstring fromAnsi(std::string_view text)
{
    if (text.empty())
        return {};
    const int length = static_cast<int>(text.size());
    const int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, out.data(), n);
    return out;
}
inline std::wstring fromAnsi(const char* text)
{
    return text ? fromAnsi(std::string_view(text)) : std::wstring();
}

} // namespace tarn::win
