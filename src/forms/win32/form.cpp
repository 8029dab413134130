// A form's creation and its window procedure: the steps that make the window
// and the player host, the messages of class "OVKTARN3WINDOW", and the
// form's destruction.
//
// The other jobs of the class have files of their own: the operations the
// movie calls (form_operations.cpp), player input (form_input.cpp), the fade
// thread (form_fade.cpp) and putting the movie into the player
// (movie_loading.cpp).
#include "forms/win32/form.h"

#include <shellapi.h>

#include <map>
#include <vector>

#include "base/win32/wide.h"
#include "bridge/bridge.h"
#include "bridge/transport.h"
#include "forms/form_geometry.h"
#include "forms/form_styles.h"
#include "forms/win32/form_internal.h"
#include "player/win32/host_messages.h"
#include "player/win32/player_host.h"
#include "player/win32/player_library.h"

namespace tarn {

// The platform-neutral style constants are handed to Win32 as they are, so each must equal its
// Win32 flag; a mismatch stops the build.
static_assert(window_style::kPopup == WS_POPUP && window_style::kChild == WS_CHILD &&
              window_style::kMinimize == WS_MINIMIZE && window_style::kVisible == WS_VISIBLE &&
              window_style::kClipChildren == WS_CLIPCHILDREN && window_style::kMaximize == WS_MAXIMIZE &&
              window_style::kCaption == WS_CAPTION && window_style::kBorder == WS_BORDER &&
              window_style::kDialogFrame == WS_DLGFRAME && window_style::kSystemMenu == WS_SYSMENU &&
              window_style::kThickFrame == WS_THICKFRAME && window_style::kMinimizeBox == WS_MINIMIZEBOX &&
              window_style::kMaximizeBox == WS_MAXIMIZEBOX && window_style::kExToolWindow == WS_EX_TOOLWINDOW &&
              window_style::kExLayered == WS_EX_LAYERED);

namespace form_internal {

namespace {
FormApplication noApplication;
// Points at a default object until setApplication is called, so application() always yields a
// usable reference; passing null goes back to that default.
FormApplication* currentApplication = &noApplication;
} // namespace

FormApplication& application()
{
    return *currentApplication;
}

void setApplication(FormApplication* app)
{
    currentApplication = app ? app : &noApplication;
}

std::map<HWND, Form*>& playerRegistry()
{
    // Maps each subclassed player window to its form. subclassPlayer adds the entry; releasePlayer
    // and WM_NCDESTROY remove it.
    static std::map<HWND, Form*> registry;
    return registry;
}

} // namespace form_internal

namespace {

using namespace player;
using namespace form_flags;
using form_internal::application;
using form_internal::playerRegistry;

// Each dropped path is read into a buffer of this many wide characters, terminator included, and
// longer paths come back cut.
constexpr int kDroppedPathChars = 1024;
// Only the main form passes this message on to the application.
constexpr UINT kTrayNotification = WM_USER + 1;

} // namespace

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
    // Teardown runs from the fade thread and the bridge registration inward to the player, and
    // ends with the window, which is the player's parent.
    stopFadeThread();
    if (registered_)
        Bridge::instance().unregisterForm(index_);
    registered_ = false;
    releasePlayer();
    window_.reset();
}

void Form::setApplication(FormApplication* app)
{
    form_internal::setApplication(app);
}

// The player leaves the registry and gets its own procedure back before it is
// destroyed, and player_ is null from the start: while it is destroyed, its
// messages no longer reach handlePlayer and player_ no longer names it.
void Form::releasePlayer()
{
    if (!player_)
        return;
    // Moving the handle out makes player_ null before any of the player's own teardown runs.
    win::WindowHandle player = std::move(player_);
    playerRegistry().erase(player.get());
    if (previousPlayerProc_ && ::IsWindow(player.get()))
        ::SetWindowLongPtrW(player.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousPlayerProc_));
    previousPlayerProc_ = nullptr;
    // A handle that is already destroyed is released rather than reset, so it is not destroyed a
    // second time.
    if (!::IsWindow(player.get()))
        (void)player.release(); // gone already, with its parent or owner
    player.reset();
}

// --- Creation

bool Form::create(const FormDefinition& definition, const std::u16string& runFolder, const std::u16string& flashVars)
{
    // A form is created once, and a second call fails while its window exists. On a later failure,
    // whatever window, player and bridge registration exist are left for the destructor to undo.
    if (window_)
        return false;
    // If the fade thread cannot start, nothing else is made.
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
    // Window mode 3 selects the layered, transparent path.
    setTransparent(definition.windowMode == 3);
    // Only alpha and transparent forms fade, and only when fadeIn or fadeOut is exactly 1.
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

    // From here on WM_PAINT may fill the fixed-size background; paints that come during
    // CreateWindowExW skip it.
    windowCreated_ = true;
    // The record is passed by address, which holds because SendMessageW returns only after the
    // player has handled it.
    ContextMenuRecord contextMenu {1};
    ::SendMessageW(player_.get(), PHM_ENABLE_CONTEXT_MENU, 0, reinterpret_cast<LPARAM>(&contextMenu));
    ::SetWindowTextW(window_.get(), win::wide(definition.title));
    title_ = definition.title;

    // A movie of version 9 and later is loaded without the bootstrap, which
    // would tell it its form; it learns it from its FlashVars instead.
    std::u16string variables = flashVars;
    // E.g. a version 9 movie of form index 2 gets that index added to its FlashVars, while older
    // movies get them unchanged.
    if (definition.movieVersion() >= 9)
        variables = withFormIndex(flashVars, index_);
    // FlashVars are set only when there are some, always before loadMovie, and a failure to set
    // them fails the creation.
    if (!variables.empty() && !putText(player_.get(), PHM_PUT_FLASHVARS_W, win::wide(variables)))
        return false;
    if (!loadMovie(definition, runFolder))
        return false;
    // This gates the shaped picture in WM_PAINT, so the picture is not drawn before the movie is
    // in.
    movieReady_ = true;
    // The shape picture is painted from now on.
    if (styleFlags_ & kShaped)
        ::RedrawWindow(window_.get(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);

    // The splash shows over the main form once that has its movie, which
    // receives the splash's closing events.
    if (index_ == 0) {
        // Only the main form, index 0, brings up the splash and puts focus on its player.
        application().showSplash();
        ::SetFocus(player_.get());
    }
    return true;
}

bool Form::createOrdinaryWindow(const FormDefinition& definition, int x, int y, int width, int height, HWND owner)
{
    const WindowStyles styles = windowStylesFor(styleFlags_, definition.hideTitleBar);
    DWORD style = styles.style;
    DWORD exStyle = styles.exStyle;
    int outerWidth = 0, outerHeight = 0;
    // The screensaver case needs the main form, a nonzero run mode (which the constructor took as
    // the parent window) and screensaver mode in the application.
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
        // True when the parent's client area differs from the screen size in either dimension.
        embeddedPreview_ =
            client.right != ::GetSystemMetrics(SM_CXSCREEN) || client.bottom != ::GetSystemMetrics(SM_CYSCREEN);
    } else if (index_ == 0 && application().kioskMode()) {
        x = y = 0;
        outerWidth = ::GetSystemMetrics(SM_CXSCREEN);
        outerHeight = ::GetSystemMetrics(SM_CYSCREEN);
        style = WS_POPUP | WS_VISIBLE;
        exStyle = 0;
    } else {
        // In all other cases the placement gives the client area, and AdjustWindowRectEx grows it
        // by the frame and caption of these styles, with no menu bar counted.
        RECT outer {x, y, x + width, y + height};
        ::AdjustWindowRectEx(&outer, style, FALSE, exStyle);
        outerWidth = outer.right - outer.left;
        outerHeight = outer.bottom - outer.top;
    }
    // WS_CLIPCHILDREN keeps the form's own painting off the player. this is passed on to
    // WM_NCCREATE, where the procedure finds its form.
    window_.reset(::CreateWindowExW(exStyle, kFormWindowClass, L"", style | WS_CLIPCHILDREN, x, y, outerWidth,
                                    outerHeight, owner, nullptr, instance_, this));
    if (!window_)
        return false;
    // Only the maximized and minimized start states are applied here, and only for visible forms.
    if (styleFlags_ & kVisible) {
        if (styleFlags_ & kStartMaximized)
            ::ShowWindow(window_.get(), SW_SHOWMAXIMIZED);
        else if (styleFlags_ & kStartMinimized)
            ::ShowWindow(window_.get(), SW_SHOWMINIMIZED);
    }
    if (styleFlags_ & kAlphaWindow) {
        // A form that fades in starts at alpha 0, any other at its target, and currentAlpha_
        // follows the value that was set.
        const int32_t start = fadeIn_ ? 0 : int32_t(targetAlpha_);
        setAlphaValue(start);
        currentAlpha_ = start;
    }
    if (styleFlags_ & kShaped) {
        Bytes picture;
        // A shape picture that cannot be read or applied fails the creation.
        if (!definition.shapeImageBytes(picture) || !applyShape(picture, 0, 0))
            return false;
    }
    ::UpdateWindow(window_.get());
    // The window is made topmost without moving, sizing or activating it.
    if (styleFlags_ & kAlwaysOnTop)
        ::SetWindowPos(window_.get(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    RECT client {};
    ::GetClientRect(window_.get(), &client);
    // The control always runs windowless: the host paints it, so forms can
    // turn transparent or layered without a second kind of player. An ordinary
    // form's movie is painted opaque.
    const FormPlacement area =
        playerPlacement(styleFlags_, client.right, client.bottom, fixedMovieWidth_, fixedMovieHeight_);
    player_.reset(library_.createWindow(0, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | PHS_TRANSPARENT, area.x,
                                        area.y, area.width, area.height, window_.get(), nullptr, instance_, nullptr));
    if (!player_)
        return false;
    PlayerHost_PutWMode(player_.get(), L"opaque");
    return true;
}

bool Form::createTransparentWindow(const FormDefinition&, int x, int y, int width, int height, HWND owner)
{
    // Without transparency support in the player library the form cannot be made, and nothing is
    // created.
    if (!PlayerHost_IsTransparentAvailable())
        return false;
    // The form window has no caption and, with alpha 0 set below, is never seen; what shows is the
    // layered player on the same rectangle.
    window_.reset(::CreateWindowExW(WS_EX_LAYERED, kFormWindowClass, L"", WS_VISIBLE | WS_SYSMENU, x, y, width, height,
                                    owner, nullptr, instance_, this));
    if (!window_)
        return false;
    const LONG_PTR ex = ::GetWindowLongPtrW(window_.get(), GWL_EXSTYLE);
    // WS_EX_LAYERED is put back if the window came out without it, since
    // SetLayeredWindowAttributes needs it.
    if (!(ex & WS_EX_LAYERED))
        ::SetWindowLongPtrW(window_.get(), GWL_EXSTYLE, ex | WS_EX_LAYERED);
    ::SetLayeredWindowAttributes(window_.get(), 0, 0, LWA_ALPHA);

    // A WS_POPUP given the form as its parent is a top-level window owned by the form, so x and y
    // are screen coordinates.
    player_.reset(library_.createWindow(WS_EX_LAYERED, L"", WS_POPUP | PHS_TRANSPARENT, x, y, width, height,
                                        window_.get(), nullptr, instance_, nullptr));
    if (!player_)
        return false;
    ::UpdateWindow(player_.get());
    int show = SW_HIDE;
    if (styleFlags_ & kVisible)
        show = (styleFlags_ & kStartMinimized) ? SW_MINIMIZE : (styleFlags_ & kStartMaximized) ? SW_MAXIMIZE : SW_SHOW;
    ::ShowWindow(player_.get(), show);
    if (styleFlags_ & kAlwaysOnTop)
        ::SetWindowPos(player_.get(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    targetAlpha_ = clampAlpha(targetAlpha_);
    setAlphaValue(targetAlpha_);
    // As on ordinary forms, a fade-in starts from 0, and currentAlpha_ follows the last value set.
    const int32_t start = fadeIn_ ? 0 : int32_t(targetAlpha_);
    setAlphaValue(start);
    currentAlpha_ = start;
    ::SetFocus(window_.get());
    return true;
}

void Form::subclassPlayer()
{
    // The registry entry comes before the swap, so the new procedure can find the form from its
    // first message. The old procedure is kept so that releasePlayer can put it back.
    playerRegistry()[player_.get()] = this;
    previousPlayerProc_ = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(player_.get(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Form::playerProcedure)));
}

// --- The window procedure

LRESULT CALLBACK Form::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // lpCreateParams is the form passed to CreateWindowExW, and storing it here makes the form
    // reachable from every later message.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* form = static_cast<Form*>(create->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<Form*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, have no form yet and get
    // default handling.
    if (!form)
        return ::DefWindowProcW(window, message, wParam, lParam);
    // Clearing the user data sends any later message to the default procedure instead of the form.
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // Destroyed from outside: the handle is no longer the form's to destroy,
        // nor the player and status bar that went with it.
        if (form->window_.get() == window)
            (void)form->window_.release();
        // The player is a child of this window or is owned by it, so it is destroyed along with
        // it; only the handle and its registry entry are dropped.
        if (form->player_) {
            playerRegistry().erase(form->player_.get());
            (void)form->player_.release();
            form->previousPlayerProc_ = nullptr;
        }
        (void)form->statusBar_.release();
        form->statusBarShown_ = false;
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    return form->handle(window, message, wParam, lParam);
}

bool Form::isPlayerOrControl(HWND other) const
{
    return other && player_ && (other == player_.get() || other == PlayerHost_GetControlWindow(player_.get()));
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
        // A transparent form's player is a separate top-level window, so it is sent the form's new
        // screen position as a WM_MOVE.
        if (transparent() && player_)
            ::SendMessageW(player_.get(), WM_MOVE, 0, MAKELPARAM(r.left, r.top));
        raiseReposition(*this, r.left, r.top);
        break;
    }
    case WM_SIZE:
        return onSize(window, wParam);
    case WM_SETFOCUS:
        raiseFocusChange(*this, true);
        return 0;
    case WM_KILLFOCUS:
        // wParam is the window gaining focus. Focus passing into the form's own player or its
        // control does not count as a loss.
        if (!isPlayerOrControl(reinterpret_cast<HWND>(wParam)))
            raiseFocusChange(*this, false);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(window, &paint);
        // A fixed-size movie leaves a margin, so the whole client area is filled with
        // fixedBackground_ and outlined with the DC's current pen.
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
        // SC_CLOSE has just set closeFromSystemMenu_, and only such a close raises the movie's
        // close events, and only when they are enabled. Any other close hides a secondary form,
        // and sends the main form through hideOrClose.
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
        // Reset every time, so a later WM_CLOSE that does not come from the system menu is not
        // taken for one.
        closeFromSystemMenu_ = false;
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased without painting it; WM_PAINT does the form's painting.
        return 1;
    case WM_ACTIVATEAPP:
        raiseAppFocusChange(*this, wParam == TRUE);
        break;
    case WM_GETMINMAXINFO:
        if (sizeLimitsSet_) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize = {sizeLimits_.minWidth, sizeLimits_.minHeight};
            info->ptMaxTrackSize = {sizeLimits_.maxWidth, sizeLimits_.maxHeight};
        }
        break;
    case WM_WINDOWPOSCHANGED:
        onWindowPosChanged(window);
        break;
    case WM_NOTIFY:
        // Only the FlashCall notification of the form's own player is answered, and the handler's
        // result goes back to the sender.
        if (const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            header && player_ && header->hwndFrom == player_.get() && header->code == PHN_FLASHCALL_W)
            return flashCall(*header);
        break;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE && escapeCloses_)
            hideOrClose();
        break;
    case WM_SYSKEYDOWN:
        // Returning 0 keeps DefWindowProc from turning Alt+F4 into SC_CLOSE, so altF4 alone
        // decides what happens.
        if (wParam == VK_F4) {
            altF4();
            return 0;
        }
        break;
    case WM_COMMAND:
        // Menus send a zero notification code and no control.
        if (HIWORD(wParam) == 0 && lParam == 0 && menuCommand(LOWORD(wParam)))
            return 0;
        break;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of a system command, so they are masked off.
        switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
            // The application may take over the minimize, and returning 0 then keeps the window
            // from minimizing.
            if (application().minimizeRequested(*this))
                return 0;
            break;
        case SC_MAXIMIZE:
            raiseSizeEvent(*this, SizeEvent::Maximize, sizes());
            break;
        case SC_CLOSE:
            // Marks the WM_CLOSE that DefWindowProc sends next for SC_CLOSE as coming from the
            // system menu.
            closeFromSystemMenu_ = true;
            break;
        case SC_RESTORE:
            raiseSizeEvent(*this, SizeEvent::Restore, sizes());
            break;
        }
        break;
    case WM_INITMENU:
        // The menu bar is rebuilt from its records each time it opens.
        if (menuBar_ && reinterpret_cast<HMENU>(wParam) == menuBar_)
            rebuildMenuBar();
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
        const WindowSize size {r.right - r.left, r.bottom - r.top};
        const WindowSize limited = limitedSize(size, sizeLimits_);
        if (limited != size) {
            // MoveWindow sends the nested WM_SIZE at once. With clampingSize_ set, that call skips
            // this block, lays out the player and raises Resize, so this outer call returns
            // without doing the same again.
            clampingSize_ = true;
            ::MoveWindow(window, r.left, r.top, limited.width, limited.height, TRUE);
            clampingSize_ = false;
            return 1;
        }
    }

    RECT client {};
    ::GetClientRect(window, &client);
    // A zero-sized WM_SIZE makes the status bar place itself along the bottom. Its height is then
    // taken off the client area, never below 0.
    if (statusBarShown_ && statusBar_) {
        ::SendMessageW(statusBar_.get(), WM_SIZE, 0, 0);
        RECT bar {};
        ::GetWindowRect(statusBar_.get(), &bar);
        client.bottom -= bar.bottom - bar.top;
        if (client.bottom < 0)
            client.bottom = 0;
    }
    // A transparent form's player follows the form's screen rectangle, and is left alone while the
    // form is minimized.
    if (player_ && transparent()) {
        // The layered player lies on the invisible window's rectangle, whatever
        // changed its size (the movie, the status bar, the size limits).
        if (wParam != SIZE_MINIMIZED) {
            const RECT r = windowRect();
            ::SetWindowPos(player_.get(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
        }
    } else if (player_) {
        // An ordinary form's player is placed in the client area above the status bar.
        const FormPlacement area =
            playerPlacement(styleFlags_, client.right, client.bottom, fixedMovieWidth_, fixedMovieHeight_);
        ::MoveWindow(player_.get(), area.x, area.y, area.width, area.height, TRUE);
    }
    raiseSizeEvent(*this, SizeEvent::Resize, sizes());
    return 0;
}

void Form::onWindowPosChanged(HWND window)
{
    RECT work {}, r {};
    // Edges are checked against the primary monitor's work area, with one event for each edge
    // reached; if the work area cannot be read, no events are raised.
    if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        return;
    ::GetWindowRect(window, &r);
    for (EdgeHit edge :
         edgesReached({r.left, r.top, r.right, r.bottom}, {work.left, work.top, work.right, work.bottom}))
        raiseEdgeHit(*this, edge);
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
    // The drop handle is freed with DragFinish only after the event has the paths.
    raiseDragDrop(*this, paths);
    ::DragFinish(drop);
}

LRESULT Form::flashCall(const NMHDR& header)
{
    // The notification begins with its NMHDR, so the header's address is also the whole
    // notification's address.
    const auto& notification = reinterpret_cast<const FlashCallNotification<wchar_t>&>(header);
    // A null request is answered as an empty one.
    const std::u16string request = notification.request ? win::fromWide(notification.request) : std::u16string();
    const std::u16string answer = answerFlashCall(Bridge::instance(), *this, request);
    // The answer goes back through the player host before the notification returns 1.
    PlayerHost_SetReturnValue(player_.get(), win::wide(answer));
    return 1;
}

} // namespace tarn
