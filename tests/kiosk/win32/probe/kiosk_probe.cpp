// A program that uses the kiosk library and ends without undoing what it
// did, as a kiosk that crashes out of its movie or is closed from outside:
//   kiosk_probe DLL exit|free ITEM
// loads DLL, hides shell item ITEM, waits until the window it hid is
// hidden, then ends ("exit": at once; "free": after freeing the library,
// which its own thread still holds). Exit code 0 when the item was hidden,
// 2 when the library or its export was missing, 3 when nothing was hidden.
#include <windows.h>

#include <cwchar>
#include <cstdlib>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!arguments || count < 4)
        return 2;
    HMODULE library = ::LoadLibraryW(arguments[1]);
    using DisableItem = BOOL(WINAPI*)(UINT, BOOL);
    using IsItemDisabled = BOOL(WINAPI*)(UINT);
    auto disable =
        library ? reinterpret_cast<DisableItem>(reinterpret_cast<void*>(::GetProcAddress(library, "wlDisableItem")))
                : nullptr;
    auto disabled =
        library
            ? reinterpret_cast<IsItemDisabled>(reinterpret_cast<void*>(::GetProcAddress(library, "wlIsItemDisabled")))
            : nullptr;
    if (!disable || !disabled)
        return 2;
    const UINT item = static_cast<UINT>(std::wcstoul(arguments[3], nullptr, 10));
    if (!disable(item, TRUE) || !disabled(item))
        return 3;
    // The taskbar the test made is hidden once the test has handled the request.
    HWND taskbar = ::FindWindowW(L"Shell_TrayWnd", L"kiosk test taskbar");
    const DWORD begin = ::GetTickCount();
    while (taskbar && ::IsWindowVisible(taskbar) && ::GetTickCount() - begin < 10000)
        ::Sleep(20);
    const bool hidden = taskbar && !::IsWindowVisible(taskbar);
    if (std::wcscmp(arguments[2], L"free") == 0)
        ::FreeLibrary(library);
    return hidden ? 0 : 3;
}
