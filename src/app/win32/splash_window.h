// The splash window: the settings' picture, on top of every other window,
// shown once the main form has first appeared with its movie, and closed by
// its own 20 ms timer when its time is up. Closing raises onSplashClosed and
// its event record in the main form's movie, which is why it waits for that
// movie to be loaded.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

#include "base/win32/handles.h"

namespace tarn {

class FormBase;
struct ProjectSettings;

class Splash {
public:
    static constexpr wchar_t kWindowClass[] = L"OVKTARN3SPLASHWINDOW";
    static constexpr UINT_PTR kTimerId = 13107;
    static constexpr UINT kTimerPeriodMs = 20;

    Splash() = default;
    ~Splash() { destroy(); }
    Splash(const Splash&) = delete;
    Splash& operator=(const Splash&) = delete;

    // Shows image (a whole BMP file) at (x, y) in a top-most popup owned by
    // owner, stretched to width × height. form receives the closing events
    // (may be null). False when the picture is not a BMP GDI can read inside
    // its bytes, or the class or window cannot be made; nothing is shown then.
    bool create(std::span<const uint8_t> image, int32_t durationMs, HWND owner, HINSTANCE instance, int x, int y,
                int width, int height, FormBase* form);
    // One timer tick: adds the time since the last one and, once the duration
    // is passed, hides the window, stops the timer, raises the events and
    // sets done().
    void tick();
    // Deletes the picture and the window; done() is false again.
    void destroy();

    bool done() const { return done_; }
    HWND window() const { return window_.get(); }

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void paint(HWND window);

    win::BitmapHandle bitmap_;
    win::WindowHandle window_;
    int32_t durationMs_ = 0;
    uint32_t startTime_ = 0;
    uint64_t elapsed_ = 0;
    FormBase* form_ = nullptr;
    bool done_ = false;
};

// Shows the settings' splash picture centred on the screen, owned by
// mainWindow, and returns once it has closed and is gone. Nothing happens
// unless the settings ask for a splash; a picture that does not inflate or is
// no readable BMP is skipped without a word. A WM_QUIT that arrives meanwhile
// is posted again for the main loop.
void runSplash(const ProjectSettings& settings, HINSTANCE instance, HWND mainWindow, FormBase* mainForm);

} // namespace tarn
