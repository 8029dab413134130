// Maps an i386 DLL image held in memory, without the system loader.
//
// The player control's module is handed over as bytes and never reaches
// LoadLibrary: the loader copies it into a block of its own, relocates it,
// binds its imports and runs its entry point. Every import bound by name is
// first offered to a replacement lookup; an answer puts an 18-byte
// interception thunk in the import slot, so that the module calls
//   replacement(real function, context, the caller's own arguments...)
// and the replacement, being __stdcall, removes all of them on return.
//
// The image is untrusted: every offset and size is checked against the bytes
// given and against SizeOfImage before it is used, and a load that fails for
// any reason leaves nothing behind (memory, dependencies, thunks of that
// attempt) and returns a non-zero LoadError.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/win32/handles.h"
#include "pe/pe_image.h"

namespace tarn::player {

enum class LoadError : int {
    None = 0,
    Truncated, // a header or table lies past the bytes given
    BadDosHeader, // no "MZ" or e_lfanew out of range
    BadNtSignature, // no "PE\0\0"
    WrongMachine, // not IMAGE_FILE_MACHINE_I386
    BadOptionalHeader, // not a 32-bit optional header, or inconsistent sizes
    BadSection, // a section outside the image or outside the bytes given
    BadRelocation, // a relocation block or target outside its bounds, or an unknown type
    NoRelocations, // the image cannot be moved and its preferred base is taken
    BadImport, // an import descriptor, name or thunk outside the image
    DependencyMissing, // LoadLibraryA failed for an imported DLL
    ImportMissing, // an imported function does not exist in its DLL
    BadEntryPoint, // entry point or TLS callback outside the image
    InitialisationFailed, // DllMain refused DLL_PROCESS_ATTACH
    OutOfMemory,
};

const char* describe(LoadError error) noexcept;

// What the replacement lookup answers for an import it wants to intercept.
struct Replacement {
    const void* function = nullptr; // __stdcall, takes (real, context, caller's arguments...)
    const void* context = nullptr;
};
// Asked with (DLL name as the image spells it, function name) for every import
// bound by name; never for ordinal imports.
using ReplacementLookup = std::function<std::optional<Replacement>(const char* dll, const char* function)>;

// A resource type or name: an integer identifier (up to 0xFFFF) or ANSI text,
// exactly as FindResourceA takes them (MAKEINTRESOURCEA for identifiers).
struct ResourceData {
    const void* data = nullptr;
    DWORD size = 0;
};

class ModuleLoader {
public:
    explicit ModuleLoader(ReplacementLookup lookup = {});
    // Unloads the module and frees every interception thunk ever made.
    ~ModuleLoader();
    ModuleLoader(const ModuleLoader&) = delete;
    ModuleLoader& operator=(const ModuleLoader&) = delete;

    // Unloads any loaded module first, then maps image[0, size).
    LoadError load(const void* image, size_t size);
    // Runs thread and process detach, frees the image and the dependencies.
    // The thunks stay: a caller may still hold a function pointer from the
    // module's import table (a window procedure, a callback).
    void unload();

    bool loaded() const noexcept { return base_ != nullptr; }
    // The image's base, which is also the module's instance handle.
    HMODULE base() const noexcept { return reinterpret_cast<HMODULE>(base_); }
    size_t imageSize() const noexcept { return imageSize_; }

    // Exact, case-sensitive match in the export name table. Forwarded exports
    // are not served (null).
    void* findExport(const char* name) const;

    // Tries the thread locale, the system default, the user default, neutral
    // and 1033, in that order. Returns a pointer into the loaded image.
    std::optional<ResourceData> findResource(const char* type, const char* name) const;
    std::optional<ResourceData> findResource(const char* type, const char* name, WORD language) const;

private:
    // The steps of load(), in order (module_loader.cpp).
    LoadError map(const uint8_t* image, size_t size);
    LoadError bindImports(uint8_t* base, size_t imageSize, pe::DataDirectory dir,
                          std::vector<win::ModuleHandle>& dependencies);
    LoadError resolveImport(const char* dll, HMODULE module, const pe::ImportEntry& entry, FARPROC& function);
    FARPROC intercept(FARPROC real, const Replacement& replacement);
    void sealThunkPages();
    LoadError attach();
    void runEntry(DWORD reason);

    ReplacementLookup lookup_;
    win::VirtualMemory image_;
    uint8_t* base_ = nullptr;
    size_t imageSize_ = 0;
    void* entry_ = nullptr;
    pe::DataDirectory exports_ {};
    pe::DataDirectory resources_ {};
    std::vector<void*> tlsCallbacks_;
    std::vector<win::ModuleHandle> dependencies_;
    std::vector<win::VirtualMemory> thunkPages_; // executable pages of 18-byte thunks
    size_t thunkPageUsed_ = 0;
    size_t sealedPages_ = 0; // pages before the current attempt: executable, never written again
};

} // namespace tarn::player
