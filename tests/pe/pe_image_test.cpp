// The PE image checks on small hand-made images: one sound DLL image (a
// relocation block, an import of two functions, TLS callbacks, an export and
// a resource), and a table of damaged copies of it.
#include "pe/pe_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tarn::pe {
namespace {

// Preferred load address; the pointer at 0x1100 and both TLS values are built on it, so each of
// them is a relocation target.
constexpr uint32_t kImageBase = 0x10000000;
// The NT headers start at file offset 0x40; the constructor writes this into e_lfanew.
constexpr size_t kNt = 0x40;
// The optional header follows the 4-byte PE signature and the file header, and the section table
// follows the optional header in turn.
constexpr size_t kOptional = kNt + 4 + sizeof(FileHeader);
constexpr size_t kSectionTable = kOptional + sizeof(OptionalHeader32);
// The one section is mapped at RVA 0x1000 but stored from file offset 0x200, so an RVA r lies at
// file offset r - 0xE00; RVA 0x1100 is at 0x300.
constexpr uint32_t kSectionRva = 0x1000;
constexpr uint32_t kSectionFile = 0x200;
// 0x200 bytes of headers plus the section's 0x800 bytes of raw data.
constexpr size_t kFileSize = 0xA00;
// Size limit handed to checkImage: far above the sound image's 0x2000 and far below the 0x80000000
// of the "larger than the caller allows" case.
constexpr size_t kMaxImage = 1 << 20;

// The sound image; set() and put() edit it in place, at file offsets or at
// offsets in the image (inside its one section).
struct Image {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kFileSize, 0);

    template <typename T> void set(size_t offset, T value) { std::memcpy(bytes.data() + offset, &value, sizeof value); }
    // Valid only for RVAs from 0x1000 up to 0x1800, the part of the section that has bytes in the
    // file; put(0x1200, ...) writes at file offset 0x400.
    template <typename T> void put(uint32_t rva, T value) { set(kSectionFile + rva - kSectionRva, value); }
    // Copies the terminating zero too, so the text ends even where no zero byte follows it.
    void putText(uint32_t rva, const char* text)
    {
        std::memcpy(&bytes[kSectionFile + rva - kSectionRva], text, strlen(text) + 1);
    }
    // Overwrites entry index of the optional header's data directory table with this rva and size.
    void directory(size_t index, uint32_t rva, uint32_t size)
    {
        set(kOptional + offsetof(OptionalHeader32, DataDirectory) + index * sizeof(DataDirectory),
            DataDirectory {rva, size});
    }
    // Returns a reference into bytes, which goes stale if bytes is resized; the damage cases that
    // resize never touch a header afterwards.
    template <typename T> T& header(size_t offset) { return *reinterpret_cast<T*>(bytes.data() + offset); }
    OptionalHeader32& optional() { return header<OptionalHeader32>(kOptional); }
    FileHeader& file() { return header<FileHeader>(kNt + 4); }
    SectionHeader& section() { return header<SectionHeader>(kSectionTable); }

    Image()
    {
        set<uint16_t>(0, kDosSignature);
        set<int32_t>(offsetof(DosHeader, e_lfanew), kNt);
        set<uint32_t>(kNt, kNtSignature);
        // One section, and an optional header of exactly OptionalHeader32's size; the "optional
        // header too short" case lowers that size to 64.
        file() = FileHeader {kMachineI386, 1, 0, 0, 0, sizeof(OptionalHeader32), 0x2102};
        OptionalHeader32& o = optional();
        o.Magic = kOptionalMagic32;
        // The entry point, the export "run" and the one TLS callback all sit at 0x1400.
        o.AddressOfEntryPoint = 0x1400;
        o.ImageBase = kImageBase;
        o.SectionAlignment = 0x1000;
        o.FileAlignment = 0x200;
        // 0x1000 + VirtualSize 0x1000 = 0x2000; the raw data covers only the first 0x800 bytes of
        // the section, so RVAs from 0x1800 to 0x2000 have no bytes in the file.
        o.SizeOfImage = 0x2000;
        // Equals the section's file offset, so the headers and the section data meet without
        // overlapping.
        o.SizeOfHeaders = 0x200;
        o.NumberOfRvaAndSizes = kDirectoryCount;
        SectionHeader& s = section();
        std::memcpy(s.Name, ".data", 5);
        s.VirtualSize = 0x1000;
        s.VirtualAddress = kSectionRva;
        s.SizeOfRawData = 0x800;
        s.PointerToRawData = kSectionFile;
        s.Characteristics = 0xC0000040;

        // Relocations: the pointer at 0x1100, the TLS callback table's
        // address and its one callback.
        directory(kRelocationDirectory, 0x1000, 16);
        // One block for page 0x1000, 16 bytes long: the 8-byte header and four 2-byte entries, the
        // last of them left zero.
        put(0x1000, BaseRelocation {0x1000, 16});
        // Each entry holds a type in its top four bits and a page offset in its low twelve: 0x3100
        // is type 3 at 0x1000 + 0x100 = 0x1100; the next two entries hit 0x130C and 0x1340.
        put<uint16_t>(0x1008, 0x3100);
        put<uint16_t>(0x100A, 0x330C);
        put<uint16_t>(0x100C, 0x3340);
        // The pointer the relocation test reads back; it holds an address, so moving the image
        // must add the delta to it.
        put(0x1100, kImageBase + 0x1200);

        // Imports: kernel32.dll's Sleep by name and ordinal 5.
        directory(kImportDirectory, 0x1200, 40);
        // The fields are lookup table 0x1280, two zeros, name 0x12C0 and address table 0x12A0; the
        // directory's 40 bytes cover this descriptor and an all-zero one after it that ends the
        // list.
        put(0x1200, ImportDescriptor {0x1280, 0, 0, 0x12C0, 0x12A0});
        // The lookup and address tables get the same two entries; each table ends with the zero
        // left in its third slot.
        for (uint32_t table : {0x1280u, 0x12A0u}) {
            // 0x12D0 is a hint/name entry: a 2-byte hint, zero here, followed by the name at
            // 0x12D2.
            put(table, uint32_t {0x12D0});
            put(table + 4, kImportByOrdinal | 5);
        }
        putText(0x12C0, "kernel32.dll");
        putText(0x12D2, "Sleep");

        // The TLS directory at 0x1300 has only its callback-table field, at offset 0x0C, filled
        // in.
        directory(kTlsDirectory, 0x1300, sizeof(TlsDirectory32));
        put(0x130C, kImageBase + 0x1340);
        // A table with one callback, the entry point, ended by the zero at 0x1344. Both stored
        // values are addresses, hence relocation entries 0x330C and 0x3340.
        put(0x1340, kImageBase + 0x1400);

        // Exports: "run" at 0x1400.
        directory(kExportDirectory, 0x1380, 0x60);
        // The directory spans 0x1380 to 0x13E0; a function RVA inside that range counts as a
        // forwarder, as the export test shows with 0x13D0.
        ExportDirectory e {};
        e.NumberOfFunctions = 1;
        e.NumberOfNames = 1;
        e.AddressOfFunctions = 0x13C0;
        e.AddressOfNames = 0x13C4;
        // The name-ordinal table at 0x13C8 is left zero, which maps the one name to function index
        // 0.
        e.AddressOfNameOrdinals = 0x13C8;
        put(0x1380, e);
        put(0x13C0, uint32_t {0x1400});
        put(0x13C4, uint32_t {0x13D0});
        putText(0x13D0, "run");

        // Resources: type 10, name "BIN", language 1033, four bytes at 0x1600.
        directory(kResourceDirectory, 0x1500, 0x80);
        // A tree of three levels: type, name and language. Every offset in a directory entry
        // counts from the directory's start at 0x1500. The last two fields count the named entries
        // and the ID entries.
        put(0x1500, ResourceDirectory {0, 0, 0, 0, 0, 1});
        // Type 10 with the high bit set on its target, so 0x18 points to a subdirectory at 0x1518.
        put(0x1510, ResourceDirectoryEntry {10, kResourceDataIsDirectory | 0x18});
        put(0x1518, ResourceDirectory {0, 0, 0, 0, 1, 0});
        // A named entry: its name is at 0x1500 + 0x60 = 0x1560 and its language subdirectory at
        // 0x1530.
        put(0x1528, ResourceDirectoryEntry {kResourceNameIsString | 0x60, kResourceDataIsDirectory | 0x30});
        put(0x1530, ResourceDirectory {0, 0, 0, 0, 0, 1});
        // Without the high bit, 0x48 points at a data entry, here the one at 0x1548.
        put(0x1540, ResourceDirectoryEntry {1033, 0x48});
        // The data offset 0x1600 is an RVA, not an offset from the directory's start.
        put(0x1548, ResourceDataEntry {0x1600, 4, 0, 0});
        // The name string is a 16-bit length of 3 followed by that many UTF-16 characters, with no
        // terminator.
        put<uint16_t>(0x1560, 3);
        put(0x1562, u'B');
        put(0x1564, u'I');
        put(0x1566, u'N');
        put(0x1600, uint32_t {0xC0FFEE});
    }

    // Ends the image where the section's raw data ends, so that a text or
    // table at the end has no zero fill after it.
    void shrink()
    {
        // 0x1000 + 0x800 raw bytes = 0x1800, so the section's last file byte, at RVA 0x17FF, is
        // also the image's last byte.
        optional().SizeOfImage = 0x1800;
        section().VirtualSize = 0x800;
    }

    // Checks the raw file bytes, not a laid-out copy, against the 1 MiB limit.
    ImageError check() const { return checkImage(bytes.data(), bytes.size(), kMaxImage); }
};

// The image as the loader maps it.
std::vector<uint8_t> laidOut(const Image& image, Headers& h)
{
    // EXPECT rather than ASSERT, so a failure still returns a buffer and the test goes on to its
    // own checks.
    EXPECT_EQ(readHeaders(image.bytes.data(), image.bytes.size(), h), ImageError::None);
    // The mapped buffer is indexed by RVA, so base[0x1100] is the pointer put at RVA 0x1100.
    std::vector<uint8_t> base(h.optional.SizeOfImage);
    EXPECT_EQ(layOut(image.bytes.data(), image.bytes.size(), h, base.data()), ImageError::None);
    return base;
}

TEST(PeImage, ASoundImagePassesEveryCheck)
{
    EXPECT_EQ(Image().check(), ImageError::None);
    Image stripped; // cannot be moved: checked at its own base
    stripped.file().Characteristics |= kRelocsStripped;
    EXPECT_EQ(stripped.check(), ImageError::None);
}

TEST(PeImage, DamagedImagesGetTheirError)
{
    // Each case damages a fresh sound image in one way and names the one error check() must give
    // for it.
    const struct {
        const char* what;
        std::function<void(Image&)> damage;
        ImageError expected;
    } cases[] = {
        {"empty", [](Image& i) { i.bytes.clear(); }, ImageError::Truncated},
        {"shorter than the DOS header", [](Image& i) { i.bytes.resize(10); }, ImageError::Truncated},
        {"no MZ", [](Image& i) { i.set<uint16_t>(0, 0x4D5A); }, ImageError::BadDosHeader},
        {"negative e_lfanew", [](Image& i) { i.set<int32_t>(60, -4); }, ImageError::BadDosHeader},
        {"e_lfanew past the end", [](Image& i) { i.set<int32_t>(60, 0x7FFFFFF0); }, ImageError::Truncated},
        {"no PE signature", [](Image& i) { i.set<uint32_t>(kNt, 0x00004551); }, ImageError::BadNtSignature},
        {"x64 machine", [](Image& i) { i.file().Machine = 0x8664; }, ImageError::WrongMachine},
        {"64-bit optional header", [](Image& i) { i.optional().Magic = 0x020B; }, ImageError::BadOptionalHeader},
        {"optional header too short", [](Image& i) { i.file().SizeOfOptionalHeader = 64; },
         ImageError::BadOptionalHeader},
        {"section table past the end", [](Image& i) { i.file().NumberOfSections = 0xFFFF; }, ImageError::Truncated},
        {"headers cut short", [](Image& i) { i.bytes.resize(0x150); }, ImageError::Truncated},
        {"SizeOfImage 0", [](Image& i) { i.optional().SizeOfImage = 0; }, ImageError::BadOptionalHeader},
        {"SizeOfHeaders inside the section table", [](Image& i) { i.optional().SizeOfHeaders = 0x100; },
         ImageError::BadOptionalHeader},
        {"SizeOfHeaders past the bytes", [](Image& i) { i.bytes.resize(0x1F0); }, ImageError::Truncated},
        {"section past SizeOfImage", [](Image& i) { i.section().VirtualAddress = 0x1800; }, ImageError::BadSection},
        {"section over the headers", [](Image& i) { i.section().VirtualAddress = 0x100; }, ImageError::BadSection},
        {"section data past the file", [](Image& i) { i.section().PointerToRawData = 0x900; }, ImageError::BadSection},
        {"section size wrapping", [](Image& i) { i.section().VirtualSize = 0xFFFFF800; }, ImageError::BadSection},
        {"entry point outside", [](Image& i) { i.optional().AddressOfEntryPoint = 0x2000; }, ImageError::BadEntryPoint},
        {"export directory outside", [](Image& i) { i.directory(kExportDirectory, 0x1FF0, 0x20); },
         ImageError::BadOptionalHeader},
        {"import directory outside", [](Image& i) { i.directory(kImportDirectory, 0xFFFFFFF0, 0x20); },
         ImageError::BadImport},
        {"relocation directory outside", [](Image& i) { i.directory(kRelocationDirectory, 0x1000, 0x1001); },
         ImageError::BadRelocation},
        {"relocation block running off the end", [](Image& i) { i.put(0x1004, uint32_t {0x40}); },
         ImageError::BadRelocation},
        {"relocation block shorter than its header", [](Image& i) { i.put(0x1004, uint32_t {4}); },
         ImageError::BadRelocation},
        {"relocation target outside", [](Image& i) { i.put(0x1000, uint32_t {0x1FFE}); }, ImageError::BadRelocation},
        {"unknown relocation type", [](Image& i) { i.put<uint16_t>(0x1008, 0x7100); }, ImageError::BadRelocation},
        {"DLL name outside the image", [](Image& i) { i.put(0x120C, uint32_t {0x5000}); }, ImageError::BadImport},
        {"DLL name running off the end",
         [](Image& i) {
             // The name RVA 0x17FC holds four non-zero bytes and the image now ends at 0x1800, so
             // the name has no terminating zero inside it.
             i.shrink();
             i.put(0x120C, uint32_t {0x17FC});
             i.put(0x17FC, uint32_t {0x41414141});
         },
         ImageError::BadImport},
        {"no address table", [](Image& i) { i.put(0x1210, uint32_t {0}); }, ImageError::BadImport},
        {"address table outside", [](Image& i) { i.put(0x1210, uint32_t {0x1FFC}); }, ImageError::BadImport},
        {"import name outside the image", [](Image& i) { i.put(0x1280, uint32_t {0x7FFFFFF0}); },
         ImageError::BadImport},
        {"descriptors without an end",
         [](Image& i) {
             // One 20-byte descriptor from 0x17EC ends exactly at 0x1800, so no zero descriptor
             // can follow it.
             i.shrink();
             i.directory(kImportDirectory, 0x17EC, 20);
             i.put(0x17EC, ImportDescriptor {0, 0, 0, 0x12C0, 0x12A0});
         },
         ImageError::BadImport},
        {"TLS directory cut short", [](Image& i) { i.directory(kTlsDirectory, 0x1FF0, 8); }, ImageError::BadEntryPoint},
        {"TLS callback outside", [](Image& i) { i.put(0x1340, kImageBase + 0x3000); }, ImageError::BadEntryPoint},
        {"TLS callback table outside", [](Image& i) { i.put(0x130C, kImageBase - 0x1000); }, ImageError::BadEntryPoint},
        {"larger than the caller allows", [](Image& i) { i.optional().SizeOfImage = 0x80000000; },
         ImageError::TooLarge},
    };
    // For example, "section size wrapping" gives 0x1000 + 0xFFFFF800, which wraps to 0x800 in 32
    // bits, and "relocation directory outside" ends at 0x1000 + 0x1001 = 0x2001, one byte past
    // SizeOfImage.
    for (const auto& c : cases) {
        Image image;
        c.damage(image);
        // check() runs a second time only to describe the error it actually gave.
        EXPECT_EQ(image.check(), c.expected) << c.what << ": " << describe(image.check());
    }
}

TEST(PeImage, RelocationsAddTheDelta)
{
    Image image;
    Headers h;
    std::vector<uint8_t> base = laidOut(image, h);
    // The last argument is the delta to add, not a new base: 0x10001200 becomes 0x10231200.
    ASSERT_EQ(relocate(base.data(), base.size(), h.directory(kRelocationDirectory), 0x00230000), ImageError::None);
    uint32_t pointer;
    std::memcpy(&pointer, &base[0x1100], 4);
    EXPECT_EQ(pointer, kImageBase + 0x1200 + 0x00230000);
}

TEST(PeImage, ImportsAreVisitedInTableOrder)
{
    struct Recorder final : ImportVisitor {
        std::vector<std::string> seen;
        size_t stopAfter = 100;
        // Returns false once stopAfter entries are recorded, which asks the walk to stop; 100 is
        // more than this image holds, so "all" sees every entry.
        bool dll(const char* name) override
        {
            seen.push_back(std::string("dll ") + name);
            return seen.size() < stopAfter;
        }
        bool function(const ImportEntry& e) override
        {
            seen.push_back((e.byOrdinal ? "#" + std::to_string(e.ordinal) : std::string(e.name)) + " @" +
                           std::to_string(e.slot));
            return seen.size() < stopAfter;
        }
    };
    Image image;
    Headers h;
    std::vector<uint8_t> base = laidOut(image, h);
    Recorder all;
    ASSERT_EQ(walkImports(base.data(), base.size(), h.directory(kImportDirectory), all), ImageError::None);
    // Slots are the RVAs of the address-table entries: 4768 is 0x12A0 and 4772 is 0x12A4.
    EXPECT_EQ(all.seen, (std::vector<std::string> {"dll kernel32.dll", "Sleep @4768", "#5 @4772"}));

    // A visitor that stops ends the walk before the next (broken) entry.
    image.put(0x1288, uint32_t {0x7FFFFFF0});
    // 0x1288 was the lookup table's zero terminator; it now points far outside the image, at the
    // entry "some" never reaches.
    base = laidOut(image, h);
    Recorder some;
    some.stopAfter = 2;
    // A stop requested by the visitor is not an error: "dll kernel32.dll" and "Sleep" are
    // recorded, then function returns false.
    EXPECT_EQ(walkImports(base.data(), base.size(), h.directory(kImportDirectory), some), ImageError::None);
    EXPECT_EQ(some.seen.size(), 2u);
}

TEST(PeImage, ExportsAreFoundByExactName)
{
    Image image;
    Headers h;
    std::vector<uint8_t> base = laidOut(image, h);
    const DataDirectory dir = h.directory(kExportDirectory);
    EXPECT_EQ(findExport(base.data(), base.size(), dir, "run"), 0x1400u);
    // Matching is exact: a name that differs only in case, or a prefix of "run", finds nothing.
    EXPECT_EQ(findExport(base.data(), base.size(), dir, "Run"), std::nullopt);
    EXPECT_EQ(findExport(base.data(), base.size(), dir, "ru"), std::nullopt);

    image.put(0x13C0, uint32_t {0x13D0}); // inside the directory: a forwarder
    base = laidOut(image, h);
    // dir still comes from the first image, whose directory is unchanged.
    EXPECT_EQ(findExport(base.data(), base.size(), dir, "run"), std::nullopt);

    Image outside;
    outside.put(0x1398, uint32_t {0xFFFFFFFF}); // NumberOfNames
    base = laidOut(outside, h);
    // 0xFFFFFFFF names cannot fit in the image, so the lookup gives nothing rather than reading
    // past it.
    EXPECT_EQ(findExport(base.data(), base.size(), dir, "run"), std::nullopt);
}

TEST(PeImage, ResourcesAreFoundByTypeNameAndLanguage)
{
    Image image;
    Headers h;
    std::vector<uint8_t> base = laidOut(image, h);
    const DataDirectory dir = h.directory(kResourceDirectory);
    ResourceKey type;
    type.id = 10;
    ResourceKey name;
    name.byId = false;
    name.match = [](std::u16string_view n) { return n == u"BIN"; };
    // Descends through type 10, then the named entry whose string matches, then language 1033, and
    // yields the data entry's RVA and size.
    const auto found = findResource(base.data(), base.size(), dir, type, name, 1033);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->offset, 0x1600u);
    EXPECT_EQ(found->size, 4u);
    // Every level must match: language 1031, or type 3, finds nothing.
    EXPECT_FALSE(findResource(base.data(), base.size(), dir, type, name, 1031));
    ResourceKey other = type;
    other.id = 3;
    EXPECT_FALSE(findResource(base.data(), base.size(), dir, other, name, 1033));

    image.put(0x1548, ResourceDataEntry {0x1FFE, 4, 0, 0}); // data running off the image
    base = laidOut(image, h);
    // 0x1FFE + 4 runs two bytes past SizeOfImage 0x2000.
    EXPECT_FALSE(findResource(base.data(), base.size(), dir, type, name, 1033));
    Image longName;
    longName.put<uint16_t>(0x1560, 0x7FFF); // longer than the directory
    base = laidOut(longName, h);
    // 0x7FFF UTF-16 units run far past the 0x80-byte resource directory.
    EXPECT_FALSE(findResource(base.data(), base.size(), dir, type, name, 1033));
}

} // namespace
} // namespace tarn::pe
