#include "classes/win32/library_files.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "base/win32/handles.h"
#include "base/win32/shell_utilities.h"
#include "base/win32/wide.h"

namespace tarn {

namespace {

// Write in pieces a DWORD can count.
constexpr std::size_t kWriteChunk = 1u << 20;

// A name beside the target that no other write of this process uses:
// "<target>.<process>-<serial>.part".
std::wstring temporaryNameFor(const std::wstring& target)
{
    static std::atomic<uint32_t> serial {0};
    wchar_t suffix[40] = {};
    swprintf(suffix, 40, L".%lx-%lx.part", static_cast<unsigned long>(::GetCurrentProcessId()),
             static_cast<unsigned long>(serial.fetch_add(1) + 1));
    return target + suffix;
}

bool writeAll(HANDLE file, std::span<const uint8_t> bytes)
{
    while (!bytes.empty()) {
        const DWORD piece = static_cast<DWORD>(bytes.size() < kWriteChunk ? bytes.size() : kWriteChunk);
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), piece, &written, nullptr) || written != piece)
            return false;
        bytes = bytes.subspan(piece);
    }
    return true;
}

} // namespace

bool writeWholeFile(std::u16string_view path, std::span<const uint8_t> bytes)
{
    if (path.empty() || path.find(u'\0') != std::u16string_view::npos)
        return false;
    const std::wstring target = win::toWstring(path);
    // A target that could not be opened for writing stays as it is, even
    // where the rename would replace it.
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    const std::wstring temporary = temporaryNameFor(target);
    bool written = false;
    {
        win::FileHandle file(
            ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            return false;
        written = writeAll(file.get(), bytes);
    }
    if (written && ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    ::DeleteFileW(temporary.c_str());
    return false;
}

std::vector<std::u16string> SettingsLibraryFiles::fileNames() const
{
    std::vector<std::u16string> names;
    names.reserve(settings_.files.size());
    for (const auto& entry : settings_.files)
        names.push_back(entry.first);
    return names;
}

std::optional<std::vector<uint8_t>> SettingsLibraryFiles::fileContent(std::u16string_view name) const
{
    const SettingBlob* file = settings_.file(name);
    std::vector<uint8_t> content;
    if (!file || !file->unscrambledCopy(content))
        return std::nullopt;
    return content;
}

std::u16string SettingsLibraryFiles::workingDirectory() const
{
    return ShellUtilities::instance().currentDirectory();
}

} // namespace tarn
