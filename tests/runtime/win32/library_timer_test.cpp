// The Library, Timer and Screensaver classes in projectors packed by tarnpack
// and run as processes: the embedded files as they land on disk, timer ticks
// as the movie receives them (read from the stand-in's transcript by their
// counts, never by their times), and the Screensaver class answering in a
// screensaver.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "runtime/win32/projector_run.h"

namespace {

using namespace tarn::test::runtime;
using tarn::test::readFile;

std::string utf8(const std::wstring& text)
{
    return tarn::wideToUtf8(std::u16string(text.begin(), text.end()));
}

// A path as a quoted word of the stand-in's script.
std::string scriptWord(const std::wstring& path)
{
    std::string out = "\"";
    for (char c : utf8(path)) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// A path as a JSON string.
std::string jsonText(const std::wstring& path)
{
    return scriptWord(path);
}

// The names in a folder, files and folders alike, sorted.
std::vector<std::string> folderNames(const std::wstring& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry = {};
    tarn::win::FindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (!find)
        return names;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(utf8(name));
    } while (::FindNextFileW(find.get(), &entry));
    std::sort(names.begin(), names.end());
    return names;
}

bool exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class LibraryTimerRun : public ProjectorRun {
protected:
    // The values the movie's call variable was set to, in order, with the
    // transcript line each was on.
    struct Call {
        size_t line;
        std::string value;
    };
    std::vector<Call> movieCalls() const
    {
        std::vector<Call> calls;
        const auto lines = transcriptLines();
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto& f = lines[i];
            if (f.size() >= 4 && f[1] == "set-variable" && f[2] == "name=ovk.__callFunction" &&
                f[3].rfind("value=", 0) == 0)
                calls.push_back({i, f[3].substr(6)});
        }
        return calls;
    }

    // The transcript line of the answer to the first call of method whose
    // arguments hold piece; the transcript's size when there is none.
    size_t answerLine(const std::string& method, const std::string& piece) const
    {
        const auto lines = transcriptLines();
        const std::string name = "name=\"" + method + "\"";
        bool asked = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            const auto& f = lines[i];
            if (!asked && f.size() >= 3 && f[1] == "call" && f[2].find(name) != std::string::npos) {
                const size_t arguments = f[2].find("<arguments>");
                asked = arguments != std::string::npos && f[2].find(piece, arguments) != std::string::npos;
            } else if (asked && f.size() >= 2 && f[1] == "answer") {
                return i;
            }
        }
        return lines.size();
    }
};

// Every way of extracting: into a folder given with and without its trailing
// backslash, into the working directory, one file to a path and one to the
// working directory under another name, and one as text. The files arrive
// byte for byte, nothing else is left in the folders, and the names that
// would leave the folder (a step up, an absolute path) are written nowhere.
TEST_F(LibraryTimerRun, LibraryExtractsTheEmbeddedFilesByteExactly)
{
    std::vector<uint8_t> binary;
    for (int round = 0; round < 3; ++round) {
        for (int b = 0; b < 256; ++b)
            binary.push_back(static_cast<uint8_t>(b));
    }
    const std::string text = "plain text 123";
    ASSERT_TRUE(::CreateDirectoryW((work() + L"\\src").c_str(), nullptr));
    writeFile(work() + L"\\src\\data.bin", binary);
    writeFile(work() + L"\\src\\text.txt", std::vector<uint8_t>(text.begin(), text.end()));
    const std::wstring out1 = work() + L"\\out1", out2 = work() + L"\\out2";
    for (const std::wstring& dir : {out1, out2})
        ASSERT_TRUE(::CreateDirectoryW(dir.c_str(), nullptr));
    const std::wstring absolute = root_ + L"\\absolute.bin";

    writeMovie(L"main.swf", "version 10\nsize 100 80\nframe\n"
                            "script ovk ovk.Application.Library.extractAllToDir 0 " +
                                scriptWord(out1) +
                                "\n"
                                "script ovk ovk.Application.Library.extractAllToDir 0 " +
                                scriptWord(out2 + L"\\") +
                                "\n"
                                "script ovk ovk.Application.Library.extractAllToExecPath 0\n"
                                "script ovk ovk.Application.Library.extractToFile 0 \"data.bin\" " +
                                scriptWord(work() + L"\\single.bin") +
                                "\n"
                                "script ovk ovk.Application.Library.extractToExecPath 0 \"text.txt\" \"copy.txt\"\n"
                                "script ovk ovk.Application.Library.extractToVar 0 \"text.txt\"\n"
                                "script ovk ovk.Application.Library.extractToVar 0 \"missing\"\n"
                                "script ovk ovk.Application.exitWithCode 0 \"3\"\n");
    const std::wstring exe = bin() + L"\\library.exe";
    pack(R"({"title":"Library","files":{"data.bin":"src/data.bin","text.txt":"src/text.txt",)"
         R"("..\\escaped.bin":"src/data.bin",)" +
             jsonText(absolute) +
             R"(:"src/data.bin"},
           "forms":[{"name":"main","movie":"main.swf","width":100,"height":80}]})",
         exe);
    Process p = start(exe, true);
    ASSERT_TRUE(p.process);
    EXPECT_EQ(p.wait(), std::optional<DWORD>(3));

    for (const std::wstring& dir : {out1, out2}) {
        SCOPED_TRACE(utf8(dir));
        EXPECT_EQ(folderNames(dir), (std::vector<std::string> {"data.bin", "text.txt"}));
        EXPECT_EQ(readFile(dir + L"\\data.bin"), binary);
        EXPECT_EQ(readFile(dir + L"\\text.txt"), std::vector<uint8_t>(text.begin(), text.end()));
    }
    EXPECT_EQ(folderNames(work()), (std::vector<std::string> {"copy.txt", "data.bin", "main.swf", "out1", "out2",
                                                              "project.json", "single.bin", "src", "text.txt"}));
    EXPECT_EQ(readFile(work() + L"\\data.bin"), binary);
    EXPECT_EQ(readFile(work() + L"\\single.bin"), binary);
    EXPECT_EQ(readFile(work() + L"\\copy.txt"), std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_FALSE(exists(root_ + L"\\escaped.bin")) << "a name with a step up left the working directory";
    EXPECT_FALSE(exists(absolute)) << "an absolute name was written";

    const std::vector<Exchange> calls = exchanges();
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[5].value, "value=" + text);
    EXPECT_EQ(calls[6].value, "value=");
    for (size_t i : {0, 1, 2, 3, 4})
        EXPECT_EQ(calls[i].value, "value=") << calls[i].request;
}

// A one-shot timer (1), two periodic ones (2 and 3), and one (5) that the
// movie stops from inside its own callback through a watch. Each tick is
// the callback onAppTimer<id> with the count followed by the event Timer<id>
// with the same count; counts start at 0 and go up by one. Stopping timer 2
// ends its ticks while 3 goes on; stopAll ends the rest; stopping a stopped
// timer again, or one never started, is harmless.
TEST_F(LibraryTimerRun, TimersTickInOrderAndStop)
{
    writeMovie(L"main.swf", R"(version 10
size 100 80
frame
script watch ovk.__callFunction ovk ovk.Application.Timer.stop 0 "5"
script ovk ovk.Application.Timer.start 0 "5" "20" "true"
script wait ms 300
script ovk ovk.Application.Timer.start 0 "1" "100" "false"
script ovk ovk.Application.Timer.start 0 "2" "40" "true"
script ovk ovk.Application.Timer.start 0 "3" "60" "yes"
script wait ms 800
script ovk ovk.Application.Timer.stop 0 "2"
script wait ms 500
script ovk ovk.Application.Timer.stopAll 0
script wait ms 500
script ovk ovk.Application.Timer.stop 0 "2"
script ovk ovk.Application.Timer.stop 0 "9"
script ovk ovk.Application.exitWithCode 0 "4"
)");
    const std::wstring exe = bin() + L"\\timers.exe";
    pack(R"({"title":"Timers","forms":[{"name":"main","movie":"main.swf","width":100,"height":80}]})", exe);
    Process p = start(exe, true);
    ASSERT_TRUE(p.process);
    EXPECT_EQ(p.wait(), std::optional<DWORD>(4));

    // The ticks of each timer, each checked to be a callback followed by its
    // event.
    struct Tick {
        size_t line;
        int count;
    };
    std::map<std::string, std::vector<Tick>> ticks;
    const std::vector<Call> calls = movieCalls();
    for (size_t i = 0; i < calls.size(); ++i) {
        const std::string& value = calls[i].value;
        if (value.rfind("onAppTimer", 0) != 0)
            continue;
        const size_t joiner = value.find("!}}v{}!");
        ASSERT_NE(joiner, std::string::npos) << value;
        const std::string id = value.substr(10, joiner - 10);
        const std::string count = value.substr(joiner + 7);
        ticks[id].push_back({calls[i].line, std::stoi(count)});
        ASSERT_LT(i + 1, calls.size()) << "no event after " << value;
        EXPECT_EQ(calls[i + 1].value,
                  "ovk.__dispatchEvent!}}v{}!Timer" + id + "!}}v{}!Application.Timer!}}v{}!!}}v{}!count<{z}>" + count);
    }

    EXPECT_EQ(ticks.size(), 4u);
    for (auto& [id, list] : ticks) {
        SCOPED_TRACE("timer " + id);
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i].count, static_cast<int>(i));
    }
    EXPECT_EQ(ticks["5"].size(), 1u) << "the movie stopped it in its first callback";
    EXPECT_EQ(ticks["1"].size(), 1u) << "a one-shot timer";
    EXPECT_GE(ticks["2"].size(), 3u);
    EXPECT_GE(ticks["3"].size(), 3u);

    // The form index is 000000; only timer 2's own stop names a 2.
    const size_t stopped2 = answerLine("ovk.Application.Timer.stop", "2");
    const size_t stoppedAll = answerLine("ovk.Application.Timer.stopAll", "");
    ASSERT_LT(stopped2, stoppedAll);
    ASSERT_LT(stoppedAll, transcriptLines().size());
    EXPECT_LT(ticks["2"].back().line, stopped2);
    EXPECT_GT(ticks["3"].back().line, stopped2) << "timer 3 went on after timer 2 stopped";
    for (const auto& [id, list] : ticks)
        EXPECT_LT(list.back().line, stoppedAll) << "timer " << id << " ticked after stopAll";
}

// In a screensaver both methods answer (empty) and the movie goes on to set
// its exit code.
TEST_F(LibraryTimerRun, TheScreensaverClassAnswersInAScreensaver)
{
    writeMovie(L"main.swf", R"(version 10
size 100 80
frame
script ovk ovk.Application.Screensaver.mouseMoveExits 0 "false"
script ovk ovk.Application.Screensaver.keyPressExits 0 "true"
script ovk ovk.Application.exitWithCode 0 "6"
)");
    const std::wstring exe = bin() + L"\\saver.exe";
    pack(R"({"title":"Saver","projectKind":"screensaver",
           "forms":[{"name":"main","movie":"main.swf","width":100,"height":80}]})",
         exe);
    Process p = start(exe, true);
    ASSERT_TRUE(p.process);
    EXPECT_EQ(p.wait(), std::optional<DWORD>(6));
    const std::vector<Exchange> calls = exchanges();
    ASSERT_EQ(calls.size(), 3u);
    for (const Exchange& call : calls)
        EXPECT_EQ(call.value, "value=") << call.request;
}

} // namespace
