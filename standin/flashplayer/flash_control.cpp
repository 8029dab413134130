// FlashControl's creation and identity: the object's lifetime, its
// interfaces and their version-specific vtable, IDispatch, and the windows it
// owns with their window procedure. The other jobs live beside it:
// control_properties.cpp, control_loading.cpp, control_playback.cpp,
// control_script.cpp, control_painting.cpp and control_embedding.cpp.
//
// The messages that run the movie (posted loads and runs, the frame timer)
// hold a reference on the control while they run: the host may release its
// last one from inside an event.
#include "flash_control.h"

#include <cassert>
#include <cstdlib>

#include "control_internal.h"
#include "event_connection_point.h"
#include "flash_dispatch.h"
#include "movie_download.h"

namespace tarn::standin {
namespace {

// Counts every control ever created and is never decremented, so each new control gets the next
// number for its transcript: the first is 1, the second 2, even after the first is gone.
LONG g_instances = 0;
// Controls constructed and not yet destroyed; the constructor raises it and the destructor lowers
// it, and anyAlive reads it.
LONG g_live = 0;

// WM_NCCREATE carries the CREATESTRUCTA whose lpCreateParams is the control pointer passed to
// CreateWindowExA; storing it in GWLP_USERDATA lets every later message reach that control.
// Messages that come before WM_NCCREATE find zero there and go to DefWindowProcA.
LRESULT CALLBACK controlWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* control = reinterpret_cast<FlashControl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (control)
        return control->windowMessage(window, msg, wParam, lParam);
    return DefWindowProcA(window, msg, wParam, lParam);
}

} // namespace

// ---------------------------------------------------------------------------
// Creation and identity

int FlashControl::configuredMajor()
{
    char buf[16];
    // A return of 0 means the variable is unset, and a return of 16 or more means the value did
    // not fit and that size is needed; both give 10.
    DWORD n = GetEnvironmentVariableA("TARN_STANDIN_MAJOR", buf, sizeof buf);
    if (n == 0 || n >= sizeof buf)
        return 10;
    // atoi yields 0 for text that is not a number, which the range check turns into 10: "7" gives
    // 7, "300" and "abc" both give 10.
    int major = std::atoi(buf);
    return major >= 1 && major <= 255 ? major : 10;
}

// The constructor leaves refs_ at 1, and that reference belongs to the caller.
FlashControl* FlashControl::create()
{
    return new FlashControl();
}

// major_ is declared before transcript_ and so initialised first; buildVersionTable below depends
// on it.
FlashControl::FlashControl()
    : major_(configuredMajor())
    , transcript_(int(InterlockedIncrement(&g_instances)))
{
    InterlockedIncrement(&g_live);
    // The connection point gets a pointer back to this control; the destructor detaches it.
    events_ = win::ComPtr<EventConnectionPoint>::adopt(new EventConnectionPoint(this, transcript_));
    // This must run before any interface pointer leaves the object, because it swaps the
    // IShockwaveFlash vtable pointer for majors below 8.
    buildVersionTable();
    // The message-only window receives this control as its create parameter. If the class cannot
    // be registered, messageWindow_ stays empty.
    if (ensureWindowClass()) {
        messageWindow_.reset(
            CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, moduleInstance(), this));
    }
    // The version is the major shifted into the high word, so major 10 gives 0xA0000.
    log("created", {{"major", std::to_string(major_)}, {"version", hrText(long(major_) << 16)}});
}

FlashControl::~FlashControl()
{
    // Each layer's download and the event connection point are told to detach before the object
    // goes away.
    for (auto& [n, layer] : layers_)
        if (layer.download)
            layer.download->detach();
    destroyWindows();
    if (events_)
        events_->detach();
    InterlockedDecrement(&g_live);
}

bool FlashControl::anyAlive()
{
    return g_live > 0;
}

void FlashControl::unregisterWindowClass()
{
    UnregisterClassA(kWindowClass, moduleInstance());
}

// Old majors have a shorter vtable: the members after their last one are
// absent, and without TGetPropertyAsNumber majors 4 to 6 have SWRemote one
// slot earlier; major 5 follows it with its own text property. The object's
// IShockwaveFlash vtable pointer is then that table, so calls among the
// control's own members name FlashControl:: rather than go through it.
void FlashControl::buildVersionTable()
{
    // Majors 8 and up keep the full table as compiled.
    if (major_ >= 8)
        return;
    // The conversion to IShockwaveFlashStandin* selects that base subobject, whose first
    // pointer-sized word is its vtable pointer.
    IShockwaveFlashStandin* self = this;
    void** full = *reinterpret_cast<void***>(self);
    if (major_ == 7) {
        // Slots 0 to 6 are IUnknown and IDispatch, so 82 entries end just before slot 82.
        versionTable_.assign(full, full + 82);
    } else if (major_ >= 4) {
        // Majors 4 to 6 stop before slot 73 (TGetPropertyAsNumber) and take slots 74 and 75 (the
        // SWRemote pair) into positions 73 and 74. Major 5 then adds slots 95 and 96 at positions
        // 75 and 76, giving 77 entries, against 75 for majors 4 and 6.
        versionTable_.assign(full, full + 73);
        versionTable_.push_back(full[74]);
        versionTable_.push_back(full[75]);
        if (major_ == 5) {
            versionTable_.push_back(full[95]);
            versionTable_.push_back(full[96]);
        }
    } else {
        versionTable_.assign(full, full + 65);
    }
    *reinterpret_cast<void***>(self) = versionTable_.data();
}

HRESULT FlashControl::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    // Each entry maps an IID to a cast onto one base subobject. IUnknown, IDispatch and
    // IShockwaveFlash all give the same IShockwaveFlashStandin pointer, so every query for
    // IUnknown returns one identity. IOleWindow resolves through the windowless in-place object,
    // not the active object.
    struct Entry {
        const IID* iid;
        void* (*cast)(FlashControl*);
    };
    static const Entry table[] = {
        {&IID_IUnknown, [](FlashControl* c) -> void* { return static_cast<IShockwaveFlashStandin*>(c); }},
        {&IID_IDispatch, [](FlashControl* c) -> void* { return static_cast<IShockwaveFlashStandin*>(c); }},
        {&IID_IShockwaveFlash, [](FlashControl* c) -> void* { return static_cast<IShockwaveFlashStandin*>(c); }},
        {&IID_IOleObject, [](FlashControl* c) -> void* { return static_cast<IOleObject*>(c); }},
        {&IID_IViewObject, [](FlashControl* c) -> void* { return static_cast<IViewObjectEx*>(c); }},
        {&IID_IViewObject2, [](FlashControl* c) -> void* { return static_cast<IViewObjectEx*>(c); }},
        {&IID_IViewObjectEx, [](FlashControl* c) -> void* { return static_cast<IViewObjectEx*>(c); }},
        {&IID_IOleWindow, [](FlashControl* c) -> void* { return static_cast<IOleInPlaceObjectWindowless*>(c); }},
        {&IID_IOleInPlaceObject, [](FlashControl* c) -> void* { return static_cast<IOleInPlaceObjectWindowless*>(c); }},
        {&IID_IOleInPlaceObjectWindowless,
         [](FlashControl* c) -> void* { return static_cast<IOleInPlaceObjectWindowless*>(c); }},
        {&IID_IOleInPlaceActiveObject,
         [](FlashControl* c) -> void* { return static_cast<IOleInPlaceActiveObject*>(c); }},
        {&IID_IConnectionPointContainer,
         [](FlashControl* c) -> void* { return static_cast<IConnectionPointContainer*>(c); }},
        {&IID_IObjectWithSite, [](FlashControl* c) -> void* { return static_cast<IObjectWithSite*>(c); }},
    };
    // These names are used only in the transcript; an IID missing from this list is logged as
    // "other".
    static const std::pair<const IID*, const char*> names[] = {
        {&IID_IUnknown, "IUnknown"},
        {&IID_IDispatch, "IDispatch"},
        {&IID_IShockwaveFlash, "IShockwaveFlash"},
        {&IID_IOleObject, "IOleObject"},
        {&IID_IViewObject, "IViewObject"},
        {&IID_IViewObject2, "IViewObject2"},
        {&IID_IViewObjectEx, "IViewObjectEx"},
        {&IID_IOleWindow, "IOleWindow"},
        {&IID_IOleInPlaceObject, "IOleInPlaceObject"},
        {&IID_IOleInPlaceObjectWindowless, "IOleInPlaceObjectWindowless"},
        {&IID_IOleInPlaceActiveObject, "IOleInPlaceActiveObject"},
        {&IID_IConnectionPointContainer, "IConnectionPointContainer"},
        {&IID_IObjectWithSite, "IObjectWithSite"},
    };
    const char* name = "other";
    for (const auto& n : names)
        if (*n.first == iid)
            name = n.second;
    // Every query is logged, including ones that end in E_NOINTERFACE.
    log("com", {{"member", "QueryInterface"}, {"interface", name}});
    for (const Entry& e : table) {
        if (*e.iid == iid) {
            *out = e.cast(this);
            // A successful query hands out a new reference, as COM requires.
            AddRef();
            return S_OK;
        }
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG FlashControl::AddRef()
{
    return ULONG(InterlockedIncrement(&refs_));
}

// The count is shared by every interface of the object. The result comes from the local n, because
// refs_ is gone once the object is deleted at zero.
ULONG FlashControl::Release()
{
    LONG n = InterlockedDecrement(&refs_);
    assert(n >= 0 && "FlashControl released more often than referenced");
    if (n == 0)
        delete this;
    return ULONG(n);
}

// ---------------------------------------------------------------------------
// IDispatch: late binding over the same members (flash_dispatch.cpp).

HRESULT FlashControl::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}
HRESULT FlashControl::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return DISP_E_BADINDEX;
}
HRESULT FlashControl::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    // IDispatch requires IID_NULL here. The major is passed on so that name lookup and calls can
    // follow the configured version.
    if (iid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    return dispatchIdsOfNames(major_, names, count, ids);
}
HRESULT FlashControl::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                             UINT* argError)
{
    if (iid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    return dispatchInvoke(this, major_, id, flags, params, result, argError);
}

// ---------------------------------------------------------------------------
// Windows

bool FlashControl::ensureWindowClass()
{
    HINSTANCE instance = moduleInstance();
    WNDCLASSEXA existing {};
    existing.cbSize = sizeof existing;
    // A class that is already registered, by an earlier control in this module, counts as success.
    if (GetClassInfoExA(instance, kWindowClass, &existing))
        return true;
    WNDCLASSEXA wc {};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = controlWindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    // ERROR_CLASS_ALREADY_EXISTS also counts as success, so a registration made between the lookup
    // and this call is accepted.
    return RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void FlashControl::destroyWindows()
{
    destroyControlWindow(window_);
    destroyControlWindow(messageWindow_);
    // Destroying the message window also removes its timer, so the flag must drop with it or a
    // later start would be skipped.
    timerRunning_ = false;
}

LRESULT FlashControl::windowMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Both of this control's windows use one window procedure, so the handle decides which set of
    // messages applies.
    if (window == messageWindow_.get()) {
        switch (msg) {
        case kLoadMessage: {
            // The local reference keeps the control alive while the handler runs, even if the host
            // releases its last reference from inside an event. The reference drops when the case
            // block ends.
            win::ComPtr<IUnknown> self = win::ComPtr<IUnknown>::share(static_cast<IShockwaveFlashStandin*>(this));
            startQueuedLoads();
            return 0;
        }
        case kRunMessage: {
            win::ComPtr<IUnknown> self = win::ComPtr<IUnknown>::share(static_cast<IShockwaveFlashStandin*>(this));
            // wParam carries the layer number whose pending commands should run.
            runPending(int(wParam));
            return 0;
        }
        // Timers with other IDs are swallowed without doing any work.
        case WM_TIMER:
            if (wParam == kTickTimer) {
                win::ComPtr<IUnknown> self = win::ComPtr<IUnknown>::share(static_cast<IShockwaveFlashStandin*>(this));
                tick();
            }
            return 0;
        }
    } else if (window == window_.get()) {
        switch (msg) {
        case WM_PAINT: {
            // A DC in wParam asks for the picture there, as common controls do.
            if (wParam) {
                RECT r;
                GetClientRect(window, &r);
                paint(reinterpret_cast<HDC>(wParam), r, "given-dc");
                return 0;
            }
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            RECT r;
            GetClientRect(window, &r);
            // BeginPaint may return no DC; EndPaint is still called to pair with it.
            if (dc)
                paint(dc, r, "window");
            EndPaint(window, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // Reporting the background as erased leaves all filling to paint.
            return 1;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP: {
            // The casts to short keep negative coordinates, such as a captured mouse outside the
            // window: a low word of 0xFFF6 logs x as -10. Clicks are only logged.
            log("mouse", {{"message", std::to_string(msg)},
                          {"x", std::to_string(short(LOWORD(lParam)))},
                          {"y", std::to_string(short(HIWORD(lParam)))}});
            return 0;
        }
        }
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

} // namespace tarn::standin
