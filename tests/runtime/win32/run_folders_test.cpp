// Run folders as users meet them: projectors started together each get a
// folder of their own and all run; a projector killed from outside leaves its
// folder, which the next projector's start clears once it is up, while the
// folders of projectors still running, and a folder that is not a run's,
// stay.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/win32/projector_run.h"

namespace {

using namespace tarn::test::runtime;

class RunFolders : public ProjectorRun {
protected:
    std::wstring idleProjector()
    {
        writeMovie(L"idle.swf", "version 10\nsize 160 120\nframe\nscript stop\n");
        const std::wstring exe = bin() + L"\\idle.exe";
        pack(R"({"title":"Idle","forms":[{"name":"main","movie":"idle.swf","width":160,"height":120}]})", exe);
        return exe;
    }
    bool folderExists(uint32_t value) const
    {
        for (uint32_t v : runFolders(temp()))
            if (v == value)
                return true;
        return false;
    }
};

// Two and then five projectors started at once: every one runs, under Wine
// all with the same name for their folder at first, and every one removes its
// folder when closed.
TEST_F(RunFolders, ProjectorsStartedTogetherAllRun)
{
    const std::wstring exe = idleProjector();
    for (size_t count : {size_t(2), size_t(5)}) {
        SCOPED_TRACE(count);
        std::vector<Process> running;
        for (size_t i = 0; i < count; ++i)
            running.push_back(start(exe));
        std::vector<HWND> forms;
        for (const Process& p : running) {
            HWND form = waitForMainForm(p);
            EXPECT_TRUE(form) << "a projector did not come up (exit code " << p.wait(0).value_or(STILL_ACTIVE) << ")";
            forms.push_back(form);
        }
        EXPECT_EQ(runFolders(temp()).size(), count);
        for (HWND form : forms)
            if (form)
                ::PostMessageW(form, WM_CLOSE, 0, 0);
        for (const Process& p : running)
            EXPECT_EQ(p.wait(), std::optional<DWORD>(0));
        EXPECT_TRUE(runFolders(temp()).empty());
    }
}

// A killed projector's folder is cleared by the next one's start; the folder
// of a projector still running, and a folder of a run's name without a
// marker, are left alone.
TEST_F(RunFolders, AKilledProjectorsFolderIsClearedByTheNextStart)
{
    const std::wstring exe = idleProjector();
    Process killed = start(exe);
    ASSERT_TRUE(killed.process);
    const std::optional<uint32_t> killedFolder = waitForRunFolder(killed);
    ASSERT_TRUE(killedFolder);
    ASSERT_TRUE(waitForMainForm(killed));
    ::TerminateProcess(killed.process.get(), 1);
    killed.wait();
    ASSERT_TRUE(folderExists(*killedFolder)) << "the killed projector left no folder to clear";

    // Not a run's: no marker in it.
    const std::wstring foreign = temp() + L"\\wrdabcdef.~lk";
    ASSERT_TRUE(::CreateDirectoryW(foreign.c_str(), nullptr));
    writeFile(foreign + L"\\~swd1.dat", {'x'});

    Process first = start(exe);
    ASSERT_TRUE(first.process);
    HWND firstForm = waitForMainForm(first);
    ASSERT_TRUE(firstForm);
    EXPECT_TRUE(waitFor([&] { return !folderExists(*killedFolder); }, 10000)) << "the stale folder stayed";

    Process second = start(exe);
    ASSERT_TRUE(second.process);
    HWND secondForm = waitForMainForm(second);
    ASSERT_TRUE(secondForm);
    ::Sleep(1500); // the second's clearing has run
    EXPECT_EQ(runFolders(temp()).size(), 3u) << "both running projectors and the foreign folder";
    EXPECT_NE(::GetFileAttributesW((foreign + L"\\~swd1.dat").c_str()), INVALID_FILE_ATTRIBUTES);

    ::PostMessageW(firstForm, WM_CLOSE, 0, 0);
    ::PostMessageW(secondForm, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.wait(), std::optional<DWORD>(0));
    EXPECT_EQ(second.wait(), std::optional<DWORD>(0));
    EXPECT_EQ(runFolders(temp()).size(), 1u); // the foreign one only
}

} // namespace
