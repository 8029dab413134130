/*
 * Exercises ModuleLoader, which maps a 32-bit DLL image from a byte buffer, binds its imports,
 * runs its TLS callbacks and entry point, and answers export and resource lookups. Test DLLs
 * record the order of their callbacks in environment variables, which each test clears first and
 * reads back with environment(). One loader holds one image at a time: a new load, unload() or
 * destruction releases the current one, and a failed load must leave the loader empty and able to
 * load again. The import tests build the loader with a lookup that may replace named imports, and
 * the malformed-image table edits a good image one field at a time through PeFile to reach each
 * LoadError.
 */
#include "player/win32/module_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "test_dlls.h"

using tarn::player::LoadError;
using tarn::player::ModuleLoader;
using tarn::player::Replacement;
using tarn::test::environment;
using tarn::test::PeFile;
using tarn::test::testDll;

namespace {

// Casts the export lookup to a callable type; a missing export stays a null pointer, so callers
// can compare the result with nullptr before calling it.
template <typename T> T exportOf(const ModuleLoader& loader, const char* name)
{
    return reinterpret_cast<T>(loader.findExport(name));
}

bool inside(const ModuleLoader& loader, const void* p)
{
    // Compares as integers over the half-open range [base, base + imageSize), so a pointer one
    // past the image counts as outside.
    auto base = reinterpret_cast<uintptr_t>(loader.base());
    auto q = reinterpret_cast<uintptr_t>(p);
    return q >= base && q < base + loader.imageSize();
}

DWORD protectionAt(const void* p)
{
    // Zero-initialised so that a failed VirtualQuery reports protection 0, which matches none of
    // the expected PAGE_ constants.
    MEMORY_BASIC_INFORMATION info {};
    VirtualQuery(p, &info, sizeof info);
    return info.Protect;
}

TEST(ModuleLoader, RelocatesAnImageWhoseBaseIsTakenAndRunsItsEntryPoint)
{
    std::vector<uint8_t> image = testDll(L"tarn_test_relocated.dll");
    ASSERT_FALSE(image.empty());
    // The image asks for 0x400000, the base the test program itself occupies, so the loader must
    // place it elsewhere and apply its relocations.
    ASSERT_EQ(PeFile {image}.headers().OptionalHeader.ImageBase, 0x400000u);
    // Deleting the variable makes the recorded events start from empty.
    SetEnvironmentVariableA("TARN_RELOCATED_EVENTS", nullptr);
    {
        // Scoped so the loader's destructor runs before the last check and its unload events can
        // be read.
        ModuleLoader loader;
        ASSERT_EQ(loader.load(image.data(), image.size()), LoadError::None);
        EXPECT_NE(loader.base(), reinterpret_cast<HMODULE>(0x400000));

        auto table = exportOf<int** (*)()>(loader, "RelocatedTable");
        ASSERT_NE(table, nullptr);
        // Each of the three pointers in the image's table must have been rebased into the mapped
        // block rather than left at the preferred base.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(inside(loader, table()[i])) << i;
        // The sum reads through relocated data: 11 + 22 + 33 = 66.
        EXPECT_EQ(exportOf<int (*)()>(loader, "RelocatedSum")(), 11 + 22 + 33);
        EXPECT_EQ(exportOf<int (*)(int)>(loader, "RelocatedStore")(5), 5);
        // The instance handle the image reports must equal the loader's base.
        EXPECT_EQ(exportOf<HINSTANCE (*)()>(loader, "RelocatedInstance")(), loader.base());
        // Only load-time events are expected while the loader is alive.
        EXPECT_EQ(environment("TARN_RELOCATED_EVENTS"), "M1 M2 ");

        // Export lookup is case-sensitive: the lower-case spelling of an existing export finds
        // nothing.
        EXPECT_EQ(loader.findExport("relocatedsum"), nullptr);
        EXPECT_EQ(loader.findExport("NoSuchExport"), nullptr);
    }
    // Leaving the scope unloaded the image, appending two more events after the two from loading.
    EXPECT_EQ(environment("TARN_RELOCATED_EVENTS"), "M1 M2 M3 M0 ");
}

TEST(ModuleLoader, GivesEachSectionItsOwnProtection)
{
    std::vector<uint8_t> image = testDll(L"tarn_test_relocated.dll");
    ModuleLoader loader;
    ASSERT_EQ(loader.load(image.data(), image.size()), LoadError::None);
    // The first page holds the headers and is read-only; code and writable data each keep their
    // own section's protection.
    EXPECT_EQ(protectionAt(loader.base()), static_cast<DWORD>(PAGE_READONLY));
    EXPECT_EQ(protectionAt(loader.findExport("RelocatedSum")), static_cast<DWORD>(PAGE_EXECUTE_READ));
    int** table = exportOf<int** (*)()>(loader, "RelocatedTable")();
    EXPECT_EQ(protectionAt(table), static_cast<DWORD>(PAGE_READWRITE));
}

TEST(ModuleLoader, LoadingASecondImageUnloadsTheFirst)
{
    std::vector<uint8_t> first = testDll(L"tarn_test_relocated.dll");
    std::vector<uint8_t> second = testDll(L"tarn_test_tls.dll");
    SetEnvironmentVariableA("TARN_RELOCATED_EVENTS", nullptr);
    SetEnvironmentVariableA("TARN_TLS_EVENTS", nullptr);
    ModuleLoader loader;
    ASSERT_EQ(loader.load(first.data(), first.size()), LoadError::None);
    ASSERT_EQ(loader.load(second.data(), second.size()), LoadError::None);
    // The second load released the first image, so its whole event sequence, load and unload, is
    // already recorded.
    EXPECT_EQ(environment("TARN_RELOCATED_EVENTS"), "M1 M2 M3 M0 ");
    // Exports of the released image are no longer found.
    EXPECT_EQ(loader.findExport("RelocatedSum"), nullptr);
    loader.unload();
    EXPECT_FALSE(loader.loaded());
    loader.unload(); // nothing loaded: nothing happens
}

TEST(ModuleLoader, RunsTlsCallbacksBeforeTheEntryPoint)
{
    std::vector<uint8_t> image = testDll(L"tarn_test_tls.dll");
    SetEnvironmentVariableA("TARN_TLS_EVENTS", nullptr);
    {
        ModuleLoader loader;
        ASSERT_EQ(loader.load(image.data(), image.size()), LoadError::None);
        // Each T event precedes the M event with the same digit, at load time here and again at
        // unload below.
        EXPECT_EQ(environment("TARN_TLS_EVENTS"), "T1 M1 T2 M2 ");
    }
    EXPECT_EQ(environment("TARN_TLS_EVENTS"), "T1 M1 T2 M2 T3 M3 T0 M0 ");
}

TEST(ModuleLoader, AnEntryPointThatRefusesFailsTheLoad)
{
    std::vector<uint8_t> refusing = testDll(L"tarn_test_refuse.dll");
    std::vector<uint8_t> good = testDll(L"tarn_test_relocated.dll");
    SetEnvironmentVariableA("TARN_RELOCATED_EVENTS", nullptr);
    ModuleLoader loader;
    // The refusing entry point makes the whole load fail, and the loader is left empty.
    EXPECT_EQ(loader.load(refusing.data(), refusing.size()), LoadError::InitialisationFailed);
    EXPECT_FALSE(loader.loaded());
    // The refusing image writes its events to the same variable as the relocated one; only the
    // start of the record is compared.
    EXPECT_EQ(environment("TARN_RELOCATED_EVENTS").substr(0, 6), "M1 M0 ");
    // A refused load leaves the loader able to load another image.
    EXPECT_EQ(loader.load(good.data(), good.size()), LoadError::None);
}

// ---------------------------------------------------------------------------
// Import binding through the replacement lookup.

struct Seen {
    // Filled by the replacement functions: the real import they were handed, the context from the
    // Replacement, and the arguments they received.
    const void* real = nullptr;
    const void* context = nullptr;
    std::vector<int> args;
};
// Shared by the replacements and the tests; reset before each call so a stale record cannot make a
// check pass.
Seen seen;

// Replacements take the real function and the lookup's context ahead of the import's own
// arguments, and are __stdcall like the imports they stand for.
int __stdcall replaceZero(int(__stdcall* real)(), const void* context)
{
    seen = {reinterpret_cast<const void*>(real), context, {}};
    // Adds 1000 to the real result so the test can tell the replacement ran: a real result of 7
    // gives the expected 1007.
    return real() + 1000;
}
int __stdcall replaceOne(int(__stdcall* real)(int), const void* context, int a)
{
    seen = {reinterpret_cast<const void*>(real), context, {a}};
    return real(a) + 1000;
}
int __stdcall replaceMany(int(__stdcall* real)(int, int, int, int), const void* context, int a, int b, int c, int d)
{
    seen = {reinterpret_cast<const void*>(real), context, {a, b, c, d}};
    return real(a, b, c, d) + 1000;
}
// Records the call but returns null without calling the real function.
void* __stdcall replaceLoad(void*(__stdcall* real)(const char*), const void* context, const char* path)
{
    seen = {reinterpret_cast<const void*>(real), context, {}};
    return nullptr;
}

struct ImportsFixture : ::testing::Test {
    int contextTag = 0;
    std::vector<std::pair<std::string, std::string>> asked;
    // The lookup records each (DLL, function) pair it is asked about and returns a Replacement
    // carrying &contextTag for the four names in its table; for any other name it returns nullopt
    // and replaces nothing.
    ModuleLoader loader {[this](const char* dll, const char* function) -> std::optional<Replacement> {
        asked.emplace_back(dll, function);
        const std::pair<const char*, const void*> table[] = {
            {"Zero", reinterpret_cast<const void*>(&replaceZero)},
            {"One", reinterpret_cast<const void*>(&replaceOne)},
            {"Many", reinterpret_cast<const void*>(&replaceMany)},
            {"LoadLibraryA", reinterpret_cast<const void*>(&replaceLoad)}};
        // Names are compared exactly, after converting the table entry to std::string.
        for (auto& [name, replacement] : table)
            if (std::string(name) == function)
                return Replacement {replacement, &contextTag};
        return std::nullopt;
    }};
    // Keeps the target DLL loaded so its real exports can be fetched with GetProcAddress for
    // comparison.
    tarn::win::ModuleHandle target {LoadLibraryW(L"tarn_test_target.dll")};

    // Asks the image's ImportSlot export for the pointer held in slot which; the tests compare it
    // with the target's real exports.
    void* slot(int which) { return reinterpret_cast<void* (*)(int)>(loader.findExport("ImportSlot"))(which); }
};

TEST_F(ImportsFixture, ThunkPassesRealFunctionContextAndArgumentsAndCleansTheStack)
{
    std::vector<uint8_t> image = testDll(L"tarn_test_imports.dll");
    ASSERT_TRUE(target);
    ASSERT_EQ(loader.load(image.data(), image.size()), LoadError::None);
    struct Case {
        int slot;
        const char* name;
        std::vector<int> args;
        // Expected values are 1000 plus the real result: One with 21 yields 1042, so the real One
        // returned 42, and Many with 1, 2, 3, 4 yields 2234.
        int expected;
    } cases[] = {
        {0, "Zero", {}, 1007},
        {1, "One", {21}, 1042},
        {2, "Many", {1, 2, 3, 4}, 2234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen = {};
        int result = 0;
        // Calls the bound slot with the arguments as __stdcall; a moved count of 0 shows the stack
        // came back level even though the thunk added the real function and context ahead of the
        // arguments.
        int moved = tarnCallStdcall(slot(c.slot), static_cast<int>(c.args.size()), c.args.data(), &result);
        EXPECT_EQ(moved, 0);
        EXPECT_EQ(result, c.expected);
        // The real function the replacement received must be the target's own export, not another
        // thunk.
        EXPECT_EQ(seen.real, reinterpret_cast<const void*>(GetProcAddress(target.get(), c.name)));
        EXPECT_EQ(seen.context, &contextTag);
        EXPECT_EQ(seen.args, c.args);
        EXPECT_EQ(protectionAt(slot(c.slot)), static_cast<DWORD>(PAGE_EXECUTE_READ)) << "thunks are not writable";
    }
}

TEST_F(ImportsFixture, OrdinalImportsAreNeverReplaced)
{
    std::vector<uint8_t> image = testDll(L"tarn_test_imports.dll");
    ASSERT_EQ(loader.load(image.data(), image.size()), LoadError::None);
    // Named LoadLibraryA went through the replacement; the same function by
    // ordinal is bound straight to the DLL's export.
    EXPECT_NE(slot(3), reinterpret_cast<void*>(GetProcAddress(target.get(), "LoadLibraryA")));
    // Slot 4 is an ordinal import and holds the target's One export directly, with no thunk in
    // between.
    EXPECT_EQ(slot(4), reinterpret_cast<void*>(GetProcAddress(target.get(), "One")));
    EXPECT_EQ(slot(5), reinterpret_cast<void*>(GetProcAddress(target.get(), "LoadLibraryA")));
    // The lookup saw each named import of the target once, and no ordinal one.
    std::vector<std::string> fromTarget;
    // _stricmp compares DLL names ignoring case.
    for (auto& [dll, function] : asked)
        if (_stricmp(dll.c_str(), "tarn_test_target.dll") == 0)
            fromTarget.push_back(function);
    std::sort(fromTarget.begin(), fromTarget.end());
    // Each named import appears once; a repeated question for a name would show up here as a
    // duplicate after sorting.
    EXPECT_EQ(fromTarget, (std::vector<std::string> {"LoadLibraryA", "Many", "One", "Zero"}));
}

TEST_F(ImportsFixture, DependenciesAreReleasedOnUnloadAndOnFailure)
{
    std::vector<uint8_t> image = testDll(L"tarn_test_imports.dll");
    // Releases the fixture's own reference so the module-handle checks see only the loader's.
    target.reset();
    ASSERT_EQ(loader.load(image.data(), image.size()), LoadError::None);
    EXPECT_NE(GetModuleHandleW(L"tarn_test_target.dll"), nullptr);
    loader.unload();
    // Unloading released the dependency the loader had loaded.
    EXPECT_EQ(GetModuleHandleW(L"tarn_test_target.dll"), nullptr);

    // "Many" misspelt: the DLL loads, the function is missing.
    bool renamed = false;
    // Scans for Many followed by its terminator and overwrites the first letter with X; i + 5 <
    // size keeps the five-byte compare inside the buffer.
    for (size_t i = 0; i + 5 < image.size() && !renamed; ++i)
        if (std::memcmp(&image[i], "Many\0", 5) == 0)
            image[i] = 'X', renamed = true;
    ASSERT_TRUE(renamed);
    EXPECT_EQ(loader.load(image.data(), image.size()), LoadError::ImportMissing);
    // The dependency that had already loaded before the missing function was found is released
    // again.
    EXPECT_EQ(GetModuleHandleW(L"tarn_test_target.dll"), nullptr);
}

// ---------------------------------------------------------------------------
// Resources.

TEST(ModuleLoader, FindsResourcesByNumberAndNameWithTheLanguageFallback)
{
    std::vector<uint8_t> image = testDll(L"tarn_test_resources.dll");
    ModuleLoader loader;
    ASSERT_EQ(loader.load(image.data(), image.size()), LoadError::None);
    const WORD system = LANGIDFROMLCID(GetSystemDefaultLCID());
    const WORD user = LANGIDFROMLCID(GetUserDefaultLCID());
    // The expected fallback for Japanese depends on whether either default language ID is 1033.
    const bool englishDefaults = system == 1033 || user == 1033;
    const LCID german = MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT);
    const LCID french = MAKELCID(MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH), SORT_DEFAULT);
    const LCID japanese = MAKELCID(MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), SORT_DEFAULT);
    struct Case {
        LCID thread;
        const char* type;
        const char* name;
        const char* expected; // null: not found
    } cases[] = {
        {german, MAKEINTRESOURCEA(10), MAKEINTRESOURCEA(1), "german"},
        // Without a German or French match, the system and user defaults come
        // before neutral; 1033 after it.
        {japanese, MAKEINTRESOURCEA(10), MAKEINTRESOURCEA(1), englishDefaults ? "english" : "neutral"},
        {french, "TEXTS", "GREETING", "bonjour"},
        {german, "TEXTS", "GREETING", "hello"},
        {japanese, MAKEINTRESOURCEA(10), "ONLYUS", "only 1033"},
        {german, "texts", "GREETING", nullptr},
        {german, "TEXTS", "Greeting", nullptr},
        {german, MAKEINTRESOURCEA(10), MAKEINTRESOURCEA(2), nullptr},
    };
    // The thread locale is changed for each case and put back after the loop.
    const LCID before = GetThreadLocale();
    for (const Case& c : cases) {
        // Integer resource names print as # because they are not string pointers.
        SCOPED_TRACE(testing::Message() << std::hex << c.thread << " " << (IS_INTRESOURCE(c.name) ? "#" : c.name));
        if (!SetThreadLocale(c.thread))
            GTEST_SKIP() << "SetThreadLocale is refused here";
        // String types and names match case-sensitively: the texts and Greeting cases expect
        // nothing found.
        auto found = loader.findResource(c.type, c.name);
        if (!c.expected) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_TRUE(inside(loader, found->data));
        EXPECT_STREQ(static_cast<const char*>(found->data), c.expected);
        // The size counts the terminator: german has 6 characters, so 7 bytes.
        EXPECT_EQ(found->size, std::strlen(c.expected) + 1);
    }
    SetThreadLocale(before);
}

// ---------------------------------------------------------------------------
// A DLL that nobody here wrote.

TEST(ModuleLoader, ZlibFromMemoryCompressesAndUncompresses)
{
#ifndef TARN_ZLIB1_DLL
    GTEST_SKIP() << "zlib1.dll (Debian package libz-mingw-w64) was not found at configure time";
#else
    // Placing L before the configured path's literal makes it a wide string.
    std::vector<uint8_t> image = tarn::test::readFile(L"" TARN_ZLIB1_DLL);
    ASSERT_FALSE(image.empty());
    ModuleLoader loader;
    ASSERT_EQ(loader.load(image.data(), image.size()), LoadError::None);
    using Version = const char*(__cdecl*)();
    using Compress = int(__cdecl*)(unsigned char*, unsigned long*, const unsigned char*, unsigned long);
    using Bound = unsigned long(__cdecl*)(unsigned long);
    // Looked up by exact name and called through __cdecl pointer types.
    auto version = exportOf<Version>(loader, "zlibVersion");
    auto compress = exportOf<Compress>(loader, "compress");
    auto uncompress = exportOf<Compress>(loader, "uncompress");
    auto bound = exportOf<Bound>(loader, "compressBound");
    ASSERT_TRUE(version && compress && uncompress && bound);
    EXPECT_EQ(version()[0], '1');

    std::string text;
    // 2000 short lines drawn from 37 variants repeat heavily, so compression is expected to reach
    // under a quarter of the size.
    for (int i = 0; i < 2000; ++i)
        text += "the quick brown fox " + std::to_string(i % 37) + "\n";
    // compressBound gives the largest output compress can produce for this input, so the buffer
    // cannot be too small.
    std::vector<unsigned char> packed(bound(text.size()));
    unsigned long packedSize = packed.size();
    // zlib returns 0 (Z_OK) on success and updates packedSize to the bytes written.
    ASSERT_EQ(compress(packed.data(), &packedSize, reinterpret_cast<const unsigned char*>(text.data()), text.size()),
              0);
    EXPECT_LT(packedSize, text.size() / 4);
    std::string back(text.size(), '\0');
    unsigned long backSize = back.size();
    // The output buffer is exactly the original size and must be filled completely.
    ASSERT_EQ(uncompress(reinterpret_cast<unsigned char*>(back.data()), &backSize, packed.data(), packedSize), 0);
    EXPECT_EQ(backSize, text.size());
    EXPECT_EQ(back, text);
#endif
}

// ---------------------------------------------------------------------------
// Malformed images.

struct Malformed {
    // A label for the trace, the edit applied to a copy of the good image, and the error the load
    // must report.
    const char* what;
    std::function<void(std::vector<uint8_t>&)> edit;
    LoadError expected;
};

std::vector<Malformed> malformedCases()
{
    using Bytes = std::vector<uint8_t>;
    // Each edit changes one field or the file length so that a single check fails; for example a
    // huge e_lfanew is truncation while a negative one is a bad DOS header.
    return {
        {"empty", [](Bytes& b) { b.clear(); }, LoadError::Truncated},
        {"half a DOS header", [](Bytes& b) { b.resize(32); }, LoadError::Truncated},
        {"no MZ", [](Bytes& b) { b[0] = 'Z'; }, LoadError::BadDosHeader},
        {"e_lfanew past the end", [](Bytes& b) { PeFile {b}.at<IMAGE_DOS_HEADER>(0).e_lfanew = 0x7FFFFFF0; },
         LoadError::Truncated},
        {"negative e_lfanew", [](Bytes& b) { PeFile {b}.at<IMAGE_DOS_HEADER>(0).e_lfanew = -8; },
         LoadError::BadDosHeader},
        {"headers cut short", [](Bytes& b) { b.resize(PeFile {b}.sectionTable() + 20); }, LoadError::Truncated},
        {"no PE signature", [](Bytes& b) { PeFile {b}.headers().Signature = 0x4551; }, LoadError::BadNtSignature},
        {"wrong machine", [](Bytes& b) { PeFile {b}.headers().FileHeader.Machine = IMAGE_FILE_MACHINE_AMD64; },
         LoadError::WrongMachine},
        {"64-bit optional header", [](Bytes& b) { PeFile {b}.headers().OptionalHeader.Magic = 0x20B; },
         LoadError::BadOptionalHeader},
        {"optional header too small", [](Bytes& b) { PeFile {b}.headers().FileHeader.SizeOfOptionalHeader = 16; },
         LoadError::BadOptionalHeader},
        {"SizeOfImage beyond the address space",
         [](Bytes& b) { PeFile {b}.headers().OptionalHeader.SizeOfImage = 0xFFFF0000; }, LoadError::OutOfMemory},
        {"SizeOfImage zero", [](Bytes& b) { PeFile {b}.headers().OptionalHeader.SizeOfImage = 0; },
         LoadError::BadOptionalHeader},
        {"SizeOfHeaders past the bytes",
         [](Bytes& b) {
             PeFile pe {b};
             // The headers now claim to reach where section 0 starts; cutting the file one byte
             // short of that leaves them truncated.
             pe.headers().OptionalHeader.SizeOfHeaders = pe.section(0).VirtualAddress;
             b.resize(pe.headers().OptionalHeader.SizeOfHeaders - 1);
         },
         LoadError::Truncated},
        {"section table past SizeOfHeaders", [](Bytes& b) { PeFile {b}.headers().OptionalHeader.SizeOfHeaders = 0x80; },
         LoadError::BadOptionalHeader},
        {"section raw data past the end",
         [](Bytes& b) { PeFile {b}.section(0).PointerToRawData = static_cast<DWORD>(b.size()) - 16; },
         LoadError::BadSection},
        {"file cut inside the last section",
         [](Bytes& b) {
             PeFile pe {b};
             // The last section's raw data keeps only its first byte.
             auto& s = pe.section(pe.headers().FileHeader.NumberOfSections - 1);
             b.resize(s.PointerToRawData + 1);
         },
         LoadError::BadSection},
        {"section past SizeOfImage",
         [](Bytes& b) { PeFile {b}.section(0).VirtualAddress = PeFile {b}.headers().OptionalHeader.SizeOfImage - 4; },
         LoadError::BadSection},
        {"section over the headers", [](Bytes& b) { PeFile {b}.section(0).VirtualAddress = 0; }, LoadError::BadSection},
        {"relocation directory past the image",
         [](Bytes& b) { PeFile {b}.directory(IMAGE_DIRECTORY_ENTRY_BASERELOC).Size = 0x7FFFFFFF; },
         LoadError::BadRelocation},
        {"relocation block past the directory",
         [](Bytes& b) {
             PeFile pe {b};
             auto& d = pe.directory(IMAGE_DIRECTORY_ENTRY_BASERELOC);
             // A block 8 bytes larger than the whole relocation directory cannot fit inside it.
             pe.at<IMAGE_BASE_RELOCATION>(pe.offsetOf(d.VirtualAddress)).SizeOfBlock = d.Size + 8;
         },
         LoadError::BadRelocation},
        {"relocation block of size 0",
         [](Bytes& b) {
             PeFile pe {b};
             auto& d = pe.directory(IMAGE_DIRECTORY_ENTRY_BASERELOC);
             // A zero-sized block is refused, since a walk that steps by SizeOfBlock would never
             // advance.
             pe.at<IMAGE_BASE_RELOCATION>(pe.offsetOf(d.VirtualAddress)).SizeOfBlock = 0;
         },
         LoadError::BadRelocation},
        {"relocation target past the image",
         [](Bytes& b) {
             PeFile pe {b};
             auto& d = pe.directory(IMAGE_DIRECTORY_ENTRY_BASERELOC);
             // The block's page starts exactly at SizeOfImage, one past the last valid offset.
             pe.at<IMAGE_BASE_RELOCATION>(pe.offsetOf(d.VirtualAddress)).VirtualAddress =
                 pe.headers().OptionalHeader.SizeOfImage;
         },
         LoadError::BadRelocation},
        {"import directory past the image",
         [](Bytes& b) { PeFile {b}.directory(IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress = 0x7FFFFF00; },
         LoadError::BadImport},
        {"import name past the image",
         [](Bytes& b) {
             PeFile pe {b};
             // Edits the first import descriptor.
             pe.at<IMAGE_IMPORT_DESCRIPTOR>(pe.offsetOf(pe.directory(IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress))
                 .Name = 0x7FFFFF00;
         },
         LoadError::BadImport},
        {"import thunks past the image",
         [](Bytes& b) {
             PeFile pe {b};
             auto& d =
                 pe.at<IMAGE_IMPORT_DESCRIPTOR>(pe.offsetOf(pe.directory(IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress));
             // Both the name table and the address table point outside the image.
             d.OriginalFirstThunk = d.FirstThunk = 0x7FFFFF00;
         },
         LoadError::BadImport},
        {"missing DLL",
         [](Bytes& b) {
             PeFile pe {b};
             auto& d =
                 pe.at<IMAGE_IMPORT_DESCRIPTOR>(pe.offsetOf(pe.directory(IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress));
             // Overwrites the first character of the first imported DLL's name so the dependency
             // cannot be found.
             b[pe.offsetOf(d.Name)] = 'Q';
         },
         LoadError::DependencyMissing},
        {"entry point past the image",
         [](Bytes& b) { PeFile {b}.headers().OptionalHeader.AddressOfEntryPoint = 0x7FFFFFFF; },
         LoadError::BadEntryPoint},
    };
}

TEST(ModuleLoader, RefusesMalformedImagesAndStillLoadsAGoodOneAfterwards)
{
    const std::vector<uint8_t> good = testDll(L"tarn_test_relocated.dll");
    ASSERT_FALSE(good.empty());
    SetEnvironmentVariableA("TARN_RELOCATED_EVENTS", nullptr);
    ModuleLoader loader;
    for (const Malformed& m : malformedCases()) {
        SCOPED_TRACE(m.what);
        // Each case edits its own copy; the good image stays untouched for the final load.
        std::vector<uint8_t> bad = good;
        m.edit(bad);
        LoadError result = loader.load(bad.data(), bad.size());
        // describe() puts the error's text in the failure message.
        EXPECT_EQ(result, m.expected) << tarn::player::describe(result);
        EXPECT_FALSE(loader.loaded());
    }
    // Even the missing-dependency case, which passes every header check, fails before any
    // initialisation.
    EXPECT_EQ(environment("TARN_RELOCATED_EVENTS"), ""); // no entry point ran
    ASSERT_EQ(loader.load(good.data(), good.size()), LoadError::None);
    // 66 is 11 + 22 + 33, as in the first test.
    EXPECT_EQ(exportOf<int (*)()>(loader, "RelocatedSum")(), 66);
}

TEST(ModuleLoader, ADamagedExportTableFindsNothing)
{
    const struct {
        const char* what;
        void (*edit)(IMAGE_EXPORT_DIRECTORY&);
    } cases[] = {
        {"name count that overflows", [](IMAGE_EXPORT_DIRECTORY& e) { e.NumberOfNames = 0x40000001; }},
        {"names past the image", [](IMAGE_EXPORT_DIRECTORY& e) { e.AddressOfNames = 0x7FFFFFF0; }},
        {"no functions", [](IMAGE_EXPORT_DIRECTORY& e) { e.NumberOfFunctions = 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image = testDll(L"tarn_test_relocated.dll");
        PeFile pe {image};
        // Edits the export directory in the file, then loads; the load itself still succeeds.
        c.edit(pe.at<IMAGE_EXPORT_DIRECTORY>(pe.offsetOf(pe.directory(IMAGE_DIRECTORY_ENTRY_EXPORT).VirtualAddress)));
        ModuleLoader loader;
        ASSERT_EQ(loader.load(image.data(), image.size()), LoadError::None);
        // A damaged table only makes lookups fail: 0x40000001 four-byte name entries wrap a 32-bit
        // byte count to 4, names past the image cannot be read, and with no functions every name
        // index is out of range.
        EXPECT_EQ(loader.findExport("RelocatedSum"), nullptr);
    }
}

TEST(ModuleLoader, FailedLoadsGiveTheirMemoryBack)
{
    // 48 failures of a 64 MiB image would use up the 2 GiB address space if
    // any of them kept its block.
    std::vector<uint8_t> image = testDll(L"tarn_test_relocated.dll");
    PeFile pe {image};
    pe.headers().OptionalHeader.SizeOfImage = 64 << 20;
    auto& d = pe.at<IMAGE_IMPORT_DESCRIPTOR>(pe.offsetOf(pe.directory(IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress));
    // The unfindable DLL makes each load fail at dependency resolution, after the 64 MiB block has
    // been reserved.
    image[pe.offsetOf(d.Name)] = 'Q';
    ModuleLoader loader;
    for (int i = 0; i < 48; ++i)
        ASSERT_EQ(loader.load(image.data(), image.size()), LoadError::DependencyMissing) << i;
}

TEST(ModuleLoader, AnImageWithoutRelocationsNeedsItsOwnBase)
{
    std::vector<uint8_t> image = testDll(L"tarn_test_relocated.dll");
    PeFile {image}.headers().FileHeader.Characteristics |= IMAGE_FILE_RELOCS_STRIPPED; // 0x400000 is the program's
    ModuleLoader loader;
    // Without relocations the image can only go at its preferred base, which is taken, so the load
    // is refused.
    EXPECT_EQ(loader.load(image.data(), image.size()), LoadError::NoRelocations);
}

} // namespace
