// The host as the control's site: the COM interfaces the control calls back
// on (IOleClientSite, IOleInPlaceSiteWindowless and the frame, container and
// control-site interfaces). The trivial members are answered in
// player_host.h; the control's events arrive through IDispatch in
// host_events.cpp.
//
// Two choices worth knowing:
//  - The site's GetDC hands out the window's DC, or with OLEDC_OFFSCREEN an
//    off-screen copy that ReleaseDC copies back; one DC at a time.
//  - InvalidateRect and InvalidateRgn also notify PHN_UPDATE_RECT with the
//    bounds of what changed (the whole client area when given none).
#include <windows.h>

#include <cassert>
#include <optional>

#include "base/win32/handles.h"
#include "player/win32/player_host.h"

namespace tarn::player {

// ---- IUnknown ---------------------------------------------------------------

HRESULT PlayerHost::QueryInterface(REFIID iid, void** out)
{
    // A null out pointer fails before anything is written. On a miss *out is set to null and
    // E_NOINTERFACE is returned.
    if (!out)
        return E_POINTER;
    // One row per interface the host answers: its IID and a cast to the base class whose vtable
    // serves it.
    struct Entry {
        const IID* iid;
        void* (*cast)(PlayerHost*);
    };
    // IID_IUnknown always yields the IOleClientSite base, so each query for IUnknown returns the
    // same pointer. The windowless site row also serves IOleWindow, IOleInPlaceSite and
    // IOleInPlaceSiteEx, and the control's event interface is served by the host's IDispatch.
    static const Entry table[] = {
        {&IID_IUnknown, [](PlayerHost* h) -> void* { return static_cast<IOleClientSite*>(h); }},
        {&IID_IOleClientSite, [](PlayerHost* h) -> void* { return static_cast<IOleClientSite*>(h); }},
        {&IID_IOleWindow, [](PlayerHost* h) -> void* { return static_cast<IOleInPlaceSiteWindowless*>(h); }},
        {&IID_IOleInPlaceSite, [](PlayerHost* h) -> void* { return static_cast<IOleInPlaceSiteWindowless*>(h); }},
        {&IID_IOleInPlaceSiteEx, [](PlayerHost* h) -> void* { return static_cast<IOleInPlaceSiteWindowless*>(h); }},
        {&IID_IOleInPlaceSiteWindowless,
         [](PlayerHost* h) -> void* { return static_cast<IOleInPlaceSiteWindowless*>(h); }},
        {&IID_IOleControlSite, [](PlayerHost* h) -> void* { return static_cast<IOleControlSite*>(h); }},
        {&IID_IOleContainer, [](PlayerHost* h) -> void* { return static_cast<IOleContainer*>(h); }},
        {&IID_IOleInPlaceFrame, [](PlayerHost* h) -> void* { return static_cast<IOleInPlaceFrame*>(h); }},
        {&IID_IObjectWithSite, [](PlayerHost* h) -> void* { return static_cast<IObjectWithSite*>(h); }},
        {&IID_IDispatch, [](PlayerHost* h) -> void* { return static_cast<IDispatch*>(h); }},
        {&DIID_IShockwaveFlashEvents, [](PlayerHost* h) -> void* { return static_cast<IDispatch*>(h); }},
    };
    // Linear search where the first matching row wins; each hit adds one reference for the caller.
    for (const Entry& e : table) {
        if (*e.iid == iid) {
            *out = e.cast(this);
            AddRef();
            return S_OK;
        }
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG PlayerHost::AddRef()
{
    return ULONG(InterlockedIncrement(&refs_));
}

// The object deletes itself when the count reaches zero. The assertion catches a count below zero
// in debug builds.
ULONG PlayerHost::Release()
{
    const LONG n = InterlockedDecrement(&refs_);
    assert(n >= 0 && "PlayerHost released more often than referenced");
    if (n == 0)
        delete this;
    return ULONG(n);
}

// ---- Site -------------------------------------------------------------------

HRESULT PlayerHost::GetMoniker(DWORD, DWORD, IMoniker** moniker)
{
    if (moniker)
        *moniker = nullptr;
    return E_NOTIMPL;
}
// The host is its own container, and the caller gets one added reference.
HRESULT PlayerHost::GetContainer(IOleContainer** container)
{
    if (!container)
        return E_POINTER;
    *container = static_cast<IOleContainer*>(this);
    AddRef();
    return S_OK;
}
HRESULT PlayerHost::GetWindow(HWND* window)
{
    if (!window)
        return E_POINTER;
    *window = window_;
    return S_OK;
}
// Plain activation is treated as windowed: with no flags, ACTIVATE_WINDOWLESS is not set.
HRESULT PlayerHost::OnInPlaceActivate()
{
    return OnInPlaceActivateEx(nullptr, 0);
}
HRESULT PlayerHost::OnUIActivate()
{
    uiActive_ = true;
    return S_OK;
}
// The host serves as the frame too and is handed out with an added reference. There is no separate
// document window, and both the position and the clip are the whole client area.
HRESULT PlayerHost::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                     LPRECT clip, LPOLEINPLACEFRAMEINFO info)
{
    if (frame) {
        *frame = static_cast<IOleInPlaceFrame*>(this);
        AddRef();
    }
    if (document)
        *document = nullptr;
    RECT client {};
    GetClientRect(window_, &client);
    if (position)
        *position = client;
    if (clip)
        *clip = client;
    if (info) {
        // The accelerator table is made by the first call that asks for frame info and is reused
        // afterwards. It holds one zeroed entry, which matches the count of 1 reported below.
        if (!accelerators_) {
            ACCEL none {};
            accelerators_ = CreateAcceleratorTableW(&none, 1);
        }
        info->fMDIApp = FALSE;
        // The frame window reported is the host window's parent.
        info->hwndFrame = GetParent(window_);
        info->haccel = accelerators_;
        info->cAccelEntries = 1;
    }
    return S_OK;
}
HRESULT PlayerHost::OnUIDeactivate(WINBOOL)
{
    uiActive_ = false;
    return S_OK;
}
HRESULT PlayerHost::OnInPlaceDeactivate()
{
    return OnInPlaceDeactivateEx(TRUE);
}
HRESULT PlayerHost::OnInPlaceActivateEx(WINBOOL* noRedraw, DWORD flags)
{
    if (noRedraw)
        *noRedraw = FALSE;
    // Activation before control_ is set fails with E_UNEXPECTED.
    if (!control_)
        return E_UNEXPECTED;
    // The flag picks which in-place object interface is queried. If the query fails,
    // inPlaceObject_ stays empty and the rectangles below are not set.
    windowless_ = (flags & ACTIVATE_WINDOWLESS) != 0;
    if (windowless_)
        control_.queryInterface(IID_IOleInPlaceObjectWindowless, inPlaceObject_.putVoid());
    else
        control_.queryInterface(IID_IOleInPlaceObject, inPlaceObject_.putVoid());
    // Locks the control in the running state for the activation.
    OleLockRunning(control_.get(), TRUE, FALSE);
    inPlaceActive_ = true;
    // The same rectangle, position_, is given as both the position and the clip.
    if (inPlaceObject_)
        inPlaceObject_->SetObjectRects(&position_, &position_);
    return S_OK;
}
HRESULT PlayerHost::OnInPlaceDeactivateEx(WINBOOL)
{
    // Both flags are cleared, but the in-place object obtained at activation is kept.
    inPlaceActive_ = false;
    uiActive_ = false;
    return S_OK;
}
HRESULT PlayerHost::GetCapture()
{
    // Returns S_OK only while the flag is set and the system still gives the capture to the host
    // window, which may have lost it to another window.
    return captured_ && ::GetCapture() == window_ ? S_OK : S_FALSE;
}
HRESULT PlayerHost::SetCapture(WINBOOL capture)
{
    if (capture) {
        ::SetCapture(window_);
        captured_ = true;
    } else if (captured_) {
        captured_ = false;
        if (::GetCapture() == window_)
            ReleaseCapture();
    }
    return S_OK;
}
HRESULT PlayerHost::GetFocus()
{
    // Reports the flag last set through SetFocus, not the system's focus.
    return focus_ ? S_OK : S_FALSE;
}
HRESULT PlayerHost::SetFocus(WINBOOL focus)
{
    focus_ = focus != FALSE;
    if (focus_)
        ::SetFocus(window_);
    return S_OK;
}
HRESULT PlayerHost::GetDC(LPCRECT, DWORD flags, HDC* dc)
{
    if (!dc)
        return E_POINTER;
    *dc = nullptr;
    // Only one DC is handed out at a time, so a second GetDC before ReleaseDC fails with E_FAIL.
    // The rectangle argument is ignored and the whole client area is used.
    if (siteDc_)
        return E_FAIL;
    windowDc_.emplace(window_);
    // A window DC wrapper that holds no DC is dropped and the call fails.
    if (!*windowDc_) {
        windowDc_.reset();
        return E_FAIL;
    }
    const HDC windowDc = windowDc_->get();
    RECT client {};
    GetClientRect(window_, &client);
    siteDcOffscreen_ = false;
    // An off-screen DC is made only when drawing is allowed and OLEDC_OFFSCREEN is asked for. Its
    // bitmap matches the client size, e.g. 640 by 480. If either object cannot be made, both are
    // dropped and the window DC is handed out instead.
    if (!(flags & OLEDC_NODRAW) && (flags & OLEDC_OFFSCREEN)) {
        offscreenDc_.reset(CreateCompatibleDC(windowDc));
        offscreenBitmap_.reset(CreateCompatibleBitmap(windowDc, client.right, client.bottom));
        if (offscreenDc_ && offscreenBitmap_) {
            offscreenPrevious_ = SelectObject(offscreenDc_.get(), offscreenBitmap_.get());
            siteDcOffscreen_ = true;
        } else {
            offscreenDc_.reset();
            offscreenBitmap_.reset();
        }
    }
    siteDc_ = siteDcOffscreen_ ? offscreenDc_.get() : windowDc;
    // The background is painted on whichever DC is handed out, using the system window colour
    // brush given by the COLOR_WINDOW + 1 convention.
    if (!(flags & OLEDC_NODRAW) && (flags & OLEDC_PAINTBKGND))
        FillRect(siteDc_, &client, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    *dc = siteDc_;
    return S_OK;
}
HRESULT PlayerHost::ReleaseDC(HDC dc)
{
    // Only the DC returned by the last GetDC is accepted.
    if (!dc || dc != siteDc_)
        return E_INVALIDARG;
    // The off-screen picture is copied over the whole client area of the window DC. The previous
    // bitmap is then selected back before the DC and bitmap are destroyed.
    if (siteDcOffscreen_) {
        RECT client {};
        GetClientRect(window_, &client);
        BitBlt(windowDc_->get(), 0, 0, client.right, client.bottom, offscreenDc_.get(), 0, 0, SRCCOPY);
        SelectObject(offscreenDc_.get(), offscreenPrevious_);
        offscreenDc_.reset();
        offscreenBitmap_.reset();
    }
    // Clearing this state is what lets the next GetDC succeed.
    windowDc_.reset();
    siteDc_ = nullptr;
    siteDcOffscreen_ = false;
    return S_OK;
}
void PlayerHost::notifyUpdate(const RECT& area)
{
    // Copies the rectangle's edges into a PHN_UPDATE_RECT notification sent through notify.
    UpdateRectNotification n {};
    n.left = area.left;
    n.top = area.top;
    n.right = area.right;
    n.bottom = area.bottom;
    notify(n.hdr, PHN_UPDATE_RECT);
}

HRESULT PlayerHost::InvalidateRect(LPCRECT rect, WINBOOL erase)
{
    ::InvalidateRect(window_, rect, erase);
    RECT r {};
    // With no rectangle the whole client area is reported, e.g. {0, 0, 640, 480} for a 640 by 480
    // client.
    if (rect)
        r = *rect;
    else
        GetClientRect(window_, &r);
    notifyUpdate(r);
    return S_OK;
}
HRESULT PlayerHost::InvalidateRgn(HRGN region, WINBOOL erase)
{
    ::InvalidateRgn(window_, region, erase);
    RECT r {};
    // A region is reported by its bounding box, so a ring-shaped region reports its outer
    // rectangle.
    if (region)
        GetRgnBox(region, &r);
    else
        GetClientRect(window_, &r);
    notifyUpdate(r);
    return S_OK;
}
HRESULT PlayerHost::OnDefWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // The message goes to callPrevious and its result is passed back. The method itself always
    // returns S_OK.
    LRESULT r = callPrevious(message, wParam, lParam);
    if (result)
        *result = r;
    return S_OK;
}
HRESULT PlayerHost::GetExtendedControl(IDispatch** control)
{
    if (control)
        *control = nullptr;
    return E_NOTIMPL;
}
HRESULT PlayerHost::EnumObjects(DWORD, IEnumUnknown** objects)
{
    if (objects)
        *objects = nullptr;
    return E_NOTIMPL;
}
// The out pointer is cleared, and no interface is given for any IID.
HRESULT PlayerHost::GetSite(REFIID, void** site)
{
    if (site)
        *site = nullptr;
    return E_NOINTERFACE;
}

} // namespace tarn::player
