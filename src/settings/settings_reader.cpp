// Reading the settings block: fields strictly in the format's order, each
// guarded by its condition on the format version v or the record version w.
// Every count and length is checked against the bytes left before anything
// is allocated, so a damaged block costs no more memory than the file holds.
#include "settings/project_settings.h"

#include "settings/settings_source.h"
#include "base/text.h"

#include <limits>
#include <new>
#include <utility>

namespace tarn {

namespace {

// The fewest bytes each kind of list entry can take, for checking counts.
constexpr std::uint64_t kMinForm = 112; // the fields every record version has
constexpr std::uint64_t kMinBlob = 8; // header, byte count
constexpr std::uint64_t kMinValue = 8; // kind, byte count or text length
constexpr std::uint64_t kMinNamed = 4; // the name's length, before the entry

class BlockReader {
public:
    // Reads little-endian fields from the source in the caller's order. Every read returns false
    // on failure after recording, through fail, the current field's name and start offset and a
    // message in the shared LoadError. Callers stop at the first false, so the error names the
    // first field that could not be read.
    BlockReader(ByteSource& source, LoadError& error)
        : source_(source)
        , error_(error)
    {
    }

    // Names the field that the following reads belong to.
    void field(std::string name)
    {
        // The offset is taken when the field is named, not where a read fails, so an error inside
        // a multi-part field such as an image points at the field's first byte.
        field_ = std::move(name);
        fieldOffset_ = source_.position();
    }

    // Always returns false, so a read can end with `return fail(...)`.
    bool fail(std::string message)
    {
        error_.field = field_;
        error_.offset = fieldOffset_;
        error_.message = std::move(message);
        return false;
    }

    bool int32(std::int32_t& value)
    {
        std::uint8_t b[4];
        if (!source_.read(b))
            return fail(shortBy(4));
        // Byte 0 is the lowest. For example, FF FF FF FF gives -1, and 01 00 00 80 gives
        // -2147483647.
        value = static_cast<std::int32_t>(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                          std::uint32_t(b[3]) << 24);
        return true;
    }

    // True exactly when the stored value is 1.
    bool boolean(bool& value)
    {
        std::int32_t raw = 0;
        if (!int32(raw))
            return false;
        // Any other stored value, including 2 or -1, reads as false.
        value = raw == 1;
        return true;
    }

    bool text(std::u16string& value)
    {
        Bytes bytes;
        if (!counted(bytes, "text"))
            return false;
        // The scramble depends on the stored length (n % 512 for the last block), so the whole
        // stored run is unscrambled before the terminator is looked for. With 10 bytes, byte i is
        // XORed with the low eight bits of 10 - 110 + 33*i.
        scrambleText(bytes);
        std::size_t end = 0;
        // The text ends at the first zero byte, or at the end when there is none.
        while (end < bytes.size() && bytes[end] != 0)
            ++end;
        std::u16string converted;
        if (!utf8ToWide(std::string_view(reinterpret_cast<const char*>(bytes.data()), end), converted))
            return fail("the text is not valid UTF-8");
        // On invalid UTF-8, value keeps what it held.
        value = std::move(converted);
        return true;
    }

    // int32 n, then n bytes when n > 0.
    bool bytes(Bytes& value) { return counted(value, "payload"); }

    bool image(CompressedImage& value)
    {
        std::int32_t stored = 0;
        // The stored (compressed) size comes first and the inflated size second. The inflated size
        // is only recorded here and bounds nothing.
        if (!int32(stored) || !int32(value.inflatedSize))
            return false;
        return payload(stored, value.data, "payload");
    }

    bool blob(SettingBlob& value) { return int32(value.header) && bytes(value.data); }

    // Kind 1 takes bytes that are already enciphered. Every other kind reads a scrambled text and
    // enciphers it. An empty text leaves the value as it was, because setText ignores empty input.
    bool value(SettingValue& value)
    {
        std::int32_t kind = 0;
        if (!int32(kind))
            return false;
        if (kind == 1) {
            Bytes enciphered;
            if (!bytes(enciphered))
                return false;
            // The size is kept before the bytes are moved away, for the message.
            const std::size_t size = enciphered.size();
            if (!value.setEnciphered(std::move(enciphered)))
                return fail("an enciphered value of " + std::to_string(size) +
                            " bytes is not a whole number of 8-byte blocks");
            return true;
        }
        std::u16string plain;
        if (!text(plain))
            return false;
        value.setText(plain);
        return true;
    }

    // A list count; zero or less reads no entries. A count that could not
    // fit in the bytes left fails before any entry is allocated.
    bool count(std::int32_t& value, std::uint64_t minEntry)
    {
        if (!int32(value))
            return false;
        // A negative count is stored as 0, so callers' loops and reserve calls never see it.
        if (value <= 0) {
            value = 0;
            return true;
        }
        // Cannot overflow: at most 2^31-1 entries times a minimum of at most 112. For example,
        // 1000 forms need 112000 bytes left.
        const std::uint64_t needed = static_cast<std::uint64_t>(value) * minEntry;
        if (needed > source_.remaining())
            return fail("a count of " + std::to_string(value) + " needs at least " + std::to_string(needed) +
                        " bytes but " + std::to_string(source_.remaining()) + " are left");
        return true;
    }

private:
    std::string shortBy(std::uint64_t wanted)
    {
        return "needs " + std::to_string(wanted) + " bytes but " + std::to_string(source_.remaining()) + " are left";
    }

    bool counted(Bytes& value, const char* what)
    {
        std::int32_t n = 0;
        return int32(n) && payload(n, value, what);
    }

    bool payload(std::int32_t n, Bytes& value, const char* what)
    {
        // A zero or negative length reads no bytes and leaves the value empty.
        if (n <= 0) {
            value.clear();
            return true;
        }
        // Checked before the buffer is allocated. A claimed length of 2000000000 with 100 bytes
        // left fails without allocating.
        if (static_cast<std::uint64_t>(n) > source_.remaining())
            return fail(std::string("a ") + what + " of " + std::to_string(n) + " bytes but " +
                        std::to_string(source_.remaining()) + " are left");
        Bytes buffer(static_cast<std::size_t>(n));
        // The read can still come up short even after the check above passed.
        if (!source_.read(buffer))
            return fail(shortBy(static_cast<std::uint64_t>(n)));
        value = std::move(buffer);
        return true;
    }

    // Both are references: the reader must not outlive the source or the error it writes to.
    ByteSource& source_;
    LoadError& error_;
    std::string field_;
    std::uint64_t fieldOffset_ = 0;
};

std::string indexed(const std::string& list, std::size_t index)
{
    // For example, ("forms", 2) gives "forms[2]".
    return list + "[" + std::to_string(index) + "]";
}

bool readForm(BlockReader& r, const std::string& prefix, FormDefinition& f)
{
    // Errors name the field under the record's prefix, as in "forms[0].x".
    auto field = [&](const char* name) { r.field(prefix + "." + name); };
    field("recordVersion");
    if (!r.int32(f.recordVersion))
        return false;
    // The record version is read first and decides which of the later fields exist.
    const std::int32_t w = f.recordVersion;
    field("name");
    if (!r.text(f.name))
        return false;
    field("centred");
    if (!r.boolean(f.centred))
        return false;
    field("x");
    if (!r.int32(f.x))
        return false;
    field("y");
    if (!r.int32(f.y))
        return false;
    field("sizeUnit");
    if (!r.int32(f.sizeUnit))
        return false;
    field("width");
    if (!r.int32(f.width))
        return false;
    field("height");
    if (!r.int32(f.height))
        return false;
    field("windowMode");
    if (!r.int32(f.windowMode))
        return false;
    field("style");
    if (!r.int32(f.style))
        return false;
    field("maximizeBox");
    if (!r.boolean(f.maximizeBox))
        return false;
    field("minimizeBox");
    if (!r.boolean(f.minimizeBox))
        return false;
    field("closeBox");
    if (!r.boolean(f.closeBox))
        return false;
    field("startState");
    if (!r.int32(f.startState))
        return false;
    field("scaleToWindow");
    if (!r.boolean(f.scaleToWindow))
        return false;
    field("keepAspect");
    if (!r.boolean(f.keepAspect))
        return false;
    field("visible");
    if (!r.boolean(f.visible))
        return false;
    field("alwaysOnTop");
    if (!r.boolean(f.alwaysOnTop))
        return false;
    field("reservedPair");
    if (!r.int32(f.reservedPair[0]) || !r.int32(f.reservedPair[1]))
        return false;
    field("alpha");
    if (!r.int32(f.alpha))
        return false;
    field("reservedInt");
    if (!r.int32(f.reservedInt))
        return false;
    field("fadeIn");
    if (!r.int32(f.fadeIn))
        return false;
    field("fadeOut");
    if (!r.int32(f.fadeOut))
        return false;
    field("reservedText");
    if (!r.text(f.reservedText))
        return false;
    field("escapeCloses");
    if (!r.boolean(f.escapeCloses))
        return false;
    field("altF4Closes");
    if (!r.boolean(f.altF4Closes))
        return false;
    field("movie");
    if (!r.bytes(f.movie))
        return false;
    // The fields up to movie are present in every record version and add up to kMinForm's 112
    // bytes. From here on, each w step adds fields in order. w = 1 stops after movie, and w = 8
    // reads through fourthPayload.
    if (w > 1) {
        field("shapeImage");
        if (!r.image(f.shapeImage))
            return false;
    }
    if (w >= 3) {
        field("backgroundColour");
        std::int32_t colour = 0;
        if (!r.int32(colour))
            return false;
        // The colour is stored as a signed int and kept as unsigned bits: -1 becomes 0xFFFFFFFF.
        f.backgroundColour = static_cast<std::uint32_t>(colour);
    }
    if (w >= 4) {
        field("hideTitleBar");
        if (!r.boolean(f.hideTitleBar))
            return false;
    }
    if (w >= 5) {
        field("leftButtonMode");
        if (!r.int32(f.leftButtonMode))
            return false;
        field("middleButtonMode");
        if (!r.int32(f.middleButtonMode))
            return false;
        field("rightButtonMode");
        if (!r.int32(f.rightButtonMode))
            return false;
    }
    if (w >= 6) {
        field("title");
        if (!r.text(f.title))
            return false;
    }
    if (w >= 7) {
        field("positionUnit");
        if (!r.int32(f.positionUnit))
            return false;
    }
    if (w > 7) {
        field("previewMovie");
        if (!r.bytes(f.previewMovieData))
            return false;
        field("fourthPayload");
        if (!r.bytes(f.fourthPayload))
            return false;
    }
    if (w >= 9) {
        field("fixedMovieSize");
        if (!r.boolean(f.fixedMovieSize))
            return false;
        field("fixedBackground");
        std::int32_t colour = 0;
        if (!r.int32(colour))
            return false;
        f.fixedBackground = static_cast<std::uint32_t>(colour);
    }
    if (w >= 10) {
        field("fixedMovieWidth");
        if (!r.int32(f.fixedMovieWidth))
            return false;
        field("fixedMovieHeight");
        if (!r.int32(f.fixedMovieHeight))
            return false;
    }
    if (w > 10) {
        field("movieKey");
        if (!r.bytes(f.movieKey))
            return false;
    }
    if (w >= 12) {
        field("movieVersion");
        if (!r.int32(f.protectedMovieVersion))
            return false;
    }
    return true;
}

// Each entry is a name text followed by a value. The list name labels the count, and each entry's
// parts are labelled as "list[i].name" and "list[i].value".
template <class T, class ReadEntry>
bool readNamedList(BlockReader& r, const std::string& list, std::uint64_t minEntry, NamedList<T>& out,
                   ReadEntry readEntry)
{
    r.field(list);
    std::int32_t n = 0;
    if (!r.count(n, minEntry))
        return false;
    for (std::int32_t i = 0; i < n; ++i) {
        std::u16string name;
        r.field(indexed(list, i) + ".name");
        if (!r.text(name))
            return false;
        T entry;
        r.field(indexed(list, i) + ".value");
        if (!readEntry(entry))
            return false;
        // A later entry replaces an earlier one of the same name.
        out.insert_or_assign(std::move(name), std::move(entry));
    }
    return true;
}

bool readSettings(BlockReader& r, ProjectSettings& s)
{
    r.field("formatVersion");
    if (!r.int32(s.formatVersion))
        return false;
    // The format version is read first and gates every field from modules on.
    const std::int32_t v = s.formatVersion;
    r.field("projectKind");
    if (!r.int32(s.projectKind))
        return false;
    r.field("title");
    if (!r.text(s.title))
        return false;
    r.field("textA");
    if (!r.text(s.textA))
        return false;
    r.field("showTrayIcon");
    if (!r.boolean(s.showTrayIcon))
        return false;
    r.field("showInTaskbar");
    if (!r.boolean(s.showInTaskbar))
        return false;
    r.field("showSplash");
    if (!r.boolean(s.showSplash))
        return false;
    r.field("textB");
    if (!r.text(s.textB))
        return false;
    r.field("splashWidth");
    if (!r.int32(s.splashWidth))
        return false;
    r.field("splashHeight");
    if (!r.int32(s.splashHeight))
        return false;
    r.field("splashDuration");
    if (!r.int32(s.splashDuration))
        return false;

    r.field("forms");
    std::int32_t forms = 0;
    if (!r.count(forms, kMinForm))
        return false;
    // The reserve is bounded because count has already checked forms against the bytes left.
    s.forms.reserve(static_cast<std::size_t>(forms));
    for (std::int32_t i = 0; i < forms; ++i) {
        // The record is read in place. A failure leaves a partial record behind, but only in the
        // copy that loadFrom discards.
        FormDefinition& form = s.forms.emplace_back();
        if (!readForm(r, indexed("forms", i), form))
            return false;
    }

    if (v > 1) {
        r.field("modules");
        std::int32_t modules = 0;
        if (!r.count(modules, kMinBlob))
            return false;
        s.modules.reserve(static_cast<std::size_t>(modules));
        for (std::int32_t i = 0; i < modules; ++i) {
            r.field(indexed("modules", i));
            if (!r.blob(s.modules.emplace_back()))
                return false;
        }
    }
    // Each entry needs at least 4 + 8 = 12 bytes, so 1000 entries need 12000 bytes left.
    if (v > 2 && !readNamedList(r, "secureVariables", kMinNamed + kMinValue, s.secureVariables,
                                [&](SettingValue& e) { return r.value(e); }))
        return false;
    if (v > 3 && !readNamedList(r, "files", kMinNamed + kMinBlob, s.files, [&](SettingBlob& e) { return r.blob(e); }))
        return false;
    if (v > 4) {
        r.field("reservedValues");
        std::int32_t values = 0;
        if (!r.count(values, kMinValue))
            return false;
        s.reservedValues.reserve(static_cast<std::size_t>(values));
        for (std::int32_t i = 0; i < values; ++i) {
            r.field(indexed("reservedValues", i));
            if (!r.value(s.reservedValues.emplace_back()))
                return false;
        }
        // The group's integers, flag and text all share one field name, so an error in any of them
        // reports the group's start offset.
        r.field("reservedGroup");
        for (std::int32_t& value : s.reservedGroup.values)
            if (!r.int32(value))
                return false;
        if (!r.boolean(s.reservedGroup.flag) || !r.text(s.reservedGroup.text))
            return false;
        r.field("passwordRequired");
        if (!r.boolean(s.passwordRequired))
            return false;
        r.field("reservedInt");
        if (!r.int32(s.reservedInt))
            return false;
    }
    if (v > 5) {
        r.field("splashImage");
        if (!r.image(s.splashImageData))
            return false;
    }
    if (v >= 7) {
        r.field("password");
        if (!r.text(s.password))
            return false;
    }
    if (v > 7) {
        r.field("trayIconImage");
        if (!r.image(s.trayIconImageData))
            return false;
    }
    if (v > 8 &&
        !readNamedList(r, "variables", kMinNamed + kMinValue, s.variables, [&](SettingValue& e) { return r.value(e); }))
        return false;
    if (v >= 10) {
        // The number of texts comes from the container's fixed size, not from the file.
        for (std::size_t i = 0; i < s.extraTexts.size(); ++i) {
            r.field(indexed("extraTexts", i));
            if (!r.text(s.extraTexts[i]))
                return false;
        }
    }
    if (v >= 11) {
        r.field("finalFlag");
        if (!r.boolean(s.finalFlag))
            return false;
    }
    return true;
}

bool loadFrom(ByteSource& source, ProjectSettings& target, LoadError* error)
{
    LoadError local;
    // With no caller error, messages go to a local and are dropped. The error is reset first, so a
    // success leaves it empty.
    LoadError& e = error ? *error : local;
    e = LoadError {};
    if (!source.seekPastMarker()) {
        e.field = "marker";
        e.message = "the file holds no settings block";
        return false;
    }
    // The reader is declared outside the try so that the out-of-memory handler can still record
    // the field being read.
    BlockReader reader(source, e);
    try {
        // Parsing goes into a fresh object and is moved into target only on success, so a failed
        // load leaves target unchanged.
        ProjectSettings parsed;
        if (!readSettings(reader, parsed))
            return false;
        target = std::move(parsed);
    } catch (const std::bad_alloc&) {
        // An allocation failure anywhere in parsing is reported as a load error naming the field
        // being read when it happened.
        return reader.fail("out of memory");
    }
    return true;
}

} // namespace

bool ProjectSettings::load(const std::filesystem::path& path, LoadError* error)
{
    FileSource source;
    if (!source.open(path)) {
        // The open failure carries no field name and offset 0.
        if (error)
            *error = LoadError {"", 0, "cannot open the file"};
        return false;
    }
    return loadFrom(source, *this, error);
}

bool ProjectSettings::loadFromMemory(std::span<const std::uint8_t> bytes, LoadError* error)
{
    // The memory path shares all parsing and error handling with the file path through loadFrom.
    MemorySource source(bytes);
    return loadFrom(source, *this, error);
}

} // namespace tarn
