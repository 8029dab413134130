// The operations the movie calls on its form (FormBase): alpha, position and
// size, title, visibility and window state, frame styles, size limits, file
// drops, the status bar, the modal run, closing, and the player's control
// operations (frames, variables, base, scale and alignment).
//
// Numbers come as text and are read as readInteger reads them (bridge/
// formats.h). An operation on a form whose window or player is gone does
// nothing and answers empty, zero or false.
#include "forms/win32/form.h"

#include <commctrl.h>

#include <vector>

#include "base/win32/wide.h"
#include "bridge/bridge.h"
#include "bridge/formats.h"
#include "forms/form_styles.h"
#include "forms/win32/form_internal.h"
#include "player/win32/host_messages.h"

namespace tarn {

namespace {

using namespace player;
using namespace form_flags;
using form_internal::application;

// getTitle answers at most this many characters.
constexpr int kTitleChars = 2048;
// Child-window id of the status bar.
constexpr UINT kStatusBarId = 100;

// Monitors are enumerated once per process, for the first form that asks.
bool g_monitorsEnumerated = false;

// Every numeric operation here reads its text through this.
int readNumber(std::u16string_view text)
{
    return readInteger(text);
}

// Records start at E_FAIL, so a message the player does not answer reads as failure here.
bool notNegative(HRESULT result)
{
    return result >= 0;
}

} // namespace

// --- Alpha

bool Form::setAlphaValue(int32_t value)
{
    // A transparent form's alpha lives in the player: the clamped value is sent there, true is
    // answered even with no player, and alpha_ is not touched.
    if (transparent()) {
        OpacityInRecord record {static_cast<BYTE>(clampAlpha(value))};
        if (player_)
            ::SendMessageW(player_.get(), PHM_SET_OPACITY, 0, reinterpret_cast<LPARAM>(&record));
        return true;
    }
    HWND window = window_.get();
    if (!window)
        return false;
    // The layered style is added once so the alpha can take effect; alpha_ is stored only after
    // SetLayeredWindowAttributes succeeds, so getAlpha keeps the last value that took.
    const LONG_PTR ex = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
    if (!(ex & WS_EX_LAYERED))
        ::SetWindowLongPtrW(window, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    value = clampAlpha(value);
    if (!::SetLayeredWindowAttributes(window, 0, static_cast<BYTE>(value), LWA_ALPHA))
        return false;
    alpha_ = value;
    return true;
}

int32_t Form::getAlpha() const
{
    if (transparent()) {
        // The record starts at zero, so with no player or no answer the alpha reads 0.
        OpacityOutRecord record {0};
        if (player_)
            ::SendMessageW(player_.get(), PHM_GET_OPACITY, 0, reinterpret_cast<LPARAM>(&record));
        return static_cast<int32_t>(record.opacity);
    }
    return alpha_;
}

void Form::setAlpha(std::u16string_view text)
{
    setAlphaValue(readNumber(text));
}

// --- Window operations

RECT Form::windowRect() const
{
    // An empty rectangle when the window is gone, so x, y, width and height then answer 0.
    RECT r {};
    if (window_)
        ::GetWindowRect(window_.get(), &r);
    return r;
}

FormSizes Form::sizes() const
{
    RECT client {};
    ::GetClientRect(window_.get(), &client);
    const RECT outer = windowRect();
    return {client.right - client.left, client.bottom - client.top, outer.right - outer.left, outer.bottom - outer.top};
}

void Form::moveTo(int x, int y, int width, int height)
{
    if (window_)
        ::MoveWindow(window_.get(), x, y, width, height, TRUE);
}

int32_t Form::x() const
{
    return windowRect().left;
}
int32_t Form::y() const
{
    return windowRect().top;
}
int32_t Form::width() const
{
    const RECT r = windowRect();
    return r.right - r.left;
}
int32_t Form::height() const
{
    const RECT r = windowRect();
    return r.bottom - r.top;
}
// Each setter reads the other three values from the window and moves once; with no window moveTo
// does nothing.
void Form::setX(std::u16string_view v)
{
    moveTo(readNumber(v), y(), width(), height());
}
void Form::setY(std::u16string_view v)
{
    moveTo(x(), readNumber(v), width(), height());
}
void Form::setWidth(std::u16string_view v)
{
    moveTo(x(), y(), readNumber(v), height());
}
void Form::setHeight(std::u16string_view v)
{
    moveTo(x(), y(), width(), readNumber(v));
}

bool Form::isAlwaysOnTop() const
{
    return (styleFlags_ & kAlwaysOnTop) != 0;
}

void Form::setTitle(std::u16string_view title)
{
    if (window_)
        ::SetWindowTextW(window_.get(), win::wide(std::u16string(title)));
}

std::u16string Form::getTitle() const
{
    if (!window_)
        return {};
    // One more than kTitleChars leaves room for the terminator; a failed read or empty title gives
    // an empty string.
    std::wstring buffer(kTitleChars + 1, L'\0');
    const int n = ::GetWindowTextW(window_.get(), buffer.data(), kTitleChars + 1);
    buffer.resize(n > 0 ? size_t(n) : 0);
    return win::fromWide(buffer.c_str());
}

bool Form::isVisible() const
{
    return window_ && ::IsWindowVisible(window_.get());
}

void Form::setVisible(std::u16string_view text)
{
    // Only the exact text "false" hides; any other text, empty included, shows.
    if (text == u"false")
        hideWindows();
    else
        show();
}

void Form::hideWindows()
{
    if (window_)
        ::ShowWindow(window_.get(), SW_HIDE);
    if (player_)
        ::ShowWindow(player_.get(), SW_HIDE);
}

void Form::show()
{
    if (window_)
        ::ShowWindow(window_.get(), SW_SHOW);
    if (player_)
        ::ShowWindow(player_.get(), SW_SHOW);
    // A transparent player is invalidated so it repaints after being shown; the window is also
    // enabled, undoing any earlier disabling.
    if (transparent() && player_)
        ::InvalidateRect(player_.get(), nullptr, TRUE);
    if (window_)
        ::EnableWindow(window_.get(), TRUE);
}

std::u16string Form::windowState() const
{
    // With no window the style is 0 and the answer is "nor"; maximized is tested before minimized.
    const LONG_PTR style = window_ ? ::GetWindowLongPtrW(window_.get(), GWL_STYLE) : 0;
    if (style & WS_MAXIMIZE)
        return u"max";
    if (style & WS_MINIMIZE)
        return u"min";
    return u"nor";
}

void Form::maximize()
{
    if (!window_)
        return;
    ::ShowWindow(window_.get(), SW_SHOWMAXIMIZED);
    raiseSizeEvent(*this, SizeEvent::Maximize, sizes());
}

void Form::minimize()
{
    if (!window_)
        return;
    ::ShowWindow(window_.get(), SW_SHOWMINIMIZED);
    raiseSizeEvent(*this, SizeEvent::Minimize, sizes());
    // Only the main form (index 0) raises the application event too, after the size event; restore
    // does the same.
    if (index_ == 0)
        raiseAppMinimize(*this);
}

void Form::restore()
{
    if (!window_)
        return;
    ::ShowWindow(window_.get(), SW_RESTORE);
    raiseSizeEvent(*this, SizeEvent::Restore, sizes());
    if (index_ == 0)
        raiseAppRestore(*this);
}

void Form::focus()
{
    if (window_)
        ::SetFocus(window_.get());
}

namespace {

void changeStyle(HWND window, LONG_PTR bits, bool on)
{
    if (!window)
        return;
    // After setting or clearing the bits, the frame and children are redrawn so the caption
    // buttons change at once.
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    ::SetWindowLongPtrW(window, GWL_STYLE, on ? style | bits : style & ~bits);
    ::RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
}

} // namespace

void Form::setMaximizeBox(bool on)
{
    changeStyle(window_.get(), WS_MAXIMIZEBOX, on);
}
void Form::setMinimizeBox(bool on)
{
    changeStyle(window_.get(), WS_MINIMIZEBOX, on);
}
void Form::setSystemMenu(bool on)
{
    changeStyle(window_.get(), WS_SYSMENU, on);
}

void Form::setNoTitleBar(std::u16string_view text)
{
    HWND window = window_.get();
    if (!window)
        return;
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    // WS_CAPTION holds two bits; they are cleared only when both are set, and when nothing changes
    // the frame is not recomputed. SWP_FRAMECHANGED makes the non-client area follow the new
    // style.
    if (text == u"false")
        ::SetWindowLongPtrW(window, GWL_STYLE, style | WS_CAPTION);
    else if ((style & WS_CAPTION) == WS_CAPTION)
        ::SetWindowLongPtrW(window, GWL_STYLE, style & ~LONG_PTR(WS_CAPTION));
    else
        return;
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void Form::shake(std::u16string_view countText)
{
    if (!window_)
        return;
    // Blocks the calling thread: count 3 makes six moves of two pixels diagonally, 10 ms apart,
    // and the window ends where it began; a count of 0 or less only moves it back to its start.
    const RECT r = windowRect();
    const int w = r.right - r.left, h = r.bottom - r.top;
    for (int i = 0, count = readNumber(countText); i < count; ++i) {
        moveTo(r.left + 2, r.top + 2, w, h);
        ::Sleep(10);
        moveTo(r.left - 2, r.top - 2, w, h);
        ::Sleep(10);
    }
    moveTo(r.left, r.top, w, h);
}

namespace {

// Answering TRUE continues the enumeration.
BOOL CALLBACK addMonitor(HMONITOR, HDC, LPRECT rect, LPARAM list)
{
    reinterpret_cast<std::vector<RECT>*>(list)->push_back(*rect);
    return TRUE;
}

} // namespace

void Form::moveToMonitor(std::u16string_view indexText)
{
    // The process-wide flag lets the enumeration run once, filling monitors_ of the form that asks
    // first.
    if (!g_monitorsEnumerated) {
        g_monitorsEnumerated = true;
        ::EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&monitors_));
    }
    const int32_t target = readNumber(indexText);
    // A target or current index outside the list changes nothing.
    if (target < 0 || size_t(target) >= monitors_.size() || size_t(currentMonitor_) >= monitors_.size())
        return;
    const RECT r = windowRect();
    // Only the horizontal offset between left edges moves the window: with monitors at left 0 and
    // 1920, going from 0 to 1 takes x 100 to x 2020, top unchanged.
    const int shift = monitors_[size_t(target)].left - monitors_[size_t(currentMonitor_)].left;
    moveTo(r.left + shift, r.top, r.right - r.left, r.bottom - r.top);
    currentMonitor_ = target;
}

void Form::setSizeLimits(std::u16string_view maxWidth, std::u16string_view maxHeight, std::u16string_view minWidth,
                         std::u16string_view minHeight)
{
    // Each value is stored as read, with no check of minimum against maximum.
    sizeLimits_.maxWidth = readNumber(maxWidth);
    sizeLimits_.maxHeight = readNumber(maxHeight);
    sizeLimits_.minWidth = readNumber(minWidth);
    sizeLimits_.minHeight = readNumber(minHeight);
    sizeLimitsSet_ = true;
}

void Form::enableDrop()
{
    // A window accepting files receives WM_DROPFILES when files are dropped on it.
    if (window_)
        ::DragAcceptFiles(window_.get(), TRUE);
}
void Form::disableDrop()
{
    if (window_)
        ::DragAcceptFiles(window_.get(), FALSE);
}

// --- Status bar

void Form::showStatusBar()
{
    if (!window_)
        return;
    // The bar is created once and kept; only its first showing grows the window, later calls just
    // show it.
    if (!statusBarShown_) {
        if (!statusBar_) {
            // The status bar class is registered through InitCommonControlsEx before the window is
            // created.
            INITCOMMONCONTROLSEX controls {sizeof controls, ICC_BAR_CLASSES};
            ::InitCommonControlsEx(&controls);
            statusBar_.reset(::CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0,
                                               0, 0, 0, window_.get(), reinterpret_cast<HMENU>(UINT_PTR(kStatusBarId)),
                                               instance_, nullptr));
            if (!statusBar_)
                return;
        }
        statusBarShown_ = true;
        RECT bar {};
        ::GetWindowRect(statusBar_.get(), &bar);
        const RECT r = windowRect();
        // The window grows by the bar's height so the client area above it keeps its size; WM_SIZE
        // then lays the bar along the parent's new bottom.
        moveTo(r.left, r.top, r.right - r.left, r.bottom - r.top + (bar.bottom - bar.top));
        ::SendMessageW(statusBar_.get(), WM_SIZE, 0, 0);
    }
    ::ShowWindow(statusBar_.get(), SW_SHOW);
}

void Form::hideStatusBar()
{
    if (!statusBarShown_ || !statusBar_)
        return;
    RECT bar {};
    ::GetWindowRect(statusBar_.get(), &bar);
    // The height is read before destroying; statusBar_ is emptied first, then the window shrinks
    // by that height.
    win::WindowHandle destroyed = std::move(statusBar_);
    statusBarShown_ = false;
    destroyed.reset();
    const RECT r = windowRect();
    moveTo(r.left, r.top, r.right - r.left, r.bottom - r.top - (bar.bottom - bar.top));
}

void Form::setStatusText(std::u16string_view text)
{
    // Does nothing unless the bar is shown; the text goes to part 0.
    if (!statusBarShown_ || !statusBar_)
        return;
    const std::u16string value(text);
    ::SendMessageW(statusBar_.get(), SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(win::wide(value)));
}

// --- Modal run

std::u16string Form::showModal()
{
    if (!window_)
        return {};
    modal_ = true;
    FormApplication& app = application();
    // The result is cleared so an earlier run's result is not answered.
    app.clearModalResult();
    show();
    struct Other {
        HWND window;
        bool enabled;
    };
    // Every other live form window is disabled, noting whether it was enabled before.
    std::vector<Other> others;
    for (HWND w : app.formWindows()) {
        if (w == window_.get() || !::IsWindow(w))
            continue;
        others.push_back({w, ::IsWindowEnabled(w) != FALSE});
        ::EnableWindow(w, FALSE);
    }
    MSG msg;
    // The loop dispatches all of this thread's messages until the form's window is hidden or gone.
    while (window_ && ::IsWindowVisible(window_.get())) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        // GetMessage answers 0 for WM_QUIT, having taken it off the queue, and -1 on error; either
        // ends the modal loop.
        if (got == 0 || got == -1) {
            // The application is ending: leave the quit for its own loop.
            if (got == 0)
                ::PostQuitMessage(int(msg.wParam));
            break;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    for (const Other& o : others)
        if (::IsWindow(o.window))
            ::EnableWindow(o.window, TRUE);
    // This pass leaves each window in the enabled state it had before the run.
    for (const Other& o : others)
        if (::IsWindow(o.window))
            ::EnableWindow(o.window, o.enabled);
    modal_ = false;
    return app.modalResult();
}

// --- Closing

void Form::close()
{
    // A secondary form is taken down at once: hidden, its movie stopped, its player released and,
    // if registered, unregistered from the bridge by its index.
    if (index_ != 0) {
        if (window_)
            ::ShowWindow(window_.get(), SW_HIDE);
        stopMovie();
        releasePlayer();
        if (registered_)
            Bridge::instance().unregisterForm(index_);
        registered_ = false;
        return;
    }
    // The main form with fade-out only raises the request; the fade thread hides it and sets
    // closed_ once the fade-out ends.
    if (fadeOut_) {
        fadeOutRequested_ = true;
        return;
    }
    closed_ = true;
    if (window_)
        ::ShowWindow(window_.get(), SW_HIDE);
}

void Form::stopMovie()
{
    if (!player_)
        return;
    // The result starts at E_FAIL and is not read.
    NoArgumentRecord record {E_FAIL};
    ::SendMessageW(player_.get(), PHM_STOP, 0, reinterpret_cast<LPARAM>(&record));
}

// Alt+F4 in the form or its player: an exit request for the movie while
// close events are on, else a close when the form allows it.
void Form::altF4()
{
    if (closeEventsEnabled_)
        raiseAppExit(*this);
    else if (altF4Closes_)
        close();
}

void Form::hideOrClose()
{
    // Escape only hides a secondary form but closes the main one, which may fade out first.
    if (index_ != 0) {
        if (window_)
            ::ShowWindow(window_.get(), SW_HIDE);
        return;
    }
    close();
}

// --- The player's control operations

void Form::gotoFrame(std::u16string_view frame)
{
    if (!player_)
        return;
    // The frame goes as read; the result is not checked.
    NumberRecord record {readNumber(frame), E_FAIL};
    ::SendMessageW(player_.get(), PHM_GOTOFRAME, 0, reinterpret_cast<LPARAM>(&record));
}

void Form::gotoLabel(std::u16string_view label)
{
    if (!player_)
        return;
    const std::wstring text = win::wide(std::u16string(label));
    TargetTextRecord<wchar_t> record {L"/", 0, text.c_str(), 0, E_FAIL};
    ::SendMessageW(player_.get(), PHM_TGOTOLABEL_W, 0, reinterpret_cast<LPARAM>(&record));
}

bool Form::setVariableChecked(std::u16string_view name, std::u16string_view value)
{
    if (!player_)
        return false;
    const std::wstring n = win::wide(std::u16string(name)), v = win::wide(std::u16string(value));
    // The name goes as the target and the value as the text; the result written back decides the
    // answer.
    TargetTextRecord<wchar_t> record {n.c_str(), 0, v.c_str(), 0, E_FAIL};
    ::SendMessageW(player_.get(), PHM_SETVARIABLE_W, 0, reinterpret_cast<LPARAM>(&record));
    return notNegative(record.result);
}

void Form::setVariable(std::u16string_view name, std::u16string_view value)
{
    setVariableChecked(name, value);
}

std::u16string Form::getVariable(std::u16string_view name)
{
    if (!player_)
        return {};
    const std::wstring n = win::wide(std::u16string(name));
    // The first message, with no buffer, asks only for the length; a length of 0 answers empty.
    // The second fills a buffer of that length and its result is checked.
    TargetTextOutRecord<wchar_t> ask {n.c_str(), 0, nullptr, 0, E_FAIL};
    ::SendMessageW(player_.get(), PHM_GETVARIABLE_W, 0, reinterpret_cast<LPARAM>(&ask));
    if (ask.length == 0)
        return {};
    std::wstring buffer(ask.length, L'\0');
    TargetTextOutRecord<wchar_t> read {n.c_str(), 0, buffer.data(), ask.length, E_FAIL};
    ::SendMessageW(player_.get(), PHM_GETVARIABLE_W, 0, reinterpret_cast<LPARAM>(&read));
    if (!notNegative(read.result))
        return {};
    // The text is read up to the first null in the buffer.
    return win::fromWide(buffer.c_str());
}

bool Form::loadMovie(int32_t layer, std::u16string_view url)
{
    if (!player_)
        return false;
    const std::wstring u = win::wide(std::u16string(url));
    LoadMovieRecord record {layer, u.c_str(), 0, E_FAIL};
    ::SendMessageW(player_.get(), PHM_LOADMOVIE_W, 0, reinterpret_cast<LPARAM>(&record));
    return notNegative(record.result);
}

bool Form::setBaseChecked(std::u16string_view base)
{
    // False with no player, otherwise putText's answer.
    return player_ && putText(player_.get(), PHM_PUT_BASE_W, win::wide(std::u16string(base)));
}

void Form::setBase(std::u16string_view base)
{
    setBaseChecked(base);
}

void Form::setBgColor(std::u16string_view colour)
{
    if (player_)
        putText(player_.get(), PHM_PUT_BGCOLOR_W, win::wide(std::u16string(colour)));
}

bool Form::setScaleMode(int32_t mode)
{
    if (!player_)
        return false;
    // The mode goes as given, with no range check here.
    NumberRecord record {mode, E_FAIL};
    ::SendMessageW(player_.get(), PHM_PUT_SCALEMODE, 0, reinterpret_cast<LPARAM>(&record));
    return notNegative(record.result);
}

bool Form::setAlignMode(int32_t mode)
{
    if (!player_)
        return false;
    NumberRecord record {mode, E_FAIL};
    ::SendMessageW(player_.get(), PHM_PUT_ALIGNMODE, 0, reinterpret_cast<LPARAM>(&record));
    return notNegative(record.result);
}

// --- The application's tray icon

void Form::removeTrayIcon()
{
    application().removeTrayIcon();
}

void Form::setTrayIcon(std::u16string_view iconPath)
{
    application().setTrayIcon(iconPath);
}

void Form::showTrayIcon()
{
    application().showTrayIcon();
}

void Form::setTrayTooltip(std::u16string_view text)
{
    application().setTrayTip(text);
}

void Form::showTrayBalloon(std::u16string_view title, std::u16string_view text, std::u16string_view iconKind,
                           std::u16string_view timeout, std::u16string_view callback)
{
    // A zero or negative timeout reaches the application as 0.
    const int32_t ms = readInteger(timeout);
    application().showTrayBalloon(title, text, iconKind, ms > 0 ? uint32_t(ms) : 0, callback);
}

} // namespace tarn
