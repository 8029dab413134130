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

using pe::fits;

// The image checks are the pe layer's; its structures mirror the system's.
static_assert(sizeof(pe::DosHeader) == sizeof(IMAGE_DOS_HEADER) &&
              offsetof(pe::DosHeader, e_lfanew) == offsetof(IMAGE_DOS_HEADER, e_lfanew));
static_assert(sizeof(pe::FileHeader) == sizeof(IMAGE_FILE_HEADER) &&
              offsetof(pe::FileHeader, SizeOfOptionalHeader) == offsetof(IMAGE_FILE_HEADER, SizeOfOptionalHeader));
static_assert(sizeof(pe::OptionalHeader32) == sizeof(IMAGE_OPTIONAL_HEADER32) &&
              offsetof(pe::OptionalHeader32, ImageBase) == offsetof(IMAGE_OPTIONAL_HEADER32, ImageBase) &&
              offsetof(pe::OptionalHeader32, SizeOfImage) == offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfImage) &&
              offsetof(pe::OptionalHeader32, NumberOfRvaAndSizes) ==
                  offsetof(IMAGE_OPTIONAL_HEADER32, NumberOfRvaAndSizes) &&
              offsetof(pe::OptionalHeader32, DataDirectory) == offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory));
static_assert(sizeof(pe::SectionHeader) == sizeof(IMAGE_SECTION_HEADER) &&
              offsetof(pe::SectionHeader, VirtualAddress) == offsetof(IMAGE_SECTION_HEADER, VirtualAddress) &&
              offsetof(pe::SectionHeader, Characteristics) == offsetof(IMAGE_SECTION_HEADER, Characteristics));
static_assert(sizeof(pe::DataDirectory) == sizeof(IMAGE_DATA_DIRECTORY));
static_assert(sizeof(pe::BaseRelocation) == sizeof(IMAGE_BASE_RELOCATION));
static_assert(sizeof(pe::ImportDescriptor) == sizeof(IMAGE_IMPORT_DESCRIPTOR) &&
              offsetof(pe::ImportDescriptor, Name) == offsetof(IMAGE_IMPORT_DESCRIPTOR, Name) &&
              offsetof(pe::ImportDescriptor, FirstThunk) == offsetof(IMAGE_IMPORT_DESCRIPTOR, FirstThunk));
static_assert(sizeof(pe::ExportDirectory) == sizeof(IMAGE_EXPORT_DIRECTORY) &&
              offsetof(pe::ExportDirectory, AddressOfNames) == offsetof(IMAGE_EXPORT_DIRECTORY, AddressOfNames));
static_assert(sizeof(pe::TlsDirectory32) == sizeof(IMAGE_TLS_DIRECTORY32) &&
              offsetof(pe::TlsDirectory32, AddressOfCallBacks) == offsetof(IMAGE_TLS_DIRECTORY32, AddressOfCallBacks));
static_assert(sizeof(pe::ResourceDirectory) == sizeof(IMAGE_RESOURCE_DIRECTORY) &&
              sizeof(pe::ResourceDirectoryEntry) == sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY) &&
              sizeof(pe::ResourceDataEntry) == sizeof(IMAGE_RESOURCE_DATA_ENTRY));
static_assert(pe::kDosSignature == IMAGE_DOS_SIGNATURE && pe::kNtSignature == IMAGE_NT_SIGNATURE &&
              pe::kMachineI386 == IMAGE_FILE_MACHINE_I386 && pe::kOptionalMagic32 == IMAGE_NT_OPTIONAL_HDR32_MAGIC &&
              pe::kRelocsStripped == IMAGE_FILE_RELOCS_STRIPPED &&
              pe::kDirectoryCount == IMAGE_NUMBEROF_DIRECTORY_ENTRIES);
static_assert(pe::kExportDirectory == IMAGE_DIRECTORY_ENTRY_EXPORT &&
              pe::kImportDirectory == IMAGE_DIRECTORY_ENTRY_IMPORT &&
              pe::kResourceDirectory == IMAGE_DIRECTORY_ENTRY_RESOURCE &&
              pe::kRelocationDirectory == IMAGE_DIRECTORY_ENTRY_BASERELOC &&
              pe::kTlsDirectory == IMAGE_DIRECTORY_ENTRY_TLS);
static_assert(pe::kRelocationAbsolute == IMAGE_REL_BASED_ABSOLUTE && pe::kRelocationHigh == IMAGE_REL_BASED_HIGH &&
              pe::kRelocationLow == IMAGE_REL_BASED_LOW && pe::kRelocationHighLow == IMAGE_REL_BASED_HIGHLOW);
static_assert(pe::kImportByOrdinal == IMAGE_ORDINAL_FLAG32 &&
              pe::kResourceNameIsString == IMAGE_RESOURCE_NAME_IS_STRING &&
              pe::kResourceDataIsDirectory == IMAGE_RESOURCE_DATA_IS_DIRECTORY &&
              pe::kSectionExecute == IMAGE_SCN_MEM_EXECUTE && pe::kSectionWrite == IMAGE_SCN_MEM_WRITE);

LoadError fromImage(pe::ImageError error) noexcept
{
    switch (error) {
    case pe::ImageError::None:
        return LoadError::None;
    case pe::ImageError::Truncated:
        return LoadError::Truncated;
    case pe::ImageError::BadDosHeader:
        return LoadError::BadDosHeader;
    case pe::ImageError::BadNtSignature:
        return LoadError::BadNtSignature;
    case pe::ImageError::WrongMachine:
        return LoadError::WrongMachine;
    case pe::ImageError::BadOptionalHeader:
        return LoadError::BadOptionalHeader;
    case pe::ImageError::BadSection:
        return LoadError::BadSection;
    case pe::ImageError::BadRelocation:
        return LoadError::BadRelocation;
    case pe::ImageError::BadImport:
        return LoadError::BadImport;
    case pe::ImageError::BadEntryPoint:
        return LoadError::BadEntryPoint;
    case pe::ImageError::TooLarge:
        return LoadError::OutOfMemory;
    }
    return LoadError::OutOfMemory;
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

// Everything one load attempt acquires; released unless the attempt commits.
struct Attempt {
    win::VirtualMemory image;
    std::vector<win::ModuleHandle> dependencies;
    std::vector<uint32_t> tlsCallbacks;

    uint8_t* base() const noexcept { return static_cast<uint8_t*>(image.get()); }
};

// Reserves and commits SizeOfImage bytes: at ImageBase for an image that
// cannot be moved, anywhere otherwise.
LoadError reserveImage(const pe::Headers& h, win::VirtualMemory& image)
{
    const pe::OptionalHeader32& o = h.optional;
    if (h.file.Characteristics & pe::kRelocsStripped) {
        image.reset(VirtualAlloc(reinterpret_cast<void*>(static_cast<uintptr_t>(o.ImageBase)), o.SizeOfImage,
                                 MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
        return image ? LoadError::None : LoadError::NoRelocations;
    }
    image.reset(VirtualAlloc(nullptr, o.SizeOfImage, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
    return image ? LoadError::None : LoadError::OutOfMemory;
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

// Gives each page the union of what the sections on it ask for.
void protectPages(uint8_t* base, size_t imageSize, const std::vector<pe::SectionHeader>& sections)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    std::vector<unsigned> bits((imageSize + page - 1) / page, 0);
    for (const pe::SectionHeader& s : sections) {
        const size_t virtualSize = pe::virtualSizeOf(s);
        if (!virtualSize || !fits(s.VirtualAddress, virtualSize, imageSize))
            continue;
        const DWORD c = s.Characteristics;
        const unsigned b = ((c & pe::kSectionExecute) ? 1u : 0u) | ((c & pe::kSectionWrite) ? 2u : 0u);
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
    pe::Headers h;
    if (LoadError e = fromImage(pe::readHeaders(image, size, h)); e != LoadError::None)
        return e;
    const pe::OptionalHeader32& o = h.optional;
    const size_t imageSize = o.SizeOfImage;

    Attempt attempt;
    if (LoadError e = reserveImage(h, attempt.image); e != LoadError::None)
        return e;
    uint8_t* base = attempt.base();
    if (LoadError e = fromImage(pe::layOut(image, size, h, base)); e != LoadError::None)
        return e;
    const uint32_t loadedBase = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base));
    const uint32_t delta = loadedBase - o.ImageBase;
    if (LoadError e = fromImage(pe::relocate(base, imageSize, h.directory(pe::kRelocationDirectory), delta));
        e != LoadError::None)
        return e;
    if (LoadError e = bindImports(base, imageSize, h.directory(pe::kImportDirectory), attempt.dependencies);
        e != LoadError::None)
        return e;
    sealThunkPages();
    std::vector<uint32_t> callbacks;
    if (LoadError e =
            fromImage(pe::readTlsCallbacks(base, imageSize, h.directory(pe::kTlsDirectory), loadedBase, callbacks));
        e != LoadError::None)
        return e;
    protectPages(base, imageSize, h.sections);

    // Commit, then attach. A refusal is undone through unload().
    image_ = std::move(attempt.image);
    dependencies_ = std::move(attempt.dependencies);
    base_ = base;
    imageSize_ = imageSize;
    entry_ = o.AddressOfEntryPoint ? base + o.AddressOfEntryPoint : nullptr;
    tlsCallbacks_.clear();
    for (uint32_t callback : callbacks)
        tlsCallbacks_.push_back(reinterpret_cast<void*>(static_cast<uintptr_t>(callback)));
    exports_ = h.directory(pe::kExportDirectory);
    resources_ = h.directory(pe::kResourceDirectory);
    return attach();
}

// Each DLL named is loaded and kept in dependencies, in the order of loading;
// each of its imports is bound before the next DLL is loaded.
LoadError ModuleLoader::bindImports(uint8_t* base, size_t imageSize, pe::DataDirectory dir,
                                    std::vector<win::ModuleHandle>& dependencies)
{
    class Binder final : public pe::ImportVisitor {
    public:
        Binder(ModuleLoader& loader, uint8_t* base, std::vector<win::ModuleHandle>& dependencies)
            : loader_(loader)
            , base_(base)
            , dependencies_(dependencies)
        {
        }
        bool dll(const char* name) override
        {
            win::ModuleHandle module(LoadLibraryA(name));
            if (!module) {
                error = LoadError::DependencyMissing;
                return false;
            }
            dll_ = name;
            module_ = module.get();
            dependencies_.push_back(std::move(module));
            return true;
        }
        // Fills the import's address table slot.
        bool function(const pe::ImportEntry& entry) override
        {
            FARPROC function = nullptr;
            error = loader_.resolveImport(dll_, module_, entry, function);
            if (error == LoadError::None && !function)
                error = LoadError::ImportMissing;
            if (error != LoadError::None)
                return false;
            const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(function));
            std::memcpy(base_ + entry.slot, &address, 4);
            return true;
        }
        LoadError error = LoadError::None;

    private:
        ModuleLoader& loader_;
        uint8_t* base_;
        std::vector<win::ModuleHandle>& dependencies_;
        const char* dll_ = nullptr;
        HMODULE module_ = nullptr;
    };
    Binder binder(*this, base, dependencies);
    if (LoadError e = fromImage(pe::walkImports(base, imageSize, dir, binder)); e != LoadError::None)
        return e;
    return binder.error;
}

// Looks one import up by ordinal or by name; a name the replacement lookup
// answers for becomes a thunk into the replacement. function stays null when
// the DLL lacks the import.
LoadError ModuleLoader::resolveImport(const char* dll, HMODULE module, const pe::ImportEntry& entry, FARPROC& function)
{
    if (entry.byOrdinal) {
        function = GetProcAddress(module, MAKEINTRESOURCEA(entry.ordinal));
        return LoadError::None;
    }
    function = GetProcAddress(module, entry.name);
    if (!function || !lookup_)
        return LoadError::None;
    const std::optional<Replacement> r = lookup_(dll, entry.name);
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
    const std::optional<uint32_t> offset = pe::findExport(base_, imageSize_, exports_, name);
    return offset ? base_ + *offset : nullptr;
}

namespace {

// An identifier (MAKEINTRESOURCEA) or an ANSI name, as FindResourceA takes it.
pe::ResourceKey resourceKey(const char* key)
{
    pe::ResourceKey k;
    if (IS_INTRESOURCE(key)) {
        k.id = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(key));
        return k;
    }
    k.byId = false;
    k.match = [key](std::u16string_view name) { return win::toAnsi(std::wstring(name.begin(), name.end())) == key; };
    return k;
}

} // namespace

std::optional<ResourceData> ModuleLoader::findResource(const char* type, const char* name, WORD language) const
{
    if (!base_ || !type || !name)
        return std::nullopt;
    const std::optional<pe::ResourceLocation> found =
        pe::findResource(base_, imageSize_, resources_, resourceKey(type), resourceKey(name), language);
    if (!found)
        return std::nullopt;
    return ResourceData {base_ + found->offset, found->size};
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
