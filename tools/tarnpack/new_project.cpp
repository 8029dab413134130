/*
 * Makes a starter project folder from a SWF movie. The movie is read and parsed for its stage size
 * and background colour, and a project.json with one centred form and a README are built. Both are
 * written, with a copy of the movie, into a hidden temporary folder beside the target. The project
 * text is then parsed as a build would parse it, and the folder is renamed onto the target. The
 * target must be absent or an empty folder. On failure the temporary folder is removed, and an
 * empty target that was removed for the rename is recreated.
 */
#include "new_project.h"

#include "files.h"
#include "project.h"
#include "swf/swf_movie.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <random>
#include <string_view>
#include <system_error>

namespace tarnpack {

namespace fs = std::filesystem;

namespace {

// These two names are taken by generated files, so a movie with either name is stored under
// another one.
constexpr const char* kProjectFile = "project.json";
constexpr const char* kReadmeFile = "README.md";
// A movie without a SetBackgroundColor tag plays on white.
constexpr std::uint32_t kPlayerBackground = 0xFFFFFF;

std::string quoted(const fs::path& path)
{
    return "'" + pathToUtf8(path) + "'";
}

// Example: 0x336699 gives "#336699". Bits above the low 24 are masked, so the text always fits the
// eight-byte buffer.
std::string colourText(std::uint32_t rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    return text;
}

// A view of the text's bytes, with no copy, that is valid only while the text lives.
std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Status writeText(const fs::path& path, std::string_view text)
{
    const std::span<const std::uint8_t> parts[] = {bytesOf(text)};
    return writeFileAtomically(path, parts);
}

std::string readme(const std::string& title, const std::string& movieName, const tarn::swf::Header& header)
{
    const std::string exe = title + ".exe";
    return "# " + title + "\n\n" + "A Tarn project around `" + movieName + "`, made by `tarnpack new`.\n\n" +
           "- `project.json` describes the projector: one form the size of the\n" + "  movie's stage (" +
           std::to_string(header.widthPixels()) + " x " + std::to_string(header.heightPixels()) +
           " pixels), in its background colour. Tarn's\n" +
           "  `docs/project-format.md` lists every key; `docs/project.schema.json`\n" +
           "  lets an editor check them as you type.\n" + "- `" + movieName + "` is the movie.\n\n" +
           "In this folder, build the projector:\n\n" + "    tarnpack build project.json -o \"" + exe + "\"\n\n" +
           "and run it: start `" + exe + "` on Windows, or `wine \"" + exe + "\"` elsewhere.\n";
}

} // namespace

// Example: "games/intro.swf" gives "games/intro".
fs::path defaultProjectFolder(const fs::path& movie)
{
    return movie.parent_path() / movie.stem();
}

Result<fs::path> newProject(const fs::path& moviePath, const fs::path& folder)
{
    auto movie = readFile(moviePath);
    if (!movie)
        return movie.failure();
    const Bytes& bytes = movie.value();
    tarn::swf::Movie parsed;
    std::string why;
    // Reads the header alone first, so an LZMA movie gets its own message before the full parse.
    if (!tarn::swf::readSignature(bytes.data(), bytes.size(), parsed.header, why))
        return fail(quoted(moviePath) + " is not a SWF movie: " + why);
    if (parsed.header.compression == tarn::swf::Compression::Lzma)
        return fail(quoted(moviePath) +
                    " is LZMA-compressed (ZWS), whose stage size cannot be read; write its project by hand");
    if (!tarn::swf::readMovie(bytes.data(), bytes.size(), parsed, why))
        return fail(quoted(moviePath) + " is not a SWF movie: " + why);

    std::error_code ec;
    fs::path target = folder.empty() ? defaultProjectFolder(moviePath) : folder;
    // A trailing separator leaves an empty file name. Dropping it makes "out/" name "out", so the
    // temporary sibling and the rename use the real folder.
    if (!target.has_filename()) // "DIR/"
        target = target.parent_path();
    const auto status = fs::status(target, ec);
    bool replaceEmpty = false;
    // An empty folder is accepted but must be removed before the rename, which replaceEmpty
    // records.
    if (fs::exists(status)) {
        if (!fs::is_directory(status))
            return fail("cannot write " + quoted(target) + ": it exists and is not a folder");
        // A folder whose contents cannot be checked is also refused.
        if (!fs::is_empty(target, ec) || ec)
            return fail("cannot write " + quoted(target) + ": the folder is not empty");
        replaceEmpty = true;
    }

    // Everything is written into a temporary folder beside the target, which
    // takes the target's name once complete.
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const fs::path name = target.filename();
    fs::path temporary;
    for (int attempt = 0;; ++attempt) {
        // The leading dot hides the folder. When create_directory reports no error but creates
        // nothing, another random name is tried, up to 101 in all.
        temporary = parent / ("." + pathToUtf8(name) + ".tarnpack-" + std::to_string(std::random_device {}()) + ".tmp");
        if (fs::create_directory(temporary, ec))
            break;
        if (ec || attempt == 100)
            return fail("cannot write " + quoted(target) + ": " + (ec ? ec.message() : "no free temporary name"));
    }
    // remove_all deletes the temporary folder and anything already written into it.
    auto discard = [&](Failure failure) -> Result<fs::path> {
        std::error_code ignored;
        fs::remove_all(temporary, ignored);
        return failure;
    };

    std::string movieName = pathToUtf8(moviePath.filename());
    if (movieName == kProjectFile || movieName == kReadmeFile)
        movieName = "movie.swf";
    const std::string title = pathToUtf8(moviePath.stem());

    nlohmann::ordered_json form;
    form["name"] = "main";
    form["movie"] = movieName;
    form["width"] = parsed.header.widthPixels();
    form["height"] = parsed.header.heightPixels();
    form["backgroundColour"] = colourText(parsed.backgroundColor.value_or(kPlayerBackground));
    form["centred"] = true;
    nlohmann::ordered_json project;
    project["title"] = title;
    project["forms"] = nlohmann::ordered_json::array({form});
    const std::string projectText = project.dump(2) + "\n";

    // The movie bytes are copied unchanged. Each write below runs only if the ones before it
    // succeeded.
    const std::span<const std::uint8_t> movieParts[] = {bytes};
    Status written = writeFileAtomically(temporary / pathFromUtf8(movieName), movieParts);
    if (written)
        written = writeText(temporary / kProjectFile, projectText);
    if (written)
        written = writeText(temporary / kReadmeFile, readme(title, movieName, parsed.header));
    if (!written)
        return discard(written.failure());
    // The project must build as it stands.
    auto settings = parseProject(projectText, temporary, pathToUtf8(target / kProjectFile));
    if (!settings)
        return discard(settings.failure());

    // Between this removal and the rename, the target does not exist.
    if (replaceEmpty && !fs::remove(target, ec))
        return discard(fail("cannot write " + quoted(target) + ": " + ec.message()));
    fs::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        // Recreates the empty folder removed above, so the target is left as it was.
        if (replaceEmpty)
            fs::create_directory(target, ignored);
        return discard(fail("cannot write " + quoted(target) + ": " + ec.message()));
    }
    // This may differ from folder: it can be the default folder or a path without its trailing
    // separator.
    return target;
}

} // namespace tarnpack
