/*
 * Creates and removes the per-run folder, sweeps folders that killed runs left behind, and writes
 * the embedded extension modules to disk. RunFolder::create builds names from the process id, the
 * thread id and timeGetTime and counts upward until CreateDirectoryW succeeds. It then holds a
 * marker file open inside the folder, shared for reading only. removeStaleRunFolders depends on
 * that marker: a folder whose marker can be deleted has no live owner, so its known files and the
 * folder itself go. writeEmbeddedModules works on any folder path given to it, not only a
 * RunFolder's.
 */
#include "app/win32/run_folder.h"

#include <windows.h>
#include <mmsystem.h>

#include <string>
#include <utility>

#include "app/run_folder_name.h"
#include "base/win32/handles.h"
#include "base/win32/shell_utilities.h"
#include "base/win32/wide.h"

namespace tarn {

bool RunFolder::create()
{
    // A folder left by an earlier create is removed first, so one RunFolder holds at most one
    // folder at a time.
    remove();
    const std::u16string temporary = ShellUtilities::instance().temporaryPath();
    if (temporary.empty())
        return false;
    std::u16string parent = temporary;
    // The temporary path may or may not end in a backslash, so exactly one is added; the empty
    // check above keeps back() valid.
    if (parent.back() != u'\\')
        parent += u'\\';
    // A name another run holds (one started in the same minute, or one that
    // was killed and left its folder) is passed over for the next value.
    const std::uint32_t first = runFolderValue(::GetCurrentProcessId(), ::GetCurrentThreadId(), ::timeGetTime());
    for (std::uint32_t attempt = 0; attempt < kRunFolderAttempts; ++attempt) {
        // Unsigned addition: a first value near the top of the range wraps around to small values
        // rather than failing.
        std::u16string path = parent + runFolderName(first + attempt);
        if (::CreateDirectoryW(win::wide(path), nullptr)) {
            path_ = std::move(path);
            const std::u16string marker = path_ + u"\\" + std::u16string(kRunFolderMarker);
            // create returns true even when the marker cannot be opened; such a folder is later
            // treated as ownerless by other runs.
            marker_.reset(::CreateFileW(win::wide(marker), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
            return true;
        }
        // Only a name clash moves on to the next value; any other error, such as access denied,
        // ends the search at once.
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

void RunFolder::remove()
{
    if (path_.empty())
        return;
    // The marker is closed first so that its own file can be deleted with the rest.
    marker_.reset();
    // path_ is emptied before any deletion, so path() is empty afterwards even when deletions
    // fail, and a second call returns at once.
    const std::u16string folder = std::exchange(path_, std::u16string());
    // Plain files first, one by one, so that one still in use does not stop the
    // others; the shell then takes the folder and anything that was left.
    std::vector<std::u16string> names;
    ShellUtilities& shell = ShellUtilities::instance();
    shell.findFiles(folder + u"\\*.*", names);
    for (const std::u16string& name : names)
        ::DeleteFileW(win::wide(folder + u"\\" + name));
    shell.deletePath(folder);
}

int removeStaleRunFolders(const std::u16string& temporary, const std::u16string& own)
{
    if (temporary.empty())
        return 0;
    std::u16string parent = temporary;
    if (parent.back() != u'\\')
        parent += u'\\';
    std::vector<std::u16string> candidates;
    WIN32_FIND_DATAW entry = {};
    {
        // The wildcard only narrows the listing; isRunFolderName below checks the exact form of
        // each name.
        win::FindHandle find(::FindFirstFileW(win::wide(parent + u"wrd*.~lk"), &entry));
        if (!find)
            return 0;
        do {
            const std::u16string name = win::fromWide(entry.cFileName);
            // Reparse points are skipped, so a link that carries a run folder's name is not
            // followed into another location.
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && isRunFolderName(name))
                candidates.push_back(parent + name);
        } while (::FindNextFileW(find.get(), &entry));
    }
    int removed = 0;
    for (const std::u16string& folder : candidates) {
        // The comparison is exact, so own must be spelled exactly as create built it.
        if (folder == own)
            continue;
        // Deleting the marker fails while its run holds it open; a folder
        // without one is not known to be ours.
        if (!::DeleteFileW(win::wide(folder + u"\\" + std::u16string(kRunFolderMarker))))
            continue;
        std::vector<std::u16string> files;
        {
            win::FindHandle find(::FindFirstFileW(win::wide(folder + u"\\*"), &entry));
            if (find) {
                do {
                    const std::u16string name = win::fromWide(entry.cFileName);
                    // Only plain files accepted by isRunFolderFile are deleted; a subfolder or an
                    // unknown file makes RemoveDirectoryW fail, and the folder is then not
                    // counted.
                    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && isRunFolderFile(name))
                        files.push_back(name);
                } while (::FindNextFileW(find.get(), &entry));
            }
        }
        for (const std::u16string& name : files)
            ::DeleteFileW(win::wide(folder + u"\\" + name));
        if (::RemoveDirectoryW(win::wide(folder)))
            ++removed;
    }
    return removed;
}

bool writeEmbeddedModules(const std::u16string& folder, const std::vector<SettingBlob>& modules,
                          std::vector<std::u16string>& written)
{
    std::u16string prefix = folder;
    if (prefix.empty() || prefix.back() != u'\\')
        prefix += u'\\';
    // The index names the file: three modules become 0.mdd, 1.mdd and 2.mdd. On a failure, files
    // already written stay, and written lists them.
    for (std::size_t i = 0; i < modules.size(); ++i) {
        Bytes plain;
        if (!modules[i].unscrambledCopy(plain))
            return false;
        const std::wstring number = std::to_wstring(i);
        const std::u16string path = prefix + win::fromWide(number.c_str()) + u".mdd";
        win::FileHandle file(
            ::CreateFileW(win::wide(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            return false;
        DWORD done = 0;
        // The size check comes before the narrowing cast to DWORD; one WriteFile call is made, and
        // a short write counts as a failure.
        const bool complete = plain.size() <= MAXDWORD &&
                              ::WriteFile(file.get(), plain.data(), DWORD(plain.size()), &done, nullptr) &&
                              done == plain.size();
        // The file was opened without sharing, so its handle is closed before DeleteFileW can
        // remove it.
        file.reset();
        if (!complete) {
            ::DeleteFileW(win::wide(path));
            return false;
        }
        written.push_back(path);
    }
    return true;
}

} // namespace tarn
