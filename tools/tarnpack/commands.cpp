/*
 * Implements the tarnpack command line: run parses exactly one subcommand with CLI11 and
 * dispatches to the functions here. Each failure becomes a "tarnpack: " message on err and exit
 * code 2. build serializes a project's settings and writes the runtime's bytes followed by that
 * block; it rejects a runtime that already holds a block and rereads the result before it replaces
 * the output. inspect and extract both load the projector through readProjector. inspect then
 * prints describeProjector's JSON, either as JSON or through renderText; extract passes the
 * payload from extractPayload to writeOutput. Failures travel as Result and Status values whose
 * messages name the file and the field.
 */
#include "commands.h"

#include "settings/settings_source.h"
#include "base/text.h"
#include "new_project.h"
#include "project.h"

#include <CLI/CLI.hpp>

#include <ostream>
#include <system_error>

#ifndef TARNPACK_DEFAULT_RUNTIME
// The --runtime default when the build defines no other.
#define TARNPACK_DEFAULT_RUNTIME "tarn.exe"
#endif

namespace tarnpack {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using tarn::Bytes;
using tarn::FormDefinition;
using tarn::ProjectSettings;

namespace {

std::string quoted(const fs::path& path)
{
    return "'" + pathToUtf8(path) + "'";
}

std::string utf8(const std::u16string& text)
{
    return tarn::wideToUtf8(text);
}

// The error_code overloads keep missing paths from throwing. A path that does not exist never
// counts as the same file, so a new output passes.
bool sameFile(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// The decoded size of a picture, 0 when there is none.
Result<std::size_t> pictureSize(const tarn::CompressedImage& image, tarn::PayloadKind kind, const std::string& field)
{
    // An absent picture is not an error; it is reported as 0 bytes.
    if (image.empty())
        return std::size_t {0};
    Bytes bytes;
    if (!image.decode(kind, bytes))
        return fail(field + ": the picture does not inflate to its stored size");
    return bytes.size();
}

Result<Bytes> movieOf(const FormDefinition& form, const std::string& name, std::size_t index)
{
    Bytes movie;
    std::string why;
    // A movie that cannot be decoded fails the whole command instead of being skipped.
    if (!form.decodedMovie(movie, &why))
        return fail(name + ": forms[" + std::to_string(index) + "].movie: cannot decode the protected movie: " + why);
    return movie;
}

// Lines of "key: value", nested by indentation, from the JSON description.
void renderText(const ordered_json& value, std::ostream& out, int indent)
{
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    // Strings print without JSON quotes; numbers and booleans print as JSON text.
    auto scalar = [](const ordered_json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
    // Example: {"forms":[{"name":"main"}]} renders as "forms:", then "  [0]:", then "    name:
    // main". An empty array or object prints as "(none)".
    auto nested = [&](const std::string& head, const ordered_json& child) {
        if (child.is_structured() && child.empty()) {
            out << pad << head << ": (none)\n";
        } else if (child.is_structured()) {
            out << pad << head << ":\n";
            renderText(child, out, indent + 2);
        } else {
            out << pad << head << ": " << scalar(child) << '\n';
        }
    };
    if (value.is_object()) {
        for (const auto& item : value.items())
            nested(item.key(), item.value());
    } else {
        // Arrays are labelled by their index in brackets.
        for (std::size_t i = 0; i < value.size(); ++i)
            nested("[" + std::to_string(i) + "]", value[i]);
    }
}

Status writeOutput(const fs::path& output, const Bytes& bytes)
{
    // A single part, so the payload is written as it is, through the same atomic writer that build
    // uses.
    const std::span<const std::uint8_t> parts[] = {bytes};
    return writeFileAtomically(output, parts);
}

} // namespace

fs::path defaultRuntime()
{
    return pathFromUtf8(TARNPACK_DEFAULT_RUNTIME);
}

Status buildProjector(const fs::path& project, const fs::path& output, const fs::path& runtime)
{
    // Refused so that building never overwrites the runtime or the project it reads from.
    if (sameFile(output, runtime) || sameFile(output, project))
        return fail("cannot write " + quoted(output) + ": it is the runtime or the project itself");
    auto settings = loadProject(project);
    if (!settings)
        return settings.failure();
    Bytes block;
    std::string error;
    // The block is made before the runtime is read, so project errors are reported first; the
    // check below compares the reread file against this block.
    if (!settings.value().serialize(block, &error))
        return fail(pathToUtf8(project) + ": " + error);

    auto runtimeBytes = readFile(runtime);
    if (!runtimeBytes)
        return fail(runtimeBytes.error() + " (the runtime; choose one with --runtime)");
    // A block already in the runtime would be found before the new one.
    if (const auto found = tarn::findMarker(runtimeBytes.value()))
        return fail(quoted(runtime) + " already holds a settings block at offset " + std::to_string(*found) +
                    "; build from a runtime that is not a projector");

    // Read the finished file back before it takes the output's name.
    const auto check = [&](const fs::path& written) -> Status {
        ProjectSettings reread;
        tarn::LoadError loadError;
        Bytes again;
        // The written file must load, and the settings it yields must serialize byte for byte
        // equal to the block that was appended.
        if (!reread.load(written, &loadError) || !reread.serialize(again) || again != block)
            return fail("cannot write " + quoted(output) + ": the written projector does not read back");
        return ok();
    };
    // The projector is the runtime's bytes followed directly by the settings block.
    const std::span<const std::uint8_t> parts[] = {runtimeBytes.value(), block};
    return writeFileAtomically(output, parts, check);
}

Result<ProjectSettings> readProjector(const fs::path& exe)
{
    std::error_code ec;
    // With an error_code, a missing path gives a not-found status instead of throwing, and the two
    // tests turn it into messages.
    const auto status = fs::status(exe, ec);
    if (!fs::exists(status))
        return fail("cannot read " + quoted(exe) + ": no such file");
    if (fs::is_directory(status))
        return fail("cannot read " + quoted(exe) + ": it is a folder");
    ProjectSettings settings;
    tarn::LoadError error;
    if (!settings.load(exe, &error)) {
        // Three kinds of load error: one tied to no field, a marker problem, and a damaged field,
        // the only kind reported with an offset.
        if (error.field.empty())
            return fail("cannot read " + quoted(exe) + ": " + error.message);
        if (error.field == "marker")
            return fail(pathToUtf8(exe) + ": " + error.message);
        return fail(pathToUtf8(exe) + ": settings block damaged at offset " + std::to_string(error.offset) + " (" +
                    error.field + "): " + error.message);
    }
    return settings;
}

// ordered_json keeps keys in the order they are set here, so the JSON and the text output both
// follow it. Each form's movie is decoded and each picture inflated only to report sizes; any
// damaged payload fails the whole description, with its field named.
Result<ordered_json> describeProjector(const ProjectSettings& s, const std::string& name, bool showSecrets)
{
    ordered_json j;
    j["formatVersion"] = s.formatVersion;
    j["projectKind"] = s.projectKind;
    j["title"] = utf8(s.title);
    j["showTrayIcon"] = s.showTrayIcon;
    j["showInTaskbar"] = s.showInTaskbar;
    j["showSplash"] = s.showSplash;
    j["splashWidth"] = s.splashWidth;
    j["splashHeight"] = s.splashHeight;
    j["splashDuration"] = s.splashDuration;
    j["forms"] = ordered_json::array();
    for (std::size_t i = 0; i < s.forms.size(); ++i) {
        const FormDefinition& f = s.forms[i];
        auto movie = movieOf(f, name, i);
        if (!movie)
            return movie.failure();
        const std::string prefix = "forms[" + std::to_string(i) + "]";
        auto shape = pictureSize(f.shapeImage, tarn::PayloadKind::Movie, name + ": " + prefix + ".shapeImage");
        if (!shape)
            return shape.failure();
        Bytes preview;
        f.previewMovie(preview);
        ordered_json o;
        o["recordVersion"] = f.recordVersion;
        o["name"] = utf8(f.name);
        o["centred"] = f.centred;
        o["x"] = f.x;
        o["y"] = f.y;
        o["sizeUnit"] = f.sizeUnit;
        o["width"] = f.width;
        o["height"] = f.height;
        o["windowMode"] = f.windowMode;
        o["style"] = f.style;
        o["maximizeBox"] = f.maximizeBox;
        o["minimizeBox"] = f.minimizeBox;
        o["closeBox"] = f.closeBox;
        o["startState"] = f.startState;
        o["scaleToWindow"] = f.scaleToWindow;
        o["keepAspect"] = f.keepAspect;
        o["visible"] = f.visible;
        o["alwaysOnTop"] = f.alwaysOnTop;
        o["alpha"] = f.alpha;
        o["fadeIn"] = f.fadeIn;
        o["fadeOut"] = f.fadeOut;
        o["escapeCloses"] = f.escapeCloses;
        o["altF4Closes"] = f.altF4Closes;
        o["movieVersion"] = f.movieVersion();
        o["movieBytes"] = movie.value().size();
        o["protected"] = f.isProtected();
        o["shapeImageBytes"] = shape.value();
        o["backgroundColour"] = f.backgroundColour;
        o["hideTitleBar"] = f.hideTitleBar;
        o["leftButtonMode"] = f.leftButtonMode;
        o["middleButtonMode"] = f.middleButtonMode;
        o["rightButtonMode"] = f.rightButtonMode;
        o["title"] = utf8(f.title);
        o["positionUnit"] = f.positionUnit;
        o["previewMovieBytes"] = preview.size();
        o["fixedMovieSize"] = f.fixedMovieSize;
        o["fixedBackground"] = f.fixedBackground;
        o["fixedMovieWidth"] = f.fixedMovieWidth;
        o["fixedMovieHeight"] = f.fixedMovieHeight;
        j["forms"].push_back(std::move(o));
    }
    j["modules"] = ordered_json::array();
    // Modules are listed only by their byte counts.
    for (const auto& module : s.modules)
        j["modules"].push_back(module.data.size());
    j["secureVariables"] = ordered_json::array();
    // Only the names of secure variables; their values and the password are added only when
    // showSecrets is set.
    for (const auto& entry : s.secureVariables)
        j["secureVariables"].push_back(utf8(entry.first));
    j["files"] = ordered_json::array();
    for (const auto& [fileName, blob] : s.files)
        j["files"].push_back({{"name", utf8(fileName)}, {"bytes", blob.data.size()}});
    j["passwordRequired"] = s.passwordRequired;
    auto splash = pictureSize(s.splashImageData, tarn::PayloadKind::SplashImage, name + ": splashImage");
    if (!splash)
        return splash.failure();
    j["splashImageBytes"] = splash.value();
    if (showSecrets)
        j["password"] = utf8(s.password);
    auto tray = pictureSize(s.trayIconImageData, tarn::PayloadKind::TrayIconImage, name + ": trayIconImage");
    if (!tray)
        return tray.failure();
    j["trayIconImageBytes"] = tray.value();
    j["variables"] = ordered_json::object();
    for (const auto& [variable, value] : s.variables)
        j["variables"][utf8(variable)] = utf8(value.getText());
    if (showSecrets) {
        j["secureVariableValues"] = ordered_json::object();
        for (const auto& [variable, value] : s.secureVariables)
            j["secureVariableValues"][utf8(variable)] = utf8(value.getText());
    }
    return j;
}

Result<Bytes> extractPayload(const ProjectSettings& s, const std::string& name, const ExtractRequest& request)
{
    using What = ExtractRequest::What;
    Bytes out;
    switch (request.what) {
    case What::Movie:
        // Indices are checked against the counts, so the message says how many exist.
        if (request.index >= s.forms.size())
            return fail(name + ": there is no form " + std::to_string(request.index) + " (the projector has " +
                        std::to_string(s.forms.size()) + ")");
        return movieOf(s.forms[request.index], name, request.index);
    case What::Module:
        if (request.index >= s.modules.size())
            return fail(name + ": there is no module " + std::to_string(request.index) + " (the projector has " +
                        std::to_string(s.modules.size()) + ")");
        // Modules and embedded files are written out unscrambled.
        s.modules[request.index].unscrambledCopy(out);
        return out;
    case What::File: {
        std::u16string wanted;
        // A name that is not valid UTF-8 matches no file and is reported as missing.
        const tarn::SettingBlob* blob = tarn::utf8ToWide(request.name, wanted) ? s.file(wanted) : nullptr;
        if (!blob)
            return fail(name + ": there is no embedded file named '" + request.name + "'");
        blob->unscrambledCopy(out);
        return out;
    }
    case What::Splash:
        // Checking for an empty picture first tells a projector without the picture apart from one
        // whose picture is damaged.
        if (s.splashImageData.empty())
            return fail(name + ": the projector has no splash image");
        if (!s.splashImage(out))
            return fail(name + ": splashImage: the picture does not inflate to its stored size");
        return out;
    case What::TrayIcon:
        if (s.trayIconImageData.empty())
            return fail(name + ": the projector has no tray icon image");
        if (!s.trayIconImage(out))
            return fail(name + ": trayIconImage: the picture does not inflate to its stored size");
        return out;
    }
    // Reached only for a value outside the switch's cases.
    return fail("unknown payload");
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CLI::App app {"Builds, inspects and takes apart Tarn projectors.", "tarnpack"};
    // Paths may start with "/" (Wine, and rooted Windows paths): never read
    // them as options. Subcommands copy this when they are added.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);

    std::string project, output, runtime, exe;
    auto* build = app.add_subcommand("build", "Build a projector from a JSON project.");
    build->add_option("PROJECT", project, "The project file (JSON); its paths are relative to it.")->required();
    build->add_option("-o,--output", output, "The projector to write.")->required();
    build->add_option("--runtime", runtime, "The runtime to copy (default: the tarn.exe of this build).");
    build->footer("What protection protects: a protected movie (\"protect\") carries its own key in the same "
                  "file, and the start-up password and the secure variables are scrambled, not hashed; "
                  "'tarnpack extract' and 'tarnpack inspect --show-secrets' read them all back. They deter casual "
                  "copying; they do not stop someone who has the file.");

    std::string movie, folder;
    auto* create = app.add_subcommand("new", "Write a project around a movie, ready to build.");
    create->add_option("MOVIE", movie, "The movie (SWF); it is copied into the project.")->required();
    create->add_option("-o,--output", folder,
                       "The project folder to write; it must not exist or be empty (default: a folder named after "
                       "the movie, beside it).");

    bool asJson = false, showSecrets = false;
    auto* inspect = app.add_subcommand("inspect", "Show what a projector's settings block holds.");
    inspect->add_option("EXE", exe, "The projector.")->required();
    inspect->add_flag("--json", asJson, "Print one JSON object keyed by the block's field names.");
    inspect->add_flag("--show-secrets", showSecrets, "Also print the password and the secure variables' values.");

    std::size_t movieIndex = 0, moduleIndex = 0;
    std::string fileName;
    bool splash = false, trayIcon = false;
    auto* extract = app.add_subcommand("extract", "Write one decoded payload of a projector to a file.");
    extract->add_option("EXE", exe, "The projector.")->required();
    extract->add_option("-o,--output", output, "The file to write.")->required();
    auto* what = extract->add_option_group("payload", "What to extract.");
    auto* movieOption = what->add_option("--movie", movieIndex, "The movie of form INDEX (0 is the main form).");
    auto* fileOption = what->add_option("--file", fileName, "The embedded file NAME.");
    auto* moduleOption = what->add_option("--module", moduleIndex, "Extension module INDEX.");
    what->add_flag("--splash", splash, "The splash picture.");
    what->add_flag("--tray-icon", trayIcon, "The tray icon picture.");
    what->require_option(1);

    // CLI11 wants an argv with the program name first; the pointers stay valid because args
    // outlives the parse.
    std::vector<const char*> argv {"tarnpack"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp& e) {
        // Help text goes to out, and the help's exit code is returned.
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        // Parse errors use the same prefix and exit code 2 as other failures.
        err << "tarnpack: " << e.what() << '\n';
        return 2;
    }

    auto failed = [&](const std::string& message) {
        err << "tarnpack: " << message << '\n';
        return 2;
    };
    try {
        // Only build and new work without a projector; inspect and extract share the read below.
        if (build->parsed()) {
            const Status built = buildProjector(pathFromUtf8(project), pathFromUtf8(output),
                                                runtime.empty() ? defaultRuntime() : pathFromUtf8(runtime));
            return built ? 0 : failed(built.error());
        }
        if (create->parsed()) {
            auto written = newProject(pathFromUtf8(movie), pathFromUtf8(folder));
            if (!written)
                return failed(written.error());
            out << "wrote " << pathToUtf8(written.value() / "project.json") << '\n';
            return 0;
        }
        auto settings = readProjector(pathFromUtf8(exe));
        if (!settings)
            return failed(settings.error());
        if (inspect->parsed()) {
            auto description = describeProjector(settings.value(), exe, showSecrets);
            if (!description)
                return failed(description.error());
            if (asJson)
                out << description.value().dump(2) << '\n';
            else
                renderText(description.value(), out, 0);
            return 0;
        }
        // Only extract is left here. The group's require_option(1) makes exactly one payload
        // option present, so the last branch chooses between splash and tray icon.
        ExtractRequest request;
        using What = ExtractRequest::What;
        if (*movieOption) {
            request.what = What::Movie;
            request.index = movieIndex;
        } else if (*moduleOption) {
            request.what = What::Module;
            request.index = moduleIndex;
        } else if (*fileOption) {
            request.what = What::File;
            request.name = fileName;
        } else {
            request.what = splash ? What::Splash : What::TrayIcon;
        }
        auto payload = extractPayload(settings.value(), exe, request);
        if (!payload)
            return failed(payload.error());
        const Status written = writeOutput(pathFromUtf8(output), payload.value());
        return written ? 0 : failed(written.error());
    } catch (const std::bad_alloc&) {
        return failed("out of memory");
    } catch (const std::exception& e) {
        return failed(e.what());
    }
}

} // namespace tarnpack
