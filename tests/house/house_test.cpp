// The source tree's own rules, checked over the whole tree, and the checks
// themselves on small sources that break each rule once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "source_rules.h"

namespace tarn::house {
namespace {

namespace fs = std::filesystem;

// TARN_SOURCE_DIR names the tree's root. Files are read by joining it with paths relative to it,
// and findings name files by those same relative paths.
const fs::path kRoot = TARN_SOURCE_DIR;

// Reads the file whole in binary mode, so the checks see its bytes as stored, '\r' included. A
// file that cannot be opened yields empty text.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every C++ source below the given folders, as paths from the root.
std::vector<std::string> sourcesUnder(std::initializer_list<const char*> folders)
{
    std::vector<std::string> files;
    for (const char* folder : folders) {
        const fs::path top = kRoot / folder;
        // A folder the tree lacks is skipped, not treated as an error.
        if (!fs::exists(top))
            continue;
        // generic_string gives '/' separators on every platform, so paths match the "src/"
        // prefixes and the allowed list, which are written with '/'.
        for (const auto& entry : fs::recursive_directory_iterator(top)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp"))
                files.push_back(fs::relative(entry.path(), kRoot).generic_string());
        }
    }
    // Sorted so findings come in the same order whatever order the file system lists entries in.
    std::sort(files.begin(), files.end());
    return files;
}

// One "file:line: message" line per finding, used as a failed expectation's message.
std::string joined(const std::vector<Finding>& findings)
{
    std::string text;
    for (const Finding& f : findings)
        text += describe(f) + "\n";
    return text;
}

// Parses to the order base, settings, bridge, forms (ranks 0 to 3) plus one ceiling, tools/packer
// capped at settings (rank 1). The text also exercises a whole-line comment, a comment after a
// name, and extra spaces.
Layers testLayers()
{
    LayersOrError parsed = parseLayers("# lowest first\nbase\nsettings\nbridge\nforms  # top\ntools/packer settings\n");
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function, which
    // only works in a function returning void.
    EXPECT_EQ(parsed.error, "");
    return parsed.layers;
}

TEST(LayerList, ReadsLayersAndCeilingsAndRejectsWhatCannotBeMeant)
{
    const Layers layers = testLayers();
    EXPECT_EQ(layers.order, (std::vector<std::string> {"base", "settings", "bridge", "forms"}));
    EXPECT_EQ(layers.ceilings.at("tools/packer"), "settings");

    struct Case {
        const char* text;
        const char* error;
    };
    // Each text breaks one rule: a layer named twice; a ceiling naming bridge before bridge is
    // listed; three words on one line; and text holding only comments.
    const Case cases[] = {
        {"base\nbase\n", "line 2: layer 'base' is listed twice"},
        {"base\ntools/x bridge\nbridge\n",
         "line 2: 'tools/x' is given a ceiling 'bridge' that is no layer listed before it"},
        {"base\na b c\n", "line 2: expected a layer, or a folder and a layer"},
        {"# nothing\n", "no layers listed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseLayers(c.text).error, c.error) << c.text;
}

TEST(LayeringCheck, FindsIncludesUpwardsAndWin32InPortableFiles)
{
    const Layers layers = testLayers();
    struct Case {
        const char* path;
        const char* source;
        std::vector<std::string> expected; // "line: message"
    };
    // The forms/win32 case passes because "flash.h" has no folder and resources is no layer.
    // tools/packer may include <windows.h> and win32/ headers, since the portable rule holds only
    // in src/. tools/other has no ceiling, so it is not checked. The settings/win32 case shows
    // that spaces around the '#' still match.
    const Case cases[] = {
        {"src/bridge/bridge.cpp",
         "#include \"bridge/bridge.h\"\n#include \"settings/x.h\"\n#include \"base/text.h\"\n",
         {}},
        {"src/bridge/bridge.cpp",
         "#include <string>\n#include \"forms/form.h\"\n",
         {"2: layer bridge includes \"forms/form.h\" from layer forms, which is above it"}},
        {"src/settings/win32/reader.cpp",
         "  #  include \"bridge/win32/thread.h\"\n",
         {"1: layer settings includes \"bridge/win32/thread.h\" from layer bridge, which is above it"}},
        {"src/bridge/formats.cpp",
         "#include \"base/win32/wide.h\"\n",
         {"1: portable file includes \"base/win32/wide.h\", a win32/ header"}},
        {"src/base/text.cpp",
         "#include <windows.h>\n",
         {"1: portable file includes <windows.h>; Win32 code belongs in a win32/ folder"}},
        {"src/base/win32/text.cpp", "#include <windows.h>\n#include \"base/win32/wide.h\"\n", {}},
        {"src/forms/win32/form.cpp",
         "#include \"forms/win32/form.h\"\n#include \"flash.h\"\n#include \"resources/x.h\"\n",
         {}},
        {"src/resources/x.h", "#include \"forms/form.h\"\n", {}},
        {"tools/packer/main.cpp",
         "#include \"settings/a.h\"\n#include \"bridge/b.h\"\n",
         {"2: tools/packer (which uses the layers up to settings) includes \"bridge/b.h\" from layer bridge, which is "
          "above it"}},
        {"tools/packer/main.cpp", "#include <windows.h>\n#include \"base/win32/wide.h\"\n", {}},
        {"tools/other/main.cpp", "#include \"forms/form.h\"\n", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        // Each finding must name the file it was given, and is compared as "line: message".
        for (const Finding& f : checkIncludes(layers, c.path, c.source)) {
            EXPECT_EQ(f.file, c.path);
            got.push_back(std::to_string(f.line) + ": " + f.message);
        }
        EXPECT_EQ(got, c.expected) << c.path << "\n" << c.source;
    }
}

TEST(RaiiCheck, FindsFreesByHandButNotMethodsOfTheSameName)
{
    // Allowances are keyed by file and call, so allowed.cpp may call Release but is still reported
    // for CloseHandle, as the last case shows.
    const std::vector<AllowedFree> allowed = {{"src/x/allowed.cpp", "Release", "a COM object releasing itself"}};
    struct Case {
        const char* path;
        const char* source;
        std::vector<int> lines;
    };
    // A line number repeats when one line holds two calls. Calls count after '(', after a "::"
    // with nothing before it, and after return or else. Release counts only through "->" or '.'. A
    // name with no '(' after it, or with a type, a "Name::" or (for other calls) a member access
    // before it, is no call.
    const Case cases[] = {
        {"src/x/a.cpp", "void f(HANDLE h) {\n  CloseHandle(h);\n}\n", {2}},
        {"src/x/a.cpp", "if (!ok) ::DestroyWindow(w); else DeleteDC(dc);\nreturn SysFreeString(b);\n", {1, 1, 2}},
        {"src/x/a.cpp", "x = (VariantClear (&v), 0);\np->Release();\nq.Release();\n", {1, 2, 3}},
        // Methods and declarations of the same name, and mentions that are no call.
        {"src/x/a.cpp",
         "HRESULT STDMETHODCALLTYPE ReleaseDC(HDC dc) override;\nHRESULT PlayerHost::ReleaseDC(HDC dc)\n"
         "site->ReleaseDC(dc);\nULONG STDMETHODCALLTYPE Release() override;\nauto f = &::CloseHandle;\n",
         {}},
        {"src/x/a.cpp",
         "// CloseHandle(h);\n/* DeleteObject(o);\n DestroyWindow(w); */\nconst char* s = \"DeleteDC(dc)\";\n",
         {}},
        {"src/x/a.cpp", "auto s = R\"(CloseHandle(h))\"; char c = '\\''; CloseHandle(h);\n", {1}},
        {"src/x/allowed.cpp", "self->Release();\nCloseHandle(h);\n", {2}},
    };
    for (const Case& c : cases) {
        std::vector<int> got;
        for (const Finding& f : checkRawFrees(c.path, c.source, allowed))
            got.push_back(f.line);
        EXPECT_EQ(got, c.lines) << c.path << "\n" << c.source;
    }
}

TEST(LayeringCheck, SourceTreeIncludesOnlyDownwards)
{
    // The real layer list must parse first, or every include would be checked against nothing.
    const LayersOrError parsed = parseLayers(readText(kRoot / "src/layers.txt"));
    ASSERT_EQ(parsed.error, "") << "src/layers.txt";
    std::vector<Finding> findings;
    const std::vector<std::string> files = sourcesUnder({"src", "tools", "standin"});
    // More than 50 files shows the root was found; otherwise an empty scan would find nothing and
    // pass.
    ASSERT_GT(files.size(), 50u) << "the source tree was not found at " << kRoot;
    for (const std::string& file : files) {
        std::vector<Finding> found = checkIncludes(parsed.layers, file, readText(kRoot / file));
        findings.insert(findings.end(), found.begin(), found.end());
    }
    EXPECT_TRUE(findings.empty()) << "The layers are listed, lowest first, in src/layers.txt.\n" << joined(findings);
}

// The places that must free by hand, and why.
const std::vector<AllowedFree> kAllowedFrees = {
    {"src/base/win32/handles.h", "CloseHandle", "the RAII header itself"},
    {"src/base/win32/handles.h", "DeleteObject", "the RAII header itself"},
    {"src/base/win32/handles.h", "DeleteDC", "the RAII header itself"},
    {"src/base/win32/handles.h", "ReleaseDC", "the RAII header itself"},
    {"src/base/win32/handles.h", "DestroyWindow", "the RAII header itself"},
    {"src/base/win32/handles.h", "DestroyMenu", "the RAII header itself"},
    {"src/base/win32/handles.h", "SysFreeString", "the RAII header itself"},
    {"src/base/win32/handles.h", "VariantClear", "the RAII header itself"},
    {"src/base/win32/handles.h", "CoUninitialize", "the RAII header itself"},
    {"src/base/win32/handles.h", "Release", "the RAII header itself"},
    {"tests/base/win32/handles_test.cpp", "CoUninitialize",
     "checks that ComApartment leaves the thread's apartment as it found it, by entering and leaving it by hand"},
    {"tests/app/win32/projector_app_test.cpp", "CoUninitialize",
     "checks the application's apartment by entering it once more, which must be balanced"},
    {"tests/forms/win32/form_test.cpp", "DestroyWindow",
     "destroys a form's window from outside, as another program may"},
};

// Scans more folders than the layering test, tests/ among them, so this file and the rule checker
// are held to the rule too. Their mentions of the calls sit in comments and string literals, which
// are blanked.
TEST(RaiiCheck, NothingFreesByHandOutsideTheRaiiHeader)
{
    std::vector<Finding> findings;
    const std::vector<std::string> files = sourcesUnder({"src", "standin", "tools", "bench", "testkit", "tests"});
    ASSERT_GT(files.size(), 50u) << "the source tree was not found at " << kRoot;
    for (const std::string& file : files) {
        // kAllowedFrees grants each exception per file and per call, so a listed file is still
        // reported for any other free.
        std::vector<Finding> found = checkRawFrees(file, readText(kRoot / file), kAllowedFrees);
        findings.insert(findings.end(), found.begin(), found.end());
    }
    EXPECT_TRUE(findings.empty()) << joined(findings);
}

} // namespace
} // namespace tarn::house
