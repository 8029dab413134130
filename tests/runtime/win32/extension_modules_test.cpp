// Extension modules in a real projector: the sample module and the loader's
// fixture modules packed with tarnpack, loaded from the run folder at
// start-up, called from the movie, ticking on the command thread, and each
// kind of bad module refused while start-up goes on. The trace lines are
// read as a debug-output monitor reads them.
#include <gtest/gtest.h>

#include <windows.h>

#include <mutex>
#include <string>
#include <thread>

#include "base/win32/handles.h"
#include "runtime/win32/projector_run.h"

namespace {

using namespace tarn::test::runtime;

// Reads what every process on this desktop writes to the debugger output,
// through the buffer and events debug-output monitors use.
class DebugOutputMonitor {
public:
    DebugOutputMonitor()
    {
        bufferReady_.reset(::CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY"));
        if (::GetLastError() == ERROR_ALREADY_EXISTS)
            bufferReady_.reset();
        dataReady_.reset(::CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY"));
        mapping_.reset(::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSize, L"DBWIN_BUFFER"));
        if (mapping_)
            view_.reset(::MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, 0, kSize));
        stop_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (bufferReady_ && dataReady_ && view_ && stop_)
            thread_ = std::thread([this] { run(); });
    }
    ~DebugOutputMonitor()
    {
        if (thread_.joinable()) {
            ::SetEvent(stop_.get());
            thread_.join();
        }
    }
    bool running() const { return thread_.joinable(); }
    std::string text()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return text_;
    }

private:
    static constexpr DWORD kSize = 4096;
    void run()
    {
        HANDLE waits[] = {dataReady_.get(), stop_.get()};
        for (;;) {
            ::SetEvent(bufferReady_.get());
            if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0)
                return;
            const char* message = static_cast<const char*>(view_.get()) + sizeof(DWORD);
            std::lock_guard<std::mutex> guard(lock_);
            text_.append(message, strnlen(message, kSize - sizeof(DWORD)));
        }
    }

    tarn::win::Handle bufferReady_, dataReady_, mapping_, stop_;
    tarn::win::MappedView view_;
    std::thread thread_;
    std::mutex lock_;
    std::string text_;
};

std::string narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

std::string moduleJsonPath(const wchar_t* folder, const wchar_t* name)
{
    return narrow(std::wstring(folder) + L"/" + name);
}

class ExtensionModulesRun : public ProjectorRun {
protected:
    // Packs a projector whose main form plays `script` (stand-in commands,
    // one a line) with the modules given as JSON strings; runs it with a
    // transcript and returns its exit code.
    std::optional<DWORD> run(const std::string& modules, const std::string& script, const wchar_t* exeName)
    {
        writeMovie(L"main.swf", "version 10\nsize 200 150\nframe\n" + script);
        const std::wstring exe = bin() + L"\\" + exeName;
        pack(R"({"title":"Modules","modules":[)" + modules +
                 R"(],"forms":[{"name":"main","movie":"main.swf","width":200,"height":150}]})",
             exe);
        ::DeleteFileW(transcript().c_str());
        Process p = start(exe, true);
        if (!p.process)
            return std::nullopt;
        return p.wait();
    }

    // The answer value of the first call named name, or nullopt.
    std::optional<std::string> answerTo(const std::string& name) const
    {
        for (const Exchange& e : exchanges()) {
            if (e.request.find("name=\"" + name + "\"") != std::string::npos)
                return e.value;
        }
        return std::nullopt;
    }

    // The monitor's text, or a skip when this system passes no debug output
    // to monitors (the dispatcher traces every call, so some must be there).
    bool traceSeen(const std::string& text) { return text.find("ovk.hasEI - ") != std::string::npos; }

    DebugOutputMonitor monitor_;
};

const std::string kHandshake = "script ovk ovk.hasEI 0\nscript ovk ovk.initialise 0\nscript ovk ovk.initforms 0\n";

// The sample module: declared as Extensions.Sample, answers the movie's
// calls, calls back into the movie from a method, and ticks on the command
// thread, whose first tick raises its event in the main form's movie.
TEST_F(ExtensionModulesRun, TheSampleModuleAnswersAndTicks)
{
    const std::optional<DWORD> code = run("\"" + narrow(TARN_SAMPLE_MODULE) + "\"",
                                          kHandshake + "script ovk ovk.Extensions.Sample.echo 0 \"hello, module\"\n"
                                                       "script ovk ovk.Extensions.Sample.add 0 \"40\" \"2\"\n"
                                                       "script ovk ovk.Extensions.Sample.callBack 0 \"onBack\"\n"
                                                       "script wait ms 800\n"
                                                       "script ovk ovk.Extensions.Sample.ticks 0\n"
                                                       "script ovk ovk.Application.exitWithCode 0 \"4\"\n",
                                          L"sample.exe");
    EXPECT_EQ(code, std::optional<DWORD>(4));
    EXPECT_TRUE(runFolders(temp()).empty());

    const std::optional<std::string> catalogue = answerTo("ovk.initialise");
    ASSERT_TRUE(catalogue);
    EXPECT_NE(catalogue->find("Extensions.Sample<{!!z!!}><{!z!!}>"), std::string::npos) << *catalogue;
    EXPECT_NE(answerTo("ovk.Extensions.Sample.echo").value_or("").find("hello, module"), std::string::npos);
    EXPECT_NE(answerTo("ovk.Extensions.Sample.add").value_or("").find("42"), std::string::npos);
    const std::string ticks = answerTo("ovk.Extensions.Sample.ticks").value_or("");
    EXPECT_NE(ticks.find_first_of("123456789"), std::string::npos) << "no tick in 800 ms: " << ticks;

    EXPECT_EQ(countLines("set-variable", {"ovk.__callFunction", "onBack!}}v{}!from the sample module"}), 1u);
    EXPECT_EQ(countLines("set-variable", {"ovk.__dispatchEvent", "Ticked", "Extensions.Sample", "first<{z}>true"}), 1u);

    const std::string trace = monitor_.text();
    if (!monitor_.running() || !traceSeen(trace))
        GTEST_SKIP() << "no debug output reaches a monitor here; the trace lines were not checked";
    EXPECT_NE(trace.find("Sample module: first tick"), std::string::npos);
}

// Each bad module after the sample: the bad one is refused with its reason
// in the trace, the sample loaded before it stays callable, and start-up goes
// on; as the first failure in the folder it also means no command thread
// (so no tick reaches the sample).
TEST_F(ExtensionModulesRun, BadModulesAreRefusedAndStartUpGoesOn)
{
    // Not in the working directory itself, which start-up searches when the
    // run folder fails.
    ASSERT_TRUE(::CreateDirectoryW((work() + L"\\bad").c_str(), nullptr));
    const std::wstring garbage = work() + L"\\bad\\garbage.mdd";
    writeFile(garbage, std::vector<uint8_t> {'M', 'Z', 'n', 'o', 't', ' ', 'a', ' ', 'D', 'L', 'L'});
    struct Case {
        const wchar_t* name;
        std::string path;
        const char* traced;
    };
    const Case cases[] = {
        {L"noexport", moduleJsonPath(TARN_TEST_MODULES, L"noexport.mdd"), "it does not export GetPluginInstance"},
        {L"nullinstance", moduleJsonPath(TARN_TEST_MODULES, L"nullinstance.mdd"), "instance 0: the instance is null"},
        {L"refuse", moduleJsonPath(TARN_TEST_MODULES, L"refuse.mdd"),
         "instance 0 (ovk.Extensions.Fixture) was refused: its registerMethods answered status 1"},
        {L"newer", moduleJsonPath(TARN_TEST_MODULES, L"newer.mdd"),
         "instance 0: it was built for interface version 2.3; this program loads version 1.x only"},
        {L"garbage", "bad/garbage.mdd", "the library does not load (error 193)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.name));
        const std::optional<DWORD> code = run(
            "\"" + narrow(TARN_SAMPLE_MODULE) + "\",\"" + c.path + "\"",
            kHandshake + "script ovk ovk.Extensions.Sample.echo 0 \"still here\"\nscript wait ms 300\n"
                         "script ovk ovk.Extensions.Sample.ticks 0\nscript ovk ovk.Application.exitWithCode 0 \"7\"\n",
            (std::wstring(c.name) + L".exe").c_str());
        EXPECT_EQ(code, std::optional<DWORD>(7));
        EXPECT_TRUE(runFolders(temp()).empty());
        const std::string catalogue = answerTo("ovk.initialise").value_or("");
        EXPECT_NE(catalogue.find("Extensions.Sample<"), std::string::npos);
        EXPECT_EQ(catalogue.find("Extensions.Fixture"), std::string::npos);
        EXPECT_NE(answerTo("ovk.Extensions.Sample.echo").value_or("").find("still here"), std::string::npos);
        const std::string ticks = answerTo("ovk.Extensions.Sample.ticks").value_or("");
        EXPECT_NE(ticks.find('0'), std::string::npos) << ticks;
        EXPECT_EQ(ticks.find_first_of("123456789"), std::string::npos) << "a tick without a command thread: " << ticks;
        EXPECT_EQ(countLines("set-variable", {"Ticked"}), 0u) << "no command thread after a failure";

        const std::string trace = monitor_.text();
        if (monitor_.running() && traceSeen(trace)) {
            EXPECT_NE(trace.find(std::string("1.mdd: ") + c.traced), std::string::npos) << trace;
        }
    }
    if (!monitor_.running() || !traceSeen(monitor_.text()))
        GTEST_SKIP() << "no debug output reaches a monitor here; the trace lines were not checked";
}

// Modules that load but misbehave: a second instance under a taken name is
// not reachable (the first keeps it), and results that are too large or
// malformed reach the movie as empty answers.
TEST_F(ExtensionModulesRun, SameNamesAndBadResults)
{
    const std::optional<DWORD> code =
        run("\"" + narrow(TARN_SAMPLE_MODULE) + "\",\"" + moduleJsonPath(TARN_TEST_MODULES, L"twin.mdd") + "\",\"" +
                moduleJsonPath(TARN_TEST_MODULES, L"good.mdd") + "\"",
            kHandshake + "script ovk ovk.Extensions.Sample.echo 0 \"first\"\n"
                         "script ovk ovk.Extensions.Fixture.echo 0\n"
                         "script ovk ovk.Extensions.Fixture.huge 0\n"
                         "script ovk ovk.Extensions.Fixture.malformed 0\n"
                         "script ovk ovk.Application.exitWithCode 0 \"9\"\n",
            L"misbehave.exe");
    EXPECT_EQ(code, std::optional<DWORD>(9));
    EXPECT_NE(answerTo("ovk.Extensions.Sample.echo").value_or("").find("first"), std::string::npos);
    EXPECT_NE(answerTo("ovk.Extensions.Fixture.echo").value_or("").find("fixture"), std::string::npos);
    for (const char* name : {"ovk.Extensions.Fixture.huge", "ovk.Extensions.Fixture.malformed"}) {
        SCOPED_TRACE(name);
        const std::optional<std::string> answer = answerTo(name);
        ASSERT_TRUE(answer);
        // Empty: neither the text the module meant nor any part of it.
        const std::string value = answer->substr(answer->rfind("value=", 0) == 0 ? 6 : 0);
        EXPECT_EQ(value.find_first_of("a\""), std::string::npos) << *answer;
    }

    const std::string trace = monitor_.text();
    if (!monitor_.running() || !traceSeen(trace))
        GTEST_SKIP() << "no debug output reaches a monitor here; the trace lines were not checked";
    EXPECT_NE(trace.find("ovk.Extensions.Sample is already registered; the first keeps the name"), std::string::npos);
    EXPECT_NE(trace.find("ovk.Extensions.Fixture.huge: result refused, it is longer than"), std::string::npos);
    EXPECT_NE(trace.find("ovk.Extensions.Fixture.malformed: result refused, it is malformed"), std::string::npos);
}

} // namespace
