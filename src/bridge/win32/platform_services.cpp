/*
 * Supplies the bridge's Windows services: message boxes forwarded to the shell utilities, a
 * debugger trace that writes only while a debugger or output monitor can read it, and the system
 * information, all handed to the bridge as objects that live until process exit.
 */
#include "bridge/win32/platform_services.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "base/win32/handles.h"
#include "base/win32/shell_utilities.h"
#include "base/win32/wide.h"
#include "bridge/bridge.h"
#include "bridge/win32/windows_system_information.h"

namespace tarn {

uint32_t ShellMessageBoxes::showMessage(std::u16string_view text, std::u16string_view caption, uint32_t type)
{
    return ShellUtilities::instance().showMessage(text, caption, type, nullptr);
}

void DebuggerTrace::write(std::u16string_view text)
{
    // Checked before the wide conversion, so an unread trace costs neither the copy nor the system
    // call.
    if (!listening_())
        return;
    const std::wstring line = win::toWstring(text);
    ::OutputDebugStringW(line.c_str());
}

bool DebuggerTrace::someoneListens()
{
    return ::IsDebuggerPresent() || monitorRuns(::GetTickCount64());
}

bool DebuggerTrace::monitorRuns(uint64_t nowMs)
{
    constexpr uint64_t kLookAgainMs = 1000;
    static std::atomic<uint64_t> lastLook {0};
    static std::atomic<bool> looked {false};
    static std::atomic<bool> runs {false};
    // Example: with the last look at 5000, a call at 5999 reuses the stored answer and a call at
    // 6000 looks again.
    if (!looked.load(std::memory_order_acquire) || nowMs - lastLook.load(std::memory_order_relaxed) >= kLookAgainMs) {
        const win::Handle ready(::OpenEventW(SYNCHRONIZE, FALSE, L"DBWIN_BUFFER_READY"));
        runs.store(bool(ready), std::memory_order_relaxed);
        lastLook.store(nowMs, std::memory_order_relaxed);
        looked.store(true, std::memory_order_release);
    }
    return runs.load(std::memory_order_relaxed);
}

void installWindowsPlatform(Bridge& bridge)
{
    // Function-local statics are built on the first call; every later call hands the bridge the
    // same objects.
    static ShellMessageBoxes messageBoxes;
    static DebuggerTrace trace;
    static const WindowsSystemInformation systemInformation;
    bridge.setPlatform({&messageBoxes, &trace, &systemInformation});
}

} // namespace tarn
