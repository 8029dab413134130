// Player input: the player window's subclass procedure, the mouse buttons'
// modes (sent to the player, ignored, or dragging the form), dragging, and
// the keys and mouse moves that end a screensaver.
//
// The subclass procedure finds its form through the player registry
// (form_internal.h). While dragging, the form follows the cursor from where
// the button went down (the drag anchor); the moves are read in the player's
// client coordinates.
#include "forms/win32/form.h"

#include <windowsx.h>

#include "forms/button_modes.h"
#include "forms/win32/form_internal.h"
#include "player/win32/player_host.h"

namespace tarn {

namespace {

using namespace button_mode;
using form_internal::application;
using form_internal::playerRegistry;

void debugOutput(const wchar_t* text)
{
    ::OutputDebugStringW(text);
}

} // namespace

// --- Dragging and the buttons' modes

void Form::startDrag()
{
    // Both flags go up together: buttonDown reads dragEnabled_ right after this to take the
    // anchor, and the move handler needs dragging_.
    debugOutput(L"startDrag\n");
    dragging_ = true;
    dragEnabled_ = true;
    // With a transparent form the player takes the mouse capture, so moves and the release still
    // reach it when the cursor leaves its window.
    if (transparent() && player_)
        ::SetCapture(player_.get());
}

void Form::stopDrag()
{
    debugOutput(L"stopDrag\n");
    // Clears both flags; dragInProgress_ is left to the caller, which buttonUp clears after this.
    dragging_ = false;
    dragEnabled_ = false;
    if (transparent())
        ::ReleaseCapture();
}

void Form::setLeftButtonMode(std::u16string_view mode)
{
    leftButtonMode_ = buttonModeNamed(mode, leftButtonMode_);
}
void Form::setMiddleButtonMode(std::u16string_view mode)
{
    middleButtonMode_ = buttonModeNamed(mode, middleButtonMode_);
}
void Form::setRightButtonMode(std::u16string_view mode)
{
    rightButtonMode_ = buttonModeNamed(mode, rightButtonMode_);
}

// --- The player window's subclass procedure

LRESULT CALLBACK Form::playerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A window that is not in the registry gets default handling, since the previous procedure is
    // kept only on the form.
    const auto& registry = playerRegistry();
    const auto found = registry.find(window);
    if (found == registry.end())
        return ::DefWindowProcW(window, message, wParam, lParam);
    return found->second->handlePlayer(window, message, wParam, lParam);
}

void Form::endScreensaverOnMouse()
{
    // Ends a screensaver by sending a mouse move to screensaverParent_, only in screensaver mode
    // with mouse ending on.
    if (application().screensaverMode() && mouseEndsScreensaver_ && screensaverParent_)
        ::SendMessageW(screensaverParent_, WM_MOUSEMOVE, 0, 0);
}

void Form::rememberDragAnchor(LPARAM lParam)
{
    // Client coordinates become screen ones through the player's window rectangle: a click at (30,
    // 40) in a player at (200, 100) gives anchor (230, 140) and start (200, 100), so anchor minus
    // start is the click's offset in the player.
    RECT r {};
    ::GetWindowRect(player_.get(), &r);
    dragAnchorX_ = GET_X_LPARAM(lParam) + r.left;
    dragAnchorY_ = GET_Y_LPARAM(lParam) + r.top;
    dragStartLeft_ = r.left;
    dragStartTop_ = r.top;
}

// True when the mode consumed the message (ignore or drag), false for any other mode, so the
// caller passes it on to the player.
bool Form::buttonDown(int32_t mode, LPARAM lParam)
{
    if (mode == kIgnore)
        return true;
    if (mode != kDrag)
        return false;
    // Only the first drag press starts dragging; another drag button pressed meanwhile just takes
    // a new anchor.
    if (!dragging_) {
        startDrag();
        if (transparent())
            ::SetCapture(player_.get());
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
    // Messages the form does not consume go to the player's procedure from before subclassing, or
    // to default handling when none was kept.
    const WNDPROC previous = previousPlayerProc_;
    auto passOn = [&] {
        return previous ? ::CallWindowProcW(previous, window, message, wParam, lParam)
                        : ::DefWindowProcW(window, message, wParam, lParam);
    };
    switch (message) {
    case WM_MOVE:
        // A transparent player is kept on the form window's rectangle.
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
        // Focus moving to the form's window or the player's control window stays inside the form;
        // only a move elsewhere, or to no window, raises the lost-focus event.
        const HWND to = reinterpret_cast<HWND>(wParam);
        if (!(to && (to == window_.get() || to == PlayerHost_GetControlWindow(window))))
            raiseFocusChange(*this, false);
        return 0;
    }
    case WM_ERASEBKGND:
        // Answering 1 reports the background as erased, so nothing is painted under the movie.
        return 1;
    case WM_KEYDOWN:
        if (application().screensaverMode() && keyEndsScreensaver_ && screensaverParent_)
            ::SendMessageW(screensaverParent_, WM_MOUSEMOVE, 0, 0);
        if (wParam == VK_ESCAPE && escapeCloses_)
            hideOrClose();
        break;
    case WM_SYSKEYDOWN:
        // Alt+F4 is not passed on, so default processing does not close the window by itself.
        if (wParam == VK_F4) {
            altF4();
            return 0;
        }
        break;
    case WM_MOUSEMOVE: {
        if (application().screensaverMode() && mouseEndsScreensaver_) {
            POINT cursor {};
            ::GetCursorPos(&cursor);
            // The first move only records the cursor; only a later move to another position ends
            // the screensaver.
            if (!firstCursorSeen_) {
                firstCursorSeen_ = true;
                firstCursor_ = cursor;
            } else if ((cursor.x != firstCursor_.x || cursor.y != firstCursor_.y) && screensaverParent_) {
                // A move along either axis ends it.
                ::SendMessageW(screensaverParent_, WM_MOUSEMOVE, 0, 0);
            }
        }
        if (dragInProgress_ && dragging_ && window_) {
            const RECT r = windowRect();
            // startX is the click's offset in the player; the form's left becomes r.left + x -
            // startX, so with startX 30 a move read at client x 35 shifts it 5 pixels right.
            const int startX = dragAnchorX_ - dragStartLeft_, startY = dragAnchorY_ - dragStartTop_;
            ::SetWindowPos(window_.get(), nullptr, GET_X_LPARAM(lParam) + r.left - startX,
                           GET_Y_LPARAM(lParam) + r.top - startY, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        break;
    }
    case WM_LBUTTONDOWN:
        // Any mode but send goes through buttonDown; a mode it does not consume falls through to
        // the player.
        if (leftButtonMode_ != kSend) {
            if (buttonDown(leftButtonMode_, lParam))
                return 0;
            break;
        }
        endScreensaverOnMouse();
        // In send mode the press still reaches the player, and an enabled drag takes its anchor as
        // well.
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
    // The middle and right buttons have no send branch: buttonDown and buttonUp decide, and what
    // they do not consume reaches the player.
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
        // In send mode the application's context menu opens at the release point, moved by the
        // player's window origin into screen coordinates; the message is still passed on.
        if (rightButtonMode_ == kSend) {
            RECT r {};
            ::GetWindowRect(window, &r);
            application().showContextMenu(*this, {GET_X_LPARAM(lParam) + r.left, GET_Y_LPARAM(lParam) + r.top});
        }
        break;
    }
    return passOn();
}

} // namespace tarn
