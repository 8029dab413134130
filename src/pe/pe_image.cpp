/*
 * Checks a 32-bit i386 PE image held as file bytes and lays it out as it would be mapped.
 * readHeaders must run first: it fills Headers with the file and optional headers, the section
 * table and the number of usable data directories, refusing anything outside the bytes given or
 * SizeOfImage. layOut then copies headers and section data into a zeroed buffer of SizeOfImage
 * bytes. relocate, walkImports, readTlsCallbacks, findExport and findResource work only on that
 * buffer, checking each offset against imageSize before reading it. checkImage chains these steps
 * on a private copy and returns the first error.
 */
#include "pe/pe_image.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace tarn::pe {

// A value outside the enumeration, such as one cast from an int, falls through the switch to
// "unknown".
const char* describe(ImageError error) noexcept
{
    switch (error) {
    case ImageError::None:
        return "the image is sound";
    case ImageError::Truncated:
        return "the image is shorter than its headers say";
    case ImageError::BadDosHeader:
        return "no DOS header";
    case ImageError::BadNtSignature:
        return "no PE signature";
    case ImageError::WrongMachine:
        return "not an i386 image";
    case ImageError::BadOptionalHeader:
        return "bad optional header";
    case ImageError::BadSection:
        return "a section lies outside the image";
    case ImageError::BadRelocation:
        return "bad relocation data";
    case ImageError::BadImport:
        return "bad import data";
    case ImageError::BadEntryPoint:
        return "entry point or TLS callback outside the image";
    case ImageError::TooLarge:
        return "the image is too large";
    }
    return "unknown";
}

namespace {

// The bytes are copied with memcpy, so unaligned offsets inside the image read safely on any
// platform; out is left untouched when the object would run past size.
template <typename T> bool readAt(const uint8_t* data, size_t size, size_t offset, T& out) noexcept
{
    if (!fits(offset, sizeof(T), size))
        return false;
    std::memcpy(&out, data + offset, sizeof(T));
    return true;
}

// A null-terminated text that lies wholly inside [0, size).
const char* textAt(const uint8_t* base, size_t size, size_t offset) noexcept
{
    // Guards the subtraction below: an offset past size would make the search length wrap.
    if (offset >= size)
        return nullptr;
    // The terminator must lie within the remaining bytes; a text that runs to the end without one
    // is refused rather than read past the buffer.
    const void* end = std::memchr(base + offset, 0, size - offset);
    return end ? reinterpret_cast<const char*>(base + offset) : nullptr;
}

} // namespace

ImageError readHeaders(const uint8_t* image, size_t size, Headers& h)
{
    DosHeader dos;
    if (!readAt(image, size, 0, dos))
        return ImageError::Truncated;
    // e_lfanew is signed; a negative value would become a huge offset in the conversion below.
    if (dos.e_magic != kDosSignature || dos.e_lfanew < 0)
        return ImageError::BadDosHeader;
    const size_t nt = static_cast<size_t>(dos.e_lfanew);
    uint32_t signature;
    // The signature and the file header sit one after the other at e_lfanew, and both reads are
    // bounded by size.
    if (!readAt(image, size, nt, signature) || !readAt(image, size, nt + 4, h.file))
        return ImageError::Truncated;
    if (signature != kNtSignature)
        return ImageError::BadNtSignature;
    if (h.file.Machine != kMachineI386)
        return ImageError::WrongMachine;

    // The optional header follows the 4-byte signature and the file header; its length is
    // SizeOfOptionalHeader, which may differ from sizeof(OptionalHeader32).
    const size_t optionalOffset = nt + 4 + sizeof(FileHeader);
    const size_t optionalSize = h.file.SizeOfOptionalHeader;
    // Everything before DataDirectory must be present; only the directory array may be short.
    const size_t fixedPart = offsetof(OptionalHeader32, DataDirectory);
    if (optionalSize < fixedPart)
        return ImageError::BadOptionalHeader;
    if (!fits(optionalOffset, optionalSize, size))
        return ImageError::Truncated;
    // Copies at most the struct's size: trailing bytes of a longer header are skipped, and for a
    // shorter one the count below keeps directory() from reading entries that were not copied.
    std::memcpy(&h.optional, image + optionalOffset, std::min(optionalSize, sizeof(h.optional)));
    const OptionalHeader32& o = h.optional;
    if (o.Magic != kOptionalMagic32)
        return ImageError::BadOptionalHeader;
    // The smallest of the declared count, the array's capacity and what optionalSize actually
    // holds; e.g. NumberOfRvaAndSizes 16 with room for only 5 entries after the fixed part gives
    // 5.
    h.directories =
        std::min<size_t>({o.NumberOfRvaAndSizes, kDirectoryCount, (optionalSize - fixedPart) / sizeof(DataDirectory)});

    // The section table follows the optional header at its declared size, not at the struct's
    // size.
    const size_t sectionTable = optionalOffset + optionalSize;
    const size_t sectionBytes = size_t {h.file.NumberOfSections} * sizeof(SectionHeader);
    if (!fits(sectionTable, sectionBytes, size))
        return ImageError::Truncated;
    const size_t imageSize = o.SizeOfImage;
    // SizeOfHeaders must cover everything up to the end of the section table and lie inside the
    // image, because layOut copies exactly that many bytes to offset 0.
    if (imageSize == 0 || o.SizeOfHeaders < sectionTable + sectionBytes || o.SizeOfHeaders > imageSize)
        return ImageError::BadOptionalHeader;
    // The header bytes are copied from the file as well, so they must also exist in the input.
    if (o.SizeOfHeaders > size)
        return ImageError::Truncated;

    // The table is copied as one block; its bounds were checked above.
    h.sections.resize(h.file.NumberOfSections);
    if (sectionBytes)
        std::memcpy(h.sections.data(), image + sectionTable, sectionBytes);
    for (const SectionHeader& s : h.sections) {
        const size_t virtualSize = virtualSizeOf(s);
        // virtualSizeOf is 0 only when both VirtualSize and SizeOfRawData are 0; such a section
        // occupies nothing and is not checked.
        if (virtualSize == 0)
            continue;
        // A section must start after the headers and end inside SizeOfImage, so that layOut
        // neither overwrites the headers nor writes past the buffer.
        if (s.VirtualAddress < o.SizeOfHeaders || !fits(s.VirtualAddress, virtualSize, imageSize))
            return ImageError::BadSection;
        // Only the smaller of virtual and raw size is copied; e.g. VirtualSize 0x2000 with
        // SizeOfRawData 0x200 copies 0x200 bytes, and the remaining 0x1E00 stay zero.
        const size_t copied = std::min<size_t>(virtualSize, s.SizeOfRawData);
        if (copied && !fits(s.PointerToRawData, copied, size))
            return ImageError::BadSection;
    }

    // Only the position is checked, so an entry point of 0 passes.
    if (o.AddressOfEntryPoint >= imageSize)
        return ImageError::BadEntryPoint;
    // Each directory that a later step reads is paired with the error to report when it lies
    // outside the image; a misplaced TLS directory thus reports BadEntryPoint, as readTlsCallbacks
    // does.
    const struct {
        size_t index;
        ImageError error;
    } used[] = {{kExportDirectory, ImageError::BadOptionalHeader},
                {kImportDirectory, ImageError::BadImport},
                {kResourceDirectory, ImageError::BadOptionalHeader},
                {kRelocationDirectory, ImageError::BadRelocation},
                {kTlsDirectory, ImageError::BadEntryPoint}};
    for (const auto& u : used) {
        DataDirectory d = h.directory(u.index);
        // A directory with address 0 is absent, and its Size is not checked.
        if (d.VirtualAddress && !fits(d.VirtualAddress, d.Size, imageSize))
            return u.error;
    }
    return ImageError::None;
}

// base must hold imageSize zeroed bytes. The bounds are checked again here, so the copies stay
// inside base and image even for Headers that readHeaders did not fill.
ImageError layOut(const uint8_t* image, size_t size, const Headers& h, uint8_t* base)
{
    const size_t imageSize = h.optional.SizeOfImage;
    if (!fits(0, h.optional.SizeOfHeaders, imageSize))
        return ImageError::BadOptionalHeader;
    if (!fits(0, h.optional.SizeOfHeaders, size))
        return ImageError::Truncated;
    // The headers go to offset 0 as in the file, so RVAs pointing into the headers resolve in base
    // too.
    std::memcpy(base, image, h.optional.SizeOfHeaders);
    for (const SectionHeader& s : h.sections) {
        // Bytes past the raw data, up to the virtual size, keep the zeroes base already holds.
        const size_t copied = std::min<size_t>(virtualSizeOf(s), s.SizeOfRawData);
        if (!copied)
            continue;
        if (!fits(s.VirtualAddress, copied, imageSize) || !fits(s.PointerToRawData, copied, size))
            return ImageError::BadSection;
        std::memcpy(base + s.VirtualAddress, image + s.PointerToRawData, copied);
    }
    return ImageError::None;
}

ImageError relocate(uint8_t* base, size_t imageSize, DataDirectory dir, uint32_t delta)
{
    if (delta == 0 || dir.VirtualAddress == 0)
        return ImageError::None;
    if (!fits(dir.VirtualAddress, dir.Size, imageSize))
        return ImageError::BadRelocation;
    // The directory's bounds were checked above, so every read below is measured from blocks
    // against dir.Size.
    const uint8_t* blocks = base + dir.VirtualAddress;
    size_t walked = 0;
    while (walked < dir.Size) {
        BaseRelocation block;
        // A block header that would straddle the directory's end is refused.
        if (!readAt(blocks, dir.Size, walked, block))
            return ImageError::BadRelocation;
        // SizeOfBlock counts the block's own header: a smaller value would underflow the entry
        // count, and 0 would never advance walked; one past the directory's end would read outside
        // it.
        if (block.SizeOfBlock < sizeof(block) || !fits(walked, block.SizeOfBlock, dir.Size))
            return ImageError::BadRelocation;
        // Entries are 16 bits and an odd trailing byte is ignored; e.g. SizeOfBlock 16 with the
        // usual 8-byte header gives 4 entries.
        const size_t count = (block.SizeOfBlock - sizeof(block)) / sizeof(uint16_t);
        const uint8_t* entries = blocks + walked + sizeof(block);
        for (size_t i = 0; i < count; ++i) {
            uint16_t entry;
            std::memcpy(&entry, entries + i * sizeof(uint16_t), sizeof entry);
            // The top 4 bits are the type and the low 12 an offset from the block's page; e.g.
            // entry 0x3A10 is type 3 at VirtualAddress + 0xA10.
            const unsigned type = entry >> 12;
            const size_t target = size_t {block.VirtualAddress} + (entry & 0x0FFF);
            switch (type) {
            // Padding entries change nothing.
            case kRelocationAbsolute:
                break;
            // A whole 32-bit address: the full delta is added, wrapping modulo 2^32.
            case kRelocationHighLow: {
                if (!fits(target, 4, imageSize))
                    return ImageError::BadRelocation;
                uint32_t value;
                std::memcpy(&value, base + target, 4);
                value += delta;
                std::memcpy(base + target, &value, 4);
                break;
            }
            case kRelocationHigh:
            case kRelocationLow: {
                if (!fits(target, 2, imageSize))
                    return ImageError::BadRelocation;
                uint16_t value;
                std::memcpy(&value, base + target, 2);
                // HIGH adds the upper 16 bits of delta, LOW the lower 16, with no carry between
                // halves; e.g. delta 0x01000000 adds 0x0100 to a HIGH target and 0 to a LOW one.
                value += type == kRelocationHigh ? static_cast<uint16_t>(delta >> 16) : static_cast<uint16_t>(delta);
                std::memcpy(base + target, &value, 2);
                break;
            }
            default:
                // Any other type is refused; entries already applied in this call stay applied.
                return ImageError::BadRelocation;
            }
        }
        // walked never passes dir.Size, because the block was checked to fit.
        walked += block.SizeOfBlock;
    }
    return ImageError::None;
}

namespace {

// One DLL's lookup table, read entry by entry: the visitor may fill the
// import address table as it goes, and that table may be the lookup table.
ImageError walkFunctions(const uint8_t* base, size_t imageSize, const ImportDescriptor& d, ImportVisitor& visitor,
                         bool& stopped)
{
    // Without OriginalFirstThunk, names and ordinals are read from the slot table itself.
    const size_t lookupTable = d.OriginalFirstThunk ? d.OriginalFirstThunk : d.FirstThunk;
    for (size_t i = 0;; ++i) {
        uint32_t entry;
        const size_t slot = size_t {d.FirstThunk} + i * 4;
        // Both the lookup entry and its slot must lie inside the image; the loop has no count, so
        // these bounds and the zero entry are what end it.
        if (!readAt(base, imageSize, lookupTable + i * 4, entry) || !fits(slot, 4, imageSize))
            return ImageError::BadImport;
        if (entry == 0)
            break;
        ImportEntry e;
        e.slot = slot;
        // With the high bit set the entry is an ordinal, taken from its low 16 bits.
        if (entry & kImportByOrdinal) {
            e.byOrdinal = true;
            e.ordinal = static_cast<uint16_t>(entry & 0xFFFF);
        } else {
            // Otherwise the entry is the RVA of a 2-byte hint followed by the name, hence the
            // offset of 2; the comparison keeps entry + 2 from wrapping where size_t is 32 bits.
            e.name = entry <= SIZE_MAX - 2 ? textAt(base, imageSize, size_t {entry} + 2) : nullptr;
            if (!e.name)
                return ImageError::BadImport;
        }
        // A false return reports no error; stopped tells walkImports to end the whole walk as
        // well.
        if (!visitor.function(e)) {
            stopped = true;
            return ImageError::None;
        }
    }
    return ImageError::None;
}

} // namespace

ImageError walkImports(const uint8_t* base, size_t imageSize, DataDirectory dir, ImportVisitor& visitor)
{
    if (!dir.VirtualAddress)
        return ImageError::None;
    // Descriptors are read one after another with no count; running off the image before a
    // descriptor with Name 0 is BadImport.
    for (size_t at = dir.VirtualAddress;; at += sizeof(ImportDescriptor)) {
        ImportDescriptor d;
        if (!readAt(base, imageSize, at, d))
            return ImageError::BadImport;
        if (d.Name == 0)
            break;
        const char* dll = textAt(base, imageSize, d.Name);
        // A descriptor without FirstThunk has no slots for its entries, so it is refused.
        if (!dll || d.FirstThunk == 0)
            return ImageError::BadImport;
        // Stopping at a DLL skips its functions and every later descriptor.
        if (!visitor.dll(dll))
            return ImageError::None;
        bool stopped = false;
        if (ImageError e = walkFunctions(base, imageSize, d, visitor, stopped); e != ImageError::None || stopped)
            return e;
    }
    return ImageError::None;
}

// The TLS directory holds absolute addresses for an image at loadedBase, so each is turned into an
// offset by subtracting loadedBase; relocate must already have run with the matching delta.
// Callbacks are appended to whatever callbacks already holds.
ImageError readTlsCallbacks(const uint8_t* base, size_t imageSize, DataDirectory dir, uint32_t loadedBase,
                            std::vector<uint32_t>& callbacks)
{
    if (!dir.VirtualAddress)
        return ImageError::None;
    TlsDirectory32 tls;
    // A TLS directory that cannot be read in full reports BadEntryPoint, the error readHeaders
    // gives for a misplaced one.
    if (!readAt(base, imageSize, dir.VirtualAddress, tls))
        return ImageError::BadEntryPoint;
    if (!tls.AddressOfCallBacks)
        return ImageError::None;
    // The subtraction is done in 32 bits, so an address below loadedBase wraps to a large offset
    // that readAt refuses; e.g. loadedBase 0x01400000 and AddressOfCallBacks 0x01402000 give
    // offset 0x2000.
    for (size_t at = static_cast<uint32_t>(tls.AddressOfCallBacks - loadedBase);; at += 4) {
        uint32_t callback;
        if (!readAt(base, imageSize, at, callback))
            return ImageError::BadEntryPoint;
        if (callback == 0)
            break;
        // The same wrap applies here: an address below loadedBase becomes a large value and fails
        // the comparison.
        if (static_cast<uint32_t>(callback - loadedBase) >= imageSize)
            return ImageError::BadEntryPoint;
        // Callbacks are kept as absolute addresses, not as offsets.
        callbacks.push_back(callback);
    }
    return ImageError::None;
}

std::optional<uint32_t> findExport(const uint8_t* base, size_t imageSize, DataDirectory dir, const char* name)
{
    ExportDirectory e;
    if (!name || !dir.VirtualAddress || !readAt(base, imageSize, dir.VirtualAddress, e))
        return std::nullopt;
    const size_t names = e.NumberOfNames;
    // Each array is checked once in full, in 64 bits so that counts read from the image cannot
    // overflow; this is what lets the loop below read entries with plain memcpy.
    if (!fits(e.AddressOfNames, uint64_t {names} * 4, imageSize) ||
        !fits(e.AddressOfNameOrdinals, uint64_t {names} * 2, imageSize) ||
        !fits(e.AddressOfFunctions, uint64_t {e.NumberOfFunctions} * 4, imageSize))
        return std::nullopt;
    for (size_t i = 0; i < names; ++i) {
        uint32_t nameOffset;
        std::memcpy(&nameOffset, base + e.AddressOfNames + i * 4, 4);
        const char* candidate = textAt(base, imageSize, nameOffset);
        // The first name that matches decides the result, even when it leads nowhere.
        if (!candidate || std::strcmp(candidate, name) != 0)
            continue;
        uint16_t index;
        std::memcpy(&index, base + e.AddressOfNameOrdinals + i * 2, 2);
        // The ordinal table holds indexes into the function array, which must be in range.
        if (index >= e.NumberOfFunctions)
            return std::nullopt;
        uint32_t offset;
        std::memcpy(&offset, base + e.AddressOfFunctions + size_t {index} * 4, 4);
        // An address inside the export directory is a forwarder text, not code.
        if (offset == 0 || offset >= imageSize ||
            (offset >= dir.VirtualAddress && offset - dir.VirtualAddress < dir.Size))
            return std::nullopt;
        return offset;
    }
    return std::nullopt;
}

namespace {

// Finds the entry for key in the resource directory at offset dir (relative
// to the resource section start). Returns its OffsetToData, or nothing.
std::optional<uint32_t> findResourceEntry(const uint8_t* root, size_t rootSize, size_t dir, const ResourceKey& key)
{
    ResourceDirectory d;
    if (!readAt(root, rootSize, dir, d))
        return std::nullopt;
    // Named entries come first, then identifier entries; one pass covers both.
    const size_t count = size_t {d.NumberOfNamedEntries} + d.NumberOfIdEntries;
    for (size_t i = 0; i < count; ++i) {
        ResourceDirectoryEntry entry;
        if (!readAt(root, rootSize, dir + sizeof(d) + i * sizeof(entry), entry))
            return std::nullopt;
        // The high bit of Name marks a string name; otherwise the low 16 bits are the identifier.
        const bool named = entry.Name & kResourceNameIsString;
        if (key.byId) {
            if (!named && (entry.Name & 0xFFFF) == key.id)
                return entry.OffsetToData;
            continue;
        }
        // A key by name skips identifier entries, and a key with no match function matches
        // nothing.
        if (!named || !key.match)
            continue;
        // The rest of Name is an offset from the section start to a 16-bit character count
        // followed by that many UTF-16 units.
        const size_t at = entry.Name & ~kResourceNameIsString;
        uint16_t length;
        // A name outside the section is skipped rather than ending the search.
        if (!readAt(root, rootSize, at, length) || !fits(at + 2, size_t {length} * 2, rootSize))
            continue;
        std::u16string text(length, u'\0');
        std::memcpy(text.data(), root + at + 2, size_t {length} * 2);
        if (key.match(text))
            return entry.OffsetToData;
    }
    return std::nullopt;
}

} // namespace

std::optional<ResourceLocation> findResource(const uint8_t* base, size_t imageSize, DataDirectory dir,
                                             const ResourceKey& type, const ResourceKey& name, uint16_t language)
{
    if (!dir.VirtualAddress || !fits(dir.VirtualAddress, dir.Size, imageSize))
        return std::nullopt;
    const uint8_t* root = base + dir.VirtualAddress;
    std::optional<uint32_t> t = findResourceEntry(root, dir.Size, 0, type);
    // The entry value without its directory bit is the subdirectory's offset, relative to the
    // section start.
    if (!t || !(*t & kResourceDataIsDirectory))
        return std::nullopt;
    std::optional<uint32_t> n = findResourceEntry(root, dir.Size, *t & ~kResourceDataIsDirectory, name);
    if (!n || !(*n & kResourceDataIsDirectory))
        return std::nullopt;
    // Languages are matched by identifier only, since a default ResourceKey has byId set.
    ResourceKey languageKey;
    languageKey.id = language;
    std::optional<uint32_t> l = findResourceEntry(root, dir.Size, *n & ~kResourceDataIsDirectory, languageKey);
    if (!l || (*l & kResourceDataIsDirectory))
        return std::nullopt;
    ResourceDataEntry data;
    // OffsetToData in the data entry is an image RVA rather than section-relative, so it is
    // checked against imageSize, not dir.Size.
    if (!readAt(root, dir.Size, *l, data) || !fits(data.OffsetToData, data.Size, imageSize))
        return std::nullopt;
    return ResourceLocation {data.OffsetToData, data.Size};
}

namespace {

// Takes every import as it is: only the table's shape is checked.
class AcceptImports final : public ImportVisitor {
public:
    bool dll(const char*) override { return true; }
    bool function(const ImportEntry&) override { return true; }
};

} // namespace

ImageError checkImage(const uint8_t* image, size_t size, size_t maxImageSize)
{
    Headers h;
    if (ImageError e = readHeaders(image, size, h); e != ImageError::None)
        return e;
    const size_t imageSize = h.optional.SizeOfImage;
    // The limit is applied before the buffer is allocated.
    if (imageSize > maxImageSize)
        return ImageError::TooLarge;
    // The vector's bytes start at zero, which layOut relies on for the fill past each section's
    // raw data.
    std::vector<uint8_t> laidOut(imageSize);
    uint8_t* base = laidOut.data();
    if (ImageError e = layOut(image, size, h, base); e != ImageError::None)
        return e;
    // Checked as if loaded elsewhere than its preferred base, so that every
    // relocation is applied (an image without relocations stays put).
    const bool movable = !(h.file.Characteristics & kRelocsStripped);
    // A relocatable image is shifted by 0x01000000 so that every relocation target is rewritten
    // and bounds-checked; with relocations stripped the delta is 0 and relocate checks nothing.
    const uint32_t loadedBase = h.optional.ImageBase + (movable ? 0x01000000u : 0u);
    // The delta comes out as loadedBase - ImageBase modulo 2^32, so it stays 0x01000000 even when
    // the addition above wrapped.
    if (ImageError e = relocate(base, imageSize, h.directory(kRelocationDirectory), loadedBase - h.optional.ImageBase);
        e != ImageError::None)
        return e;
    AcceptImports imports;
    // Only the shape of the import table is checked: names and slots must lie inside the laid-out
    // image.
    if (ImageError e = walkImports(base, imageSize, h.directory(kImportDirectory), imports); e != ImageError::None)
        return e;
    std::vector<uint32_t> callbacks;
    // The callbacks found are discarded; only the error counts.
    return readTlsCallbacks(base, imageSize, h.directory(kTlsDirectory), loadedBase, callbacks);
}

} // namespace tarn::pe
