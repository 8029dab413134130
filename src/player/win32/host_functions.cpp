// The player host's operations for the rest of the program: plain functions
// over a host window, each a host message sent to it with its record.
#include <windows.h>

#include <algorithm>

#include "base/win32/handles.h"
#include "player/win32/host_messages.h"
#include "player/win32/host_text.h"
#include "player/win32/player_host.h"

using namespace tarn::player;
using tarn::win::BString;

bool PlayerHost_IsTransparentAvailable()
{
    const tarn::win::DcHandle display(CreateDCA("DISPLAY", nullptr, nullptr, nullptr));
    if (!display)
        return false;
    const int bits = GetDeviceCaps(display.get(), BITSPIXEL);
    HMODULE user = GetModuleHandleW(L"user32.dll");
    return bits > 15 && user && GetProcAddress(user, "UpdateLayeredWindow");
}

HWND PlayerHost_GetControlWindow(HWND host)
{
    QueryInterfaceRecord record {IID_IOleWindow, nullptr, E_FAIL};
    SendMessageW(host, PHM_QUERY_INTERFACE, 0, reinterpret_cast<LPARAM>(&record));
    HWND window = nullptr;
    if (record.result == S_OK && record.object) {
        auto oleWindow = tarn::win::ComPtr<IOleWindow>::adopt(static_cast<IOleWindow*>(record.object));
        oleWindow->GetWindow(&window);
    }
    return window;
}

// With a buffer and a length: copies min(length, response + terminator)
// characters (no terminator is added when the buffer is shorter) and stores
// that count. With a length only: stores the response's length plus one. A
// buffer without a length cannot be bounded and is refused with E_POINTER.
HRESULT PlayerHost_CallFunction(HWND host, const wchar_t* request, wchar_t* buffer, DWORD* length)
{
    if (buffer && !length)
        return E_POINTER;
    const BString requestText = makeBstr(request);
    CallFunctionRecord record {requestText.get(), nullptr, E_FAIL};
    SendMessageW(host, PHM_CALL_FUNCTION, 0, reinterpret_cast<LPARAM>(&record));
    const BString response(record.response);
    if (record.result != S_OK)
        return record.result;
    const DWORD needed = SysStringLen(response.get()) + 1;
    if (length && buffer) {
        const DWORD count = *length < needed ? *length : needed;
        const wchar_t* text = response.get() ? response.get() : L"";
        std::copy(text, text + count, buffer);
        *length = count;
    } else if (length) {
        *length = needed;
    }
    return S_OK;
}

HRESULT PlayerHost_SetReturnValue(HWND host, const wchar_t* value)
{
    ReturnValueRecord<wchar_t> record {value, E_FAIL};
    SendMessageW(host, PHM_SET_RETURN_VALUE_W, 0, reinterpret_cast<LPARAM>(&record));
    return record.result;
}

HRESULT PlayerHost_GetBackgroundColor(HWND host, DWORD* colour)
{
    if (!colour)
        return E_POINTER;
    NumberRecord record {0, E_FAIL};
    SendMessageW(host, PHM_GET_BACKGROUNDCOLOR, 0, reinterpret_cast<LPARAM>(&record));
    if (SUCCEEDED(record.result))
        *colour = DWORD(record.value);
    return record.result;
}

HRESULT PlayerHost_PutWMode(HWND host, const wchar_t* mode)
{
    TextInRecord record {mode, E_FAIL};
    if (!SendMessageW(host, PHM_PUT_WMODE_W, 0, reinterpret_cast<LPARAM>(&record)))
        return E_FAIL;
    return record.result;
}
