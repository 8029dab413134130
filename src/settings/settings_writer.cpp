// Writing the settings block: the exact inverse of the reader, for format
// versions 1 to 11 and record versions 1 to 12. A value that the chosen
// version has no field for is refused rather than dropped, so writing and
// reading back always gives the same record.
#include "settings/project_settings.h"

#include "base/text.h"

#include <limits>

namespace tarn {

namespace {

// Every count and length goes out as a signed 32-bit field, so INT32_MAX (2147483647) is the
// largest value that still reads back as non-negative.
constexpr auto kMaxCount = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

// Appends little-endian fields to one output buffer and shares a single error string with its
// caller. Every method returns bool so that writes chain with &&. The ones that can refuse (size,
// text, bytes, image) set the message through fail() before returning false. Bytes appended before
// a refusal stay in the buffer; serialize then drops that buffer.
class BlockWriter {
public:
    BlockWriter(Bytes& out, std::string& error)
        : out_(out)
        , error_(error)
    {
    }

    // This only labels later failures and writes nothing. It must therefore be set before the
    // writes it should name, and it stays in force until the next call.
    void field(std::string name) { field_ = std::move(name); }

    bool fail(const std::string& message)
    {
        // For example, field "forms[2].title" with message "a text may not hold a zero character"
        // gives "forms[2].title: a text may not hold a zero character".
        error_ = field_.empty() ? message : field_ + ": " + message;
        return false;
    }

    bool int32(std::int32_t value)
    {
        // The unsigned cast keeps the two's-complement bits, so -1 goes out as FF FF FF FF, low
        // byte first.
        const auto u = static_cast<std::uint32_t>(value);
        out_.insert(out_.end(), {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                                 static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)});
        // This cannot fail; it returns true only so it fits into && chains.
        return true;
    }

    // A boolean takes a whole four-byte field holding 1 or 0.
    bool boolean(bool value) { return int32(value ? 1 : 0); }

    bool size(std::size_t n)
    {
        // For example, a vector of 2147483648 bytes is refused here before any byte of it is
        // appended.
        if (n > kMaxCount)
            return fail("too large for the format (" + std::to_string(n) + ")");
        return int32(static_cast<std::int32_t>(n));
    }

    bool text(std::u16string_view value)
    {
        // Every check here runs before anything is appended, so a refused text leaves the buffer
        // unchanged.
        if (value.find(u'\0') != std::u16string_view::npos)
            return fail("a text may not hold a zero character");
        std::string utf8 = wideToUtf8(value);
        std::u16string back;
        // The UTF-8 must convert back to exactly the input. An unpaired surrogate does not, so it
        // is refused instead of being changed on the way out. An empty UTF-8 result skips this
        // round trip.
        if (!utf8.empty() && (!utf8ToWide(utf8, back) || back != value))
            return fail("the text holds a surrogate without its partner");
        // The length written is the UTF-8 byte count, not the UTF-16 unit count. For example, u"é"
        // is one unit but two bytes, so 2 goes out.
        if (!size(utf8.size()))
            return false;
        // Only the text's own bytes are scrambled; the length field before them stays plain.
        const std::size_t at = out_.size();
        out_.insert(out_.end(), utf8.begin(), utf8.end());
        scrambleText(std::span<std::uint8_t>(out_).subspan(at));
        return true;
    }

    bool bytes(std::span<const std::uint8_t> value)
    {
        if (!size(value.size()))
            return false;
        out_.insert(out_.end(), value.begin(), value.end());
        return true;
    }

    bool image(const CompressedImage& value)
    {
        // The length is checked before anything is written, so a refused image appends nothing.
        // The layout is: stored length, then inflatedSize as given, then the compressed bytes.
        if (!size(value.data.size()))
            return false;
        int32(value.inflatedSize);
        out_.insert(out_.end(), value.data.begin(), value.data.end());
        return true;
    }

    // A blob is its header as int32, followed by a length-prefixed byte run.
    bool blob(const SettingBlob& value) { return int32(value.header) && bytes(value.data); }

    // Always the enciphered form (kind 1), which the record holds.
    bool value(const SettingValue& value) { return int32(1) && bytes(value.enciphered()); }

private:
    Bytes& out_;
    std::string& error_;
    std::string field_;
};

// For example, indexed("forms", 2) gives "forms[2]", the prefix used in error messages.
std::string indexed(const std::string& list, std::size_t index)
{
    return list + "[" + std::to_string(index) + "]";
}

// Refuses a value that the version being written has no field for.
class VersionCheck {
public:
    // The string that what points to must outlive the check; every caller passes a literal.
    VersionCheck(const char* what, std::int32_t version, std::string& error)
        : what_(what)
        , version_(version)
        , error_(error)
    {
    }

    // A field passes when the version can store it or when it still holds its default. For
    // example, format version 3 with a non-empty files list gives "files: format version 3 cannot
    // store this field (it needs format version 4)".
    bool operator()(bool stored, bool isDefault, const std::string& field, const char* needs)
    {
        if (stored || isDefault)
            return true;
        error_ =
            field + ": " + what_ + " " + std::to_string(version_) + " cannot store this field (it needs " + needs + ")";
        return false;
    }

private:
    const char* what_;
    std::int32_t version_;
    std::string& error_;
};

// The record version must lie from 1 to kCurrentRecordVersion. Each field newer than that version
// must then equal its default, so writeForm can leave it out without losing anything. The && chain
// stops at the first failure and leaves that failure's message.
bool checkForm(const FormDefinition& f, const std::string& prefix, std::string& error)
{
    const std::int32_t w = f.recordVersion;
    if (w < 1 || w > kCurrentRecordVersion) {
        error = prefix + ".recordVersion: " + std::to_string(w) + " is not a record version from 1 to " +
                std::to_string(kCurrentRecordVersion);
        return false;
    }
    VersionCheck check("record version", w, error);
    // A default-built form is the reference for fields whose default is not plainly zero or empty.
    const FormDefinition d;
    auto name = [&](const char* field) { return prefix + "." + field; };
    // Each condition here must match the one that gates the same field in writeForm. If they
    // differed, a value could pass this check and then be silently left out, or be refused without
    // need.
    return check(w > 1, f.shapeImage.empty() && f.shapeImage.inflatedSize == 0, name("shapeImage"),
                 "record version 2") &&
           check(w >= 3, f.backgroundColour == d.backgroundColour, name("backgroundColour"), "record version 3") &&
           check(w >= 4, f.hideTitleBar == d.hideTitleBar, name("hideTitleBar"), "record version 4") &&
           check(w >= 5, f.leftButtonMode == 0, name("leftButtonMode"), "record version 5") &&
           check(w >= 5, f.middleButtonMode == 0, name("middleButtonMode"), "record version 5") &&
           check(w >= 5, f.rightButtonMode == 0, name("rightButtonMode"), "record version 5") &&
           check(w >= 6, f.title == d.title, name("title"), "record version 6") &&
           check(w >= 7, f.positionUnit == 0, name("positionUnit"), "record version 7") &&
           check(w > 7, f.previewMovieData.empty(), name("previewMovie"), "record version 8") &&
           check(w > 7, f.fourthPayload.empty(), name("fourthPayload"), "record version 8") &&
           check(w >= 9, !f.fixedMovieSize, name("fixedMovieSize"), "record version 9") &&
           check(w >= 9, f.fixedBackground == 0, name("fixedBackground"), "record version 9") &&
           check(w >= 10, f.fixedMovieWidth == 0, name("fixedMovieWidth"), "record version 10") &&
           check(w >= 10, f.fixedMovieHeight == 0, name("fixedMovieHeight"), "record version 10") &&
           check(w > 10, f.movieKey.empty(), name("movieKey"), "record version 11") &&
           check(w >= 12, f.protectedMovieVersion == 0, name("movieVersion"), "record version 12");
}

// The format version is checked the same way as in checkForm. Each form is then checked under its
// own "forms[i]" prefix, so the first failure anywhere sets the error.
bool checkSettings(const ProjectSettings& s, std::string& error)
{
    const std::int32_t v = s.formatVersion;
    if (v < 1 || v > kCurrentFormatVersion) {
        error = "formatVersion: " + std::to_string(v) + " is not a format version from 1 to " +
                std::to_string(kCurrentFormatVersion);
        return false;
    }
    VersionCheck check("format version", v, error);
    const ReservedGroup group;
    // The group counts as default only when all three members equal those of a default-built
    // ReservedGroup.
    const bool groupIsDefault = s.reservedGroup.values == group.values && s.reservedGroup.flag == group.flag &&
                                s.reservedGroup.text == group.text;
    // With version 9 or lower, extraTexts may still hold entries as long as every one is empty;
    // nothing of them is written.
    bool extraTextsEmpty = true;
    for (const auto& t : s.extraTexts)
        extraTextsEmpty = extraTextsEmpty && t.empty();
    if (!(check(v > 1, s.modules.empty(), "modules", "format version 2") &&
          check(v > 2, s.secureVariables.empty(), "secureVariables", "format version 3") &&
          check(v > 3, s.files.empty(), "files", "format version 4") &&
          check(v > 4, s.reservedValues.empty(), "reservedValues", "format version 5") &&
          check(v > 4, groupIsDefault, "reservedGroup", "format version 5") &&
          check(v > 4, !s.passwordRequired, "passwordRequired", "format version 5") &&
          check(v > 4, s.reservedInt == 0, "reservedInt", "format version 5") &&
          check(v > 5, s.splashImageData.empty() && s.splashImageData.inflatedSize == 0, "splashImage",
                "format version 6") &&
          check(v >= 7, s.password.empty(), "password", "format version 7") &&
          check(v > 7, s.trayIconImageData.empty() && s.trayIconImageData.inflatedSize == 0, "trayIconImage",
                "format version 8") &&
          check(v > 8, s.variables.empty(), "variables", "format version 9") &&
          check(v >= 10, extraTextsEmpty, "extraTexts", "format version 10") &&
          check(v >= 11, !s.finalFlag, "finalFlag", "format version 11")))
        return false;
    for (std::size_t i = 0; i < s.forms.size(); ++i)
        if (!checkForm(s.forms[i], indexed("forms", i), error))
            return false;
    return true;
}

// Writes one form in the fixed order the reader expects, with the record version first so the
// reader knows which later fields follow. The conditions below select the same fields that
// checkForm allows for that version.
bool writeForm(BlockWriter& w, const std::string& prefix, const FormDefinition& f)
{
    const std::int32_t rv = f.recordVersion;
    auto field = [&](const char* name) { w.field(prefix + "." + name); };
    field("name");
    if (!(w.int32(rv) && w.text(f.name)))
        return false;
    // In this chain only the text can fail, so one label covers the whole group.
    field("reservedText");
    if (!(w.boolean(f.centred) && w.int32(f.x) && w.int32(f.y) && w.int32(f.sizeUnit) && w.int32(f.width) &&
          w.int32(f.height) && w.int32(f.windowMode) && w.int32(f.style) && w.boolean(f.maximizeBox) &&
          w.boolean(f.minimizeBox) && w.boolean(f.closeBox) && w.int32(f.startState) && w.boolean(f.scaleToWindow) &&
          w.boolean(f.keepAspect) && w.boolean(f.visible) && w.boolean(f.alwaysOnTop) && w.int32(f.reservedPair[0]) &&
          w.int32(f.reservedPair[1]) && w.int32(f.alpha) && w.int32(f.reservedInt) && w.int32(f.fadeIn) &&
          w.int32(f.fadeOut) && w.text(f.reservedText) && w.boolean(f.escapeCloses) && w.boolean(f.altF4Closes)))
        return false;
    field("movie");
    if (!w.bytes(f.movie))
        return false;
    field("shapeImage");
    if (rv > 1 && !w.image(f.shapeImage))
        return false;
    // Plain int32 and boolean writes cannot fail, so their results are not checked in these
    // version-gated blocks.
    if (rv >= 3)
        w.int32(static_cast<std::int32_t>(f.backgroundColour));
    if (rv >= 4)
        w.boolean(f.hideTitleBar);
    if (rv >= 5) {
        w.int32(f.leftButtonMode);
        w.int32(f.middleButtonMode);
        w.int32(f.rightButtonMode);
    }
    field("title");
    if (rv >= 6 && !w.text(f.title))
        return false;
    if (rv >= 7)
        w.int32(f.positionUnit);
    if (rv > 7) {
        field("previewMovie");
        if (!w.bytes(f.previewMovieData))
            return false;
        field("fourthPayload");
        if (!w.bytes(f.fourthPayload))
            return false;
    }
    if (rv >= 9) {
        w.boolean(f.fixedMovieSize);
        w.int32(static_cast<std::int32_t>(f.fixedBackground));
    }
    if (rv >= 10) {
        w.int32(f.fixedMovieWidth);
        w.int32(f.fixedMovieHeight);
    }
    field("movieKey");
    if (rv > 10 && !w.bytes(f.movieKey))
        return false;
    if (rv >= 12)
        w.int32(f.protectedMovieVersion);
    return true;
}

// Writes the entry count, then for each entry its name as text followed by writeEntry's output.
// Errors are labelled with the list name and the position in iteration order.
template <class T, class WriteEntry>
bool writeNamedList(BlockWriter& w, const std::string& list, const NamedList<T>& entries, WriteEntry writeEntry)
{
    w.field(list);
    if (!w.size(entries.size()))
        return false;
    std::size_t i = 0;
    for (const auto& [name, entry] : entries) {
        w.field(indexed(list, i++));
        if (!w.text(name) || !writeEntry(entry))
            return false;
    }
    return true;
}

// Writes the top-level fields in reader order, each part gated by the same formatVersion condition
// that checkSettings applied.
bool writeSettings(BlockWriter& w, const ProjectSettings& s)
{
    const std::int32_t v = s.formatVersion;
    w.field("title");
    if (!(w.int32(v) && w.int32(s.projectKind) && w.text(s.title)))
        return false;
    w.field("textA");
    if (!(w.text(s.textA) && w.boolean(s.showTrayIcon) && w.boolean(s.showInTaskbar) && w.boolean(s.showSplash)))
        return false;
    w.field("textB");
    if (!(w.text(s.textB) && w.int32(s.splashWidth) && w.int32(s.splashHeight) && w.int32(s.splashDuration)))
        return false;
    // Forms are present in every format version: a count, then each form.
    w.field("forms");
    if (!w.size(s.forms.size()))
        return false;
    for (std::size_t i = 0; i < s.forms.size(); ++i)
        if (!writeForm(w, indexed("forms", i), s.forms[i]))
            return false;
    if (v > 1) {
        w.field("modules");
        if (!w.size(s.modules.size()))
            return false;
        for (std::size_t i = 0; i < s.modules.size(); ++i) {
            w.field(indexed("modules", i));
            if (!w.blob(s.modules[i]))
                return false;
        }
    }
    if (v > 2 &&
        !writeNamedList(w, "secureVariables", s.secureVariables, [&](const SettingValue& e) { return w.value(e); }))
        return false;
    if (v > 3 && !writeNamedList(w, "files", s.files, [&](const SettingBlob& e) { return w.blob(e); }))
        return false;
    if (v > 4) {
        w.field("reservedValues");
        if (!w.size(s.reservedValues.size()))
            return false;
        for (std::size_t i = 0; i < s.reservedValues.size(); ++i) {
            w.field(indexed("reservedValues", i));
            if (!w.value(s.reservedValues[i]))
                return false;
        }
        w.field("reservedGroup");
        // No count precedes the group's values; exactly as many int32 fields as values holds are
        // written.
        for (std::int32_t value : s.reservedGroup.values)
            w.int32(value);
        if (!(w.boolean(s.reservedGroup.flag) && w.text(s.reservedGroup.text)))
            return false;
        w.boolean(s.passwordRequired);
        w.int32(s.reservedInt);
    }
    w.field("splashImage");
    if (v > 5 && !w.image(s.splashImageData))
        return false;
    w.field("password");
    if (v >= 7 && !w.text(s.password))
        return false;
    w.field("trayIconImage");
    if (v > 7 && !w.image(s.trayIconImageData))
        return false;
    if (v > 8 && !writeNamedList(w, "variables", s.variables, [&](const SettingValue& e) { return w.value(e); }))
        return false;
    if (v >= 10) {
        // No count is written for extraTexts; the number of texts follows from the vector's size
        // alone.
        for (std::size_t i = 0; i < s.extraTexts.size(); ++i) {
            w.field(indexed("extraTexts", i));
            if (!w.text(s.extraTexts[i]))
                return false;
        }
    }
    if (v >= 11)
        w.boolean(s.finalFlag);
    return true;
}

} // namespace

// Validation runs before any byte is written, so a version mismatch never yields a partial block.
// The block is built locally, starting with the marker, and out is replaced only on success; on
// failure out keeps its old contents. With a null error pointer, messages go to a local string and
// are dropped.
bool ProjectSettings::serialize(Bytes& out, std::string* error) const
{
    std::string local;
    std::string& e = error ? *error : local;
    if (!checkSettings(*this, e))
        return false;
    Bytes block;
    const auto marker = settingsMarker();
    block.assign(marker.begin(), marker.end());
    BlockWriter writer(block, e);
    if (!writeSettings(writer, *this))
        return false;
    out = std::move(block);
    return true;
}

} // namespace tarn
