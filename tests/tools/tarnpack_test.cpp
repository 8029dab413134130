// tarnpack end to end through its command line: building the test project
// (tests/data/settings/project) and the example, inspecting and extracting
// what was built, and refusing malformed projects and damaged projectors with
// one message and no output.
#include "commands.h"
#include "images.h"

#include "settings/settings_source.h"
#include "as2c/compiler.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#ifdef _WIN32
#include <stdlib.h> // _pgmptr
#endif

namespace tarnpack {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The settings fixtures live under the TARN_TEST_DATA root given by the build, and the test
// project lives in its project folder.
const fs::path kData = fs::path(TARN_TEST_DATA) / "settings";
const fs::path kProject = kData / "project";

// A file that cannot be opened records a non-fatal failure and yields an empty buffer, so the
// caller's comparison fails as well.
Bytes readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Binary mode and the view's own length keep zero bytes; an existing file is replaced.
void writeBytes(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// What one run of the command line left behind: its return status and all it wrote to each stream.
struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
};

// Calls run in-process with string streams, not a child process, so each test sees exactly what
// was printed and returned; args are what follows the program name.
Outcome tarnpack(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    Outcome o;
    o.status = run(args, out, err);
    o.out = out.str();
    o.err = err.str();
    return o;
}

// Every path handed to the command line goes through this UTF-8 form, the same way on every
// system.
std::string utf8(const fs::path& path)
{
    return pathToUtf8(path);
}

// A folder of its own for each test, with a stand-in runtime in it.
class TarnpackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random suffix keeps runs from sharing a folder; tests write nowhere else.
        dir_ = fs::temp_directory_path() / ("tarnpack-test-" + std::to_string(std::random_device {}()));
        fs::create_directories(dir_);
        // The length of 22 is given outright because the text holds a zero byte, and a block
        // appended to this runtime therefore starts at offset 22.
        writeBytes(runtime(), std::string_view("MZ stand-in runtime\0\x14\x09", 22));
    }
    // Also clears whatever a failed test left behind.
    void TearDown() override { fs::remove_all(dir_); }

    fs::path runtime() const { return dir_ / "runtime.exe"; }
    fs::path path(const std::string& name) const { return dir_ / name; }

    Outcome build(const fs::path& project, const fs::path& out)
    {
        return tarnpack({"build", utf8(project), "-o", utf8(out), "--runtime", utf8(runtime())});
    }

    // Everything in the test folder but the runtime, sorted, so a test can check that a command
    // wrote exactly the expected files.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path() != runtime())
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

TEST_F(TarnpackTest, BuildsTheTestProjectAndInspectsIt)
{
    const fs::path out = path("full.exe");
    const Outcome built = build(kProject / "full.json", out);
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(built.err, "");

    // The runtime is copied unchanged, and the block follows it.
    const Bytes exe = readBytes(out);
    const Bytes runtimeBytes = readBytes(runtime());
    ASSERT_GT(exe.size(), runtimeBytes.size());
    EXPECT_TRUE(std::equal(runtimeBytes.begin(), runtimeBytes.end(), exe.begin()));
    // The marker must be found exactly where the copied runtime ends, so no byte lies between the
    // runtime and the block.
    EXPECT_EQ(tarn::findMarker(exe), runtimeBytes.size());

    const Outcome inspected = tarnpack({"inspect", utf8(out), "--json"});
    ASSERT_EQ(inspected.status, 0) << inspected.err;
    json actual = json::parse(inspected.out);
    // The converted pictures' sizes depend on FreeImage; their content is checked below.
    EXPECT_GT(actual["forms"][0]["shapeImageBytes"].get<int>(), 54);
    EXPECT_GT(actual["trayIconImageBytes"].get<int>(), 22);
    // With the two library-dependent sizes removed, the rest is compared as one exact document;
    // the locked form has no shape picture and keeps its 0.
    actual["forms"][0].erase("shapeImageBytes");
    actual.erase("trayIconImageBytes");
    const json expected = json::parse(R"({
      "formatVersion": 11, "projectKind": 2, "title": "Full project", "showTrayIcon": true,
      "showInTaskbar": false, "showSplash": true, "splashWidth": 2, "splashHeight": 2, "splashDuration": 1500,
      "forms": [
        { "recordVersion": 12, "name": "main", "centred": true, "x": 0, "y": 0, "sizeUnit": 0,
          "width": 550, "height": 400, "windowMode": 2, "style": 5, "maximizeBox": true, "minimizeBox": true,
          "closeBox": true, "startState": 2, "scaleToWindow": true, "keepAspect": false, "visible": true,
          "alwaysOnTop": false, "alpha": 255, "fadeIn": 0, "fadeOut": 0, "escapeCloses": false,
          "altF4Closes": true, "movieVersion": 10, "movieBytes": 30, "protected": false,
          "backgroundColour": 3368601, "hideTitleBar": true, "leftButtonMode": 2, "middleButtonMode": 0,
          "rightButtonMode": 1, "title": "Full project", "positionUnit": 1, "previewMovieBytes": 30,
          "fixedMovieSize": true, "fixedBackground": 3351057, "fixedMovieWidth": 550, "fixedMovieHeight": 400 },
        { "recordVersion": 12, "name": "locked", "centred": false, "x": 5, "y": 6, "sizeUnit": 0,
          "width": 300, "height": 200, "windowMode": 1, "style": 0, "maximizeBox": false, "minimizeBox": true,
          "closeBox": true, "startState": 0, "scaleToWindow": true, "keepAspect": false, "visible": true,
          "alwaysOnTop": false, "alpha": 128, "fadeIn": 1, "fadeOut": 0, "escapeCloses": true,
          "altF4Closes": true, "movieVersion": 11, "movieBytes": 4042, "protected": true, "shapeImageBytes": 0,
          "backgroundColour": 0, "hideTitleBar": false, "leftButtonMode": 0, "middleButtonMode": 0,
          "rightButtonMode": 0, "title": "Locked", "positionUnit": 0, "previewMovieBytes": 0,
          "fixedMovieSize": false, "fixedBackground": 0, "fixedMovieWidth": 0, "fixedMovieHeight": 0 }
      ],
      "modules": [19], "secureVariables": ["token"],
      "files": [ { "name": "notes.txt", "bytes": 33 }, { "name": "sub/copy.txt", "bytes": 33 } ],
      "passwordRequired": true, "splashImageBytes": 70,
      "variables": { "empty": "", "greeting": "Hello" }
    })");
    // On failure the whole actual description is printed, indented, so every field that differs
    // can be seen.
    EXPECT_EQ(actual, expected) << actual.dump(2);
}

TEST_F(TarnpackTest, ExtractsEveryPayloadExactly)
{
    const fs::path exe = path("full.exe");
    ASSERT_EQ(build(kProject / "full.json", exe).status, 0);
    // Each case pairs the extract option with the file whose bytes must come back; for movie 1,
    // the protected form, that is the plain movie, so extract undoes the protection.
    const struct {
        std::vector<std::string> what;
        fs::path source; // the bytes expected back, when stored as they are
    } cases[] = {
        {{"--movie", "0"}, kProject / "small.swf"},
        {{"--movie", "1"}, kData / "protected" / "movie.swf"},
        {{"--file", "sub/copy.txt"}, kProject / "notes.txt"},
        {{"--module", "0"}, kProject / "module.bin"},
        {{"--splash"}, kProject / "splash.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what[0]);
        // Every case writes to the same payload path and overwrites the last one.
        std::vector<std::string> args {"extract", utf8(exe), "-o", utf8(path("payload"))};
        args.insert(args.end(), c.what.begin(), c.what.end());
        const Outcome o = tarnpack(args);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(readBytes(path("payload")), readBytes(c.source));
    }

    // The tray picture was a 2 x 2 PPM and is stored as an icon of the
    // smallest size an icon has: one 16 x 16 image of 32 bits.
    ASSERT_EQ(tarnpack({"extract", utf8(exe), "--tray-icon", "-o", utf8(path("tray.ico"))}).status, 0);
    const Bytes icon = readBytes(path("tray.ico"));
    ASSERT_GE(icon.size(), 22u);
    // The six-byte icon header, which must announce one image.
    EXPECT_EQ(Bytes(icon.begin(), icon.begin() + 6), (Bytes {0, 0, 1, 0, 1, 0}));
    EXPECT_EQ(icon[6], 16); // width
    EXPECT_EQ(icon[7], 16); // height
    // Bytes 12 and 13, read as a little-endian 16-bit value, hold the first image's bits per
    // pixel.
    EXPECT_EQ(icon[12] | icon[13] << 8, 32);
}

TEST_F(TarnpackTest, ConvertsPicturesToBmp)
{
    // picture.ppm: red, green over blue, white. As a 24-bit BMP the rows run
    // bottom-up in BGR order, each padded to four bytes.
    auto converted = prepareImage(readBytes(kProject / "picture.ppm"), ImageUse::Bitmap);
    ASSERT_TRUE(converted) << converted.error();
    const Bytes& bmp = converted.value().bytes;
    ASSERT_GE(bmp.size(), 54u);
    // Reads a little-endian 32-bit value at a byte offset in the BMP.
    auto le32 = [&](std::size_t at) { return bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | bmp[at + 3] << 24; };
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // Width at offset 18 and height at 22 are both 2, bits per pixel at 28 is 24, and offset 10
    // tells where the pixels start.
    EXPECT_EQ(le32(18), 2);
    EXPECT_EQ(le32(22), 2);
    EXPECT_EQ(bmp[28], 24);
    const auto pixels = static_cast<std::size_t>(le32(10));
    // Two rows of 2 pixels × 3 bytes are 6 bytes each, padded to 8, so 16 bytes of pixels end the
    // file.
    ASSERT_EQ(bmp.size(), pixels + 16);
    const Bytes expected {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0};
    EXPECT_EQ(Bytes(bmp.begin() + static_cast<std::ptrdiff_t>(pixels), bmp.end()), expected);

    // The shape picture went through the same conversion into the block.
    auto settings = readProjector(kData / "v1.exe");
    ASSERT_TRUE(settings);
    ASSERT_EQ(build(kProject / "full.json", path("full.exe")).status, 0);
    auto full = readProjector(path("full.exe"));
    ASSERT_TRUE(full) << full.error();
    Bytes shape;
    // Returns whether the form stores a shape picture and fills shape with its bytes.
    ASSERT_TRUE(full.value().forms[0].shapeImageBytes(shape));
    // The stored shape must equal the direct conversion above, byte for byte.
    EXPECT_EQ(shape, bmp);

    // A BMP is kept as it is; text is no picture.
    auto kept = prepareImage(readBytes(kProject / "splash.bmp"), ImageUse::Bitmap);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept.value().bytes, readBytes(kProject / "splash.bmp"));
    // Text is refused for the tray icon use as well, not only for bitmaps.
    EXPECT_FALSE(prepareImage(readBytes(kProject / "notes.txt"), ImageUse::TrayIcon));
}

TEST_F(TarnpackTest, SecretsStayHiddenUnlessAsked)
{
    const fs::path exe = path("full.exe");
    ASSERT_EQ(build(kProject / "full.json", exe).status, 0);
    // Text and JSON output must both hide the same secrets.
    for (const bool asJson : {false, true}) {
        SCOPED_TRACE(asJson ? "json" : "text");
        std::vector<std::string> args {"inspect", utf8(exe)};
        if (asJson)
            args.push_back("--json");
        const Outcome hidden = tarnpack(args);
        ASSERT_EQ(hidden.status, 0);
        // The secure variable's name is listed, but neither secret value is, until --show-secrets
        // is given.
        EXPECT_NE(hidden.out.find("token"), std::string::npos);
        EXPECT_EQ(hidden.out.find("open sesame"), std::string::npos);
        EXPECT_EQ(hidden.out.find("t-42"), std::string::npos);
        // The same arguments again, now with --show-secrets.
        args.push_back("--show-secrets");
        const Outcome shown = tarnpack(args);
        ASSERT_EQ(shown.status, 0);
        EXPECT_NE(shown.out.find("open sesame"), std::string::npos);
        EXPECT_NE(shown.out.find("t-42"), std::string::npos);
    }
}

TEST_F(TarnpackTest, BuildsTheExample)
{
    const fs::path exe = path("hello.exe");
    // The examples folder lies two levels above the test data root.
    const fs::path example = fs::path(TARN_TEST_DATA) / ".." / ".." / "examples" / "hello";
    // A second build replaces the first.
    for (int i = 0; i < 2; ++i) {
        const Outcome o = build(example / "hello.json", exe);
        ASSERT_EQ(o.status, 0) << o.err;
    }
    auto settings = readProjector(exe);
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings.value().title, u"Hello from Tarn");
    EXPECT_EQ(settings.value().variable(u"greeting"), u"Hello, world");
    ASSERT_EQ(tarnpack({"extract", utf8(exe), "--movie", "0", "-o", utf8(path("hello.swf"))}).status, 0);
    EXPECT_EQ(readBytes(path("hello.swf")), readBytes(example / "hello.swf"));
    // Only the built projector and the extracted movie exist, so the build leaves no temporary
    // file beside its output.
    EXPECT_EQ(leftovers(), (std::vector<std::string> {"hello.exe", "hello.swf"}));

    // Names beyond ASCII travel as UTF-8 on the command line.
    const std::string wide = utf8(dir_) + "/pr\u00F8ve \u2013 \u00E9t\u00E9.exe";
    ASSERT_EQ(tarnpack({"build", utf8(example / "hello.json"), "-o", wide, "--runtime", utf8(runtime())}).status, 0);
    const Outcome inspected = tarnpack({"inspect", wide});
    ASSERT_EQ(inspected.status, 0) << inspected.err;
    EXPECT_NE(inspected.out.find("title: Hello from Tarn"), std::string::npos);
    // Turned back into a native path, to check that the file exists under the intended name.
    EXPECT_TRUE(fs::exists(pathFromUtf8(wide)));
}

// examples/as2-bridge, compiled as its README says and packed: a version 8
// movie of the stated size, which the program starts through the bootstrap.
TEST_F(TarnpackTest, BuildsTheActionScriptExample)
{
    const fs::path example = fs::path(TARN_TEST_DATA) / ".." / ".." / "examples" / "as2-bridge";
    const Bytes source = readBytes(example / "bridge.as");
    const tarn::as2c::CompileResult compiled =
        tarn::as2c::compile(std::string_view(reinterpret_cast<const char*>(source.data()), source.size()), "bridge.as");
    // On failure, error holds the compiler's diagnostic.
    ASSERT_TRUE(compiled.ok()) << compiled.error->toString();
    tarn::as2c::MovieOptions options;
    options.version = 8;
    options.width = 480;
    options.height = 320;
    // The compiled actions become a movie with the chosen version and stage size.
    const std::vector<uint8_t> movie = tarn::as2c::writeMovie(compiled.actions, options);
    writeBytes(path("bridge.swf"), std::string_view(reinterpret_cast<const char*>(movie.data()), movie.size()));
    // The project is built from a copy in the test folder, next to the bridge.swf just written.
    fs::copy_file(example / "bridge.json", path("bridge.json"));

    const Outcome o = build(path("bridge.json"), path("bridge.exe"));
    ASSERT_EQ(o.status, 0) << o.err;
    auto settings = readProjector(path("bridge.exe"));
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings.value().variable(u"greeting"), u"Hello from the settings block");
    ASSERT_EQ(settings.value().forms.size(), 1u);
    // The version read back from the stored movie is the one given to writeMovie.
    EXPECT_EQ(settings.value().forms[0].movieVersion(), 8);
}

TEST_F(TarnpackTest, ProtectedMovieDecodesIndependently)
{
#ifdef _WIN32
    GTEST_SKIP() << "the independent decoder runs on the build machine";
#else
    // A non-zero status from the shell means node could not be run, and the test is skipped rather
    // than failed.
    if (std::system("node --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Node.js is not installed";
    const fs::path exe = path("full.exe");
    ASSERT_EQ(build(kProject / "full.json", exe).status, 0);
    auto settings = readProjector(exe);
    ASSERT_TRUE(settings);
    const tarn::FormDefinition& locked = settings.value().forms[1];
    // Form 1 is the locked form, the one full.json protects.
    ASSERT_TRUE(locked.isProtected());
    // The block's bytes as stored: the scrambled key text and the encrypted blocks.
    writeBytes(path("key"), std::string(locked.movieKey.begin(), locked.movieKey.end()));
    writeBytes(path("payload"), std::string(locked.movie.begin(), locked.movie.end()));
    // Each path is single-quoted for the POSIX shell, and the flag makes OpenSSL's legacy provider
    // available to the script.
    const std::string command = "node --openssl-legacy-provider '" + utf8(kData / "protected_movie.js") + "' decode '" +
                                utf8(path("key")) + "' '" + utf8(path("payload")) + "' '" + utf8(path("movie")) + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // A decoder apart from tarnpack must give back the original movie, byte for byte.
    EXPECT_EQ(readBytes(path("movie")), readBytes(kData / "protected" / "movie.swf"));
#endif
}

TEST_F(TarnpackTest, RefusesMalformedProjects)
{
    const std::string movie = utf8(kProject / "small.swf");
    const std::string notes = utf8(kProject / "notes.txt");
    // Paths as JSON strings (Windows paths hold backslashes).
    const std::string movieJson = json(movie).dump(), notesJson = json(notes).dump();
    // A project whose one form has a valid movie plus the extra keys, so each case changes one
    // thing from a project that builds.
    auto form = [&](const std::string& extra) { return R"({"forms": [{"movie": )" + movieJson + extra + "}]}"; };
    // Each message is matched as a prefix, after the project path; the syntax case's column 15 is
    // the closing brace after the trailing comma, and the far-off key's message includes its
    // newline, so no suggestion may follow.
    const struct {
        const char* what;
        std::string project;
        std::string message; // after "tarnpack: PROJECT: "
    } cases[] = {
        {"syntax", "{\"title\": \"a\",}", "parse error at line 1, column 15"},
        {"unknown key", form(R"(, "widht": 3)"), "forms[0].widht: unknown key; did you mean \"width\"?"},
        {"unknown key far from all", form(R"(, "colour": 3)"), "forms[0].colour: unknown key\n"},
        {"repeated key", R"({"title": "a", "title": "b", "forms": []})", "title: the key is given twice"},
        {"wrong type", R"({"title": 5})", "title: expected a string, found a number"},
        {"no forms", R"({"title": "t"})", "forms: required: a project needs at least its main form"},
        {"no movie", R"({"forms": [{"name": "main"}]})", "forms[0].movie: every form needs a movie"},
        {"missing file", R"({"forms": [{"movie": "no-such.swf"}]})", "forms[0].movie: cannot read '"},
        {"not a movie", R"({"forms": [{"movie": )" + notesJson + "}]}",
         "forms[0].movie: '" + notes + "' is not a SWF movie: not a SWF file"},
        {"unreadable picture", R"({"splashImage": )" + notesJson + R"(, "forms": [{"movie": )" + movieJson + "}]}",
         "splashImage: '" + notes + "': not a picture format that this build can read"},
        {"name out of the list", form(R"(, "style": "fancy")"),
         R"(forms[0].style: must be "standard", "sizeablestandard", "tool", "sizeabletool", "dialog" or "noborder")"},
        {"number out of range", form(R"(, "alpha": 300)"), "forms[0].alpha: must be from 0 to 255"},
        {"bad colour", form(R"(, "backgroundColour": "336699")"), "forms[0].backgroundColour: a colour is written"},
        {"shaped without outline", form(R"(, "windowMode": "shaped")"), "forms[0].shapeImage: required"},
        {"fade on a normal window", form(R"(, "fadeOut": true)"), "forms[0].fadeOut: fades work only with"},
        {"protect in record version 11", form(R"(, "protect": true, "recordVersion": 11)"),
         "forms[0].protect: a protected movie needs recordVersion 12"},
        {"title in record version 5", form(R"(, "recordVersion": 5, "title": "T")"),
         "forms[0].title: record version 5 cannot store this field (it needs record version 6)"},
        {"password in format version 6",
         R"({"formatVersion": 6, "password": "x", "forms": [{"movie": )" + movieJson + "}]}",
         "password: format version 6 cannot store this field (it needs format version 7)"},
        {"password required but empty", R"({"passwordRequired": true, "forms": [{"movie": )" + movieJson + "}]}",
         "passwordRequired: a start-up password needs a non-empty password"},
        {"zero character", R"({"title": "a\u0000b"})", "title: a text may not hold a zero character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path project = path("project.json");
        writeBytes(project, c.project);
        const Outcome o = build(project, path("out.exe"));
        // Every refusal exits with status 2.
        EXPECT_EQ(o.status, 2);
        const std::string prefix = "tarnpack: " + utf8(project) + ": ";
        // A match at position 0 means the error starts with the expected text.
        EXPECT_EQ(o.err.rfind(prefix + c.message, 0), 0u) << o.err;
        // Exactly one line: one message and nothing more.
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        // A refused build leaves no output file, not even a partial one.
        EXPECT_EQ(leftovers(), std::vector<std::string> {"project.json"});
    }
}

TEST_F(TarnpackTest, RefusesBadRuntimesAndDamagedProjectors)
{
    const fs::path exe = path("full.exe");
    ASSERT_EQ(build(kProject / "full.json", exe).status, 0);
    Bytes cut = readBytes(exe);
    // Cutting 10 bytes off the end damages the block appended after the runtime.
    cut.resize(cut.size() - 10);
    writeBytes(path("cut.exe"), std::string(cut.begin(), cut.end()));
    const std::string full = utf8(exe), cutName = utf8(path("cut.exe")), runtimeName = utf8(runtime());
    const std::string project = utf8(kProject / "full.json"), out = utf8(path("out.exe"));
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"missing runtime",
         {"build", project, "-o", out, "--runtime", utf8(path("none.exe"))},
         "tarnpack: cannot read '" + utf8(path("none.exe")) + "': "},
        {"runtime that is a projector",
         {"build", project, "-o", out, "--runtime", full},
         "tarnpack: '" + full + "' already holds a settings block at offset 22"},
        {"output is the runtime",
         {"build", project, "-o", runtimeName, "--runtime", runtimeName},
         "tarnpack: cannot write '" + runtimeName + "': it is the runtime or the project itself"},
        {"no block", {"inspect", runtimeName}, "tarnpack: " + runtimeName + ": the file holds no settings block"},
        // A path from the root is a path on every system, not a Windows-style option.
        {"rooted path",
         {"inspect", "/no-such-projector.exe"},
         "tarnpack: cannot read '/no-such-projector.exe': no such file"},
        {"cut block", {"inspect", cutName}, "tarnpack: " + cutName + ": settings block damaged at offset "},
        {"no such form",
         {"extract", full, "--movie", "2", "-o", out},
         "tarnpack: " + full + ": there is no form 2 (the projector has 2)"},
        {"no such file",
         {"extract", full, "--file", "nope", "-o", out},
         "tarnpack: " + full + ": there is no embedded file named 'nope'"},
        {"two payloads", {"extract", full, "--splash", "--tray-icon", "-o", out}, "tarnpack: "},
        {"no command", {}, "tarnpack: A subcommand is required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = tarnpack(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err.rfind(c.message, 0), 0u) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        // Checked in every case, including those that name out.exe as their output.
        EXPECT_FALSE(fs::exists(path("out.exe")));
    }
    // Only the two files made before the loop remain, so none of the refused commands wrote
    // anything.
    EXPECT_EQ(leftovers(), (std::vector<std::string> {"cut.exe", "full.exe"}));
}

TEST_F(TarnpackTest, EveryCommandHasHelp)
{
    // Each subcommand, new included, prints its usage with status 0.
    for (const char* command : {"build", "inspect", "extract", "new"}) {
        SCOPED_TRACE(command);
        const Outcome o = tarnpack({command, "--help"});
        EXPECT_EQ(o.status, 0);
        EXPECT_NE(o.out.find(std::string("Usage: tarnpack ") + command), std::string::npos) << o.out;
    }
    // build says plainly what protection does not do.
    EXPECT_NE(tarnpack({"build", "--help"}).out.find("they do not stop someone who has the file"), std::string::npos);
}

// tarnpack new around small.swf (550 x 400, background #336699): the folder
// builds at once, and its form has the movie's stage size and colour.
TEST_F(TarnpackTest, NewWritesAProjectThatBuilds)
{
    // The space in the name checks that the README quotes the output name.
    const fs::path movie = path("Intro Movie.swf");
    fs::copy_file(kProject / "small.swf", movie);
    const Outcome created = tarnpack({"new", utf8(movie)});
    ASSERT_EQ(created.status, 0) << created.err;
    // Without -o, new makes a folder named after the movie, beside it.
    const fs::path folder = path("Intro Movie");
    EXPECT_EQ(created.out, "wrote " + utf8(folder / "project.json") + "\n");
    EXPECT_EQ(readBytes(folder / "Intro Movie.swf"), readBytes(movie));
    const Bytes readme = readBytes(folder / "README.md");
    EXPECT_NE(std::string(readme.begin(), readme.end()).find("tarnpack build project.json -o \"Intro Movie.exe\""),
              std::string::npos);

    const Outcome built = build(folder / "project.json", path("intro.exe"));
    ASSERT_EQ(built.status, 0) << built.err;
    const Outcome inspected = tarnpack({"inspect", utf8(path("intro.exe")), "--json"});
    ASSERT_EQ(inspected.status, 0) << inspected.err;
    const json description = json::parse(inspected.out);
    EXPECT_EQ(description["title"], "Intro Movie");
    ASSERT_EQ(description["forms"].size(), 1u);
    const json& form = description["forms"][0];
    EXPECT_EQ(form["name"], "main");
    EXPECT_EQ(form["width"], 550);
    EXPECT_EQ(form["height"], 400);
    EXPECT_EQ(form["backgroundColour"], 0x336699);
    EXPECT_EQ(form["title"], "Intro Movie");
    // movieBytes equal to the source size shows the movie is stored unchanged.
    EXPECT_EQ(form["movieBytes"], readBytes(movie).size());

    // An explicit folder that exists but is empty is used, written with or
    // without a closing separator.
    fs::create_directory(path("empty"));
    // The folder is written with a closing separator.
    ASSERT_EQ(tarnpack({"new", utf8(movie), "-o", utf8(path("empty")) + "/"}).status, 0);
    EXPECT_TRUE(fs::exists(path("empty") / "project.json"));
    // Only the new folders, the copied movie and the one build remain.
    EXPECT_EQ(leftovers(), (std::vector<std::string> {"Intro Movie", "Intro Movie.swf", "empty", "intro.exe"}));
}

TEST_F(TarnpackTest, NewRefusesAndLeavesNothingBehind)
{
    fs::copy_file(kProject / "small.swf", path("movie.swf"));
    fs::copy_file(kProject / "notes.txt", path("notes.swf"));
    // An LZMA movie's stage size lies in the compressed body.
    writeBytes(path("lzma.swf"), std::string_view("ZWS\x0d\x40\x00\x00\x00\x10\x00\x00\x00", 12));
    fs::create_directory(path("full"));
    writeBytes(path("full") / "keep.txt", "keep");
    writeBytes(path("file"), "a file");
    // Every refusal must leave the folder exactly as this snapshot shows it.
    const std::vector<std::string> before = leftovers();
    const std::string movie = utf8(path("movie.swf"));
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"not a SWF",
         {"new", utf8(path("notes.swf"))},
         "tarnpack: '" + utf8(path("notes.swf")) + "' is not a SWF movie: "},
        {"LZMA", {"new", utf8(path("lzma.swf"))}, "tarnpack: '" + utf8(path("lzma.swf")) + "' is LZMA-compressed"},
        {"no movie", {"new", utf8(path("none.swf"))}, "tarnpack: cannot read '" + utf8(path("none.swf")) + "': "},
        {"folder not empty",
         {"new", movie, "-o", utf8(path("full"))},
         "tarnpack: cannot write '" + utf8(path("full")) + "': the folder is not empty"},
        {"a file in the way",
         {"new", movie, "-o", utf8(path("file"))},
         "tarnpack: cannot write '" + utf8(path("file")) + "': it exists and is not a folder"},
        {"no parent folder",
         {"new", movie, "-o", utf8(path("no/such/folder"))},
         "tarnpack: cannot write '" + utf8(path("no/such/folder")) + "': "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = tarnpack(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err.rfind(c.message, 0), 0u) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_EQ(leftovers(), before);
        // The first entry of the non-empty folder is still keep.txt.
        EXPECT_EQ(fs::directory_iterator(path("full"))->path().filename(), "keep.txt");
    }
}

// The reader and writer assemble the marker at run time, so no program that
// holds them may hold its eight bytes in sequence: were the runtime to hold
// them, its own code would be found instead of the appended block.
TEST(Marker, NoBinaryOfThisBuildHoldsIt)
{
#ifdef _WIN32
    // _pgmptr holds the running program's path on Windows; elsewhere /proc/self/exe links to it.
    const fs::path self = _pgmptr;
#else
    const fs::path self = fs::read_symlink("/proc/self/exe");
#endif
    // The test program and the default runtime; a binary that does not exist is skipped.
    for (const fs::path& binary : {self, defaultRuntime()}) {
        SCOPED_TRACE(utf8(binary));
        if (!fs::exists(binary))
            continue;
        // No match in the binary itself, so a search in a built projector can only find the
        // appended block.
        EXPECT_FALSE(tarn::findMarker(readBytes(binary)));
    }
}

} // namespace
} // namespace tarnpack
