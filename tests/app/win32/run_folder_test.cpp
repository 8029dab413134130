#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/run_folder_name.h"
#include "app/win32/run_folder.h"
#include "base/win32/shell_utilities.h"
#include "base/win32/wide.h"
#include "support/files.h"

namespace {

using tarn::win::wide;

bool exists(const std::u16string& path)
{
    return ::GetFileAttributesW(wide(path)) != INVALID_FILE_ATTRIBUTES;
}

void writeFile(const std::u16string& path, const std::string& bytes)
{
    std::ofstream(tarn::win::toWstring(path).c_str(), std::ios::binary) << bytes;
}

std::string readFile(const std::u16string& path)
{
    return tarn::test::readText(std::filesystem::path(path));
}

TEST(RunFolder, IsCreatedUnderTheTemporaryPathWithTheRunsName)
{
    const std::u16string temporary = tarn::ShellUtilities::instance().temporaryPath();
    ASSERT_FALSE(temporary.empty());
    const DWORD before = ::timeGetTime();
    tarn::RunFolder folder;
    ASSERT_TRUE(folder.create());
    const DWORD after = ::timeGetTime();

    const std::u16string& path = folder.path();
    ASSERT_EQ(path.compare(0, temporary.size(), temporary), 0) << tarn::win::toWstring(path).c_str();
    const std::u16string name = path.substr(temporary.size());
    EXPECT_EQ(name.find(u'\\'), std::u16string::npos);
    const DWORD process = ::GetCurrentProcessId(), thread = ::GetCurrentThreadId();
    // The clock may have moved on between the two readings.
    EXPECT_TRUE(name == tarn::runFolderName(tarn::runFolderValue(process, thread, before)) ||
                name == tarn::runFolderName(tarn::runFolderValue(process, thread, after)));
    const DWORD attributes = ::GetFileAttributesW(wide(path));
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);

    folder.remove();
    EXPECT_TRUE(folder.path().empty());
    EXPECT_FALSE(exists(temporary + name));
}

// Files and a subfolder with a file of its own: all go.
TEST(RunFolder, RemovalTakesEverythingInside)
{
    std::u16string path;
    {
        tarn::RunFolder folder;
        ASSERT_TRUE(folder.create());
        path = folder.path();
        writeFile(path + u"\\0.mdd", "module");
        writeFile(path + u"\\~swd1.dat", "movie");
        ASSERT_TRUE(::CreateDirectoryW(wide(path + u"\\sub"), nullptr));
        writeFile(path + u"\\sub\\inner.txt", "x");

        folder.remove();
        EXPECT_FALSE(exists(path));
        folder.remove(); // a second removal has nothing to do

        // The destructor removes a folder that is still there.
        ASSERT_TRUE(folder.create());
        path = folder.path();
        writeFile(path + u"\\ovki.i", "icon");
    }
    EXPECT_FALSE(exists(path));
}

// Another run's folder of the same name is neither reused nor touched: the
// run takes the next free value. Only when every value it may try is taken
// does creation fail.
TEST(RunFolder, AnExistingFolderOfTheSameNameIsPassedOver)
{
    const std::u16string temporary = tarn::ShellUtilities::instance().temporaryPath();
    const DWORD process = ::GetCurrentProcessId(), thread = ::GetCurrentThreadId();
    // Occupy the first three values for this minute and the next: the
    // clock's upper half changes only every 65 s.
    std::vector<std::u16string> taken;
    const DWORD now = ::timeGetTime();
    for (DWORD time : {now, now + 0x10000}) {
        for (uint32_t step = 0; step < 3; ++step) {
            std::u16string occupied =
                temporary + tarn::runFolderName(tarn::runFolderValue(process, thread, time) + step);
            if (::CreateDirectoryW(wide(occupied), nullptr))
                taken.push_back(occupied);
        }
    }
    ASSERT_EQ(taken.size(), 6u);
    writeFile(taken[0] + u"\\keep.txt", "another run's file");

    tarn::RunFolder folder;
    ASSERT_TRUE(folder.create());
    const std::u16string path = folder.path();
    EXPECT_TRUE(path == temporary + tarn::runFolderName(tarn::runFolderValue(process, thread, now) + 3) ||
                path == temporary + tarn::runFolderName(tarn::runFolderValue(process, thread, now + 0x10000) + 3))
        << tarn::win::toWstring(path).c_str();
    folder.remove();
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(readFile(taken[0] + u"\\keep.txt"), "another run's file");

    for (const std::u16string& occupied : taken)
        tarn::ShellUtilities::instance().deletePath(occupied);
}

// Folders that killed runs left: only a run folder whose marker nobody holds
// is cleared, and of it only the files a run writes; the folder goes when
// that empties it. A live run's folder (its marker held open), a folder
// without a marker, and folders whose names are not a run's stay as they are.
TEST(RunFolder, StaleFoldersOfRunsThatAreGoneAreRemoved)
{
    const std::u16string temporary = tarn::ShellUtilities::instance().temporaryPath();
    ASSERT_FALSE(temporary.empty());
    const std::u16string root =
        temporary + u"stale-test-" + tarn::win::fromWide(std::to_wstring(::GetCurrentProcessId()).c_str());
    ASSERT_TRUE(::CreateDirectoryW(wide(root), nullptr));
    const std::u16string marker = u"owner.~lk";

    struct Case {
        const char16_t* name;
        std::vector<const char16_t*> files;
        bool holdMarker;
        bool folderRemoved;
        std::vector<const char16_t*> filesLeft;
    };
    const Case cases[] = {
        {u"wrdabc1.~lk",
         {u"owner.~lk", u"0.mdd", u"~swd1.swf", u"~swd1.dat", u"ovki.i", u"dwlGina2.dll"},
         false,
         true,
         {}},
        {u"wrdabc2.~lk", {u"owner.~lk", u"~swd1.dat"}, true, false, {u"owner.~lk", u"~swd1.dat"}},
        {u"wrdabc3.~lk", {u"~swd1.dat"}, false, false, {u"~swd1.dat"}},
        {u"wrdabc4.~lk", {u"owner.~lk", u"~swd1.dat", u"notes.txt"}, false, false, {u"notes.txt"}},
        {u"wrdABC5.~lk", {u"owner.~lk", u"~swd1.dat"}, false, false, {u"owner.~lk", u"~swd1.dat"}},
        {u"wrdabc6.~lk.old", {u"owner.~lk"}, false, false, {u"owner.~lk"}},
    };
    std::vector<tarn::win::FileHandle> held;
    for (const Case& c : cases) {
        const std::u16string folder = root + u"\\" + c.name;
        ASSERT_TRUE(::CreateDirectoryW(wide(folder), nullptr));
        for (const char16_t* file : c.files)
            writeFile(folder + u"\\" + file, "x");
        if (c.holdMarker)
            held.emplace_back(::CreateFileW(wide(folder + u"\\" + marker), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    // The folder of this run itself, marker free, is never taken.
    const std::u16string own = root + u"\\wrdabc7.~lk";
    ASSERT_TRUE(::CreateDirectoryW(wide(own), nullptr));
    writeFile(own + u"\\" + marker, "x");

    EXPECT_EQ(tarn::removeStaleRunFolders(root, own), 1);
    for (const Case& c : cases) {
        const std::u16string name = c.name;
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        const std::u16string folder = root + u"\\" + c.name;
        EXPECT_EQ(exists(folder), !c.folderRemoved);
        for (const char16_t* file : c.files) {
            const bool left = std::find_if(c.filesLeft.begin(), c.filesLeft.end(), [&](const char16_t* l) {
                                  return std::u16string(l) == file;
                              }) != c.filesLeft.end();
            EXPECT_EQ(exists(folder + u"\\" + file), left)
                << std::string(file, file + std::char_traits<char16_t>::length(file));
        }
    }
    EXPECT_TRUE(exists(own + u"\\" + marker));
    held.clear();
    tarn::ShellUtilities::instance().deletePath(root);
}

// A run's own folder holds its marker open: nobody else can take it.
TEST(RunFolder, ALiveRunsFolderCannotBeTakenFromIt)
{
    tarn::RunFolder folder;
    ASSERT_TRUE(folder.create());
    const std::u16string path = folder.path();
    EXPECT_TRUE(exists(path + u"\\owner.~lk"));
    const std::u16string temporary = tarn::ShellUtilities::instance().temporaryPath();
    tarn::removeStaleRunFolders(temporary, u"");
    EXPECT_TRUE(exists(path + u"\\owner.~lk"));
    folder.remove();
    EXPECT_FALSE(exists(path));
}

TEST(EmbeddedModules, AreWrittenUnscrambledAsIndexDotMdd)
{
    tarn::RunFolder folder;
    ASSERT_TRUE(folder.create());

    const std::string first = "MZ first module";
    const std::string second(3000, '\x5A');
    std::vector<tarn::SettingBlob> modules = {
        tarn::SettingBlob::fromPlain({reinterpret_cast<const uint8_t*>(first.data()), first.size()}),
        tarn::SettingBlob::fromPlain({reinterpret_cast<const uint8_t*>(second.data()), second.size()}),
        tarn::SettingBlob::fromPlain({}),
    };

    std::vector<std::u16string> written;
    ASSERT_TRUE(tarn::writeEmbeddedModules(folder.path(), modules, written));
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0], folder.path() + u"\\0.mdd");
    EXPECT_EQ(written[2], folder.path() + u"\\2.mdd");
    EXPECT_EQ(readFile(written[0]), first);
    EXPECT_EQ(readFile(written[1]), second);
    EXPECT_TRUE(exists(written[2]));
    EXPECT_EQ(readFile(written[2]), "");

    // A trailing backslash on the folder is not doubled.
    written.clear();
    ASSERT_TRUE(tarn::writeEmbeddedModules(folder.path() + u"\\", {modules[0]}, written));
    EXPECT_EQ(written, std::vector<std::u16string> {folder.path() + u"\\0.mdd"});

    // Nothing to write succeeds at once; a folder that does not exist fails.
    written.clear();
    EXPECT_TRUE(tarn::writeEmbeddedModules(folder.path() + u"\\missing", {}, written));
    EXPECT_FALSE(tarn::writeEmbeddedModules(folder.path() + u"\\missing", modules, written));
    EXPECT_TRUE(written.empty());
}

} // namespace
