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
    remove();
    const std::u16string temporary = ShellUtilities::instance().temporaryPath();
    if (temporary.empty())
        return false;
    const std::uint32_t value = runFolderValue(::GetCurrentProcessId(), ::GetCurrentThreadId(), ::timeGetTime());
    std::u16string path = temporary;
    if (path.back() != u'\\')
        path += u'\\';
    path += runFolderName(value);
    if (!::CreateDirectoryW(win::wide(path), nullptr))
        return false;
    path_ = std::move(path);
    return true;
}

void RunFolder::remove()
{
    if (path_.empty())
        return;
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

bool writeEmbeddedModules(const std::u16string& folder, const std::vector<SettingBlob>& modules,
                          std::vector<std::u16string>& written)
{
    std::u16string prefix = folder;
    if (prefix.empty() || prefix.back() != u'\\')
        prefix += u'\\';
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
        const bool complete = plain.size() <= MAXDWORD &&
                              ::WriteFile(file.get(), plain.data(), DWORD(plain.size()), &done, nullptr) &&
                              done == plain.size();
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
