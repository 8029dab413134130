// Movies that push the program: a 10 MB argument there and back, a burst of
// 100 000 calls, texts with zero characters and broken UTF-16, a call made
// from inside the program's call into the movie, and a thousand forms asked
// for (the program holds 64). Each projector must
// stay whole, end with the exit code its movie chose, and leave no run
// folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

#include "runtime/win32/projector_run.h"

namespace {

using namespace tarn::test::runtime;

class HostileMovies : public ProjectorRun { };

TEST_F(HostileMovies, TheProjectorSurvivesAndEndsAsTheMovieSays)
{
    struct Case {
        const char* what;
        const char* script; // frame scripts, before the exit
        DWORD exitCode;
    };
    const Case cases[] = {
        // 10 × 2^20 characters as the title, read back.
        {"a 10 MB argument", R"(script set v "0123456789"
script repeat 20 set v "${v}${v}"
script ovk ovk.Application.settitle 0 "${v}"
script ovk ovk.Application.gettitle 0
script set v ""
)",
         11},
        {"100 000 calls in a burst", "script repeat 100000 ovk ovk.Application.gettitle 0\n", 12},
        {"zero characters and broken UTF-16", R"(script ovk ovk.Application.setEnvVar 0 "A\x00B" "v\x00w"
script ovk ovk.Application.settitle 0 "\xED\xA0\x80 lone surrogate \xFF\xFE"
script ovk ovk.Application.getEnvVar 0 "A\x00B"
script call ovk.Application.gettitle "\x00"
)",
         13},
        {"a call from inside the program's call into the movie",
         R"(script watch ovk.__callFunction ovk ovk.Application.gettitle 0
script ovk ovk.Application.minimize 0
script ovk ovk.Application.restore 0
)",
         14},
        {"a thousand forms", nullptr, 15},
    };
    std::string thousandForms;
    for (int i = 0; i < 1000; ++i)
        thousandForms += "script ovk ovk.Application.createForm 0 \"f" + std::to_string(i) +
                         "\" \"tool\" \"small.swf\" \"0\" \"0\" \"40\" \"30\"\n";
    thousandForms += "script ovk ovk.Application.getFormNames 0\n";
    writeMovie(L"small.swf", "version 10\nsize 40 30\nframe\nscript stop\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeMovie(L"hostile.swf",
                   std::string("version 10\nsize 160 120\nframe\n") + (c.script ? c.script : thousandForms) +
                       "script ovk ovk.Application.exitWithCode 0 \"" + std::to_string(c.exitCode) + "\"\n");
        const std::wstring exe = bin() + L"\\hostile.exe";
        pack(R"({"title":"Hostile","forms":[{"name":"main","movie":"hostile.swf","width":160,"height":120}]})", exe);
        ::DeleteFileW(transcript().c_str());
        Process p = start(exe, true);
        ASSERT_TRUE(p.process);
        EXPECT_EQ(p.wait(120000), std::optional<DWORD>(c.exitCode));
        EXPECT_TRUE(runFolders(temp()).empty());
        // The script ran as written, and every call had its answer.
        EXPECT_EQ(countLines("script-error", {}), 0u);
        size_t longest = 0;
        for (const Exchange& e : exchanges())
            longest = std::max(longest, e.value.size());
        if (c.exitCode == 11) {
            EXPECT_GT(longest, size_t(10u << 20)) << "the long title did not come back";
        }
        if (c.exitCode == 12) {
            EXPECT_EQ(countLines("repeat", {"count=100000"}), 1u);
        }
        if (c.exitCode == 15) {
            // The main form and the first 63 asked for; the rest refused.
            const std::vector<Exchange> calls = exchanges();
            ASSERT_GE(calls.size(), 2u);
            const std::string& names = calls[calls.size() - 2].value;
            EXPECT_NE(names.find("f62"), std::string::npos) << names.substr(0, 200);
            EXPECT_EQ(names.find("f63"), std::string::npos);
            size_t made = 0, refused = 0;
            for (const Exchange& e : calls) {
                if (e.request.find("ovk.Application.createForm") == std::string::npos)
                    continue;
                made += e.value == "value=true";
                refused += e.value == "value=false";
            }
            EXPECT_EQ(made, 63u);
            EXPECT_EQ(refused, 937u);
        }
    }
}

// A second form ends the program while the main form is still fading in,
// and the main form fades out as it closes: the fade thread and the exit
// meet without a hang.
TEST_F(HostileMovies, ExitFromASecondFormWhileTheMainFormFades)
{
    writeMovie(L"main.swf", "version 10\nsize 160 120\nframe\nscript stop\n");
    writeMovie(L"second.swf", "version 10\nsize 80 60\nframe\nscript ovk ovk.Application.exitWithCode 1 \"16\"\n");
    const std::wstring exe = bin() + L"\\fading.exe";
    pack(R"({"title":"Fading","forms":[
             {"name":"main","movie":"main.swf","width":160,"height":120,"windowMode":"alpha","fadeIn":true,"fadeOut":true},
             {"name":"second","movie":"second.swf","width":80,"height":60}]})",
         exe);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Process p = start(exe);
        ASSERT_TRUE(p.process);
        EXPECT_EQ(p.wait(60000), std::optional<DWORD>(16));
        EXPECT_TRUE(runFolders(temp()).empty());
    }
}

} // namespace
