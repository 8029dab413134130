/*
 * Checks run folder naming. runFolderValue mixes a process id, a thread id and a clock reading
 * into one 32-bit value, and runFolderName writes that value as a name. isRunFolderName and
 * isRunFolderFile decide which directory entries belong to a run. Both tests are table-driven, and
 * each case is traced so that a failure names its input.
 */
#include <gtest/gtest.h>

#include "app/run_folder_name.h"

namespace {

TEST(RunFolderName, MixesProcessThreadAndClock)
{
    struct Case {
        std::uint32_t process, thread, time;
        std::uint32_t value;
        const char16_t* name;
    };
    // Every expected value fits this pattern: the low 16 bits are the XOR of the two ids' low
    // halves, and the high 16 bits are the XOR of the process id's and the clock's high halves.
    // For example, 0x1234 ^ 0x5678 = 0x444C under a clock top of 0x00AB. Each name is wrd, then
    // lower-case hex without leading zeros, then .~lk.
    const Case cases[] = {
        {0x1234, 0x5678, 0x00ABCDEF, 0x00AB444C, u"wrdab444c.~lk"},
        // Equal ids and a clock below 64 K: the value is 0, written as one digit.
        {0x0042, 0x0042, 0x00001234, 0x00000000, u"wrd0.~lk"},
        {0xFFFFFFFF, 0x00000000, 0x0F0F0000, 0xF0F0FFFF, u"wrdf0f0ffff.~lk"},
        {0x00010000, 0x00010001, 0x00000000, 0x00010001, u"wrd10001.~lk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.process << " " << c.thread << " " << c.time);
        const std::uint32_t value = tarn::runFolderValue(c.process, c.thread, c.time);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(tarn::runFolderName(value), c.name);
    }
}

// Only names runFolderName makes, and only the files a run writes, are ever
// removed from a stale folder.
TEST(RunFolderName, RecognisesOnlyARunsOwnNamesAndFiles)
{
    struct Case {
        const char16_t* name;
        bool folder;
        bool file;
    };
    const Case cases[] = {
        {u"wrd0.~lk", true, false},
        {u"wrdf0f0ffff.~lk", true, false},
        {u"wrd123456789.~lk", false, false}, // nine digits
        {u"wrd.~lk", false, false},
        {u"wrdAB.~lk", false, false}, // upper case is not ours
        {u"wrdxyz.~lk", false, false},
        {u"wrd12.~lkx", false, false},
        {u"xwrd12.~lk", false, false},
        {u"owner.~lk", false, true},
        {u"0.mdd", false, true},
        {u"12.mdd", false, true},
        {u".mdd", false, false},
        {u"a.mdd", false, false},
        {u"~swd1.swf", false, true},
        {u"~swd12.dat", false, true},
        {u"~swd.swf", false, false},
        {u"~swd1.txt", false, false},
        {u"dwlGina2.dll", false, true},
        {u"ovki.i", false, true},
        {u"notes.txt", false, false},
    };
    for (const Case& c : cases) {
        const std::u16string name = c.name;
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        EXPECT_EQ(tarn::isRunFolderName(name), c.folder);
        EXPECT_EQ(tarn::isRunFolderFile(name), c.file);
    }
}

} // namespace
