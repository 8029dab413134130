/*
 * Tests the table of Win32 replacements that Interception hands out by function name. Each test
 * looks a replacement up with find, then calls it directly the way the thunk would: the real
 * function (or a local function with the same signature) comes first, then the Interception as
 * context, then the documented arguments. Effects are checked against the system, the buffers
 * passed in, or the in-memory modules the fixture's ModuleLoader loads. That loader resolves
 * imports through the same Interception, and the shared MemoryMovies lets CreateFileA map
 * memory-movie paths to files on disk.
 */
#include "player/win32/interception.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fake_host.h"
#include "player/win32/memory_movies.h"
#include "test_dlls.h"

using tarn::player::Interception;
using tarn::player::LoadError;
using tarn::player::MemoryMovies;
using tarn::player::ModuleLoader;
using tarn::player::Replacement;
using tarn::test::testDll;

namespace {

// Turns any function pointer into the FARPROC form that every replacement takes as its first
// argument, going through void*.
template <typename T> FARPROC real(T* function)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(function));
}

struct InterceptionTest : ::testing::Test {
    MemoryMovies movies {nullptr};
    // The import resolver of every module this loader loads asks the interception table, so table
    // names imported by that module are bound to replacements. interception is declared after
    // module and is built later, so this lambda may only run once construction is done; it runs
    // during load, never in the constructor.
    ModuleLoader module {[this](const char* dll, const char* function) { return interception.find(dll, function); }};
    Interception interception {movies, module};

    // The replacement of the table for name, as the thunk would call it.
    template <typename Fn> Fn replacement(const char* name)
    {
        // The DLL name plays no part in the lookup, as the first test shows, so any name will do.
        std::optional<Replacement> r = interception.find("any.dll", name);
        EXPECT_TRUE(r) << name;
        // Every replacement must receive the Interception itself as its context argument.
        EXPECT_EQ(r ? r->context : nullptr, &interception);
        // function is stored as a const pointer, hence the const_cast. A missing name gives
        // nullptr, after the expectations above have already reported it.
        return r ? reinterpret_cast<Fn>(const_cast<void*>(r->function)) : nullptr;
    }
};

// Only the function name counts, compared without regard to case. Names outside the table, the
// empty name and a table name with extra characters ("CreateWindowExA2") are not found, so the
// match is on the whole name.
TEST_F(InterceptionTest, TableNamesCompareCaseInsensitivelyWhateverTheDll)
{
    const struct {
        const char* dll;
        const char* function;
        bool found;
    } cases[] = {
        {"urlmon.dll", "CreateURLMoniker", true},
        {"URLMON.DLL", "createurlmoniker", true},
        {"kernel32.dll", "CREATEFILEA", true},
        {"other.dll", "CreateFileW", true},
        {"kernel32.dll", "LoadLibraryA", true},
        {"kernel32.dll", "LoadLibraryW", false},
        {"winmm.dll", "waveOutOpen", true},
        {"winmm.dll", "waveOutReset", false},
        {"user32.dll", "RegisterClassW", false},
        {"user32.dll", "SetTimer", true},
        {"user32.dll", "", false},
        {"user32.dll", "CreateWindowExA2", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(interception.find(c.dll, c.function).has_value(), c.found) << c.function;
}

// The functions routed through unchanged take as many arguments as the real
// ones (counts from the Win32 documentation) and hand back the real result.
TEST_F(InterceptionTest, RoutedFunctionsPassEveryArgumentAndTheResult)
{
    // The host supplies a real window for GetClassNameA and SetTimer.
    tarn::test::FakeHost host;
    char buffer[64];
    wchar_t missing[] = L"C:\\no\\such\\file.bin";
    // Each pointer or handle travels as one int, one per stdcall argument slot.
    auto i = [](auto v) { return static_cast<int>(reinterpret_cast<intptr_t>(v)); };
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    // Each expected value is the real function's own result. GetModuleHandleA(NULL) gives the
    // executable's handle. SetTimer with a window and the nonzero id 77 returns 77. The missing
    // file makes CreateFileW return INVALID_HANDLE_VALUE, which is -1 as an int. The "NONE"
    // lookups in the null module give 0.
    const struct {
        const char* name;
        FARPROC real;
        std::vector<int> args;
        int expected;
    } cases[] = {
        {"GetModuleHandleA", real(&GetModuleHandleA), {0}, i(GetModuleHandleW(nullptr))},
        {"GetClassNameA", real(&GetClassNameA), {i(host.window.get()), i(buffer), sizeof buffer}, 18},
        {"LoadLibraryExA", real(&LoadLibraryExA), {i("kernel32.dll"), 0, 0}, i(kernel)},
        {"FindResourceA", real(&FindResourceA), {0, i("NONE"), i(RT_RCDATA)}, 0},
        {"FindResourceExA", real(&FindResourceExA), {0, i(RT_RCDATA), i("NONE"), 0}, 0},
        {"FindResourceExW", real(&FindResourceExW), {0, i(RT_RCDATA), i(L"NONE"), 0}, 0},
        {"SetTimer", real(&SetTimer), {i(host.window.get()), 77, 100000, 0}, 77},
        {"CreateFileW",
         real(&CreateFileW),
         {i(missing), static_cast<int>(GENERIC_READ), 0, 0, OPEN_EXISTING, 0, 0},
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Replacement> r = interception.find("any.dll", c.name);
        ASSERT_TRUE(r);
        // The frame starts with the real function and the context, as the thunk pushes them, and
        // the documented arguments follow. The argument count is therefore the case's count plus
        // two.
        std::vector<int> args {i(c.real), i(r->context)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        int result = 0;
        // The call helper must return zero, and it stores the replacement's stdcall return value
        // in result.
        EXPECT_EQ(tarnCallStdcall(r->function, static_cast<int>(args.size()), args.data(), &result), 0);
        EXPECT_EQ(result, c.expected);
    }
    tarn::win::ModuleHandle taken(kernel); // the reference LoadLibraryExA took
    // The timer with id 77 was really set on the host window and has to be removed before the host
    // is destroyed.
    KillTimer(host.window.get(), 77);
}

// The in-memory imports DLL imports LoadLibraryA from the target DLL once by name, in slot 3, and
// once by ordinal, in slot 5. The target is loaded with the system loader and stays loaded for the
// whole test. lastPath reads back the path the target last received, and loaded is the value a
// call that reaches the target is expected to return.
TEST_F(InterceptionTest, LoadLibraryARefusesSwsupportByNameButNotByOrdinal)
{
    std::vector<uint8_t> image = testDll(L"tarn_test_imports.dll");
    tarn::win::ModuleHandle target(LoadLibraryW(L"tarn_test_target.dll"));
    ASSERT_TRUE(target);
    ASSERT_EQ(module.load(image.data(), image.size()), LoadError::None);
    using Load = void*(__stdcall*)(const char*);
    auto slot = reinterpret_cast<void* (*)(int)>(module.findExport("ImportSlot"));
    auto byName = reinterpret_cast<Load>(slot(3));
    auto byOrdinal = reinterpret_cast<Load>(slot(5));
    auto lastPath =
        reinterpret_cast<const char* (*)()>(reinterpret_cast<void*>(GetProcAddress(target.get(), "TargetLastPath")));
    void* const loaded = reinterpret_cast<void*>(0x5a5a0000);
    const struct {
        const char* path;
        bool refused;
    } cases[] = {
        {"C:\\Windows\\System32\\Macromed\\Flash\\swsupport.dll", true},
        {"C:\\x\\SWSUPPORT.DLL", true},
        {"C:\\x\\SwSupport", true},
        {"swsupport.dll", false}, // no backslash
        {"C:\\x\\swsupport.dll.bak", false},
        {"C:\\x\\notswsupport.dll", false},
        {"C:/x/swsupport.dll", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The empty path is never refused. This call also resets lastPath to "" before each case,
        // which is why a refused path leaves lastPath() at "".
        EXPECT_EQ(byName(""), loaded);
        // A path is refused only when a backslash is followed by "swsupport", in any case, with an
        // optional ".dll" ending the path. Without a backslash, with forward slashes, with a
        // prefix such as "not" or with a suffix such as ".bak", the path reaches the target.
        EXPECT_EQ(byName(c.path), c.refused ? nullptr : loaded);
        EXPECT_STREQ(lastPath(), c.refused ? "" : c.path);
        // The ordinal import is not routed through the table by name, so every path, including the
        // refused ones, goes straight to the target.
        EXPECT_EQ(byOrdinal(c.path), loaded);
        EXPECT_STREQ(lastPath(), c.path);
    }
}

// A class registered through the replacement under a control's instance gets a generated unique
// name. CreateWindowExA resolves the original name, in any case, to that class and creates the
// window under the program's instance. GetClassInfoExA and UnregisterClassA given the control's
// instance and the original name reach the renamed class, and the program's own class of the same
// name stays untouched.
TEST_F(InterceptionTest, TheControlsWindowClassesGetUniqueNamesAndTheProgramsInstance)
{
    using Register = ATOM(WINAPI*)(FARPROC, void*, const WNDCLASSA*);
    using CreateWindow =
        HWND(WINAPI*)(FARPROC, void*, DWORD, LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID);
    using GetInfo = BOOL(WINAPI*)(FARPROC, void*, HINSTANCE, LPCSTR, LPWNDCLASSEXA);
    using Unregister = BOOL(WINAPI*)(FARPROC, void*, LPCSTR, HINSTANCE);
    const HINSTANCE program = GetModuleHandleW(nullptr);
    const HINSTANCE control = reinterpret_cast<HINSTANCE>(0x10000000); // an instance the system does not know

    // The program's own class of the same name is registered first.
    WNDCLASSA own {};
    own.lpfnWndProc = DefWindowProcA;
    own.hInstance = program;
    own.lpszClassName = "TarnSharedName";
    // This class has to survive to the end of the test. That shows the renamed class never
    // collided with it or replaced it.
    ASSERT_NE(RegisterClassA(&own), 0);

    WNDCLASSA theirs = own;
    theirs.hInstance = control;
    ASSERT_NE(replacement<Register>("RegisterClassA")(real(&RegisterClassA), &interception, &theirs), 0);

    tarn::win::WindowHandle window(
        replacement<CreateWindow>("CreateWindowExA")(real(&CreateWindowExA), &interception, 0, "tarnsharedname", "",
                                                     WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, control, nullptr));
    ASSERT_TRUE(window);
    char name[64] = {};
    GetClassNameA(window.get(), name, sizeof name);
    EXPECT_STRNE(name, "TarnSharedName");
    // 32 hex digits plus three one-character separators gives 35.
    EXPECT_EQ(std::strlen(name), 35u) << name; // four groups of eight hex digits
    // The window belongs to the program's instance, not to the unknown control instance passed in.
    EXPECT_EQ(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window.get(), GWLP_HINSTANCE)), program);

    WNDCLASSEXA info {};
    info.cbSize = sizeof info;
    EXPECT_TRUE(replacement<GetInfo>("GetClassInfoExA")(real(&GetClassInfoExA), &interception, control,
                                                        "TarnSharedName", &info));
    window.reset();
    EXPECT_TRUE(
        replacement<Unregister>("UnregisterClassA")(real(&UnregisterClassA), &interception, "TarnSharedName", control));
    // Once unregistered, the generated name no longer exists under the program's instance, which
    // is where it had been registered.
    EXPECT_FALSE(GetClassInfoExA(program, name, &info));
    EXPECT_TRUE(GetClassInfoExA(program, "TarnSharedName", &info)) << "the program's class is untouched";
    // The program's class is removed again so that a later test in the same process can register
    // it.
    UnregisterClassA("TarnSharedName", program);
}

// Resources are loaded from a DLL loaded in memory. With its base as the instance, LoadCursorA and
// LoadMenuA read from that image, and other instances go to the real functions.
TEST_F(InterceptionTest, CursorsAndMenusComeFromTheMemoryImage)
{
    std::vector<uint8_t> image = testDll(L"tarn_test_resources.dll");
    ASSERT_EQ(module.load(image.data(), image.size()), LoadError::None);
    using LoadCursor = HCURSOR(WINAPI*)(FARPROC, void*, HINSTANCE, LPCSTR);
    using LoadMenu = HMENU(WINAPI*)(FARPROC, void*, HINSTANCE, LPCSTR);
    auto loadCursor = replacement<LoadCursor>("LoadCursorA");
    auto loadMenu = replacement<LoadMenu>("LoadMenuA");
    const HINSTANCE base = module.base();

    HCURSOR pointer = loadCursor(real(&LoadCursorA), &interception, base, "POINTER");
    ASSERT_NE(pointer, nullptr);
    // Loading the same name again returns the identical handle.
    EXPECT_EQ(loadCursor(real(&LoadCursorA), &interception, base, "POINTER"), pointer) << "cached";
    ICONINFO info {};
    ASSERT_TRUE(GetIconInfo(pointer, &info));
    // GetIconInfo creates both bitmaps for the caller, and these wrappers delete them.
    tarn::win::BitmapHandle mask(info.hbmMask), colour(info.hbmColor);
    // fIcon is false, so a cursor was built, with the hotspot taken from the image's resource.
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 5u);
    EXPECT_EQ(info.yHotspot, 7u);
    // An integer resource id resolves as well as a name.
    EXPECT_NE(loadCursor(real(&LoadCursorA), &interception, base, MAKEINTRESOURCEA(7)), nullptr);
    EXPECT_EQ(loadCursor(real(&LoadCursorA), &interception, base, "MISSING"), nullptr);
    // 32512 is IDC_ARROW. With a null instance the request goes to the real LoadCursorA.
    EXPECT_NE(loadCursor(real(&LoadCursorA), &interception, nullptr, MAKEINTRESOURCEA(32512)), nullptr)
        << "system cursors pass";

    tarn::win::MenuHandle menu(loadMenu(real(&LoadMenuA), &interception, base, "MAINMENU"));
    ASSERT_TRUE(menu);
    // The menu has one top-level item, and the first entry of its submenu carries the command id
    // 101.
    ASSERT_EQ(GetMenuItemCount(menu.get()), 1);
    EXPECT_EQ(GetMenuItemID(GetSubMenu(menu.get(), 0), 0), 101u);
    EXPECT_EQ(loadMenu(real(&LoadMenuA), &interception, base, "NOMENU"), nullptr);
}

// Committing at an address inside a reserved region drops PAGE_GUARD and commits the whole region.
// Here 0x1000 bytes are requested at the region base, yet VirtualQuery reports all 0x10000 bytes
// committed as PAGE_READWRITE.
TEST_F(InterceptionTest, VirtualAllocDropsTheGuardAndTakesTheWholeRegion)
{
    using Alloc = LPVOID(WINAPI*)(FARPROC, void*, LPVOID, SIZE_T, DWORD, DWORD);
    auto alloc = replacement<Alloc>("VirtualAlloc");
    tarn::win::VirtualMemory region(VirtualAlloc(nullptr, 0x10000, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_TRUE(region);
    EXPECT_EQ(alloc(real(&VirtualAlloc), &interception, region.get(), 0x1000, MEM_COMMIT, PAGE_READWRITE | PAGE_GUARD),
              region.get());
    MEMORY_BASIC_INFORMATION info {};
    VirtualQuery(region.get(), &info, sizeof info);
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_COMMIT));
    EXPECT_EQ(info.RegionSize, 0x10000u);
    EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_READWRITE));

    // Without an address the guard stays.
    tarn::win::VirtualMemory fresh(alloc(real(&VirtualAlloc), &interception, nullptr, 0x1000, MEM_RESERVE | MEM_COMMIT,
                                         PAGE_READWRITE | PAGE_GUARD));
    ASSERT_TRUE(fresh);
    VirtualQuery(fresh.get(), &info, sizeof info);
    // With no address given, the protection is passed on exactly as asked, guard included.
    EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_READWRITE | PAGE_GUARD));
}

// Flushing 16 bytes inside a read-write page leaves that page PAGE_EXECUTE_READWRITE, so the
// replacement changes the protection as well as flushing.
TEST_F(InterceptionTest, FlushInstructionCacheOpensTheRangeForExecution)
{
    using Flush = BOOL(WINAPI*)(FARPROC, void*, HANDLE, LPCVOID, SIZE_T);
    tarn::win::VirtualMemory code(VirtualAlloc(nullptr, 0x1000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_TRUE(code);
    EXPECT_TRUE(replacement<Flush>("FlushInstructionCache")(real(&FlushInstructionCache), &interception,
                                                            GetCurrentProcess(), code.get(), 16));
    MEMORY_BASIC_INFORMATION info {};
    VirtualQuery(code.get(), &info, sizeof info);
    EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_EXECUTE_READWRITE));
}

// Stand-ins for winmm: one device, 0x1234.
MMRESULT WINAPI fakeOpen(LPHWAVEOUT device, UINT, LPCWAVEFORMATEX, DWORD_PTR, DWORD_PTR, DWORD flags)
{
    // A format query only checks the format, so no handle is written back.
    if (!(flags & WAVE_FORMAT_QUERY))
        *device = reinterpret_cast<HWAVEOUT>(0x1234);
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI fakeWrite(HWAVEOUT, LPWAVEHDR, UINT)
{
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI fakeClose(HWAVEOUT)
{
    return MMSYSERR_NOERROR;
}

// waveOutWrite scales samples in place by the volume set through setSound, or writes silence when
// sound is off, but only on devices opened through waveOutOpen and not closed since. Traced from
// the cases: at 0x8000, 16-bit 1000 becomes 500 and 32767 becomes 16383. Unsigned 8-bit samples
// scale around 128, so 255 becomes 191 and 0 becomes 64. 0xFFFF keeps 1000 unchanged. The trailing
// odd byte of a 16-bit buffer is left as it is when scaling but zeroed when silenced. 8-bit
// silence is 0x80.
TEST_F(InterceptionTest, WaveOutputIsScaledByVolumeOrSilenced)
{
    using Open = MMRESULT(WINAPI*)(FARPROC, void*, LPHWAVEOUT, UINT, LPCWAVEFORMATEX, DWORD_PTR, DWORD_PTR, DWORD);
    using Write = MMRESULT(WINAPI*)(FARPROC, void*, HWAVEOUT, LPWAVEHDR, UINT);
    using Close = MMRESULT(WINAPI*)(FARPROC, void*, HWAVEOUT);
    auto open = replacement<Open>("waveOutOpen");
    auto write = replacement<Write>("waveOutWrite");
    auto close = replacement<Close>("waveOutClose");

    auto samples16 = [](std::vector<int16_t> s, uint8_t odd) {
        std::vector<uint8_t> b(s.size() * 2 + 1);
        std::memcpy(b.data(), s.data(), s.size() * 2);
        b.back() = odd;
        return b;
    };
    const struct {
        const char* what;
        WORD bits;
        bool open;
        bool enabled;
        WORD volume;
        std::vector<uint8_t> in, out;
    } cases[] = {
        {"16-bit half", 16, true, true, 0x8000, samples16({1000, -1000, 32767, 0}, 0x7F),
         samples16({500, -500, 16383, 0}, 0x7F)},
        {"16-bit full", 16, true, true, 0xFFFF, samples16({1000, -1000}, 1), samples16({1000, -1000}, 1)},
        {"16-bit off", 16, true, false, 0xFFFF, samples16({1000, -1000}, 1), std::vector<uint8_t>(5, 0)},
        {"8-bit half", 8, true, true, 0x8000, {128, 255, 0, 192}, {128, 191, 64, 160}},
        {"8-bit off", 8, true, false, 0xFFFF, {1, 2, 250}, {0x80, 0x80, 0x80}},
        {"closed device", 16, false, true, 0x8000, samples16({1000}, 0), samples16({1000}, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Mono 22050 Hz PCM, with the byte rate and block alignment derived from the bit depth.
        PCMWAVEFORMAT pcm {{WAVE_FORMAT_PCM, 1, 22050, 22050u * c.bits / 8, static_cast<WORD>(c.bits / 8)}, c.bits};
        HWAVEOUT device = nullptr;
        ASSERT_EQ(open(real(&fakeOpen), &interception, &device, WAVE_MAPPER, reinterpret_cast<LPCWAVEFORMATEX>(&pcm), 0,
                       0, CALLBACK_NULL),
                  MMSYSERR_NOERROR);
        // Closing before the write makes the replacement forget the device, so the write leaves
        // the data as it was.
        if (!c.open)
            close(real(&fakeClose), &interception, device);
        // The sound setting applies to every write that follows.
        interception.setSound(c.enabled, c.volume);
        std::vector<uint8_t> buffer = c.in;
        WAVEHDR header {};
        header.lpData = reinterpret_cast<LPSTR>(buffer.data());
        header.dwBufferLength = static_cast<DWORD>(buffer.size());
        EXPECT_EQ(write(real(&fakeWrite), &interception, device, &header, sizeof header), MMSYSERR_NOERROR);
        EXPECT_EQ(buffer, c.out);
        close(real(&fakeClose), &interception, device);
    }
}

// CreateFileA maps a path under a started memory movie's path prefix to the same relative file
// under the host's base directory. Mixed separators in the path are accepted. A missing file or a
// movie number that has no owner gives an invalid handle, and any other path reaches the real
// CreateFileA unchanged.
TEST_F(InterceptionTest, CreateFileAOpensAMemoryMoviesFilesBesideItsBase)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "tarn_interception_test";
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA((folder + "\\images").c_str(), nullptr);
    {
        tarn::win::FileHandle file(
            CreateFileA((folder + "\\images\\a.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(file);
        DWORD written;
        WriteFile(file.get(), "hello", 5, &written, nullptr);
    }
    tarn::test::FakeHost host;
    host.base = std::wstring(folder.begin(), folder.end());
    tarn::win::ComPtr<IStream> writer;
    // As the first movie started on these movies, it gets number 100. This ties the path below,
    // ending in "\100\", to this host and its base.
    ASSERT_EQ(movies.start(host.window.get(), std::nullopt, writer.put()), S_OK);

    using Create = HANDLE(WINAPI*)(FARPROC, void*, LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
    auto create = replacement<Create>("CreateFileA");
    auto open = [&](const char* path) {
        return tarn::win::FileHandle(create(real(&CreateFileA), &interception, path, GENERIC_READ, FILE_SHARE_READ,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
    };
    tarn::win::FileHandle file = open("Z:\\FromMemory\\D7BAED74924D435D84DB8A1E89E7AE3A\\100\\images/a.txt");
    ASSERT_TRUE(file);
    char text[8] = {};
    DWORD read = 0;
    ReadFile(file.get(), text, sizeof text, &read, nullptr);
    EXPECT_STREQ(text, "hello");
    file.reset();
    EXPECT_FALSE(open("Z:\\FromMemory\\D7BAED74924D435D84DB8A1E89E7AE3A\\100\\images\\missing.txt"));
    // No movie numbered 555 was started, so nothing maps and the open fails.
    EXPECT_FALSE(open("Z:\\FromMemory\\D7BAED74924D435D84DB8A1E89E7AE3A\\555\\images\\a.txt")) << "no owner";
    EXPECT_TRUE(open((folder + "\\images\\a.txt").c_str())) << "other paths pass unchanged";

    DeleteFileA((folder + "\\images\\a.txt").c_str());
    RemoveDirectoryA((folder + "\\images").c_str());
    RemoveDirectoryA(folder.c_str());
}

} // namespace
