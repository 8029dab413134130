// The text helpers FlashControl's files share (control_internal.h).
#include "control_internal.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

namespace tarn::standin {

// The first call measures and the second converts; null text, zero length or a failed conversion
// give an empty string. Because the length is explicit, no terminator is needed and embedded zeros
// are kept.
std::string utf8(const wchar_t* text, std::size_t length)
{
    if (!text || length == 0)
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(std::max(n, 0)), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, int(length), out.data(), n, nullptr, nullptr);
    return out;
}
std::string utf8(const std::wstring& text)
{
    return utf8(text.data(), text.size());
}
// A null BSTR reads as empty; otherwise the length comes from SysStringLen.
std::string utf8(BSTR text)
{
    return utf8(text, text ? SysStringLen(text) : 0);
}

std::wstring wide(std::string_view text)
{
    if (text.empty())
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(std::size_t(std::max(n, 0)), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}
std::wstring wide(BSTR text)
{
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

// A null result counts as out of memory only when value had characters, so an empty value succeeds
// either way.
HRESULT putBstr(BSTR* out, const std::wstring& value)
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(value.data(), UINT(value.size()));
    return *out || value.empty() ? S_OK : E_OUTOFMEMORY;
}

// Only the low 24 bits count, so 0x12FF8000 gives "FF8000"; six digits and the terminator fit in
// buf.
std::string hex6(std::uint32_t colour)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06X", unsigned(colour & 0xFFFFFF));
    return buf;
}
std::string rectText(const RECT& r)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%ld,%ld,%ld,%ld", r.left, r.top, r.right, r.bottom);
    return buf;
}
// For example, E_POINTER gives "0x80004003".
std::string hrText(HRESULT hr)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
    return buf;
}
const char* boolText(bool b)
{
    return b ? "true" : "false";
}

bool equalsNoCase(const std::wstring& a, const wchar_t* b)
{
    return _wcsicmp(a.c_str(), b) == 0;
}

} // namespace tarn::standin
