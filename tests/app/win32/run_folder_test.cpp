#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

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

// Another run's folder of the same name is neither reused nor touched.
TEST(RunFolder, AnExistingFolderOfTheSameNameFailsCreation)
{
    const std::u16string temporary = tarn::ShellUtilities::instance().temporaryPath();
    const DWORD process = ::GetCurrentProcessId(), thread = ::GetCurrentThreadId();
    // Occupy the names for this minute and the next: the clock's upper half
    // changes only every 65 s.
    std::vector<std::u16string> taken;
    const DWORD now = ::timeGetTime();
    for (DWORD time : {now, now + 0x10000}) {
        std::u16string occupied = temporary + tarn::runFolderName(tarn::runFolderValue(process, thread, time));
        if (::CreateDirectoryW(wide(occupied), nullptr))
            taken.push_back(occupied);
    }
    ASSERT_EQ(taken.size(), 2u);
    writeFile(taken[0] + u"\\keep.txt", "another run's file");

    tarn::RunFolder folder;
    EXPECT_FALSE(folder.create());
    EXPECT_TRUE(folder.path().empty());
    folder.remove();
    EXPECT_EQ(readFile(taken[0] + u"\\keep.txt"), "another run's file");

    for (const std::u16string& occupied : taken)
        tarn::ShellUtilities::instance().deletePath(occupied);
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
