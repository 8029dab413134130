// The on-disk PE structures and constants that the image checks read, laid
// out as in the image (little-endian, no padding), so that portable code can
// read i386 images without the Windows headers. The Windows side checks each
// against the system's own definition (player/win32/module_loader.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarn::pe {

inline constexpr uint16_t kDosSignature = 0x5A4D; // "MZ"
inline constexpr uint32_t kNtSignature = 0x00004550; // "PE\0\0"
// FileHeader.Machine value for i386 images.
inline constexpr uint16_t kMachineI386 = 0x014C;
// OptionalHeader32.Magic of a PE32 image; PE32+ images have a wider optional header that this
// struct does not fit.
inline constexpr uint16_t kOptionalMagic32 = 0x010B;
// Set when the image has no base relocations, so it can load only at ImageBase.
inline constexpr uint16_t kRelocsStripped = 0x0001; // file header Characteristics
// The fixed length of DataDirectory; an image's NumberOfRvaAndSizes may be smaller, and entries at
// or past it carry no meaning.
inline constexpr size_t kDirectoryCount = 16;

// Data directory indexes.
inline constexpr size_t kExportDirectory = 0;
inline constexpr size_t kImportDirectory = 1;
inline constexpr size_t kResourceDirectory = 2;
inline constexpr size_t kRelocationDirectory = 5;
inline constexpr size_t kTlsDirectory = 9;

// Base relocation types.
inline constexpr unsigned kRelocationAbsolute = 0;
// HighLow adds the whole 32-bit load delta, High and Low its upper and lower 16 bits, and Absolute
// is padding that changes nothing.
inline constexpr unsigned kRelocationHigh = 1;
inline constexpr unsigned kRelocationLow = 2;
inline constexpr unsigned kRelocationHighLow = 3;

// Top bit of a 32-bit import thunk: when set, the low 16 bits are an ordinal instead of a name's
// RVA.
inline constexpr uint32_t kImportByOrdinal = 0x80000000u;
// In a resource entry's Name, the top bit set means the low 31 bits are the offset of a name
// string.
inline constexpr uint32_t kResourceNameIsString = 0x80000000u;
// In OffsetToData, the top bit set means the low 31 bits lead to a subdirectory instead of a
// ResourceDataEntry.
inline constexpr uint32_t kResourceDataIsDirectory = 0x80000000u;

inline constexpr uint32_t kSectionExecute = 0x20000000u;
inline constexpr uint32_t kSectionWrite = 0x80000000u;

// Only e_magic and e_lfanew locate the headers: e_lfanew is the file offset of the NT signature,
// which the FileHeader follows.
struct DosHeader {
    uint16_t e_magic;
    uint16_t e_cblp, e_cp, e_crlc, e_cparhdr, e_minalloc, e_maxalloc, e_ss, e_sp, e_csum, e_ip, e_cs, e_lfarlc, e_ovno;
    uint16_t e_res[4];
    uint16_t e_oemid, e_oeminfo;
    uint16_t e_res2[10];
    int32_t e_lfanew;
};

// SizeOfOptionalHeader says how far past this header the section table begins.
struct FileHeader {
    uint16_t Machine;
    uint16_t NumberOfSections;
    uint32_t TimeDateStamp;
    uint32_t PointerToSymbolTable;
    uint32_t NumberOfSymbols;
    uint16_t SizeOfOptionalHeader;
    uint16_t Characteristics;
};

struct DataDirectory {
    uint32_t VirtualAddress;
    uint32_t Size;
};

// The size of 224 holds only with all 16 DataDirectory entries present.
struct OptionalHeader32 {
    uint16_t Magic;
    uint8_t MajorLinkerVersion, MinorLinkerVersion;
    uint32_t SizeOfCode, SizeOfInitializedData, SizeOfUninitializedData;
    uint32_t AddressOfEntryPoint, BaseOfCode, BaseOfData, ImageBase;
    uint32_t SectionAlignment, FileAlignment;
    uint16_t MajorOperatingSystemVersion, MinorOperatingSystemVersion;
    uint16_t MajorImageVersion, MinorImageVersion;
    uint16_t MajorSubsystemVersion, MinorSubsystemVersion;
    uint32_t Win32VersionValue, SizeOfImage, SizeOfHeaders, CheckSum;
    uint16_t Subsystem, DllCharacteristics;
    uint32_t SizeOfStackReserve, SizeOfStackCommit, SizeOfHeapReserve, SizeOfHeapCommit;
    uint32_t LoaderFlags, NumberOfRvaAndSizes;
    pe::DataDirectory DataDirectory[kDirectoryCount];
};

// NumberOfSections of these follow the optional header; Name has no terminating zero when all 8
// bytes are used.
struct SectionHeader {
    uint8_t Name[8];
    uint32_t VirtualSize; // Misc.VirtualSize
    uint32_t VirtualAddress;
    uint32_t SizeOfRawData;
    uint32_t PointerToRawData;
    uint32_t PointerToRelocations;
    uint32_t PointerToLinenumbers;
    uint16_t NumberOfRelocations;
    uint16_t NumberOfLinenumbers;
    uint32_t Characteristics;
};

// Each block covers one 4 KB page at VirtualAddress, followed by 16-bit entries (type in the top 4
// bits, page offset in the low 12) up to SizeOfBlock bytes.
struct BaseRelocation {
    uint32_t VirtualAddress;
    uint32_t SizeOfBlock;
};

// Name and both thunk fields are RVAs into the loaded image.
struct ImportDescriptor {
    uint32_t OriginalFirstThunk;
    uint32_t TimeDateStamp;
    uint32_t ForwarderChain;
    uint32_t Name;
    uint32_t FirstThunk;
};

// AddressOfNames and AddressOfNameOrdinals run in parallel over NumberOfNames entries; an ordinal
// plus Base gives the exported ordinal.
struct ExportDirectory {
    uint32_t Characteristics, TimeDateStamp;
    uint16_t MajorVersion, MinorVersion;
    uint32_t Name, Base, NumberOfFunctions, NumberOfNames;
    uint32_t AddressOfFunctions, AddressOfNames, AddressOfNameOrdinals;
};

// These fields hold virtual addresses that include ImageBase, not RVAs.
struct TlsDirectory32 {
    uint32_t StartAddressOfRawData, EndAddressOfRawData, AddressOfIndex, AddressOfCallBacks;
    uint32_t SizeOfZeroFill, Characteristics;
};

// NumberOfNamedEntries + NumberOfIdEntries entries follow directly, named ones first.
struct ResourceDirectory {
    uint32_t Characteristics, TimeDateStamp;
    uint16_t MajorVersion, MinorVersion;
    uint16_t NumberOfNamedEntries, NumberOfIdEntries;
};

struct ResourceDirectoryEntry {
    uint32_t Name;
    uint32_t OffsetToData;
};

// OffsetToData here is an RVA, unlike directory offsets, which count from the start of the
// resource data.
struct ResourceDataEntry {
    uint32_t OffsetToData, Size, CodePage, Reserved;
};

// Any padding from the compiler changes these sizes or offsets and stops the build.
static_assert(sizeof(DosHeader) == 64 && offsetof(DosHeader, e_lfanew) == 60);
static_assert(sizeof(FileHeader) == 20);
static_assert(sizeof(OptionalHeader32) == 224 && offsetof(OptionalHeader32, DataDirectory) == 96);
static_assert(sizeof(SectionHeader) == 40);
static_assert(sizeof(BaseRelocation) == 8 && sizeof(ImportDescriptor) == 20 && sizeof(ExportDirectory) == 40);
static_assert(sizeof(TlsDirectory32) == 24 && sizeof(ResourceDirectory) == 16);
static_assert(sizeof(ResourceDirectoryEntry) == 8 && sizeof(ResourceDataEntry) == 16);

} // namespace tarn::pe
