/*
 * Checks the class catalogue text that classCatalogue and Bridge::classDeclarations build from
 * module names and a fake system description. It is checked against golden files, as the answer to
 * ovk.initialise, and for the extension-prefix rule, executable path values and missing folders.
 * golden reads an expected text as UTF-8 from the test data folder and widens it. firstDifference
 * turns a failed comparison of two long texts into a short window around the first mismatch.
 */
#include "bridge/catalogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/text.h"
#include "bridge/bridge.h"
#include "bridge_fakes.h"
#include "fake_system_information.h"

namespace tarn {
namespace {

using testing::FakeForm;
using testing::FakeSystemInformation;
using testing::TestModule;

// The expected catalogues are written by tests/data/catalogue/make_golden.py.
std::u16string golden(const char* name)
{
    const std::string path = std::string(TARN_TEST_DATA) + "/catalogue/" + name;
    std::ifstream file(path, std::ios::binary);
    // EXPECT rather than ASSERT, so a missing file records a failure and the test goes on with an
    // empty text, which then fails the comparison too.
    EXPECT_TRUE(file.good()) << path;
    // Read in binary mode so the golden file's line endings reach the comparison unchanged.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::u16string text;
    EXPECT_TRUE(utf8ToWide(bytes, text)) << path;
    return text;
}

// Where two texts first differ, to make a failing comparison readable.
std::string firstDifference(const std::u16string& actual, const std::u16string& expected)
{
    std::size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    // Both windows start up to 40 units before the mismatch and span up to 100; a mismatch at 130
    // shows units 90 to 189 of each text. Since i never exceeds either size, substr never starts
    // past the end.
    const std::size_t from = i < 40 ? 0 : i - 40;
    return "at " + std::to_string(i) + "\n  actual:   ..." + wideToUtf8(actual.substr(from, 100)) +
           "\n  expected: ..." + wideToUtf8(expected.substr(from, 100));
}

const std::vector<std::u16string> kBuiltInNames = {u"ovk.Application", u"ovk.Application.Library",
                                                   u"ovk.Application.Timer"};

TEST(Catalogue, MatchesTheDemoProjector)
{
    const FakeSystemInformation system;
    const std::u16string expected = golden("demo.txt");
    const std::u16string actual = classCatalogue(kBuiltInNames, system);
    // EXPECT_TRUE on == so a failure prints only the firstDifference window, not both full
    // catalogues.
    EXPECT_TRUE(actual == expected) << firstDifference(actual, expected);
}

TEST(Catalogue, DeclaresExtensionModulesFromTheBridgesTable)
{
    const FakeSystemInformation system;
    Bridge bridge;
    // Only system information is supplied; the message-box and trace slots stay null.
    bridge.setPlatform({nullptr, nullptr, &system});
    std::vector<std::unique_ptr<TestModule>> modules;
    for (std::u16string_view name : {u"ovk.Tools", u"ovk.Extensions.Zip", u"ovk.Application",
                                     u"ovk.Application.Library", u"ovk.Application.Timer"}) {
        // Each module sits behind a unique_ptr so the pointer handed to the bridge stays valid
        // while the vector grows.
        modules.push_back(std::make_unique<TestModule>(std::u16string(name), std::vector<TestModule::Entry> {}));
        bridge.registerModule(modules.back()->name(), modules.back().get());
    }
    const std::u16string expected = golden("demo_extensions.txt");
    const std::u16string actual = bridge.classDeclarations();
    EXPECT_TRUE(actual == expected) << firstDifference(actual, expected);
}

// "ovk.initialise" answers with the catalogue, encoded like any answer: the
// player turns the entities back, and an ActionScript 2 movie also gets its
// backslashes doubled.
TEST(Catalogue, IsTheAnswerToInitialise)
{
    const FakeSystemInformation system;
    Bridge bridge;
    bridge.setPlatform({nullptr, nullptr, &system});
    TestModule application(u"ovk.Application", {});
    bridge.registerModule(application.name(), &application);
    FakeForm main(u"main"), modern(u"modern");
    // Form 1 uses the external interface; form 0 keeps the default encoding.
    modern.setUsesExternalInterface(true);
    bridge.registerForm(0, &main);
    bridge.registerForm(1, &modern);

    std::u16string expected = golden("demo.txt");
    replaceAll(expected, u"<", u"&lt;");
    replaceAll(expected, u">", u"&gt;");
    // Form 000001 is the external-interface form, so its answer has the entities but single
    // backslashes.
    EXPECT_EQ(bridge.dispatch(u"ovk.initialise", u"000001", u""), expected);
    replaceAll(expected, u"\\", u"\\\\");
    // Form 000000 gets the same entity-encoded text with every backslash doubled as well.
    EXPECT_EQ(bridge.dispatch(u"ovk.initialise", u"000000", u""), expected);
}

TEST(Catalogue, ExtensionPrefixRule)
{
    const FakeSystemInformation system;
    const struct {
        std::u16string_view module;
        std::u16string_view declared; // empty: not declared
    } cases[] = {
        {u"ovk.Extensions.Zip", u"Extensions.Zip<{!!z!!}><{!z!!}>"},
        {u"ovk.Extensions.Audio.Mixer", u"Extensions.Audio.Mixer<{!!z!!}><{!z!!}>"},
        // The character after the prefix is skipped whatever it is.
        {u"ovk.Extensions_Zip", u"Extensions.Zip<{!!z!!}><{!z!!}>"},
        {u"ovk.Extensions", u"Extensions.<{!!z!!}><{!z!!}>"},
        {u"ovk.Tools", u""},
        {u"ovk.extensions.Zip", u""},
        {u"ovk.Extension", u""},
    };
    // Every catalogue opens with this head, then the declared extension entry if there is one,
    // then GlobalVariables.
    const std::u16string head = u"Extensions<{!!z!!}><{!z!!}>";
    for (const auto& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.module));
        const std::u16string names[] = {std::u16string(c.module)};
        const std::u16string text = classCatalogue(names, system);
        // The 15 is the length of GlobalVariables, so the check covers exactly head, declared
        // entry and that word; for ovk.Tools the declared part is empty, so GlobalVariables must
        // follow the head directly.
        EXPECT_EQ(text.substr(0, head.size() + c.declared.size() + 15),
                  head + std::u16string(c.declared) + u"GlobalVariables");
    }
}

TEST(Catalogue, ExecutablePathValues)
{
    const struct {
        std::u16string_view executable;
        std::u16string_view folder;
        std::u16string_view file;
    } cases[] = {
        {u"C:\\Apps\\demo.exe", u"C:\\\\Apps\\\\", u"demo.exe"},
        {u"C:\\demo.exe", u"C:\\\\", u"demo.exe"},
        // A network path gains one more backslash in front.
        {u"\\\\server\\share\\demo.exe", u"\\\\\\\\\\server\\\\share\\\\", u"demo.exe"},
        {u"demo.exe", u"", u"demo.exe"},
        {u"C:\\Apps\\", u"C:\\\\Apps\\\\", u""},
        {u"", u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.executable));
        EXPECT_EQ(executableFolderValue(c.executable), c.folder);
        EXPECT_EQ(executableFileName(c.executable), c.file);
    }

    // A path far beyond the old fixed buffers comes through whole.
    FakeSystemInformation system;
    const std::u16string deep = u"C:\\" + std::u16string(1500, u'd') + u"\\";
    system.executable = deep + u"demo.exe";
    // No module names are given, since only the system-derived values matter here.
    const std::u16string text = classCatalogue({}, system);
    // Each value entry reads name, type, ppsv and value, joined by <{z}> and closed by <{!z!}>;
    // the deep folder keeps its doubled backslashes at full length.
    EXPECT_NE(text.find(u"filename<{z}>string<{z}>ppsv<{z}>demo.exe<{!z!}>"), std::u16string::npos);
    EXPECT_NE(text.find(u"path<{z}>string<{z}>ppsv<{z}>C:\\\\" + std::u16string(1500, u'd') + u"\\\\<{!z!}>"),
              std::u16string::npos);
}

TEST(Catalogue, UnknownFolderIsABackslash)
{
    FakeSystemInformation system;
    // With the cookies folder missing, its value becomes a single backslash, while the cleared
    // temp path stays empty instead.
    system.folders.erase(csidl::kCookies);
    system.temp.clear();
    const std::u16string text = classCatalogue({}, system);
    EXPECT_NE(text.find(u"<{!z!}>cookies<{z}>string<{z}>ppsv<{z}>\\<{!z!}>"), std::u16string::npos);
    EXPECT_NE(text.find(u"<{!z!}>temp<{z}>string<{z}>ppsv<{z}><{!z!}>"), std::u16string::npos);
}

} // namespace
} // namespace tarn
