// Putting a form's movie into its player, and calls into the movie.
#include "forms/win32/form.h"

#include <optional>
#include <vector>

#include "base/win32/handles.h"
#include "base/win32/shell_utilities.h"
#include "base/win32/wide.h"
#include "forms/movie_files.h"
#include "bridge/formats.h"
#include "player/win32/host_messages.h"
#include "player/win32/player_host.h"
#include "player/win32/player_library.h"

namespace tarn {

namespace {

using namespace player;

// Room for the player's reply to a call, not counting the terminating zero that invokeXml's buffer
// adds.
constexpr DWORD kCallResponseChars = 1023;
// The movie variable that setCallVariable writes the call's value into.
constexpr wchar_t kCallVariable[] = L"ovk.__callFunction";
constexpr WORD kBootstrapResource = 137;
// resolveResource copies a file into its stream in pieces of this size (1 MiB), so only one piece
// is held beside the stream.
constexpr DWORD kResourcePieceBytes = 1 << 20;

// Writes all of bytes to a new file at path; a short write leaves no file.
bool writeWholeFile(const std::wstring& path, const Bytes& bytes)
{
    // The inner block lets the handle go out of scope before DeleteFileW runs; the file was opened
    // with no sharing.
    bool written = false;
    {
        win::FileHandle file(
            ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            return false;
        DWORD count = 0;
        // WriteFile can succeed yet write fewer bytes, so the count is checked as well.
        written = ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr) &&
                  count == bytes.size();
    }
    if (!written)
        ::DeleteFileW(path.c_str());
    return written;
}

// Both flags set gives ShowAll, only scaleToWindow gives ExactFit, and neither, or keepAspect
// alone, gives NoScale.
const wchar_t* scaleText(const FormDefinition& definition)
{
    if (definition.scaleToWindow && definition.keepAspect)
        return L"ShowAll";
    if (definition.scaleToWindow)
        return L"ExactFit";
    return L"NoScale";
}

} // namespace

// The record's result starts as E_FAIL, so a host that never fills it in reads as failure;
// SendMessageW returns only after the host has handled it.
bool Form::putText(HWND host, UINT message, const wchar_t* text)
{
    TextInRecord record {text, E_FAIL};
    ::SendMessageW(host, message, 0, reinterpret_cast<LPARAM>(&record));
    return SUCCEEDED(record.result);
}

bool Form::loadMovie(const FormDefinition& definition, const std::u16string& runFolder)
{
    // Version 9 and later play straight from memory; earlier versions go through a bootstrap copy
    // written to the run folder.
    if (definition.movieVersion() >= 9)
        return loadMemoryMovie(definition);
    return loadBootstrapMovie(definition, runFolder);
}

bool Form::loadMemoryMovie(const FormDefinition& definition)
{
    // With embeddedPreview_ set the preview movie plays instead of the form's own; either way the
    // bytes land in the member movie_, whose data startMemoryMovie hands to the player by pointer.
    const bool read = embeddedPreview_ ? definition.previewMovie(movie_) : definition.movieBytes(movie_);
    if (!read || movie_.empty())
        return false;
    return startMemoryMovie(definition);
}

bool Form::startMemoryMovie(const FormDefinition& definition)
{
    // The player gets the current directory as its base before the movie; an empty directory ends
    // the load with false.
    const std::u16string directory = ShellUtilities::instance().currentDirectory();
    if (directory.empty() || !putText(player_.get(), PHM_PUT_BASE_W, win::wide(directory)))
        return false;

    MovieFromMemoryRecord record {movie_.data(), static_cast<DWORD>(movie_.size())};
    // Any reply other than 1 counts as failure.
    if (::SendMessageW(player_.get(), PHM_PUT_MOVIE_FROM_MEMORY, 0, reinterpret_cast<LPARAM>(&record)) != 1)
        return false;
    return putText(player_.get(), PHM_PUT_SCALE_W, scaleText(definition));
}

// Movies up to version 8 are started through a copy of the bootstrap movie
// that knows the form's index; the bootstrap then loads the form's own movie
// from the file beside it. Both files live until the run folder goes.
bool Form::loadBootstrapMovie(const FormDefinition& stored, const std::u16string& runFolder)
{
    // A form without a movie has nothing for the bootstrap to load.
    if (stored.movie.empty() && !embeddedPreview_)
        return false;
    // A copy is changed so the stored definition keeps its version; a version 6 movie, say, is
    // handled as version 8 here.
    FormDefinition definition = stored;
    if (definition.movieVersion() < 8)
        definition.setMovieVersion(8);
    // A preview plays from memory even on this path, and no file is written.
    if (embeddedPreview_) {
        if (!definition.previewMovie(movie_) || movie_.empty())
            return false;
        return startMemoryMovie(definition);
    }

    // Nothing is written unless both files can be.
    if (runFolder.empty())
        return false;
    Bytes bootstrap, movie;
    // Both images are prepared in memory before either file is written.
    if (!bootstrapMovie(bootstrap) || !stampFormIndex(bootstrap, index_) || !definition.decodedMovie(movie))
        return false;
    // The player plays on level 0's stage: the copy takes the movie's own.
    // A movie whose header cannot be read plays on the bootstrap's.
    if (const std::optional<MovieStage> stage = movieStage(movie))
        stampStage(bootstrap, *stage);
    const std::wstring folder = win::toWstring(runFolder) + L"\\";
    // The form's own movie is written before the bootstrap copy that loads it.
    if (!writeWholeFile(folder + win::toWstring(formMovieName(index_)), movie))
        return false;
    const std::wstring copy = folder + win::toWstring(bootstrapCopyName(index_));
    if (!writeWholeFile(copy, bootstrap))
        return false;

    if (!putText(player_.get(), PHM_PUT_MOVIE_W, copy.c_str()))
        return false;
    // A fixed movie size forces NoScale whatever the scale flags say.
    if (!putText(player_.get(), PHM_PUT_SCALE_W, definition.fixedMovieSize ? L"NoScale" : scaleText(definition)))
        return false;
    // Only the low 24 bits of the colour reach the player.
    NumberRecord colour {static_cast<LONG>(definition.backgroundColour & 0xFFFFFF), E_FAIL};
    ::SendMessageW(player_.get(), PHM_PUT_BACKGROUNDCOLOR, 0, reinterpret_cast<LPARAM>(&colour));
    return SUCCEEDED(colour.result);
}

bool Form::bootstrapMovie(Bytes& out) const
{
    // The bootstrap movie is a resource of type "BIN" in the module instance_.
    HRSRC resource = ::FindResourceW(instance_, MAKEINTRESOURCEW(kBootstrapResource), L"BIN");
    if (!resource)
        return false;
    HGLOBAL loaded = ::LoadResource(instance_, resource);
    const DWORD size = ::SizeofResource(instance_, resource);
    // LockResource runs only on a loaded resource, and a resource of zero bytes counts as missing.
    const auto* bytes = loaded ? static_cast<const uint8_t*>(::LockResource(loaded)) : nullptr;
    if (!bytes || size == 0)
        return false;
    // The bytes are copied so that stampFormIndex and stampStage can change them without touching
    // the module's own.
    out.assign(bytes, bytes + size);
    return true;
}

// Answers the player's request for a URL with an in-memory stream holding the whole file that
// resolveResourcePath gives for it, relative to the current directory; every failure returns
// E_FAIL without setting *stream.
HRESULT CALLBACK Form::resolveResource(const wchar_t* url, IStream** stream, void*, void*)
{
    if (!url || !stream)
        return E_FAIL;
    const std::u16string directory = ShellUtilities::instance().currentDirectory();
    if (directory.empty())
        return E_FAIL;
    const std::u16string path = resolveResourcePath(win::fromWide(url), directory);

    win::FileHandle file(::CreateFileW(win::wide(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return E_FAIL;
    win::ComPtr<IStream> memory;
    // With a null handle the stream allocates its own memory, and TRUE frees it when the stream is
    // released.
    if (FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, memory.put())))
        return E_FAIL;
    std::vector<uint8_t> piece(kResourcePieceBytes);
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.get(), piece.data(), kResourcePieceBytes, &read, nullptr))
            return E_FAIL;
        // A successful read of zero bytes marks the end of the file.
        if (read == 0)
            break;
        ULONG written = 0;
        if (FAILED(memory->Write(piece.data(), read, &written)) || written != read)
            return E_FAIL;
    }
    file.reset();
    // After the writes the stream's position is at its end; seeking back to zero lets the player
    // read from the first byte.
    const LARGE_INTEGER start {};
    if (FAILED(memory->Seek(start, STREAM_SEEK_SET, nullptr)))
        return E_FAIL;
    *stream = memory.detach();
    return S_OK;
}

bool Form::invokeXml(const std::u16string& xml)
{
    if (!player_)
        return true;
    wchar_t response[kCallResponseChars + 1] = {};
    // length starts at the buffer's room less the terminating zero.
    DWORD length = kCallResponseChars;
    PlayerHost_CallFunction(player_.get(), win::wide(xml), response, &length);
    return true;
}

bool Form::setCallVariable(std::u16string_view name, std::u16string_view joinedArguments)
{
    if (!player_)
        return false;
    const std::u16string value = callVariableValue(name, joinedArguments);
    // Only a host that reports success in the record makes this return true.
    TargetTextRecord<wchar_t> record {kCallVariable, 0, win::wide(value), 0, E_FAIL};
    ::SendMessageW(player_.get(), PHM_SETVARIABLE_W, 0, reinterpret_cast<LPARAM>(&record));
    return SUCCEEDED(record.result);
}

} // namespace tarn
