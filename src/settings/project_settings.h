// ProjectSettings: the settings block that tarnpack appends to a copy of the
// runtime, parsed into a record (load) and written back (serialize).
//
// Payloads stay in memory exactly as the block stores them (scrambled, and
// compressed or encrypted where the format says so); every accessor hands out
// a fresh decoded copy. The block is untrusted input: each count and length
// is checked against the bytes left before anything is allocated, and a
// failed load leaves the record as it was and says where it stopped.
#pragma once

#include "settings/settings_codec.h"
#include "settings/setting_value.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// The newest versions this code reads and writes in full.
constexpr std::int32_t kCurrentFormatVersion = 11;
constexpr std::int32_t kCurrentRecordVersion = 12;

// Where and why a load stopped.
struct LoadError {
    std::string field; // e.g. "forms[1].movie"; empty before the block
    std::uint64_t offset = 0; // file offset at which that field starts
    std::string message;
};

// An extension module or embedded file.
struct SettingBlob {
    std::int32_t header = 0; // leading int32, unused by the runtime, kept
    Bytes data; // scrambled

    static SettingBlob fromPlain(std::span<const std::uint8_t> plain);
    bool unscrambledCopy(Bytes& out) const;
};

// A picture stored scrambled and zlib-compressed, with the size it inflates to.
struct CompressedImage {
    std::int32_t inflatedSize = 0;
    Bytes data; // scrambled compressed bytes; empty means none

    bool empty() const { return data.empty(); }
    // Compresses and scrambles plain; false when zlib fails or plain is too
    // large for the format.
    bool set(std::span<const std::uint8_t> plain, PayloadKind kind);
    // Unscrambles and inflates; false when empty, damaged, or the stream
    // yields more than inflatedSize.
    bool decode(PayloadKind kind, Bytes& out) const;
};

template <class T> using NamedList = std::map<std::u16string, T, std::less<>>;

struct FormDefinition {
    std::int32_t recordVersion = kCurrentRecordVersion;
    std::u16string name;
    bool centred = false;
    std::int32_t x = 0, y = 0;
    std::int32_t sizeUnit = 0;
    std::int32_t width = 0, height = 0;
    std::int32_t windowMode = 0;
    std::int32_t style = 0;
    bool maximizeBox = false, minimizeBox = false, closeBox = false;
    std::int32_t startState = 0;
    bool scaleToWindow = false, keepAspect = false, visible = false, alwaysOnTop = false;
    std::array<std::int32_t, 2> reservedPair {}; // kept, unused
    std::int32_t alpha = 0;
    std::int32_t reservedInt = 0; // kept, unused
    std::int32_t fadeIn = 0, fadeOut = 0; // 1 switches the fade on
    std::u16string reservedText; // kept, unused
    bool escapeCloses = false, altF4Closes = false;
    Bytes movie; // plain: scrambled; protected: encrypted blocks
    CompressedImage shapeImage; // record version > 1
    std::uint32_t backgroundColour = 0; // >= 3, 0x00RRGGBB
    bool hideTitleBar = true; // >= 4
    std::int32_t leftButtonMode = 0, middleButtonMode = 0, rightButtonMode = 0; // >= 5
    std::u16string title = u"form"; // >= 6
    std::int32_t positionUnit = 0; // >= 7
    Bytes previewMovieData; // > 7, scrambled
    Bytes fourthPayload; // > 7, kept as read
    bool fixedMovieSize = false; // >= 9
    std::uint32_t fixedBackground = 0; // >= 9, 0x00BBGGRR
    std::int32_t fixedMovieWidth = 0, fixedMovieHeight = 0; // >= 10
    Bytes movieKey; // > 10, scrambled PEM text; empty: plain movie
    std::int32_t protectedMovieVersion = 0; // >= 12, meaningful with movieKey

    bool isProtected() const { return !movieKey.empty(); }

    // The movie's format version: protectedMovieVersion for a protected
    // movie, else byte 3 of the plain movie (0 when the movie is shorter).
    std::int32_t movieVersion() const;
    // Writes the version into byte 3 of a plain movie (in scrambled form),
    // or into protectedMovieVersion for a protected one.
    void setMovieVersion(std::int32_t value);

    // The movie as the player is given it: a protected movie decoded and
    // padded with zeros to the stored payload's length; a plain movie
    // unscrambled. False when the key cannot be read or the blocks do not
    // decode.
    bool movieBytes(Bytes& out) const;
    // The movie exactly (a protected one without the padding). error, when
    // given, receives the reason for a failure.
    bool decodedMovie(Bytes& out, std::string* error = nullptr) const;
    // Writes decodedMovie to a file; a failed write leaves no file behind.
    bool writeMovie(const std::filesystem::path& path) const;
    bool previewMovie(Bytes& out) const;
    bool shapeImageBytes(Bytes& out) const;

    // For writers: store a plain movie, or protect one with a fresh key.
    void setPlainMovie(std::span<const std::uint8_t> movie);
    bool setProtectedMovie(std::span<const std::uint8_t> movie, std::int32_t version, std::string* error = nullptr);
    void setPreviewMovie(std::span<const std::uint8_t> movie);
};

// The group of reserved fields that follows the reserved list.
struct ReservedGroup {
    std::array<std::int32_t, 4> values {};
    bool flag = false;
    std::u16string text;
};

class ProjectSettings {
public:
    std::int32_t formatVersion = kCurrentFormatVersion;
    std::int32_t projectKind = 0; // 0 application, 1 screensaver, 2 kiosk
    std::u16string title;
    std::u16string textA; // kept, unused
    bool showTrayIcon = false;
    bool showInTaskbar = false;
    bool showSplash = false;
    std::u16string textB; // kept, unused
    std::int32_t splashWidth = 0, splashHeight = 0, splashDuration = 0;
    std::vector<FormDefinition> forms;
    std::vector<SettingBlob> modules; // format version > 1
    NamedList<SettingValue> secureVariables; // > 2
    NamedList<SettingBlob> files; // > 3
    std::vector<SettingValue> reservedValues; // > 4, kept
    ReservedGroup reservedGroup; // > 4, kept
    bool passwordRequired = false; // > 4
    std::int32_t reservedInt = 0; // > 4, kept
    CompressedImage splashImageData; // > 5
    std::u16string password; // >= 7
    CompressedImage trayIconImageData; // > 7
    NamedList<SettingValue> variables; // > 8
    std::array<std::u16string, 7> extraTexts; // >= 10, kept
    bool finalFlag = false; // >= 11, kept

    // Finds the first marker in the file and parses the block after it. On
    // failure the record is unchanged and error, when given, says where the
    // load stopped.
    bool load(const std::filesystem::path& path, LoadError* error = nullptr);
    // The same for the bytes of a whole file held in memory.
    bool loadFromMemory(std::span<const std::uint8_t> bytes, LoadError* error = nullptr);

    // Global and secure variables by name; "ovk_notfound" when not defined.
    std::u16string variable(std::u16string_view name) const;
    std::u16string secureVariable(std::u16string_view name) const;
    // An embedded file by name; null when absent (owned by this record).
    const SettingBlob* file(std::u16string_view name) const;

    bool splashImage(Bytes& out) const;
    bool trayIconImage(Bytes& out) const;

    // The marker followed by the block, for this record's formatVersion and
    // each form's recordVersion. Fails (error says which field and why) when
    // a version is out of range, a field holds a value its version cannot
    // store, a text holds a zero character, or a size exceeds the format.
    bool serialize(Bytes& out, std::string* error = nullptr) const;
};

inline constexpr std::u16string_view kNotFound = u"ovk_notfound";

} // namespace tarn
