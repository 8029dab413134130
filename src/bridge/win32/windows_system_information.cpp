#include "bridge/win32/windows_system_information.h"

#include <windows.h>

#include <string>

#include "base/win32/shell_utilities.h"
#include "base/win32/wide.h"

namespace tarn {

std::u16string WindowsSystemInformation::executablePath() const
{
    // The buffer grows until the whole path fits: a cut-off path would name
    // the wrong folder and file. Paths are at most 32767 characters long.
    std::wstring buffer(MAX_PATH, L'\0');
    while (buffer.size() <= 65536) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size())
            return win::fromWide(buffer.data(), length);
        buffer.assign(buffer.size() * 2, L'\0');
    }
    return {};
}

ScreenSize WindowsSystemInformation::screenSize() const
{
    return {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

std::u16string WindowsSystemInformation::specialFolder(int csidl) const
{
    return ShellUtilities::instance().specialFolder(csidl);
}

std::u16string WindowsSystemInformation::temporaryPath() const
{
    return ShellUtilities::instance().temporaryPath();
}

} // namespace tarn
