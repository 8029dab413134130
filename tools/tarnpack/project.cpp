/*
 * Turns project JSON text into tarn::ProjectSettings. loadProject reads the file and hands its
 * text to parseProject. parseStrict parses it and refuses repeated keys. ProjectReader then walks
 * the tree through Object, which allows only listed keys and reads typed values. Named files are
 * read through the FileReader, relative to the base folder. Any problem is thrown as a
 * ProjectError carrying its JSON path, and parseProject turns it into "NAME: PATH: message". As a
 * last check, the settings are serialized once so that values the chosen versions cannot store are
 * refused.
 */
#include "project.h"

#include "base/text.h"
#include "files.h"
#include "images.h"
#include "swf/swf_movie.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <limits>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace tarnpack {

namespace fs = std::filesystem;
using nlohmann::json;
using tarn::FormDefinition;
using tarn::PayloadKind;
using tarn::ProjectSettings;

namespace {

// Thrown inside this file only; loadProject turns it into a Failure.
struct ProjectError {
    // A JSON path such as "forms[0].width". It is empty for top-level problems, and parseProject
    // then leaves the path part out of the message.
    std::string path;
    std::string message;
};

// These are the default bounds of Object::integer when a key has no narrower range.
constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();

// A key that looks like an identifier is joined with a dot ("forms[0]" + "width" gives
// "forms[0].width", or just "width" at top level). Any other key is bracketed as a quoted JSON
// string ("files" + "my file" gives files["my file"]).
std::string memberPath(const std::string& parent, const std::string& key)
{
    bool simple = !key.empty() && (std::isalpha(static_cast<unsigned char>(key[0])) || key[0] == '_');
    for (char c : key)
        simple = simple && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    if (simple)
        return parent.empty() ? key : parent + "." + key;
    // dump() adds the quotes and escapes, so odd keys stay unambiguous in messages.
    return parent + "[" + json(key).dump() + "]";
}

std::string elementPath(const std::string& parent, std::size_t index)
{
    return parent + "[" + std::to_string(index) + "]";
}

// Words for error messages. Signed and unsigned integers both fall to the default, "a number".
const char* typeName(const json& value)
{
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::object:
        return "an object";
    case json::value_t::array:
        return "an array";
    case json::value_t::string:
        return "a string";
    case json::value_t::boolean:
        return "a boolean";
    case json::value_t::number_float:
        return "a fractional number";
    default:
        return "a number";
    }
}

[[noreturn]] void wrongType(const std::string& path, const char* expected, const json& value)
{
    throw ProjectError {path, std::string("expected ") + expected + ", found " + typeName(value)};
}

// Unsigned JSON values are never negative. Non-negative values are read as uint64 and capped at
// 2^62, so the cast to int64 cannot overflow while still landing above any int32 max. For example,
// 18446744073709551615 becomes 2^62 and fails the range check instead of wrapping.
std::int32_t toInt(const std::string& path, const json& value, std::int32_t min, std::int32_t max)
{
    if (!value.is_number_integer())
        wrongType(path, "an integer", value);
    const bool negative = value.is_number_unsigned() ? false : value.get<std::int64_t>() < 0;
    const std::int64_t v =
        negative
            ? value.get<std::int64_t>()
            : static_cast<std::int64_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), std::uint64_t(1) << 62));
    if (v < min || v > max)
        throw ProjectError {path, "must be from " + std::to_string(min) + " to " + std::to_string(max)};
    return static_cast<std::int32_t>(v);
}

// Zero characters are refused before conversion. The UTF-8 is then converted to UTF-16 by
// tarn::utf8ToWide, and a failed conversion is reported as invalid UTF-8.
std::u16string toText(const std::string& path, const json& value)
{
    if (!value.is_string())
        wrongType(path, "a string", value);
    const std::string& utf8 = value.get_ref<const std::string&>();
    if (utf8.find('\0') != std::string::npos)
        throw ProjectError {path, "a text may not hold a zero character"};
    std::u16string text;
    if (!tarn::utf8ToWide(utf8, text))
        throw ProjectError {path, "the text is not valid UTF-8"};
    return text;
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) that turn
// a into b, ignoring case.
std::size_t editDistance(const std::string& a, const std::string& b)
{
    // Letters are compared after tolower, so "Width" and "width" count as the same.
    auto same = [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    };
    // d[i][j] is the distance between the first i characters of a and the first j of b. Row 0 and
    // column 0 are pure insertions or deletions.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] =
                std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            // This is a swap of two neighbours counted as one edit. "widht" against "width" gives
            // 1 instead of the 2 that substitutions alone would give.
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// "unknown key", with the allowed key the unknown one is most likely a typing
// slip of: one or two edits away (one for short keys), and fewer than half
// its letters. Keys far from all of them get no guess.
std::string unknownKey(const std::string& key, std::initializer_list<const char*> allowed)
{
    // bestDistance starts one above limit, so only candidates within limit can win. The strict <
    // keeps the first of equally close candidates.
    const std::size_t limit = key.size() <= 4 ? 1 : 2;
    const char* best = nullptr;
    std::size_t bestDistance = limit + 1;
    for (const char* candidate : allowed) {
        const std::size_t distance = editDistance(key, candidate);
        // The second test needs fewer edits than half the candidate's length. "heigth" against
        // "height" is distance 1 and 2 < 6, so it is guessed. "x" against "y" is distance 1 but 2
        // < 1 fails, so no guess is made.
        if (distance < bestDistance && distance * 2 < std::string_view(candidate).size()) {
            best = candidate;
            bestDistance = distance;
        }
    }
    if (!best)
        return "unknown key";
    return "unknown key; did you mean \"" + std::string(best) + "\"?";
}

// One JSON object of the project: only the listed keys are allowed, and each
// read names its own path for errors.
class Object {
public:
    // Type and keys are all checked here, before any value is read, so an unknown key is reported
    // even if other values are also wrong. The JSON is held by reference and must outlive the
    // Object. An empty path means the root, shown as "(top level)".
    Object(const json& value, std::string path, std::initializer_list<const char*> allowed)
        : value_(value)
        , path_(std::move(path))
    {
        if (!value.is_object())
            wrongType(path_.empty() ? "(top level)" : path_, "an object", value);
        for (const auto& item : value.items()) {
            bool known = false;
            for (const char* key : allowed)
                known = known || item.key() == key;
            if (!known)
                throw ProjectError {memberPath(path_, item.key()), unknownKey(item.key(), allowed)};
        }
    }

    const std::string& path() const { return path_; }
    std::string pathOf(const char* key) const { return memberPath(path_, key); }
    bool has(const char* key) const { return value_.contains(key); }
    // json::at throws for an absent key, so every caller checks has() first.
    const json& at(const char* key) const { return value_.at(key); }

    // When the key is absent, fallback is returned as is, without the min/max check.
    std::int32_t integer(const char* key, std::int32_t fallback, std::int32_t min = kMinInt,
                         std::int32_t max = kMaxInt) const
    {
        return has(key) ? toInt(pathOf(key), at(key), min, max) : fallback;
    }

    // Only JSON true or false is accepted; 0 and 1 are refused.
    bool boolean(const char* key, bool fallback) const
    {
        if (!has(key))
            return fallback;
        if (!at(key).is_boolean())
            wrongType(pathOf(key), "true or false", at(key));
        return at(key).get<bool>();
    }

    std::u16string text(const char* key, std::u16string fallback) const
    {
        return has(key) ? toText(pathOf(key), at(key)) : fallback;
    }

    // Absent gives nullopt. A present value must be a string.
    std::optional<std::string> string(const char* key) const
    {
        if (!has(key))
            return std::nullopt;
        if (!at(key).is_string())
            wrongType(pathOf(key), "a string", at(key));
        return at(key).get<std::string>();
    }

    // A name from the list (its index is the value) or the value itself.
    std::int32_t choice(const char* key, std::int32_t fallback, std::initializer_list<const char*> names) const
    {
        if (!has(key))
            return fallback;
        const json& value = at(key);
        const auto count = static_cast<std::int32_t>(names.size());
        if (value.is_number_integer())
            return toInt(pathOf(key), value, 0, count - 1);
        std::string list;
        std::int32_t index = 0;
        for (const char* name : names) {
            if (value.is_string() && value.get_ref<const std::string&>() == name)
                return index;
            // This separator rule turns {"send","ignore","drag"} into "send", "ignore" or "drag",
            // each name in quotes.
            list += (index == 0 ? "" : index == count - 1 ? " or " : ", ") + std::string("\"") + name + "\"";
            ++index;
        }
        if (!value.is_string())
            wrongType(pathOf(key), "a name or a number", value);
        throw ProjectError {pathOf(key), "must be " + list};
    }

    // "#RRGGBB", or the stored number itself. bgr: stored as 0x00BBGGRR.
    std::uint32_t colour(const char* key, bool bgr) const
    {
        if (!has(key))
            return 0;
        const json& value = at(key);
        if (value.is_number_integer())
            return static_cast<std::uint32_t>(toInt(pathOf(key), value, 0, 0xFFFFFF));
        if (!value.is_string())
            wrongType(pathOf(key), "a colour \"#RRGGBB\" or a number", value);
        const std::string& s = value.get_ref<const std::string&>();
        // The string must be exactly '#' followed by six hex digits, in either case.
        bool valid = s.size() == 7 && s[0] == '#';
        for (std::size_t i = 1; valid && i < s.size(); ++i)
            valid = std::isxdigit(static_cast<unsigned char>(s[i])) != 0;
        if (!valid)
            throw ProjectError {pathOf(key), "a colour is written \"#RRGGBB\""};
        // After the check above, stoul sees exactly six hex digits and cannot fail or overflow.
        const auto rgb = static_cast<std::uint32_t>(std::stoul(s.substr(1), nullptr, 16));
        if (!bgr)
            return rgb;
        // This swaps the red and blue bytes: "#112233" gives 0x112233 in RGB and 0x332211 in BGR.
        return (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16);
    }

private:
    const json& value_;
    std::string path_;
};

// A movie file's bytes together with what its SWF header revealed.
struct Movie {
    Bytes bytes;
    tarn::swf::Header header;
    bool hasFrameInfo = false; // stage size, rate and count are known (not for LZMA)
};

// Reads one parsed project into ProjectSettings. Every helper throws ProjectError on a problem.
// readFile_ is a reference, so the FileReader must outlive the reader.
class ProjectReader {
public:
    ProjectReader(fs::path base, const FileReader& readFile)
        : base_(std::move(base))
        , readFile_(readFile)
    {
    }

    ProjectSettings read(const json& root);

private:
    // The value must be a non-empty string. Relative paths are joined to base_, and absolute ones
    // are used unchanged. A reader failure is reported at the JSON path with the reader's own
    // message.
    Bytes file(const std::string& path, const json& value)
    {
        if (!value.is_string())
            wrongType(path, "a file path", value);
        const std::string& name = value.get_ref<const std::string&>();
        if (name.empty())
            throw ProjectError {path, "the file path is empty"};
        fs::path resolved = pathFromUtf8(name);
        if (resolved.is_relative())
            resolved = base_ / resolved;
        auto bytes = readFile_(resolved);
        if (!bytes)
            throw ProjectError {path, bytes.error()};
        return std::move(bytes.value());
    }

    // The message quotes the path as written in the project, not the resolved one.
    tarnpack::PreparedImage image(const std::string& path, const json& value, ImageUse use)
    {
        const Bytes bytes = file(path, value);
        auto prepared = prepareImage(bytes, use);
        if (!prepared)
            throw ProjectError {path, "'" + value.get<std::string>() + "': " + prepared.error()};
        return std::move(prepared.value());
    }

    // The signature is read first. The full header is read only for movies that are not LZMA, and
    // only that success sets hasFrameInfo.
    Movie movie(const std::string& path, const json& value)
    {
        Movie m;
        m.bytes = file(path, value);
        std::string why;
        using tarn::swf::Compression;
        // An LZMA movie's version is all that can be read without decoding it.
        bool read = tarn::swf::readSignature(m.bytes.data(), m.bytes.size(), m.header, why);
        if (read && m.header.compression != Compression::Lzma) {
            read = tarn::swf::readHeader(m.bytes.data(), m.bytes.size(), m.header, why);
            m.hasFrameInfo = read;
        }
        if (!read)
            throw ProjectError {path, "'" + value.get<std::string>() + "' is not a SWF movie: " + why};
        // The length check applies only to uncompressed movies, where fileLength can be compared
        // directly with the bytes on disk.
        if (m.header.compression == Compression::None && m.header.fileLength > m.bytes.size())
            throw ProjectError {path, "'" + value.get<std::string>() + "' is cut short: its header gives " +
                                          std::to_string(m.header.fileLength) + " bytes, the file holds " +
                                          std::to_string(m.bytes.size())};
        return m;
    }

    // The key is optional, but if present it must be an object. Each non-empty key is converted to
    // UTF-16 through toText, so names get the same zero-character and UTF-8 checks as values. add
    // receives the item's path, its name and its raw value.
    template <class Add> void namedList(const Object& parent, const char* key, Add add)
    {
        if (!parent.has(key))
            return;
        const json& list = parent.at(key);
        const std::string path = parent.pathOf(key);
        if (!list.is_object())
            wrongType(path, "an object of names", list);
        for (const auto& item : list.items()) {
            const std::string itemPath = memberPath(path, item.key());
            if (item.key().empty())
                throw ProjectError {itemPath, "a name may not be empty"};
            add(itemPath, toText(itemPath, json(item.key())), item.value());
        }
    }

    FormDefinition form(const json& value, const std::string& path, std::size_t index, const std::u16string& title);

    fs::path base_;
    const FileReader& readFile_;
};

// Reads forms[index]. recordVersion (w) gates which fields the form may use and what several
// defaults become.
FormDefinition ProjectReader::form(const json& value, const std::string& path, std::size_t index,
                                   const std::u16string& projectTitle)
{
    const Object o(value, path,
                   {"recordVersion",
                    "name",
                    "movie",
                    "protect",
                    "previewMovie",
                    "shapeImage",
                    "centred",
                    "x",
                    "y",
                    "positionUnit",
                    "sizeUnit",
                    "width",
                    "height",
                    "windowMode",
                    "style",
                    "maximizeBox",
                    "minimizeBox",
                    "closeBox",
                    "startState",
                    "scaleToWindow",
                    "keepAspect",
                    "visible",
                    "alwaysOnTop",
                    "alpha",
                    "fadeIn",
                    "fadeOut",
                    "escapeCloses",
                    "altF4Closes",
                    "backgroundColour",
                    "hideTitleBar",
                    "leftButtonMode",
                    "middleButtonMode",
                    "rightButtonMode",
                    "title",
                    "fixedMovieSize",
                    "fixedBackground",
                    "fixedMovieWidth",
                    "fixedMovieHeight"});
    FormDefinition f;
    const std::int32_t w = f.recordVersion =
        o.integer("recordVersion", tarn::kCurrentRecordVersion, 1, tarn::kCurrentRecordVersion);
    std::u16string defaultName = u"main";
    // The default name is "main" for the first form and "form" plus the index after that, so index
    // 12 gives "form12".
    if (index > 0) {
        defaultName = u"form";
        for (char digit : std::to_string(index))
            defaultName += static_cast<char16_t>(digit);
    }
    f.name = o.text("name", defaultName);

    // The movie is needed here, before the size fields, because its header supplies their
    // defaults.
    if (!o.has("movie"))
        throw ProjectError {o.pathOf("movie"), "every form needs a movie"};
    const Movie movie = this->movie(o.pathOf("movie"), o.at("movie"));
    // Protection needs record version 12 or later. setProtectedMovie is given the SWF version read
    // from the header.
    if (o.boolean("protect", false)) {
        if (w < 12)
            throw ProjectError {o.pathOf("protect"),
                                "a protected movie needs recordVersion 12, which also stores the movie's version"};
        std::string why;
        if (!f.setProtectedMovie(movie.bytes, movie.header.version, &why))
            throw ProjectError {o.pathOf("protect"), "cannot protect the movie: " + why};
    } else {
        f.setPlainMovie(movie.bytes);
    }
    // The preview is checked as a SWF like the main movie, but only its bytes are stored.
    if (o.has("previewMovie"))
        f.setPreviewMovie(this->movie(o.pathOf("previewMovie"), o.at("previewMovie")).bytes);

    f.centred = o.boolean("centred", false);
    f.x = o.integer("x", 0);
    f.y = o.integer("y", 0);
    f.positionUnit = o.choice("positionUnit", 0, {"pixels", "percent"});
    f.sizeUnit = o.choice("sizeUnit", 0, {"pixels", "percent"});
    // The movie's stage gives the size in pixels when none is written.
    const bool knownStage = f.sizeUnit == 0 && movie.hasFrameInfo;
    // Both dimensions share one check: each tuple gives a key, the field it fills and the stage
    // size to fall back on.
    for (auto [key, target, stage] : {std::tuple {"width", &f.width, movie.header.widthPixels()},
                                      std::tuple {"height", &f.height, movie.header.heightPixels()}}) {
        if (!o.has(key) && !knownStage)
            throw ProjectError {o.pathOf(key), "required: the size cannot be taken from this movie's header"};
        *target = o.integer(key, stage, 0);
    }
    f.windowMode = o.choice("windowMode", 0, {"normal", "alpha", "shaped", "transparent"});
    f.style = o.choice("style", 0, {"standard", "sizeablestandard", "tool", "sizeabletool", "dialog", "noborder"});
    f.maximizeBox = o.boolean("maximizeBox", true);
    f.minimizeBox = o.boolean("minimizeBox", true);
    f.closeBox = o.boolean("closeBox", true);
    f.startState = o.choice("startState", 0, {"normal", "minimized", "maximized"});
    f.scaleToWindow = o.boolean("scaleToWindow", true);
    f.keepAspect = o.boolean("keepAspect", false);
    f.visible = o.boolean("visible", true);
    f.alwaysOnTop = o.boolean("alwaysOnTop", false);
    // Alpha ranges from 0 to 255, and 255 is the default.
    f.alpha = o.integer("alpha", 255, 0, 255);
    f.fadeIn = o.boolean("fadeIn", false) ? 1 : 0;
    f.fadeOut = o.boolean("fadeOut", false) ? 1 : 0;
    // 1 and 3 are the indices of "alpha" and "transparent" in the windowMode list above. If both
    // fades are set, the message names fadeIn.
    if ((f.fadeIn || f.fadeOut) && f.windowMode != 1 && f.windowMode != 3)
        throw ProjectError {o.pathOf(f.fadeIn ? "fadeIn" : "fadeOut"),
                            "fades work only with windowMode \"alpha\" or \"transparent\""};
    f.escapeCloses = o.boolean("escapeCloses", false);
    f.altF4Closes = o.boolean("altF4Closes", true);

    // When present, the picture is compressed and stored whatever the window mode. It is required
    // only for windowMode 2 ("shaped").
    if (o.has("shapeImage")) {
        const auto picture = image(o.pathOf("shapeImage"), o.at("shapeImage"), ImageUse::Bitmap);
        if (!f.shapeImage.set(picture.bytes, PayloadKind::Movie))
            throw ProjectError {o.pathOf("shapeImage"), "cannot compress the picture"};
    } else if (f.windowMode == 2) {
        throw ProjectError {o.pathOf("shapeImage"), "required: windowMode \"shaped\" takes its outline from it"};
    }
    // backgroundColour is stored as RGB, while fixedBackground below is stored byte-swapped as
    // BGR.
    f.backgroundColour = o.colour("backgroundColour", false);
    // Older records have no field for these; the runtime then assumes a
    // hidden title bar and the title "form".
    f.hideTitleBar = o.boolean("hideTitleBar", w < 4);
    f.leftButtonMode = o.choice("leftButtonMode", 0, {"send", "ignore", "drag"});
    f.middleButtonMode = o.choice("middleButtonMode", 0, {"send", "ignore", "drag"});
    f.rightButtonMode = o.choice("rightButtonMode", 0, {"send", "ignore", "drag"});
    // The project title becomes the default only from record version 6 onward and only when it is
    // non-empty. Otherwise the default is "form".
    f.title = o.text("title", w >= 6 && !projectTitle.empty() ? projectTitle : u"form");
    f.fixedMovieSize = o.boolean("fixedMovieSize", false);
    f.fixedBackground = o.colour("fixedBackground", true);
    // The fixed size falls back to the stage only when fixedMovieSize is on and the header was
    // read; otherwise it falls back to 0.
    const bool fixedFromStage = f.fixedMovieSize && movie.hasFrameInfo;
    f.fixedMovieWidth = o.integer("fixedMovieWidth", fixedFromStage ? movie.header.widthPixels() : 0, 0);
    f.fixedMovieHeight = o.integer("fixedMovieHeight", fixedFromStage ? movie.header.heightPixels() : 0, 0);
    return f;
}

// Top-level fields are read in an order that matters. The splash image comes before showSplash and
// the splash size, the password before passwordRequired, and title before forms, because each form
// may inherit it.
ProjectSettings ProjectReader::read(const json& root)
{
    const Object o(root, "",
                   {"$schema", "formatVersion", "projectKind", "title", "showTrayIcon", "showInTaskbar", "showSplash",
                    "splashImage", "splashWidth", "splashHeight", "splashDuration", "trayIconImage", "passwordRequired",
                    "password", "variables", "secureVariables", "files", "modules", "forms"});
    // An editor's pointer to the project's JSON Schema; the tool itself has no use for it.
    o.string("$schema");
    ProjectSettings s;
    // formatVersion must lie between 1 and tarn::kCurrentFormatVersion, and defaults to the
    // latter.
    s.formatVersion = o.integer("formatVersion", tarn::kCurrentFormatVersion, 1, tarn::kCurrentFormatVersion);
    s.projectKind = o.choice("projectKind", 0, {"application", "screensaver", "kiosk"});
    s.title = o.text("title", u"");
    s.showTrayIcon = o.boolean("showTrayIcon", false);
    s.showInTaskbar = o.boolean("showInTaskbar", true);

    // Without splashImage, the default splash size comes from a default-constructed PreparedImage.
    PreparedImage splash;
    if (o.has("splashImage")) {
        splash = image(o.pathOf("splashImage"), o.at("splashImage"), ImageUse::Bitmap);
        if (!s.splashImageData.set(splash.bytes, PayloadKind::SplashImage))
            throw ProjectError {o.pathOf("splashImage"), "cannot compress the picture"};
    }
    // showSplash defaults to on exactly when a splash image was given. An explicit true without an
    // image is refused.
    s.showSplash = o.boolean("showSplash", !s.splashImageData.empty());
    if (s.showSplash && s.splashImageData.empty())
        throw ProjectError {o.pathOf("showSplash"), "a splash needs splashImage"};
    s.splashWidth = o.integer("splashWidth", splash.width, 0);
    s.splashHeight = o.integer("splashHeight", splash.height, 0);
    // The duration defaults to 2000 when a splash is shown and 0 otherwise.
    s.splashDuration = o.integer("splashDuration", s.showSplash ? 2000 : 0, 0);

    if (o.has("trayIconImage")) {
        const auto icon = image(o.pathOf("trayIconImage"), o.at("trayIconImage"), ImageUse::TrayIcon);
        if (!s.trayIconImageData.set(icon.bytes, PayloadKind::TrayIconImage))
            throw ProjectError {o.pathOf("trayIconImage"), "cannot compress the picture"};
    }

    s.password = o.text("password", u"");
    // passwordRequired defaults to whether a password was given. Requiring one with an empty
    // password is refused.
    s.passwordRequired = o.boolean("passwordRequired", !s.password.empty());
    if (s.passwordRequired && s.password.empty())
        throw ProjectError {o.pathOf("passwordRequired"), "a start-up password needs a non-empty password"};

    namedList(o, "variables", [&](const std::string& path, std::u16string name, const json& value) {
        s.variables[std::move(name)].setText(toText(path, value));
    });
    namedList(o, "secureVariables", [&](const std::string& path, std::u16string name, const json& value) {
        s.secureVariables[std::move(name)].setText(toText(path, value));
    });
    // Each named file's bytes are stored unencoded, as SettingBlob::fromPlain.
    namedList(o, "files", [&](const std::string& path, std::u16string name, const json& value) {
        s.files[std::move(name)] = tarn::SettingBlob::fromPlain(file(path, value));
    });
    // Modules keep their array order. Each one's errors are reported at "modules[i]".
    if (o.has("modules")) {
        const json& modules = o.at("modules");
        if (!modules.is_array())
            wrongType(o.pathOf("modules"), "an array of file paths", modules);
        for (std::size_t i = 0; i < modules.size(); ++i)
            s.modules.push_back(tarn::SettingBlob::fromPlain(file(elementPath(o.pathOf("modules"), i), modules[i])));
    }

    // forms must be present as a non-empty array. The form at index 0 is the main form and gets
    // the default name "main".
    if (!o.has("forms"))
        throw ProjectError {o.pathOf("forms"), "required: a project needs at least its main form"};
    const json& forms = o.at("forms");
    if (!forms.is_array())
        wrongType(o.pathOf("forms"), "an array of forms", forms);
    if (forms.empty())
        throw ProjectError {o.pathOf("forms"), "a project needs at least its main form"};
    for (std::size_t i = 0; i < forms.size(); ++i)
        s.forms.push_back(form(forms[i], elementPath("forms", i), i, s.title));
    return s;
}

// Parses the text, refusing a key repeated within one object (JSON would let
// the last one win silently).
json parseStrict(std::string_view text, std::string& error)
{
    // There is one frame per open object or array. index is the current array element, and started
    // records whether the first element has been seen. key is the last key read, and keys holds
    // every key seen in this object.
    struct Frame {
        bool array = false;
        std::size_t index = 0;
        bool started = false;
        std::string key;
        std::set<std::string> keys;
    };
    std::vector<Frame> stack;
    std::string duplicate;
    // Rebuilds the current path from the stack. {"forms":[{"x":1,"x":2}]} yields "forms[0].x" at
    // the second "x".
    auto where = [&] {
        std::string path;
        for (const Frame& f : stack)
            path = f.array ? elementPath(path, f.index) : memberPath(path, f.key);
        return path;
    };
    // Runs when a value or a nested container begins. Inside an array, it moves index forward for
    // each element after the first, so [1,2,{}] counts 0, 1, 2.
    auto element = [&] {
        if (!stack.empty() && stack.back().array) {
            if (stack.back().started)
                ++stack.back().index;
            stack.back().started = true;
        }
    };
    // The callback always returns true, so no value is dropped. Only the first repeated key is
    // remembered.
    json::parser_callback_t callback = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start:
        case json::parse_event_t::array_start:
            element();
            // element() runs before the push, so a nested container counts as an element of the
            // array that encloses it.
            stack.emplace_back().array = event == json::parse_event_t::array_start;
            break;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            if (!stack.empty())
                stack.pop_back();
            break;
        case json::parse_event_t::key:
            if (!stack.empty()) {
                Frame& f = stack.back();
                f.key = parsed.get<std::string>();
                // insert fails on a repeat within the same object. The same key in different
                // objects is allowed.
                if (!f.keys.insert(f.key).second && duplicate.empty())
                    duplicate = where();
            }
            break;
        case json::parse_event_t::value:
            element();
            break;
        }
        return true;
    };
    // Repeated keys are reported only after the whole text parses; a syntax error throws first and
    // takes precedence. On any error a null json is returned, and callers look only at error.
    try {
        json value = json::parse(text.begin(), text.end(), callback);
        if (!duplicate.empty()) {
            error = duplicate + ": the key is given twice";
            return {};
        }
        return value;
    } catch (const json::exception& e) {
        // "[json.exception.parse_error.101] parse error at line 3, ..." without its tag; a
        // number too large for a double ("1E400") is an out_of_range error, not a parse error.
        std::string message = e.what();
        // This keeps the text after the first "] ". A message without that tag is kept whole.
        const auto tagEnd = message.find("] ");
        error = tagEnd == std::string::npos ? message : message.substr(tagEnd + 2);
        return {};
    }
}

} // namespace

// Reads the project's files from the file system through files.h's readFile.
Result<ProjectSettings> parseProject(std::string_view text, const fs::path& baseFolder, const std::string& name)
{
    return parseProject(text, baseFolder, name, readFile);
}

Result<ProjectSettings> parseProject(std::string_view text, const fs::path& baseFolder, const std::string& name,
                                     const FileReader& readFile)
{
    // The error string is fresh, so a non-empty value after parseStrict means that parsing failed.
    std::string error;
    const json root = parseStrict(text, error);
    if (!error.empty())
        return fail(name + ": " + error);
    try {
        ProjectSettings settings = ProjectReader(baseFolder, readFile).read(root);
        // The writer refuses values that the chosen versions cannot store.
        tarn::Bytes block;
        // The serialized block is thrown away; only whether serialization succeeds matters here.
        if (!settings.serialize(block, &error))
            return fail(name + ": " + error);
        return settings;
    } catch (const ProjectError& e) {
        // A ProjectError with an empty path gives "NAME: message".
        return fail(name + ": " + (e.path.empty() ? "" : e.path + ": ") + e.message);
    }
}

// The project's folder is the base for relative paths, and the file's path in UTF-8 names it in
// messages. For a bare file name, parent_path is empty and relative paths stay relative to the
// working folder.
Result<ProjectSettings> loadProject(const fs::path& projectFile)
{
    auto text = readFile(projectFile);
    if (!text)
        return text.failure();
    // The view borrows text's bytes without copying them; text stays alive until parseProject
    // returns.
    const std::string_view view(reinterpret_cast<const char*>(text.value().data()), text.value().size());
    return parseProject(view, projectFile.parent_path(), pathToUtf8(projectFile));
}

} // namespace tarnpack
