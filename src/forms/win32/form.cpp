#include "forms/win32/form.h"

#include <commctrl.h>
#include <mmsystem.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "base/win32/wide.h"
#include "bridge/bridge.h"
#include "bridge/formats.h"
#include "bridge/transport.h"
#include "forms/form_styles.h"
#include "player/win32/host_messages.h"
#include "player/win32/player_host.h"
#include "player/win32/player_library.h"

namespace tarn {

static_assert(window_style::kPopup == WS_POPUP && window_style::kChild == WS_CHILD &&
              window_style::kMinimize == WS_MINIMIZE && window_style::kVisible == WS_VISIBLE &&
              window_style::kClipChildren == WS_CLIPCHILDREN && window_style::kMaximize == WS_MAXIMIZE &&
              window_style::kCaption == WS_CAPTION && window_style::kBorder == WS_BORDER &&
              window_style::kDialogFrame == WS_DLGFRAME && window_style::kSystemMenu == WS_SYSMENU &&
              window_style::kThickFrame == WS_THICKFRAME && window_style::kMinimizeBox == WS_MINIMIZEBOX &&
              window_style::kMaximizeBox == WS_MAXIMIZEBOX && window_style::kExToolWindow == WS_EX_TOOLWINDOW &&
              window_style::kExLayered == WS_EX_LAYERED);

namespace {

using namespace player;
using namespace form_flags;

constexpr DWORD kFadePassMs = 10;
constexpr DWORD kFadeStopWaitMs = 10000;
constexpr int kTitleChars = 2048;
constexpr int kDroppedPathChars = 1024;
constexpr UINT kStatusBarId = 100;
constexpr UINT kTrayNotification = WM_USER + 1;

FormApplication& application(FormApplication* set = nullptr, bool replace = false)
{
    static FormApplication none;
    static FormApplication* current = &none;
    if (replace)
        current = set ? set : &none;
    return *current;
}

// Player host window → its form; main thread only.
std::map<HWND, Form*>& playerRegistry()
{
    static std::map<HWND, Form*> registry;
    return registry;
}

// Monitors are enumerated once per process, for the first form that asks.
bool g_monitorsEnumerated = false;

int readNumber(std::u16string_view text)
{
    return readInteger(text);
}

void debugOutput(const wchar_t* text)
{
    ::OutputDebugStringW(text);
}

bool notNegative(HRESULT result)
{
    return result >= 0;
}

void appendEscaped(std::u16string& out, std::u16string_view text)
{
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    for (char16_t c : text) {
        if (c == u'%' || c == u'&' || c == u'=' || c == u'+') {
            out += u'%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
    }
}

} // namespace

std::u16string flashVarsText(const ProjectSettings& settings)
{
    std::u16string text;
    for (const auto& [name, value] : settings.variables) {
        if (!text.empty())
            text += u'&';
        appendEscaped(text, name);
        text += u'=';
        appendEscaped(text, value.getText());
    }
    return text;
}

std::u16string withFormIndex(const std::u16string& flashVars, int32_t index)
{
    std::u16string text = flashVars;
    if (!text.empty())
        text += u'&';
    text += kFormIndexVariable;
    text += u'=';
    for (char c : std::to_string(index))
        text += static_cast<char16_t>(c);
    return text;
}
// --- Construction and destruction

Form::Form(int32_t index, HWND owner, HINSTANCE instance, int runMode, PlayerLibrary& library)
    : index_(index)
    , owner_(owner)
    , instance_(instance)
    , runMode_(runMode)
    , library_(library)
    , screensaverParent_(reinterpret_cast<HWND>(static_cast<INT_PTR>(runMode)))
{
}

Form::~Form()
{
    stopFadeThread();
    if (registered_)
        Bridge::instance().unregisterForm(index_);
    registered_ = false;
    releasePlayer();
    window_.reset();
}

void Form::setApplication(FormApplication* app)
{
    application(app, true);
}

void Form::releasePlayer()
{
    if (!player_)
        return;
    HWND player = std::exchange(player_, nullptr);
    playerRegistry().erase(player);
    if (previousPlayerProc_ && ::IsWindow(player))
        ::SetWindowLongPtrW(player, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousPlayerProc_));
    previousPlayerProc_ = nullptr;
    if (::IsWindow(player))
        ::DestroyWindow(player);
}

// --- The fade thread

bool Form::startFadeThread()
{
    if (fadeThread_)
        return true;
    wchar_t name[64];
    std::swprintf(name, 64, L"FormThreadQuitEvent:%x", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(this)));
    fadeQuitEvent_.reset(::CreateEventW(nullptr, TRUE, FALSE, name));
    if (!fadeQuitEvent_)
        return false;
    DWORD id = 0;
    fadeThread_.reset(::CreateThread(nullptr, 0, &Form::fadeThread, this, 0, &id));
    if (!fadeThread_)
        fadeQuitEvent_.reset();
    return bool(fadeThread_);
}

// The fade thread may be waiting on a message sent to this thread's windows
// (hiding them, changing their alpha), so the wait keeps answering sent
// messages rather than blocking for the full timeout.
void Form::stopFadeThread()
{
    if (!fadeThread_)
        return;
    ::SetEvent(fadeQuitEvent_.get());
    HANDLE thread = fadeThread_.get();
    const DWORD start = ::GetTickCount();
    for (;;) {
        const DWORD waited = ::GetTickCount() - start;
        if (waited >= kFadeStopWaitMs)
            break;
        const DWORD r = ::MsgWaitForMultipleObjects(1, &thread, FALSE, kFadeStopWaitMs - waited, QS_SENDMESSAGE);
        if (r == WAIT_OBJECT_0 + 1) {
            MSG msg;
            ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            continue;
        }
        break;
    }
    if (::WaitForSingleObject(thread, 0) != WAIT_OBJECT_0) {
        DWORD code = 0;
        ::GetExitCodeThread(thread, &code);
        ::TerminateThread(thread, code);
    }
    fadeThread_.reset();
    fadeQuitEvent_.reset();
}

DWORD WINAPI Form::fadeThread(void* form)
{
    static_cast<Form*>(form)->runFades();
    return 0;
}

void Form::runFades()
{
    FadeTimeline timeline;
    while (::WaitForSingleObject(fadeQuitEvent_.get(), kFadePassMs) == WAIT_TIMEOUT) {
        FadeSettings settings;
        settings.movieReady = movieReady_;
        settings.fadeIn = fadeIn_;
        settings.fadeOut = fadeOut_;
        settings.fadeOutRequested = fadeOutRequested_;
        settings.stepMs = fadeStepMs_;
        settings.targetAlpha = targetAlpha_;
        int32_t current = currentAlpha_;
        const bool wasDone = timeline.fadeOutDone();
        const FadeAction action = timeline.pass(::timeGetTime(), settings, current);
        currentAlpha_ = current;
        if (action.hide) {
            ::ShowWindow(window_.get(), SW_HIDE);
            if (player_)
                ::ShowWindow(player_, SW_HIDE);
        }
        if (action.apply)
            setAlphaValue(action.alpha);
        if (!wasDone && timeline.fadeOutDone() && index_ == 0) {
            closed_ = true;
            // The application's loop looks at the flag after each message it
            // takes; hiding sent messages only, which it does not see.
            ::PostMessageW(window_.get(), WM_NULL, 0, 0);
        }
    }
}

// --- Creation

bool Form::create(const FormDefinition& definition, const std::u16string& runFolder, const std::u16string& flashVars)
{
    if (window_)
        return false;
    if (!startFadeThread())
        return false;
    setName(definition.name);

    const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
    const FormPlacement place = placementFor(definition, screenWidth, screenHeight);

    styleFlags_ = styleFlagsFor(definition);
    escapeCloses_ = definition.escapeCloses;
    altF4Closes_ = definition.altF4Closes;
    if (definition.fixedMovieSize) {
        fixedMovieWidth_ = definition.fixedMovieWidth;
        fixedMovieHeight_ = definition.fixedMovieHeight;
        fixedBackground_ = definition.fixedBackground;
    }
    setTransparent(definition.windowMode == 3);
    const bool fades = (styleFlags_ & kAlphaWindow) || transparent();
    fadeIn_ = fades && definition.fadeIn == 1;
    fadeOut_ = fades && definition.fadeOut == 1;
    fadeStepMs_ = 10;
    targetAlpha_ = definition.alpha;
    leftButtonMode_ = definition.leftButtonMode;
    middleButtonMode_ = definition.middleButtonMode;
    rightButtonMode_ = definition.rightButtonMode;

    HWND owner = owner_;
    const bool created = transparent()
                             ? createTransparentWindow(definition, place.x, place.y, place.width, place.height, owner)
                             : createOrdinaryWindow(definition, place.x, place.y, place.width, place.height, owner);
    if (!created)
        return false;
    subclassPlayer();

    // The movie may call the program as soon as it starts.
    if (!Bridge::instance().registerForm(index_, this))
        return false;
    registered_ = true;

    windowCreated_ = true;
    ContextMenuRecord contextMenu {1};
    ::SendMessageW(player_, PHM_ENABLE_CONTEXT_MENU, 0, reinterpret_cast<LPARAM>(&contextMenu));
    ::SetWindowTextW(window_.get(), win::wide(definition.title));
    title_ = definition.title;

    // A movie of version 9 and later is loaded without the bootstrap, which
    // would tell it its form; it learns it from its FlashVars instead.
    std::u16string variables = flashVars;
    if (definition.movieVersion() >= 9)
        variables = withFormIndex(flashVars, index_);
    if (!variables.empty() && !putText(player_, PHM_PUT_FLASHVARS_W, win::wide(variables)))
        return false;
    if (!loadMovie(definition, runFolder))
        return false;
    movieReady_ = true;

    if (index_ == 0)
        ::SetFocus(player_);
    return true;
}

bool Form::createOrdinaryWindow(const FormDefinition& definition, int x, int y, int width, int height, HWND owner)
{
    const WindowStyles styles = windowStylesFor(styleFlags_, definition.hideTitleBar);
    DWORD style = styles.style;
    DWORD exStyle = styles.exStyle;
    int outerWidth = 0, outerHeight = 0;
    const bool screensaverChild = index_ == 0 && screensaverParent_ && application().screensaverMode();
    if (screensaverChild) {
        RECT client {};
        ::GetClientRect(screensaverParent_, &client);
        owner = screensaverParent_;
        x = y = 0;
        outerWidth = client.right;
        outerHeight = client.bottom;
        style = WS_CHILD | WS_VISIBLE;
        exStyle = 0;
        embeddedPreview_ =
            client.right != ::GetSystemMetrics(SM_CXSCREEN) || client.bottom != ::GetSystemMetrics(SM_CYSCREEN);
    } else if (index_ == 0 && application().kioskMode()) {
        x = y = 0;
        outerWidth = ::GetSystemMetrics(SM_CXSCREEN);
        outerHeight = ::GetSystemMetrics(SM_CYSCREEN);
        style = WS_POPUP | WS_VISIBLE;
        exStyle = 0;
    } else {
        RECT outer {x, y, x + width, y + height};
        ::AdjustWindowRectEx(&outer, style, FALSE, exStyle);
        outerWidth = outer.right - outer.left;
        outerHeight = outer.bottom - outer.top;
    }
    if (index_ == 0)
        application().showSplash();

    window_.reset(::CreateWindowExW(exStyle, kFormWindowClass, L"", style | WS_CLIPCHILDREN, x, y, outerWidth,
                                    outerHeight, owner, nullptr, instance_, this));
    if (!window_)
        return false;
    if (styleFlags_ & kVisible) {
        if (styleFlags_ & kStartMaximized)
            ::ShowWindow(window_.get(), SW_SHOWMAXIMIZED);
        else if (styleFlags_ & kStartMinimized)
            ::ShowWindow(window_.get(), SW_SHOWMINIMIZED);
    }
    if (styleFlags_ & kAlphaWindow) {
        const int32_t start = fadeIn_ ? 0 : int32_t(targetAlpha_);
        setAlphaValue(start);
        currentAlpha_ = start;
    }
    // A shaped window's outline comes with the shapes; until then it stays
    // rectangular.
    ::UpdateWindow(window_.get());
    if (styleFlags_ & kAlwaysOnTop)
        ::SetWindowPos(window_.get(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    RECT client {};
    ::GetClientRect(window_.get(), &client);
    // The control always runs windowless: the host paints it, so forms can
    // turn transparent or layered without a second kind of player. An ordinary
    // form's movie is painted opaque.
    int px = 0, py = 0, pw = client.right, ph = client.bottom;
    if (styleFlags_ & kFixedMovieSize) {
        px = client.right / 2 - fixedMovieWidth_ / 2;
        py = client.bottom / 2 - fixedMovieHeight_ / 2;
        pw = fixedMovieWidth_;
        ph = fixedMovieHeight_;
    }
    player_ = library_.createWindow(0, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | PHS_TRANSPARENT, px, py, pw, ph,
                                    window_.get(), nullptr, instance_, nullptr);
    if (!player_)
        return false;
    PlayerHost_PutWMode(player_, L"opaque");
    return true;
}

bool Form::createTransparentWindow(const FormDefinition&, int x, int y, int width, int height, HWND owner)
{
    if (!PlayerHost_IsTransparentAvailable())
        return false;
    window_.reset(::CreateWindowExW(WS_EX_LAYERED, kFormWindowClass, L"", WS_VISIBLE | WS_SYSMENU, x, y, width, height,
                                    owner, nullptr, instance_, this));
    if (!window_)
        return false;
    const LONG_PTR ex = ::GetWindowLongPtrW(window_.get(), GWL_EXSTYLE);
    if (!(ex & WS_EX_LAYERED))
        ::SetWindowLongPtrW(window_.get(), GWL_EXSTYLE, ex | WS_EX_LAYERED);
    ::SetLayeredWindowAttributes(window_.get(), 0, 0, LWA_ALPHA);

    player_ = library_.createWindow(WS_EX_LAYERED, L"", WS_POPUP | PHS_TRANSPARENT, x, y, width, height, window_.get(),
                                    nullptr, instance_, nullptr);
    if (!player_)
        return false;
    if (index_ == 0)
        application().showSplash();
    ::UpdateWindow(player_);
    int show = SW_HIDE;
    if (styleFlags_ & kVisible)
        show = (styleFlags_ & kStartMinimized) ? SW_MINIMIZE : (styleFlags_ & kStartMaximized) ? SW_MAXIMIZE : SW_SHOW;
    ::ShowWindow(player_, show);
    if (styleFlags_ & kAlwaysOnTop)
        ::SetWindowPos(player_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    targetAlpha_ = clampAlpha(targetAlpha_);
    setAlphaValue(targetAlpha_);
    const int32_t start = fadeIn_ ? 0 : int32_t(targetAlpha_);
    setAlphaValue(start);
    currentAlpha_ = start;
    ::SetFocus(window_.get());
    return true;
}

void Form::subclassPlayer()
{
    playerRegistry()[player_] = this;
    previousPlayerProc_ = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(player_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Form::playerProcedure)));
}

// --- Alpha

bool Form::setAlphaValue(int32_t value)
{
    if (transparent()) {
        OpacityInRecord record {static_cast<BYTE>(clampAlpha(value))};
        if (player_)
            ::SendMessageW(player_, PHM_SET_OPACITY, 0, reinterpret_cast<LPARAM>(&record));
        return true;
    }
    HWND window = window_.get();
    if (!window)
        return false;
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
        OpacityOutRecord record {0};
        if (player_)
            ::SendMessageW(player_, PHM_GET_OPACITY, 0, reinterpret_cast<LPARAM>(&record));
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
        ::ShowWindow(player_, SW_HIDE);
}

void Form::show()
{
    if (window_)
        ::ShowWindow(window_.get(), SW_SHOW);
    if (player_)
        ::ShowWindow(player_, SW_SHOW);
    if (transparent() && player_)
        ::InvalidateRect(player_, nullptr, TRUE);
    if (window_)
        ::EnableWindow(window_.get(), TRUE);
}

std::u16string Form::windowState() const
{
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

BOOL CALLBACK addMonitor(HMONITOR, HDC, LPRECT rect, LPARAM list)
{
    reinterpret_cast<std::vector<RECT>*>(list)->push_back(*rect);
    return TRUE;
}

} // namespace

void Form::moveToMonitor(std::u16string_view indexText)
{
    if (!g_monitorsEnumerated) {
        g_monitorsEnumerated = true;
        ::EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&monitors_));
    }
    const int32_t target = readNumber(indexText);
    if (target < 0 || size_t(target) >= monitors_.size() || size_t(currentMonitor_) >= monitors_.size())
        return;
    const RECT r = windowRect();
    const int shift = monitors_[size_t(target)].left - monitors_[size_t(currentMonitor_)].left;
    moveTo(r.left + shift, r.top, r.right - r.left, r.bottom - r.top);
    currentMonitor_ = target;
}

void Form::setSizeLimits(std::u16string_view maxWidth, std::u16string_view maxHeight, std::u16string_view minWidth,
                         std::u16string_view minHeight)
{
    maxWidth_ = readNumber(maxWidth);
    maxHeight_ = readNumber(maxHeight);
    minWidth_ = readNumber(minWidth);
    minHeight_ = readNumber(minHeight);
    sizeLimitsSet_ = true;
}

void Form::enableDrop()
{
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
    if (!statusBarShown_) {
        if (!statusBar_) {
            INITCOMMONCONTROLSEX controls {sizeof controls, ICC_BAR_CLASSES};
            ::InitCommonControlsEx(&controls);
            statusBar_ =
                ::CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
                                  window_.get(), reinterpret_cast<HMENU>(UINT_PTR(kStatusBarId)), instance_, nullptr);
            if (!statusBar_)
                return;
        }
        statusBarShown_ = true;
        RECT bar {};
        ::GetWindowRect(statusBar_, &bar);
        const RECT r = windowRect();
        moveTo(r.left, r.top, r.right - r.left, r.bottom - r.top + (bar.bottom - bar.top));
        ::SendMessageW(statusBar_, WM_SIZE, 0, 0);
    }
    ::ShowWindow(statusBar_, SW_SHOW);
}

void Form::hideStatusBar()
{
    if (!statusBarShown_ || !statusBar_)
        return;
    RECT bar {};
    ::GetWindowRect(statusBar_, &bar);
    HWND destroyed = std::exchange(statusBar_, nullptr);
    statusBarShown_ = false;
    ::DestroyWindow(destroyed);
    const RECT r = windowRect();
    moveTo(r.left, r.top, r.right - r.left, r.bottom - r.top - (bar.bottom - bar.top));
}

void Form::setStatusText(std::u16string_view text)
{
    if (!statusBarShown_ || !statusBar_)
        return;
    const std::u16string value(text);
    ::SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(win::wide(value)));
}

// --- Dragging

void Form::startDrag()
{
    debugOutput(L"startDrag\n");
    dragging_ = true;
    dragEnabled_ = true;
    if (transparent() && player_)
        ::SetCapture(player_);
}

void Form::stopDrag()
{
    debugOutput(L"stopDrag\n");
    dragging_ = false;
    dragEnabled_ = false;
    if (transparent())
        ::ReleaseCapture();
}

namespace {

int32_t buttonModeFrom(std::u16string_view text, int32_t current)
{
    if (text == u"send")
        return 0;
    if (text == u"ignore")
        return 1;
    if (text == u"drag")
        return 2;
    return current;
}

} // namespace

void Form::setLeftButtonMode(std::u16string_view mode)
{
    leftButtonMode_ = buttonModeFrom(mode, leftButtonMode_);
}
void Form::setMiddleButtonMode(std::u16string_view mode)
{
    middleButtonMode_ = buttonModeFrom(mode, middleButtonMode_);
}
void Form::setRightButtonMode(std::u16string_view mode)
{
    rightButtonMode_ = buttonModeFrom(mode, rightButtonMode_);
}

// --- Modal run

std::u16string Form::showModal()
{
    if (!window_)
        return {};
    modal_ = true;
    FormApplication& app = application();
    app.clearModalResult();
    show();
    struct Other {
        HWND window;
        bool enabled;
    };
    std::vector<Other> others;
    for (HWND w : app.formWindows()) {
        if (w == window_.get() || !::IsWindow(w))
            continue;
        others.push_back({w, ::IsWindowEnabled(w) != FALSE});
        ::EnableWindow(w, FALSE);
    }
    MSG msg;
    while (window_ && ::IsWindowVisible(window_.get())) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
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
    for (const Other& o : others)
        if (::IsWindow(o.window))
            ::EnableWindow(o.window, o.enabled);
    modal_ = false;
    return app.modalResult();
}

// --- Closing

void Form::close()
{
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
    NoArgumentRecord record {E_FAIL};
    ::SendMessageW(player_, PHM_STOP, 0, reinterpret_cast<LPARAM>(&record));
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
    NumberRecord record {readNumber(frame), E_FAIL};
    ::SendMessageW(player_, PHM_GOTOFRAME, 0, reinterpret_cast<LPARAM>(&record));
}

void Form::gotoLabel(std::u16string_view label)
{
    if (!player_)
        return;
    const std::wstring text = win::wide(std::u16string(label));
    TargetTextRecord<wchar_t> record {L"/", 0, text.c_str(), 0, E_FAIL};
    ::SendMessageW(player_, PHM_TGOTOLABEL_W, 0, reinterpret_cast<LPARAM>(&record));
}

bool Form::setVariableChecked(std::u16string_view name, std::u16string_view value)
{
    if (!player_)
        return false;
    const std::wstring n = win::wide(std::u16string(name)), v = win::wide(std::u16string(value));
    TargetTextRecord<wchar_t> record {n.c_str(), 0, v.c_str(), 0, E_FAIL};
    ::SendMessageW(player_, PHM_SETVARIABLE_W, 0, reinterpret_cast<LPARAM>(&record));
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
    TargetTextOutRecord<wchar_t> ask {n.c_str(), 0, nullptr, 0, E_FAIL};
    ::SendMessageW(player_, PHM_GETVARIABLE_W, 0, reinterpret_cast<LPARAM>(&ask));
    if (ask.length == 0)
        return {};
    std::wstring buffer(ask.length, L'\0');
    TargetTextOutRecord<wchar_t> read {n.c_str(), 0, buffer.data(), ask.length, E_FAIL};
    ::SendMessageW(player_, PHM_GETVARIABLE_W, 0, reinterpret_cast<LPARAM>(&read));
    if (!notNegative(read.result))
        return {};
    return win::fromWide(buffer.c_str());
}

bool Form::loadMovie(int32_t layer, std::u16string_view url)
{
    if (!player_)
        return false;
    const std::wstring u = win::wide(std::u16string(url));
    LoadMovieRecord record {layer, u.c_str(), 0, E_FAIL};
    ::SendMessageW(player_, PHM_LOADMOVIE_W, 0, reinterpret_cast<LPARAM>(&record));
    return notNegative(record.result);
}

bool Form::setBaseChecked(std::u16string_view base)
{
    return player_ && putText(player_, PHM_PUT_BASE_W, win::wide(std::u16string(base)));
}

void Form::setBase(std::u16string_view base)
{
    setBaseChecked(base);
}

void Form::setBgColor(std::u16string_view colour)
{
    if (player_)
        putText(player_, PHM_PUT_BGCOLOR_W, win::wide(std::u16string(colour)));
}

bool Form::setScaleMode(int32_t mode)
{
    if (!player_)
        return false;
    NumberRecord record {mode, E_FAIL};
    ::SendMessageW(player_, PHM_PUT_SCALEMODE, 0, reinterpret_cast<LPARAM>(&record));
    return notNegative(record.result);
}

bool Form::setAlignMode(int32_t mode)
{
    if (!player_)
        return false;
    NumberRecord record {mode, E_FAIL};
    ::SendMessageW(player_, PHM_PUT_ALIGNMODE, 0, reinterpret_cast<LPARAM>(&record));
    return notNegative(record.result);
}

// --- The window procedure

LRESULT CALLBACK Form::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* form = static_cast<Form*>(create->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<Form*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form)
        return ::DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // Destroyed from outside: the handle is no longer the form's to destroy,
        // nor the player and status bar that went with it.
        if (form->window_.get() == window)
            (void)form->window_.release();
        if (form->player_) {
            playerRegistry().erase(form->player_);
            form->player_ = nullptr;
            form->previousPlayerProc_ = nullptr;
        }
        form->statusBar_ = nullptr;
        form->statusBarShown_ = false;
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    return form->handle(window, message, wParam, lParam);
}

bool Form::isPlayerOrControl(HWND other) const
{
    return other && player_ && (other == player_ || other == PlayerHost_GetControlWindow(player_));
}

LRESULT Form::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        // The main form's end is the bridge's: no module or extension library
        // may be reached from the forms still being taken down.
        if (index_ == 0)
            Bridge::instance().unloadAll();
        break;
    case WM_MOVE:
    case WM_MOVING: {
        RECT r {};
        ::GetWindowRect(window, &r);
        if (transparent() && player_)
            ::SendMessageW(player_, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
        raiseReposition(*this, r.left, r.top);
        break;
    }
    case WM_SIZE:
        return onSize(window, wParam);
    case WM_SETFOCUS:
        raiseFocusChange(*this, true);
        return 0;
    case WM_KILLFOCUS:
        if (!isPlayerOrControl(reinterpret_cast<HWND>(wParam)))
            raiseFocusChange(*this, false);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(window, &paint);
        if ((styleFlags_ & kFixedMovieSize) && windowCreated_) {
            RECT client {};
            ::GetClientRect(window, &client);
            win::GdiObject brush(::CreateSolidBrush(fixedBackground_));
            win::SelectObjectScope brushIn(dc, brush.get());
            ::Rectangle(dc, client.left, client.top, client.right, client.bottom);
        }
        if ((styleFlags_ & kShaped) && movieReady_ && shapeBitmap_) {
            BITMAP info {};
            ::GetObjectW(shapeBitmap_.get(), sizeof info, &info);
            win::DcHandle source(::CreateCompatibleDC(dc));
            win::SelectObjectScope bitmapIn(source.get(), shapeBitmap_.get());
            ::BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, source.get(), 0, 0, SRCCOPY);
        }
        ::EndPaint(window, &paint);
        return 0;
    }
    case WM_CLOSE:
        if (closeEventsEnabled_ && closeFromSystemMenu_) {
            if (index_ != 0) {
                stopMovie();
            } else {
                raiseAppExit(*this);
            }
            raiseFormClose(*this);
        } else if (index_ != 0) {
            hideWindows();
        } else {
            hideOrClose();
        }
        closeFromSystemMenu_ = false;
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_ACTIVATEAPP:
        raiseAppFocusChange(*this, wParam == TRUE);
        break;
    case WM_GETMINMAXINFO:
        if (sizeLimitsSet_) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize = {minWidth_, minHeight_};
            info->ptMaxTrackSize = {maxWidth_, maxHeight_};
        }
        break;
    case WM_WINDOWPOSCHANGED:
        onWindowPosChanged(window);
        break;
    case WM_NOTIFY:
        if (const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            header && player_ && header->hwndFrom == player_ && header->code == PHN_FLASHCALL_W)
            return flashCall(*header);
        break;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE && escapeCloses_)
            hideOrClose();
        break;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4) {
            altF4();
            return 0;
        }
        break;
    case WM_COMMAND:
        if (application().menuCommand(*this, wParam))
            return 0;
        break;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
            application().minimizeRequested(*this);
            break;
        case SC_MAXIMIZE:
            raiseSizeEvent(*this, SizeEvent::Maximize, sizes());
            break;
        case SC_CLOSE:
            closeFromSystemMenu_ = true;
            break;
        case SC_RESTORE:
            raiseSizeEvent(*this, SizeEvent::Restore, sizes());
            break;
        }
        break;
    case WM_INITMENU:
        application().menuOpening(*this, reinterpret_cast<HMENU>(wParam));
        break;
    case WM_SIZING: {
        RECT r {};
        ::GetWindowRect(window, &r);
        raiseReposition(*this, r.left, r.top);
        break;
    }
    case WM_DROPFILES:
        onDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case kTrayNotification:
        if (index_ == 0)
            application().trayNotification(*this, wParam, lParam);
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Form::onSize(HWND window, WPARAM wParam)
{
    if (wParam == SIZE_MAXIMIZED)
        raiseSizeEvent(*this, SizeEvent::Maximize, sizes());
    else if (wParam == SIZE_RESTORED)
        raiseSizeEvent(*this, SizeEvent::Restore, sizes());

    // Moving the window back within its limits brings another WM_SIZE, which
    // does not clamp again: a size that the window cannot take would
    // otherwise be asked for over and over. With limits that cross, the
    // maximum wins.
    if (sizeLimitsSet_ && !clampingSize_ && wParam != SIZE_MINIMIZED) {
        RECT r {};
        ::GetWindowRect(window, &r);
        const int w = r.right - r.left, h = r.bottom - r.top;
        int cw = w, ch = h;
        if (cw < minWidth_)
            cw = minWidth_;
        if (cw > maxWidth_)
            cw = maxWidth_;
        if (ch < minHeight_)
            ch = minHeight_;
        if (ch > maxHeight_)
            ch = maxHeight_;
        if (cw != w || ch != h) {
            clampingSize_ = true;
            ::MoveWindow(window, r.left, r.top, cw, ch, TRUE);
            clampingSize_ = false;
            return 1;
        }
    }

    RECT client {};
    ::GetClientRect(window, &client);
    if (statusBarShown_ && statusBar_) {
        ::SendMessageW(statusBar_, WM_SIZE, 0, 0);
        RECT bar {};
        ::GetWindowRect(statusBar_, &bar);
        client.bottom -= bar.bottom - bar.top;
        if (client.bottom < 0)
            client.bottom = 0;
    }
    if (player_ && !transparent()) {
        if (styleFlags_ & kFixedMovieSize)
            ::MoveWindow(player_, client.right / 2 - fixedMovieWidth_ / 2, client.bottom / 2 - fixedMovieHeight_ / 2,
                         fixedMovieWidth_, fixedMovieHeight_, TRUE);
        else
            ::MoveWindow(player_, 0, 0, client.right, client.bottom, TRUE);
    }
    raiseSizeEvent(*this, SizeEvent::Resize, sizes());
    return 0;
}

void Form::onWindowPosChanged(HWND window)
{
    RECT work {}, r {};
    if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        return;
    ::GetWindowRect(window, &r);
    if (r.left <= work.left)
        raiseEdgeHit(*this, EdgeHit::Left);
    if (r.right >= work.right)
        raiseEdgeHit(*this, EdgeHit::Right);
    if (r.top <= work.top)
        raiseEdgeHit(*this, EdgeHit::Top);
    if (r.bottom >= work.bottom)
        raiseEdgeHit(*this, EdgeHit::Bottom);
}

void Form::onDropFiles(HDROP drop)
{
    std::vector<std::u16string> paths;
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        wchar_t path[kDroppedPathChars] = {};
        ::DragQueryFileW(drop, i, path, kDroppedPathChars);
        paths.push_back(win::fromWide(path));
    }
    raiseDragDrop(*this, paths);
    ::DragFinish(drop);
}

// --- The player window's subclass procedure

LRESULT CALLBACK Form::playerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto& registry = playerRegistry();
    const auto found = registry.find(window);
    if (found == registry.end())
        return ::DefWindowProcW(window, message, wParam, lParam);
    return found->second->handlePlayer(window, message, wParam, lParam);
}

void Form::endScreensaverOnMouse()
{
    if (application().screensaverMode() && mouseEndsScreensaver_ && screensaverParent_)
        ::SendMessageW(screensaverParent_, WM_MOUSEMOVE, 0, 0);
}

void Form::rememberDragAnchor(LPARAM lParam)
{
    RECT r {};
    ::GetWindowRect(player_, &r);
    dragAnchorX_ = GET_X_LPARAM(lParam) + r.left;
    dragAnchorY_ = GET_Y_LPARAM(lParam) + r.top;
    dragStartLeft_ = r.left;
    dragStartTop_ = r.top;
}

bool Form::buttonDown(int32_t mode, LPARAM lParam)
{
    if (mode == kIgnore)
        return true;
    if (mode != kDrag)
        return false;
    if (!dragging_) {
        startDrag();
        if (transparent())
            ::SetCapture(player_);
    }
    if (dragEnabled_) {
        rememberDragAnchor(lParam);
        dragInProgress_ = true;
    }
    return true;
}

bool Form::buttonUp(int32_t mode)
{
    if (mode == kIgnore)
        return true;
    if (mode != kDrag)
        return false;
    if (dragging_) {
        stopDrag();
        if (transparent())
            ::ReleaseCapture();
    }
    dragInProgress_ = false;
    return true;
}

LRESULT Form::handlePlayer(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const WNDPROC previous = previousPlayerProc_;
    auto passOn = [&] {
        return previous ? ::CallWindowProcW(previous, window, message, wParam, lParam)
                        : ::DefWindowProcW(window, message, wParam, lParam);
    };
    switch (message) {
    case WM_MOVE:
        if (transparent() && window_) {
            const RECT r = windowRect();
            ::SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
        }
        break;
    case WM_SETFOCUS:
        debugOutput(L"player WM_SETFOCUS\n");
        return 0;
    case WM_KILLFOCUS: {
        const HWND to = reinterpret_cast<HWND>(wParam);
        if (!(to && (to == window_.get() || to == PlayerHost_GetControlWindow(window))))
            raiseFocusChange(*this, false);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_KEYDOWN:
        if (application().screensaverMode() && keyEndsScreensaver_ && screensaverParent_)
            ::SendMessageW(screensaverParent_, WM_MOUSEMOVE, 0, 0);
        if (wParam == VK_ESCAPE && escapeCloses_)
            hideOrClose();
        break;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4) {
            altF4();
            return 0;
        }
        break;
    case WM_MOUSEMOVE: {
        if (application().screensaverMode() && mouseEndsScreensaver_) {
            POINT cursor {};
            ::GetCursorPos(&cursor);
            if (!firstCursorSeen_) {
                firstCursorSeen_ = true;
                firstCursor_ = cursor;
            } else if (cursor.x != firstCursor_.x && cursor.y != firstCursor_.y && screensaverParent_) {
                ::SendMessageW(screensaverParent_, WM_MOUSEMOVE, 0, 0);
            }
        }
        if (dragInProgress_ && dragging_ && window_) {
            const RECT r = windowRect();
            const int startX = dragAnchorX_ - dragStartLeft_, startY = dragAnchorY_ - dragStartTop_;
            ::SetWindowPos(window_.get(), nullptr, GET_X_LPARAM(lParam) + r.left - startX,
                           GET_Y_LPARAM(lParam) + r.top - startY, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        break;
    }
    case WM_LBUTTONDOWN:
        if (leftButtonMode_ != kSend) {
            if (buttonDown(leftButtonMode_, lParam))
                return 0;
            break;
        }
        endScreensaverOnMouse();
        if (dragEnabled_) {
            rememberDragAnchor(lParam);
            dragInProgress_ = true;
            // The player's own window takes the capture: the moves that follow
            // the cursor are read in its client coordinates.
            ::SetCapture(window);
        }
        break;
    case WM_LBUTTONUP:
        if (leftButtonMode_ != kSend) {
            if (buttonUp(leftButtonMode_))
                return 0;
            break;
        }
        if (dragInProgress_) {
            dragInProgress_ = false;
            ::ReleaseCapture();
        }
        break;
    case WM_MBUTTONDOWN:
        if (buttonDown(middleButtonMode_, lParam))
            return 0;
        break;
    case WM_MBUTTONUP:
        if (buttonUp(middleButtonMode_))
            return 0;
        break;
    case WM_RBUTTONDOWN:
        if (buttonDown(rightButtonMode_, lParam))
            return 0;
        break;
    case WM_RBUTTONUP:
        if (buttonUp(rightButtonMode_))
            return 0;
        if (rightButtonMode_ == kSend) {
            RECT r {};
            ::GetWindowRect(window, &r);
            application().showContextMenu(*this, {GET_X_LPARAM(lParam) + r.left, GET_Y_LPARAM(lParam) + r.top});
        }
        break;
    }
    return passOn();
}

LRESULT Form::flashCall(const NMHDR& header)
{
    const auto& notification = reinterpret_cast<const FlashCallNotification<wchar_t>&>(header);
    const std::u16string request = notification.request ? win::fromWide(notification.request) : std::u16string();
    const std::u16string answer = answerFlashCall(Bridge::instance(), *this, request);
    PlayerHost_SetReturnValue(player_, win::wide(answer));
    return 1;
}

} // namespace tarn
