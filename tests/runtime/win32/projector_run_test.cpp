// tarn.exe run as a process, as a user starts a projector: start-up and its
// failures, the run folder, movie calls, old movies through the bootstrap
// movie, a second form, and the Application class.
#include <gtest/gtest.h>

#include <windows.h>

#include "runtime/win32/projector_run.h"

namespace {

using namespace tarn::test::runtime;
using tarn::test::readFile;
using tarn::win::FileHandle;

// With no form there is no main form to close: the projector runs until
// WM_QUIT, returns its exit code (0) and removes its run folder.
TEST_F(ProjectorRun, WithoutFormsRunsUntilQuitAndCleansUp)
{
    tarn::ProjectSettings settings;
    settings.title = u"No forms";
    Process p = start(projector(bin() + L"\\noforms.exe", settings));
    ASSERT_TRUE(p.process);
    ASSERT_TRUE(waitForRunFolder(p)) << "no run folder appeared under the temporary folder";
    // Still running: nothing but WM_QUIT ends it.
    ::Sleep(300);
    ASSERT_EQ(::WaitForSingleObject(p.process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

    postQuit(p);
    EXPECT_EQ(p.wait(), std::optional<DWORD>(0));
    EXPECT_TRUE(runFolders(temp()).empty());
}

// A plain runtime with the block in "~~~~,~t3.exe" in its working directory
// runs as if the block were its own.
TEST_F(ProjectorRun, UsesTheFallbackFileInTheWorkingDirectory)
{
    tarn::ProjectSettings settings;
    settings.title = u"Fallback";
    projector(work() + L"\\~~~~,~t3.exe", settings);
    Process p = start(copyRuntime(bin() + L"\\tarn.exe"));
    ASSERT_TRUE(p.process);
    ASSERT_TRUE(waitForRunFolder(p)) << "the block in the fallback file was not used";
    postQuit(p);
    EXPECT_EQ(p.wait(), std::optional<DWORD>(0));
    EXPECT_TRUE(runFolders(temp()).empty());
}

BOOL CALLBACK firstLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD found, LONG_PTR out)
{
    *reinterpret_cast<LANGID*>(out) = found;
    return FALSE;
}

// Replaces the control module (BIN/135) of the runtime at path with bytes
// that are no module; false when the resource cannot be rewritten here.
bool breakControlModule(const std::wstring& path)
{
    LANGID language = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
    {
        tarn::win::ModuleHandle image(::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        if (!image)
            return false;
        ::EnumResourceLanguagesW(image.get(), L"BIN", MAKEINTRESOURCEW(135), firstLanguage,
                                 reinterpret_cast<LONG_PTR>(&language));
    }
    HANDLE update = ::BeginUpdateResourceW(path.c_str(), FALSE);
    if (!update)
        return false;
    char garbage[] = "MZ but nothing of a module";
    if (!::UpdateResourceW(update, L"BIN", MAKEINTRESOURCEW(135), language, garbage, sizeof garbage)) {
        ::EndUpdateResourceW(update, TRUE);
        return false;
    }
    if (!::EndUpdateResourceW(update, FALSE))
        return false;
    tarn::win::ModuleHandle image(::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    HRSRC info = image ? ::FindResourceW(image.get(), MAKEINTRESOURCEW(135), L"BIN") : nullptr;
    return info && ::SizeofResource(image.get(), info) == sizeof garbage;
}

// Start-ups that fail end with -1, silently, and leave no run folder: before
// the folder is made (no block anywhere; a control module that does not load)
// and after it was made and filled with an extension module (a form whose
// movie is empty, so nothing can be played). The password's refusals are
// the application shell's tests.
TEST_F(ProjectorRun, FailedStartUpsEndWithMinusOneAndLeaveNoRunFolder)
{
    const std::wstring brokenControl = copyRuntime(bin() + L"\\brokencontrol.exe");
    if (!breakControlModule(brokenControl))
        GTEST_SKIP() << "the runtime's resources cannot be rewritten here";
    projector(brokenControl, tarn::ProjectSettings(), false);

    tarn::ProjectSettings emptyMovie;
    const uint8_t module[] = {'M', 'Z', 0, 1, 2, 3};
    emptyMovie.modules.push_back(tarn::SettingBlob::fromPlain(module));
    emptyMovie.forms.emplace_back().name = u"main";

    struct Case {
        const char* what;
        std::wstring exe;
        bool makesRunFolder;
    };
    const Case cases[] = {
        {"no settings block", copyRuntime(bin() + L"\\plain.exe"), false},
        {"a control module that does not load", brokenControl, false},
        {"a form without a movie", projector(bin() + L"\\emptymovie.exe", emptyMovie), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Whether anything was created in the temporary folder while it ran.
        FileHandle change(::FindFirstChangeNotificationW(temp().c_str(), FALSE, FILE_NOTIFY_CHANGE_DIR_NAME));
        ASSERT_TRUE(change);
        Process p = start(c.exe);
        ASSERT_TRUE(p.process);
        EXPECT_EQ(p.wait(), std::optional<DWORD>(static_cast<DWORD>(-1)));
        EXPECT_TRUE(runFolders(temp()).empty());
        EXPECT_EQ(::WaitForSingleObject(change.get(), 0) == WAIT_OBJECT_0, c.makesRunFolder);
    }
}

// A version-10 movie in the main form makes the movie-side runtime's
// handshake calls and ends the program through the Application class: every
// call reaches the bridge through the form's window and comes back as the
// call's answer, the exit code is the movie's, and the run folder is gone.
TEST_F(ProjectorRun, MovieCallsAreAnsweredAndItsExitCodeEndsTheProgram)
{
    writeMovie(L"main.swf", R"(version 10
size 200 150
frame
script ovk ovk.hasEI 0
script ovk ovk.initialise 0
script ovk ovk.initforms 0
script ovk ovk.Application.exitWithCode 0 "5"
)");
    const std::wstring exe = bin() + L"\\exits.exe";
    pack(R"({"title":"Exits","variables":{"greeting":"a&b=c"},
           "forms":[{"name":"mainform","movie":"main.swf","width":200,"height":150}]})",
         exe);
    Process p = start(exe, true);
    ASSERT_TRUE(p.process);
    EXPECT_EQ(p.wait(), std::optional<DWORD>(5));
    EXPECT_TRUE(runFolders(temp()).empty());

    const std::vector<Exchange> exchanges = this->exchanges();
    std::optional<std::string> flashVars;
    for (const std::vector<std::string>& fields : transcriptLines()) {
        if (fields.size() >= 4 && fields[1] == "put" && fields[2] == "name=FlashVars")
            flashVars = fields[3];
    }
    EXPECT_EQ(flashVars, std::optional<std::string>("value=greeting=a%26b%3Dc&ovkFormIndex=0"));

    struct Expected {
        const char* name;
        const char* answerHolds; // a piece the answer's value must contain
    };
    const Expected expected[] = {
        {"ovk.hasEI", "value="},
        {"ovk.initialise", "Application"},
        {"ovk.initforms", "mainform"},
        {"ovk.Application.exitWithCode", "value="},
    };
    ASSERT_EQ(exchanges.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_NE(exchanges[i].request.find(std::string("name=\"") + expected[i].name + "\""), std::string::npos)
            << exchanges[i].request;
        EXPECT_NE(exchanges[i].value.find(expected[i].answerHolds), std::string::npos) << exchanges[i].value;
        // The three handshake answers carry something; a call nobody answered
        // reads as undefined.
        if (i < 3) {
            EXPECT_NE(exchanges[i].value, "value=undefined");
            EXPECT_GT(exchanges[i].value.size(), std::string("value=").size());
        }
    }
}

// WM_CLOSE sent to the main form from outside ends the program with 0 and
// removes the run folder.
TEST_F(ProjectorRun, ClosingTheMainFormEndsTheProgram)
{
    writeMovie(L"idle.swf", "version 10\nsize 160 120\nframe\nscript stop\n");
    const std::wstring exe = bin() + L"\\closes.exe";
    pack(R"({"title":"Closes","forms":[{"name":"main","movie":"idle.swf"}]})", exe);
    Process p = start(exe);
    ASSERT_TRUE(p.process);
    ASSERT_TRUE(waitForRunFolder(p));
    HWND form = waitForMainForm(p);
    ASSERT_TRUE(form) << "the main form did not appear";
    // Still running until the form is closed.
    ::Sleep(200);
    ASSERT_EQ(::WaitForSingleObject(p.process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.wait(), std::optional<DWORD>(0));
    EXPECT_TRUE(runFolders(temp()).empty());
}

// The bootstrap movie as the runtime carries it.
std::vector<uint8_t> bootstrapResource()
{
    tarn::win::ModuleHandle runtime(::LoadLibraryExW(TARN_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!runtime)
        return {};
    HRSRC found = ::FindResourceW(runtime.get(), MAKEINTRESOURCEW(137), L"BIN");
    HGLOBAL loaded = found ? ::LoadResource(runtime.get(), found) : nullptr;
    const auto* bytes = loaded ? static_cast<const uint8_t*>(::LockResource(loaded)) : nullptr;
    if (!bytes)
        return {};
    return {bytes, bytes + ::SizeofResource(runtime.get(), found)};
}

// A version-6 movie in the main form is started through the form's copy of
// the bootstrap movie, ~swd1.swf, which knows its form as 000000 and loads
// the form's own movie, ~swd1.dat, raised to version 8. The bootstrap's
// handshake and the movie's own call are answered as a version-10 movie's.
TEST_F(ProjectorRun, OldMoviesStartThroughTheBootstrapMovie)
{
    writeMovie(L"old.swf", R"(version 6
size 160 120
frame
script ovk ovk.initforms 0
script stop
)");
    const std::wstring exe = bin() + L"\\old.exe";
    pack(R"({"title":"Old","forms":[{"name":"oldform","movie":"old.swf","width":160,"height":120}]})", exe);
    Process p = start(exe, true);
    ASSERT_TRUE(p.process);
    const std::optional<uint32_t> folderValue = waitForRunFolder(p);
    ASSERT_TRUE(folderValue);
    wchar_t folderName[32] = {};
    swprintf(folderName, 32, L"\\wrd%x.~lk", *folderValue);
    const std::wstring runFolder = temp() + folderName;

    // Running until the form's own movie has had its answer.
    const DWORD begin = ::GetTickCount();
    while (exchanges().size() < 4 && ::GetTickCount() - begin < kStartTimeoutMs)
        ::Sleep(50);

    std::vector<uint8_t> expectedCopy = bootstrapResource();
    ASSERT_FALSE(expectedCopy.empty());
    const std::string placeholder = "!}id}!";
    auto at = std::search(expectedCopy.begin(), expectedCopy.end(), placeholder.begin(), placeholder.end());
    ASSERT_NE(at, expectedCopy.end());
    std::copy_n("000000", 6, at);
    // The copy's stage is the movie's: 160 x 120 in the frame size's 31-bit
    // fields (the rate, 24, and the background, white, are the same).
    const uint8_t frameSize[] = {0xf8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x90, 0x00,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xb0, 0x00};
    ASSERT_GT(expectedCopy.size(), 8 + sizeof frameSize);
    std::copy_n(frameSize, sizeof frameSize, expectedCopy.begin() + 8);
    EXPECT_EQ(readFile(runFolder + L"\\~swd1.swf"), expectedCopy);
    std::vector<uint8_t> formMovie = readFile(runFolder + L"\\~swd1.dat");
    ASSERT_GT(formMovie.size(), 8u);
    EXPECT_EQ(formMovie[3], 8);

    HWND form = waitForMainForm(p);
    ASSERT_TRUE(form);
    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.wait(), std::optional<DWORD>(0));
    EXPECT_TRUE(runFolders(temp()).empty());

    EXPECT_EQ(countLines("put", {"name=Movie", "~swd1.swf"}), 1u);
    EXPECT_EQ(countLines("loaded", {"layer=1", "~swd1.dat", "version=8"}), 1u);
    const std::vector<Exchange> calls = exchanges();
    const char* names[] = {"ovk.hasEI", "ovk.initialise", "ovk.initforms", "ovk.initforms"};
    ASSERT_EQ(calls.size(), std::size(names));
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_NE(calls[i].request.find(std::string("name=\"") + names[i] + "\""), std::string::npos);
        EXPECT_NE(calls[i].request.find("<string>000000</string>"), std::string::npos) << calls[i].request;
        EXPECT_GT(calls[i].value.size(), std::string("value=").size());
    }
    EXPECT_NE(calls[3].value.find("oldform"), std::string::npos) << calls[3].value;
    EXPECT_NE(calls[3].value.find("thisForm"), std::string::npos) << calls[3].value;
}

// Two forms: the second (a version-6 movie, started through ~swd2.swf) sees
// itself marked in the form list and ends the program with its exit code.
// The main form's movie loads files of the working directory through the
// program's own virtual host; a file that is not there fails to load.
TEST_F(ProjectorRun, TheSecondFormSeesItselfAndEndsTheProgram)
{
    writeMovie(L"first.swf", R"(version 10
size 160 120
frame
script loadmovie 1 "http://app/media/layer.swf"
script loadmovie 2 "http://app/media/missing.swf"
script stop
)");
    ::CreateDirectoryW((work() + L"\\media").c_str(), nullptr);
    writeMovie(L"media\\layer.swf",
               "version 10\nsize 10 10\nframe\nscript trace \"layer from the working directory\"\n");
    // The second form ends the program only once the main form's layers are
    // settled, so that the transcript holds both.
    writeMovie(L"second.swf", R"(version 6
size 160 120
frame
script ovk ovk.initforms 1
script wait ms 1500
script ovk ovk.Application.exitWithCode 1 "9"
)");
    const std::wstring exe = bin() + L"\\two.exe";
    pack(R"({"title":"Two","forms":[{"name":"first","movie":"first.swf","width":160,"height":120},
                                  {"name":"second","movie":"second.swf","width":160,"height":120}]})",
         exe);
    Process p = start(exe, true);
    ASSERT_TRUE(p.process);
    EXPECT_EQ(p.wait(), std::optional<DWORD>(9));
    EXPECT_TRUE(runFolders(temp()).empty());

    std::vector<Exchange> second;
    for (const Exchange& e : exchanges())
        if (e.request.find("<string>000001</string>") != std::string::npos)
            second.push_back(e);
    ASSERT_EQ(second.size(), 5u); // the bootstrap's three calls, the movie's two
    const std::string& list = second[3].value;
    const size_t own = list.find("second");
    ASSERT_NE(own, std::string::npos) << list;
    EXPECT_NE(list.find("first"), std::string::npos) << list;
    // The mark follows the second form's entry, not the first's.
    EXPECT_GT(list.find("thisForm"), own) << list;
    EXPECT_EQ(list.find("thisForm"), list.rfind("thisForm")) << list;

    EXPECT_EQ(countLines("trace", {"layer from the working directory"}), 1u);
    EXPECT_EQ(countLines("load-error", {"missing.swf"}), 1u);
}

BOOL CALLBACK findTitledWindow(HWND window, LPARAM out)
{
    wchar_t text[64] = {};
    ::GetWindowTextW(window, text, 64);
    if (wcscmp(text, L"Renamed by the movie") != 0)
        return TRUE;
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
}

// The Application class as a movie uses it: the program's path and name,
// the environment it was started with, a project variable, the title (read
// back and seen on the main form's window), a form created at run time from
// a movie file of the working directory and then listed, and the exit code.
TEST_F(ProjectorRun, ApplicationClassAnswersTheMovie)
{
    writeMovie(L"extra.swf", "version 10\nsize 80 60\nframe\nscript stop\n");
    writeMovie(L"app.swf", R"(version 10
size 200 150
frame
script ovk ovk.Application.getpath 0
script ovk ovk.Application.getfilename 0
script ovk ovk.Application.getCMDParams 0 "1"
script ovk ovk.Application.getEnvVar 0 "TARN_RUN_MARK"
script ovk ovk.Application.getGlobalVar 0 "quoted"
script ovk ovk.Application.getGlobalVar 0 "missing"
script ovk ovk.Application.settitle 0 "Renamed by the movie"
script ovk ovk.Application.gettitle 0
script ovk ovk.Application.createForm 0 "extra" "tool" "extra.swf" "20" "30" "80" "60"
script ovk ovk.Application.createForm 0 "extra" "tool" "extra.swf" "20" "30" "80" "60"
script ovk ovk.Application.createForm 0 "other" "tool" "absent.swf" "20" "30" "80" "60"
script ovk ovk.Application.getFormNames 0
script wait ms 2000
script ovk ovk.Application.exitWithCode 0 "7"
)");
    const std::wstring exe = bin() + L"\\app.exe";
    pack(R"({"title":"App","variables":{"quoted":"\"hi\""},
           "forms":[{"name":"mainform","movie":"app.swf","width":200,"height":150}]})",
         exe);
    ::SetEnvironmentVariableW(L"TARN_RUN_MARK", L"mark value");
    Process p = start(exe, true);
    ::SetEnvironmentVariableW(L"TARN_RUN_MARK", nullptr);
    ASSERT_TRUE(p.process);
    HWND titled = nullptr;
    const DWORD begin = ::GetTickCount();
    while (!titled && ::GetTickCount() - begin < kStartTimeoutMs &&
           ::WaitForSingleObject(p.process.get(), 0) == WAIT_TIMEOUT) {
        ::EnumThreadWindows(p.threadId, findTitledWindow, reinterpret_cast<LPARAM>(&titled));
        if (!titled)
            ::Sleep(20);
    }
    EXPECT_TRUE(titled) << "no window got the movie's title";
    EXPECT_EQ(p.wait(), std::optional<DWORD>(7));
    EXPECT_TRUE(runFolders(temp()).empty());

    // The answers as the movie got them (its transcript writes each
    // backslash of an ActionScript 2 answer doubled).
    const char* expected[] = {
        nullptr, // the path, below
        "value=app.exe",
        "value=", // started without arguments
        "value=mark value",
        "value=\"hi\"",
        "value=ovk_notfound",
        "value=",
        "value=Renamed by the movie",
        "value=true",
        "value=false", // the name is taken
        "value=false", // no such movie file
        "value=[\"mainform\",\"extra\"]",
        "value=",
    };
    const std::vector<Exchange> calls = exchanges();
    ASSERT_EQ(calls.size(), std::size(expected));
    const std::string path = calls[0].value;
    const std::string tail = R"(\\\\bin\\\\app.exe)";
    EXPECT_TRUE(path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0) << path;
    for (size_t i = 1; i < calls.size(); ++i) {
        SCOPED_TRACE(calls[i].request);
        EXPECT_EQ(calls[i].value, expected[i]);
    }
}

} // namespace
