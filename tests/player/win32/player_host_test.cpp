// The player library and host with the stand-in control loaded from memory:
// creation, the host messages, the version gates, events and notifications.
#include "player/win32/player_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "player/win32/call_thunk.h"

namespace {

using namespace tarn::player;
using namespace tarn::test;
using tarn::win::ComPtr;
using tarn::win::WindowHandle;

// A resource handler that refuses every request; only its registration count is tested.
HRESULT CALLBACK declineAll(const wchar_t*, IStream**, void*, void*)
{
    return E_FAIL;
}

// Event listener callback: appends each notification code to the std::vector<UINT> passed as user
// data.
void CALLBACK recordCode(HWND, void* user, NMHDR* hdr)
{
    static_cast<std::vector<UINT>*>(user)->push_back(hdr->code);
}

// Default host style; PHS_TRANSPARENT makes the control windowless, as the creation cases check.
constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | PHS_TRANSPARENT;

class PlayerHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = standinLibrary();
        ASSERT_NE(library, nullptr);
    }
    // Replaces any existing host, destroying it, and creates one under the fixture's parent unless
    // parentWindow is given; the id goes in the HMENU argument, which child windows take as their
    // control ID, and shows up in notifications.
    HWND create(DWORD style = kChildStyle, HWND parentWindow = nullptr, int id = 7)
    {
        host.reset(library->createWindow(0, L"", style, 0, 0, 120, 80, parentWindow ? parentWindow : parent.get(),
                                         reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr));
        EXPECT_NE(host.get(), nullptr);
        return host.get();
    }
    void playFromMemory(const std::string& description)
    {
        // The record points into bytes, which stay alive across the send; the host answers 1 when
        // it accepts the movie.
        const std::vector<uint8_t> bytes = movieBytes(description);
        MovieFromMemoryRecord record {bytes.data(), DWORD(bytes.size())};
        ASSERT_EQ(send(host.get(), PHM_PUT_MOVIE_FROM_MEMORY, record), 1);
    }

    // Members are destroyed in reverse order, so the host window goes first, then the library, the
    // parent and finally the transcript.
    Transcript transcript;
    Parent parent;
    std::unique_ptr<PlayerLibrary> library;
    WindowHandle host;
};

// ---- Thunks -------------------------------------------------------------------

int __stdcall withContext(void* context, int a, int b, int c)
{
    // With context 7 and arguments 1, 2, 3 this yields 7000 + 100 + 20 + 3 = 7123, so each digit
    // shows which value landed in which parameter.
    return *static_cast<int*>(context) * 1000 + a * 100 + b * 10 + c;
}

TEST(CallThunk, PutsItsContextFirstAndLeavesTheStackAsTheCallerExpects)
{
    int context = 7;
    CallThunk thunk;
    // The thunk is made from the context and the target; calls through its code reach withContext
    // with the context as first argument.
    ASSERT_TRUE(thunk.make(&context, reinterpret_cast<const void*>(&withContext)));
    // Only five fixed byte positions of the stub are checked; the bytes between them are not
    // compared.
    const auto* code = static_cast<const uint8_t*>(thunk.code());
    EXPECT_EQ(code[0], 0x58);
    EXPECT_EQ(code[1], 0x68);
    EXPECT_EQ(code[6], 0x50);
    EXPECT_EQ(code[7], 0x68);
    EXPECT_EQ(code[12], 0xC3);
    const int args[] = {1, 2, 3};
    int result = 0;
    // A result of 0 shows the added context argument was removed along with the three given ones.
    EXPECT_EQ(tarnCallStdcall(thunk.code(), 3, args, &result), 0) << "three arguments given, three removed";
    EXPECT_EQ(result, 7123);
    MEMORY_BASIC_INFORMATION info {};
    // The page is queried after make() has finished with it.
    ASSERT_TRUE(VirtualQuery(thunk.code(), &info, sizeof info));
    EXPECT_EQ(info.Protect, DWORD(PAGE_EXECUTE_READ)) << "never writable once made";
}

// ---- Library ----------------------------------------------------------------

TEST(PlayerLibrary, RegistersTwoClassesUnderGeneratedNamesAndRefusesAnImageThatIsNoModule)
{
    auto first = standinLibrary();
    auto second = standinLibrary();
    ASSERT_TRUE(first && second);
    // Each library registers its classes under names of its own, so two libraries do not collide.
    EXPECT_NE(first->ansiClassName(), second->ansiClassName());
    // The wide class name is not just the ANSI name widened, so the two are separate
    // registrations.
    EXPECT_NE(first->wideClassName(), std::wstring(first->ansiClassName().begin(), first->ansiClassName().end()));
    WNDCLASSEXA a {};
    a.cbSize = sizeof a;
    // Classes are registered against the executable's module handle.
    ASSERT_TRUE(GetClassInfoExA(GetModuleHandleW(nullptr), first->ansiClassName().c_str(), &a));
    EXPECT_EQ(a.style, UINT(CS_GLOBALCLASS | CS_DBLCLKS));
    EXPECT_EQ(a.hbrBackground, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    WNDCLASSEXW w {};
    w.cbSize = sizeof w;
    ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), first->wideClassName().c_str(), &w));
    EXPECT_EQ(w.lpfnWndProc, a.lpfnWndProc) << "both classes share the one thunk";

    const std::string name = first->ansiClassName();
    first.reset();
    EXPECT_FALSE(GetClassInfoExA(GetModuleHandleW(nullptr), name.c_str(), &a)) << "classes go with the library";

    // AddResourceHandler returns the number of handlers registered before this one: 0, then 1.
    EXPECT_EQ(PlayerLibrary_AddResourceHandler(second.get(), &declineAll, nullptr), 0);
    EXPECT_EQ(PlayerLibrary_AddResourceHandler(second.get(), &declineAll, nullptr), 1) << "the count before it";
    EXPECT_TRUE(PlayerHost_IsTransparentAvailable()) << "a 24-bit display with UpdateLayeredWindow";

    // Only the first two bytes look like a DOS header and the rest is zero, so no library is made
    // from it.
    const uint8_t garbage[64] = {'M', 'Z'};
    EXPECT_EQ(PlayerLibrary_CreateFromMemory(garbage, sizeof garbage), nullptr);
    EXPECT_EQ(PlayerLibrary_CreateFromMemory(nullptr, 0), nullptr);
    // Destroying null returns 0; a real library returns 1, as the registry test shows.
    EXPECT_EQ(PlayerLibrary_Destroy(nullptr), 0);
}

TEST(PlayerLibrary, LoadsTheRegisteredControlsFile)
{
    // The library looks up the control's file through this key's default value.
    const wchar_t* key = L"CLSID\\{D27CDB6E-AE6D-11cf-96B8-444553540000}\\InprocServer32";
    HKEY existing = nullptr;
    // An existing registration is left untouched and the test skipped.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &existing) == ERROR_SUCCESS) {
        RegCloseKey(existing);
        GTEST_SKIP() << "a control is registered in this prefix already; the test leaves it alone";
    }
    EXPECT_EQ(PlayerLibrary_CreateFromRegistered(), nullptr) << "nothing registered";

    HKEY raw = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_WRITE, nullptr, &raw, nullptr), ERROR_SUCCESS);
    const std::wstring path = TARN_STANDIN_DLL;
    // The data size is in bytes and includes the terminator.
    RegSetValueExW(raw, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   DWORD((path.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(raw);
    PlayerLibraryHandle* library = PlayerLibrary_CreateFromRegistered();
    // The key is removed as soon as the library exists, so nothing stays in the registry even if a
    // later assertion fails.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"CLSID\\{D27CDB6E-AE6D-11cf-96B8-444553540000}");
    ASSERT_NE(library, nullptr);

    Transcript transcript;
    // Created without a parent, as a transparent popup.
    WindowHandle host(PlayerLibrary_CreateWindow(library, 0, L"", WS_POPUP | PHS_TRANSPARENT, 0, 0, 50, 50, nullptr,
                                                 nullptr, GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(host);
    EXPECT_FALSE(transcript.ofKind("created").empty()) << "the registered file's control was made";
    host.reset();
    // Destroy returns 1 for a library that existed.
    EXPECT_EQ(PlayerLibrary_Destroy(library), 1);
}

// ---- Creation and tear-down --------------------------------------------------

std::vector<std::string> comCalls(const Transcript& transcript)
{
    std::vector<std::string> out;
    for (const std::string& line : transcript.ofKind("com"))
        if (line != "com\tmember=QueryInterface\tinterface=other")
            out.push_back(line.substr(4));
    return out;
}

struct CreationCase {
    const char* name;
    DWORD style;
    std::vector<std::string> creation; // after the control is made
};

// Runs the fixture once per CreationCase.
class HostCreation : public PlayerHostTest, public ::testing::WithParamInterface<CreationCase> { };

TEST_P(HostCreation, CallsTheControlInTheOrderOfTheCreationSteps)
{
    create(GetParam().style);
    std::vector<std::string> calls = comCalls(transcript);
    const std::vector<std::string> expected = GetParam().creation;
    // Only the first expected.size() calls are compared; any later calls are not checked.
    ASSERT_GE(calls.size(), expected.size()) << ::testing::PrintToString(calls);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + std::ptrdiff_t(expected.size())), expected)
        << ::testing::PrintToString(calls);
    // Exactly one WMode is put: Transparent for the windowless style and Window otherwise.
    EXPECT_EQ(transcript.ofKind("put"),
              std::vector<std::string> {std::string("put\tname=WMode\tvalue=") +
                                        (GetParam().style & PHS_TRANSPARENT ? "Transparent" : "Window")});
    EXPECT_EQ(transcript.ofKind("activate").size(), 1u);
    EXPECT_NE(transcript.ofKind("activate")[0].find(GetParam().style & PHS_TRANSPARENT ? "windowless" : "windowed"),
              std::string::npos);

    // Calls made from here on belong to tear-down, which must match its list exactly and in order.
    const size_t before = calls.size();
    host.reset();
    calls = comCalls(transcript);
    const std::vector<std::string> tearDown = {
        "member=SetAdvise\tsink=null",     "member=Close",
        "member=SetClientSite\tsite=null", "member=QueryInterface\tinterface=IObjectWithSite",
        "member=SetSite\tsite=null",       "member=QueryInterface\tinterface=IConnectionPointContainer",
        "member=FindConnectionPoint",      "member=Unadvise",
    };
    EXPECT_EQ(std::vector<std::string>(calls.begin() + std::ptrdiff_t(before), calls.end()), tearDown);
}

// Steps shared by both modes, in the order the host makes them.
const std::vector<std::string> kCommonSteps = {
    "member=QueryInterface\tinterface=IUnknown", // the class factory's CreateInstance
    "member=QueryInterface\tinterface=IShockwaveFlash",
    "member=put_WMode",
    "member=QueryInterface\tinterface=IConnectionPointContainer",
    "member=FindConnectionPoint",
    "member=Advise",
    "member=QueryInterface\tinterface=IOleObject",
    "member=GetMiscStatus",
    "member=SetClientSite\tsite=set",
    "member=QueryInterface\tinterface=IViewObjectEx",
    "member=SetExtent",
    "member=GetExtent",
    "member=DoVerb\tverb=-5",
};

// Builds a full expected list: the common steps, then the mode's in-place interface query, then
// the remaining steps.
std::vector<std::string> steps(std::vector<std::string> activation, std::vector<std::string> rest)
{
    std::vector<std::string> out = kCommonSteps;
    out.insert(out.end(), activation.begin(), activation.end());
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// The windowless case keeps PHS_TRANSPARENT; the windowed case drops it, queries IOleInPlaceObject
// instead of the windowless interface and finishes by asking for IOleWindow.
INSTANTIATE_TEST_SUITE_P(
    Modes, HostCreation,
    ::testing::Values(
        CreationCase {"Windowless", kChildStyle,
                      steps({"member=QueryInterface\tinterface=IOleInPlaceObjectWindowless"},
                            {"member=QueryInterface\tinterface=IObjectWithSite", "member=SetSite\tsite=set"})},
        CreationCase {"Windowed", WS_CHILD | WS_VISIBLE,
                      steps({"member=QueryInterface\tinterface=IOleInPlaceObject"},
                            {"member=QueryInterface\tinterface=IObjectWithSite", "member=SetSite\tsite=set",
                             "member=QueryInterface\tinterface=IOleWindow"})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerHostTest, WindowedControlGetsItsOwnWindowAsTheHostsChild)
{
    create(WS_CHILD | WS_VISIBLE);
    HWND control = PlayerHost_GetControlWindow(host.get());
    ASSERT_NE(control, nullptr);
    // The control's window is parented to the host window, not to the fixture's parent.
    EXPECT_EQ(GetParent(control), host.get());
    // create() here replaces the windowed host with a windowless one.
    EXPECT_EQ(PlayerHost_GetControlWindow(create()), nullptr) << "a windowless control has none";
}

TEST_F(PlayerHostTest, AWindowWithoutAControlAnswersAsHavingNone)
{
    const std::vector<uint8_t> other = testDll(L"tarn_test_relocated.dll");
    // The relocated test DLL has no class object, so the window below gets no control.
    auto empty = PlayerLibrary::fromMemory(other.data(), other.size());
    ASSERT_NE(empty, nullptr) << "a module without DllGetClassObject still makes a library";
    WindowHandle window(empty->createWindow(0, L"", kChildStyle, 0, 0, 40, 30, parent.get(), nullptr,
                                            GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(window);
    // Starts with a non-null object and S_OK so the test sees both overwritten.
    QueryInterfaceRecord query {IID_IUnknown, reinterpret_cast<void*>(1), S_OK};
    // Without a control the host answers 0, sets E_POINTER and clears the object pointer.
    EXPECT_EQ(send(window.get(), PHM_QUERY_INTERFACE, query), 0);
    EXPECT_EQ(query.result, E_POINTER);
    EXPECT_EQ(query.object, nullptr);
    const uint8_t movie[8] = {};
    MovieFromMemoryRecord put {movie, sizeof movie};
    // Message returns differ: putting a movie and CallFunction answer 0 while Play answers 1; the
    // Play and CallFunction records both hold E_FAIL.
    EXPECT_EQ(send(window.get(), PHM_PUT_MOVIE_FROM_MEMORY, put), 0);
    NoArgumentRecord play {S_OK};
    EXPECT_EQ(send(window.get(), PHM_PLAY, play), 1);
    EXPECT_EQ(play.result, E_FAIL);
    CallFunctionRecord call {nullptr, nullptr, S_OK};
    EXPECT_EQ(send(window.get(), PHM_CALL_FUNCTION, call), 0);
    EXPECT_EQ(call.result, E_FAIL);
    EXPECT_EQ(PlayerHost_PutWMode(window.get(), L"Opaque"), E_FAIL);
    DWORD colour = 0;
    // A null out pointer is rejected before the missing control is.
    EXPECT_EQ(PlayerHost_GetBackgroundColor(window.get(), nullptr), E_POINTER);
    EXPECT_EQ(PlayerHost_GetBackgroundColor(window.get(), &colour), E_FAIL);
}

// ---- Movies -------------------------------------------------------------------

TEST_F(PlayerHostTest, PlaysAMovieFromMemoryAndFromAFile)
{
    create();
    playFromMemory("size 100 50\nbackground #336699\nframe\nscript trace \"from memory\"\nscript stop\n");
    // On failure the whole transcript is printed.
    ASSERT_TRUE(transcript.waitFor("trace\ttext=from memory")) << ::testing::PrintToString(transcript.lines());
    EXPECT_EQ(transcript.ofKind("loaded").size(), 1u);
    // The control reports the movie's declared size of 100 by 50.
    EXPECT_NE(transcript.ofKind("loaded")[0].find("size=100x50"), std::string::npos);

    const std::wstring path = writeMovieFile("host_file.swf", "size 60 40\nframe\nscript trace \"from a file\"\n");
    TextInRecord put {path.c_str(), S_OK};
    EXPECT_EQ(send(host.get(), PHM_PUT_MOVIE_W, put), 1);
    EXPECT_EQ(put.result, S_OK);
    ASSERT_TRUE(transcript.waitFor("trace\ttext=from a file"));
    // A null buffer with length 0 asks only for the length, which counts the terminator.
    TextOutRecord<wchar_t> movie {nullptr, 0, S_OK};
    send(host.get(), PHM_GET_MOVIE_W, movie);
    EXPECT_EQ(movie.length, path.size() + 1);
    DeleteFileW(path.c_str());
}

TEST_F(PlayerHostTest, AFlashCallIsRaisedWideThenAnsiAndTakesTheWideAnswer)
{
    create();
    std::vector<std::string> listened;
    // Answers only the wide notification; the ANSI one that follows gets no answer, yet the script
    // still sees yes.
    parent.onNotify = [&](NMHDR* hdr) {
        if (hdr->code == PHN_FLASHCALL_W) {
            EXPECT_EQ(PlayerHost_SetReturnValue(host.get(), L"<string>yes</string>"), S_OK);
        }
    };
    std::vector<UINT> listenedCodes;
    // The listener is installed through a registered window message, with the record's address in
    // lParam.
    EventListenerRecord listener {&recordCode, &listenedCodes};
    EXPECT_EQ(SendMessageW(host.get(), RegisterWindowMessageA(kSetEventListenerMessage), 0,
                           reinterpret_cast<LPARAM>(&listener)),
              1);
    // The argument text a <b> must arrive XML-escaped in the request below.
    playFromMemory("frame\nscript call js.ask \"a <b>\"\nscript trace \"got ${__answer}\"\nscript stop\n");
    ASSERT_TRUE(transcript.waitFor("trace\ttext=got yes")) << ::testing::PrintToString(transcript.lines());

    const std::wstring request =
        L"<invoke name=\"js.ask\" returntype=\"xml\"><arguments><string>a &lt;b&gt;</string></arguments></invoke>";
    std::vector<Seen> calls;
    for (const Seen& s : parent.seen)
        if (s.code == PHN_FLASHCALL_W || s.code == PHN_FLASHCALL_A)
            calls.push_back(s);
    // Exactly one wide and then one ANSI notification; both carry the same request, compared here
    // as wide text.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].code, PHN_FLASHCALL_W);
    EXPECT_EQ(calls[1].code, PHN_FLASHCALL_A);
    EXPECT_EQ(calls[0].text1, request);
    EXPECT_EQ(calls[1].text1, request);
    EXPECT_EQ(calls[0].from, host.get());
    // 7 is the id create() passed as the control ID.
    EXPECT_EQ(calls[0].id, 7u);
    // The control received the wide answer as XML and decoded it to yes.
    EXPECT_TRUE(transcript.contains("answer\txml=<string>yes</string>\tvalue=yes"));
    std::vector<UINT> listenedCalls;
    for (UINT c : listenedCodes)
        if (c == PHN_FLASHCALL_W || c == PHN_FLASHCALL_A)
            listenedCalls.push_back(c);
    EXPECT_EQ(listenedCalls, (std::vector<UINT> {PHN_FLASHCALL_W, PHN_FLASHCALL_A})) << "the listener hears both too";

    ReturnValueRecord<char> outside {"<string>late</string>", S_OK};
    EXPECT_EQ(send(host.get(), PHM_SET_RETURN_VALUE_A, outside), 1) << "passed on; the control refuses it";
    EXPECT_EQ(outside.result, E_FAIL);
}

TEST_F(PlayerHostTest, GetVariableGivesTheLengthFirstThenTheValue)
{
    create();
    playFromMemory("frame\nscript set greeting \"hello\"\nscript stop\n");
    ASSERT_TRUE(transcript.waitForKind("stop"));

    // A null buffer asks only for the length: 6, for hello plus its terminator.
    TargetTextOutRecord<wchar_t> ask {L"greeting", 0, nullptr, 0, S_OK};
    EXPECT_EQ(send(host.get(), PHM_GETVARIABLE_W, ask), 1);
    EXPECT_EQ(ask.result, S_OK);
    EXPECT_EQ(ask.length, 6u);
    // Filled with # so that characters left unwritten stay visible.
    std::wstring buffer(ask.length, L'#');
    TargetTextOutRecord<wchar_t> get {L"greeting", 0, buffer.data(), ask.length, S_OK};
    send(host.get(), PHM_GETVARIABLE_W, get);
    EXPECT_EQ(get.result, S_OK);
    EXPECT_EQ(std::wstring(buffer.c_str()), L"hello");

    // The ANSI call writes into an 8-byte buffer and reports the same length, 6.
    char ansi[8];
    TargetTextOutRecord<char> getA {"greeting", 0, ansi, sizeof ansi, S_OK};
    send(host.get(), PHM_GETVARIABLE_A, getA);
    EXPECT_EQ(getA.length, 6u);
    EXPECT_STREQ(ansi, "hello");

    wchar_t absent[4] = {L'#', L'#', L'#', L'#'};
    // An unset variable reads as S_OK with length 1, and only a terminator is written.
    TargetTextOutRecord<wchar_t> none {L"nothing", 0, absent, 4, S_OK};
    send(host.get(), PHM_GETVARIABLE_W, none);
    EXPECT_EQ(none.result, S_OK);
    EXPECT_EQ(none.length, 1u) << "an absent value reads as empty";
    EXPECT_EQ(absent[0], L'\0');

    wchar_t small[3] = {L'#', L'#', L'#'};
    // 3 characters are too few for 6, so the host reports ERROR_INSUFFICIENT_BUFFER along with the
    // needed length.
    TargetTextOutRecord<wchar_t> tooSmall {L"greeting", 0, small, 3, S_OK};
    send(host.get(), PHM_GETVARIABLE_W, tooSmall);
    EXPECT_EQ(tooSmall.result, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(tooSmall.length, 6u);
    EXPECT_EQ(small[0], L'#') << "nothing is written past what the caller said it has";
}

TEST_F(PlayerHostTest, CallFunctionCopiesAsManyCharactersAsTheLengthAllows)
{
    create();
    playFromMemory("frame\nscript callback echo \"<string>$1!</string>\"\nscript stop\n");
    ASSERT_TRUE(transcript.waitForKind("stop"));
    const wchar_t* request =
        L"<invoke name=\"echo\" returntype=\"xml\"><arguments><string>hi</string></arguments></invoke>";
    const std::wstring response = L"<string>hi!</string>";

    // A null buffer returns the needed length: 20 characters of response plus the terminator gives
    // 21.
    DWORD length = 0;
    EXPECT_EQ(PlayerHost_CallFunction(host.get(), request, nullptr, &length), S_OK);
    EXPECT_EQ(length, response.size() + 1);

    std::wstring buffer(32, L'#');
    // With length 5 the host copies five characters and writes no terminator, so the sixth #
    // stays.
    length = 5;
    EXPECT_EQ(PlayerHost_CallFunction(host.get(), request, buffer.data(), &length), S_OK);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(buffer.substr(0, 6), L"<stri#") << "exactly five characters, no terminator";

    // A 32-character buffer takes the whole response, and the length comes back as 21.
    length = DWORD(buffer.size());
    EXPECT_EQ(PlayerHost_CallFunction(host.get(), request, buffer.data(), &length), S_OK);
    EXPECT_EQ(length, response.size() + 1);
    EXPECT_EQ(std::wstring(buffer.c_str()), response);

    EXPECT_EQ(PlayerHost_CallFunction(host.get(), request, buffer.data(), nullptr), E_POINTER)
        << "a buffer of unknown size is not written";
    length = 0;
    // An invoke of a function the movie never registered fails with E_FAIL.
    EXPECT_EQ(PlayerHost_CallFunction(host.get(), L"<invoke name=\"nobody\"><arguments/></invoke>", nullptr, &length),
              E_FAIL);
}

// ---- Version gates ------------------------------------------------------------

// A control-operation message with the record of its kind; run() returns the
// record's result and what SendMessage returned.
struct GateProbe {
    const char* name;
    std::function<std::pair<HRESULT, LRESULT>(HWND)> run;
};

// The record is taken by value, so each run starts from a fresh copy.
template <typename Record> std::pair<HRESULT, LRESULT> probe(HWND host, UINT message, Record record)
{
    // Seeds S_OK so that any other result in the record came from the host or the control.
    record.result = S_OK;
    LRESULT returned = send(host, message, record);
    return {record.result, returned};
}

const std::vector<GateProbe>& gateProbes()
{
    // Built once and shared by every instantiation; its order must match the letters in each
    // GateCase.
    static const std::vector<GateProbe> probes = {
        {"Play", [](HWND h) { return probe(h, PHM_PLAY, NoArgumentRecord {}); }},
        {"TStopPlay",
         [](HWND h) {
             return probe(h, PHM_TSTOPPLAY_W, TargetRecord<wchar_t> {L"/", 0, S_OK});
         }},
        {"GetWMode",
         [](HWND h) {
             return probe(h, PHM_GET_WMODE_A, TextOutRecord<char> {nullptr, 0, S_OK});
         }},
        {"SetVariable",
         [](HWND h) {
             return probe(h, PHM_SETVARIABLE_W, TargetTextRecord<wchar_t> {L"v", 0, L"1", 0, S_OK});
         }},
        {"TGetPropertyNum",
         [](HWND h) {
             return probe(h, PHM_TGETPROPERTYNUM_W, PropertyNumberRecord<wchar_t> {L"/", 0, 0, 0, S_OK});
         }},
        {"TGetPropertyAsNumber",
         [](HWND h) {
             return probe(h, PHM_TGETPROPERTYASNUMBER_W, PropertyNumberRecord<wchar_t> {L"/", 0, 0, 0, S_OK});
         }},
        {"GetSWRemote",
         [](HWND h) {
             return probe(h, PHM_GET_SWREMOTE_W, TextOutRecord<wchar_t> {nullptr, 0, S_OK});
         }},
        {"PutV5Property",
         [](HWND h) {
             return probe(h, PHM_PUT_V5PROPERTY_W, TextInRecord {L"x", S_OK});
         }},
        {"GetFlashVars",
         [](HWND h) {
             return probe(h, PHM_GET_FLASHVARS_W, TextOutRecord<wchar_t> {nullptr, 0, S_OK});
         }},
        {"PutMovieData",
         [](HWND h) {
             return probe(h, PHM_PUT_MOVIEDATA_A, TextInRecordT<char> {"d", S_OK});
         }},
        {"CallFunction",
         [](HWND h) {
             // The request is a BSTR that stays alive until probe returns.
             const tarn::win::BString request =
                 tarn::win::BString::copy(L"<invoke name=\"none\"><arguments/></invoke>");
             return probe(h, PHM_CALL_FUNCTION, CallFunctionRecord {request.get(), nullptr, S_OK});
         }},
        {"SetReturnValue",
         [](HWND h) {
             return probe(h, PHM_SET_RETURN_VALUE_W, ReturnValueRecord<wchar_t> {L"", S_OK});
         }},
    };
    return probes;
}

struct GateCase {
    int major;
    // One letter per probe, in gateProbes() order: 'y' performed (the record
    // holds the control's S_OK), 'f' left E_FAIL, 'n' E_NOTIMPL and not called,
    // 'c' called (returns 1) with the control's own refusal.
    const char* expected;
};

class VersionGates : public PlayerHostTest, public ::testing::WithParamInterface<GateCase> { };

TEST_P(VersionGates, EachOperationActsOnlyForTheMajorsThatHaveIt)
{
    // Constructed before create(), so the control is made at this major and keeps it for the whole
    // test.
    StandinMajor major(GetParam().major);
    create();
    const std::string expected = GetParam().expected;
    // One letter per probe; a length mismatch stops the test.
    ASSERT_EQ(expected.size(), gateProbes().size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto [result, returned] = gateProbes()[i].run(host.get());
        SCOPED_TRACE(std::string(gateProbes()[i].name) + " at major " + std::to_string(GetParam().major));
        // Letters match probes by position; for major 3, yyyfffffffnn means Play, TStopPlay and
        // GetWMode act, the next seven leave E_FAIL, and CallFunction and SetReturnValue give
        // E_NOTIMPL.
        switch (expected[i]) {
        case 'y':
            EXPECT_EQ(result, S_OK);
            EXPECT_EQ(returned, 1);
            break;
        case 'f':
            EXPECT_EQ(result, E_FAIL);
            EXPECT_EQ(returned, 1);
            break;
        case 'n':
            EXPECT_EQ(result, E_NOTIMPL);
            EXPECT_EQ(returned, 0);
            break;
        // The host passes the call on, and the control's own HRESULT is some failure.
        case 'c':
            EXPECT_EQ(returned, 1);
            EXPECT_TRUE(FAILED(result));
            break;
        }
    }
}

//                           Play TStop WMode SetVar TGetPN TGetPAN SWRem V5 FVars MData Call Ret
INSTANTIATE_TEST_SUITE_P(Majors, VersionGates,
                         ::testing::Values(GateCase {3, "yyyfffffffnn"}, GateCase {4, "yyyyyfyfffnn"},
                                           GateCase {5, "yyyyyfyyffnn"}, GateCase {6, "yyyyyfffffnn"},
                                           GateCase {7, "yyyyyyyfyynn"}, GateCase {8, "yyyyyyyfyycc"},
                                           GateCase {10, "yyyyyyyfyycc"}),
                         [](const auto& info) { return "Major" + std::to_string(info.param.major); });

// Every property reaches its own member: what one message puts, its partner
// reads back, for ANSI puts read wide and wide puts read in ANSI.
struct PropertyCase {
    const char* name;
    UINT put; // the ANSI message of a text property, or the number message
    UINT get;
    // True for a text property with A and W messages, false for a number property with a single
    // put and get pair.
    bool text;
    int major;
};

class PropertyRoundTrip : public PlayerHostTest, public ::testing::WithParamInterface<PropertyCase> { };

TEST_P(PropertyRoundTrip, WhatIsPutReadsBack)
{
    const PropertyCase& c = GetParam();
    StandinMajor major(c.major);
    create();
    if (!c.text) {
        // E_FAIL is seeded so an untouched record fails the check.
        NumberRecord put {1, E_FAIL};
        send(host.get(), c.put, put);
        EXPECT_EQ(put.result, S_OK);
        NumberRecord get {0, E_FAIL};
        send(host.get(), c.get, get);
        EXPECT_EQ(get.result, S_OK);
        EXPECT_TRUE(get.value == 1 || get.value == -1) << get.value << " (VARIANT_TRUE counts as set)";
        NumberRecord put0 {0, E_FAIL};
        send(host.get(), c.put, put0);
        send(host.get(), c.get, get);
        // Putting 0 must clear the value again, so a get that ignores the put is caught.
        EXPECT_EQ(get.value, 0);
        return;
    }
    TextInRecordT<char> putA {"ansi value", E_FAIL};
    send(host.get(), c.put, putA);
    EXPECT_EQ(putA.result, S_OK);
    wchar_t wide[32];
    TextOutRecord<wchar_t> getW {wide, 32, E_FAIL};
    // c.get + 1 and c.put + 1 rely on each wide message numbering one above its ANSI partner.
    send(host.get(), c.get + 1, getW);
    EXPECT_EQ(getW.result, S_OK);
    EXPECT_EQ(std::wstring(wide), L"ansi value");

    TextInRecord putW {L"wide value", E_FAIL};
    send(host.get(), c.put + 1, putW);
    EXPECT_EQ(putW.result, S_OK);
    char ansi[32];
    TextOutRecord<char> getA {ansi, 32, E_FAIL};
    send(host.get(), c.get, getA);
    EXPECT_EQ(getA.result, S_OK);
    EXPECT_STREQ(ansi, "wide value");
    // 11 is the ten characters of wide value plus the terminator.
    EXPECT_EQ(getA.length, 11u);
}

// Most cases run at major 10; SWRemoteMajor4, V5Property, AllowScriptAccess and AlignMode run at
// majors 4, 5, 7 and 3.
INSTANTIATE_TEST_SUITE_P(
    Properties, PropertyRoundTrip,
    ::testing::Values(PropertyCase {"WMode", PHM_PUT_WMODE_A, PHM_GET_WMODE_A, true, 10},
                      PropertyCase {"SAlign", PHM_PUT_SALIGN_A, PHM_GET_SALIGN_A, true, 10},
                      PropertyCase {"Base", PHM_PUT_BASE_A, PHM_GET_BASE_A, true, 10},
                      PropertyCase {"Scale", PHM_PUT_SCALE_A, PHM_GET_SCALE_A, true, 10},
                      PropertyCase {"BGColor", PHM_PUT_BGCOLOR_A, PHM_GET_BGCOLOR_A, true, 10},
                      PropertyCase {"Quality2", PHM_PUT_QUALITY2_A, PHM_GET_QUALITY2_A, true, 10},
                      PropertyCase {"SWRemote", PHM_PUT_SWREMOTE_A, PHM_GET_SWREMOTE_A, true, 10},
                      PropertyCase {"SWRemoteMajor4", PHM_PUT_SWREMOTE_A, PHM_GET_SWREMOTE_A, true, 4},
                      PropertyCase {"V5Property", PHM_PUT_V5PROPERTY_A, PHM_GET_V5PROPERTY_A, true, 5},
                      PropertyCase {"FlashVars", PHM_PUT_FLASHVARS_A, PHM_GET_FLASHVARS_A, true, 10},
                      PropertyCase {"AllowScriptAccess", PHM_PUT_ALLOWSCRIPTACCESS_A, PHM_GET_ALLOWSCRIPTACCESS_A, true,
                                    7},
                      PropertyCase {"MovieData", PHM_PUT_MOVIEDATA_A, PHM_GET_MOVIEDATA_A, true, 10},
                      PropertyCase {"Quality", PHM_PUT_QUALITY, PHM_GET_QUALITY, false, 10},
                      PropertyCase {"ScaleMode", PHM_PUT_SCALEMODE, PHM_GET_SCALEMODE, false, 10},
                      PropertyCase {"AlignMode", PHM_PUT_ALIGNMODE, PHM_GET_ALIGNMODE, false, 3},
                      PropertyCase {"Loop", PHM_PUT_LOOP, PHM_GET_LOOP, false, 10},
                      PropertyCase {"Menu", PHM_PUT_MENU, PHM_GET_MENU, false, 10},
                      PropertyCase {"DeviceFont", PHM_PUT_DEVICEFONT, PHM_GET_DEVICEFONT, false, 10},
                      PropertyCase {"EmbedMovie", PHM_PUT_EMBEDMOVIE, PHM_GET_EMBEDMOVIE, false, 10}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Events -------------------------------------------------------------------

TEST_F(PlayerHostTest, EventDispatchKnowsFourEventsByExactName)
{
    create();
    // of() finds the host object behind a host window handle.
    PlayerHost* object = PlayerHost::of(host.get());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(PlayerHost::of(host.get()), object) << "the same host every time";
    ComPtr<IDispatch> events;
    // The events interface is reached through the site's own QueryInterface.
    ASSERT_EQ(object->QueryInterface(DIID_IShockwaveFlashEvents, events.putVoid()), S_OK);

    struct NameCase {
        const wchar_t* name;
        HRESULT result;
        DISPID id;
    };
    // Name lookup is exact and case-sensitive: fscommand and FSCommand2 are unknown names.
    for (const NameCase& c : {NameCase {L"OnReadyStateChange", S_OK, -609}, NameCase {L"OnProgress", S_OK, 1958},
                              NameCase {L"FSCommand", S_OK, 150}, NameCase {L"fscommand", DISP_E_UNKNOWNNAME, -1},
                              NameCase {L"FSCommand2", DISP_E_UNKNOWNNAME, -1}}) {
        LPOLESTR name = const_cast<LPOLESTR>(c.name);
        DISPID id = 0;
        EXPECT_EQ(events->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), c.result) << tarn::test::utf8(c.name);
        if (c.result == S_OK) {
            EXPECT_EQ(id, c.id);
        }
    }

    // Cleared so only the notifications raised by these Invokes are counted.
    parent.seen.clear();
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    const tarn::win::BString quit = tarn::win::BString::copy(L"quit");
    args[1].vt = VT_BSTR;
    args[1].bstrVal = quit.get(); // the first argument stands last
    args[0].vt = VT_BSTR;
    // A null BSTR stands for an absent argument.
    args[0].bstrVal = nullptr;
    DISPPARAMS params {args, nullptr, 2, 0};
    EXPECT_EQ(events->Invoke(150, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    VARIANT progress;
    VariantInit(&progress);
    progress.vt = VT_I4;
    progress.lVal = 42;
    DISPPARAMS one {&progress, nullptr, 1, 0};
    EXPECT_EQ(events->Invoke(1958, IID_NULL, 0, DISPATCH_METHOD, &one, nullptr, nullptr, nullptr), S_OK);
    progress.lVal = 4;
    EXPECT_EQ(events->Invoke(-609, IID_NULL, 0, DISPATCH_METHOD, &one, nullptr, nullptr, nullptr), S_OK);
    // A DISPID the dispatcher does not know is answered with DISP_E_MEMBERNOTFOUND and raises
    // nothing.
    EXPECT_EQ(events->Invoke(151, IID_NULL, 0, DISPATCH_METHOD, &one, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);

    // FSCommand is raised wide then ANSI; progress and ready-state each raise one notification
    // carrying the number.
    ASSERT_EQ(parent.codes(),
              (std::vector<UINT> {PHN_FSCOMMAND_W, PHN_FSCOMMAND_A, PHN_ONPROGRESS, PHN_ONREADYSTATECHANGE}));
    EXPECT_EQ(parent.seen[0].text1, L"quit");
    EXPECT_EQ(parent.seen[0].text2, L"") << "an absent argument is an empty text";
    EXPECT_EQ(parent.seen[1].text1, L"quit");
    EXPECT_EQ(parent.seen[1].text2, L"");
    EXPECT_EQ(parent.seen[2].number, 42);
    EXPECT_EQ(parent.seen[3].number, 4);
}

TEST_F(PlayerHostTest, TheSiteAnswersTheInterfacesAContainerOffersAndNoOthers)
{
    create();
    PlayerHost* site = PlayerHost::of(host.get());
    ASSERT_NE(site, nullptr);
    // Each offered interface must lead back to the same IUnknown, as COM identity requires.
    const IID offered[] = {IID_IUnknown,
                           IID_IOleClientSite,
                           IID_IOleInPlaceSite,
                           IID_IOleInPlaceSiteEx,
                           IID_IOleInPlaceSiteWindowless,
                           IID_IOleWindow,
                           IID_IOleControlSite,
                           IID_IOleContainer,
                           IID_IOleInPlaceFrame,
                           IID_IObjectWithSite,
                           IID_IDispatch,
                           DIID_IShockwaveFlashEvents};
    ComPtr<IUnknown> identity;
    ASSERT_EQ(site->QueryInterface(IID_IUnknown, identity.putVoid()), S_OK);
    for (const IID& iid : offered) {
        ComPtr<IUnknown> object, back;
        EXPECT_EQ(site->QueryInterface(iid, object.putVoid()), S_OK);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->QueryInterface(IID_IUnknown, back.putVoid()), S_OK);
        EXPECT_EQ(back.get(), identity.get()) << "one identity";
    }
    // These are the control's interfaces, which the site does not offer.
    for (const IID& iid : {IID_IOleObject, IID_IShockwaveFlash, IID_IViewObject, IID_IOleInPlaceObject}) {
        // Pre-filled with a non-null value so the test sees it cleared on refusal.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(site->QueryInterface(iid, &object), E_NOINTERFACE);
        EXPECT_EQ(object, nullptr);
    }

    // PHM_QUERY_INTERFACE reaches the control's interfaces instead, answering 0 with S_OK in the
    // record.
    QueryInterfaceRecord query {IID_IOleObject, nullptr, E_FAIL};
    EXPECT_EQ(send(host.get(), PHM_QUERY_INTERFACE, query), 0);
    EXPECT_EQ(query.result, S_OK);
    ASSERT_NE(query.object, nullptr);
    // Adopting the returned reference releases it when the temporary goes away.
    ComPtr<IOleObject>::adopt(static_cast<IOleObject*>(query.object));
}

TEST_F(PlayerHostTest, HandledSetByOneReceiverIsSeenByTheLaterOnesAndTheSender)
{
    create();
    // Marks the ANSI request handled when the parent receives it.
    parent.onNotify = [](NMHDR* hdr) {
        if (hdr->code == PHN_LOAD_EXTERNAL_RESOURCE_A)
            reinterpret_cast<ExternalResourceNotification<char>*>(hdr)->handled = 1;
    };
    const tarn::win::BString url = tarn::win::BString::copy(L"images/a.jpg");
    ExternalResourceRecord record {url.get(), "images/a.jpg", nullptr, 0};
    EXPECT_EQ(SendMessageW(host.get(), RegisterWindowMessageA(kExternalResourceMessage), 0,
                           reinterpret_cast<LPARAM>(&record)),
              1);
    EXPECT_EQ(record.handled, 1);
    std::vector<Seen> seen;
    for (const Seen& s : parent.seen)
        if (s.code >= PHN_LOAD_EXTERNAL_RESOURCE_W && s.code <= PHN_LOAD_EXTERNAL_RESOURCE_NOTIFY_A)
            seen.push_back(s);
    ASSERT_EQ(seen.size(), 4u);
    // The order is notify A, request A, notify W, request W; each notification is recorded before
    // the parent changes it, so the A request shows 0 and the later W request already carries the
    // 1.
    EXPECT_EQ(seen[0].code, PHN_LOAD_EXTERNAL_RESOURCE_NOTIFY_A);
    EXPECT_EQ(seen[1].code, PHN_LOAD_EXTERNAL_RESOURCE_A);
    EXPECT_EQ(seen[1].handled, 0);
    EXPECT_EQ(seen[2].code, PHN_LOAD_EXTERNAL_RESOURCE_NOTIFY_W);
    EXPECT_EQ(seen[3].code, PHN_LOAD_EXTERNAL_RESOURCE_W);
    EXPECT_EQ(seen[3].handled, 1);
    for (const Seen& s : seen)
        EXPECT_EQ(s.text1, L"images/a.jpg");
}

TEST_F(PlayerHostTest, AHostWithoutAParentStillCallsItsListener)
{
    // No parent window, so the listener is the only receiver of notifications.
    host.reset(library->createWindow(0, L"", WS_POPUP | PHS_TRANSPARENT, 0, 0, 50, 50, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(host);
    std::vector<UINT> heard;
    EventListenerRecord listener {&recordCode, &heard};
    const UINT install = RegisterWindowMessageA(kSetEventListenerMessage);
    SendMessageW(host.get(), install, 0, reinterpret_cast<LPARAM>(&listener));
    ExternalResourceRecord record {nullptr, nullptr, nullptr, 0};
    const UINT external = RegisterWindowMessageA(kExternalResourceMessage);
    SendMessageW(host.get(), external, 0, reinterpret_cast<LPARAM>(&record));
    // The listener hears all four external-resource notifications.
    EXPECT_EQ(heard.size(), 4u);
    // A null callback removes the listener.
    EventListenerRecord none {nullptr, nullptr};
    SendMessageW(host.get(), install, 0, reinterpret_cast<LPARAM>(&none));
    SendMessageW(host.get(), external, 0, reinterpret_cast<LPARAM>(&record));
    EXPECT_EQ(heard.size(), 4u) << "a removed listener hears nothing";
}

// ---- Input --------------------------------------------------------------------

TEST_F(PlayerHostTest, RightClicksReachAWindowlessControlOnlyWithTheContextMenuOn)
{
    create();
    // A point inside the 120 by 80 host.
    const LPARAM inside = MAKELPARAM(60, 40);
    // With the context menu off, the host keeps the right-button release from the windowless
    // control.
    SendMessageW(host.get(), WM_RBUTTONUP, 0, inside);
    SendMessageW(host.get(), WM_LBUTTONDOWN, 0, inside);
    const std::string right = "mouse\tmessage=" + std::to_string(WM_RBUTTONUP) + "\tx=60\ty=40";
    const std::string left = "mouse\tmessage=" + std::to_string(WM_LBUTTONDOWN) + "\tx=60\ty=40";
    EXPECT_FALSE(transcript.contains(right));
    EXPECT_TRUE(transcript.contains(left)) << "other clicks are the control's";

    // Turning the context menu on lets right clicks through; reading it back gives 1.
    ContextMenuRecord enable {1};
    EXPECT_EQ(send(host.get(), PHM_ENABLE_CONTEXT_MENU, enable), 1);
    ContextMenuRecord read {0};
    send(host.get(), PHM_IS_CONTEXT_MENU_ENABLED, read);
    EXPECT_EQ(read.enabled, 1);
    SendMessageW(host.get(), WM_RBUTTONUP, 0, inside);
    EXPECT_TRUE(transcript.contains(right));
}

TEST_F(PlayerHostTest, TheWindowedControlsOwnWindowKeepsRightClicksWhileTheContextMenuIsOff)
{
    create(WS_CHILD | WS_VISIBLE);
    HWND control = PlayerHost_GetControlWindow(host.get());
    ASSERT_NE(control, nullptr);
    const std::string right = "mouse\tmessage=" + std::to_string(WM_RBUTTONUP) + "\tx=5\ty=6";
    // Sent straight to the control's own window rather than to the host.
    SendMessageW(control, WM_RBUTTONUP, 0, MAKELPARAM(5, 6));
    EXPECT_FALSE(transcript.contains(right));
    ContextMenuRecord enable {1};
    send(host.get(), PHM_ENABLE_CONTEXT_MENU, enable);
    SendMessageW(control, WM_RBUTTONUP, 0, MAKELPARAM(5, 6));
    EXPECT_TRUE(transcript.contains(right));
}

TEST_F(PlayerHostTest, TheFirstFocusActivatesTheControlsInterfaceOnce)
{
    create();
    EXPECT_TRUE(transcript.ofKind("ui-activate").empty());
    // Focus goes to the host, away and back; the control's interface is activated only on the
    // first.
    SetFocus(host.get());
    SetFocus(parent.get());
    SetFocus(host.get());
    EXPECT_EQ(transcript.ofKind("ui-activate").size(), 1u);
}

// Counts the keys that reach the host window's procedure.
LRESULT CALLBACK countKeys(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The procedure to chain to, set by the WM_NULL handshake below.
    static WNDPROC previous = nullptr;
    // A WM_NULL carrying 0xC0DE in wParam hands over the previous procedure in lParam instead of
    // being passed on.
    if (message == WM_NULL && wParam == 0xC0DE) {
        previous = reinterpret_cast<WNDPROC>(lParam);
        return 0;
    }
    if (message == WM_KEYDOWN)
        SetPropW(window, L"keys", HANDLE(UINT_PTR(GetPropW(window, L"keys")) + 1));
    return CallWindowProcW(previous, window, message, wParam, lParam);
}

TEST_F(PlayerHostTest, KeysGoToTheControlsAcceleratorsWhileTheHostHasTheFocus)
{
    create();
    const std::string f12 = "accelerator\tmessage=" + std::to_string(WM_KEYDOWN) + "\tkey=" + std::to_string(VK_F12);
    SetFocus(parent.get());
    // Posted, not sent, so the key goes through the message pump that pumpFor runs.
    PostMessageW(host.get(), WM_KEYDOWN, VK_F12, 0);
    pumpFor(50);
    EXPECT_TRUE(transcript.ofKind("accelerator").empty()) << "not while another window has the focus";

    auto previous =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(host.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&countKeys)));
    countKeys(host.get(), WM_NULL, 0xC0DE, reinterpret_cast<LPARAM>(previous));
    SetFocus(host.get());
    PostMessageW(host.get(), WM_KEYDOWN, VK_F12, 0);
    PostMessageW(host.get(), WM_KEYDOWN, 'A', 0);
    pumpFor(50);
    EXPECT_TRUE(transcript.contains(f12));
    EXPECT_EQ(UINT_PTR(GetPropW(host.get(), L"keys")), 1u) << "the taken key is not dispatched, the other one is";
    // Restores the host's procedure and removes the counter property before the window is
    // destroyed.
    SetWindowLongPtrW(host.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    RemovePropW(host.get(), L"keys");
}

TEST_F(PlayerHostTest, AMovieWrittenIntoTheStreamPlays)
{
    create();
    // The host hands back an IStream for the caller to write the movie into.
    StreamRecord record {nullptr};
    ASSERT_EQ(send(host.get(), PHM_PUT_MOVIE_USING_STREAM, record), 1);
    ASSERT_NE(record.stream, nullptr);
    // Adopting takes over the reference the host returned.
    ComPtr<IStream> stream = ComPtr<IStream>::adopt(record.stream);
    const std::vector<uint8_t> bytes = movieBytes("frame\nscript trace \"streamed\"\n");
    EXPECT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), nullptr), S_OK);
    // The stream is released before waiting, so the trace is checked with the stream already
    // closed.
    stream.reset();
    EXPECT_TRUE(transcript.waitFor("trace\ttext=streamed")) << ::testing::PrintToString(transcript.lines());

    const std::vector<uint8_t> layer = movieBytes("frame\nscript trace \"layer two\"\n");
    // Loads a second movie from memory into layer 2.
    LayerFromMemoryRecord load {2, layer.data(), DWORD(layer.size())};
    EXPECT_EQ(send(host.get(), PHM_LOAD_MOVIE_FROM_MEMORY, load), 1);
    EXPECT_TRUE(transcript.waitFor("trace\ttext=layer two"));
}

TEST_F(PlayerHostTest, DialogKeysAndBackgroundErasing)
{
    create(kChildStyle | PHS_WANTALLKEYS);
    // PHS_WANTALLKEYS makes the host ask dialogs for all keys.
    EXPECT_EQ(SendMessageW(host.get(), WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
    // create() replaces the host here, so the next line checks a host without PHS_WANTALLKEYS.
    EXPECT_EQ(SendMessageW(create(kChildStyle), WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS, 0);
    // The host reports the background as erased.
    EXPECT_EQ(SendMessageW(host.get(), WM_ERASEBKGND, 0, 0), 1);
}

} // namespace
