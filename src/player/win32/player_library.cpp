/*
 * Builds and tears down the process's player library. It loads the control's module, either from
 * an image the caller supplies or from the file registered for the control, which is mapped
 * read-only and passed to the same loader. It then registers an ANSI and a wide window class that
 * share one procedure through a thunk bound to the library, and that procedure attaches a
 * PlayerHost at WM_CREATE. A thread timer trims the working set every ten seconds. The C functions
 * at the end wrap these operations for the rest of the program.
 */
#include "player/win32/player_library.h"

#include <new>
#include <vector>

#include "player/win32/flash_interfaces.h"
#include "player/win32/interception.h"
#include "player/win32/player_host.h"

namespace tarn::player {
namespace {

// Read under HKEY_CLASSES_ROOT; the key's default value names the control's file.
constexpr wchar_t kRegisteredControlKey[] = L"CLSID\\{D27CDB6E-AE6D-11cf-96B8-444553540000}\\InprocServer32";
// Milliseconds between working-set trims, as SetTimer takes them: ten seconds.
constexpr UINT kWorkingSetInterval = 10000;

// The registered control's file, or empty.
std::wstring registeredControlPath()
{
    HKEY raw = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kRegisteredControlKey, 0, KEY_READ, &raw) != ERROR_SUCCESS)
        return {};
    DWORD type = 0, bytes = 0;
    std::wstring path;
    // The first query only sizes the value. Values that are not strings, that are shorter than one
    // character, or that are 64 KiB or longer are refused, which leaves the path empty.
    if (RegQueryValueExW(raw, nullptr, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && bytes >= sizeof(wchar_t) && bytes < 0x10000) {
        // Room for a terminator the stored value may lack.
        std::vector<wchar_t> value(bytes / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(raw, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes) ==
            ERROR_SUCCESS) {
            // Copying from data() stops at the first null, so a stored terminator or trailing
            // nulls are dropped.
            path = value.data();
            if (type == REG_EXPAND_SZ) {
                // The sizing call returns the count needed including the terminator, for example
                // 20 for a 19-character result. The second call is accepted when its return fits
                // in n, and when n is 0 the unexpanded path is kept.
                DWORD n = ExpandEnvironmentStringsW(path.c_str(), nullptr, 0);
                std::vector<wchar_t> expanded(n + 1, L'\0');
                if (n && ExpandEnvironmentStringsW(path.c_str(), expanded.data(), n) <= n)
                    path = expanded.data();
            }
        }
    }
    RegCloseKey(raw);
    return path;
}

std::wstring widen(const std::string& text)
{
    // Each char becomes the wchar_t with the same code unit value, with no code-page conversion.
    return std::wstring(text.begin(), text.end());
}

} // namespace

PlayerLibrary::PlayerLibrary()
{
    // A null window and ID 0 make Windows choose the timer ID, which is kept for KillTimer.
    // trimWorkingSet runs through the creating thread's message loop.
    workingSetTimer_ = SetTimer(nullptr, 0, kWorkingSetInterval, &PlayerLibrary::trimWorkingSet);
}

PlayerLibrary::~PlayerLibrary()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    bool windowsLeft = false;
    // Unregistering fails with ERROR_CLASS_HAS_WINDOWS while windows of the class remain, and
    // either class reporting it marks windows as left.
    if (ansiAtom_ && !UnregisterClassA(reinterpret_cast<LPCSTR>(uintptr_t(ansiAtom_)), instance))
        windowsLeft = GetLastError() == ERROR_CLASS_HAS_WINDOWS;
    if (wideAtom_ && !UnregisterClassW(MAKEINTATOM(wideAtom_), instance))
        windowsLeft = windowsLeft || GetLastError() == ERROR_CLASS_HAS_WINDOWS;
    // Host windows should be gone by now; if some are not, their procedure
    // still runs through the thunk, which is then left in place.
    if (windowsLeft)
        (void)thunk_.release();
    thunk_.reset();
    if (workingSetTimer_)
        KillTimer(nullptr, workingSetTimer_);
    // The module is freed here, before the member destructors run, so it goes before the COM
    // apartment, which is the first-declared member and so the last destroyed.
    module_.reset();
}

void CALLBACK PlayerLibrary::trimWorkingSet(HWND, UINT, UINT_PTR, DWORD)
{
    using Fn = BOOL(WINAPI*)(HANDLE, SIZE_T, SIZE_T);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    // The function is looked up at run time. Passing SIZE_T(-1) for both sizes asks Windows to
    // trim the process's working set; without the export the tick does nothing.
    auto fn = kernel ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetProcessWorkingSetSize")))
                     : nullptr;
    if (fn)
        fn(GetCurrentProcess(), SIZE_T(-1), SIZE_T(-1));
}

bool PlayerLibrary::load(const void* image, size_t size)
{
    // this becomes the value that resource handlers receive.
    module_ = PlayerModule::fromMemory(image, size, this);
    return module_ != nullptr;
}

bool PlayerLibrary::registerClasses(const char* ansiClass, const wchar_t* wideClass)
{
    // The thunk binds this library to classProcedure, so the resulting WNDPROC passes self as its
    // first argument.
    if (!thunk_.make(this, reinterpret_cast<const void*>(&PlayerLibrary::classProcedure)))
        return false;
    auto procedure = reinterpret_cast<WNDPROC>(thunk_.code());
    HINSTANCE instance = GetModuleHandleW(nullptr);

    // Without a given name, a unique one is taken from Interception. Both classes use
    // CS_GLOBALCLASS, the same procedure and the same background.
    ansiName_ = ansiClass ? ansiClass : Interception::uniqueClassName();
    WNDCLASSEXA a {};
    a.cbSize = sizeof a;
    a.style = CS_GLOBALCLASS | CS_DBLCLKS;
    a.lpfnWndProc = procedure;
    a.hInstance = instance;
    // COLOR_WINDOW + 1 is the Win32 convention for a system-colour brush.
    a.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    a.lpszClassName = ansiName_.c_str();
    ansiAtom_ = RegisterClassExA(&a);

    wideName_ = wideClass ? wideClass : widen(Interception::uniqueClassName());
    WNDCLASSEXW w {};
    w.cbSize = sizeof w;
    w.style = a.style;
    w.lpfnWndProc = procedure;
    w.hInstance = instance;
    w.hbrBackground = a.hbrBackground;
    w.lpszClassName = wideName_.c_str();
    wideAtom_ = RegisterClassExW(&w);
    // Both classes must register. On failure, an atom that did register stays set, and the
    // destructor unregisters it.
    return ansiAtom_ != 0 && wideAtom_ != 0;
}

std::unique_ptr<PlayerLibrary> PlayerLibrary::fromMemory(const void* image, size_t size, const char* ansiClass,
                                                         const wchar_t* wideClass)
{
    std::unique_ptr<PlayerLibrary> library(new (std::nothrow) PlayerLibrary());
    // A null image fails before load. Every failure returns null, and the partly built library is
    // destroyed on return.
    if (!library || !image || !library->load(image, size) || !library->registerClasses(ansiClass, wideClass))
        return nullptr;
    return library;
}

std::unique_ptr<PlayerLibrary> PlayerLibrary::fromRegistered(const char* ansiClass, const wchar_t* wideClass)
{
    std::unique_ptr<PlayerLibrary> library(new (std::nothrow) PlayerLibrary());
    if (!library)
        return nullptr;
    const std::wstring path = registeredControlPath();
    if (path.empty())
        return nullptr;
    win::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size {};
    // Empty files and files of 4 GiB or more are refused, so the size fits the size_t given to
    // load.
    if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 || size.HighPart != 0)
        return nullptr;
    win::Handle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping)
        return nullptr;
    win::MappedView view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
    if (!view || !library->load(view.get(), size_t(size.QuadPart)))
        return nullptr;
    // The view is unmapped once load returns; the mapping and file handles close when the function
    // returns.
    view.reset();
    if (!library->registerClasses(ansiClass, wideClass))
        return nullptr;
    return library;
}

HWND PlayerLibrary::createWindow(DWORD exStyle, const wchar_t* name, DWORD style, int x, int y, int width, int height,
                                 HWND parent, HMENU menu, HINSTANCE instance, void* param) const
{
    using Fn = HWND(WINAPI*)(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID);
    HMODULE user = GetModuleHandleW(L"user32.dll");
    auto create =
        user ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user, "CreateWindowExW"))) : nullptr;
    // Returns null when user32 lacks the export or the wide class never registered. The atom
    // stands for the class name, so the window gets the wide class.
    if (!create || !wideAtom_)
        return nullptr;
    return create(exStyle, MAKEINTATOM(wideAtom_), name, style, x, y, width, height, parent, menu, instance, param);
}

int PlayerLibrary::addResourceHandler(ResourceHandler handler, void* user)
{
    return movies().addResourceHandler(handler, user);
}

LRESULT CALLBACK PlayerLibrary::classProcedure(PlayerLibrary* self, HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam)
{
    // Only WM_CREATE is handled here. Every other message goes to DefWindowProc in the A or W form
    // that matches the window.
    if (message == WM_CREATE) {
        // The window exists whatever the control does; a host without a control
        // answers every host message as having none.
        PlayerHost::attach(*self, window, *reinterpret_cast<const CREATESTRUCTW*>(lParam));
        return 0;
    }
    return IsWindowUnicode(window) ? DefWindowProcW(window, message, wParam, lParam)
                                   : DefWindowProcA(window, message, wParam, lParam);
}

} // namespace tarn::player

PlayerLibraryHandle* PlayerLibrary_CreateFromMemory(const void* image, DWORD size)
{
    return tarn::player::PlayerLibrary::fromMemory(image, size).release();
}
PlayerLibraryHandle* PlayerLibrary_CreateFromRegistered()
{
    return tarn::player::PlayerLibrary::fromRegistered().release();
}
int PlayerLibrary_Destroy(PlayerLibraryHandle* library)
{
    if (!library)
        return 0;
    delete library;
    return 1;
}
HWND PlayerLibrary_CreateWindow(PlayerLibraryHandle* library, DWORD exStyle, const wchar_t* name, DWORD style, int x,
                                int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param)
{
    return library ? library->createWindow(exStyle, name, style, x, y, width, height, parent, menu, instance, param)
                   : nullptr;
}
int PlayerLibrary_AddResourceHandler(PlayerLibraryHandle* library, tarn::player::ResourceHandler handler, void* user)
{
    // -1 stands for a null library; otherwise the memory movies' result is returned.
    return library ? library->addResourceHandler(handler, user) : -1;
}
