// Reading settings blocks written by tests/data/settings/make_fixtures.js (an
// independent writer in Node.js), and refusing damaged ones.
#include "settings/project_settings.h"
#include "settings/settings_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include "support/files.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::bytesOf;
using test::readFile;

fs::path fixture(const std::string& name)
{
    return fs::path(TARN_TEST_DATA) / "settings" / name;
}

// The marker as the format defines it, from hex text (the test binary must not
// hold its bytes in sequence either).
Bytes markerBytes()
{
    const std::string hex = "1409134949130914";
    Bytes out;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// A hand-made block: the marker at offset 0 and the fields after it.
class Block {
public:
    Block()
        : bytes_(markerBytes())
    {
    }
    Block& i32(std::int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
        return *this;
    }
    Block& raw(const Bytes& b)
    {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    // Version v, kind 0, empty texts, false flags, zero splash values, and the
    // given number of forms to follow.
    Block& header(std::int32_t v, std::int32_t forms)
    {
        return i32(v).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(forms);
    }
    const Bytes& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }

private:
    Bytes bytes_;
};

ProjectSettings loadFixture(const std::string& name)
{
    ProjectSettings s;
    LoadError error;
    EXPECT_TRUE(s.load(fixture(name), &error))
        << name << ": " << error.field << " at " << error.offset << ": " << error.message;
    return s;
}

// Every field of the record that the version-1 form writes.
void expectBaseForm(const FormDefinition& f)
{
    EXPECT_TRUE(f.centred);
    EXPECT_EQ(f.x, 10);
    EXPECT_EQ(f.y, 20);
    EXPECT_EQ(f.sizeUnit, 0);
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(f.height, 480);
    EXPECT_EQ(f.windowMode, 1);
    EXPECT_EQ(f.style, 4);
    EXPECT_TRUE(f.maximizeBox);
    EXPECT_FALSE(f.minimizeBox);
    EXPECT_TRUE(f.closeBox);
    EXPECT_EQ(f.startState, 2);
    EXPECT_TRUE(f.scaleToWindow);
    EXPECT_FALSE(f.keepAspect);
    EXPECT_TRUE(f.visible);
    EXPECT_FALSE(f.alwaysOnTop);
    EXPECT_EQ(f.reservedPair[0], 7);
    EXPECT_EQ(f.reservedPair[1], -7);
    EXPECT_EQ(f.alpha, 200);
    EXPECT_EQ(f.reservedInt, 99);
    EXPECT_EQ(f.fadeIn, 1);
    EXPECT_EQ(f.fadeOut, 0);
    EXPECT_EQ(f.reservedText, u"kept");
    EXPECT_FALSE(f.escapeCloses);
    EXPECT_TRUE(f.altF4Closes);
}

TEST(SettingsReader, VersionOneHoldsOnlyTheFirstFields)
{
    const ProjectSettings s = loadFixture("v1.exe");
    EXPECT_EQ(s.formatVersion, 1);
    EXPECT_EQ(s.projectKind, 1);
    EXPECT_EQ(s.title, u"Version one");
    EXPECT_EQ(s.textA, u"a");
    EXPECT_TRUE(s.showTrayIcon);
    EXPECT_FALSE(s.showInTaskbar);
    EXPECT_TRUE(s.showSplash);
    EXPECT_EQ(s.textB, u"b");
    EXPECT_EQ(s.splashWidth, 320);
    EXPECT_EQ(s.splashHeight, 240);
    EXPECT_EQ(s.splashDuration, 1500);
    ASSERT_EQ(s.forms.size(), 1u);
    const FormDefinition& f = s.forms[0];
    EXPECT_EQ(f.recordVersion, 1);
    EXPECT_EQ(f.name, u"only");
    expectBaseForm(f);
    // Absent record fields keep their defaults.
    EXPECT_TRUE(f.shapeImage.empty());
    EXPECT_EQ(f.backgroundColour, 0u);
    EXPECT_TRUE(f.hideTitleBar);
    EXPECT_EQ(f.leftButtonMode, 0);
    EXPECT_EQ(f.title, u"form");
    EXPECT_EQ(f.positionUnit, 0);
    EXPECT_FALSE(f.isProtected());
    EXPECT_EQ(f.movieVersion(), 10);
    // So do absent block fields.
    EXPECT_TRUE(s.modules.empty());
    EXPECT_TRUE(s.secureVariables.empty());
    EXPECT_TRUE(s.files.empty());
    EXPECT_FALSE(s.passwordRequired);
    EXPECT_TRUE(s.password.empty());
    EXPECT_TRUE(s.splashImageData.empty());
    EXPECT_TRUE(s.trayIconImageData.empty());
    EXPECT_TRUE(s.variables.empty());
    EXPECT_FALSE(s.finalFlag);
}

TEST(SettingsReader, VersionSixHasNoPasswordAndSevenNoTrayIcon)
{
    const ProjectSettings six = loadFixture("v6.exe");
    EXPECT_EQ(six.formatVersion, 6);
    EXPECT_EQ(six.title, u"Version six");
    ASSERT_EQ(six.forms.size(), 1u);
    EXPECT_EQ(six.forms[0].title, u"Six");
    EXPECT_EQ(six.forms[0].positionUnit, 0); // record version 6 has none
    ASSERT_EQ(six.modules.size(), 1u);
    EXPECT_EQ(six.secureVariable(u"token"), u"abc");
    ASSERT_NE(six.file(u"notes.txt"), nullptr);
    EXPECT_EQ(six.file(u"notes.txt")->header, 5);
    ASSERT_EQ(six.reservedValues.size(), 1u);
    EXPECT_EQ(six.reservedValues[0].getText(), u"r");
    EXPECT_EQ(six.reservedGroup.values, (std::array<std::int32_t, 4> {1, 2, 3, 4}));
    EXPECT_TRUE(six.reservedGroup.flag);
    EXPECT_EQ(six.reservedGroup.text, u"group");
    EXPECT_FALSE(six.passwordRequired);
    EXPECT_EQ(six.reservedInt, 42);
    Bytes splash;
    ASSERT_TRUE(six.splashImage(splash));
    std::string expected;
    for (int i = 0; i < 8; ++i)
        expected += "BM splash picture bytes ";
    EXPECT_EQ(splash, bytesOf(expected));
    EXPECT_TRUE(six.password.empty());

    const ProjectSettings seven = loadFixture("v7.exe");
    EXPECT_EQ(seven.title, u"Version seven");
    EXPECT_TRUE(seven.passwordRequired);
    EXPECT_EQ(seven.password, u"s3cret");
    EXPECT_TRUE(seven.trayIconImageData.empty());
    EXPECT_TRUE(seven.variables.empty());
}

TEST(SettingsReader, TextOfSixHundredBytesCrossesABlock)
{
    std::u16string expected;
    for (int i = 0; i < 60; ++i)
        expected += u"0123456789";
    EXPECT_EQ(loadFixture("text600.exe").title, expected);
}

TEST(SettingsReader, CurrentVersionHoldsEveryField)
{
    const ProjectSettings s = loadFixture("v11.exe");
    EXPECT_EQ(s.formatVersion, 11);
    EXPECT_EQ(s.projectKind, 2);
    EXPECT_EQ(s.title, u"Gr\u00FC\u00DFe \u2013 Tarn");
    EXPECT_EQ(s.textA, u"text A");
    EXPECT_EQ(s.textB, u"text B");
    EXPECT_TRUE(s.showTrayIcon && s.showInTaskbar && s.showSplash);
    EXPECT_EQ(s.splashWidth, 400);
    EXPECT_EQ(s.splashHeight, 300);
    EXPECT_EQ(s.splashDuration, 2500);

    ASSERT_EQ(s.forms.size(), 2u);
    const FormDefinition& main = s.forms[0];
    EXPECT_EQ(main.recordVersion, 12);
    EXPECT_EQ(main.name, u"main");
    expectBaseForm(main);
    EXPECT_EQ(main.backgroundColour, 0x336699u);
    EXPECT_FALSE(main.hideTitleBar);
    EXPECT_EQ(main.leftButtonMode, 0);
    EXPECT_EQ(main.middleButtonMode, 1);
    EXPECT_EQ(main.rightButtonMode, 2);
    EXPECT_EQ(main.title, u"Main window");
    EXPECT_EQ(main.positionUnit, 1);
    EXPECT_EQ(main.fourthPayload, (Bytes {1, 2, 3}));
    EXPECT_TRUE(main.fixedMovieSize);
    EXPECT_EQ(main.fixedBackground, 0x00112233u);
    EXPECT_EQ(main.fixedMovieWidth, 320);
    EXPECT_EQ(main.fixedMovieHeight, 200);
    EXPECT_FALSE(main.isProtected());
    EXPECT_EQ(main.movieVersion(), 10);
    Bytes movie;
    ASSERT_TRUE(main.movieBytes(movie));
    ASSERT_GE(movie.size(), 8u);
    EXPECT_EQ(Bytes(movie.begin(), movie.begin() + 4), (Bytes {'F', 'W', 'S', 10}));
    EXPECT_EQ(movie.size(), std::size_t(movie[4] | movie[5] << 8)); // the header's own length
    Bytes preview;
    ASSERT_TRUE(main.previewMovie(preview));
    EXPECT_EQ(Bytes(preview.begin(), preview.begin() + 4), (Bytes {'F', 'W', 'S', 9}));
    Bytes shape;
    ASSERT_TRUE(main.shapeImageBytes(shape));
    std::string expectedShape;
    for (int i = 0; i < 20; ++i)
        expectedShape += "BM shape ";
    EXPECT_EQ(shape, bytesOf(expectedShape));

    const FormDefinition& locked = s.forms[1];
    EXPECT_EQ(locked.name, u"locked");
    EXPECT_TRUE(locked.isProtected());
    EXPECT_EQ(locked.movieVersion(), 11);

    ASSERT_EQ(s.modules.size(), 2u);
    Bytes module;
    ASSERT_TRUE(s.modules[1].unscrambledCopy(module));
    EXPECT_EQ(module, bytesOf("MZ module one!"));
    EXPECT_EQ(s.modules[1].header, 17);

    EXPECT_EQ(s.secureVariable(u"apiKey"), u"k-123");
    EXPECT_EQ(s.secureVariable(u"pin"), u"0000");
    EXPECT_EQ(s.secureVariable(u"greeting"), u"ovk_notfound");
    EXPECT_EQ(s.variable(u"greeting"), u"Hello");
    EXPECT_EQ(s.variable(u"lang"), u"en");
    EXPECT_EQ(s.variable(u"apiKey"), u"ovk_notfound");

    ASSERT_EQ(s.files.size(), 2u);
    Bytes file;
    ASSERT_NE(s.file(u"data/config.xml"), nullptr);
    ASSERT_TRUE(s.file(u"data/config.xml")->unscrambledCopy(file));
    EXPECT_EQ(file, bytesOf("<config/>"));
    EXPECT_EQ(s.file(u"missing.txt"), nullptr);

    ASSERT_EQ(s.reservedValues.size(), 2u);
    EXPECT_EQ(s.reservedValues[1].getText(), u"y");
    EXPECT_EQ(s.reservedGroup.values, (std::array<std::int32_t, 4> {-1, 0, 1, 2}));
    EXPECT_EQ(s.reservedGroup.text, u"rg");
    EXPECT_TRUE(s.passwordRequired);
    EXPECT_EQ(s.reservedInt, -5);
    EXPECT_EQ(s.password, u"p\u00E4ssword");

    Bytes tray;
    ASSERT_TRUE(s.trayIconImage(tray));
    ASSERT_GE(tray.size(), 6u);
    EXPECT_EQ(Bytes(tray.begin(), tray.begin() + 6), (Bytes {0, 0, 1, 0, 1, 0}));

    EXPECT_EQ(s.extraTexts[0], u"one");
    EXPECT_EQ(s.extraTexts[2], u"");
    EXPECT_EQ(s.extraTexts[6], u"seven");
    EXPECT_TRUE(s.finalFlag);
}

TEST(SettingsReader, ReaderRules)
{
    const ProjectSettings s = loadFixture("quirks.exe");
    EXPECT_EQ(s.title, u"ab"); // cut at the zero byte
    EXPECT_EQ(s.textA, u""); // negative length, no bytes consumed
    EXPECT_EQ(s.textB, u""); // zero length
    EXPECT_FALSE(s.showTrayIcon); // stored as 2: only 1 is true
    EXPECT_TRUE(s.showInTaskbar);
    ASSERT_EQ(s.forms.size(), 1u);
    EXPECT_EQ(s.forms[0].recordVersion, 13);
    EXPECT_EQ(s.forms[0].name, u"future");
    EXPECT_EQ(s.forms[0].reservedText, u"");
    EXPECT_EQ(s.forms[0].title, u"Main window");
    EXPECT_TRUE(s.modules.empty()); // a negative count reads no entries
    ASSERT_EQ(s.secureVariables.size(), 2u);
    EXPECT_EQ(s.secureVariable(u"a"), u"alpha"); // kind 7 is a text
    EXPECT_EQ(s.secureVariable(u"b"), u"second"); // the later entry wins
    EXPECT_EQ(s.variable(u"x"), u"two");
    EXPECT_EQ(s.variables.size(), 1u);
}

TEST(SettingsReader, MovieVersionLivesInTheScrambledByteThree)
{
    ProjectSettings s = loadFixture("v11.exe");
    FormDefinition& plain = s.forms[0];
    Bytes before;
    ASSERT_TRUE(plain.decodedMovie(before));
    plain.setMovieVersion(8);
    EXPECT_EQ(plain.movieVersion(), 8);
    Bytes after;
    ASSERT_TRUE(plain.decodedMovie(after));
    before[3] = 8;
    EXPECT_EQ(after, before);

    // Protected movies keep their version beside the key.
    FormDefinition& locked = s.forms[1];
    const Bytes payload = locked.movie;
    locked.setMovieVersion(12);
    EXPECT_EQ(locked.movieVersion(), 12);
    EXPECT_EQ(locked.movie, payload);

    FormDefinition tiny;
    tiny.setPlainMovie(Bytes {'F', 'W', 'S'});
    EXPECT_EQ(tiny.movieVersion(), 0);
    tiny.setMovieVersion(9); // no byte 3 to write
    Bytes movie;
    ASSERT_TRUE(tiny.decodedMovie(movie));
    EXPECT_EQ(movie, (Bytes {'F', 'W', 'S'}));
}

TEST(SettingsReader, WriteMovieWritesTheDecodedBytes)
{
    const ProjectSettings s = loadFixture("v11.exe");
    const fs::path dir = fs::temp_directory_path() / ("tarn-settings-" + std::to_string(std::random_device {}()));
    fs::create_directories(dir);
    for (std::size_t i = 0; i < s.forms.size(); ++i) {
        const fs::path out = dir / ("movie" + std::to_string(i) + ".swf");
        ASSERT_TRUE(s.forms[i].writeMovie(out));
        Bytes expected;
        ASSERT_TRUE(s.forms[i].decodedMovie(expected));
        EXPECT_EQ(readFile(out), expected);
    }
    EXPECT_EQ(readFile(dir / "movie1.swf"), readFile(fixture("protected/movie.swf")));
    EXPECT_FALSE(s.forms[0].writeMovie(dir / "no-such-folder" / "movie.swf"));
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
    fs::remove_all(dir);
}

TEST(SettingsReader, PicturesThatDoNotInflateToTheirSizeAreRefused)
{
    ProjectSettings s = loadFixture("v11.exe");
    Bytes out;
    // One byte less than the stream holds is a damaged picture, not a cut one.
    s.splashImageData.inflatedSize -= 1;
    EXPECT_FALSE(s.splashImage(out));
    s.splashImageData.inflatedSize = -1;
    EXPECT_FALSE(s.splashImage(out));
    // A larger claim costs no memory: the output is what the stream yields.
    s.splashImageData.inflatedSize = 0x7FFFFFFF;
    ASSERT_TRUE(s.splashImage(out));
    EXPECT_EQ(out.size(), 192u);
    s.trayIconImageData.data[s.trayIconImageData.data.size() / 2] ^= 0xFF;
    EXPECT_FALSE(s.trayIconImage(out));
    s.trayIconImageData = {};
    EXPECT_FALSE(s.trayIconImage(out));
}

// --- finding the block ----------------------------------------------------------

class TempFile {
public:
    explicit TempFile(const Bytes& bytes)
        : path_(fs::temp_directory_path() / ("tarn-settings-" + std::to_string(std::random_device {}()) + ".bin"))
    {
        std::ofstream out(path_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { fs::remove(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

Bytes blockOf(const std::string& name)
{
    // The fixture's runtime stand-in ends where its marker starts.
    const Bytes all = readFile(fixture(name));
    const Bytes marker = markerBytes();
    const auto at = std::search(all.begin(), all.end(), marker.begin(), marker.end());
    return Bytes(at, all.end());
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(SettingsReader, FindsTheFirstMarkerWhereverItStands)
{
    const Bytes one = blockOf("v1.exe");
    const Bytes seven = blockOf("v7.exe");
    const Bytes marker = markerBytes();
    const std::size_t block = FileSource::kScanBlock;
    const Bytes nearMiss = Bytes(marker.begin(), marker.end() - 1) + Bytes {0x00};
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"at the start", one},
        {"straddling two scan blocks", Bytes(block - 3, 0xAA) + one},
        {"ending a scan block", Bytes(block - 8, 0xAA) + one},
        {"starting the next scan block", Bytes(block, 0xAA) + one},
        {"after a near miss across the block edge", Bytes(block - 4, 0xAA) + nearMiss + one},
        {"after a long run of its first byte", Bytes(block + 5, marker[0]) + one},
        {"before a second block", one + seven},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFile file(c.bytes);
        ProjectSettings fromFile;
        LoadError error;
        ASSERT_TRUE(fromFile.load(file.path(), &error)) << error.field << ": " << error.message;
        EXPECT_EQ(fromFile.title, u"Version one");
        ProjectSettings fromMemory;
        ASSERT_TRUE(fromMemory.loadFromMemory(c.bytes));
        EXPECT_EQ(fromMemory.title, u"Version one");
    }
}

TEST(SettingsReader, FindsTheMarkerAtEveryOffset)
{
    // Across the 64-byte steps of the vector search and its byte-wise tail,
    // after filler of its first byte and of near misses.
    const Bytes marker = markerBytes();
    for (std::uint8_t fill : {std::uint8_t(0xAA), marker[0]}) {
        for (std::size_t at = 0; at < 200; ++at) {
            Bytes bytes(at, fill);
            for (std::size_t i = 0; i + 2 <= at; i += 16)
                std::copy(marker.begin(), marker.begin() + 2, bytes.begin() + static_cast<std::ptrdiff_t>(i));
            bytes = bytes + marker + Bytes(at % 3, 0x55);
            ASSERT_EQ(findMarker(bytes), at) << "offset " << at;
            bytes.resize(at + marker.size() - 1); // cut by one byte: no marker
            ASSERT_EQ(findMarker(bytes), std::nullopt) << "offset " << at;
        }
    }
}

TEST(SettingsReader, DamagedBlocksSayWhereTheyStopped)
{
    const Bytes five(5, 0x11);
    const struct {
        const char* what;
        Bytes bytes;
        const char* field;
        std::uint64_t offset;
        const char* message;
    } cases[] = {
        {"no marker", bytesOf("MZ and nothing else"), "marker", 0, "holds no settings block"},
        {"marker at the very end", markerBytes(), "formatVersion", 8, "needs 4 bytes but 0 are left"},
        {"text longer than the file", Block().i32(11).i32(0).i32(0x7FFFFFFF).bytes(), "title", 16,
         "a text of 2147483647 bytes but 0 are left"},
        // 0xC0 (a lead byte without its follower) scrambled with (1 - 110) mod 256 = 0x93.
        {"text that is not UTF-8", Block().i32(1).i32(0).i32(1).raw({0x53}).bytes(), "title", 16, "not valid UTF-8"},
        {"form count beyond the file", Block().header(11, 0x7FFFFFFF).bytes(), "forms", 52,
         "a count of 2147483647 needs at least"},
        {"module count beyond the file", Block().header(2, 0).i32(1000).bytes(), "modules", 56,
         "a count of 1000 needs at least 8000 bytes but 0 are left"},
        {"movie longer than the file",
         [] {
             Block b;
             b.header(1, 1).i32(1);
             for (int i = 0; i < 26; ++i)
                 b.i32(0);
             return b.i32(1000).bytes();
         }(),
         "forms[0].movie", 164, "a payload of 1000 bytes but 0 are left"},
        {"enciphered value not in 8-byte blocks",
         Block().header(3, 0).i32(0).i32(1).i32(0).i32(1).i32(5).raw(five).bytes(), "secureVariables[0].value", 68,
         "5 bytes is not a whole number of 8-byte blocks"},
        {"splash picture longer than the file",
         Block()
             .header(6, 0)
             .i32(0)
             .i32(0)
             .i32(0)
             .i32(0)
             .i32(0)
             .i32(0)
             .i32(0)
             .i32(0)
             .i32(0)
             .i32(0)
             .i32(0)
             .i32(0)
             .i32(100)
             .i32(500)
             .bytes(),
         "splashImage", 104, "a payload of 100 bytes but 0 are left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectSettings s;
        s.title = u"unchanged";
        LoadError error;
        EXPECT_FALSE(s.loadFromMemory(c.bytes, &error));
        EXPECT_EQ(error.field, c.field);
        EXPECT_EQ(error.offset, c.offset);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
        EXPECT_EQ(s.title, u"unchanged");

        TempFile file(c.bytes);
        LoadError fileError;
        EXPECT_FALSE(s.load(file.path(), &fileError));
        EXPECT_EQ(fileError.field, error.field);
        EXPECT_EQ(fileError.offset, error.offset);
    }
}

TEST(SettingsReader, EveryTruncationFails)
{
    const Bytes whole = readFile(fixture("v11.exe"));
    for (std::size_t size = 0; size < whole.size(); ++size) {
        ProjectSettings s;
        LoadError error;
        ASSERT_FALSE(s.loadFromMemory(std::span(whole).first(size), &error)) << size;
        ASSERT_FALSE(error.message.empty()) << size;
    }
}

TEST(SettingsReader, MissingFileFails)
{
    ProjectSettings s;
    LoadError error;
    EXPECT_FALSE(s.load(fixture("no-such-file.exe"), &error));
    EXPECT_EQ(error.message, "cannot open the file");
}

} // namespace
} // namespace tarn
