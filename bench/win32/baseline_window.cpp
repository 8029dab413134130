// The baseline for the projector benchmark: a plain Win32 window doing what
// the projector is timed at, with nothing in between.
//
//   tarn_bench_window calls N OUT   sends itself a message N times, each
//                                   answered by its window procedure, and
//                                   appends "calls count=N answered=K
//                                   elapsed-us=T cpu-us=C" to OUT (wall-clock
//                                   and the thread's processor time)
//   tarn_bench_window paint OUT     shows a window with a 200 x 150 client
//                                   area; its first WM_PAINT fills it and
//                                   appends "paint" to OUT before EndPaint,
//                                   then the program ends
//
// Lines are written as the stand-in control writes its transcript (opened,
// appended to and closed per line; instance number and tabs in front), so
// the harness reads and times both alike.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "base/win32/handles.h"
#include "timing.h"

namespace {

constexpr wchar_t kClassName[] = L"TarnBenchBaselineWindow";
constexpr UINT kAsk = WM_APP + 7;

std::wstring g_out;
bool g_painted = false;

void appendLine(const std::string& line)
{
    tarn::win::FileHandle file(::CreateFileW(g_out.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    const std::string text = "1\t" + line + "\n";
    DWORD written = 0;
    ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kAsk:
        return static_cast<LRESULT>(wParam) + 1;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(window, &ps);
        RECT r;
        ::GetClientRect(window, &r);
        tarn::win::GdiObject brush(::CreateSolidBrush(RGB(0x33, 0x66, 0x99)));
        ::FillRect(dc, &r, static_cast<HBRUSH>(brush.get()));
        if (!g_painted) {
            g_painted = true;
            appendLine("paint");
            ::PostQuitMessage(0);
        }
        ::EndPaint(window, &ps);
        return 0;
    }
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

tarn::win::WindowHandle makeWindow(bool visible)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    ::RegisterClassW(&wc);
    const DWORD style = WS_OVERLAPPEDWINDOW & ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
    RECT r = {0, 0, 200, 150};
    ::AdjustWindowRect(&r, style, FALSE);
    tarn::win::WindowHandle window(::CreateWindowExW(0, kClassName, L"Baseline", style, CW_USEDEFAULT, CW_USEDEFAULT,
                                                     r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance,
                                                     nullptr));
    if (window && visible)
        ::ShowWindow(window.get(), SW_SHOWNORMAL);
    return window;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const bool calls = argc == 4 && wcscmp(argv[1], L"calls") == 0;
    const bool paint = argc == 3 && wcscmp(argv[1], L"paint") == 0;
    if (!calls && !paint) {
        std::fprintf(stderr, "usage: tarn_bench_window calls N OUT | paint OUT\n");
        return 2;
    }
    g_out = argv[argc - 1];

    tarn::win::WindowHandle window = makeWindow(paint);
    if (!window)
        return 1;

    if (calls) {
        const long count = wcstol(argv[2], nullptr, 10);
        long answered = 0;
        const long long cpuBefore = tarn::bench::threadCpuMicroseconds();
        const double start = tarn::bench::now();
        for (long i = 0; i < count; ++i) {
            if (::SendMessageW(window.get(), kAsk, static_cast<WPARAM>(i), 0) == static_cast<LRESULT>(i) + 1)
                ++answered;
        }
        const double elapsed = tarn::bench::now() - start;
        const long long cpu = tarn::bench::threadCpuMicroseconds() - cpuBefore;
        appendLine("calls\tcount=" + std::to_string(count) + "\tanswered=" + std::to_string(answered) +
                   "\telapsed-us=" + std::to_string(static_cast<long long>(elapsed * 1e6)) +
                   "\tcpu-us=" + std::to_string(cpu));
        return 0;
    }

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}
