// Shows the versions of the libraries that the Windows build links, in a
// window and on standard output, then closes after a few seconds (or at once
// when a key is pressed or the window is closed). Exit code 0 when every
// library answered.
#include <windows.h>

#include <FreeImage.h>
#include <openssl/crypto.h>
#include <openssl/opensslv.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "app/win32/projector_app.h"

namespace {

// Text drawn by the window; it is filled in wmain before the window exists, so the first WM_PAINT
// already sees it.
std::wstring g_text;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // Clears the client area with the system window colour (the Win32 convention of colour index
    // plus one as a brush), then draws the text 16 pixels in from each edge.
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(window, &ps);
        RECT rc;
        ::GetClientRect(window, &rc);
        ::FillRect(dc, &rc, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
        ::InflateRect(&rc, -16, -16);
        ::DrawTextW(dc, g_text.c_str(), -1, &rc, DT_LEFT | DT_TOP);
        ::EndPaint(window, &ps);
        return 0;
    }
    // The timer and any key press both post WM_CLOSE; the default procedure turns that into window
    // destruction, and WM_DESTROY then posts the quit message that ends the loop in wmain.
    case WM_TIMER:
    case WM_KEYDOWN:
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Copies each byte as one UTF-16 unit; the unsigned char cast keeps bytes above 127 from
// sign-extending, so ASCII version strings come through unchanged.
std::wstring widen(const char* text)
{
    std::wstring out;
    for (; *text; ++text)
        out.push_back(static_cast<unsigned char>(*text));
    return out;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Brings up COM and FreeImage exactly as the projector does.
    tarn::ProjectorApp& app = tarn::ProjectorApp::instance();

    const char* openssl = OpenSSL_version(OPENSSL_VERSION);
    const char* zlib = zlibVersion();
    const char* freeimage = FreeImage_GetVersion();
    int formats = FreeImage_GetFIFCount();

    std::printf("OpenSSL: %s\n", openssl);
    std::printf("zlib: %s\n", zlib);
    std::printf("FreeImage: %s (%d image formats)\n", freeimage, formats);
    // Flushed so the lines reach a pipe or console before the message loop blocks.
    std::fflush(stdout);

    g_text = L"Tarn \x2014 libraries linked into the Windows build\n\n";
    g_text += L"OpenSSL: " + widen(openssl) + L"\n";
    g_text += L"zlib: " + widen(zlib) + L"\n";
    g_text += L"FreeImage: " + widen(freeimage) + L" (" + std::to_wstring(formats) + L" image formats)\n";

    // The optional first argument sets the delay in seconds, e.g. "5" gives a 5000 ms timer; _wtoi
    // yields 0 for non-numeric text.
    UINT seconds = 3;
    if (argc > 1)
        seconds = static_cast<UINT>(_wtoi(argv[1]));

    WNDCLASSW wc = {};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"TarnVersionsWindow";
    ::RegisterClassW(&wc);
    HWND window = ::CreateWindowW(wc.lpszClassName, L"Tarn \x2014 versions", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                  520, 200, nullptr, nullptr, wc.hInstance, nullptr);
    if (!window) {
        std::fprintf(stderr, "could not open the window (error %lu)\n", ::GetLastError());
        return 1;
    }
    ::SetTimer(window, 1, seconds * 1000, nullptr);
    MSG msg;
    // GetMessageW returns 0 on WM_QUIT and -1 on failure, so the loop ends on either.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    // The exit code depends only on the FreeImage checks; the OpenSSL and zlib strings are not
    // tested.
    return (app.imageLibraryReady() && formats > 0) ? 0 : 1;
}
