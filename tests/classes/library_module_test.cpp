/*
 * Checks the library class, which copies embedded files out to disk or returns one as quoted text,
 * using a fake file source that holds named contents and records each write. The fixture loads
 * names that stay inside a folder, names that would leave it, one unreadable entry and contents
 * with zero bytes, then registers the methods. The table test checks each method's answer and its
 * ordered writes. Two more tests cover a refused write and an empty working directory, and the
 * last checks the name filter on its own.
 */
#include "classes/library_module.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "bridge_fakes.h"

namespace tarn {
namespace {

using Bytes = std::vector<uint8_t>;
using Writes = std::vector<std::pair<std::string, std::string>>; // (path, content), in order

// Narrows to UTF-8, so written paths and answers compare and print as plain strings.
std::string utf8(std::u16string_view text)
{
    return wideToUtf8(text);
}

// Copies the characters byte for byte, with no terminating zero added.
Bytes bytes(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// Embedded files by name (nullopt: a file whose content cannot be read), a
// working directory, and a writer that records what it wrote and refuses the
// paths it is told to.
class FakeLibraryFiles final : public LibraryFiles {
public:
    // An ordered map, so fileNames returns sorted names; the expected writes follow that order.
    std::map<std::u16string, std::optional<Bytes>> files;
    std::u16string directory = u"C:\\work";
    // Paths listed here make writeFile return false without recording a write.
    std::set<std::u16string> refused;
    Writes writes;

    std::vector<std::u16string> fileNames() const override
    {
        std::vector<std::u16string> names;
        for (const auto& entry : files)
            names.push_back(entry.first);
        return names;
    }
    std::optional<Bytes> fileContent(std::u16string_view name) const override
    {
        const auto found = files.find(std::u16string(name));
        // An unknown name and the unreadable one both come back as nullopt; the map itself stores
        // nullopt for the unreadable entry.
        return found == files.end() ? std::nullopt : found->second;
    }
    std::u16string workingDirectory() const override { return directory; }
    bool writeFile(std::u16string_view path, std::span<const uint8_t> content) override
    {
        if (refused.count(std::u16string(path)))
            return false;
        // Content is kept in a std::string, so embedded zero bytes survive and compare exactly.
        writes.emplace_back(utf8(path), std::string(content.begin(), content.end()));
        return true;
    }
};

class LibraryClass : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last nine names (rooted, drive, stream, device, dot-only and zero-character ones)
        // must never be written by the folder-wide methods.
        files.files = {
            {u"a.txt", bytes("alpha")},
            {u"b.bin", Bytes {0, 1, 2, 0xFF}},
            {u"broken", std::nullopt},
            {u"empty", Bytes {}},
            {u"sub\\c.txt", bytes("gamma")},
            {u"zero", Bytes {'a', 'b', 0, 'c', 'd'}},
            // Names that would leave the target folder.
            {u"..\\evil.txt", bytes("x")},
            {u"sub/../../evil.txt", bytes("x")},
            {u"C:\\evil.txt", bytes("x")},
            {u"\\evil.txt", bytes("x")},
            {u"/evil.txt", bytes("x")},
            {u"...", bytes("x")},
            {u"com1.txt", bytes("x")},
            {u"ok.txt:stream", bytes("x")},
            {std::u16string(u"nul\0.txt", 8), bytes("x")},
        };
        // Registration runs after the files are set up, before every test.
        ASSERT_TRUE(module.registerMethods());
    }

    // Clears the write log first so each call's writes are compared on their own; a missing method
    // is a test failure and yields an answer no case expects.
    std::u16string call(std::u16string_view method, const Arguments& arguments)
    {
        files.writes.clear();
        ModuleMethod* found = module.findMethod(method);
        if (!found) {
            ADD_FAILURE() << "no method " << utf8(method);
            return u"<missing>";
        }
        return found->invoke(form, arguments);
    }

    FakeLibraryFiles files;
    testing::FakeForm form {u"main"};
    // Declared after files, so members are built in declaration order and the module gets an
    // already constructed files object.
    LibraryModule module {files};
};

// Every method with its arguments: the answer and the files written, in
// order. Only the names that stay inside the folder are written there; the
// unreadable one is skipped and the rest still written.
TEST_F(LibraryClass, MethodsWriteTheEmbeddedFilesAndAnswer)
{
    // The five readable names that stay inside a folder, in sorted order; broken is absent because
    // its content cannot be read.
    const Writes all = {
        {"C:\\out\\a.txt", "alpha"},      {"C:\\out\\b.bin", std::string("\0\1\2\xFF", 4)}, {"C:\\out\\empty", ""},
        {"C:\\out\\sub\\c.txt", "gamma"}, {"C:\\out\\zero", std::string("ab\0cd", 5)},
    };
    Writes inWorkingDirectory;
    for (const auto& [path, content] : all)
        inWorkingDirectory.emplace_back("C:\\work\\" + path.substr(7), content);

    const struct {
        const char* what;
        std::u16string_view method;
        Arguments arguments;
        std::u16string result;
        Writes writes;
    } cases[] = {
        {"folder", u"extractAllToDir", {u"C:\\out"}, u"", all},
        {"folder with its backslash", u"extractAllToDir", {u"C:\\out\\"}, u"", all},
        {"empty folder", u"extractAllToDir", {u""}, u"", {}},
        {"no folder", u"extractAllToDir", {}, u"", {}},
        {"working directory", u"extractAllToExecPath", {}, u"", inWorkingDirectory},
        {"one file to the working directory",
         u"extractToExecPath",
         {u"a.txt", u"copy.txt"},
         u"",
         {{"C:\\work\\copy.txt", "alpha"}}},
        {"no target name", u"extractToExecPath", {u"a.txt", u""}, u"", {}},
        {"one argument", u"extractToExecPath", {u"a.txt"}, u"", {}},
        {"unknown file", u"extractToExecPath", {u"nope", u"copy.txt"}, u"", {}},
        {"one file to a path",
         u"extractToFile",
         {u"b.bin", u"D:\\x\\y.bin"},
         u"",
         {{"D:\\x\\y.bin", std::string("\0\1\2\xFF", 4)}}},
        {"an empty file", u"extractToFile", {u"empty", u"D:\\e"}, u"", {{"D:\\e", ""}}},
        // The name is only a key here, never part of the path.
        {"a key that is no file name", u"extractToFile", {u"..\\evil.txt", u"D:\\ok.txt"}, u"", {{"D:\\ok.txt", "x"}}},
        {"unreadable", u"extractToFile", {u"broken", u"D:\\b"}, u"", {}},
        {"unknown", u"extractToFile", {u"nope", u"D:\\n"}, u"", {}},
        {"no path", u"extractToFile", {u"a.txt", u""}, u"", {}},
        {"too few", u"extractToFile", {u"a.txt"}, u"", {}},
        {"as text", u"extractToVar", {u"a.txt"}, u"\"alpha\"", {}},
        {"up to a zero byte", u"extractToVar", {u"zero"}, u"\"ab\"", {}},
        {"empty content", u"extractToVar", {u"empty"}, u"\"\"", {}},
        {"unknown as text", u"extractToVar", {u"nope"}, u"\"\"", {}},
        {"unreadable as text", u"extractToVar", {u"broken"}, u"\"\"", {}},
        {"empty name", u"extractToVar", {u""}, u"\"\"", {}},
        {"no name", u"extractToVar", {}, u"", {}},
    };
    // Answers are empty except from extractToVar, which quotes its text whenever it gets a name,
    // even an unknown one, and answers empty only when no name is given.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utf8(call(c.method, c.arguments)), utf8(c.result));
        EXPECT_EQ(files.writes, c.writes);
    }
}

TEST_F(LibraryClass, AFileThatCannotBeWrittenDoesNotStopTheOthers)
{
    // Only b.bin is refused; the other four files are still written, in the same order.
    files.refused = {u"C:\\out\\b.bin"};
    call(u"extractAllToDir", {u"C:\\out"});
    const Writes expected = {
        {"C:\\out\\a.txt", "alpha"},
        {"C:\\out\\empty", ""},
        {"C:\\out\\sub\\c.txt", "gamma"},
        {"C:\\out\\zero", std::string("ab\0cd", 5)},
    };
    EXPECT_EQ(files.writes, expected);
}

// Without a working directory nothing is written, rather than into the root
// of the drive.
TEST_F(LibraryClass, NothingGoesToTheWorkingDirectoryWhenItCannotBeRead)
{
    // With an empty working directory, both working-directory methods must write nothing at all.
    files.directory.clear();
    call(u"extractAllToExecPath", {});
    EXPECT_TRUE(files.writes.empty());
    call(u"extractToExecPath", {u"a.txt", u"copy.txt"});
    EXPECT_TRUE(files.writes.empty());
}

TEST(LibraryFileNames, OnlyNamesOfFilesInsideTheFolderAreContained)
{
    // Dots inside a name, a leading dot, either separator, and names that only resemble a device
    // name are accepted.
    const std::u16string contained[] = {
        u"a.txt", u"sub\\a.txt", u"sub/a.txt", u"a..b", u".hidden", u"COM", u"COM10", u"console.txt", u"null",
    };
    // Refused: empty names or parts, dot-only parts, parts that are or end in spaces, trailing or
    // doubled separators, rooted or drive paths, a colon anywhere, a zero character, and device
    // names in any case, with or without an extension.
    const std::u16string refused[] = {
        // Empty, or a part that is no step down.
        u"",
        u"..",
        u"..\\a",
        u"../a",
        u"sub\\..\\..\\a",
        u"sub\\..",
        u"...",
        u".. ",
        u".",
        u" ",
        u"sub\\",
        u"sub\\\\a",
        // From the root, a drive, a stream, a zero character.
        u"\\a",
        u"/a",
        u"\\\\server\\share\\a",
        u"C:a",
        u"C:\\a",
        u"a:b",
        std::u16string(u"a\0b", 3),
        // Devices.
        u"CON",
        u"nul.txt",
        u"sub\\Com1.log",
        u"LPT9",
        u"aux .txt",
        u"conout$",
    };
    // Each failure prints the name, so the offending entry is visible.
    for (const std::u16string& name : contained)
        EXPECT_TRUE(isContainedFileName(name)) << utf8(name);
    for (const std::u16string& name : refused)
        EXPECT_FALSE(isContainedFileName(name)) << utf8(name);
}

} // namespace
} // namespace tarn
