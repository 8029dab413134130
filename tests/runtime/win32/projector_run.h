// The fixture of the runtime's end-to-end tests: tarn.exe run as a process,
// as a user starts a projector, packed with a settings block, in a working
// directory of its own, with the temporary directory (TMP, TEMP) pointed at
// a scratch folder so that its run folder can be watched and nothing else can
// be mistaken for it. The stand-in control's transcript records what the
// movie saw.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "settings/project_settings.h"
#include "base/win32/handles.h"
#include "base/win32/shell_utilities.h"
#include "movie_writer.h"
#include "win32/projector_process.h"
#include "support/files.h"

namespace tarn::test::runtime {

using tarn::test::readFile;
using tarn::win::FileHandle;
using tarn::win::Handle;

inline constexpr DWORD kStartTimeoutMs = 30000;

inline std::wstring scratchRoot()
{
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"tarn-runtime-test-" + std::to_wstring(::GetCurrentProcessId());
}

inline void writeFile(const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The run folders ("wrd%x.~lk") in folder, as their values.
inline std::vector<uint32_t> runFolders(const std::wstring& folder)
{
    std::vector<uint32_t> found;
    WIN32_FIND_DATAW entry = {};
    tarn::win::FindHandle find(::FindFirstFileW((folder + L"\\wrd*.~lk").c_str(), &entry));
    if (!find)
        return found;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            found.push_back(wcstoul(entry.cFileName + 3, nullptr, 16));
    } while (::FindNextFileW(find.get(), &entry));
    return found;
}

using Process = tarn::test::ChildProcess;

class ProjectorRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = scratchRoot();
        tarn::ShellUtilities::instance().deletePath(std::u16string(root_.begin(), root_.end()));
        for (const std::wstring& dir : {root_, bin(), work(), temp()})
            ASSERT_TRUE(::CreateDirectoryW(dir.c_str(), nullptr));
    }
    void TearDown() override
    {
        // A test that stopped early leaves its projector running; it would
        // keep its files, and the next test's folders, in use.
        for (const Handle& process : started_) {
            if (::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
                ::TerminateProcess(process.get(), 99);
                ::WaitForSingleObject(process.get(), 5000);
            }
        }
        started_.clear();
        tarn::ShellUtilities::instance().deletePath(std::u16string(root_.begin(), root_.end()));
    }

    std::wstring bin() const { return root_ + L"\\bin"; }
    std::wstring work() const { return root_ + L"\\work"; }
    std::wstring temp() const { return root_ + L"\\temp"; }
    std::wstring transcript() const { return root_ + L"\\transcript.txt"; }

    // Writes the movie described by description to work()\name.
    void writeMovie(const std::wstring& name, const std::string& description)
    {
        tarn::moviewriter::MovieDescription movie;
        std::string error;
        ASSERT_TRUE(tarn::moviewriter::parseDescription(description, movie, error)) << error;
        writeFile(work() + L"\\" + name, tarn::moviewriter::writeMovie(movie));
    }

    // Runs tarnpack build on work()\project.json (holding json) into output.
    void pack(const std::string& json, const std::wstring& output)
    {
        writeFile(work() + L"\\project.json", std::vector<uint8_t>(json.begin(), json.end()));
        std::wstring commandLine = std::wstring(L"\"") + TARNPACK_EXE + L"\" build \"" + work() +
                                   L"\\project.json\" -o \"" + output + L"\" --runtime \"" + TARN_EXE + L"\"";
        Process tarnpack = tarn::test::startProcess(TARNPACK_EXE, commandLine, L"", work());
        ASSERT_TRUE(tarnpack) << "cannot start tarnpack (error " << ::GetLastError() << ")";
        ASSERT_EQ(tarnpack.wait(), std::optional<DWORD>(0)) << "tarnpack build failed";
    }

    // The transcript's lines, each split at its tabs.
    std::vector<std::vector<std::string>> transcriptLines() const
    {
        std::ifstream in(transcript().c_str(), std::ios::binary);
        std::vector<std::vector<std::string>> lines;
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            std::vector<std::string> fields;
            size_t begin = 0;
            for (size_t tab; (tab = line.find('\t', begin)) != std::string::npos; begin = tab + 1)
                fields.push_back(line.substr(begin, tab - begin));
            fields.push_back(line.substr(begin));
            lines.push_back(std::move(fields));
        }
        return lines;
    }

    // Each call as the stand-in raised it, with the instance that raised it
    // and the value it got back.
    struct Exchange {
        std::string instance;
        std::string request;
        std::string value;
    };
    std::vector<Exchange> exchanges() const
    {
        std::vector<Exchange> found;
        for (const std::vector<std::string>& fields : transcriptLines()) {
            if (fields.size() >= 3 && fields[1] == "call" && fields[2].rfind("request=", 0) == 0)
                found.push_back({fields[0], fields[2].substr(8), {}});
            if (fields.size() >= 4 && fields[1] == "answer" && !found.empty())
                found.back().value = fields[3];
        }
        return found;
    }

    // The transcript's lines of one kind that hold every given piece.
    size_t countLines(const std::string& kind, std::initializer_list<std::string> pieces) const
    {
        size_t count = 0;
        for (const std::vector<std::string>& fields : transcriptLines()) {
            if (fields.size() < 2 || fields[1] != kind)
                continue;
            std::string line;
            for (const std::string& field : fields)
                line += field + "\t";
            bool all = true;
            for (const std::string& piece : pieces)
                all = all && line.find(piece) != std::string::npos;
            count += all;
        }
        return count;
    }

    // A plain copy of tarn.exe.
    std::wstring copyRuntime(const std::wstring& path)
    {
        EXPECT_TRUE(::CopyFileW(TARN_EXE, path.c_str(), FALSE))
            << "cannot copy tarn.exe (error " << ::GetLastError() << ")";
        return path;
    }

    // A copy of tarn.exe with settings appended (to a runtime already copied
    // there when `copy` is false).
    std::wstring projector(const std::wstring& path, const tarn::ProjectSettings& settings, bool copy = true)
    {
        if (copy)
            copyRuntime(path);
        tarn::Bytes block;
        std::string error;
        EXPECT_TRUE(settings.serialize(block, &error)) << error;
        std::ofstream out(path.c_str(), std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
        return path;
    }

    // Starts exe in the working directory with the scratch temporary folder,
    // and the stand-in's transcript in transcript() when asked for.
    Process start(const std::wstring& exe, bool withTranscript = false)
    {
        Process p = tarn::test::startProcess(
            exe, L"\"" + exe + L"\"", tarn::test::projectorEnvironment(temp(), withTranscript ? transcript() : L""),
            work());
        if (!p)
            ADD_FAILURE() << "cannot start the projector (error " << ::GetLastError() << ")";
        HANDLE copy = nullptr;
        if (p && ::DuplicateHandle(::GetCurrentProcess(), p.process.get(), ::GetCurrentProcess(), &copy, 0, FALSE,
                                   DUPLICATE_SAME_ACCESS))
            started_.emplace_back(copy);
        return p;
    }

    // Waits until the process's run folder exists; its value, or nullopt.
    std::optional<uint32_t> waitForRunFolder(const Process& p)
    {
        const DWORD begin = ::GetTickCount();
        while (::GetTickCount() - begin < kStartTimeoutMs) {
            for (uint32_t value : runFolders(temp())) {
                if ((value & 0xFFFF) == ((p.processId ^ p.threadId) & 0xFFFF))
                    return value;
            }
            if (::WaitForSingleObject(p.process.get(), 0) == WAIT_OBJECT_0)
                return std::nullopt;
            ::Sleep(20);
        }
        return std::nullopt;
    }

    // Ends the message loop of a running projector from outside.
    void postQuit(const Process& p)
    {
        ::WaitForInputIdle(p.process.get(), 10000);
        // The thread's queue exists by now; the post fails only before that.
        const DWORD begin = ::GetTickCount();
        while (!::PostThreadMessageW(p.threadId, WM_QUIT, 0, 0) && ::GetTickCount() - begin < 10000)
            ::Sleep(20);
    }

    // The movie functions the program called in the movies, in order, with
    // each event record as "event:" + its type.
    std::vector<std::string> movieCalls() const
    {
        std::vector<std::string> calls;
        for (const std::vector<std::string>& fields : transcriptLines()) {
            if (fields.size() < 4 || fields[1] != "set-variable" || fields[2] != "name=ovk.__callFunction")
                continue;
            const std::string value = fields[3].substr(std::string("value=").size());
            const std::string name = value.substr(0, value.find("!}}v{}!"));
            if (name != "ovk.__dispatchEvent") {
                calls.push_back(name);
                continue;
            }
            const size_t type = name.size() + 7;
            calls.push_back("event:" + value.substr(type, value.find("!}}v{}!", type) - type));
        }
        return calls;
    }
    size_t countOf(const std::string& call) const
    {
        const std::vector<std::string> calls = movieCalls();
        return size_t(std::count(calls.begin(), calls.end(), call));
    }

    std::wstring root_;
    std::vector<Handle> started_;
};

// Waits until condition holds; false when it did not within ms.
inline bool waitFor(const std::function<bool()>& condition, DWORD ms = kStartTimeoutMs)
{
    const DWORD begin = ::GetTickCount();
    while (!condition()) {
        if (::GetTickCount() - begin >= ms)
            return false;
        ::Sleep(20);
    }
    return true;
}

inline BOOL CALLBACK findVisibleForm(HWND window, LPARAM out)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    if (wcscmp(name, L"OVKTARN3WINDOW") != 0 || !::IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
}

// The main form's window: the visible "OVKTARN3WINDOW" of the projector's
// thread, or null when none appeared in time.
inline HWND waitForMainForm(const Process& p)
{
    HWND found = nullptr;
    const DWORD begin = ::GetTickCount();
    while (!found && ::GetTickCount() - begin < kStartTimeoutMs) {
        if (::WaitForSingleObject(p.process.get(), 0) == WAIT_OBJECT_0)
            return nullptr;
        ::EnumThreadWindows(p.threadId, findVisibleForm, reinterpret_cast<LPARAM>(&found));
        if (!found)
            ::Sleep(20);
    }
    return found;
}

} // namespace tarn::test::runtime
