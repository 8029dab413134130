// What the files of FlashControl share and nobody else needs: the messages
// and the timer of the control's message-only window, its window class, and
// the text helpers for BSTRs and the transcript's fields.
//
// Transcript text is UTF-8; BSTRs and the control's own strings are UTF-16.
// A BSTR handed out belongs to the caller, as COM's out-parameters do.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/win32/handles.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace tarn::standin {

// Posted to the message-only window: start the queued loads; run a layer's
// pending commands (the layer in wParam).
inline constexpr UINT kLoadMessage = WM_APP + 1;
inline constexpr UINT kRunMessage = WM_APP + 2;
// Drives the frames while anything plays or waits.
inline constexpr UINT_PTR kTickTimer = 1;
inline constexpr UINT kTickMs = 10;
// One class for the message-only window and the windowed control's window,
// registered in this module on first use.
inline constexpr char kWindowClass[] = "TarnStandinFlashPlayer";

inline HINSTANCE moduleInstance()
{
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

// Destroys one of the control's windows after detaching it from the control,
// so that the messages its destruction sends no longer reach the control.
inline void destroyControlWindow(win::WindowHandle& window)
{
    if (!window)
        return;
    SetWindowLongPtrA(window.get(), GWLP_USERDATA, 0);
    window.reset();
}

std::string utf8(const wchar_t* text, std::size_t length);
std::string utf8(const std::wstring& text);
std::string utf8(BSTR text);
std::wstring wide(std::string_view text);
std::wstring wide(BSTR text);

// A copy of value in *out, which the caller frees.
HRESULT putBstr(BSTR* out, const std::wstring& value);

// "RRGGBB", "left,top,right,bottom", "0x8000FFFF", "true"/"false".
std::string hex6(std::uint32_t colour);
std::string rectText(const RECT& r);
std::string hrText(HRESULT hr);
const char* boolText(bool b);

bool equalsNoCase(const std::wstring& a, const wchar_t* b);

// A getter's answer through its out-parameter.
template <typename T, typename V> HRESULT give(T* out, V value)
{
    if (!out)
        return E_POINTER;
    *out = T(value);
    return S_OK;
}

} // namespace tarn::standin
