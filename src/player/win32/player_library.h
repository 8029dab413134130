// The player library: one per process. It loads the Shockwave Flash
// control's module (from an image in memory, or from the registered
// control's file, mapped and handed to the same in-memory loader), registers
// the player host window classes and owns the memory movies and resource
// handlers. Windows of its wide class are player host windows (player_host.h).
//
// The two window classes share one procedure, reached through a 13-byte
// thunk that binds this library to it, so the class needs no global state.
// COM is initialised for the thread that creates the library, which is the
// thread every host window and the control live on. Destroy the host windows
// before the library.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "base/win32/handles.h"
#include "player/win32/call_thunk.h"
#include "player/win32/memory_movies.h"
#include "player/win32/player_module.h"

namespace tarn::player {

class PlayerLibrary {
public:
    // Null when the module cannot be loaded. The caller owns the result.
    static std::unique_ptr<PlayerLibrary> fromMemory(const void* image, size_t size, const char* ansiClass = nullptr,
                                                     const wchar_t* wideClass = nullptr);
    static std::unique_ptr<PlayerLibrary> fromRegistered(const char* ansiClass = nullptr,
                                                         const wchar_t* wideClass = nullptr);
    ~PlayerLibrary();
    PlayerLibrary(const PlayerLibrary&) = delete;
    PlayerLibrary& operator=(const PlayerLibrary&) = delete;

    // A new player host window of the wide class, or null.
    HWND createWindow(DWORD exStyle, const wchar_t* name, DWORD style, int x, int y, int width, int height, HWND parent,
                      HMENU menu, HINSTANCE instance, void* param) const;
    int addResourceHandler(ResourceHandler handler, void* user);

    PlayerModule& module() noexcept { return *module_; }
    MemoryMovies& movies() noexcept { return module_->movies(); }
    const std::string& ansiClassName() const noexcept { return ansiName_; }
    const std::wstring& wideClassName() const noexcept { return wideName_; }
    ATOM wideClassAtom() const noexcept { return wideAtom_; }

private:
    PlayerLibrary();
    bool load(const void* image, size_t size);
    bool registerClasses(const char* ansiClass, const wchar_t* wideClass);
    static LRESULT CALLBACK classProcedure(PlayerLibrary* self, HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam);
    static void CALLBACK trimWorkingSet(HWND, UINT, UINT_PTR, DWORD);

    win::ComApartment apartment_;
    UINT_PTR workingSetTimer_ = 0;
    std::unique_ptr<PlayerModule> module_;
    CallThunk thunk_;
    std::string ansiName_;
    std::wstring wideName_;
    ATOM ansiAtom_ = 0;
    ATOM wideAtom_ = 0;
};

} // namespace tarn::player

// The library's operations as the rest of the program calls them. All run
// on the thread that owns the windows.
using PlayerLibraryHandle = tarn::player::PlayerLibrary;

// Null when the module cannot be loaded; PlayerLibrary_Destroy frees it.
PlayerLibraryHandle* PlayerLibrary_CreateFromMemory(const void* image, DWORD size);
PlayerLibraryHandle* PlayerLibrary_CreateFromRegistered();
// 1, or 0 for a null library.
int PlayerLibrary_Destroy(PlayerLibraryHandle* library);
HWND PlayerLibrary_CreateWindow(PlayerLibraryHandle* library, DWORD exStyle, const wchar_t* name, DWORD style, int x,
                                int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
int PlayerLibrary_AddResourceHandler(PlayerLibraryHandle* library, tarn::player::ResourceHandler handler, void* user);
