#include "bridge/win32/platform_services.h"

#include <windows.h>

#include <string>

#include "app/win32/shell_utilities.h"
#include "app/win32/wide.h"
#include "bridge/bridge.h"
#include "classes/win32/windows_system_information.h"

namespace tarn {

uint32_t ShellMessageBoxes::showMessage(std::u16string_view text, std::u16string_view caption, uint32_t type)
{
    return ShellUtilities::instance().showMessage(text, caption, type, nullptr);
}

void DebuggerTrace::write(std::u16string_view text)
{
    const std::wstring line = win::toWstring(text);
    ::OutputDebugStringW(line.c_str());
}

void installWindowsPlatform(Bridge& bridge)
{
    static ShellMessageBoxes messageBoxes;
    static DebuggerTrace trace;
    static const WindowsSystemInformation systemInformation;
    bridge.setPlatform({&messageBoxes, &trace, &systemInformation});
}

} // namespace tarn
