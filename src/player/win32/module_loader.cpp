// The in-memory module loader. See module_loader.h for what it is for.
//
// Two choices beyond copying and fixing up:
//  - After binding, each page gets the protection its sections ask for, as the
//    system loader gives them (headers read-only, code not writable, data not
//    executable). Writes the control makes to its own code go through
//    FlushInstructionCache's replacement, which reopens the range first.
//  - TLS callbacks run before the entry point for every reason, as the system
//    loader runs them. Implicit TLS data (__declspec(thread)) is not set up:
//    a module loaded at run time on older Windows could never rely on it.
#include "player/win32/module_loader.h"

#include <algorithm>
#include <cstring>

#include "base/win32/code_page.h"

namespace tarn::player {

const char* describe(LoadError error) noexcept
{
    switch (error) {
    case LoadError::None:
        return "loaded";
    case LoadError::Truncated:
        return "the image is shorter than its headers say";
    case LoadError::BadDosHeader:
        return "no DOS header";
    case LoadError::BadNtSignature:
        return "no PE signature";
    case LoadError::WrongMachine:
        return "not an i386 image";
    case LoadError::BadOptionalHeader:
        return "bad optional header";
    case LoadError::BadSection:
        return "a section lies outside the image";
    case LoadError::BadRelocation:
        return "bad relocation data";
    case LoadError::NoRelocations:
        return "the image cannot be moved and its base is taken";
    case LoadError::BadImport:
        return "bad import data";
    case LoadError::DependencyMissing:
        return "an imported DLL cannot be loaded";
    case LoadError::ImportMissing:
        return "an imported function does not exist";
    case LoadError::BadEntryPoint:
        return "entry point or TLS callback outside the image";
    case LoadError::InitialisationFailed:
        return "the entry point refused to attach";
    case LoadError::OutOfMemory:
        return "out of memory";
    }
    return "unknown";
}

namespace {

constexpr size_t kThunkSize = 18;
constexpr size_t kThunkPage = 4096;

// offset + length <= total, without overflow (lengths may be products of
// counts read from the image, hence 64 bits).
bool fits(uint64_t offset, uint64_t length, uint64_t total) noexcept
{
    return offset <= total && length <= total - offset;
}

template <typename T> bool readAt(const uint8_t* data, size_t size, size_t offset, T& out) noexcept
{
    if (!fits(offset, sizeof(T), size))
        return false;
    std::memcpy(&out, data + offset, sizeof(T));
    return true;
}

// A null-terminated text that lies wholly inside [0, size).
const char* textAt(const uint8_t* base, size_t size, size_t rva) noexcept
{
    if (rva >= size)
        return nullptr;
    const void* end = std::memchr(base + rva, 0, size - rva);
    return end ? reinterpret_cast<const char*>(base + rva) : nullptr;
}

using EntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, void*);
using TlsCallback = void(NTAPI*)(void*, DWORD, void*);

// Bits: 1 execute, 2 write (read is always granted).
DWORD protectionFromBits(unsigned bits) noexcept
{
    switch (bits) {
    case 3:
        return PAGE_EXECUTE_READWRITE;
    case 1:
        return PAGE_EXECUTE_READ;
    case 2:
        return PAGE_READWRITE;
    default:
        return PAGE_READONLY;
    }
}

struct Headers {
    IMAGE_FILE_HEADER file {};
    IMAGE_OPTIONAL_HEADER32 optional {};
    size_t directories = 0;
    std::vector<IMAGE_SECTION_HEADER> sections;

    IMAGE_DATA_DIRECTORY directory(size_t index) const noexcept
    {
        return index < directories ? optional.DataDirectory[index] : IMAGE_DATA_DIRECTORY {};
    }
};

// Checks everything that can be checked before the image is mapped.
LoadError readHeaders(const uint8_t* image, size_t size, Headers& h)
{
    IMAGE_DOS_HEADER dos;
    if (!readAt(image, size, 0, dos))
        return LoadError::Truncated;
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0)
        return LoadError::BadDosHeader;
    const size_t nt = static_cast<size_t>(dos.e_lfanew);
    DWORD signature;
    if (!readAt(image, size, nt, signature) || !readAt(image, size, nt + 4, h.file))
        return LoadError::Truncated;
    if (signature != IMAGE_NT_SIGNATURE)
        return LoadError::BadNtSignature;
    if (h.file.Machine != IMAGE_FILE_MACHINE_I386)
        return LoadError::WrongMachine;

    const size_t optionalOffset = nt + 4 + sizeof(IMAGE_FILE_HEADER);
    const size_t optionalSize = h.file.SizeOfOptionalHeader;
    const size_t fixedPart = offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);
    if (optionalSize < fixedPart)
        return LoadError::BadOptionalHeader;
    if (!fits(optionalOffset, optionalSize, size))
        return LoadError::Truncated;
    std::memcpy(&h.optional, image + optionalOffset, std::min(optionalSize, sizeof(h.optional)));
    const IMAGE_OPTIONAL_HEADER32& o = h.optional;
    if (o.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
        return LoadError::BadOptionalHeader;
    h.directories = std::min<size_t>({o.NumberOfRvaAndSizes, IMAGE_NUMBEROF_DIRECTORY_ENTRIES,
                                      (optionalSize - fixedPart) / sizeof(IMAGE_DATA_DIRECTORY)});

    const size_t sectionTable = optionalOffset + optionalSize;
    const size_t sectionBytes = size_t {h.file.NumberOfSections} * sizeof(IMAGE_SECTION_HEADER);
    if (!fits(sectionTable, sectionBytes, size))
        return LoadError::Truncated;
    const size_t imageSize = o.SizeOfImage;
    if (imageSize == 0 || o.SizeOfHeaders < sectionTable + sectionBytes || o.SizeOfHeaders > imageSize)
        return LoadError::BadOptionalHeader;
    if (o.SizeOfHeaders > size)
        return LoadError::Truncated;

    h.sections.resize(h.file.NumberOfSections);
    if (sectionBytes)
        std::memcpy(h.sections.data(), image + sectionTable, sectionBytes);
    for (const IMAGE_SECTION_HEADER& s : h.sections) {
        // A VirtualSize of 0 means "as long as the raw data", as the system loader reads it.
        const size_t virtualSize = s.Misc.VirtualSize ? s.Misc.VirtualSize : s.SizeOfRawData;
        if (virtualSize == 0)
            continue;
        if (s.VirtualAddress < o.SizeOfHeaders || !fits(s.VirtualAddress, virtualSize, imageSize))
            return LoadError::BadSection;
        const size_t copied = std::min<size_t>(virtualSize, s.SizeOfRawData);
        if (copied && !fits(s.PointerToRawData, copied, size))
            return LoadError::BadSection;
    }

    if (o.AddressOfEntryPoint >= imageSize)
        return LoadError::BadEntryPoint;
    const struct {
        size_t index;
        LoadError error;
    } used[] = {{IMAGE_DIRECTORY_ENTRY_EXPORT, LoadError::BadOptionalHeader},
                {IMAGE_DIRECTORY_ENTRY_IMPORT, LoadError::BadImport},
                {IMAGE_DIRECTORY_ENTRY_RESOURCE, LoadError::BadOptionalHeader},
                {IMAGE_DIRECTORY_ENTRY_BASERELOC, LoadError::BadRelocation},
                {IMAGE_DIRECTORY_ENTRY_TLS, LoadError::BadEntryPoint}};
    for (const auto& u : used) {
        IMAGE_DATA_DIRECTORY d = h.directory(u.index);
        if (d.VirtualAddress && !fits(d.VirtualAddress, d.Size, imageSize))
            return u.error;
    }
    return LoadError::None;
}

LoadError relocate(uint8_t* base, size_t imageSize, IMAGE_DATA_DIRECTORY dir, uint32_t delta)
{
    if (delta == 0 || dir.VirtualAddress == 0)
        return LoadError::None;
    const uint8_t* blocks = base + dir.VirtualAddress;
    size_t walked = 0;
    while (walked < dir.Size) {
        IMAGE_BASE_RELOCATION block;
        if (!readAt(blocks, dir.Size, walked, block))
            return LoadError::BadRelocation;
        if (block.SizeOfBlock < sizeof(block) || !fits(walked, block.SizeOfBlock, dir.Size))
            return LoadError::BadRelocation;
        const size_t count = (block.SizeOfBlock - sizeof(block)) / sizeof(WORD);
        const uint8_t* entries = blocks + walked + sizeof(block);
        for (size_t i = 0; i < count; ++i) {
            WORD entry;
            std::memcpy(&entry, entries + i * sizeof(WORD), sizeof entry);
            const unsigned type = entry >> 12;
            const size_t target = size_t {block.VirtualAddress} + (entry & 0x0FFF);
            switch (type) {
            case IMAGE_REL_BASED_ABSOLUTE:
                break;
            case IMAGE_REL_BASED_HIGHLOW: {
                if (!fits(target, 4, imageSize))
                    return LoadError::BadRelocation;
                uint32_t value;
                std::memcpy(&value, base + target, 4);
                value += delta;
                std::memcpy(base + target, &value, 4);
                break;
            }
            case IMAGE_REL_BASED_HIGH:
            case IMAGE_REL_BASED_LOW: {
                if (!fits(target, 2, imageSize))
                    return LoadError::BadRelocation;
                uint16_t value;
                std::memcpy(&value, base + target, 2);
                value +=
                    type == IMAGE_REL_BASED_HIGH ? static_cast<uint16_t>(delta >> 16) : static_cast<uint16_t>(delta);
                std::memcpy(base + target, &value, 2);
                break;
            }
            default:
                return LoadError::BadRelocation;
            }
        }
        walked += block.SizeOfBlock;
    }
    return LoadError::None;
}

// Everything one load attempt acquires; released unless the attempt commits.
struct Attempt {
    win::VirtualMemory image;
    std::vector<win::ModuleHandle> dependencies;
    std::vector<void*> tlsCallbacks;

    uint8_t* base() const noexcept { return static_cast<uint8_t*>(image.get()); }
};

// A VirtualSize of 0 means "as long as the raw data", as the system loader reads it.
size_t virtualSizeOf(const IMAGE_SECTION_HEADER& s) noexcept
{
    return s.Misc.VirtualSize ? s.Misc.VirtualSize : s.SizeOfRawData;
}

// Reserves and commits SizeOfImage bytes: at ImageBase for an image that
// cannot be moved, anywhere otherwise.
LoadError reserveImage(const Headers& h, win::VirtualMemory& image)
{
    const IMAGE_OPTIONAL_HEADER32& o = h.optional;
    if (h.file.Characteristics & IMAGE_FILE_RELOCS_STRIPPED) {
        image.reset(VirtualAlloc(reinterpret_cast<void*>(static_cast<uintptr_t>(o.ImageBase)), o.SizeOfImage,
                                 MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
        return image ? LoadError::None : LoadError::NoRelocations;
    }
    image.reset(VirtualAlloc(nullptr, o.SizeOfImage, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
    return image ? LoadError::None : LoadError::OutOfMemory;
}

// Copies the headers and each section's raw data. Fresh pages are zero,
// which is the fill past each section's raw data.
LoadError copyImage(const uint8_t* image, size_t size, const Headers& h, uint8_t* base)
{
    const size_t imageSize = h.optional.SizeOfImage;
    if (!fits(0, h.optional.SizeOfHeaders, imageSize))
        return LoadError::BadOptionalHeader;
    if (!fits(0, h.optional.SizeOfHeaders, size))
        return LoadError::Truncated;
    std::memcpy(base, image, h.optional.SizeOfHeaders);
    for (const IMAGE_SECTION_HEADER& s : h.sections) {
        const size_t copied = std::min<size_t>(virtualSizeOf(s), s.SizeOfRawData);
        if (!copied)
            continue;
        if (!fits(s.VirtualAddress, copied, imageSize) || !fits(s.PointerToRawData, copied, size))
            return LoadError::BadSection;
        std::memcpy(base + s.VirtualAddress, image + s.PointerToRawData, copied);
    }
    return LoadError::None;
}

// Writes an interception thunk for real at thunk:
//   pop eax; push context; push real; push eax; push replacement; ret
// The replacement takes (real, context, the caller's arguments...) and
// returns straight to the caller.
void writeThunk(uint8_t* thunk, FARPROC real, const Replacement& r) noexcept
{
    const uint32_t context = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r.context));
    const uint32_t target = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(real));
    const uint32_t replacement = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r.function));
    thunk[0] = 0x58;
    thunk[1] = 0x68;
    std::memcpy(thunk + 2, &context, 4);
    thunk[6] = 0x68;
    std::memcpy(thunk + 7, &target, 4);
    thunk[11] = 0x50;
    thunk[12] = 0x68;
    std::memcpy(thunk + 13, &replacement, 4);
    thunk[17] = 0xC3;
}

// TLS callbacks: a null-terminated array of (relocated) addresses, each of
// which must lie inside the image.
LoadError readTlsCallbacks(const uint8_t* base, size_t imageSize, IMAGE_DATA_DIRECTORY dir,
                           std::vector<void*>& callbacks)
{
    if (!dir.VirtualAddress)
        return LoadError::None;
    IMAGE_TLS_DIRECTORY32 tls;
    if (!readAt(base, imageSize, dir.VirtualAddress, tls))
        return LoadError::BadEntryPoint;
    if (!tls.AddressOfCallBacks)
        return LoadError::None;
    const uintptr_t start = reinterpret_cast<uintptr_t>(base);
    for (size_t at = tls.AddressOfCallBacks - start;; at += 4) {
        DWORD callback;
        if (!readAt(base, imageSize, at, callback))
            return LoadError::BadEntryPoint;
        if (callback == 0)
            break;
        if (callback - start >= imageSize)
            return LoadError::BadEntryPoint;
        callbacks.push_back(reinterpret_cast<void*>(static_cast<uintptr_t>(callback)));
    }
    return LoadError::None;
}

// Gives each page the union of what the sections on it ask for.
void protectPages(uint8_t* base, size_t imageSize, const std::vector<IMAGE_SECTION_HEADER>& sections)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    std::vector<unsigned> bits((imageSize + page - 1) / page, 0);
    for (const IMAGE_SECTION_HEADER& s : sections) {
        const size_t virtualSize = virtualSizeOf(s);
        if (!virtualSize || !fits(s.VirtualAddress, virtualSize, imageSize))
            continue;
        const DWORD c = s.Characteristics;
        const unsigned b = ((c & IMAGE_SCN_MEM_EXECUTE) ? 1u : 0u) | ((c & IMAGE_SCN_MEM_WRITE) ? 2u : 0u);
        for (size_t p = s.VirtualAddress / page; p <= (s.VirtualAddress + virtualSize - 1) / page; ++p)
            bits[p] |= b;
    }
    for (size_t p = 0; p < bits.size();) {
        size_t q = p;
        while (q < bits.size() && bits[q] == bits[p])
            ++q;
        DWORD old;
        VirtualProtect(base + p * page, std::min(q * page, imageSize) - p * page, protectionFromBits(bits[p]), &old);
        p = q;
    }
    FlushInstructionCache(GetCurrentProcess(), base, imageSize);
}

} // namespace

ModuleLoader::ModuleLoader(ReplacementLookup lookup)
    : lookup_(std::move(lookup))
{
}

ModuleLoader::~ModuleLoader()
{
    unload();
}

LoadError ModuleLoader::load(const void* image, size_t size)
{
    unload();
    if (!image)
        return LoadError::Truncated;
    // Each attempt writes its thunks into pages of its own, which become
    // executable (and stop being writable) once binding is done.
    sealedPages_ = thunkPages_.size();
    LoadError result = map(static_cast<const uint8_t*>(image), size);
    if (result != LoadError::None)
        thunkPages_.resize(sealedPages_); // referenced by nothing
    sealedPages_ = thunkPages_.size();
    return result;
}

LoadError ModuleLoader::map(const uint8_t* image, size_t size)
{
    Headers h;
    if (LoadError e = readHeaders(image, size, h); e != LoadError::None)
        return e;
    const IMAGE_OPTIONAL_HEADER32& o = h.optional;
    const size_t imageSize = o.SizeOfImage;

    Attempt attempt;
    if (LoadError e = reserveImage(h, attempt.image); e != LoadError::None)
        return e;
    uint8_t* base = attempt.base();
    if (LoadError e = copyImage(image, size, h, base); e != LoadError::None)
        return e;
    const uint32_t delta = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base)) - o.ImageBase;
    if (LoadError e = relocate(base, imageSize, h.directory(IMAGE_DIRECTORY_ENTRY_BASERELOC), delta);
        e != LoadError::None)
        return e;
    if (LoadError e = bindImports(base, imageSize, h.directory(IMAGE_DIRECTORY_ENTRY_IMPORT), attempt.dependencies);
        e != LoadError::None)
        return e;
    sealThunkPages();
    if (LoadError e = readTlsCallbacks(base, imageSize, h.directory(IMAGE_DIRECTORY_ENTRY_TLS), attempt.tlsCallbacks);
        e != LoadError::None)
        return e;
    protectPages(base, imageSize, h.sections);

    // Commit, then attach. A refusal is undone through unload().
    image_ = std::move(attempt.image);
    dependencies_ = std::move(attempt.dependencies);
    base_ = base;
    imageSize_ = imageSize;
    entry_ = o.AddressOfEntryPoint ? base + o.AddressOfEntryPoint : nullptr;
    tlsCallbacks_ = std::move(attempt.tlsCallbacks);
    exports_ = h.directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    resources_ = h.directory(IMAGE_DIRECTORY_ENTRY_RESOURCE);
    return attach();
}

// The descriptor list ends at the first descriptor with no name. Each DLL
// named is loaded and kept in dependencies, in the order of loading.
LoadError ModuleLoader::bindImports(uint8_t* base, size_t imageSize, IMAGE_DATA_DIRECTORY dir,
                                    std::vector<win::ModuleHandle>& dependencies)
{
    if (!dir.VirtualAddress)
        return LoadError::None;
    for (size_t at = dir.VirtualAddress;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        IMAGE_IMPORT_DESCRIPTOR d;
        if (!readAt(base, imageSize, at, d))
            return LoadError::BadImport;
        if (d.Name == 0)
            break;
        const char* dll = textAt(base, imageSize, d.Name);
        if (!dll || d.FirstThunk == 0)
            return LoadError::BadImport;
        win::ModuleHandle module(LoadLibraryA(dll));
        if (!module)
            return LoadError::DependencyMissing;
        HMODULE handle = module.get();
        dependencies.push_back(std::move(module));
        if (LoadError e = bindFunctions(base, imageSize, d, dll, handle); e != LoadError::None)
            return e;
    }
    return LoadError::None;
}

// Fills one DLL's import address table (FirstThunk) from its lookup table
// (OriginalFirstThunk, or the address table itself when there is none).
LoadError ModuleLoader::bindFunctions(uint8_t* base, size_t imageSize, const IMAGE_IMPORT_DESCRIPTOR& d,
                                      const char* dll, HMODULE module)
{
    const size_t lookupTable = d.OriginalFirstThunk ? d.OriginalFirstThunk : d.FirstThunk;
    for (size_t i = 0;; ++i) {
        DWORD entry;
        const size_t slot = d.FirstThunk + i * 4;
        if (!readAt(base, imageSize, lookupTable + i * 4, entry) || !fits(slot, 4, imageSize))
            return LoadError::BadImport;
        if (entry == 0)
            break;
        FARPROC function = nullptr;
        if (LoadError e = resolveImport(base, imageSize, dll, module, entry, function); e != LoadError::None)
            return e;
        if (!function)
            return LoadError::ImportMissing;
        const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(function));
        std::memcpy(base + slot, &address, 4);
    }
    return LoadError::None;
}

// Looks one lookup-table entry up by ordinal or by name; a name the
// replacement lookup answers for becomes a thunk into the replacement.
// function stays null when the DLL lacks the import.
LoadError ModuleLoader::resolveImport(const uint8_t* base, size_t imageSize, const char* dll, HMODULE module,
                                      DWORD entry, FARPROC& function)
{
    if (IMAGE_SNAP_BY_ORDINAL32(entry)) {
        function = GetProcAddress(module, MAKEINTRESOURCEA(IMAGE_ORDINAL32(entry)));
        return LoadError::None;
    }
    const char* name = entry <= SIZE_MAX - 2 ? textAt(base, imageSize, size_t {entry} + 2) : nullptr;
    if (!name)
        return LoadError::BadImport;
    function = GetProcAddress(module, name);
    if (!function || !lookup_)
        return LoadError::None;
    const std::optional<Replacement> r = lookup_(dll, name);
    if (!r)
        return LoadError::None;
    function = intercept(function, *r);
    return function ? LoadError::None : LoadError::OutOfMemory;
}

// A thunk in this attempt's current page, or in a new one when it is full
// (or the attempt has none yet). Null when no page can be had.
FARPROC ModuleLoader::intercept(FARPROC real, const Replacement& r)
{
    if (thunkPages_.size() == sealedPages_ || thunkPageUsed_ + kThunkSize > kThunkPage) {
        win::VirtualMemory page(VirtualAlloc(nullptr, kThunkPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (!page)
            return nullptr;
        thunkPages_.push_back(std::move(page));
        thunkPageUsed_ = 0;
    }
    uint8_t* thunk = static_cast<uint8_t*>(thunkPages_.back().get()) + thunkPageUsed_;
    writeThunk(thunk, real, r);
    thunkPageUsed_ += kThunkSize;
    return reinterpret_cast<FARPROC>(thunk);
}

// The attempt's thunk pages become executable and are never written again.
void ModuleLoader::sealThunkPages()
{
    for (size_t i = sealedPages_; i < thunkPages_.size(); ++i) {
        DWORD old;
        VirtualProtect(thunkPages_[i].get(), kThunkPage, PAGE_EXECUTE_READ, &old);
        FlushInstructionCache(GetCurrentProcess(), thunkPages_[i].get(), kThunkPage);
    }
}

// Runs the TLS callbacks and the entry point for process attach, then thread
// attach. A refusal runs process detach and unloads.
LoadError ModuleLoader::attach()
{
    for (void* callback : tlsCallbacks_)
        reinterpret_cast<TlsCallback>(callback)(base_, DLL_PROCESS_ATTACH, nullptr);
    if (entry_ &&
        !reinterpret_cast<EntryPoint>(entry_)(reinterpret_cast<HINSTANCE>(base_), DLL_PROCESS_ATTACH, nullptr)) {
        runEntry(DLL_PROCESS_DETACH);
        entry_ = nullptr;
        tlsCallbacks_.clear();
        unload();
        return LoadError::InitialisationFailed;
    }
    runEntry(DLL_THREAD_ATTACH);
    return LoadError::None;
}

void ModuleLoader::runEntry(DWORD reason)
{
    for (void* callback : tlsCallbacks_)
        reinterpret_cast<TlsCallback>(callback)(base_, reason, nullptr);
    if (entry_)
        reinterpret_cast<EntryPoint>(entry_)(reinterpret_cast<HINSTANCE>(base_), reason, nullptr);
}

void ModuleLoader::unload()
{
    if (!base_)
        return;
    runEntry(DLL_THREAD_DETACH);
    runEntry(DLL_PROCESS_DETACH);
    image_.reset();
    base_ = nullptr;
    imageSize_ = 0;
    entry_ = nullptr;
    tlsCallbacks_.clear();
    while (!dependencies_.empty())
        dependencies_.pop_back(); // in reverse order of loading
}

void* ModuleLoader::findExport(const char* name) const
{
    if (!base_ || !name)
        return nullptr;
    const IMAGE_DATA_DIRECTORY dir = exports_;
    IMAGE_EXPORT_DIRECTORY e;
    if (!dir.VirtualAddress || !readAt(base_, imageSize_, dir.VirtualAddress, e))
        return nullptr;
    const size_t names = e.NumberOfNames;
    if (!fits(e.AddressOfNames, uint64_t {names} * 4, imageSize_) ||
        !fits(e.AddressOfNameOrdinals, uint64_t {names} * 2, imageSize_) ||
        !fits(e.AddressOfFunctions, uint64_t {e.NumberOfFunctions} * 4, imageSize_))
        return nullptr;
    for (size_t i = 0; i < names; ++i) {
        DWORD nameRva;
        std::memcpy(&nameRva, base_ + e.AddressOfNames + i * 4, 4);
        const char* candidate = textAt(base_, imageSize_, nameRva);
        if (!candidate || std::strcmp(candidate, name) != 0)
            continue;
        WORD index;
        std::memcpy(&index, base_ + e.AddressOfNameOrdinals + i * 2, 2);
        if (index >= e.NumberOfFunctions)
            return nullptr;
        DWORD rva;
        std::memcpy(&rva, base_ + e.AddressOfFunctions + size_t {index} * 4, 4);
        // An address inside the export directory is a forwarder text, not code.
        if (rva == 0 || rva >= imageSize_ || (rva >= dir.VirtualAddress && rva - dir.VirtualAddress < dir.Size))
            return nullptr;
        return base_ + rva;
    }
    return nullptr;
}

namespace {

// Finds the entry for key in the resource directory at offset dir (relative
// to the resource section start). Returns its OffsetToData, or nothing.
std::optional<DWORD> findResourceEntry(const uint8_t* root, size_t rootSize, size_t dir, const char* key)
{
    IMAGE_RESOURCE_DIRECTORY d;
    if (!readAt(root, rootSize, dir, d))
        return std::nullopt;
    const size_t count = size_t {d.NumberOfNamedEntries} + d.NumberOfIdEntries;
    const bool byId = IS_INTRESOURCE(key);
    for (size_t i = 0; i < count; ++i) {
        IMAGE_RESOURCE_DIRECTORY_ENTRY entry;
        if (!readAt(root, rootSize, dir + sizeof(d) + i * sizeof(entry), entry))
            return std::nullopt;
        const bool named = entry.Name & IMAGE_RESOURCE_NAME_IS_STRING;
        if (byId) {
            if (!named && (entry.Name & 0xFFFF) == reinterpret_cast<uintptr_t>(key))
                return entry.OffsetToData;
            continue;
        }
        if (!named)
            continue;
        const size_t at = entry.Name & ~IMAGE_RESOURCE_NAME_IS_STRING;
        WORD length;
        if (!readAt(root, rootSize, at, length) || !fits(at + 2, size_t {length} * 2, rootSize))
            continue;
        std::wstring wide(length, L'\0');
        std::memcpy(wide.data(), root + at + 2, size_t {length} * 2);
        if (win::toAnsi(wide) == key)
            return entry.OffsetToData;
    }
    return std::nullopt;
}

} // namespace

std::optional<ResourceData> ModuleLoader::findResource(const char* type, const char* name, WORD language) const
{
    if (!base_ || !type || !name)
        return std::nullopt;
    const IMAGE_DATA_DIRECTORY dir = resources_;
    if (!dir.VirtualAddress)
        return std::nullopt;
    const uint8_t* root = base_ + dir.VirtualAddress;
    // Each level must lead to a subdirectory, the last to a data entry.
    std::optional<DWORD> t = findResourceEntry(root, dir.Size, 0, type);
    if (!t || !(*t & IMAGE_RESOURCE_DATA_IS_DIRECTORY))
        return std::nullopt;
    std::optional<DWORD> n = findResourceEntry(root, dir.Size, *t & ~IMAGE_RESOURCE_DATA_IS_DIRECTORY, name);
    if (!n || !(*n & IMAGE_RESOURCE_DATA_IS_DIRECTORY))
        return std::nullopt;
    std::optional<DWORD> l =
        findResourceEntry(root, dir.Size, *n & ~IMAGE_RESOURCE_DATA_IS_DIRECTORY, MAKEINTRESOURCEA(language));
    if (!l || (*l & IMAGE_RESOURCE_DATA_IS_DIRECTORY))
        return std::nullopt;
    IMAGE_RESOURCE_DATA_ENTRY data;
    if (!readAt(root, dir.Size, *l, data) || !fits(data.OffsetToData, data.Size, imageSize_))
        return std::nullopt;
    return ResourceData {base_ + data.OffsetToData, data.Size};
}

std::optional<ResourceData> ModuleLoader::findResource(const char* type, const char* name) const
{
    const WORD languages[] = {LANGIDFROMLCID(GetThreadLocale()), LANGIDFROMLCID(GetSystemDefaultLCID()),
                              LANGIDFROMLCID(GetUserDefaultLCID()), 0, 1033};
    for (WORD language : languages)
        if (std::optional<ResourceData> r = findResource(type, name, language))
            return r;
    return std::nullopt;
}

} // namespace tarn::player
