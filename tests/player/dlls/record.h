/* The test DLLs report what happened to them through an environment variable
   of the process: each event is appended as a short word and a space. */
#pragma once
#include <windows.h>

static void record(const char* variable, const char* event)
{
    char text[1024];
    DWORD n = GetEnvironmentVariableA(variable, text, sizeof text);
    if (n >= sizeof text - 16)
        n = 0;
    lstrcpynA(text + n, event, (int)(sizeof text - n - 1));
    lstrcatA(text, " ");
    SetEnvironmentVariableA(variable, text);
}

static void recordReason(const char* variable, char prefix, DWORD reason)
{
    char event[3] = {prefix, (char)('0' + reason), 0};
    record(variable, event);
}
