// The player host's life and its windows: creating the host at WM_CREATE and
// the control with it, tearing both down, the host window's procedure, the
// subclass of a windowed control's own window, the accelerator hook, and the
// host messages that are not control operations.
#include "player/win32/player_host.h"

#include <mmsystem.h>

#include <mutex>
#include <new>
#include <optional>

#include "player/win32/host_text.h"
#include "player/win32/memory_movies.h"
#include "player/win32/player_library.h"

namespace tarn::player {
namespace {

using win::BString;

SIZEL toHimetric(LONG width, LONG height)
{
    // Converts pixels to HIMETRIC units (0.01 mm, so 2540 per inch) using the screen's DPI, or 96
    // if no screen DC can be had. MulDiv rounds to the nearest integer, so at 96 DPI a 400x300
    // client area becomes 10583x7938.
    win::WindowDc screen(nullptr);
    const int dx = screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 96;
    const int dy = screen ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
    return SIZEL {MulDiv(width, 2540, dx), MulDiv(height, 2540, dy)};
}
SIZE toPixels(const SIZEL& himetric)
{
    // Inverse of toHimetric with the same DPI fallback. Round trip at 96 DPI: 10583x7938 gives
    // back 400x300.
    win::WindowDc screen(nullptr);
    const int dx = screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 96;
    const int dy = screen ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
    return SIZE {MulDiv(himetric.cx, dx, 2540), MulDiv(himetric.cy, dy, 2540)};
}

} // namespace

// ---- Creation ---------------------------------------------------------------

PlayerHost::PlayerHost(PlayerLibrary& library, HWND window)
    : library_(library)
    , window_(window)
{
    // RegisterWindowMessageA returns 0 on failure. handle() therefore only compares against these
    // values for messages at 0xC000 and above, so a failed registration never captures an ordinary
    // message.
    listenerMessage_ = RegisterWindowMessageA(kSetEventListenerMessage);
    externalResourceMessage_ = RegisterWindowMessageA(kExternalResourceMessage);
    objectPointerMessage_ = RegisterWindowMessageA(kGetObjectPointerMessage);
    // GetModuleHandleW neither loads user32.dll nor adds a reference. updateLayeredWindow_ is
    // assigned only when that module is already loaded in the process.
    HMODULE user = GetModuleHandleW(L"user32.dll");
    if (user)
        updateLayeredWindow_ = reinterpret_cast<UpdateLayeredWindowFn>(
            reinterpret_cast<void*>(GetProcAddress(user, "UpdateLayeredWindow")));
}

PlayerHost::~PlayerHost()
{
    // The hook is removed first because its thunk calls acceleratorHook with this host.
    // timeEndPeriod is called only when install's timeBeginPeriod succeeded and left timerPeriod_
    // non-zero.
    hook_.reset();
    if (timerPeriod_)
        timeEndPeriod(timerPeriod_);
}

bool PlayerHost::install()
{
    // Only a failed window thunk or subclass makes install fail. A hook or timer-resolution
    // failure still returns true.
    if (!windowThunk_.make(this, reinterpret_cast<const void*>(&PlayerHost::windowProcedure)))
        return false;
    // The subclass is set with the call that matches the window's character set, so the previous
    // procedure keeps receiving messages in the form it expects.
    const bool unicode = IsWindowUnicode(window_);
    const LONG_PTR code = reinterpret_cast<LONG_PTR>(windowThunk_.code());
    previous_ = reinterpret_cast<WNDPROC>(unicode ? SetWindowLongPtrW(window_, GWLP_WNDPROC, code)
                                                  : SetWindowLongPtrA(window_, GWLP_WNDPROC, code));
    // A null previous procedure is treated as a failed SetWindowLongPtr. The window is then left
    // unsubclassed, and attach drops the host.
    if (!previous_)
        return false;
    // The hook is a thread hook on the calling thread only, so a null module handle is accepted.
    // If the hook thunk or SetWindowsHookExA fails, hook_ stays empty and no accelerators are
    // translated.
    if (hookThunk_.make(this, reinterpret_cast<const void*>(&PlayerHost::acceleratorHook)))
        hook_.reset(SetWindowsHookExA(WH_GETMESSAGE, reinterpret_cast<HOOKPROC>(hookThunk_.code()), nullptr,
                                      GetCurrentThreadId()));
    TIMECAPS caps {};
    if (timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR) {
        // Takes the smaller of wPeriodMin and wPeriodMax, which is the finest timer resolution
        // offered. If timeBeginPeriod refuses it, timerPeriod_ is reset so the destructor does not
        // call timeEndPeriod.
        timerPeriod_ = caps.wPeriodMin < caps.wPeriodMax ? caps.wPeriodMin : caps.wPeriodMax;
        if (timeBeginPeriod(timerPeriod_) != TIMERR_NOERROR)
            timerPeriod_ = 0;
    }
    return true;
}

void PlayerHost::attach(PlayerLibrary& library, HWND window, const CREATESTRUCTW& create)
{
    // The first reference is the window's once the host is installed;
    // windowProcedure gives it back after WM_NCDESTROY.
    auto host = win::ComPtr<PlayerHost>::adopt(new (std::nothrow) PlayerHost(library, window));
    // If construction or install fails, the ComPtr still holds the only reference and frees the
    // host here.
    if (!host || !host->install())
        return;
    // detach hands the reference to the window, which windowProcedure adopts at WM_NCDESTROY.
    // Failures inside createControl leave a subclassed host with no control.
    host.detach()->createControl(create);
}

PlayerHost* PlayerHost::of(HWND window)
{
    // Registered once per process. handle() answers this message by writing its own pointer
    // through lParam and returning 1. Any window that returns 0 yields null.
    static const UINT message = RegisterWindowMessageA(kGetObjectPointerMessage);
    PlayerHost* host = nullptr;
    if (!window || !SendMessageW(window, message, 0, reinterpret_cast<LPARAM>(&host)))
        return nullptr;
    return host;
}

void PlayerHost::createControl(const CREATESTRUCTW& create)
{
    // The control runs windowless when the window is layered or has PHS_TRANSPARENT. That choice
    // decides the WMode below and whether the control's own window is subclassed.
    transparent_ = (create.dwExStyle & WS_EX_LAYERED) || (create.style & PHS_TRANSPARENT);

    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    // The class factory comes from the module mapped in memory. A missing or forwarded export
    // gives null, and the host then stays without a control.
    auto getClassObject = reinterpret_cast<GetClassObject>(library_.module().module().findExport("DllGetClassObject"));
    if (!getClassObject)
        return;
    win::ComPtr<IClassFactory> factory;
    if (FAILED(getClassObject(CLSID_ShockwaveFlash, IID_IClassFactory, factory.putVoid())) || !factory)
        return;
    if (FAILED(factory->CreateInstance(nullptr, IID_IUnknown, control_.putVoid())) || !control_) {
        // Cleared on failure so that every later check of control_ sees no control.
        control_.reset();
        return;
    }

    if (SUCCEEDED(control_.queryInterface(IID_IShockwaveFlash, flash_.putVoid()))) {
        // WMode is set before the client site, so the control knows whether it is windowless when
        // it activates. The put_WMode result is ignored.
        BString mode(SysAllocString(transparent_ ? L"Transparent" : L"Window"));
        flash_->put_WMode(mode.get());
    }

    win::ComPtr<IConnectionPointContainer> points;
    win::ComPtr<IConnectionPoint> point;
    // advised_ is set only if all three steps succeed. tearDown relies on it, together with
    // eventCookie_, to call Unadvise exactly when Advise worked.
    if (SUCCEEDED(control_.queryInterface(IID_IConnectionPointContainer, points.putVoid())) &&
        SUCCEEDED(points->FindConnectionPoint(DIID_IShockwaveFlashEvents, point.put())) &&
        SUCCEEDED(point->Advise(static_cast<IDispatch*>(this), &eventCookie_)))
        advised_ = true;

    if (SUCCEEDED(control_.queryInterface(IID_IOleObject, oleObject_.putVoid()))) {
        oleObject_->GetMiscStatus(DVASPECT_CONTENT, &miscStatus_);
        oleObject_->SetClientSite(static_cast<IOleClientSite*>(this));
        // viewLevel_ records which interface view_ holds: 7 for IViewObjectEx, 3 for IViewObject2,
        // 1 for IViewObject. windowlessInput casts view_ to IViewObjectEx only when the level is
        // 7.
        if (SUCCEEDED(control_.queryInterface(IID_IViewObjectEx, view_.putVoid())))
            viewLevel_ = 7;
        else if (SUCCEEDED(control_.queryInterface(IID_IViewObject2, view_.putVoid())))
            viewLevel_ = 3;
        else if (SUCCEEDED(control_.queryInterface(IID_IViewObject, view_.putVoid())))
            viewLevel_ = 1;
        // A control that is invisible at runtime gets no extent, no in-place activation and no
        // repaint.
        if (!(miscStatus_ & OLEMISC_INVISIBLEATRUNTIME)) {
            RECT client {};
            GetClientRect(window_, &client);
            SIZEL extent = toHimetric(client.right, client.bottom);
            oleObject_->SetExtent(DVASPECT_CONTENT, &extent);
            // The extent is read back because the control may adjust it. position_ is then built
            // from what the control actually accepted, converted back to pixels.
            oleObject_->GetExtent(DVASPECT_CONTENT, &extent);
            const SIZE pixels = toPixels(extent);
            position_ = RECT {0, 0, pixels.cx, pixels.cy};
            oleObject_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(this), 0, window_,
                               &position_);
            // Forces an immediate repaint, frame included, so the freshly activated control is
            // drawn at once.
            RedrawWindow(window_, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME);
        }
    }

    win::ComPtr<IObjectWithSite> withSite;
    if (SUCCEEDED(control_.queryInterface(IID_IObjectWithSite, withSite.putVoid())))
        withSite->SetSite(static_cast<IOleClientSite*>(this));

    if (!transparent_) {
        win::ComPtr<IOleWindow> oleWindow;
        HWND controlWindow = nullptr;
        // Only a windowed control is subclassed. This lets context-menu suppression and the
        // PHS_WANTALLKEYS dialog code also apply to the control's own window.
        if (SUCCEEDED(control_.queryInterface(IID_IOleWindow, oleWindow.putVoid())) &&
            SUCCEEDED(oleWindow->GetWindow(&controlWindow)) && controlWindow &&
            controlThunk_.make(this, reinterpret_cast<const void*>(&PlayerHost::controlWindowProcedure))) {
            controlWindow_ = controlWindow;
            const LONG_PTR code = reinterpret_cast<LONG_PTR>(controlThunk_.code());
            controlPrevious_ = reinterpret_cast<WNDPROC>(IsWindowUnicode(controlWindow)
                                                             ? SetWindowLongPtrW(controlWindow, GWLP_WNDPROC, code)
                                                             : SetWindowLongPtrA(controlWindow, GWLP_WNDPROC, code));
            // Clearing controlWindow_ on failure keeps tearDown from writing a stale procedure
            // into a window that was never subclassed.
            if (!controlPrevious_)
                controlWindow_ = nullptr;
        }
    }
}

void PlayerHost::tearDown()
{
    // tornDown_ makes repeated calls (WM_DESTROY, then WM_NCDESTROY) do nothing. tearingDown_
    // blocks re-entry from calls the control makes while it is being closed.
    if (tornDown_ || tearingDown_)
        return;
    tearingDown_ = true;
    // The view advise is dropped and the object closed without saving before the client site is
    // removed, so the control stops calling back into a site that is going away.
    if (view_)
        view_->SetAdvise(DVASPECT_CONTENT, 0, nullptr);
    if (oleObject_) {
        oleObject_->Close(OLECLOSE_NOSAVE);
        oleObject_->SetClientSite(nullptr);
    }
    win::ComPtr<IObjectWithSite> withSite;
    if (SUCCEEDED(control_.queryInterface(IID_IObjectWithSite, withSite.putVoid())))
        withSite->SetSite(nullptr);
    withSite.reset();
    if (accelerators_) {
        DestroyAcceleratorTable(accelerators_);
        accelerators_ = nullptr;
    }
    if (advised_) {
        win::ComPtr<IConnectionPointContainer> points;
        win::ComPtr<IConnectionPoint> point;
        // Unadvise must run while control_ is still held, because the connection point is reached
        // through it. control_ is released only further down.
        if (SUCCEEDED(control_.queryInterface(IID_IConnectionPointContainer, points.putVoid())) &&
            SUCCEEDED(points->FindConnectionPoint(DIID_IShockwaveFlashEvents, point.put())))
            point->Unadvise(eventCookie_);
        advised_ = false;
    }
    // A control window that outlives its control keeps its own procedure
    // rather than a thunk that dies with this host.
    if (controlWindow_ && IsWindow(controlWindow_)) {
        const LONG_PTR previous = reinterpret_cast<LONG_PTR>(controlPrevious_);
        if (IsWindowUnicode(controlWindow_))
            SetWindowLongPtrW(controlWindow_, GWLP_WNDPROC, previous);
        else
            SetWindowLongPtrA(controlWindow_, GWLP_WNDPROC, previous);
    }
    // Cleared even when the window is already gone. controlWindowProcedure clears it too at the
    // control window's WM_NCDESTROY.
    controlWindow_ = nullptr;
    oleObject_.reset();
    inPlaceObject_.reset();
    control_.reset();
    view_.reset();
    viewLevel_ = 0;
    flash_.reset();
    windowless_ = inPlaceActive_ = uiActive_ = false;
    tornDown_ = true;
    tearingDown_ = false;
}

int PlayerHost::majorVersion() const
{
    if (!flash_)
        return 0;
    long version = 0;
    if (FAILED(flash_->FlashVersion(&version)))
        return 0;
    // FlashVersion carries the major version in bits 16 to 23, so 0x000A0000 gives 10. A missing
    // interface or a failed call gives 0, which generalMessage treats as older than 8.
    return int((version >> 16) & 0xFF);
}

// ---- Window procedures ------------------------------------------------------

LRESULT PlayerHost::callPrevious(UINT message, WPARAM wParam, LPARAM lParam)
{
    return IsWindowUnicode(window_) ? CallWindowProcW(previous_, window_, message, wParam, lParam)
                                    : CallWindowProcA(previous_, window_, message, wParam, lParam);
}

LRESULT CALLBACK PlayerHost::windowProcedure(PlayerHost* self, HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The thunk passes the host as the first argument, and the original window handle is not used.
    if (message == WM_NCDESTROY) {
        // The window's reference, given back once the previous procedure
        // has seen the message.
        auto windowReference = win::ComPtr<PlayerHost>::adopt(self);
        self->tearDown();
        return self->callPrevious(message, wParam, lParam);
    }
    // The control may release its last reference to the site inside a message.
    win::ComPtr<IOleClientSite> keep = win::ComPtr<IOleClientSite>::share(self);
    return self->handle(message, wParam, lParam);
}

void PlayerHost::uiActivate()
{
    if (uiActive_ || !oleObject_)
        return;
    // uiActive_ becomes true only when the verb succeeds, so a refused activation is retried on
    // the next focus or mouse activation.
    if (SUCCEEDED(oleObject_->DoVerb(OLEIVERB_UIACTIVATE, nullptr, static_cast<IOleClientSite*>(this), 0, window_,
                                     &position_)))
        uiActive_ = true;
}

LRESULT PlayerHost::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE:
        // Without PHS_WANTALLKEYS the message breaks out and goes through windowlessInput to the
        // previous procedure.
        if (GetWindowLongW(window_, GWL_STYLE) & PHS_WANTALLKEYS)
            return DLGC_WANTALLKEYS;
        break;
    case WM_ERASEBKGND:
        // Reports the background as erased, so nothing is painted under the control.
        return 1;
    case WM_SIZE: {
        // The client size in lParam becomes both the position and the clip rectangle. A windowless
        // control is invalidated without erasing, since it paints itself.
        position_ = RECT {0, 0, LOWORD(lParam), HIWORD(lParam)};
        if (oleObject_) {
            SIZEL extent = toHimetric(position_.right, position_.bottom);
            oleObject_->SetExtent(DVASPECT_CONTENT, &extent);
        }
        if (inPlaceObject_)
            inPlaceObject_->SetObjectRects(&position_, &position_);
        if (windowless_)
            ::InvalidateRect(window_, nullptr, FALSE);
        break;
    }
    case WM_SETFOCUS: {
        uiActivate();
        // A windowless control has no window to focus, so focus_ records focus instead. It gates
        // keyboard routing in windowlessInput and acceleratorHook.
        if (windowless_) {
            focus_ = true;
        } else {
            HWND child = ::GetWindow(window_, GW_CHILD);
            HWND focus = ::GetFocus();
            // A windowed control gets focus moved to the first child, unless focus is already on
            // that child or inside it.
            if (child && focus != child && !IsChild(child, focus))
                ::SetFocus(child);
        }
        break;
    }
    case WM_KILLFOCUS:
        focus_ = false;
        break;
    case WM_PAINT:
        // When paint() reports it did not paint, the previous procedure paints instead.
        if (paint())
            return 0;
        break;
    case WM_MOUSEACTIVATE:
        // Controls with OLEMISC_NOUIACTIVATE are only activated in place, and only if not already
        // active.
        if (!(miscStatus_ & OLEMISC_NOUIACTIVATE))
            uiActivate();
        else if (!inPlaceActive_ && oleObject_)
            oleObject_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(this), 0, window_,
                               &position_);
        break;
    case WM_DESTROY:
        tearDown();
        break;
    default:
        // Registered messages lie at 0xC000 and above; a registration that
        // failed (0) must not capture WM_NULL.
        if (message < 0xC000) {
            // Host messages return immediately. Control operations return 1 even when lParam is
            // null and nothing is done.
            if (message >= PHM_QUERY_INTERFACE && message <= PHM_SET_RETURN_VALUE_W)
                return generalMessage(message, lParam);
            if (message >= kFirstControlOperation && message <= kLastControlOperation) {
                if (lParam)
                    controlOperation(message, lParam);
                return 1;
            }
            break;
        }
        if (message == listenerMessage_) {
            auto* record = reinterpret_cast<EventListenerRecord*>(lParam);
            std::lock_guard guard(listenerLock_);
            // Both fields are set under listenerLock_. A null record clears the listener and its
            // user value.
            listener_ = record ? record->listener : nullptr;
            listenerUser_ = record ? record->user : nullptr;
            return 1;
        }
        if (message == externalResourceMessage_) {
            if (lParam)
                externalResource(*reinterpret_cast<ExternalResourceRecord*>(lParam));
            return 1;
        }
        if (message == objectPointerMessage_) {
            // This is the answer PlayerHost::of waits for.
            if (lParam)
                *reinterpret_cast<PlayerHost**>(lParam) = this;
            return 1;
        }
        break;
    }
    // Every message that breaks out of the switch is offered to a windowless control first, then
    // to the previous procedure.
    LRESULT result = 0;
    if (windowlessInput(message, wParam, lParam, result))
        return result;
    return callPrevious(message, wParam, lParam);
}

bool PlayerHost::windowlessInput(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    // With the context menu disabled, WM_RBUTTONUP is swallowed for every host, windowed or
    // windowless, before any other check.
    if (message == WM_RBUTTONUP && !contextMenu_)
        return true;
    auto* windowless = static_cast<IOleInPlaceObjectWindowless*>(windowless_ ? inPlaceObject_.get() : nullptr);
    if (!windowless)
        return false;

    const bool mouse =
        message == WM_SETCURSOR || message == WM_CONTEXTMENU || (message >= WM_MOUSEFIRST && message <= 0x020A);
    if (mouse) {
        POINT point {};
        // These two messages carry no client coordinates, so the current cursor position is
        // converted to client coordinates instead.
        if (message == WM_SETCURSOR || message == WM_CONTEXTMENU) {
            GetCursorPos(&point);
            ScreenToClient(window_, &point);
        } else {
            // Casting to short keeps the sign of coordinates left of or above the client area
            // during capture, so 0xFFF6 becomes -10.
            point = POINT {short(LOWORD(lParam)), short(HIWORD(lParam))};
        }
        // A captured mouse always goes to the control. Otherwise only a hit reported by
        // IViewObjectEx routes it there. With a lower viewLevel_, uncaptured mouse input always
        // falls through to the previous procedure.
        bool ours = captured_ && ::GetCapture() == window_;
        if (!ours && viewLevel_ == 7) {
            DWORD hit = HITRESULT_OUTSIDE;
            auto* ex = static_cast<IViewObjectEx*>(view_.get());
            ours = SUCCEEDED(ex->QueryHitPoint(DVASPECT_CONTENT, &position_, point, 0, &hit)) && hit == HITRESULT_HIT;
        }
        if (!ours)
            return false;
        // Right-button messages and WM_CONTEXTMENU over the control are swallowed while the menu
        // is disabled.
        if (!contextMenu_ && (message == WM_CONTEXTMENU || message == WM_RBUTTONDOWN || message == WM_RBUTTONUP))
            return true;
        // With the menu enabled, WM_CONTEXTMENU goes to the previous procedure, not to the
        // control.
        if (message == WM_CONTEXTMENU)
            return false;
        LRESULT ignored = 0;
        // A WM_SETCURSOR is sent ahead of each mouse message, with HTCLIENT and the mouse message
        // packed into lParam, so the control can set its cursor.
        if (message != WM_SETCURSOR)
            windowless->OnWindowMessage(WM_SETCURSOR, WPARAM(window_), MAKELPARAM(HTCLIENT, message), &ignored);
        HRESULT hr = windowless->OnWindowMessage(message, wParam, lParam, &result);
        // S_FALSE means the control did not handle the message, so the caller passes it to the
        // previous procedure.
        return hr != S_FALSE;
    }

    const bool keyboard = message == WM_CANCELMODE || message == WM_HELP ||
                          (message >= WM_KEYDOWN && message <= WM_SYSCHAR) || message == WM_SYSDEADCHAR ||
                          message == 0x0209 || (message >= 0x0281 && message <= 0x0291);
    // Keyboard-class messages reach a windowless control only while focus_ is set.
    if (keyboard && focus_) {
        // With the menu disabled, the Applications key is swallowed so it cannot open the menu.
        if (message == WM_KEYDOWN && wParam == VK_APPS && !contextMenu_)
            return true;
        HRESULT hr = windowless->OnWindowMessage(message, wParam, lParam, &result);
        return hr != S_FALSE;
    }
    return false;
}

LRESULT CALLBACK PlayerHost::controlWindowProcedure(PlayerHost* self, HWND window, UINT message, WPARAM wParam,
                                                    LPARAM lParam)
{
    // The previous procedure is read before WM_NCDESTROY handling rewrites the window procedure.
    WNDPROC previous = self->controlPrevious_;
    if (!self->contextMenu_) {
        if (message == WM_CONTEXTMENU || message == WM_RBUTTONDOWN || message == WM_RBUTTONUP)
            return 0;
        if (message == WM_KEYDOWN && wParam == VK_APPS)
            return 0;
    }
    // The dialog code follows the parent's PHS_WANTALLKEYS style, matching the host window's own
    // WM_GETDLGCODE answer.
    if (message == WM_GETDLGCODE && (GetWindowLongW(GetParent(window), GWL_STYLE) & PHS_WANTALLKEYS))
        return DLGC_WANTALLKEYS;
    if (message == WM_NCDESTROY) {
        // Restoring the original procedure and clearing controlWindow_ here keeps tearDown from
        // touching a window that is already gone. The message still goes on to that procedure.
        self->controlWindow_ = nullptr;
        const LONG_PTR original = reinterpret_cast<LONG_PTR>(previous);
        if (IsWindowUnicode(window))
            SetWindowLongPtrW(window, GWLP_WNDPROC, original);
        else
            SetWindowLongPtrA(window, GWLP_WNDPROC, original);
    }
    return IsWindowUnicode(window) ? CallWindowProcW(previous, window, message, wParam, lParam)
                                   : CallWindowProcA(previous, window, message, wParam, lParam);
}

LRESULT CALLBACK PlayerHost::acceleratorHook(PlayerHost* self, int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && wParam == PM_REMOVE && lParam) {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        // Only messages being removed from the queue, in the key range checked, are offered, and
        // only while a windowless control holds focus_ and a control exists.
        if (msg->message >= WM_KEYDOWN && msg->message <= 0x0108 && self->focus_ && self->control_) {
            win::ComPtr<IOleInPlaceActiveObject> active;
            if (SUCCEEDED(self->control_.queryInterface(IID_IOleInPlaceActiveObject, active.putVoid())) &&
                active->TranslateAccelerator(msg) == S_OK)
                msg->message = WM_NULL;
        }
    }
    // The next hook is always called, whether or not the message was translated.
    return CallNextHookEx(self->hook_.get(), code, wParam, lParam);
}

// ---- Host messages ----------------------------------------------------------

LRESULT PlayerHost::startMemoryMovie(std::optional<LONG> layer, const void* data, DWORD size, IStream** writer)
{
    if (!control_)
        return 0;
    win::ComPtr<IStream> stream;
    // The stream comes from the library's memory movies for this window, with the optional layer
    // passed through.
    if (FAILED(library_.movies().start(window_, layer, stream.put())) || !stream)
        return 0;
    if (writer) {
        *writer = stream.detach();
        return 1;
    }
    if (data && size)
        stream->Write(data, size, nullptr);
    return 1;
}

LRESULT PlayerHost::generalMessage(UINT message, LPARAM lParam)
{
    // A null record makes every host message return 0 without doing anything.
    if (!lParam)
        return 0;
    switch (message) {
    case PHM_QUERY_INTERFACE: {
        auto* r = reinterpret_cast<QueryInterfaceRecord*>(lParam);
        r->object = nullptr;
        // The QueryInterface result goes into the record, or E_POINTER when there is no control.
        // The message itself always returns 0.
        r->result = control_ ? control_->QueryInterface(r->iid, &r->object) : E_POINTER;
        return 0;
    }
    case PHM_PUT_MOVIE_FROM_MEMORY: {
        auto* r = reinterpret_cast<MovieFromMemoryRecord*>(lParam);
        return startMemoryMovie(std::nullopt, r->data, r->size, nullptr);
    }
    case PHM_LOAD_MOVIE_FROM_MEMORY: {
        auto* r = reinterpret_cast<LayerFromMemoryRecord*>(lParam);
        return startMemoryMovie(r->layer, r->data, r->size, nullptr);
    }
    case PHM_GET_FRAME_BITMAP: {
        auto* r = reinterpret_cast<FrameBitmapRecord*>(lParam);
        r->bitmap = frameBitmap();
        return r->bitmap != nullptr;
    }
    case PHM_ENABLE_CONTEXT_MENU:
        contextMenu_ = reinterpret_cast<ContextMenuRecord*>(lParam)->enabled;
        return 1;
    case PHM_IS_CONTEXT_MENU_ENABLED:
        reinterpret_cast<ContextMenuRecord*>(lParam)->enabled = contextMenu_;
        return 1;
    case PHM_SET_OPACITY:
        opacity_ = reinterpret_cast<OpacityInRecord*>(lParam)->opacity;
        RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE);
        return 1;
    case PHM_GET_OPACITY:
        reinterpret_cast<OpacityOutRecord*>(lParam)->opacity = opacity_;
        return 1;
    case PHM_PUT_MOVIE_USING_STREAM: {
        auto* r = reinterpret_cast<StreamRecord*>(lParam);
        // Nulled first so the caller sees null in the record whenever the start fails.
        r->stream = nullptr;
        return startMemoryMovie(std::nullopt, nullptr, 0, &r->stream);
    }
    case PHM_LOAD_MOVIE_USING_STREAM: {
        auto* r = reinterpret_cast<LayerStreamRecord*>(lParam);
        r->stream = nullptr;
        return startMemoryMovie(r->layer, nullptr, 0, &r->stream);
    }
    case PHM_CALL_FUNCTION: {
        auto* r = reinterpret_cast<CallFunctionRecord*>(lParam);
        r->response = nullptr;
        r->result = E_FAIL;
        if (!flash_)
            return 0;
        // CallFunction needs major version 8 or later. The message returns 1 whenever the call was
        // made, and its HRESULT is left in the record.
        if (majorVersion() < 8) {
            r->result = E_NOTIMPL;
            return 0;
        }
        r->result = flash_->CallFunction(r->request, &r->response);
        return 1;
    }
    case PHM_SET_RETURN_VALUE_A:
    case PHM_SET_RETURN_VALUE_W: {
        // Both records are a text pointer and a result.
        auto* r = reinterpret_cast<ReturnValueRecord<wchar_t>*>(lParam);
        r->result = E_FAIL;
        if (!flash_)
            return 0;
        if (majorVersion() < 8) {
            r->result = E_NOTIMPL;
            return 0;
        }
        BString value = message == PHM_SET_RETURN_VALUE_W
                            ? makeBstr(r->value)
                            : makeBstr(reinterpret_cast<ReturnValueRecord<char>*>(lParam)->value);
        r->result = flash_->SetReturnValue(value.get());
        return 1;
    }
    }
    return 0;
}

} // namespace tarn::player
