// Old movies keep their own stage: the player takes the stage size, the
// frame rate and the background from level 0, the form's copy of the
// bootstrap movie, so the copy carries those of the form's movie. The
// stand-in's transcript records what it loaded into level 0.
#include <gtest/gtest.h>

#include <windows.h>

#include "runtime/win32/projector_run.h"
#include "swf/swf_movie.h"

namespace {

using namespace tarn::test::runtime;
using tarn::test::readFile;

TEST_F(ProjectorRun, OldMoviesKeepTheirOwnStage)
{
    struct Case {
        const char* what;
        const char* description;
        int width, height;
        const char* rate;
        const char* background;
    };
    const Case cases[] = {
        {"320 x 240 at 12 fps on #336699",
         "version 6\nsize 320 240\nrate 12\nbackground #336699\nframe\nscript ovk ovk.initforms 0\nscript stop\n", 320,
         240, "12.00", "336699"},
        {"800 x 100 at 30 fps without a background",
         "version 8\nsize 800 100\nrate 30\nframe\nscript ovk ovk.initforms 0\nscript stop\n", 800, 100, "30.00",
         "FFFFFF"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring name = L"stage" + std::to_wstring(++run);
        writeMovie(name + L".swf", c.description);
        const std::wstring exe = bin() + L"\\" + name + L".exe";
        pack(R"({"title":"Stage","forms":[{"name":"staged","movie":")" + std::string(name.begin(), name.end()) +
                 R"(.swf","width":200,"height":150}]})",
             exe);
        ::DeleteFileW(transcript().c_str());
        Process p = start(exe, true);
        ASSERT_TRUE(p.process);
        const std::optional<uint32_t> folderValue = waitForRunFolder(p);
        ASSERT_TRUE(folderValue);
        wchar_t folderName[32] = {};
        swprintf(folderName, 32, L"\\wrd%x.~lk", *folderValue);
        const std::wstring runFolder = temp() + folderName;
        const DWORD begin = ::GetTickCount();
        while (exchanges().size() < 4 && ::GetTickCount() - begin < kStartTimeoutMs)
            ::Sleep(50);

        // The copy read back: the movie's frame size, rate and background.
        const std::vector<uint8_t> copy = readFile(runFolder + L"\\~swd1.swf");
        tarn::swf::Movie stage;
        std::string error;
        ASSERT_TRUE(tarn::swf::readMovie(copy.data(), copy.size(), stage, error)) << error;
        EXPECT_EQ(stage.header.widthPixels(), c.width);
        EXPECT_EQ(stage.header.heightPixels(), c.height);
        char rate[16];
        std::snprintf(rate, sizeof rate, "%.2f", stage.header.framesPerSecond());
        EXPECT_STREQ(rate, c.rate);

        HWND form = waitForMainForm(p);
        ASSERT_TRUE(form);
        ::PostMessageW(form, WM_CLOSE, 0, 0);
        EXPECT_EQ(p.wait(), std::optional<DWORD>(0));

        // What the control was given in level 0, and the movie in level 1.
        const std::string size = "size=" + std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(countLines("loaded", {"layer=0", "~swd1.swf", size, std::string("rate=") + c.rate,
                                        std::string("background=") + c.background}),
                  1u);
        EXPECT_EQ(countLines("loaded", {"layer=1", "~swd1.dat", size, std::string("rate=") + c.rate}), 1u);
    }
}

} // namespace
