// Writing settings blocks: byte for byte what the independent fixture writer
// (tests/data/settings/make_fixtures.js) produced, and read back unchanged
// for every format and record version.
#include "settings/project_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include "support/files.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::bytesOf;
using test::hex;
using test::readFile;

// Joins the TARN_TEST_DATA root, the settings folder and the given file name; the fixtures read
// below live there.
fs::path fixture(const std::string& name)
{
    return fs::path(TARN_TEST_DATA) / "settings" / name;
}

// Each fixture is a whole executable whose settings block ends the file, so the test loads it,
// serializes the loaded settings again and requires the new block to equal the file's last
// written.size() bytes; one extra, missing or changed byte in the writer makes the size check or
// the comparison fail.
TEST(SettingsWriter, WritesWhatTheIndependentWriterWrote)
{
    // The fixtures hold the runtime stand-in, then the marker and the block.
    for (const char* name : {"v1.exe", "v6.exe", "v7.exe", "text600.exe", "v11.exe"}) {
        SCOPED_TRACE(name);
        const Bytes file = readFile(fixture(name));
        ProjectSettings s;
        ASSERT_TRUE(s.loadFromMemory(file));
        Bytes written;
        std::string error;
        ASSERT_TRUE(s.serialize(written, &error)) << error;
        // This bound must hold before the comparison: with a block longer than the file,
        // file.end() minus its size would point before the buffer's start.
        ASSERT_LE(written.size(), file.size());
        EXPECT_TRUE(
            std::equal(written.begin(), written.end(), file.end() - static_cast<std::ptrdiff_t>(written.size())));
    }
}

std::string utf8(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? std::string(1, static_cast<char>(c)) : "\\u" + std::to_string(int(c));
    return out;
}

// Everything a record holds, one field per line, for comparing records.
std::string describe(const ProjectSettings& s)
{
    // Fields are written in a fixed order, each behind its label, so a failing ASSERT_EQ on two
    // descriptions shows which labelled field differs.
    std::ostringstream o;
    // Flag groups print with no separator between them, so true, false, true shows as 101; each
    // position belongs to one fixed field.
    o << "v " << s.formatVersion << "\nkind " << s.projectKind << "\ntitle " << utf8(s.title) << "\ntextA "
      << utf8(s.textA) << "\nflags " << s.showTrayIcon << s.showInTaskbar << s.showSplash << "\ntextB " << utf8(s.textB)
      << "\nsplash " << s.splashWidth << ' ' << s.splashHeight << ' ' << s.splashDuration << '\n';
    for (const FormDefinition& f : s.forms) {
        // Each form spans several lines; payloads appear in hex and the shape image with its
        // inflated size, so stored bytes, not only decoded content, take part in the comparison.
        o << "form w " << f.recordVersion << " name " << utf8(f.name) << " centred " << f.centred << " at " << f.x
          << ',' << f.y << " sizeUnit " << f.sizeUnit << " size " << f.width << 'x' << f.height << " mode "
          << f.windowMode << " style " << f.style << " boxes " << f.maximizeBox << f.minimizeBox << f.closeBox
          << " start " << f.startState << " bits " << f.scaleToWindow << f.keepAspect << f.visible << f.alwaysOnTop
          << " pair " << f.reservedPair[0] << ',' << f.reservedPair[1] << " alpha " << f.alpha << " int "
          << f.reservedInt << " fades " << f.fadeIn << ',' << f.fadeOut << " text " << utf8(f.reservedText)
          << " closes " << f.escapeCloses << f.altF4Closes << "\n movie " << hex(f.movie) << "\n shape "
          << f.shapeImage.inflatedSize << ' ' << hex(f.shapeImage.data) << "\n colour " << f.backgroundColour
          << " hideTitleBar " << f.hideTitleBar << " buttons " << f.leftButtonMode << f.middleButtonMode
          << f.rightButtonMode << " title " << utf8(f.title) << " positionUnit " << f.positionUnit << "\n preview "
          << hex(f.previewMovieData) << "\n fourth " << hex(f.fourthPayload) << "\n fixed " << f.fixedMovieSize << ' '
          << f.fixedBackground << ' ' << f.fixedMovieWidth << 'x' << f.fixedMovieHeight << "\n key " << hex(f.movieKey)
          << "\n movieVersion " << f.protectedMovieVersion << '\n';
    }
    // Modules and files print their blob header next to the hex data, so a header that changes on
    // the way through shows even when the bytes survive.
    for (const SettingBlob& m : s.modules)
        o << "module " << m.header << ' ' << hex(m.data) << '\n';
    // Values print through enciphered(), the stored form, so a round trip must keep the stored
    // bytes themselves, not merely text that decodes to the same thing.
    for (const auto& [name, value] : s.secureVariables)
        o << "secure " << utf8(name) << ' ' << hex(value.enciphered()) << '\n';
    for (const auto& [name, blob] : s.files)
        o << "file " << utf8(name) << ' ' << blob.header << ' ' << hex(blob.data) << '\n';
    for (const SettingValue& value : s.reservedValues)
        o << "reserved " << hex(value.enciphered()) << '\n';
    o << "group";
    // The group's values follow "group" separated by spaces, then its flag and text, e.g. "group 1
    // -2 3 -4 1 grp" for the group fullSettings sets from format version 5.
    for (std::int32_t v : s.reservedGroup.values)
        o << ' ' << v;
    o << ' ' << s.reservedGroup.flag << ' ' << utf8(s.reservedGroup.text) << "\npasswordRequired " << s.passwordRequired
      << "\nreservedInt " << s.reservedInt << "\nsplashImage " << s.splashImageData.inflatedSize << ' '
      << hex(s.splashImageData.data) << "\npassword " << utf8(s.password) << "\ntray "
      << s.trayIconImageData.inflatedSize << ' ' << hex(s.trayIconImageData.data) << '\n';
    for (const auto& [name, value] : s.variables)
        o << "variable " << utf8(name) << ' ' << hex(value.enciphered()) << '\n';
    // Each extra text gets its own line, so an empty entry still appears as "extra " and a dropped
    // entry changes the line count.
    for (const auto& t : s.extraTexts)
        o << "extra " << utf8(t) << '\n';
    o << "final " << s.finalFlag << '\n';
    return o.str();
}

// Returns a value holding the given text through setText, which is how these tests fill variables
// before writing.
SettingValue valueOf(std::u16string_view text)
{
    SettingValue v;
    v.setText(text);
    return v;
}

// A form with a distinct value in every field that record version w holds.
FormDefinition fullForm(std::int32_t w, int seed)
{
    // Fields are added in order of the record version that first holds them; a field beyond w
    // keeps its default, because serialize refuses a field the record version cannot store, as the
    // refusal test below checks for the form title.
    FormDefinition f;
    f.recordVersion = w;
    // The seed keeps the forms apart: seed 0 gives "form a" at x -3, seed 1 gives "form b" at x
    // -4.
    f.name = u"form " + std::u16string(1, char16_t(u'a' + seed));
    f.centred = true;
    f.x = -3 - seed;
    f.y = 4;
    f.sizeUnit = 1;
    f.width = 100;
    f.height = 75;
    f.windowMode = 2;
    f.style = 5;
    f.maximizeBox = f.closeBox = true;
    f.startState = 1;
    f.keepAspect = f.alwaysOnTop = true;
    f.reservedPair = {11, -12};
    f.alpha = 128;
    f.reservedInt = 13;
    f.fadeIn = 1;
    f.fadeOut = 1;
    // Both accented letters lie outside ASCII, so this text checks non-ASCII storage in every
    // record version.
    f.reservedText = u"r\u00E9serv\u00E9";
    f.escapeCloses = true;
    // The plain movie goes into every record version from 1 on; later versions add the shape
    // image, colours and further payloads on top.
    f.setPlainMovie(bytesOf("FWS\x0A movie bytes"));
    if (w > 1) {
        // set can fail, so its result is checked; the readback later expects "BM shape" from
        // shapeImageBytes.
        EXPECT_TRUE(f.shapeImage.set(bytesOf("BM shape"), PayloadKind::Movie));
    }
    if (w >= 3)
        f.backgroundColour = 0x123456;
    if (w >= 4)
        f.hideTitleBar = false;
    if (w >= 5) {
        f.leftButtonMode = 2;
        f.middleButtonMode = 1;
        f.rightButtonMode = 2;
    }
    // U+1D11E lies outside the Basic Multilingual Plane, so the title holds a surrogate pair and
    // exercises the writer's pair handling from record version 6.
    if (w >= 6)
        f.title = u"Title \U0001D11E";
    if (w >= 7)
        f.positionUnit = 1;
    if (w > 7) {
        f.setPreviewMovie(bytesOf("FWS\x08 preview"));
        // The fourth payload is set as raw bytes with no encoding call, unlike the preview movie
        // beside it.
        f.fourthPayload = {9, 8, 7};
    }
    if (w >= 9) {
        f.fixedMovieSize = true;
        f.fixedBackground = 0x00FF00;
    }
    if (w >= 10) {
        f.fixedMovieWidth = 320;
        f.fixedMovieHeight = 240;
    }
    if (w > 10) {
        // Protecting costs an RSA key; one form in the table is enough.
        if (seed == 0) {
            // Form 0 gets a real protected movie; from record version 12 the second argument is
            // 11, which the readback later expects from movieVersion(), and 0 below that.
            EXPECT_TRUE(f.setProtectedMovie(bytesOf("FWS\x0B protected movie"), w >= 12 ? 11 : 0));
        } else {
            // These bytes are no usable key; they must still round trip unchanged, while
            // decodedMovie on this form is expected to fail.
            f.movieKey = bytesOf("not a key, but kept as it stands");
        }
    }
    // Only forms without a real protected movie get protectedMovieVersion set directly, so form
    // 0's value comes only from setProtectedMovie.
    if (w >= 12 && seed != 0)
        f.protectedMovieVersion = 12;
    return f;
}

// Every field that format version v holds, with forms of record version w.
ProjectSettings fullSettings(std::int32_t v, std::int32_t w)
{
    // Fields are added by format version threshold, as in fullForm, so every field the version
    // holds has a non-default value and nothing beyond it is set.
    ProjectSettings s;
    s.formatVersion = v;
    s.projectKind = 1;
    s.title = u"Round trip \u00E6";
    s.textA = u"A";
    s.showTrayIcon = s.showSplash = true;
    s.textB = u"B";
    s.splashWidth = 1;
    s.splashHeight = 2;
    s.splashDuration = 3;
    // Two forms of one record version with different seeds, so a writer that swapped forms or
    // reused one form's data would change the description.
    s.forms = {fullForm(w, 0), fullForm(w, 1)};
    if (v > 1)
        s.modules = {SettingBlob::fromPlain(bytesOf("MZ mod")), SettingBlob {77, bytesOf("raw")}};
    if (v > 2) {
        s.secureVariables[u"s1"] = valueOf(u"one");
        // A default SettingValue is stored beside a real one; the readback later expects
        // secureVariable(u"empty") to give an empty text.
        s.secureVariables[u"empty"] = SettingValue {};
    }
    if (v > 3)
        s.files[u"dir/f.txt"] = SettingBlob::fromPlain(bytesOf("file"));
    if (v > 4) {
        s.reservedValues = {valueOf(u"rv")};
        // Four values, then the flag and the text, in the order describe prints them.
        s.reservedGroup = {{1, -2, 3, -4}, true, u"grp"};
        s.passwordRequired = true;
        s.reservedInt = 5;
    }
    if (v > 5) {
        EXPECT_TRUE(s.splashImageData.set(bytesOf("BM splash"), PayloadKind::SplashImage));
    }
    if (v >= 7)
        s.password = u"pw";
    if (v > 7) {
        EXPECT_TRUE(s.trayIconImageData.set(bytesOf("icon"), PayloadKind::TrayIconImage));
    }
    if (v > 8)
        s.variables[u"g"] = valueOf(u"global");
    if (v >= 10)
        s.extraTexts = {u"1", u"", u"3", u"4", u"5", u"6", u"7"};
    if (v >= 11)
        s.finalFlag = true;
    return s;
}

// Every pair of format version and record version from 1 up to the current constants is built,
// written, read back and compared through describe, so a field lost, reordered or altered in any
// layout shows as a differing line.
TEST(SettingsWriter, EveryVersionReadsBackUnchanged)
{
    for (std::int32_t v = 1; v <= kCurrentFormatVersion; ++v) {
        for (std::int32_t w = 1; w <= kCurrentRecordVersion; ++w) {
            SCOPED_TRACE("format version " + std::to_string(v) + ", record version " + std::to_string(w));
            const ProjectSettings written = fullSettings(v, w);
            Bytes block;
            std::string error;
            ASSERT_TRUE(written.serialize(block, &error)) << error;
            ProjectSettings read;
            LoadError loadError;
            // A failed load reports the field it stopped at together with its message.
            ASSERT_TRUE(read.loadFromMemory(block, &loadError)) << loadError.field << ": " << loadError.message;
            ASSERT_EQ(describe(read), describe(written));
        }
    }
    // The decoded payloads come back too.
    const ProjectSettings read = [] {
        Bytes block;
        EXPECT_TRUE(fullSettings(11, 12).serialize(block));
        ProjectSettings s;
        EXPECT_TRUE(s.loadFromMemory(block));
        return s;
    }();
    Bytes out;
    // Form 0 holds the real protected movie, so it decodes and reports version 11, the value
    // fullForm passed for record version 12.
    ASSERT_TRUE(read.forms[0].decodedMovie(out));
    EXPECT_EQ(out, bytesOf("FWS\x0B protected movie"));
    EXPECT_EQ(read.forms[0].movieVersion(), 11);
    EXPECT_FALSE(read.forms[1].decodedMovie(out)); // its key is not a key
    ASSERT_TRUE(read.forms[0].previewMovie(out));
    EXPECT_EQ(out, bytesOf("FWS\x08 preview"));
    ASSERT_TRUE(read.forms[0].shapeImageBytes(out));
    EXPECT_EQ(out, bytesOf("BM shape"));
    ASSERT_TRUE(read.splashImage(out));
    EXPECT_EQ(out, bytesOf("BM splash"));
    ASSERT_TRUE(read.trayIconImage(out));
    EXPECT_EQ(out, bytesOf("icon"));
    // The file blob was built with fromPlain, so unscrambledCopy must give back the plain bytes.
    ASSERT_TRUE(read.file(u"dir/f.txt")->unscrambledCopy(out));
    EXPECT_EQ(out, bytesOf("file"));
    EXPECT_EQ(read.secureVariable(u"s1"), u"one");
    // The default value stored under "empty" reads back as an empty text.
    EXPECT_EQ(read.secureVariable(u"empty"), u"");
    EXPECT_EQ(read.variable(u"g"), u"global");
}

TEST(SettingsWriter, TextsOfEveryLengthReadBack)
{
    // Around the 512-byte blocks of the text scramble, with multi-byte UTF-8.
    for (std::size_t n : {0u, 1u, 511u, 512u, 513u, 600u, 1024u, 1537u}) {
        SCOPED_TRACE(n);
        ProjectSettings s;
        s.formatVersion = 1;
        // The title grows one code unit at a time to exactly n units, every third unit being é,
        // two bytes in UTF-8; n = 3 gives "ébc", so the encoded length exceeds n and block edges
        // can fall inside a two-byte character.
        for (std::size_t i = 0; s.title.size() < n; ++i)
            s.title += i % 3 == 0 ? u'\u00E9' : char16_t(u'a' + i % 26);
        Bytes block;
        ASSERT_TRUE(s.serialize(block));
        ProjectSettings read;
        ASSERT_TRUE(read.loadFromMemory(block));
        EXPECT_EQ(read.title, s.title);
    }
}

// Each case starts from default settings with one empty form, applies one change and expects
// serialize to fail with a message starting with the given text, leaving the output buffer as it
// was.
TEST(SettingsWriter, RefusesWhatTheVersionCannotHold)
{
    const struct {
        const char* what;
        void (*change)(ProjectSettings&);
        const char* message;
    } cases[] = {
        {"format version 0", [](ProjectSettings& s) { s.formatVersion = 0; },
         "formatVersion: 0 is not a format version"},
        {"format version 12", [](ProjectSettings& s) { s.formatVersion = 12; }, "formatVersion: 12 is not"},
        {"record version 13", [](ProjectSettings& s) { s.forms[0].recordVersion = 13; },
         "forms[0].recordVersion: 13 is not a record version"},
        {"password in version 6",
         [](ProjectSettings& s) {
             s.formatVersion = 6;
             s.password = u"x";
         },
         "password: format version 6 cannot store this field (it needs format version 7)"},
        {"tray icon in version 7",
         [](ProjectSettings& s) {
             s.formatVersion = 7;
             s.trayIconImageData.set(bytesOf("i"), PayloadKind::TrayIconImage);
         },
         "trayIconImage: format version 7 cannot store this field"},
        {"files in version 3",
         [](ProjectSettings& s) {
             s.formatVersion = 3;
             s.files[u"f"] = {};
         },
         "files: format version 3"},
        {"variables in version 8",
         [](ProjectSettings& s) {
             s.formatVersion = 8;
             s.variables[u"v"] = {};
         },
         "variables: format version 8"},
        {"form title in record version 5",
         [](ProjectSettings& s) {
             s.forms[0].recordVersion = 5;
             s.forms[0].title = u"t";
         },
         "forms[0].title: record version 5 cannot store this field (it needs record version 6)"},
        {"protected movie in record version 10",
         [](ProjectSettings& s) {
             s.forms[0].recordVersion = 10;
             s.forms[0].movieKey = {1};
         },
         "forms[0].movieKey: record version 10"},
        {"zero character in a text", [](ProjectSettings& s) { s.title = std::u16string(u"a\0b", 3); },
         "title: a text may not hold a zero character"},
        {"lone surrogate", [](ProjectSettings& s) { s.forms[0].name = std::u16string(1, char16_t(0xD800)); },
         "forms[0].name: the text holds a surrogate without its partner"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectSettings s;
        // The form exists before the change so cases can reach forms[0]; messages name the path of
        // the field, such as forms[0].title.
        s.forms.emplace_back();
        c.change(s);
        // Pre-filled bytes reveal a writer that clears or partly writes the buffer before
        // refusing.
        Bytes out {1, 2, 3};
        std::string error;
        EXPECT_FALSE(s.serialize(out, &error));
        // rfind with position 0 can only match at the start, so it returns 0 exactly when error
        // begins with the expected text; short texts such as "formatVersion: 12 is not" check just
        // a prefix.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        EXPECT_EQ(out, (Bytes {1, 2, 3}));
    }
}

} // namespace
} // namespace tarn
