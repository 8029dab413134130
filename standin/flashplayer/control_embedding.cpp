// FlashControl's embedding: the OLE object (client site, verbs, extents),
// in-place activation windowless or windowed, the active object's keys, the
// object's site, and the events it raises through its connection point.
//
// Activation is windowless when the site offers it and WMode is not
// "Window"; otherwise the control makes a child window of its own in the
// site's window. Events call into the host synchronously, and the control
// holds a reference on itself while they run.
#include "flash_control.h"

#include <olectl.h>

#include "control_internal.h"
#include "event_connection_point.h"
#include "movie_download.h"

namespace tarn::standin {
namespace {

// Wraps a long as a VT_I4 VARIANT, the form in which the progress and ready-state events pass
// their number.
win::Variant numberArgument(long value)
{
    win::Variant v;
    v.get().vt = VT_I4;
    v.get().lVal = value;
    return v;
}

} // namespace

// ---------------------------------------------------------------------------
// IOleObject

HRESULT FlashControl::SetClientSite(IOleClientSite* site)
{
    log("com", {{"member", "SetClientSite"}, {"site", site ? "set" : "null"}});
    // A null site clears the stored client site; DoVerb falls back on this site when it is called
    // without one.
    clientSite_ = win::ComPtr<IOleClientSite>::share(site);
    log("client-site", {{"set", boolText(site != nullptr)}});
    return S_OK;
}
// The pointer goes out through a temporary copy, so clientSite_ itself stays set.
HRESULT FlashControl::GetClientSite(IOleClientSite** site)
{
    if (!site)
        return E_POINTER;
    *site = win::ComPtr<IOleClientSite>(clientSite_).detach();
    return S_OK;
}
HRESULT FlashControl::SetHostNames(LPCOLESTR, LPCOLESTR)
{
    return S_OK;
}
HRESULT FlashControl::Close(DWORD)
{
    log("com", {{"member", "Close"}});
    log("close");
    // Deactivation comes first, while the in-place site is still known, so the window is destroyed
    // and the host told before the layers and the timer stop.
    InPlaceDeactivate();
    closed_ = true;
    for (auto& [n, layer] : layers_) {
        // Each layer stops: its download is detached and dropped, it no longer plays, and its
        // queued commands are discarded.
        if (layer.download)
            layer.download->detach();
        layer.download.reset();
        layer.playing = false;
        layer.pending.clear();
    }
    // The timer is killed only when the message-only window exists; timerRunning_ is cleared
    // either way.
    if (messageWindow_)
        KillTimer(messageWindow_.get(), kTickTimer);
    timerRunning_ = false;
    viewSink_.reset();
    return S_OK;
}
HRESULT FlashControl::SetMoniker(DWORD, IMoniker*)
{
    return E_NOTIMPL;
}
HRESULT FlashControl::GetMoniker(DWORD, DWORD, IMoniker** moniker)
{
    if (moniker)
        *moniker = nullptr;
    return E_NOTIMPL;
}
HRESULT FlashControl::InitFromData(IDataObject*, WINBOOL, DWORD)
{
    return E_NOTIMPL;
}
HRESULT FlashControl::GetClipboardData(DWORD, IDataObject** data)
{
    if (data)
        *data = nullptr;
    return E_NOTIMPL;
}

// The show-type verbs all make the control in-place active, and only UIACTIVATE and PRIMARY also
// make it UI active. HIDE only leaves UI activation. Any other verb gets OLEOBJ_S_INVALIDVERB
// without any change of state.
HRESULT FlashControl::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND, LPCRECT rect)
{
    log("com", {{"member", "DoVerb"}, {"verb", std::to_string(verb)}});
    switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE:
        break;
    case OLEIVERB_HIDE:
        return UIDeactivate();
    default:
        return OLEOBJ_S_INVALIDVERB;
    }
    closed_ = false;
    // The site passed with the verb takes precedence over the one from SetClientSite; with
    // neither, the call fails.
    IOleClientSite* useSite = site ? site : clientSite_.get();
    if (!useSite)
        return E_UNEXPECTED;
    // A second DoVerb on an active control skips straight to the UI step, so the activation
    // notifications reach the site only once.
    if (!inPlaceActive_) {
        win::ComPtr<IOleInPlaceSite> inPlace;
        if (FAILED(useSite->QueryInterface(IID_IOleInPlaceSite, inPlace.putVoid())))
            return E_NOINTERFACE;
        if (inPlace->CanInPlaceActivate() != S_OK)
            return E_FAIL;
        win::ComPtr<IOleInPlaceSiteWindowless> windowless;
        windowless_ = false;
        // Windowless activation needs all three conditions: a WMode other than "window" in any
        // case, a site that offers IOleInPlaceSiteWindowless, and that site's agreement through
        // CanWindowlessActivate.
        if (!equalsNoCase(wmode_, L"window") &&
            SUCCEEDED(useSite->QueryInterface(IID_IOleInPlaceSiteWindowless, windowless.putVoid())) &&
            windowless->CanWindowlessActivate() == S_OK)
            windowless_ = true;
        BOOL noRedraw = FALSE;
        HRESULT hr;
        if (windowless_) {
            windowlessSite_ = windowless;
            hr = windowless->OnInPlaceActivateEx(&noRedraw, ACTIVATE_WINDOWLESS);
        } else {
            win::ComPtr<IOleInPlaceSiteEx> ex;
            // Windowed activation prefers the Ex notification and falls back on the plain one for
            // sites without IOleInPlaceSiteEx.
            if (SUCCEEDED(useSite->QueryInterface(IID_IOleInPlaceSiteEx, ex.putVoid())))
                hr = ex->OnInPlaceActivateEx(&noRedraw, 0);
            else
                hr = inPlace->OnInPlaceActivate();
        }
        if (FAILED(hr)) {
            // A refused activation undoes the windowless choice and leaves the control inactive,
            // so a later DoVerb starts afresh.
            windowlessSite_.reset();
            windowless_ = false;
            return hr;
        }
        // The site is stored only after it has accepted activation; InPlaceDeactivate uses it to
        // send the matching notification.
        inPlaceSite_ = inPlace;
        inPlaceActive_ = true;
        HWND parent = nullptr;
        inPlace->GetWindow(&parent);
        win::ComPtr<IOleInPlaceFrame> frame;
        win::ComPtr<IOleInPlaceUIWindow> document;
        RECT pos {}, clip {};
        OLEINPLACEFRAMEINFO info {};
        info.cb = sizeof info;
        // The position comes from the site's window context. The verb's rect is used only when
        // that call fails, and if both are missing, position_ keeps its last value.
        if (SUCCEEDED(inPlace->GetWindowContext(frame.put(), document.put(), &pos, &clip, &info)))
            position_ = pos;
        else if (rect)
            position_ = *rect;
        // Only windowed activation creates a child window, sized to position_ inside the site's
        // window, with this passed as the creation parameter.
        if (!windowless_ && ensureWindowClass()) {
            window_.reset(CreateWindowExA(0, kWindowClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, position_.left,
                                          position_.top, position_.right - position_.left,
                                          position_.bottom - position_.top, parent, nullptr, moduleInstance(), this));
        }
        log("activate", {{"mode", windowless_ ? "windowless" : "windowed"}, {"rect", rectText(position_)}});
        invalidate();
    }
    // UI activation happens once, so further UIACTIVATE or PRIMARY verbs while UI active do
    // nothing more. Focus goes to the control's window only when it is windowed.
    if ((verb == OLEIVERB_UIACTIVATE || verb == OLEIVERB_PRIMARY) && !uiActive_) {
        uiActive_ = true;
        inPlaceSite_->OnUIActivate();
        if (window_)
            SetFocus(window_.get());
        log("ui-activate");
    }
    return S_OK;
}
HRESULT FlashControl::EnumVerbs(IEnumOLEVERB** verbs)
{
    if (verbs)
        *verbs = nullptr;
    return OLE_S_USEREG;
}
HRESULT FlashControl::Update()
{
    return S_OK;
}
HRESULT FlashControl::IsUpToDate()
{
    return S_OK;
}
HRESULT FlashControl::GetUserClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_ShockwaveFlash;
    return S_OK;
}
HRESULT FlashControl::GetUserType(DWORD, LPOLESTR* type)
{
    if (type)
        *type = nullptr;
    return OLE_S_USEREG;
}
HRESULT FlashControl::SetExtent(DWORD aspect, SIZEL* size)
{
    log("com", {{"member", "SetExtent"}});
    // Only the content aspect has an extent; the stored size is reported back by GetExtent and is
    // not applied to any window here.
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!size)
        return E_POINTER;
    extent_ = *size;
    return S_OK;
}
HRESULT FlashControl::GetExtent(DWORD aspect, SIZEL* size)
{
    log("com", {{"member", "GetExtent"}});
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!size)
        return E_POINTER;
    *size = extent_;
    return S_OK;
}
HRESULT FlashControl::Advise(IAdviseSink*, DWORD* connection)
{
    if (connection)
        *connection = 0;
    return E_NOTIMPL;
}
HRESULT FlashControl::Unadvise(DWORD)
{
    return E_NOTIMPL;
}
HRESULT FlashControl::EnumAdvise(IEnumSTATDATA** advise)
{
    if (advise)
        *advise = nullptr;
    return E_NOTIMPL;
}
HRESULT FlashControl::GetMiscStatus(DWORD, DWORD* status)
{
    log("com", {{"member", "GetMiscStatus"}});
    // The same flags are reported whatever the aspect; SETCLIENTSITEFIRST asks the container to
    // call SetClientSite before loading.
    if (!status)
        return E_POINTER;
    *status = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE |
              OLEMISC_SETCLIENTSITEFIRST;
    return S_OK;
}
HRESULT FlashControl::SetColorScheme(LOGPALETTE*)
{
    return E_NOTIMPL;
}

// ---------------------------------------------------------------------------
// In-place object

HRESULT FlashControl::GetWindow(HWND* window)
{
    // window_ is empty when the control is windowless or inactive, so *window is null and E_FAIL
    // tells the caller there is no window.
    if (!window)
        return E_POINTER;
    *window = window_.get();
    return window_ ? S_OK : E_FAIL;
}
HRESULT FlashControl::ContextSensitiveHelp(WINBOOL)
{
    return E_NOTIMPL;
}
HRESULT FlashControl::InPlaceDeactivate()
{
    // Returns early when the control is not active, so Close can call it in any state.
    if (!inPlaceActive_)
        return S_OK;
    UIDeactivate();
    inPlaceActive_ = false;
    destroyControlWindow(window_);
    // The site pointers are moved out before the host is notified, so a call back into the control
    // during the notification already finds it fully deactivated.
    win::ComPtr<IOleInPlaceSite> site = std::move(inPlaceSite_);
    win::ComPtr<IOleInPlaceSiteWindowless> windowless = std::move(windowlessSite_);
    // A windowless activation ends with the windowless site's Ex notification, and a windowed one
    // with the plain notification.
    if (windowless)
        windowless->OnInPlaceDeactivateEx(TRUE);
    else if (site)
        site->OnInPlaceDeactivate();
    windowless_ = false;
    log("deactivate");
    return S_OK;
}
HRESULT FlashControl::UIDeactivate()
{
    if (!uiActive_)
        return S_OK;
    uiActive_ = false;
    if (inPlaceSite_)
        inPlaceSite_->OnUIDeactivate(FALSE);
    return S_OK;
}
HRESULT FlashControl::SetObjectRects(LPCRECT position, LPCRECT)
{
    if (!position)
        return E_POINTER;
    // The clip rectangle is ignored. Only a windowed control moves a window; a windowless one just
    // records position_.
    position_ = *position;
    if (window_)
        MoveWindow(window_.get(), position_.left, position_.top, position_.right - position_.left,
                   position_.bottom - position_.top, TRUE);
    log("object-rects", {{"rect", rectText(position_)}});
    return S_OK;
}
HRESULT FlashControl::ReactivateAndUndo()
{
    return E_NOTIMPL;
}

// Clicks are the movie's and are recorded; everything else is left to the
// host's default processing.
HRESULT FlashControl::OnWindowMessage(UINT msg, WPARAM, LPARAM lParam, LRESULT* result)
{
    // *result is 0 in every case. S_OK reports a mouse click as handled by the movie, and S_FALSE
    // hands any other message to the host. Coordinates go through short so that positions left of
    // or above the control stay negative.
    if (result)
        *result = 0;
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        log("mouse", {{"message", std::to_string(msg)},
                      {"x", std::to_string(short(LOWORD(lParam)))},
                      {"y", std::to_string(short(HIWORD(lParam)))}});
        return S_OK;
    default:
        return S_FALSE;
    }
}
HRESULT FlashControl::GetDropTarget(IDropTarget** target)
{
    if (target)
        *target = nullptr;
    return E_NOTIMPL;
}

// F12 stands for a key the movie takes as an accelerator.
HRESULT FlashControl::TranslateAccelerator(LPMSG msg)
{
    if (!msg)
        return E_POINTER;
    log("accelerator", {{"message", std::to_string(msg->message)}, {"key", std::to_string(msg->wParam)}});
    // Every message is logged, but only WM_KEYDOWN of F12 is reported as consumed (S_OK);
    // everything else goes back to the host with S_FALSE.
    return msg->message == WM_KEYDOWN && msg->wParam == VK_F12 ? S_OK : S_FALSE;
}
HRESULT FlashControl::OnFrameWindowActivate(WINBOOL)
{
    return S_OK;
}
HRESULT FlashControl::OnDocWindowActivate(WINBOOL)
{
    return S_OK;
}
HRESULT FlashControl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, WINBOOL)
{
    return S_OK;
}
HRESULT FlashControl::EnableModeless(WINBOOL)
{
    return S_OK;
}

// ---------------------------------------------------------------------------
// Connection points and site

HRESULT FlashControl::EnumConnectionPoints(IEnumConnectionPoints** points)
{
    if (points)
        *points = nullptr;
    return E_NOTIMPL;
}
HRESULT FlashControl::FindConnectionPoint(REFIID iid, IConnectionPoint** point)
{
    log("com", {{"member", "FindConnectionPoint"}});
    if (!point)
        return E_POINTER;
    *point = nullptr;
    // Only the Shockwave Flash event interface has a connection point; for any other interface,
    // *point stays null.
    if (iid != DIID_IShockwaveFlashEvents)
        return CONNECT_E_NOCONNECTION;
    *point = win::ComPtr<EventConnectionPoint>(events_).detach();
    return S_OK;
}
HRESULT FlashControl::SetSite(IUnknown* site)
{
    log("com", {{"member", "SetSite"}, {"site", site ? "set" : "null"}});
    objectSite_ = win::ComPtr<IUnknown>::share(site);
    return S_OK;
}
HRESULT FlashControl::GetSite(REFIID iid, void** site)
{
    if (!site)
        return E_POINTER;
    *site = nullptr;
    if (!objectSite_)
        return E_FAIL;
    return objectSite_->QueryInterface(iid, site);
}

// ---------------------------------------------------------------------------
// Events

// The sinks get the arguments as DISPPARAMS has them, one array of VARIANTs;
// each goes back to its owner afterwards, in whatever state the sinks left it.
void FlashControl::fire(DISPID id, std::vector<win::Variant>& argsReversed)
{
    // Without an event connection point, nothing fires and the arguments stay untouched.
    if (!events_)
        return;
    std::vector<VARIANT> raw;
    raw.reserve(argsReversed.size());
    // release() moves each VARIANT out of its wrapper into one plain array, as DISPPARAMS needs.
    // The wrappers hold nothing until the loop at the end puts the values back, so each value is
    // freed once, by its owner.
    for (win::Variant& arg : argsReversed)
        raw.push_back(arg.release());
    DISPPARAMS params {};
    params.rgvarg = raw.empty() ? nullptr : raw.data();
    params.cArgs = UINT(raw.size());
    // Keep the control alive while the host runs inside the event.
    win::ComPtr<IUnknown> self = win::ComPtr<IUnknown>::share(static_cast<IShockwaveFlashStandin*>(this));
    // Sinks are called in the connection point's order, each with the same DISPPARAMS; their
    // results and errors are dropped.
    for (const win::ComPtr<IDispatch>& sink : events_->sinks()) {
        win::Variant result;
        sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result.put(), nullptr, nullptr);
    }
    for (std::size_t i = 0; i < raw.size(); ++i)
        *argsReversed[i].put() = raw[i];
}

void FlashControl::fireReadyState(long state)
{
    std::vector<win::Variant> args;
    args.push_back(numberArgument(state));
    log("ready-state", {{"state", std::to_string(state)}});
    fire(kDispidOnReadyStateChange, args);
}

void FlashControl::fireProgress(long percent)
{
    std::vector<win::Variant> args;
    args.push_back(numberArgument(percent));
    log("progress", {{"percent", std::to_string(percent)}});
    fire(kDispidOnProgress, args);
}

void FlashControl::fireFsCommand(const std::string& command, const std::string& argText)
{
    log("fscommand", {{"command", command}, {"args", argText}});
    std::vector<win::Variant> args;
    // DISPPARAMS lists arguments from last to first, so the sinks see FSCommand(command, args).
    args.push_back(win::Variant::text(wide(argText))); // last argument first
    args.push_back(win::Variant::text(wide(command)));
    fire(kDispidFSCommand, args);
}

} // namespace tarn::standin
