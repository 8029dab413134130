// Movies and their resources served to the player control from memory.
//
// A movie handed over as bytes gets a number and a virtual path
// (memory_path.h); the host window is told to play that path, and the
// control's URL binding for it, which runs through the host's own moniker
// (the control's CreateURLMoniker is intercepted), is answered from memory.
// Whatever the movie asks for beside itself goes to the owner window as an
// external-resource request, then to the movie's base directory; any other
// URL goes to the registered resource handlers, then to the real URL moniker.
//
// The control binds and delivers on threads of its own, so each part of the
// registry (counter, movies, owners, handlers) has its own lock and every
// movie object guards its own state. Handlers are called without the
// handlers' lock held, so that a handler may add another.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <urlmon.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/win32/handles.h"
#include "base/win32/lock.h"

namespace tarn::player {

class MemoryMovie;

// A resource handler: url, in/out stream, the library, the user value. The
// stream holds the writer on entry; a handler writes the resource into it and
// returns S_OK, or stores a stream of its own there (which it hands over, the
// service copies and releases it), or returns an error to decline.
using ResourceHandler = HRESULT(CALLBACK*)(const wchar_t* url, IStream** stream, void* library, void* user);

class MemoryMovies {
public:
    using CreateUrlMonikerFn = HRESULT(WINAPI*)(IMoniker*, LPCWSTR, IMoniker**);
    using RegisterCallbackFn = HRESULT(WINAPI*)(IBindCtx*, IBindStatusCallback*, IBindStatusCallback**, DWORD);

    // library is what handlers receive. urlmon.dll's functions are looked up
    // by name; without urlmon, memory movies still work but real URLs do not.
    explicit MemoryMovies(void* library);
    // The same with the real moniker functions given (tests).
    MemoryMovies(void* library, CreateUrlMonikerFn createUrlMoniker, RegisterCallbackFn registerCallback);
    ~MemoryMovies();
    MemoryMovies(const MemoryMovies&) = delete;
    MemoryMovies& operator=(const MemoryMovies&) = delete;

    // Registers a movie under the next number, tells the host window to play
    // it (main movie, or the given layer) and hands back the writer stream,
    // which the caller owns: its writes are the movie's bytes and its final
    // Release ends the movie.
    HRESULT start(HWND host, std::optional<LONG> layer, IStream** writer);

    // Appends a handler; returns the count of handlers before it.
    int addResourceHandler(ResourceHandler handler, void* user);

    // The work of the CreateURLMoniker replacement: a moniker of the host's
    // own for (context, url). The caller owns *out. The moniker refers to this
    // object, which must outlive it.
    HRESULT createMoniker(IMoniker* context, const wchar_t* url, IMoniker** out);

    // For the CreateFileA replacement: the real file behind a memory path whose
    // movie has an owner window (base directory, "/", relative name, with
    // backslashes), or nothing.
    std::optional<std::string> filePathFor(const char* path);

    // The host window's movie base ("\" turned to "/"), or the current
    // directory when the control has none.
    static std::wstring baseDirectory(HWND host);

private:
    friend class HostMoniker;
    HRESULT bindToStorage(const std::wstring& url, IMoniker* context, IBindCtx* bindContext, IMoniker* left, REFIID iid,
                          void** object);
    win::ComPtr<MemoryMovie> takeMovie(const std::wstring& url);
    std::optional<HWND> ownerOf(uint32_t number);
    HRESULT realMoniker(IMoniker* context, const std::wstring& url, IMoniker** out);

    void* library_;
    win::ModuleHandle urlmon_;
    CreateUrlMonikerFn createUrlMoniker_ = nullptr;
    RegisterCallbackFn registerCallback_ = nullptr;
    UINT externalResourceMessage_ = 0;

    CriticalSection counterLock_;
    uint32_t counter_ = 100;
    CriticalSection moviesLock_;
    std::vector<std::pair<std::wstring, win::ComPtr<MemoryMovie>>> movies_;
    CriticalSection ownersLock_;
    std::map<uint32_t, HWND> owners_;
    CriticalSection handlersLock_;
    std::vector<std::pair<ResourceHandler, void*>> handlers_;
};

} // namespace tarn::player
