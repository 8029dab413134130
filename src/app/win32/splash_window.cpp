/*
 * Shows a BMP splash picture in a top-most popup and runs a local message loop until the picture's
 * time is up. runSplash checks the settings, parses the picture, centres it and calls
 * Splash::create. create registers the class, builds a GDI bitmap and passes the Splash object as
 * the window's creation parameter. windowProcedure stores that pointer and routes WM_PAINT to
 * paint and the splash timer to tick. tick adds up the elapsed time, hides the window once the
 * duration has passed and raises the closing event on the form, which ends runSplash's loop.
 */
#include "app/win32/splash_window.h"

#include <mmsystem.h>

#include "settings/splash_picture.h"
#include "forms/form_events.h"
#include "settings/project_settings.h"

namespace tarn {

namespace {

// Pauses around the window's end, so that whatever it covered repaints
// before the main form goes on.
constexpr DWORD kSettleMs = 25;

bool registerSplashClass(HINSTANCE instance, WNDPROC procedure)
{
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof existing;
    // A class that is already registered, for example by an earlier splash in this process, is
    // used as it is.
    if (::GetClassInfoExW(instance, Splash::kWindowClass, &existing))
        return true;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // Win32 takes a system colour brush as the colour index plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = Splash::kWindowClass;
    return ::RegisterClassExW(&wc) != 0;
}

// A screen-compatible bitmap made from the BMP file's pixels.
win::BitmapHandle bitmapFrom(std::span<const uint8_t> image)
{
    const std::optional<SplashPicture> picture = readSplashPicture(image);
    if (!picture)
        return {};
    // readSplashPicture has accepted the bytes, so the info header is read at its fixed offset
    // within the file.
    const auto* info = reinterpret_cast<const BITMAPINFO*>(image.data() + SplashPicture::kInfoOffset);
    // The bitmap is made compatible with the screen so that painting needs no conversion.
    win::WindowDc screen(nullptr);
    if (!screen)
        return {};
    return win::BitmapHandle(::CreateDIBitmap(screen.get(), &info->bmiHeader, CBM_INIT,
                                              image.data() + picture->pixelOffset, info, DIB_RGB_COLORS));
}

} // namespace

bool Splash::create(std::span<const uint8_t> image, int32_t durationMs, HWND owner, HINSTANCE instance, int x, int y,
                    int width, int height, FormBase* form)
{
    // Any previous picture and window are freed and done() is cleared, so create can be called
    // again.
    destroy();
    if (!registerSplashClass(instance, windowProcedure))
        return false;
    bitmap_ = bitmapFrom(image);
    if (!bitmap_)
        return false;
    window_.reset(
        ::CreateWindowExW(0, kWindowClass, L"", WS_POPUP, x, y, width, height, owner, nullptr, instance, this));
    if (!window_) {
        // On failure the picture is dropped as well, so nothing is held.
        bitmap_.reset();
        return false;
    }
    ::SetWindowPos(window_.get(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // form_ and the duration are set before the timer starts, so the first tick already sees them.
    form_ = form;
    durationMs_ = durationMs;
    ::ShowWindow(window_.get(), SW_SHOW);
    ::UpdateWindow(window_.get());
    ::SetTimer(window_.get(), kTimerId, kTimerPeriodMs, nullptr);
    startTime_ = ::timeGetTime();
    elapsed_ = 0;
    return true;
}

void Splash::tick()
{
    if (done_ || !window_)
        return;
    const uint32_t now = ::timeGetTime();
    // Unsigned subtraction survives the wrap of timeGetTime: from 0xFFFFFFF0 to 0x10 it yields
    // 0x20, which is 32 ms.
    elapsed_ += uint32_t(now - startTime_);
    startTime_ = now;
    // The comparison is done in 64 bits. With a 2000 ms duration and 20 ms ticks, the splash
    // closes at the first tick past 2000; a negative duration closes it at the first tick.
    if (int64_t(elapsed_) <= int64_t(durationMs_))
        return;
    ::ShowWindow(window_.get(), SW_HIDE);
    ::KillTimer(window_.get(), kTimerId);
    // done_ is set before the event is raised, so a later tick returns at once and runSplash's
    // loop ends once this dispatch returns.
    done_ = true;
    if (form_)
        raiseSplashClosed(*form_);
}

void Splash::destroy()
{
    bitmap_.reset();
    window_.reset();
    form_ = nullptr;
    done_ = false;
}

void Splash::paint(HWND window)
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(window, &ps);
    BITMAP size = {};
    // GetObjectW supplies the bitmap's own size as the source rectangle, which is then stretched
    // over the whole client area.
    if (bitmap_ && ::GetObjectW(bitmap_.get(), sizeof size, &size)) {
        win::DcHandle memory(::CreateCompatibleDC(dc));
        if (memory) {
            win::SelectObjectScope selected(memory.get(), bitmap_.get());
            RECT client {};
            ::GetClientRect(window, &client);
            ::StretchBlt(dc, 0, 0, client.right, client.bottom, memory.get(), 0, 0, size.bmWidth, size.bmHeight,
                         SRCCOPY);
        }
    }
    ::EndPaint(window, &ps);
}

LRESULT CALLBACK Splash::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_CREATE carries the Splash pointer; storing it lets every later message find its object.
    if (message == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* splash = reinterpret_cast<Splash*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_PAINT:
        if (splash) {
            splash->paint(window);
            return 0;
        }
        break;
    case WM_TIMER:
        if (splash && wParam == kTimerId)
            splash->tick();
        break;
    // The pointer is cleared at the window's last message, so nothing can reach the Splash through
    // this window afterwards.
    case WM_NCDESTROY:
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void runSplash(const ProjectSettings& settings, HINSTANCE instance, HWND mainWindow, FormBase* mainForm)
{
    // Without a main form there is nothing to receive the closing event, so no splash is shown.
    if (!settings.showSplash || !mainForm)
        return;
    Bytes image;
    if (!settings.splashImage(image))
        return;
    const std::optional<SplashPicture> picture = readSplashPicture(image);
    if (!picture)
        return;
    const SplashSize size = splashSize(settings.splashWidth, settings.splashHeight, *picture);
    // Centred: on a 1920-pixel-wide screen a 400-pixel-wide splash gets x = 960 − 200 = 760.
    const int x = ::GetSystemMetrics(SM_CXSCREEN) / 2 - size.width / 2;
    const int y = ::GetSystemMetrics(SM_CYSCREEN) / 2 - size.height / 2;

    Splash splash;
    if (!splash.create(image, settings.splashDuration, mainWindow, instance, x, y, size.width, size.height, mainForm))
        return;
    // The bitmap now holds the picture, so the file bytes are released for as long as the loop
    // runs.
    image.clear();
    image.shrink_to_fit();

    // The splash's timer closes it; everything else keeps being served.
    MSG message;
    bool quit = false;
    while (!splash.done()) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        // GetMessageW returns 0 for WM_QUIT and −1 on error; both end the loop, but only WM_QUIT
        // is remembered.
        if (got == 0 || got == -1) {
            quit = got == 0;
            break;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    ::Sleep(kSettleMs);
    splash.destroy();
    ::Sleep(kSettleMs);
    if (quit)
        ::PostQuitMessage(int(message.wParam));
}

} // namespace tarn
