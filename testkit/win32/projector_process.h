// Starting a projector (or any program) as a process the way the runtime
// tests and the projector benchmark do: in a working directory of its own,
// with the temporary directory (TMP, TEMP) pointed at a scratch folder and,
// when wanted, the stand-in control's transcript in a given file.
#pragma once

#include <windows.h>

#include <cwchar>
#include <optional>
#include <string>

#include "base/win32/handles.h"

namespace tarn::test {

// This process's environment with TMP and TEMP set to temp and
// TARN_STANDIN_TRANSCRIPT to transcript (left out when transcript is empty),
// as CreateProcessW wants it: zero-separated, ending in two zeros.
inline std::wstring projectorEnvironment(const std::wstring& temp, const std::wstring& transcript)
{
    std::wstring environment;
    if (!transcript.empty())
        environment += L"TARN_STANDIN_TRANSCRIPT=" + transcript + L'\0';
    for (const wchar_t* name : {L"TMP", L"TEMP"})
        environment += std::wstring(name) + L"=" + temp + L'\0';
    // The rest stays: Wine needs its own variables.
    LPWCH inherited = ::GetEnvironmentStringsW();
    for (const wchar_t* p = inherited; *p; p += wcslen(p) + 1) {
        if (_wcsnicmp(p, L"TMP=", 4) != 0 && _wcsnicmp(p, L"TEMP=", 5) != 0 &&
            _wcsnicmp(p, L"TARN_STANDIN_TRANSCRIPT=", 24) != 0)
            environment += std::wstring(p) + L'\0';
    }
    ::FreeEnvironmentStringsW(inherited);
    environment += L'\0';
    return environment;
}

struct ChildProcess {
    win::Handle process;
    win::Handle thread;
    DWORD processId = 0;
    DWORD threadId = 0;

    explicit operator bool() const { return bool(process); }

    // The exit code, or nullopt when the process had not ended within ms (it
    // is then terminated).
    std::optional<DWORD> wait(DWORD ms = 30000) const
    {
        if (::WaitForSingleObject(process.get(), ms) != WAIT_OBJECT_0) {
            ::TerminateProcess(process.get(), 99);
            ::WaitForSingleObject(process.get(), 5000);
            return std::nullopt;
        }
        DWORD code = 0;
        ::GetExitCodeProcess(process.get(), &code);
        return code;
    }
};

// Starts exe with commandLine in folder; environment as projectorEnvironment
// makes it, or empty for this process's own. An empty ChildProcess when it
// cannot start (GetLastError says why).
inline ChildProcess startProcess(const std::wstring& exe, std::wstring commandLine, const std::wstring& environment,
                                 const std::wstring& folder)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    std::wstring block = environment;
    ChildProcess child;
    if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                          block.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT, block.empty() ? nullptr : block.data(),
                          folder.empty() ? nullptr : folder.c_str(), &startup, &info))
        return child;
    child.process.reset(info.hProcess);
    child.thread.reset(info.hThread);
    child.processId = info.dwProcessId;
    child.threadId = info.dwThreadId;
    return child;
}

} // namespace tarn::test
