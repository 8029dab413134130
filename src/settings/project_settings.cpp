/*
 * Turns the settings record's stored payloads into plain copies and stores plain data back in the
 * stored form. Each payload passes through scrambledCopy or scramblePayload with its PayloadKind,
 * and the same scrambledCopy call serves both to scramble and to unscramble; images are also
 * zlib-compressed. A protected movie's blocks go to decodeProtectedMovie and encodeProtectedMovie
 * together with the scrambled key text. The decoding accessors run inside guarded, so an
 * allocation failure comes back as false, and the writers build the new data before replacing any
 * stored field.
 */
#include "settings/project_settings.h"

#include "settings/protected_movie.h"

#include <cstdio>
#include <fstream>
#include <limits>
#include <new>
#include <system_error>

namespace tarn {

namespace {

// Runs an accessor that allocates; running out of memory makes it fail
// rather than throw into the runtime's Win32 code.
template <class F> bool guarded(F&& accessor)
{
    // Only std::bad_alloc is caught; any other exception still propagates to the caller.
    try {
        return accessor();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// A stored inflated size of zero or less can hold no picture.
bool decodeImage(const CompressedImage& image, PayloadKind kind, Bytes& out)
{
    // inflatedSize comes from the block and may be negative; it is checked before the size_t cast,
    // where -1 would turn into a huge size.
    if (image.data.empty() || image.inflatedSize <= 0)
        return false;
    return guarded([&] {
        // The unscrambled bytes are the zlib stream; inflateBytes is given inflatedSize as the
        // size the picture should inflate to.
        const Bytes compressed = scrambledCopy(image.data, kind);
        return inflateBytes(compressed, static_cast<std::size_t>(image.inflatedSize), out);
    });
}

// The byte of a plain movie that holds its version, and the XOR it is
// stored under (the payload scramble at i = 3).
constexpr std::size_t kVersionByte = 3;

std::uint8_t versionMask(std::size_t payloadSize)
{
    // The mask is the low byte of payloadSize + 99 + the Movie kind's value, so it follows the
    // movie's current length: a 1000-byte movie starts from 1099 before the kind is added and the
    // byte is taken.
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(payloadSize) + 33 * kVersionByte +
                                     static_cast<std::uint32_t>(static_cast<int>(PayloadKind::Movie)));
}

} // namespace

SettingBlob SettingBlob::fromPlain(std::span<const std::uint8_t> plain)
{
    SettingBlob blob;
    blob.data = scrambledCopy(plain, PayloadKind::Embedded);
    return blob;
}

bool SettingBlob::unscrambledCopy(Bytes& out) const
{
    return guarded([&] {
        out = scrambledCopy(data, PayloadKind::Embedded);
        return true;
    });
}

bool CompressedImage::set(std::span<const std::uint8_t> plain, PayloadKind kind)
{
    if (plain.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return false;
    Bytes compressed;
    if (!deflateBytes(plain, compressed))
        return false;
    scramblePayload(compressed, kind);
    inflatedSize = static_cast<std::int32_t>(plain.size());
    data = std::move(compressed);
    return true;
}

bool CompressedImage::decode(PayloadKind kind, Bytes& out) const
{
    return decodeImage(*this, kind, out);
}

std::int32_t FormDefinition::movieVersion() const
{
    if (isProtected())
        return protectedMovieVersion;
    // A plain movie of 3 bytes or fewer has no version byte and gives 0; otherwise the result lies
    // in 0..255.
    if (movie.size() <= kVersionByte)
        return 0;
    return movie[kVersionByte] ^ versionMask(movie.size());
}

void FormDefinition::setMovieVersion(std::int32_t value)
{
    if (isProtected()) {
        protectedMovieVersion = value;
        return;
    }
    // Only the low 8 bits of value are kept, and a plain movie of 3 bytes or fewer is left as it
    // is without any sign of failure.
    if (movie.size() > kVersionByte)
        movie[kVersionByte] = static_cast<std::uint8_t>(value) ^ versionMask(movie.size());
}

bool FormDefinition::decodedMovie(Bytes& out, std::string* error) const
{
    const bool decoded = guarded([&] {
        if (!isProtected()) {
            out = scrambledCopy(movie, PayloadKind::Movie);
            return true;
        }
        const Bytes keyText = scrambledCopy(movieKey, PayloadKind::MovieKeyText);
        return decodeProtectedMovie(keyText, movie, out, error);
    });
    // The fallback text is set only while error is empty, so a message from decodeProtectedMovie
    // survives, as does any text the caller left there before the call.
    if (!decoded && error && error->empty())
        *error = "out of memory";
    return decoded;
}

bool FormDefinition::movieBytes(Bytes& out) const
{
    return guarded([&] {
        Bytes decoded;
        // decodedMovie is guarded on its own; the outer guarded also covers the padding's
        // allocation.
        if (!decodedMovie(decoded))
            return false;
        // The player reads the real length from the movie's header.
        if (isProtected() && decoded.size() < movie.size())
            decoded.resize(movie.size(), 0);
        // E.g. a 640-byte payload that decodes to 300 bytes is handed out as 640 bytes, the last
        // 340 of them zeros; a plain movie is never padded.
        out = std::move(decoded);
        return true;
    });
}

bool FormDefinition::writeMovie(const std::filesystem::path& path) const
{
    Bytes decoded;
    // A failed decode returns before the file is opened, so an existing file at path is left
    // untouched.
    if (!decodedMovie(decoded))
        return false;
    bool written = false;
    {
        // trunc discards earlier contents; closing before the fail check makes a failed flush
        // count as a failed write.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        if (file) {
            file.write(reinterpret_cast<const char*>(decoded.data()), static_cast<std::streamsize>(decoded.size()));
            file.close();
            written = !file.fail();
        }
    }
    if (!written) {
        // The error_code overload of remove does not throw, so a failed cleanup still ends in a
        // quiet false.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    return written;
}

bool FormDefinition::previewMovie(Bytes& out) const
{
    return guarded([&] {
        out = scrambledCopy(previewMovieData, PayloadKind::Movie);
        return true;
    });
}

bool FormDefinition::shapeImageBytes(Bytes& out) const
{
    return decodeImage(shapeImage, PayloadKind::Movie, out);
}

void FormDefinition::setPlainMovie(std::span<const std::uint8_t> plain)
{
    movie = scrambledCopy(plain, PayloadKind::Movie);
    // Clearing movieKey makes isProtected false, so movieVersion reads byte 3 from then on.
    movieKey.clear();
    protectedMovieVersion = 0;
}

bool FormDefinition::setProtectedMovie(std::span<const std::uint8_t> plain, std::int32_t version, std::string* error)
{
    Bytes keyText;
    Bytes payload;
    // The key text and payload are built in locals, so a failure leaves movie, movieKey and
    // protectedMovieVersion as they were.
    if (!encodeProtectedMovie(plain, keyText, payload, error))
        return false;
    // Only the key text is scrambled; the payload is kept as encodeProtectedMovie produced it, and
    // decodedMovie undoes this with the same MovieKeyText kind.
    scramblePayload(keyText, PayloadKind::MovieKeyText);
    movie = std::move(payload);
    movieKey = std::move(keyText);
    protectedMovieVersion = version;
    return true;
}

void FormDefinition::setPreviewMovie(std::span<const std::uint8_t> plain)
{
    previewMovieData = scrambledCopy(plain, PayloadKind::Movie);
}

std::u16string ProjectSettings::variable(std::u16string_view name) const
{
    const auto it = variables.find(name);
    // A defined variable whose text is "ovk_notfound" reads the same as one that is not defined.
    return it == variables.end() ? std::u16string(kNotFound) : it->second.getText();
}

std::u16string ProjectSettings::secureVariable(std::u16string_view name) const
{
    const auto it = secureVariables.find(name);
    return it == secureVariables.end() ? std::u16string(kNotFound) : it->second.getText();
}

const SettingBlob* ProjectSettings::file(std::u16string_view name) const
{
    const auto it = files.find(name);
    // The pointer stays valid until that entry is erased or the record is destroyed, since
    // std::map does not move its elements.
    return it == files.end() ? nullptr : &it->second;
}

bool ProjectSettings::splashImage(Bytes& out) const
{
    return decodeImage(splashImageData, PayloadKind::SplashImage, out);
}

bool ProjectSettings::trayIconImage(Bytes& out) const
{
    return decodeImage(trayIconImageData, PayloadKind::TrayIconImage, out);
}

} // namespace tarn
