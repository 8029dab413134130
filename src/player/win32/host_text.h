// Texts the player host hands to the control: the host's records carry wide
// or ANSI (system code page) texts, the control's members take BSTRs. Shared
// by the control operations, the host messages and the exported functions.
//
// The BSTR comes back owned by the caller; a null text gives an empty one.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

#include "base/win32/code_page.h"
#include "base/win32/handles.h"

namespace tarn::player {

inline win::BString makeBstr(const wchar_t* text)
{
    return win::BString(SysAllocString(text ? text : L""));
}

inline win::BString makeBstr(const char* text)
{
    const std::wstring wide = win::fromAnsi(text);
    return win::BString(SysAllocStringLen(wide.data(), UINT(wide.size())));
}

} // namespace tarn::player
