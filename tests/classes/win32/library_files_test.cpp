// The Library class's files on Windows: the settings' embedded files in name
// order, and a file writer that replaces a file whole or leaves everything as
// it was, with no temporary file behind.
#include "classes/win32/library_files.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/win32/handles.h"
#include "base/win32/shell_utilities.h"
#include "base/win32/wide.h"
#include "support/files.h"

namespace {

using tarn::test::readFile;
using Bytes = std::vector<uint8_t>;

// Lists a folder's entries by bare name without the "." and ".." entries. If the folder cannot be
// searched, the list is empty.
std::vector<std::wstring> namesIn(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry = {};
    // The "\\*" pattern matches every entry. FindFirstFileW already fills entry with the first
    // match, so the do-while reads that entry before asking for the next one.
    tarn::win::FindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (!find)
        return names;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (::FindNextFileW(find.get(), &entry));
    // Sorting makes the result independent of the order the search returns entries in, so tests
    // can compare it with a fixed vector.
    std::sort(names.begin(), names.end());
    return names;
}

class LibraryFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        // Each test process gets its own folder under the temp path, named by process id. Anything
        // left there by an earlier process with the same id is deleted before the folder is
        // created, and a failed CreateDirectoryW stops the test.
        folder = std::wstring(temp) + L"tarn-library-files-" + std::to_wstring(::GetCurrentProcessId());
        tarn::ShellUtilities::instance().deletePath(tarn::win::fromWide(folder.c_str()));
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    }
    void TearDown() override
    {
        // The failed-write test makes target.bin read-only, so its attributes are reset to normal
        // before the folder is deleted.
        const std::wstring target = folder + L"\\target.bin";
        ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        tarn::ShellUtilities::instance().deletePath(tarn::win::fromWide(folder.c_str()));
    }

    // Converts the wide path to the UTF-16 string writeWholeFile takes and passes on its success
    // flag.
    bool write(const std::wstring& path, const Bytes& bytes)
    {
        return tarn::writeWholeFile(tarn::win::fromWide(path.c_str()), bytes);
    }

    std::wstring folder;
};

TEST_F(LibraryFiles, WritesAndReplacesWholeFiles)
{
    const std::wstring target = folder + L"\\target.bin";
    // 3 << 20 is 3,145,728 bytes. Because 7 is odd, i * 7 cut to 8 bits repeats only every 256
    // bytes, so a shifted or dropped block of data reads back differently.
    Bytes big(3 << 20);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(write(target, big));
    EXPECT_EQ(readFile(target), big);
    // Going from 3 MiB to 3 bytes checks that the file is replaced whole, with no tail of the old
    // content left after the new bytes.
    ASSERT_TRUE(write(target, Bytes {1, 2, 3}));
    EXPECT_EQ(readFile(target), (Bytes {1, 2, 3}));
    // An empty byte vector still counts as a successful write and leaves an empty file.
    ASSERT_TRUE(write(target, Bytes {}));
    EXPECT_TRUE(readFile(target).empty());
    // Only target.bin remains, so none of the three writes left a temporary file in the folder.
    EXPECT_EQ(namesIn(folder), std::vector<std::wstring> {L"target.bin"});
}

// A write that fails leaves the target as it was and no temporary file.
TEST_F(LibraryFiles, AFailedWriteLeavesEverythingAsItWas)
{
    const std::wstring target = folder + L"\\target.bin";
    ASSERT_TRUE(write(target, Bytes {9, 9}));
    // Making the target read-only makes the replace fail, and the old {9, 9} content must survive
    // that failure.
    ASSERT_TRUE(::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(write(target, Bytes {1, 2, 3}));
    EXPECT_EQ(readFile(target), (Bytes {9, 9}));

    ASSERT_TRUE(::CreateDirectoryW((folder + L"\\adir").c_str(), nullptr));
    // The next failing writes target a folder, a path under a parent folder that does not exist, a
    // path with an embedded NUL, and an empty path.
    EXPECT_FALSE(write(folder + L"\\adir", Bytes {1}));
    EXPECT_FALSE(write(folder + L"\\missing\\file.bin", Bytes {1}));
    // The explicit length 4 keeps the '\0' inside the string, which a plain u"" literal would cut
    // off after "\\a".
    EXPECT_FALSE(tarn::writeWholeFile(tarn::win::fromWide(folder.c_str()) + std::u16string(u"\\a\0b", 4), Bytes {1}));
    EXPECT_FALSE(tarn::writeWholeFile(u"", Bytes {1}));
    // After five failed writes, the folder still holds only its two entries and adir is still
    // empty, so no failure left a temporary file.
    EXPECT_EQ(namesIn(folder), (std::vector<std::wstring> {L"adir", L"target.bin"}));
    EXPECT_TRUE(namesIn(folder + L"\\adir").empty());
}

TEST(SettingsLibraryFiles, GivesTheEmbeddedFilesInNameOrder)
{
    tarn::ProjectSettings settings;
    const Bytes one {1, 2, 3}, two {'t', 'w', 'o'};
    // b.txt is inserted before a.bin, so the order fileNames returns must come from the names
    // themselves and not from insertion order.
    settings.files[u"b.txt"] = tarn::SettingBlob::fromPlain(two);
    settings.files[u"a.bin"] = tarn::SettingBlob::fromPlain(one);
    tarn::SettingsLibraryFiles files(settings);
    EXPECT_EQ(files.fileNames(), (std::vector<std::u16string> {u"a.bin", u"b.txt"}));
    EXPECT_EQ(files.fileContent(u"a.bin"), std::optional<Bytes>(one));
    EXPECT_EQ(files.fileContent(u"b.txt"), std::optional<Bytes>(two));
    // Lookup is case-sensitive: "B.txt" matches no stored name and gives nullopt rather than empty
    // content.
    EXPECT_EQ(files.fileContent(u"B.txt"), std::nullopt);
    EXPECT_FALSE(files.workingDirectory().empty());
}

} // namespace
