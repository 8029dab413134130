/*
 * Replaces a set of the player control's imported system functions with thunks, chosen by find()
 * from a name table and bound to one Interception object that holds their shared state. Each thunk
 * receives the real function and that object first, then either answers the call itself or calls
 * the real function with changed arguments. Window-class names from the control are renamed to
 * process-unique names kept in one list, so registering, creating, looking up and unregistering
 * all go through the same mapping and the program's instance. Cursors and menus of the memory
 * image come from its resources, and wave buffers are silenced or scaled in place per open device.
 */
#include "player/win32/interception.h"

#include <objbase.h>
#include <urlmon.h>

#include <cstring>
#include <mutex>

#include "player/win32/memory_movies.h"

namespace tarn::player {

namespace {

// Case-insensitive comparison through lstrcmpiA, used alike for class, file and function names.
bool sameText(const char* a, const char* b)
{
    return lstrcmpiA(a, b) == 0;
}

// True when the pointer is an integer resource id or atom rather than a string.
bool isAtom(const char* name)
{
    return IS_INTRESOURCE(name);
}

// Keys keep ids and names apart: id 5 gives "#5" and the name "5" gives "$5", so the two never
// share a cache entry.
std::string resourceKey(const char* name)
{
    return isAtom(name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name)) : std::string("$") + name;
}

// Converts the real function's address, through void*, to the signature the thunk calls it with.
template <typename Fn> Fn as(FARPROC real)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(real));
}

} // namespace

struct Interception::Access {
    // context is the object that find() bound into each Replacement.
    static Interception& of(void* context) { return *static_cast<Interception*>(context); }

    static bool fromImage(Interception& self, HINSTANCE instance)
    {
        // True only for the loaded control's base address; any other instance goes to the real
        // function.
        return self.module_.loaded() && instance == self.module_.base();
    }

    // The unique name for a class name of the control's, or null.
    static std::optional<std::string> mappedClass(Interception& self, const char* name)
    {
        // Null names and atoms are never mapped.
        if (!name || isAtom(name))
            return std::nullopt;
        std::lock_guard guard(self.classesLock_);
        for (auto& [original, unique] : self.classes_)
            if (sameText(original.c_str(), name))
                return unique;
        return std::nullopt;
    }

    // The same control name, compared case-insensitively, always maps to the same unique name.
    // Entries are never removed, so registering a class again after unregistering it reuses its
    // earlier name.
    static std::string mapNewClass(Interception& self, const char* name)
    {
        std::lock_guard guard(self.classesLock_);
        for (auto& [original, unique] : self.classes_)
            if (sameText(original.c_str(), name))
                return unique;
        self.classes_.emplace_back(name, uniqueClassName());
        return self.classes_.back().second;
    }

    // ---- URL binding and files -------------------------------------------------

    static HRESULT WINAPI createUrlMoniker(FARPROC, void* context, IMoniker* left, LPCWSTR url, IMoniker** out)
    {
        // Each URL moniker the control asks for becomes a host moniker, and the real function is
        // not called.
        return of(context).movies_.createMoniker(left, url, out);
    }

    static HANDLE WINAPI createFileA(FARPROC real, void* context, LPCSTR name, DWORD access, DWORD share,
                                     LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags, HANDLE templ)
    {
        auto createFile = as<decltype(&CreateFileA)>(real);
        // A memory path is first tried as a file under its owner's base directory. If that open
        // fails, the name is opened as given.
        if (std::optional<std::string> file = of(context).movies_.filePathFor(name)) {
            HANDLE h = createFile(file->c_str(), access, share, security, disposition, flags, templ);
            if (h != INVALID_HANDLE_VALUE)
                return h;
        }
        return createFile(name, access, share, security, disposition, flags, templ);
    }

    // ---- compatibility ---------------------------------------------------------

    static BOOL WINAPI flushInstructionCache(FARPROC real, void*, HANDLE process, LPCVOID address, SIZE_T size)
    {
        // The range is made readable, writable and executable before the real flush, and the
        // previous protection is not restored.
        DWORD old;
        VirtualProtect(const_cast<void*>(address), size, PAGE_EXECUTE_READWRITE, &old);
        return as<decltype(&FlushInstructionCache)>(real)(process, address, size);
    }

    static LPVOID WINAPI virtualAlloc(FARPROC real, void*, LPVOID address, SIZE_T size, DWORD type, DWORD protect)
    {
        // When a guard page is asked for at a given address, the size is widened to the region's
        // size reported by VirtualQuery and the guard flag is dropped. Other calls pass through as
        // given.
        if (address && (protect & PAGE_GUARD)) {
            MEMORY_BASIC_INFORMATION info {};
            if (VirtualQuery(address, &info, sizeof info))
                size = info.RegionSize;
            protect &= ~PAGE_GUARD;
        }
        return as<decltype(&VirtualAlloc)>(real)(address, size, type, protect);
    }

    static HMODULE WINAPI loadLibraryA(FARPROC real, void*, LPCSTR name)
    {
        // Only names with a directory part are checked. "C:\x\swsupport.dll" is refused with
        // ERROR_MOD_NOT_FOUND, while a bare "swsupport.dll" reaches the real function.
        if (name) {
            if (const char* slash = std::strrchr(name, '\\')) {
                if (sameText(slash + 1, "swsupport.dll") || sameText(slash + 1, "swsupport")) {
                    SetLastError(ERROR_MOD_NOT_FOUND);
                    return nullptr;
                }
            }
        }
        return as<decltype(&LoadLibraryA)>(real)(name);
    }

    // ---- window classes --------------------------------------------------------

    static ATOM WINAPI registerClassExA(FARPROC real, void* context, const WNDCLASSEXA* wc)
    {
        // A null structure is passed on, so the real function reports the error.
        if (!wc)
            return as<decltype(&RegisterClassExA)>(real)(wc);
        Interception& self = of(context);
        // The copy is changed, not the caller's structure. unique must outlive the real call
        // because lpszClassName points into it.
        WNDCLASSEXA copy = *wc;
        std::string unique;
        // Named classes are registered under their unique name and the program's instance;
        // atom-named classes keep their atom and instance.
        if (copy.lpszClassName && !isAtom(copy.lpszClassName)) {
            unique = mapNewClass(self, copy.lpszClassName);
            copy.lpszClassName = unique.c_str();
            copy.hInstance = self.program_;
        }
        return as<decltype(&RegisterClassExA)>(real)(&copy);
    }

    // Same mapping as registerClassExA, for the WNDCLASSA form.
    static ATOM WINAPI registerClassA(FARPROC real, void* context, const WNDCLASSA* wc)
    {
        if (!wc)
            return as<decltype(&RegisterClassA)>(real)(wc);
        Interception& self = of(context);
        WNDCLASSA copy = *wc;
        std::string unique;
        if (copy.lpszClassName && !isAtom(copy.lpszClassName)) {
            unique = mapNewClass(self, copy.lpszClassName);
            copy.lpszClassName = unique.c_str();
            copy.hInstance = self.program_;
        }
        return as<decltype(&RegisterClassA)>(real)(&copy);
    }

    static HWND WINAPI createWindowExA(FARPROC real, void* context, DWORD exStyle, LPCSTR className, LPCSTR windowName,
                                       DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu,
                                       HINSTANCE instance, LPVOID param)
    {
        Interception& self = of(context);
        std::optional<std::string> unique = mappedClass(self, className);
        // A non-null instance is swapped for the program's, where the renamed classes live, while
        // a null instance stays null.
        if (instance)
            instance = self.program_;
        // Unmapped names and atoms pass through unchanged.
        return as<decltype(&CreateWindowExA)>(real)(exStyle, unique ? unique->c_str() : className, windowName, style, x,
                                                    y, width, height, parent, menu, instance, param);
    }

    static BOOL WINAPI getClassInfoExA(FARPROC real, void* context, HINSTANCE instance, LPCSTR className,
                                       LPWNDCLASSEXA out)
    {
        Interception& self = of(context);
        std::optional<std::string> unique = mappedClass(self, className);
        if (instance)
            instance = self.program_;
        return as<decltype(&GetClassInfoExA)>(real)(instance, unique ? unique->c_str() : className, out);
    }

    static BOOL WINAPI unregisterClassA(FARPROC real, void* context, LPCSTR className, HINSTANCE instance)
    {
        Interception& self = of(context);
        // A mapped class is unregistered under its unique name and the program's instance,
        // whatever instance the control passed. The mapping itself is kept.
        if (std::optional<std::string> unique = mappedClass(self, className))
            return as<decltype(&UnregisterClassA)>(real)(unique->c_str(), self.program_);
        return as<decltype(&UnregisterClassA)>(real)(className, instance);
    }

    // ---- cursors and menus of the memory image ---------------------------------

    static HCURSOR WINAPI loadCursorA(FARPROC real, void* context, HINSTANCE instance, LPCSTR name)
    {
        Interception& self = of(context);
        if (!fromImage(self, instance))
            return as<decltype(&LoadCursorA)>(real)(instance, name);
        if (!name)
            return nullptr;
        const std::string key = resourceKey(name);
        std::lock_guard guard(self.cursorsLock_);
        // A cursor loaded once is returned from the cache. The cache owns the handles, so they
        // stay valid until this object is destroyed.
        if (auto it = self.cursors_.find(key); it != self.cursors_.end())
            return it->second.get();
        std::optional<ResourceData> group = self.module_.findResource(MAKEINTRESOURCEA(12), name); // RT_GROUP_CURSOR
        // A group smaller than the six-byte directory header is rejected before it is parsed.
        if (!group || group->size < 6)
            return nullptr;
        // Picks the cursor in the group that best fits the display. The id must fit a 16-bit
        // resource id to be used with MAKEINTRESOURCEA.
        int id = LookupIconIdFromDirectory(static_cast<PBYTE>(const_cast<void*>(group->data)), FALSE);
        if (id <= 0 || id > 0xFFFF)
            return nullptr;
        // Type 1 is RT_CURSOR, the image resource that the group entry names.
        std::optional<ResourceData> image = self.module_.findResource(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(id));
        if (!image)
            return nullptr;
        HICON cursor =
            CreateIconFromResource(static_cast<PBYTE>(const_cast<void*>(image->data)), image->size, FALSE, 0x00030000);
        if (!cursor)
            return nullptr;
        self.cursors_.emplace(key, win::IconHandle(cursor));
        return cursor;
    }

    // The menu belongs to the caller, as LoadMenuA's does.
    static HMENU WINAPI loadMenuA(FARPROC real, void* context, HINSTANCE instance, LPCSTR name)
    {
        Interception& self = of(context);
        if (!fromImage(self, instance))
            return as<decltype(&LoadMenuA)>(real)(instance, name);
        if (!name)
            return nullptr;
        std::optional<ResourceData> menu = self.module_.findResource(MAKEINTRESOURCEA(4), name); // RT_MENU
        // The menu is built from the in-memory template, or null when the resource is missing.
        return menu ? LoadMenuIndirectA(menu->data) : nullptr;
    }

    // ---- sound -----------------------------------------------------------------
    // The device table is locked around its own use only: the real calls may
    // wait for the driver's thread, which may be writing through here.

    static MMRESULT WINAPI waveOutOpen(FARPROC real, void* context, LPHWAVEOUT device, UINT id, LPCWAVEFORMATEX format,
                                       DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
    {
        Interception& self = of(context);
        // The real open happens first. Only a successful open of a device, not a
        // WAVE_FORMAT_QUERY, is recorded.
        MMRESULT result = as<decltype(&::waveOutOpen)>(real)(device, id, format, callback, instance, flags);
        if (result == MMSYSERR_NOERROR && device && format && !(flags & WAVE_FORMAT_QUERY)) {
            std::lock_guard guard(self.soundLock_);
            // A PCM format may be a bare PCMWAVEFORMAT, without cbSize.
            const size_t size =
                format->wFormatTag == WAVE_FORMAT_PCM ? sizeof(PCMWAVEFORMAT) : sizeof(WAVEFORMATEX) + format->cbSize;
            WaveDevice d;
            // 8 bits give 1 byte per sample and 16 bits give 2; only those two sizes are scaled on
            // write. For PCM 16 bytes of format are copied, and for other tags the 18-byte
            // WAVEFORMATEX plus cbSize extra bytes.
            d.bytesPerSample = format->wBitsPerSample / 8;
            d.format.assign(reinterpret_cast<const uint8_t*>(format), reinterpret_cast<const uint8_t*>(format) + size);
            // Opening a handle value again overwrites its entry.
            self.devices_[*device] = std::move(d);
        }
        return result;
    }

    static MMRESULT WINAPI waveOutWrite(FARPROC real, void* context, HWAVEOUT device, LPWAVEHDR header, UINT size)
    {
        Interception& self = of(context);
        if (header && header->lpData) {
            std::lock_guard guard(self.soundLock_);
            auto it = self.devices_.find(device);
            // A device not in the table counts as 0 bytes per sample, so it is silenced with zeros
            // and never scaled.
            const unsigned bytes = it == self.devices_.end() ? 0 : it->second.bytesPerSample;
            uint8_t* data = reinterpret_cast<uint8_t*>(header->lpData);
            const size_t length = header->dwBufferLength;
            // The buffer is changed in place before it is handed to the real function.
            if (!self.soundEnabled_) {
                // Silence: 8-bit samples are unsigned around 128, 16-bit ones signed.
                std::memset(data, bytes == 1 ? 0x80 : 0, length);
            } else if (self.volume_ != 0xFFFF) {
                // Full volume 0xFFFF skips scaling entirely.
                const uint32_t volume = self.volume_;
                if (bytes == 1) {
                    // Scales the distance from 128. For example, sample 228 at volume 0x8000 gives
                    // 128 + 100 * 32768 / 65535 = 178.
                    for (size_t i = 0; i < length; ++i)
                        data[i] = static_cast<uint8_t>(128 + (static_cast<int>(data[i]) - 128) *
                                                                 static_cast<int>(volume) / 0xFFFF);
                } else if (bytes == 2) {
                    // Scales 16-bit samples; for example, 1000 at volume 0x8000 becomes 500. A
                    // final odd byte is left as it is.
                    for (size_t i = 0; i + 1 < length; i += 2) {
                        int16_t sample;
                        std::memcpy(&sample, data + i, 2);
                        sample = static_cast<int16_t>(sample * static_cast<int>(volume) / 0xFFFF);
                        std::memcpy(data + i, &sample, 2);
                    }
                }
            }
        }
        return as<decltype(&::waveOutWrite)>(real)(device, header, size);
    }

    static MMRESULT WINAPI waveOutClose(FARPROC real, void* context, HWAVEOUT device)
    {
        Interception& self = of(context);
        // The entry is removed only when the real close succeeds, so after a failed close the
        // device keeps its entry.
        MMRESULT result = as<decltype(&::waveOutClose)>(real)(device);
        if (result == MMSYSERR_NOERROR) {
            std::lock_guard guard(self.soundLock_);
            self.devices_.erase(device);
        }
        return result;
    }

    // ---- routed through unchanged ----------------------------------------------
    // Every argument and result of these is 32 bits wide on i386.

    static DWORD WINAPI pass1(FARPROC real, void*, DWORD a) { return as<DWORD(WINAPI*)(DWORD)>(real)(a); }
    // Each pass thunk calls the real function with the same arguments and returns its result.
    static DWORD WINAPI pass3(FARPROC real, void*, DWORD a, DWORD b, DWORD c)
    {
        return as<DWORD(WINAPI*)(DWORD, DWORD, DWORD)>(real)(a, b, c);
    }
    static DWORD WINAPI pass4(FARPROC real, void*, DWORD a, DWORD b, DWORD c, DWORD d)
    {
        return as<DWORD(WINAPI*)(DWORD, DWORD, DWORD, DWORD)>(real)(a, b, c, d);
    }
    static DWORD WINAPI pass7(FARPROC real, void*, DWORD a, DWORD b, DWORD c, DWORD d, DWORD e, DWORD f, DWORD g)
    {
        return as<DWORD(WINAPI*)(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD)>(real)(a, b, c, d, e, f, g);
    }
};

namespace {

// Pairs a function name with its thunk; find() searches these.
struct TableEntry {
    const char* name;
    const void* replacement;
};

using A = Interception::Access;
// find() compares names case-insensitively. Several functions share one pass thunk, since only the
// argument count matters to it.
const TableEntry kTable[] = {
    {"CreateURLMoniker", reinterpret_cast<const void*>(&A::createUrlMoniker)},
    {"CreateFileA", reinterpret_cast<const void*>(&A::createFileA)},
    {"FlushInstructionCache", reinterpret_cast<const void*>(&A::flushInstructionCache)},
    {"VirtualAlloc", reinterpret_cast<const void*>(&A::virtualAlloc)},
    {"LoadLibraryA", reinterpret_cast<const void*>(&A::loadLibraryA)},
    {"RegisterClassExA", reinterpret_cast<const void*>(&A::registerClassExA)},
    {"RegisterClassA", reinterpret_cast<const void*>(&A::registerClassA)},
    {"CreateWindowExA", reinterpret_cast<const void*>(&A::createWindowExA)},
    {"GetClassInfoExA", reinterpret_cast<const void*>(&A::getClassInfoExA)},
    {"UnregisterClassA", reinterpret_cast<const void*>(&A::unregisterClassA)},
    {"LoadCursorA", reinterpret_cast<const void*>(&A::loadCursorA)},
    {"LoadMenuA", reinterpret_cast<const void*>(&A::loadMenuA)},
    {"waveOutOpen", reinterpret_cast<const void*>(&A::waveOutOpen)},
    {"waveOutWrite", reinterpret_cast<const void*>(&A::waveOutWrite)},
    {"waveOutClose", reinterpret_cast<const void*>(&A::waveOutClose)},
    {"GetModuleHandleA", reinterpret_cast<const void*>(&A::pass1)},
    {"GetClassNameA", reinterpret_cast<const void*>(&A::pass3)},
    {"LoadLibraryExA", reinterpret_cast<const void*>(&A::pass3)},
    {"FindResourceA", reinterpret_cast<const void*>(&A::pass3)},
    {"FindResourceExA", reinterpret_cast<const void*>(&A::pass4)},
    {"FindResourceExW", reinterpret_cast<const void*>(&A::pass4)},
    {"SetTimer", reinterpret_cast<const void*>(&A::pass4)},
    {"CreateFileW", reinterpret_cast<const void*>(&A::pass7)},
};

} // namespace

// program_ is the executable's own instance, used wherever the control's instance would not be
// known to the system.
Interception::Interception(MemoryMovies& movies, const ModuleLoader& module)
    : movies_(movies)
    , module_(module)
    , program_(GetModuleHandleW(nullptr))
{
}

Interception::~Interception() = default;

// Returns the thunk paired with this object as context. A null or unlisted name gets no
// replacement.
std::optional<Replacement> Interception::find(const char*, const char* function)
{
    if (!function)
        return std::nullopt;
    for (const TableEntry& e : kTable)
        if (sameText(e.name, function))
            return Replacement {e.replacement, this};
    return std::nullopt;
}

void Interception::setSound(bool enabled, WORD volume)
{
    // Set under the same lock as waveOutWrite, so each buffer is processed with one consistent
    // pair of settings.
    std::lock_guard guard(soundLock_);
    soundEnabled_ = enabled;
    volume_ = volume;
}

std::string Interception::uniqueClassName()
{
    // The counter is shared by every Interception and incremented atomically, so concurrent calls
    // get different numbers.
    static LONG counter = 0;
    const LONG n = InterlockedIncrement(&counter);
    char name[64];
    GUID guid;
    // Three GUID fields and the counter are printed as hex. If no GUID can be made, the tick count
    // and counter are used instead. The longest result fits in the 64-byte buffer.
    if (SUCCEEDED(CoCreateGuid(&guid)))
        wsprintfA(name, "%.8x_%.8x_%.8x_%.8x", static_cast<unsigned>(guid.Data1), static_cast<unsigned>(guid.Data2),
                  static_cast<unsigned>(guid.Data3), static_cast<unsigned>(n));
    else
        wsprintfA(name, "axplay__%lu_%ld", GetTickCount(), n);
    return name;
}

} // namespace tarn::player
