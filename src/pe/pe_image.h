// Reading and checking an i386 PE image held as bytes. Two kinds of steps:
//  - on the file: readHeaders checks the headers, the section table and the
//    data directories against the bytes given and against SizeOfImage;
//    layOut copies headers and sections to where they are mapped.
//  - on the laid-out image (base[0, imageSize), as mapped): relocations,
//    imports, TLS callbacks, exports and resources, each offset and length
//    checked against the image before it is read.
// The module loader runs the steps on its mapped module; checkImage runs them
// all on a copy, for tools and tests that only want to know whether an image
// would load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "pe/pe_format.h"

namespace tarn::pe {

enum class ImageError : int {
    None = 0,
    Truncated, // a header or table lies past the bytes given
    BadDosHeader, // no "MZ" or e_lfanew out of range
    BadNtSignature, // no "PE\0\0"
    WrongMachine, // not i386
    BadOptionalHeader, // not a 32-bit optional header, or inconsistent sizes
    BadSection, // a section outside the image or outside the bytes given
    BadRelocation, // a relocation block or target outside its bounds, or an unknown type
    BadImport, // an import descriptor, name or thunk outside the image
    BadEntryPoint, // entry point or TLS callback outside the image
    TooLarge, // checkImage only: SizeOfImage above the caller's limit
};

const char* describe(ImageError error) noexcept;

// offset + length <= total, without overflow (lengths may be products of
// counts read from the image, hence 64 bits).
constexpr bool fits(uint64_t offset, uint64_t length, uint64_t total) noexcept
{
    return offset <= total && length <= total - offset;
}

struct Headers {
    FileHeader file {};
    OptionalHeader32 optional {};
    size_t directories = 0; // data directories present
    std::vector<SectionHeader> sections;

    DataDirectory directory(size_t index) const noexcept
    {
        return index < directories ? optional.DataDirectory[index] : DataDirectory {};
    }
};

// A VirtualSize of 0 means "as long as the raw data", as the system loader reads it.
inline size_t virtualSizeOf(const SectionHeader& s) noexcept
{
    return s.VirtualSize ? s.VirtualSize : s.SizeOfRawData;
}

// Checks everything that can be checked before the image is mapped.
ImageError readHeaders(const uint8_t* image, size_t size, Headers& headers);

// Copies the headers and each section's raw data into base, which holds
// SizeOfImage zero bytes (the fill past each section's raw data).
ImageError layOut(const uint8_t* image, size_t size, const Headers& headers, uint8_t* base);

// Adds delta to every relocation target. Nothing is checked when delta is 0.
ImageError relocate(uint8_t* base, size_t imageSize, DataDirectory dir, uint32_t delta);

// One import table entry, by ordinal or by name (a text inside the image).
struct ImportEntry {
    bool byOrdinal = false;
    uint16_t ordinal = 0;
    const char* name = nullptr;
    size_t slot = 0; // offset of its import address table slot (4 bytes, inside the image)
};

// Called for each imported DLL, then for each of its entries, in table order.
// A visitor returning false stops the walk, which then returns None: the
// visitor keeps the reason.
class ImportVisitor {
public:
    virtual ~ImportVisitor() = default;
    virtual bool dll(const char* name) = 0;
    virtual bool function(const ImportEntry& entry) = 0;
};

// The descriptor list ends at the first descriptor with no name; each DLL's
// lookup table (OriginalFirstThunk, or FirstThunk when there is none) at its
// first zero entry.
ImageError walkImports(const uint8_t* base, size_t imageSize, DataDirectory dir, ImportVisitor& visitor);

// TLS callbacks: a null-terminated array of addresses (relocated for an image
// at loadedBase), each of which must lie inside the image.
ImageError readTlsCallbacks(const uint8_t* base, size_t imageSize, DataDirectory dir, uint32_t loadedBase,
                            std::vector<uint32_t>& callbacks);

// The offset of the export named name (exact, case-sensitive). Nothing for a
// missing name, a forwarder or a table outside the image.
std::optional<uint32_t> findExport(const uint8_t* base, size_t imageSize, DataDirectory dir, const char* name);

// A resource type, name or language: an identifier, or a name that match
// accepts (named entries are UTF-16 in the image).
struct ResourceKey {
    bool byId = true;
    uint16_t id = 0;
    std::function<bool(std::u16string_view)> match;
};

struct ResourceLocation {
    uint32_t offset = 0; // inside the image
    uint32_t size = 0;
};

// Type, name, language: each level must lead to a subdirectory, the last to
// a data entry that lies inside the image.
std::optional<ResourceLocation> findResource(const uint8_t* base, size_t imageSize, DataDirectory dir,
                                             const ResourceKey& type, const ResourceKey& name, uint16_t language);

// Every check the module loader makes before it loads dependencies: headers,
// layout, relocations (applied as for a moved image), import names and slots,
// TLS callbacks. Images whose SizeOfImage exceeds maxImageSize are refused
// (TooLarge) rather than laid out.
ImageError checkImage(const uint8_t* image, size_t size, size_t maxImageSize);

} // namespace tarn::pe
