// tarnpack new end to end: the project it writes around a movie builds at
// once into a projector that starts to its main form, titled after the movie
// and of the movie's stage size.
#include <gtest/gtest.h>

#include <windows.h>

#include "runtime/win32/projector_run.h"

namespace {

using namespace tarn::test::runtime;

class TarnpackNew : public ProjectorRun {
protected:
    // Runs tarnpack with the arguments in work(); true when it succeeded.
    bool tarnpack(const std::wstring& arguments)
    {
        Process p = tarn::test::startProcess(TARNPACK_EXE, std::wstring(L"\"") + TARNPACK_EXE + L"\" " + arguments, L"",
                                             work());
        return p && p.wait() == std::optional<DWORD>(0);
    }
};

TEST_F(TarnpackNew, NewProjectBuildsAndRunsToItsMainForm)
{
    writeMovie(L"greeting.swf", "version 10\nsize 200 150\nbackground #336699\nframe\nscript stop\n");
    ASSERT_TRUE(tarnpack(L"new \"" + work() + L"\\greeting.swf\"")) << "tarnpack new failed";
    const std::wstring exe = bin() + L"\\greeting.exe";
    ASSERT_TRUE(tarnpack(L"build \"" + work() + L"\\greeting\\project.json\" -o \"" + exe + L"\" --runtime \"" +
                         TARN_EXE + L"\""))
        << "tarnpack build failed on the new project";

    Process p = start(exe);
    ASSERT_TRUE(p.process);
    ASSERT_TRUE(waitForRunFolder(p));
    HWND form = waitForMainForm(p);
    ASSERT_TRUE(form) << "the main form did not appear";
    // The caption may be set just after the form is shown.
    wchar_t text[64] = {};
    for (const DWORD begin = ::GetTickCount(); ::GetTickCount() - begin < kStartTimeoutMs; ::Sleep(20)) {
        ::GetWindowTextW(form, text, 64);
        if (wcscmp(text, L"greeting") == 0)
            break;
    }
    EXPECT_STREQ(text, L"greeting");
    RECT client = {};
    ASSERT_TRUE(::GetClientRect(form, &client));
    EXPECT_EQ(client.right - client.left, 200);
    EXPECT_EQ(client.bottom - client.top, 150);

    ::PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(p.wait(), std::optional<DWORD>(0));
    EXPECT_TRUE(runFolders(temp()).empty());
}

} // namespace
