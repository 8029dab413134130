#include "player/win32/player_host.h"

#include <mmsystem.h>

#include <algorithm>
#include <cassert>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "base/win32/code_page.h"
#include "player/win32/memory_movies.h"
#include "player/win32/player_library.h"

namespace tarn::player {
namespace {

using win::BString;

BSTR makeBstr(const wchar_t* text)
{
    return SysAllocString(text ? text : L"");
}
BSTR makeBstr(const char* text)
{
    const std::wstring wide = win::fromAnsi(text);
    return SysAllocStringLen(wide.data(), UINT(wide.size()));
}

std::wstring textOf(BSTR value)
{
    return value ? std::wstring(value, SysStringLen(value)) : std::wstring();
}
std::basic_string<wchar_t> convert(const std::wstring& text, wchar_t)
{
    return text;
}
std::string convert(const std::wstring& text, char)
{
    return win::toAnsi(text);
}

// Hands a text result out as the records' contract says (host_messages.h).
template <typename Char> void storeText(BSTR value, Char* buffer, DWORD& length, HRESULT& result)
{
    const auto text = convert(textOf(value), Char {});
    const DWORD needed = DWORD(text.size() + 1);
    if (buffer && length < needed) {
        length = needed;
        result = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        return;
    }
    if (buffer)
        std::copy(text.c_str(), text.c_str() + needed, buffer);
    length = needed;
}

SIZEL toHimetric(LONG width, LONG height)
{
    win::WindowDc screen(nullptr);
    const int dx = screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 96;
    const int dy = screen ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
    return SIZEL {MulDiv(width, 2540, dx), MulDiv(height, 2540, dy)};
}
SIZE toPixels(const SIZEL& himetric)
{
    win::WindowDc screen(nullptr);
    const int dx = screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 96;
    const int dy = screen ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
    return SIZE {MulDiv(himetric.cx, dx, 2540), MulDiv(himetric.cy, dy, 2540)};
}

// ---- Control operations ---------------------------------------------------

enum class Kind {
    None,
    NumIn,
    NumOut,
    BoolOut,
    ZoomRect,
    Pan,
    FrameLoaded,
    TextIn,
    TextOut,
    LoadMovie,
    Target,
    TargetNumIn,
    TargetNumOut,
    TargetTextIn,
    TargetTextOut,
    SetProperty,
    GetProperty,
    SetPropertyNum,
    GetPropertyNum,
};
// Which majors have the member, and where.
enum class Gate { From3, From4, From7, SWRemote, V5Only };

struct Operation {
    UINT message; // the ANSI message when texted is set; the wide one follows it
    Kind kind;
    int slot; // in the layout of major 8 and later
    Gate gate;
    bool texted;
};

constexpr Operation kOperations[] = {
    {PHM_SETZOOMRECT, Kind::ZoomRect, 25, Gate::From3, false},
    {PHM_ZOOM, Kind::NumIn, 26, Gate::From3, false},
    {PHM_PAN, Kind::Pan, 27, Gate::From3, false},
    {PHM_PLAY, Kind::None, 28, Gate::From3, false},
    {PHM_STOP, Kind::None, 29, Gate::From3, false},
    {PHM_BACK, Kind::None, 30, Gate::From3, false},
    {PHM_FORWARD, Kind::None, 31, Gate::From3, false},
    {PHM_REWIND, Kind::None, 32, Gate::From3, false},
    {PHM_STOPPLAY, Kind::None, 33, Gate::From3, false},
    {PHM_GOTOFRAME, Kind::NumIn, 34, Gate::From3, false},
    {PHM_CURRENTFRAME, Kind::NumOut, 35, Gate::From3, false},
    {PHM_ISPLAYING, Kind::BoolOut, 36, Gate::From3, false},
    {PHM_PERCENTLOADED, Kind::NumOut, 37, Gate::From3, false},
    {PHM_FRAMELOADED, Kind::FrameLoaded, 38, Gate::From3, false},
    {PHM_FLASHVERSION, Kind::NumOut, 39, Gate::From3, false},
    {PHM_LOADMOVIE_A, Kind::LoadMovie, 58, Gate::From3, true},
    {PHM_TGOTOFRAME_A, Kind::TargetNumIn, 59, Gate::From3, true},
    {PHM_TGOTOLABEL_A, Kind::TargetTextIn, 60, Gate::From3, true},
    {PHM_TCURRENTFRAME_A, Kind::TargetNumOut, 61, Gate::From3, true},
    {PHM_TCURRENTLABEL_A, Kind::TargetTextOut, 62, Gate::From3, true},
    {PHM_TPLAY_A, Kind::Target, 63, Gate::From3, true},
    {PHM_TSTOPPLAY_A, Kind::Target, 64, Gate::From3, true},
    {PHM_SETVARIABLE_A, Kind::TargetTextIn, 65, Gate::From4, true},
    {PHM_GETVARIABLE_A, Kind::TargetTextOut, 66, Gate::From4, true},
    {PHM_TSETPROPERTY_A, Kind::SetProperty, 67, Gate::From4, true},
    {PHM_TGETPROPERTY_A, Kind::GetProperty, 68, Gate::From4, true},
    {PHM_TCALLFRAME_A, Kind::TargetNumIn, 69, Gate::From4, true},
    {PHM_TCALLLABEL_A, Kind::TargetTextIn, 70, Gate::From4, true},
    {PHM_TSETPROPERTYNUM_A, Kind::SetPropertyNum, 71, Gate::From4, true},
    {PHM_TGETPROPERTYNUM_A, Kind::GetPropertyNum, 72, Gate::From4, true},
    {PHM_TGETPROPERTYASNUMBER_A, Kind::GetPropertyNum, 73, Gate::From7, true},
    {PHM_GET_READYSTATE, Kind::NumOut, 7, Gate::From3, false},
    {PHM_GET_TOTALFRAMES, Kind::NumOut, 8, Gate::From3, false},
    {PHM_PUT_PLAYING, Kind::NumIn, 10, Gate::From3, false},
    {PHM_GET_PLAYING, Kind::BoolOut, 9, Gate::From3, false},
    {PHM_PUT_QUALITY, Kind::NumIn, 12, Gate::From3, false},
    {PHM_GET_QUALITY, Kind::NumOut, 11, Gate::From3, false},
    {PHM_PUT_SCALEMODE, Kind::NumIn, 14, Gate::From3, false},
    {PHM_GET_SCALEMODE, Kind::NumOut, 13, Gate::From3, false},
    {PHM_PUT_ALIGNMODE, Kind::NumIn, 16, Gate::From3, false},
    {PHM_GET_ALIGNMODE, Kind::NumOut, 15, Gate::From3, false},
    {PHM_PUT_BACKGROUNDCOLOR, Kind::NumIn, 18, Gate::From3, false},
    {PHM_GET_BACKGROUNDCOLOR, Kind::NumOut, 17, Gate::From3, false},
    {PHM_PUT_LOOP, Kind::NumIn, 20, Gate::From3, false},
    {PHM_GET_LOOP, Kind::BoolOut, 19, Gate::From3, false},
    {PHM_PUT_MOVIE_A, Kind::TextIn, 22, Gate::From3, true},
    {PHM_GET_MOVIE_A, Kind::TextOut, 21, Gate::From3, true},
    {PHM_PUT_FRAMENUM, Kind::NumIn, 24, Gate::From3, false},
    {PHM_GET_FRAMENUM, Kind::NumOut, 23, Gate::From3, false},
    {PHM_PUT_WMODE_A, Kind::TextIn, 41, Gate::From3, true},
    {PHM_GET_WMODE_A, Kind::TextOut, 40, Gate::From3, true},
    {PHM_PUT_SALIGN_A, Kind::TextIn, 43, Gate::From3, true},
    {PHM_GET_SALIGN_A, Kind::TextOut, 42, Gate::From3, true},
    {PHM_PUT_MENU, Kind::NumIn, 45, Gate::From3, false},
    {PHM_GET_MENU, Kind::BoolOut, 44, Gate::From3, false},
    {PHM_PUT_BASE_A, Kind::TextIn, 47, Gate::From3, true},
    {PHM_GET_BASE_A, Kind::TextOut, 46, Gate::From3, true},
    {PHM_PUT_SCALE_A, Kind::TextIn, 49, Gate::From3, true},
    {PHM_GET_SCALE_A, Kind::TextOut, 48, Gate::From3, true},
    {PHM_PUT_DEVICEFONT, Kind::NumIn, 51, Gate::From3, false},
    {PHM_GET_DEVICEFONT, Kind::BoolOut, 50, Gate::From3, false},
    {PHM_PUT_EMBEDMOVIE, Kind::NumIn, 53, Gate::From3, false},
    {PHM_GET_EMBEDMOVIE, Kind::BoolOut, 52, Gate::From3, false},
    {PHM_PUT_BGCOLOR_A, Kind::TextIn, 55, Gate::From3, true},
    {PHM_GET_BGCOLOR_A, Kind::TextOut, 54, Gate::From3, true},
    {PHM_PUT_QUALITY2_A, Kind::TextIn, 57, Gate::From3, true},
    {PHM_GET_QUALITY2_A, Kind::TextOut, 56, Gate::From3, true},
    {PHM_PUT_SWREMOTE_A, Kind::TextIn, 75, Gate::SWRemote, true},
    {PHM_GET_SWREMOTE_A, Kind::TextOut, 74, Gate::SWRemote, true},
    {PHM_PUT_V5PROPERTY_A, Kind::TextIn, 76, Gate::V5Only, true},
    {PHM_GET_V5PROPERTY_A, Kind::TextOut, 75, Gate::V5Only, true},
    {PHM_PUT_FLASHVARS_A, Kind::TextIn, 77, Gate::From7, true},
    {PHM_GET_FLASHVARS_A, Kind::TextOut, 76, Gate::From7, true},
    {PHM_PUT_ALLOWSCRIPTACCESS_A, Kind::TextIn, 79, Gate::From7, true},
    {PHM_GET_ALLOWSCRIPTACCESS_A, Kind::TextOut, 78, Gate::From7, true},
    {PHM_PUT_MOVIEDATA_A, Kind::TextIn, 81, Gate::From7, true},
    {PHM_GET_MOVIEDATA_A, Kind::TextOut, 80, Gate::From7, true},
};

const Operation* findOperation(UINT message, bool& wide)
{
    for (const Operation& op : kOperations) {
        if (op.message == message) {
            wide = false;
            return &op;
        }
        if (op.texted && op.message + 1 == message) {
            wide = true;
            return &op;
        }
    }
    return nullptr;
}

// The slot that major version has the member at, or -1 when it has none.
// SWRemote is not served for major 6, whose layout there is not known.
int slotFor(const Operation& op, int major)
{
    switch (op.gate) {
    case Gate::From3:
        return major >= 3 ? op.slot : -1;
    case Gate::From4:
        return major >= 4 ? op.slot : -1;
    case Gate::From7:
        return major >= 7 ? op.slot : -1;
    case Gate::SWRemote:
        if (major >= 7)
            return op.slot;
        return major == 4 || major == 5 ? op.slot - 1 : -1;
    case Gate::V5Only:
        return major == 5 ? op.slot : -1;
    }
    return -1;
}

template <typename... Args> using Member = HRESULT(STDMETHODCALLTYPE*)(IShockwaveFlash*, Args...);

// Performs the operation; flash is null when the control lacks the member,
// which leaves E_FAIL in the record.
template <typename Char> void perform(IShockwaveFlash* flash, int slot, Kind kind, LPARAM lParam)
{
    auto member = [&](auto typed) { return shockwaveFlashSlot<decltype(typed)>(flash, slot); };
    switch (kind) {
    case Kind::None: {
        auto* r = reinterpret_cast<NoArgumentRecord*>(lParam);
        r->result = E_FAIL;
        if (flash)
            r->result = member(Member<> {})(flash);
        break;
    }
    case Kind::NumIn: {
        auto* r = reinterpret_cast<NumberRecord*>(lParam);
        r->result = E_FAIL;
        if (flash)
            r->result = member(Member<LONG> {})(flash, r->value);
        break;
    }
    case Kind::NumOut:
    case Kind::BoolOut: {
        auto* r = reinterpret_cast<NumberRecord*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        LONG value = 0;
        r->result = member(Member<LONG*> {})(flash, &value);
        if (SUCCEEDED(r->result))
            r->value = kind == Kind::BoolOut ? LONG(SHORT(value & 0xFFFF)) : value;
        break;
    }
    case Kind::ZoomRect: {
        auto* r = reinterpret_cast<ZoomRectRecord*>(lParam);
        r->result = E_FAIL;
        if (flash)
            r->result = member(Member<LONG, LONG, LONG, LONG> {})(flash, r->left, r->top, r->right, r->bottom);
        break;
    }
    case Kind::Pan: {
        auto* r = reinterpret_cast<PanRecord*>(lParam);
        r->result = E_FAIL;
        if (flash)
            r->result = member(Member<LONG, LONG, LONG> {})(flash, r->x, r->y, r->mode);
        break;
    }
    case Kind::FrameLoaded: {
        auto* r = reinterpret_cast<FrameLoadedRecord*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        LONG loaded = 0;
        r->result = member(Member<LONG, LONG*> {})(flash, r->frame, &loaded);
        if (SUCCEEDED(r->result))
            r->loaded = LONG(SHORT(loaded & 0xFFFF));
        break;
    }
    case Kind::TextIn: {
        auto* r = reinterpret_cast<TextInRecordT<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        BString text(makeBstr(r->text));
        r->result = member(Member<BSTR> {})(flash, text.get());
        break;
    }
    case Kind::TextOut: {
        auto* r = reinterpret_cast<TextOutRecord<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        BString value;
        r->result = member(Member<BSTR*> {})(flash, value.put());
        if (SUCCEEDED(r->result))
            storeText(value.get(), r->buffer, r->length, r->result);
        break;
    }
    case Kind::LoadMovie: {
        auto* r = reinterpret_cast<LoadMovieRecordT<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        BString url(makeBstr(r->url));
        r->result = member(Member<LONG, BSTR> {})(flash, r->layer, url.get());
        break;
    }
    case Kind::Target: {
        auto* r = reinterpret_cast<TargetRecord<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        BString target(makeBstr(r->target));
        r->result = member(Member<BSTR> {})(flash, target.get());
        break;
    }
    case Kind::TargetNumIn: {
        auto* r = reinterpret_cast<TargetNumberRecord<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        BString target(makeBstr(r->target));
        r->result = member(Member<BSTR, LONG> {})(flash, target.get(), r->frame);
        break;
    }
    case Kind::TargetNumOut: {
        auto* r = reinterpret_cast<TargetNumberRecord<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        BString target(makeBstr(r->target));
        LONG value = 0;
        r->result = member(Member<BSTR, LONG*> {})(flash, target.get(), &value);
        if (SUCCEEDED(r->result))
            r->frame = value;
        break;
    }
    case Kind::TargetTextIn: {
        auto* r = reinterpret_cast<TargetTextRecord<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        BString target(makeBstr(r->target)), text(makeBstr(r->text));
        r->result = member(Member<BSTR, BSTR> {})(flash, target.get(), text.get());
        break;
    }
    case Kind::TargetTextOut: {
        auto* r = reinterpret_cast<TargetTextOutRecord<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        BString target(makeBstr(r->target)), value;
        r->result = member(Member<BSTR, BSTR*> {})(flash, target.get(), value.put());
        if (SUCCEEDED(r->result))
            storeText(value.get(), r->buffer, r->length, r->result);
        break;
    }
    case Kind::SetProperty: {
        auto* r = reinterpret_cast<SetPropertyRecord<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        BString target(makeBstr(r->target)), value(makeBstr(r->value));
        r->result = member(Member<BSTR, LONG, BSTR> {})(flash, target.get(), r->property, value.get());
        break;
    }
    case Kind::GetProperty: {
        auto* r = reinterpret_cast<GetPropertyRecord<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        BString target(makeBstr(r->target)), value;
        r->result = member(Member<BSTR, LONG, BSTR*> {})(flash, target.get(), r->property, value.put());
        if (SUCCEEDED(r->result))
            storeText(value.get(), r->buffer, r->length, r->result);
        break;
    }
    case Kind::SetPropertyNum: {
        auto* r = reinterpret_cast<PropertyNumberRecord<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        BString target(makeBstr(r->target));
        r->result = member(Member<BSTR, LONG, double> {})(flash, target.get(), r->property, r->value);
        break;
    }
    case Kind::GetPropertyNum: {
        auto* r = reinterpret_cast<PropertyNumberRecord<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        BString target(makeBstr(r->target));
        double value = 0;
        r->result = member(Member<BSTR, LONG, double*> {})(flash, target.get(), r->property, &value);
        if (SUCCEEDED(r->result))
            r->value = value;
        break;
    }
    }
}

} // namespace

// ---- Creation ---------------------------------------------------------------

PlayerHost::PlayerHost(PlayerLibrary& library, HWND window)
    : library_(library)
    , window_(window)
{
    listenerMessage_ = RegisterWindowMessageA(kSetEventListenerMessage);
    externalResourceMessage_ = RegisterWindowMessageA(kExternalResourceMessage);
    objectPointerMessage_ = RegisterWindowMessageA(kGetObjectPointerMessage);
    HMODULE user = GetModuleHandleW(L"user32.dll");
    if (user)
        updateLayeredWindow_ = reinterpret_cast<UpdateLayeredWindowFn>(
            reinterpret_cast<void*>(GetProcAddress(user, "UpdateLayeredWindow")));
}

PlayerHost::~PlayerHost()
{
    hook_.reset();
    if (timerPeriod_)
        timeEndPeriod(timerPeriod_);
}

bool PlayerHost::install()
{
    if (!windowThunk_.make(this, reinterpret_cast<const void*>(&PlayerHost::windowProcedure)))
        return false;
    const bool unicode = IsWindowUnicode(window_);
    const LONG_PTR code = reinterpret_cast<LONG_PTR>(windowThunk_.code());
    previous_ = reinterpret_cast<WNDPROC>(unicode ? SetWindowLongPtrW(window_, GWLP_WNDPROC, code)
                                                  : SetWindowLongPtrA(window_, GWLP_WNDPROC, code));
    if (!previous_)
        return false;
    if (hookThunk_.make(this, reinterpret_cast<const void*>(&PlayerHost::acceleratorHook)))
        hook_.reset(SetWindowsHookExA(WH_GETMESSAGE, reinterpret_cast<HOOKPROC>(hookThunk_.code()), nullptr,
                                      GetCurrentThreadId()));
    TIMECAPS caps {};
    if (timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR) {
        timerPeriod_ = caps.wPeriodMin < caps.wPeriodMax ? caps.wPeriodMin : caps.wPeriodMax;
        if (timeBeginPeriod(timerPeriod_) != TIMERR_NOERROR)
            timerPeriod_ = 0;
    }
    return true;
}

void PlayerHost::attach(PlayerLibrary& library, HWND window, const CREATESTRUCTW& create)
{
    auto* host = new (std::nothrow) PlayerHost(library, window);
    if (!host)
        return;
    if (!host->install()) {
        host->Release();
        return;
    }
    host->createControl(create);
}

PlayerHost* PlayerHost::of(HWND window)
{
    static const UINT message = RegisterWindowMessageA(kGetObjectPointerMessage);
    PlayerHost* host = nullptr;
    if (!window || !SendMessageW(window, message, 0, reinterpret_cast<LPARAM>(&host)))
        return nullptr;
    return host;
}

void PlayerHost::createControl(const CREATESTRUCTW& create)
{
    transparent_ = (create.dwExStyle & WS_EX_LAYERED) || (create.style & PHS_TRANSPARENT);

    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto getClassObject = reinterpret_cast<GetClassObject>(library_.module().module().findExport("DllGetClassObject"));
    if (!getClassObject)
        return;
    win::ComPtr<IClassFactory> factory;
    if (FAILED(getClassObject(CLSID_ShockwaveFlash, IID_IClassFactory, factory.putVoid())) || !factory)
        return;
    if (FAILED(factory->CreateInstance(nullptr, IID_IUnknown, control_.putVoid())) || !control_) {
        control_.reset();
        return;
    }

    if (SUCCEEDED(control_.queryInterface(IID_IShockwaveFlash, flash_.putVoid()))) {
        BString mode(SysAllocString(transparent_ ? L"Transparent" : L"Window"));
        flash_->put_WMode(mode.get());
    }

    win::ComPtr<IConnectionPointContainer> points;
    win::ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(control_.queryInterface(IID_IConnectionPointContainer, points.putVoid())) &&
        SUCCEEDED(points->FindConnectionPoint(DIID_IShockwaveFlashEvents, point.put())) &&
        SUCCEEDED(point->Advise(static_cast<IDispatch*>(this), &eventCookie_)))
        advised_ = true;

    if (SUCCEEDED(control_.queryInterface(IID_IOleObject, oleObject_.putVoid()))) {
        oleObject_->GetMiscStatus(DVASPECT_CONTENT, &miscStatus_);
        oleObject_->SetClientSite(static_cast<IOleClientSite*>(this));
        if (SUCCEEDED(control_.queryInterface(IID_IViewObjectEx, view_.putVoid())))
            viewLevel_ = 7;
        else if (SUCCEEDED(control_.queryInterface(IID_IViewObject2, view_.putVoid())))
            viewLevel_ = 3;
        else if (SUCCEEDED(control_.queryInterface(IID_IViewObject, view_.putVoid())))
            viewLevel_ = 1;
        if (!(miscStatus_ & OLEMISC_INVISIBLEATRUNTIME)) {
            RECT client {};
            GetClientRect(window_, &client);
            SIZEL extent = toHimetric(client.right, client.bottom);
            oleObject_->SetExtent(DVASPECT_CONTENT, &extent);
            oleObject_->GetExtent(DVASPECT_CONTENT, &extent);
            const SIZE pixels = toPixels(extent);
            position_ = RECT {0, 0, pixels.cx, pixels.cy};
            oleObject_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(this), 0, window_,
                               &position_);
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
        if (SUCCEEDED(control_.queryInterface(IID_IOleWindow, oleWindow.putVoid())) &&
            SUCCEEDED(oleWindow->GetWindow(&controlWindow)) && controlWindow &&
            controlThunk_.make(this, reinterpret_cast<const void*>(&PlayerHost::controlWindowProcedure))) {
            controlWindow_ = controlWindow;
            const LONG_PTR code = reinterpret_cast<LONG_PTR>(controlThunk_.code());
            controlPrevious_ = reinterpret_cast<WNDPROC>(IsWindowUnicode(controlWindow)
                                                             ? SetWindowLongPtrW(controlWindow, GWLP_WNDPROC, code)
                                                             : SetWindowLongPtrA(controlWindow, GWLP_WNDPROC, code));
            if (!controlPrevious_)
                controlWindow_ = nullptr;
        }
    }
}

void PlayerHost::tearDown()
{
    if (tornDown_ || tearingDown_)
        return;
    tearingDown_ = true;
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
    return int((version >> 16) & 0xFF);
}

// ---- IUnknown ---------------------------------------------------------------

HRESULT PlayerHost::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    struct Entry {
        const IID* iid;
        void* (*cast)(PlayerHost*);
    };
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
HRESULT PlayerHost::OnInPlaceActivate()
{
    return OnInPlaceActivateEx(nullptr, 0);
}
HRESULT PlayerHost::OnUIActivate()
{
    uiActive_ = true;
    return S_OK;
}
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
        if (!accelerators_) {
            ACCEL none {};
            accelerators_ = CreateAcceleratorTableW(&none, 1);
        }
        info->fMDIApp = FALSE;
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
    if (!control_)
        return E_UNEXPECTED;
    windowless_ = (flags & ACTIVATE_WINDOWLESS) != 0;
    if (windowless_)
        control_.queryInterface(IID_IOleInPlaceObjectWindowless, inPlaceObject_.putVoid());
    else
        control_.queryInterface(IID_IOleInPlaceObject, inPlaceObject_.putVoid());
    OleLockRunning(control_.get(), TRUE, FALSE);
    inPlaceActive_ = true;
    if (inPlaceObject_)
        inPlaceObject_->SetObjectRects(&position_, &position_);
    return S_OK;
}
HRESULT PlayerHost::OnInPlaceDeactivateEx(WINBOOL)
{
    inPlaceActive_ = false;
    uiActive_ = false;
    return S_OK;
}
HRESULT PlayerHost::GetCapture()
{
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
    if (siteDc_)
        return E_FAIL;
    HDC windowDc = ::GetDC(window_);
    if (!windowDc)
        return E_FAIL;
    RECT client {};
    GetClientRect(window_, &client);
    siteDcOffscreen_ = false;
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
    windowDc_ = windowDc;
    siteDc_ = siteDcOffscreen_ ? offscreenDc_.get() : windowDc;
    if (!(flags & OLEDC_NODRAW) && (flags & OLEDC_PAINTBKGND))
        FillRect(siteDc_, &client, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    *dc = siteDc_;
    return S_OK;
}
HRESULT PlayerHost::ReleaseDC(HDC dc)
{
    if (!dc || dc != siteDc_)
        return E_INVALIDARG;
    if (siteDcOffscreen_) {
        RECT client {};
        GetClientRect(window_, &client);
        BitBlt(windowDc_, 0, 0, client.right, client.bottom, offscreenDc_.get(), 0, 0, SRCCOPY);
        SelectObject(offscreenDc_.get(), offscreenPrevious_);
        offscreenDc_.reset();
        offscreenBitmap_.reset();
    }
    ::ReleaseDC(window_, windowDc_);
    windowDc_ = siteDc_ = nullptr;
    siteDcOffscreen_ = false;
    return S_OK;
}
HRESULT PlayerHost::InvalidateRect(LPCRECT rect, WINBOOL erase)
{
    ::InvalidateRect(window_, rect, erase);
    RECT r {};
    if (rect)
        r = *rect;
    else
        GetClientRect(window_, &r);
    UpdateRectNotification n {};
    n.left = r.left;
    n.top = r.top;
    n.right = r.right;
    n.bottom = r.bottom;
    notify(n.hdr, PHN_UPDATE_RECT);
    return S_OK;
}
HRESULT PlayerHost::InvalidateRgn(HRGN region, WINBOOL erase)
{
    ::InvalidateRgn(window_, region, erase);
    RECT r {};
    if (region)
        GetRgnBox(region, &r);
    else
        GetClientRect(window_, &r);
    UpdateRectNotification n {};
    n.left = r.left;
    n.top = r.top;
    n.right = r.right;
    n.bottom = r.bottom;
    notify(n.hdr, PHN_UPDATE_RECT);
    return S_OK;
}
HRESULT PlayerHost::OnDefWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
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
HRESULT PlayerHost::GetSite(REFIID, void** site)
{
    if (site)
        *site = nullptr;
    return E_NOINTERFACE;
}

// ---- Window procedures ------------------------------------------------------

LRESULT PlayerHost::callPrevious(UINT message, WPARAM wParam, LPARAM lParam)
{
    return IsWindowUnicode(window_) ? CallWindowProcW(previous_, window_, message, wParam, lParam)
                                    : CallWindowProcA(previous_, window_, message, wParam, lParam);
}

LRESULT CALLBACK PlayerHost::windowProcedure(PlayerHost* self, HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCDESTROY) {
        self->tearDown();
        LRESULT result = self->callPrevious(message, wParam, lParam);
        self->Release();
        return result;
    }
    // The control may release its last reference to the site inside a message.
    win::ComPtr<IOleClientSite> keep = win::ComPtr<IOleClientSite>::share(self);
    return self->handle(message, wParam, lParam);
}

void PlayerHost::uiActivate()
{
    if (uiActive_ || !oleObject_)
        return;
    if (SUCCEEDED(oleObject_->DoVerb(OLEIVERB_UIACTIVATE, nullptr, static_cast<IOleClientSite*>(this), 0, window_,
                                     &position_)))
        uiActive_ = true;
}

LRESULT PlayerHost::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE:
        if (GetWindowLongW(window_, GWL_STYLE) & PHS_WANTALLKEYS)
            return DLGC_WANTALLKEYS;
        break;
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE: {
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
        if (windowless_) {
            focus_ = true;
        } else {
            HWND child = ::GetWindow(window_, GW_CHILD);
            HWND focus = ::GetFocus();
            if (child && focus != child && !IsChild(child, focus))
                ::SetFocus(child);
        }
        break;
    }
    case WM_KILLFOCUS:
        focus_ = false;
        break;
    case WM_PAINT:
        if (paint())
            return 0;
        break;
    case WM_MOUSEACTIVATE:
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
            if (lParam)
                *reinterpret_cast<PlayerHost**>(lParam) = this;
            return 1;
        }
        break;
    }
    LRESULT result = 0;
    if (windowlessInput(message, wParam, lParam, result))
        return result;
    return callPrevious(message, wParam, lParam);
}

bool PlayerHost::windowlessInput(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    if (message == WM_RBUTTONUP && !contextMenu_)
        return true;
    auto* windowless = static_cast<IOleInPlaceObjectWindowless*>(windowless_ ? inPlaceObject_.get() : nullptr);
    if (!windowless)
        return false;

    const bool mouse =
        message == WM_SETCURSOR || message == WM_CONTEXTMENU || (message >= WM_MOUSEFIRST && message <= 0x020A);
    if (mouse) {
        POINT point {};
        if (message == WM_SETCURSOR || message == WM_CONTEXTMENU) {
            GetCursorPos(&point);
            ScreenToClient(window_, &point);
        } else {
            point = POINT {short(LOWORD(lParam)), short(HIWORD(lParam))};
        }
        bool ours = captured_ && ::GetCapture() == window_;
        if (!ours && viewLevel_ == 7) {
            DWORD hit = HITRESULT_OUTSIDE;
            auto* ex = static_cast<IViewObjectEx*>(view_.get());
            ours = SUCCEEDED(ex->QueryHitPoint(DVASPECT_CONTENT, &position_, point, 0, &hit)) && hit == HITRESULT_HIT;
        }
        if (!ours)
            return false;
        if (!contextMenu_ && (message == WM_CONTEXTMENU || message == WM_RBUTTONDOWN || message == WM_RBUTTONUP))
            return true;
        if (message == WM_CONTEXTMENU)
            return false;
        LRESULT ignored = 0;
        if (message != WM_SETCURSOR)
            windowless->OnWindowMessage(WM_SETCURSOR, WPARAM(window_), MAKELPARAM(HTCLIENT, message), &ignored);
        HRESULT hr = windowless->OnWindowMessage(message, wParam, lParam, &result);
        return hr != S_FALSE;
    }

    const bool keyboard = message == WM_CANCELMODE || message == WM_HELP ||
                          (message >= WM_KEYDOWN && message <= WM_SYSCHAR) || message == WM_SYSDEADCHAR ||
                          message == 0x0209 || (message >= 0x0281 && message <= 0x0291);
    if (keyboard && focus_) {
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
    WNDPROC previous = self->controlPrevious_;
    if (!self->contextMenu_) {
        if (message == WM_CONTEXTMENU || message == WM_RBUTTONDOWN || message == WM_RBUTTONUP)
            return 0;
        if (message == WM_KEYDOWN && wParam == VK_APPS)
            return 0;
    }
    if (message == WM_GETDLGCODE && (GetWindowLongW(GetParent(window), GWL_STYLE) & PHS_WANTALLKEYS))
        return DLGC_WANTALLKEYS;
    if (message == WM_NCDESTROY) {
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
        if (msg->message >= WM_KEYDOWN && msg->message <= 0x0108 && self->focus_ && self->control_) {
            win::ComPtr<IOleInPlaceActiveObject> active;
            if (SUCCEEDED(self->control_.queryInterface(IID_IOleInPlaceActiveObject, active.putVoid())) &&
                active->TranslateAccelerator(msg) == S_OK)
                msg->message = WM_NULL;
        }
    }
    return CallNextHookEx(self->hook_.get(), code, wParam, lParam);
}

// ---- Host messages ----------------------------------------------------------

LRESULT PlayerHost::startMemoryMovie(std::optional<LONG> layer, const void* data, DWORD size, IStream** writer)
{
    if (!control_)
        return 0;
    win::ComPtr<IStream> stream;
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
    if (!lParam)
        return 0;
    switch (message) {
    case PHM_QUERY_INTERFACE: {
        auto* r = reinterpret_cast<QueryInterfaceRecord*>(lParam);
        r->object = nullptr;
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
        BString value(message == PHM_SET_RETURN_VALUE_W
                          ? makeBstr(r->value)
                          : makeBstr(reinterpret_cast<ReturnValueRecord<char>*>(lParam)->value));
        r->result = flash_->SetReturnValue(value.get());
        return 1;
    }
    }
    return 0;
}

void PlayerHost::controlOperation(UINT message, LPARAM lParam)
{
    bool wide = false;
    const Operation* op = findOperation(message, wide);
    if (!op)
        return;
    const int slot = slotFor(*op, majorVersion());
    IShockwaveFlash* flash = slot >= 0 ? flash_.get() : nullptr;
    if (wide || !op->texted)
        perform<wchar_t>(flash, slot, op->kind, lParam);
    else
        perform<char>(flash, slot, op->kind, lParam);
}

} // namespace tarn::player

// ---- Operations for the rest of the program ---------------------------------

using namespace tarn::player;

bool PlayerHost_IsTransparentAvailable()
{
    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (!display)
        return false;
    const int bits = GetDeviceCaps(display, BITSPIXEL);
    DeleteDC(display);
    HMODULE user = GetModuleHandleW(L"user32.dll");
    return bits > 15 && user && GetProcAddress(user, "UpdateLayeredWindow");
}

HWND PlayerHost_GetControlWindow(HWND host)
{
    QueryInterfaceRecord record {IID_IOleWindow, nullptr, E_FAIL};
    SendMessageW(host, PHM_QUERY_INTERFACE, 0, reinterpret_cast<LPARAM>(&record));
    HWND window = nullptr;
    if (record.result == S_OK && record.object) {
        auto oleWindow = tarn::win::ComPtr<IOleWindow>::adopt(static_cast<IOleWindow*>(record.object));
        oleWindow->GetWindow(&window);
    }
    return window;
}

// With a buffer and a length: copies min(length, response + terminator)
// characters (no terminator is added when the buffer is shorter) and stores
// that count. With a length only: stores the response's length plus one. A
// buffer without a length cannot be bounded and is refused with E_POINTER.
HRESULT PlayerHost_CallFunction(HWND host, const wchar_t* request, wchar_t* buffer, DWORD* length)
{
    if (buffer && !length)
        return E_POINTER;
    CallFunctionRecord record {makeBstr(request), nullptr, E_FAIL};
    BString requestText(record.request);
    SendMessageW(host, PHM_CALL_FUNCTION, 0, reinterpret_cast<LPARAM>(&record));
    BString response(record.response);
    if (record.result != S_OK)
        return record.result;
    const DWORD needed = SysStringLen(response.get()) + 1;
    if (length && buffer) {
        const DWORD count = *length < needed ? *length : needed;
        const wchar_t* text = response.get() ? response.get() : L"";
        std::copy(text, text + count, buffer);
        *length = count;
    } else if (length) {
        *length = needed;
    }
    return S_OK;
}

HRESULT PlayerHost_SetReturnValue(HWND host, const wchar_t* value)
{
    ReturnValueRecord<wchar_t> record {value, E_FAIL};
    SendMessageW(host, PHM_SET_RETURN_VALUE_W, 0, reinterpret_cast<LPARAM>(&record));
    return record.result;
}

HRESULT PlayerHost_GetBackgroundColor(HWND host, DWORD* colour)
{
    if (!colour)
        return E_POINTER;
    NumberRecord record {0, E_FAIL};
    SendMessageW(host, PHM_GET_BACKGROUNDCOLOR, 0, reinterpret_cast<LPARAM>(&record));
    if (SUCCEEDED(record.result))
        *colour = DWORD(record.value);
    return record.result;
}

HRESULT PlayerHost_PutWMode(HWND host, const wchar_t* mode)
{
    TextInRecord record {mode, E_FAIL};
    if (!SendMessageW(host, PHM_PUT_WMODE_W, 0, reinterpret_cast<LPARAM>(&record)))
        return E_FAIL;
    return record.result;
}
