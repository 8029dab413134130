#include "flash_control.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include <olectl.h>

#include "com_object.h"
#include "external_call.h"
#include "flash_dispatch.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace tarn::standin {
namespace {

constexpr UINT kLoadMessage = WM_APP + 1;
constexpr UINT kRunMessage = WM_APP + 2;
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT kTickMs = 10;
constexpr char kWindowClass[] = "TarnStandinFlashPlayer";
// Paths under which the host serves movies from memory; they go through URL
// monikers like any URL, never through the file system.
constexpr wchar_t kMemoryMarker[] = L"D7BAED74924D435D84DB8A1E89E7AE3A";

LONG g_instances = 0;
LONG g_live = 0;

std::string utf8(const wchar_t* text, std::size_t length)
{
    if (!text || length == 0)
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(std::max(n, 0)), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, int(length), out.data(), n, nullptr, nullptr);
    return out;
}
std::string utf8(const std::wstring& text)
{
    return utf8(text.data(), text.size());
}
std::string utf8(BSTR text)
{
    return utf8(text, text ? SysStringLen(text) : 0);
}

std::wstring wide(std::string_view text)
{
    if (text.empty())
        return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(std::size_t(std::max(n, 0)), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}
std::wstring wide(BSTR text)
{
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

HRESULT putBstr(BSTR* out, const std::wstring& value)
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(value.data(), UINT(value.size()));
    return *out || value.empty() ? S_OK : E_OUTOFMEMORY;
}

std::string hex6(std::uint32_t colour)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06X", unsigned(colour & 0xFFFFFF));
    return buf;
}
std::string rectText(const RECT& r)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%ld,%ld,%ld,%ld", r.left, r.top, r.right, r.bottom);
    return buf;
}
std::string hrText(HRESULT hr)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
    return buf;
}
const char* boolText(bool b)
{
    return b ? "true" : "false";
}

bool equalsNoCase(const std::wstring& a, const wchar_t* b)
{
    return _wcsicmp(a.c_str(), b) == 0;
}

// A URL has a scheme of two or more letters; "C:\x" is a path.
bool isUrl(const std::wstring& s)
{
    std::size_t colon = s.find(L':');
    if (colon == std::wstring::npos || colon < 2)
        return false;
    for (std::size_t i = 0; i < colon; ++i)
        if (!iswalnum(s[i]) && s[i] != L'+' && s[i] != L'-' && s[i] != L'.')
            return false;
    return true;
}
bool isAbsolutePath(const std::wstring& s)
{
    return (s.size() >= 2 && s[1] == L':') || s.starts_with(L"\\") || s.starts_with(L"/");
}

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

// The connection point for _IShockwaveFlashEvents. It holds its container
// weakly: the control detaches it when it goes away.
class EventConnectionPoint final : public SingleInterfaceObject<IConnectionPoint> {
public:
    EventConnectionPoint(IConnectionPointContainer* owner, const Transcript& transcript)
        : owner_(owner)
        , transcript_(transcript)
    {
    }

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override
    {
        if (!iid)
            return E_POINTER;
        *iid = DIID_IShockwaveFlashEvents;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** out) override
    {
        if (!out)
            return E_POINTER;
        *out = owner_;
        if (!owner_)
            return E_UNEXPECTED;
        owner_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override
    {
        if (!sink || !cookie)
            return E_POINTER;
        win::ComPtr<IDispatch> dispatch;
        if (FAILED(sink->QueryInterface(DIID_IShockwaveFlashEvents, dispatch.putVoid())) &&
            FAILED(sink->QueryInterface(IID_IDispatch, dispatch.putVoid())))
            return CONNECT_E_CANNOTCONNECT;
        *cookie = ++lastCookie_;
        sinks_.emplace_back(*cookie, std::move(dispatch));
        transcript_.write("com", {{"member", "Advise"}});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override
    {
        auto it = std::find_if(sinks_.begin(), sinks_.end(), [&](const auto& s) { return s.first == cookie; });
        if (it == sinks_.end())
            return CONNECT_E_NOCONNECTION;
        sinks_.erase(it);
        transcript_.write("com", {{"member", "Unadvise"}});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }

    void detach()
    {
        owner_ = nullptr;
        sinks_.clear();
    }
    // A copy, so that a sink may unadvise while it is being called.
    std::vector<win::ComPtr<IDispatch>> sinks() const
    {
        std::vector<win::ComPtr<IDispatch>> out;
        for (const auto& s : sinks_)
            out.push_back(s.second);
        return out;
    }

private:
    IConnectionPointContainer* owner_;
    Transcript transcript_;
    DWORD lastCookie_ = 0;
    std::vector<std::pair<DWORD, win::ComPtr<IDispatch>>> sinks_;
};

// One movie download through a URL moniker. The bind context carries it as
// the bind-status callback, so a host that wraps the callback (to serve
// movies from memory) forwards to it.
class MovieDownload final : public SingleInterfaceObject<IBindStatusCallback> {
public:
    MovieDownload(FlashControl* owner, int layer, unsigned ticket)
        : owner_(owner)
        , layer_(layer)
        , ticket_(ticket)
    {
    }

    HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetPriority(LONG* priority) override
    {
        if (!priority)
            return E_POINTER;
        *priority = THREAD_PRIORITY_NORMAL;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT result, LPCWSTR) override
    {
        finish(result);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD* flags, BINDINFO* info) override
    {
        if (!flags || !info)
            return E_POINTER;
        *flags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_PULLDATA | BINDF_GETNEWESTVERSION;
        ULONG size = info->cbSize;
        ZeroMemory(info, size);
        info->cbSize = size;
        info->dwBindVerb = BINDVERB_GET;
        return S_OK;
    }
    // Reads whatever the stream holds now. A host that serves from memory
    // hands a fresh stream per chunk; urlmon hands the same growing stream.
    HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM* medium) override
    {
        if (!medium || medium->tymed != TYMED_ISTREAM || !medium->pstm)
            return S_OK;
        std::uint8_t buffer[16384];
        for (;;) {
            ULONG read = 0;
            HRESULT hr = medium->pstm->Read(buffer, sizeof buffer, &read);
            if (read > 0 && owner_)
                owner_->downloadData(layer_, ticket_, buffer, read);
            if (hr != S_OK || read == 0)
                break;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

    // For a binding that handed over its stream at once.
    void readAll(IStream* stream)
    {
        STGMEDIUM medium {};
        medium.tymed = TYMED_ISTREAM;
        medium.pstm = stream;
        OnDataAvailable(0, 0, nullptr, &medium);
    }
    void finish(HRESULT result)
    {
        if (finished_)
            return;
        finished_ = true;
        if (owner_)
            owner_->downloadDone(layer_, ticket_, result);
    }
    bool finished() const { return finished_; }
    void detach() { owner_ = nullptr; }

private:
    FlashControl* owner_;
    int layer_;
    unsigned ticket_;
    bool finished_ = false;
};

// ---------------------------------------------------------------------------
// Creation and identity

int FlashControl::configuredMajor()
{
    char buf[16];
    DWORD n = GetEnvironmentVariableA("TARN_STANDIN_MAJOR", buf, sizeof buf);
    if (n == 0 || n >= sizeof buf)
        return 10;
    int major = std::atoi(buf);
    return major >= 1 && major <= 255 ? major : 10;
}

FlashControl* FlashControl::create()
{
    return new FlashControl();
}

FlashControl::FlashControl()
    : major_(configuredMajor())
    , transcript_(int(InterlockedIncrement(&g_instances)))
{
    InterlockedIncrement(&g_live);
    events_ = win::ComPtr<EventConnectionPoint>::adopt(new EventConnectionPoint(this, transcript_));
    buildVersionTable();
    if (ensureWindowClass()) {
        messageWindow_ = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                         reinterpret_cast<HINSTANCE>(&__ImageBase), this);
    }
    log("created", {{"major", std::to_string(major_)}, {"version", hrText(long(major_) << 16)}});
}

FlashControl::~FlashControl()
{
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
    UnregisterClassA(kWindowClass, reinterpret_cast<HINSTANCE>(&__ImageBase));
}

// Old majors have a shorter vtable: the members after their last one are
// absent, and without TGetPropertyAsNumber majors 4 to 6 have SWRemote one
// slot earlier; major 5 follows it with its own text property. The object's
// IShockwaveFlash vtable pointer is then that table, so calls among the
// control's own members name FlashControl:: rather than go through it.
void FlashControl::buildVersionTable()
{
    if (major_ >= 8)
        return;
    IShockwaveFlashStandin* self = this;
    void** full = *reinterpret_cast<void***>(self);
    if (major_ == 7) {
        versionTable_.assign(full, full + 82);
    } else if (major_ >= 4) {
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
    log("com", {{"member", "QueryInterface"}, {"interface", name}});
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

ULONG FlashControl::AddRef()
{
    return ULONG(InterlockedIncrement(&refs_));
}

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
// IShockwaveFlash: properties

void FlashControl::logPut(const char* name, const std::string& value) const
{
    log("put", {{"name", name}, {"value", value}});
}

HRESULT FlashControl::storeText(std::wstring& field, const char* name, BSTR value)
{
    field = wide(value);
    logPut(name, utf8(field));
    return S_OK;
}
HRESULT FlashControl::storeFlag(VARIANT_BOOL& field, const char* name, VARIANT_BOOL value)
{
    field = value ? VARIANT_TRUE : VARIANT_FALSE;
    logPut(name, boolText(value));
    return S_OK;
}

template <typename T, typename V> HRESULT give(T* out, V value)
{
    if (!out)
        return E_POINTER;
    *out = T(value);
    return S_OK;
}

HRESULT FlashControl::get_ReadyState(long* state)
{
    return give(state, readyState_);
}
HRESULT FlashControl::get_TotalFrames(long* frames)
{
    Layer* l = findLayer(0);
    return give(frames, l && l->loaded ? long(l->movie.header.frameCount) : 0L);
}
HRESULT FlashControl::get_Playing(VARIANT_BOOL* playing)
{
    Layer* l = findLayer(0);
    return give(playing, l && l->loaded ? (l->playing ? VARIANT_TRUE : VARIANT_FALSE) : playing_);
}
HRESULT FlashControl::put_Playing(VARIANT_BOOL playing)
{
    playing_ = playing ? VARIANT_TRUE : VARIANT_FALSE;
    logPut("Playing", boolText(playing));
    return playing ? FlashControl::Play() : FlashControl::StopPlay();
}
HRESULT FlashControl::get_Quality(int* quality)
{
    return give(quality, quality_);
}
HRESULT FlashControl::put_Quality(int quality)
{
    quality_ = quality;
    logPut("Quality", std::to_string(quality));
    return S_OK;
}
HRESULT FlashControl::get_ScaleMode(int* mode)
{
    return give(mode, scaleMode_);
}
HRESULT FlashControl::put_ScaleMode(int mode)
{
    scaleMode_ = mode;
    logPut("ScaleMode", std::to_string(mode));
    return S_OK;
}
HRESULT FlashControl::get_AlignMode(int* mode)
{
    return give(mode, alignMode_);
}
HRESULT FlashControl::put_AlignMode(int mode)
{
    alignMode_ = mode;
    logPut("AlignMode", std::to_string(mode));
    return S_OK;
}
HRESULT FlashControl::get_BackgroundColor(long* color)
{
    if (!color)
        return E_POINTER;
    *color = backgroundColor_;
    if (backgroundColor_ == -1) {
        Layer* l = findLayer(0);
        if (l && l->loaded && l->movie.backgroundColor)
            *color = long(*l->movie.backgroundColor);
    }
    return S_OK;
}
HRESULT FlashControl::put_BackgroundColor(long color)
{
    backgroundColor_ = color;
    logPut("BackgroundColor", color == -1 ? "-1" : hex6(std::uint32_t(color)));
    invalidate();
    return S_OK;
}
HRESULT FlashControl::get_Loop(VARIANT_BOOL* loop)
{
    return give(loop, loop_);
}
HRESULT FlashControl::put_Loop(VARIANT_BOOL loop)
{
    return storeFlag(loop_, "Loop", loop);
}
HRESULT FlashControl::get_Movie(BSTR* url)
{
    return putBstr(url, movie_);
}
HRESULT FlashControl::put_Movie(BSTR url)
{
    movie_ = wide(url);
    logPut("Movie", utf8(movie_));
    requestLoad(0, movie_);
    return S_OK;
}
HRESULT FlashControl::get_FrameNum(long* frame)
{
    Layer* l = findLayer(0);
    return give(frame, l && l->loaded ? long(l->frame) : -1L);
}
HRESULT FlashControl::put_FrameNum(long frame)
{
    return FlashControl::GotoFrame(frame);
}

HRESULT FlashControl::get_WMode(BSTR* mode)
{
    return putBstr(mode, wmode_);
}
HRESULT FlashControl::put_WMode(BSTR mode)
{
    log("com", {{"member", "put_WMode"}});
    wmode_ = wide(mode);
    logPut("WMode", utf8(wmode_));
    invalidate();
    return S_OK;
}
HRESULT FlashControl::get_SAlign(BSTR* align)
{
    return putBstr(align, salign_);
}
HRESULT FlashControl::put_SAlign(BSTR align)
{
    return storeText(salign_, "SAlign", align);
}
HRESULT FlashControl::get_Menu(VARIANT_BOOL* menu)
{
    return give(menu, menu_);
}
HRESULT FlashControl::put_Menu(VARIANT_BOOL menu)
{
    return storeFlag(menu_, "Menu", menu);
}
HRESULT FlashControl::get_Base(BSTR* base)
{
    return putBstr(base, base_);
}
HRESULT FlashControl::put_Base(BSTR base)
{
    return storeText(base_, "Base", base);
}
HRESULT FlashControl::get_Scale(BSTR* scale)
{
    return putBstr(scale, scale_);
}
HRESULT FlashControl::put_Scale(BSTR scale)
{
    return storeText(scale_, "Scale", scale);
}
HRESULT FlashControl::get_DeviceFont(VARIANT_BOOL* on)
{
    return give(on, deviceFont_);
}
HRESULT FlashControl::put_DeviceFont(VARIANT_BOOL on)
{
    return storeFlag(deviceFont_, "DeviceFont", on);
}
HRESULT FlashControl::get_EmbedMovie(VARIANT_BOOL* on)
{
    return give(on, embedMovie_);
}
HRESULT FlashControl::put_EmbedMovie(VARIANT_BOOL on)
{
    return storeFlag(embedMovie_, "EmbedMovie", on);
}
HRESULT FlashControl::get_BGColor(BSTR* color)
{
    return putBstr(color, bgcolor_);
}
HRESULT FlashControl::put_BGColor(BSTR color)
{
    return storeText(bgcolor_, "BGColor", color);
}
HRESULT FlashControl::get_Quality2(BSTR* quality)
{
    return putBstr(quality, quality2_);
}
HRESULT FlashControl::put_Quality2(BSTR quality)
{
    return storeText(quality2_, "Quality2", quality);
}
HRESULT FlashControl::get_SWRemote(BSTR* value)
{
    return putBstr(value, swremote_);
}
HRESULT FlashControl::put_SWRemote(BSTR value)
{
    return storeText(swremote_, "SWRemote", value);
}
HRESULT FlashControl::get_FlashVars(BSTR* value)
{
    return putBstr(value, flashVars_);
}
HRESULT FlashControl::put_FlashVars(BSTR value)
{
    return storeText(flashVars_, "FlashVars", value);
}
HRESULT FlashControl::get_AllowScriptAccess(BSTR* value)
{
    return putBstr(value, allowScriptAccess_);
}
HRESULT FlashControl::put_AllowScriptAccess(BSTR value)
{
    return storeText(allowScriptAccess_, "AllowScriptAccess", value);
}
HRESULT FlashControl::get_MovieData(BSTR* value)
{
    return putBstr(value, movieData_);
}
HRESULT FlashControl::put_MovieData(BSTR value)
{
    return storeText(movieData_, "MovieData", value);
}
HRESULT FlashControl::get_InlineData(IUnknown** data)
{
    if (!data)
        return E_POINTER;
    *data = win::ComPtr<IUnknown>(inlineData_).detach();
    return S_OK;
}
HRESULT FlashControl::put_InlineData(IUnknown* data)
{
    inlineData_ = win::ComPtr<IUnknown>::share(data);
    logPut("InlineData", data ? "object" : "null");
    return S_OK;
}
HRESULT FlashControl::get_SeamlessTabbing(VARIANT_BOOL* on)
{
    return give(on, seamlessTabbing_);
}
HRESULT FlashControl::put_SeamlessTabbing(VARIANT_BOOL on)
{
    return storeFlag(seamlessTabbing_, "SeamlessTabbing", on);
}
HRESULT FlashControl::EnforceLocalSecurity()
{
    log("enforce-local-security");
    return S_OK;
}
HRESULT FlashControl::get_Profile(VARIANT_BOOL* on)
{
    return give(on, profile_);
}
HRESULT FlashControl::put_Profile(VARIANT_BOOL on)
{
    return storeFlag(profile_, "Profile", on);
}
HRESULT FlashControl::get_ProfileAddress(BSTR* address)
{
    return putBstr(address, profileAddress_);
}
HRESULT FlashControl::put_ProfileAddress(BSTR address)
{
    return storeText(profileAddress_, "ProfileAddress", address);
}
HRESULT FlashControl::get_ProfilePort(long* port)
{
    return give(port, profilePort_);
}
HRESULT FlashControl::put_ProfilePort(long port)
{
    profilePort_ = port;
    logPut("ProfilePort", std::to_string(port));
    return S_OK;
}
HRESULT FlashControl::get_V5Property(BSTR* value)
{
    return putBstr(value, v5Property_);
}
HRESULT FlashControl::put_V5Property(BSTR value)
{
    return storeText(v5Property_, "V5Property", value);
}

HRESULT FlashControl::FlashVersion(long* version)
{
    return give(version, long(major_) << 16);
}

// ---------------------------------------------------------------------------
// IShockwaveFlash: timeline operations. Targets other than the main timeline
// ("" or "/") name nothing in a stand-in movie.

namespace {
bool isRoot(BSTR target)
{
    std::wstring t = wide(target);
    return t.empty() || t == L"/" || t == L"_root" || t == L"_level0";
}
} // namespace

HRESULT FlashControl::SetZoomRect(long left, long top, long right, long bottom)
{
    log("zoom-rect", {{"rect", rectText(RECT {left, top, right, bottom})}});
    return S_OK;
}
HRESULT FlashControl::Zoom(int factor)
{
    log("zoom", {{"factor", std::to_string(factor)}});
    return S_OK;
}
HRESULT FlashControl::Pan(long x, long y, int mode)
{
    log("pan", {{"x", std::to_string(x)}, {"y", std::to_string(y)}, {"mode", std::to_string(mode)}});
    return S_OK;
}
HRESULT FlashControl::Play()
{
    if (Layer* l = findLayer(0); l && l->loaded) {
        l->playing = true;
        updateTimer();
    }
    log("play");
    return S_OK;
}
HRESULT FlashControl::Stop()
{
    if (Layer* l = findLayer(0)) {
        l->playing = false;
        l->gotoFrame = -1;
    }
    updateTimer();
    log("stop-play");
    return S_OK;
}
HRESULT FlashControl::StopPlay()
{
    return FlashControl::Stop();
}
HRESULT FlashControl::Back()
{
    Layer* l = findLayer(0);
    if (l && l->loaded && l->frame > 0)
        enterFrame(0, l->frame - 1);
    return S_OK;
}
HRESULT FlashControl::Forward()
{
    Layer* l = findLayer(0);
    if (l && l->loaded && l->frame + 1 < int(l->frameScripts.size()))
        enterFrame(0, l->frame + 1);
    return S_OK;
}
HRESULT FlashControl::Rewind()
{
    Layer* l = findLayer(0);
    if (l && l->loaded) {
        l->playing = false;
        enterFrame(0, 0);
    }
    return S_OK;
}
HRESULT FlashControl::GotoFrame(long frame)
{
    Layer* l = findLayer(0);
    log("goto-frame", {{"frame", std::to_string(frame)}});
    if (!l || !l->loaded || frame < 0 || frame >= long(l->frameScripts.size()))
        return S_OK;
    l->playing = false;
    enterFrame(0, int(frame));
    return S_OK;
}
HRESULT FlashControl::CurrentFrame(long* frame)
{
    return FlashControl::get_FrameNum(frame);
}
HRESULT FlashControl::IsPlaying(VARIANT_BOOL* playing)
{
    return FlashControl::get_Playing(playing);
}
HRESULT FlashControl::PercentLoaded(long* percent)
{
    Layer* l = findLayer(0);
    long p = 0;
    if (l && l->loaded)
        p = 100;
    else if (l && l->expected)
        p = long(std::min<std::uint64_t>(100, l->data.size() * 100ull / l->expected));
    return give(percent, p);
}
HRESULT FlashControl::FrameLoaded(long frame, VARIANT_BOOL* loaded)
{
    Layer* l = findLayer(0);
    return give(loaded,
                l && l->loaded && frame >= 0 && frame < long(l->frameScripts.size()) ? VARIANT_TRUE : VARIANT_FALSE);
}
HRESULT FlashControl::LoadMovie(int layer, BSTR url)
{
    log("load-movie", {{"layer", std::to_string(layer)}, {"url", utf8(url)}});
    if (layer < 0)
        return E_INVALIDARG;
    if (layer == 0)
        movie_ = wide(url);
    requestLoad(layer, wide(url));
    return S_OK;
}
HRESULT FlashControl::TGotoFrame(BSTR target, long frame)
{
    if (!isRoot(target))
        return S_OK;
    return FlashControl::GotoFrame(frame);
}
HRESULT FlashControl::TGotoLabel(BSTR target, BSTR label)
{
    log("goto-label", {{"target", utf8(target)}, {"label", utf8(label)}});
    Layer* l = findLayer(0);
    if (!isRoot(target) || !l || !l->loaded)
        return S_OK;
    std::string name = utf8(label);
    for (std::size_t i = 0; i < l->movie.frames.size(); ++i) {
        if (l->movie.frames[i].label == name) {
            l->playing = false;
            enterFrame(0, int(i));
            break;
        }
    }
    return S_OK;
}
HRESULT FlashControl::TCurrentFrame(BSTR target, long* frame)
{
    if (!frame)
        return E_POINTER;
    *frame = -1;
    if (!isRoot(target))
        return S_OK;
    return FlashControl::get_FrameNum(frame);
}
HRESULT FlashControl::TCurrentLabel(BSTR target, BSTR* label)
{
    Layer* l = findLayer(0);
    std::string text;
    if (isRoot(target) && l && l->loaded) {
        for (int i = l->frame; i >= 0 && text.empty(); --i)
            if (i < int(l->movie.frames.size()))
                text = l->movie.frames[i].label;
    }
    return putBstr(label, wide(text));
}
HRESULT FlashControl::TPlay(BSTR target)
{
    return isRoot(target) ? FlashControl::Play() : S_OK;
}
HRESULT FlashControl::TStopPlay(BSTR target)
{
    return isRoot(target) ? FlashControl::Stop() : S_OK;
}
HRESULT FlashControl::TCallFrame(BSTR target, int frame)
{
    log("call-frame", {{"target", utf8(target)}, {"frame", std::to_string(frame)}});
    Layer* l = findLayer(0);
    if (!isRoot(target) || !l || !l->loaded || frame < 0 || frame >= int(l->frameScripts.size()))
        return S_OK;
    for (const Command& c : l->frameScripts[std::size_t(frame)])
        l->pending.push_back(c);
    runPending(0);
    return S_OK;
}
HRESULT FlashControl::TCallLabel(BSTR target, BSTR label)
{
    log("call-label", {{"target", utf8(target)}, {"label", utf8(label)}});
    Layer* l = findLayer(0);
    if (!isRoot(target) || !l || !l->loaded)
        return S_OK;
    std::string name = utf8(label);
    for (std::size_t i = 0; i < l->movie.frames.size() && i < l->frameScripts.size(); ++i) {
        if (l->movie.frames[i].label == name) {
            for (const Command& c : l->frameScripts[i])
                l->pending.push_back(c);
            runPending(0);
            break;
        }
    }
    return S_OK;
}

// Properties of movie clips by number (x, y, ... as in the player): kept per
// target and number, so that what is set reads back.
HRESULT FlashControl::TSetProperty(BSTR target, int property, BSTR value)
{
    variables_[utf8(target) + "#" + std::to_string(property)] = utf8(value);
    log("set-property", {{"target", utf8(target)}, {"property", std::to_string(property)}, {"value", utf8(value)}});
    return S_OK;
}
HRESULT FlashControl::TGetProperty(BSTR target, int property, BSTR* value)
{
    auto it = variables_.find(utf8(target) + "#" + std::to_string(property));
    return putBstr(value, it == variables_.end() ? std::wstring() : wide(it->second));
}
HRESULT FlashControl::TSetPropertyNum(BSTR target, int property, double value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    variables_[utf8(target) + "#" + std::to_string(property)] = buf;
    log("set-property", {{"target", utf8(target)}, {"property", std::to_string(property)}, {"value", buf}});
    return S_OK;
}
HRESULT FlashControl::TGetPropertyNum(BSTR target, int property, double* value)
{
    if (!value)
        return E_POINTER;
    auto it = variables_.find(utf8(target) + "#" + std::to_string(property));
    *value = it == variables_.end() ? 0.0 : std::atof(it->second.c_str());
    return S_OK;
}
HRESULT FlashControl::TGetPropertyAsNumber(BSTR target, int property, double* value)
{
    return FlashControl::TGetPropertyNum(target, property, value);
}

HRESULT FlashControl::SetVariable(BSTR name, BSTR value)
{
    std::string n = utf8(name), v = utf8(value);
    variables_[n] = v;
    log("set-variable", {{"name", n}, {"value", v}});
    // A variable being waited for resumes its script after this call returns.
    for (auto& [index, layer] : layers_) {
        if (layer.wait == Layer::Wait::Variable && layer.waitVariable == n) {
            layer.wait = Layer::Wait::None;
            if (messageWindow_)
                PostMessageA(messageWindow_, kRunMessage, WPARAM(index), 0);
        }
    }
    auto watch = watches_.find(n);
    if (watch != watches_.end()) {
        log("watch-fired", {{"name", n}, {"value", v}});
        if (std::shared_ptr<Command> handler = watch->second)
            execute(0, *handler);
    }
    return S_OK;
}
HRESULT FlashControl::GetVariable(BSTR name, BSTR* value)
{
    if (!value)
        return E_POINTER;
    std::string n = utf8(name);
    log("get-variable", {{"name", n}});
    auto it = variables_.find(n);
    if (it == variables_.end()) {
        *value = nullptr;
        return S_OK;
    }
    return putBstr(value, wide(it->second));
}

// ---------------------------------------------------------------------------
// ExternalInterface

HRESULT FlashControl::CallFunction(BSTR request, BSTR* response)
{
    if (!response)
        return E_POINTER;
    *response = nullptr;
    std::string xml = utf8(request);
    std::string name;
    std::vector<Value> args;
    if (!parseInvoke(xml, name, args)) {
        log("callback-failed", {{"request", xml}, {"reason", "not an invoke request"}});
        return E_FAIL;
    }
    auto it = callbacks_.find(name);
    if (it == callbacks_.end()) {
        log("callback-failed", {{"request", xml}, {"reason", "no callback named " + name}});
        return E_FAIL;
    }
    // $1..$9 stand for the arguments, XML-escaped.
    std::string answer;
    const std::string& pattern = it->second;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '$' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            std::size_t index = std::size_t(pattern[i + 1] - '1');
            if (index < args.size())
                answer += xmlEscape(args[index].display());
            ++i;
        } else {
            answer += pattern[i];
        }
    }
    log("callback", {{"name", name}, {"request", xml}, {"answer", answer}});
    return putBstr(response, wide(answer));
}

HRESULT FlashControl::SetReturnValue(BSTR value)
{
    std::wstring v = wide(value);
    log("return-value", {{"value", utf8(v)}});
    if (flashCallDepth_ == 0)
        return E_FAIL;
    returnValue_ = v;
    return S_OK;
}

void FlashControl::flashCall(const std::string& name, const std::string& request, bool ovk)
{
    log("call", {{"request", request}});
    returnValue_.reset();
    std::vector<VARIANT> args(1);
    VariantInit(&args[0]);
    args[0].vt = VT_BSTR;
    std::wstring w = wide(request);
    args[0].bstrVal = SysAllocStringLen(w.data(), UINT(w.size()));
    ++flashCallDepth_;
    fire(kDispidFlashCall, args);
    --flashCallDepth_;
    VariantClear(&args[0]);
    if (!returnValue_) {
        log("answer", {{"xml", ""}, {"value", "undefined"}});
        return;
    }
    ++answeredCalls_;
    std::string xml = utf8(*returnValue_);
    returnValue_.reset();
    Value v = parseValueXml(xml);
    std::string text = v.display();
    // The movie-side runtime decodes answers to module calls, not to the
    // handshake names that have a single dot.
    if (ovk && std::count(name.begin(), name.end(), '.') > 1)
        text = decodeOvkAnswer(text);
    variables_["__answer"] = text;
    log("answer", {{"xml", xml}, {"value", text}});
}

// ---------------------------------------------------------------------------
// Events

void FlashControl::fire(DISPID id, std::vector<VARIANT>& argsReversed)
{
    if (!events_)
        return;
    DISPPARAMS params {};
    params.rgvarg = argsReversed.empty() ? nullptr : argsReversed.data();
    params.cArgs = UINT(argsReversed.size());
    // Keep the control alive while the host runs inside the event.
    win::ComPtr<IUnknown> self = win::ComPtr<IUnknown>::share(static_cast<IShockwaveFlashStandin*>(this));
    for (const win::ComPtr<IDispatch>& sink : events_->sinks()) {
        VARIANT result;
        VariantInit(&result);
        sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
        VariantClear(&result);
    }
}

void FlashControl::fireReadyState(long state)
{
    std::vector<VARIANT> args(1);
    VariantInit(&args[0]);
    args[0].vt = VT_I4;
    args[0].lVal = state;
    log("ready-state", {{"state", std::to_string(state)}});
    fire(kDispidOnReadyStateChange, args);
}

void FlashControl::fireProgress(long percent)
{
    std::vector<VARIANT> args(1);
    VariantInit(&args[0]);
    args[0].vt = VT_I4;
    args[0].lVal = percent;
    log("progress", {{"percent", std::to_string(percent)}});
    fire(kDispidOnProgress, args);
}

void FlashControl::fireFsCommand(const std::string& command, const std::string& argText)
{
    log("fscommand", {{"command", command}, {"args", argText}});
    std::vector<VARIANT> args(2);
    std::wstring c = wide(command), a = wide(argText);
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_BSTR; // last argument first
    args[0].bstrVal = SysAllocStringLen(a.data(), UINT(a.size()));
    args[1].vt = VT_BSTR;
    args[1].bstrVal = SysAllocStringLen(c.data(), UINT(c.size()));
    fire(kDispidFSCommand, args);
    VariantClear(&args[0]);
    VariantClear(&args[1]);
}

void FlashControl::setReadyState(long state)
{
    if (readyState_ == state)
        return;
    readyState_ = state;
    fireReadyState(state);
}

// ---------------------------------------------------------------------------
// Loading

FlashControl::Layer* FlashControl::findLayer(int layer)
{
    auto it = layers_.find(layer);
    return it == layers_.end() ? nullptr : &it->second;
}

void FlashControl::requestLoad(int layer, const std::wstring& url)
{
    queuedLoads_.push_back({layer, url});
    if (messageWindow_)
        PostMessageA(messageWindow_, kLoadMessage, 0, 0);
}

// Only the last request per layer is served; the host's habit of setting a
// placeholder URL right before the real one costs nothing.
void FlashControl::startQueuedLoads()
{
    std::vector<LoadRequest> queue;
    queue.swap(queuedLoads_);
    for (std::size_t i = 0; i < queue.size(); ++i) {
        bool superseded = false;
        for (std::size_t j = i + 1; j < queue.size(); ++j)
            superseded |= queue[j].layer == queue[i].layer;
        if (superseded) {
            log("load-superseded", {{"layer", std::to_string(queue[i].layer)}, {"url", utf8(queue[i].url)}});
            continue;
        }
        startLoad(queue[i].layer, queue[i].url);
    }
}

std::wstring FlashControl::resolveUrl(const std::wstring& url) const
{
    if (url.empty() || isUrl(url) || isAbsolutePath(url))
        return url;
    // Relative: against the main movie's location, else against Base.
    std::wstring base;
    auto it = layers_.find(0);
    if (it != layers_.end() && !it->second.url.empty()) {
        base = it->second.url;
        std::size_t cut = base.find_last_of(L"\\/");
        base = cut == std::wstring::npos ? std::wstring() : base.substr(0, cut + 1);
    } else if (!base_.empty()) {
        base = base_;
        if (base.back() != L'\\' && base.back() != L'/')
            base += isUrl(base) ? L'/' : L'\\';
    }
    if (base.empty())
        return url;
    std::wstring joined = base + url;
    if (!isUrl(joined))
        std::replace(joined.begin(), joined.end(), L'/', L'\\');
    return joined;
}

void FlashControl::startLoad(int index, const std::wstring& requested)
{
    Layer& layer = layers_[index];
    if (layer.download)
        layer.download->detach();
    unsigned ticket = layer.ticket + 1;
    layer = Layer {};
    layer.ticket = ticket;
    updateTimer();
    if (requested.empty()) {
        log("unload", {{"layer", std::to_string(index)}});
        if (index == 0)
            invalidate();
        return;
    }
    layer.url = resolveUrl(requested);
    layer.loading = true;
    const bool viaMoniker = isUrl(layer.url) || layer.url.find(kMemoryMarker) != std::wstring::npos;
    log("load", {{"layer", std::to_string(index)}, {"url", utf8(layer.url)}, {"via", viaMoniker ? "moniker" : "file"}});
    if (index == 0)
        setReadyState(0);

    if (!viaMoniker) {
        int n = WideCharToMultiByte(CP_ACP, 0, layer.url.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string path(std::size_t(std::max(n, 1)), '\0');
        WideCharToMultiByte(CP_ACP, 0, layer.url.c_str(), -1, path.data(), n, nullptr, nullptr);
        win::FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            loadFailed(index, "cannot open the file (error " + std::to_string(GetLastError()) + ")");
            return;
        }
        std::vector<std::uint8_t> buffer(65536);
        for (;;) {
            DWORD read = 0;
            if (!ReadFile(file.get(), buffer.data(), DWORD(buffer.size()), &read, nullptr)) {
                loadFailed(index, "cannot read the file");
                return;
            }
            if (read == 0)
                break;
            downloadData(index, ticket, buffer.data(), read);
            Layer* l = findLayer(index);
            if (!l || l->ticket != ticket)
                return; // replaced from inside an event
        }
        downloadDone(index, ticket, S_OK);
        return;
    }

    auto download = win::ComPtr<MovieDownload>::adopt(new MovieDownload(this, index, ticket));
    layer.download = download;
    win::ComPtr<IMoniker> moniker;
    HRESULT hr = CreateURLMoniker(nullptr, layer.url.c_str(), moniker.put());
    if (FAILED(hr)) {
        loadFailed(index, "CreateURLMoniker failed with " + hrText(hr));
        return;
    }
    win::ComPtr<IBindCtx> context;
    hr = CreateAsyncBindCtx(0, download.get(), nullptr, context.put());
    if (FAILED(hr)) {
        loadFailed(index, "CreateAsyncBindCtx failed with " + hrText(hr));
        return;
    }
    win::ComPtr<IStream> stream;
    hr = moniker->BindToStorage(context.get(), nullptr, IID_IStream, stream.putVoid());
    if (download->finished())
        return; // delivered while binding
    if (hr == S_OK && stream) {
        download->readAll(stream.get());
        download->finish(S_OK);
    } else if (FAILED(hr)) {
        download->finish(hr);
    }
    // MK_S_ASYNCHRONOUS: the callback reports later.
}

void FlashControl::downloadData(int index, unsigned ticket, const std::uint8_t* data, std::size_t size)
{
    Layer* layer = findLayer(index);
    if (!layer || layer->ticket != ticket || !layer->loading)
        return;
    layer->data.insert(layer->data.end(), data, data + size);
    if (!layer->expected && layer->data.size() >= 8) {
        swf::Header h;
        std::string error;
        if (swf::readSignature(layer->data.data(), layer->data.size(), h, error))
            layer->expected = h.fileLength;
    }
    reportProgress(*layer);
}

// Progress is the share of the declared length that arrived (compressed
// files arrive shorter than they declare, so it reaches 100 only at the end).
void FlashControl::reportProgress(Layer& layer)
{
    if (&layer != findLayer(0) || !layer.expected)
        return;
    long percent = long(std::min<std::uint64_t>(99, layer.data.size() * 100ull / layer.expected));
    fireProgress(percent);
}

void FlashControl::downloadDone(int index, unsigned ticket, HRESULT result)
{
    Layer* layer = findLayer(index);
    if (!layer || layer->ticket != ticket || !layer->loading)
        return;
    layer->loading = false;
    if (layer->download)
        layer->download->detach();
    layer->download.reset();
    if (FAILED(result)) {
        loadFailed(index, "the binding failed with " + hrText(result));
        return;
    }
    finishLoad(index);
}

void FlashControl::loadFailed(int index, const std::string& reason)
{
    Layer* layer = findLayer(index);
    if (layer) {
        if (layer->download)
            layer->download->detach();
        layer->download.reset();
        layer->loading = false;
    }
    log("load-error", {{"layer", std::to_string(index)}, {"url", layer ? utf8(layer->url) : ""}, {"reason", reason}});
}

void FlashControl::finishLoad(int index)
{
    Layer* layer = findLayer(index);
    std::string error;
    if (!swf::readMovie(layer->data.data(), layer->data.size(), layer->movie, error)) {
        loadFailed(index, error);
        return;
    }
    // The file is kept for the script's find command.
    layer->file = std::move(layer->data);
    layer->data.clear();
    const swf::Header& h = layer->movie.header;
    char rate[16];
    std::snprintf(rate, sizeof rate, "%.2f", h.framesPerSecond());
    log("loaded", {{"layer", std::to_string(index)},
                   {"url", utf8(layer->url)},
                   {"version", std::to_string(h.version)},
                   {"size", std::to_string(h.widthPixels()) + "x" + std::to_string(h.heightPixels())},
                   {"rate", rate},
                   {"frames", std::to_string(h.frameCount)},
                   {"background", layer->movie.backgroundColor ? hex6(*layer->movie.backgroundColor) : "none"},
                   {"as3", boolText(layer->movie.actionScript3())}});

    // Scripts are parsed once; bad lines are reported and left out.
    layer->frameScripts.assign(std::max<std::size_t>(layer->movie.frames.size(), 1), {});
    for (std::size_t f = 0; f < layer->movie.frames.size(); ++f) {
        for (const std::string& body : layer->movie.frames[f].scripts) {
            std::vector<ScriptError> errors;
            std::vector<Command> commands = parseScript(body, errors);
            for (const ScriptError& e : errors)
                log("script-error", {{"layer", std::to_string(index)},
                                     {"frame", std::to_string(f + 1)},
                                     {"line", std::to_string(e.line)},
                                     {"message", e.message}});
            auto& target = layer->frameScripts[f];
            target.insert(target.end(), commands.begin(), commands.end());
        }
    }
    layer->loaded = true;
    layer->playing = true;
    unsigned ticket = layer->ticket;
    if (index == 0) {
        fireProgress(100);
        setReadyState(4);
        invalidate();
    }
    layer = findLayer(index);
    if (!layer || layer->ticket != ticket)
        return;
    enterFrame(index, 0);
}

// ---------------------------------------------------------------------------
// Playing

DWORD FlashControl::frameInterval(const Layer& layer) const
{
    double fps = layer.movie.header.framesPerSecond();
    if (fps < 1)
        fps = 1;
    if (fps > 120)
        fps = 120;
    return DWORD(1000.0 / fps);
}

void FlashControl::enterFrame(int index, int frame)
{
    Layer* layer = findLayer(index);
    if (!layer || !layer->loaded || frame < 0 || frame >= int(layer->frameScripts.size()))
        return;
    layer->frame = frame;
    layer->nextFrameAt = GetTickCount() + frameInterval(*layer);
    for (const Command& c : layer->frameScripts[std::size_t(frame)])
        layer->pending.push_back(c);
    runPending(index);
}

void FlashControl::runPending(int index)
{
    Layer* layer = findLayer(index);
    if (!layer || layer->running)
        return;
    const unsigned ticket = layer->ticket;
    layer->running = true;
    while (!layer->pending.empty() && layer->wait == Layer::Wait::None && !closed_) {
        Command c = layer->pending.front();
        layer->pending.pop_front();
        execute(index, c);
        layer = findLayer(index);
        if (!layer || layer->ticket != ticket)
            return; // reloaded from inside the command
    }
    layer->running = false;
    updateTimer();
}

std::string FlashControl::variable(const std::string& name) const
{
    auto it = variables_.find(name);
    return it == variables_.end() ? std::string() : it->second;
}

std::string FlashControl::word(const Word& w) const
{
    if (!w.quoted)
        return w.text;
    return expandVariables(w.text, [this](const std::string& n) { return variable(n); });
}

void FlashControl::execute(int index, const Command& c)
{
    using Op = Command::Op;
    Layer* layer = findLayer(index);
    auto values = [&](std::size_t from) {
        std::vector<Value> out;
        for (std::size_t i = from; i < c.words.size(); ++i) {
            Word w = c.words[i];
            w.text = word(w);
            out.push_back(wordValue(w));
        }
        return out;
    };
    switch (c.op) {
    case Op::Trace:
    case Op::Show: {
        std::string text;
        for (const Word& w : c.words)
            text += (text.empty() ? "" : " ") + word(w);
        log(c.op == Op::Show ? "show" : "trace", {{"text", text}});
        if (c.op == Op::Show) {
            shownLines_.push_back(text);
            if (shownLines_.size() > kShownLines)
                shownLines_.erase(shownLines_.begin());
            invalidate();
        }
        break;
    }
    case Op::Call:
    case Op::Ovk: {
        std::string name = word(c.words[0]);
        if (major_ < 8) {
            log("call-unsupported", {{"name", name}, {"major", std::to_string(major_)}});
            break;
        }
        int form = c.number;
        if (c.op == Op::Ovk && form < 0) {
            std::string text = word(c.words[1]);
            char* end = nullptr;
            long parsed = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end || parsed < 0 || parsed > 999999) {
                log("script-error", {{"layer", std::to_string(index)},
                                     {"frame", std::to_string(layer ? layer->frame + 1 : 0)},
                                     {"line", std::to_string(c.line)},
                                     {"message", "ovk: the form index '" + text + "' is not a number"}});
                break;
            }
            form = int(parsed);
        }
        std::string request =
            c.op == Op::Call
                ? invokeRequest(name, values(1))
                : invokeRequest(name, {Value::string(ovkFormIndex(form)), Value::string(ovkArguments(values(2)))});
        flashCall(name, request, c.op == Op::Ovk);
        break;
    }
    case Op::FsCommand:
        fireFsCommand(word(c.words[0]), c.words.size() > 1 ? word(c.words[1]) : std::string());
        break;
    case Op::Callback:
        callbacks_[word(c.words[0])] = word(c.words[1]);
        log("callback-registered", {{"name", word(c.words[0])}});
        break;
    case Op::Watch:
        watches_[word(c.words[0])] = c.handler;
        log("watch", {{"name", word(c.words[0])}});
        break;
    case Op::Set:
        variables_[word(c.words[0])] = word(c.words[1]);
        log("set", {{"name", word(c.words[0])}, {"value", word(c.words[1])}});
        break;
    case Op::Add: {
        const std::string name = word(c.words[0]);
        const long long sum = std::strtoll(variable(name).c_str(), nullptr, 10) + c.number;
        variables_[name] = std::to_string(sum);
        log("set", {{"name", name}, {"value", variables_[name]}});
        break;
    }
    case Op::Find: {
        const std::string name = word(c.words[0]);
        const std::string text = word(c.words[1]);
        std::string found;
        if (layer && !text.empty()) {
            auto at = std::search(layer->file.begin(), layer->file.end(), text.begin(), text.end());
            if (at != layer->file.end()) {
                at += std::ptrdiff_t(text.size());
                found.assign(at, at + std::min<std::ptrdiff_t>(c.number, layer->file.end() - at));
            }
        }
        variables_[name] = found;
        log("set", {{"name", name}, {"value", found}});
        break;
    }
    case Op::LoadMovie: {
        std::wstring url = wide(word(c.words[1]));
        if (c.number == 0)
            movie_ = url;
        requestLoad(c.number, url);
        break;
    }
    case Op::WaitFrames:
    case Op::WaitMs:
    case Op::WaitVariable:
        if (!layer)
            break;
        if (c.op == Op::WaitFrames && c.number > 0) {
            layer->wait = Layer::Wait::Frames;
            layer->waitFrames = c.number;
            layer->nextFrameAt = GetTickCount() + frameInterval(*layer);
        } else if (c.op == Op::WaitMs && c.number > 0) {
            layer->wait = Layer::Wait::Ms;
            layer->waitUntil = GetTickCount() + DWORD(c.number);
        } else if (c.op == Op::WaitVariable) {
            layer->wait = Layer::Wait::Variable;
            layer->waitVariable = word(c.words[0]);
        }
        break;
    case Op::Stop:
        if (layer)
            layer->playing = false;
        log("stop", {{"layer", std::to_string(index)}, {"frame", std::to_string(layer ? layer->frame + 1 : 0)}});
        break;
    case Op::Play:
        if (layer)
            layer->playing = true;
        break;
    case Op::Goto: {
        if (!layer)
            break;
        std::string target = word(c.words[0]);
        int frame = -1;
        for (std::size_t i = 0; i < layer->movie.frames.size(); ++i)
            if (layer->movie.frames[i].label == target)
                frame = int(i);
        if (frame < 0 && !target.empty() && target.find_first_not_of("0123456789") == std::string::npos)
            frame = std::atoi(target.c_str()) - 1;
        if (frame < 0 || frame >= int(layer->frameScripts.size())) {
            log("script-error", {{"layer", std::to_string(index)},
                                 {"frame", std::to_string(layer->frame + 1)},
                                 {"line", std::to_string(c.line)},
                                 {"message", "goto: no frame " + target}});
            break;
        }
        layer->gotoFrame = frame;
        layer->playing = true;
        break;
    }
    case Op::Redraw:
        redrawThroughSite();
        break;
    case Op::Repeat:
        repeat(index, c);
        break;
    }
}

// The loop ends early when a round closes the control or replaces the layer.
void FlashControl::repeat(int index, const Command& c)
{
    const Layer* layer = findLayer(index);
    const unsigned ticket = layer ? layer->ticket : 0;
    const unsigned long long answeredBefore = answeredCalls_;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    FILETIME created, exited, kernelBefore, userBefore, kernelAfter, userAfter;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernelBefore, &userBefore);
    int done = 0;
    ++quiet_;
    QueryPerformanceCounter(&start);
    while (c.handler && done < c.number && !closed_) {
        execute(index, *c.handler);
        ++done;
        layer = findLayer(index);
        if (!layer || layer->ticket != ticket)
            break;
    }
    QueryPerformanceCounter(&end);
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernelAfter, &userAfter);
    --quiet_;
    const long long us = (end.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart;
    auto ticks = [](const FILETIME& t) { return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    const ULONGLONG cpu = ticks(kernelAfter) - ticks(kernelBefore) + ticks(userAfter) - ticks(userBefore);
    log("repeat", {{"count", std::to_string(c.number)},
                   {"done", std::to_string(done)},
                   {"answered", std::to_string(answeredCalls_ - answeredBefore)},
                   {"elapsed-us", std::to_string(us)},
                   {"cpu-us", std::to_string(cpu / 10)}});
}

void FlashControl::tick()
{
    const DWORD now = GetTickCount();
    for (auto it = layers_.begin(); it != layers_.end(); ++it) {
        const int index = it->first;
        Layer* layer = &it->second;
        if (!layer->loaded || layer->running)
            continue;
        bool due = LONG(now - layer->nextFrameAt) >= 0;
        switch (layer->wait) {
        case Layer::Wait::Frames:
            if (due) {
                layer->nextFrameAt = now + frameInterval(*layer);
                if (--layer->waitFrames <= 0) {
                    layer->wait = Layer::Wait::None;
                    runPending(index);
                }
            }
            continue;
        case Layer::Wait::Ms:
            if (LONG(now - layer->waitUntil) >= 0) {
                layer->wait = Layer::Wait::None;
                runPending(index);
            }
            continue;
        case Layer::Wait::Variable:
            continue;
        case Layer::Wait::None:
            break;
        }
        if (!layer->pending.empty()) {
            runPending(index);
            continue;
        }
        // A jump takes effect at the next frame, like any frame change, so a
        // frame that jumps to itself repeats at the frame rate.
        if (layer->gotoFrame >= 0 && due) {
            int target = layer->gotoFrame;
            layer->gotoFrame = -1;
            enterFrame(index, target);
            break;
        }
        if (!layer->playing || !due)
            continue;
        int next = layer->frame + 1;
        if (next >= int(layer->frameScripts.size())) {
            if (!loop_ || layer->frameScripts.size() < 2) {
                layer->playing = false;
                continue;
            }
            next = 0;
        }
        enterFrame(index, next);
        // enterFrame may have run a script that reloaded layers; start over
        // at the next timer tick rather than walk a changed map.
        break;
    }
    updateTimer();
}

void FlashControl::updateTimer()
{
    bool needed = false;
    for (const auto& [index, layer] : layers_) {
        if (!layer.loaded)
            continue;
        if (layer.wait == Layer::Wait::Frames || layer.wait == Layer::Wait::Ms || !layer.pending.empty() ||
            layer.playing || layer.gotoFrame >= 0)
            needed = true;
    }
    if (!messageWindow_ || needed == timerRunning_)
        return;
    if (needed)
        SetTimer(messageWindow_, kTickTimer, kTickMs, nullptr);
    else
        KillTimer(messageWindow_, kTickTimer);
    timerRunning_ = needed;
}

// ---------------------------------------------------------------------------
// Painting

bool FlashControl::transparentMode() const
{
    return equalsNoCase(wmode_, L"transparent");
}

COLORREF FlashControl::backgroundColour(bool& known) const
{
    std::uint32_t rgb = 0xFFFFFF;
    known = false;
    auto it = layers_.find(0);
    if (backgroundColor_ != -1) {
        rgb = std::uint32_t(backgroundColor_);
        known = true;
    } else if (it != layers_.end() && it->second.loaded && it->second.movie.backgroundColor) {
        rgb = *it->second.movie.backgroundColor;
        known = true;
    }
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Text on the picture: a 12-pixel Tahoma without anti-aliasing, in one colour
// with no background, put back as it was when the scope ends.
class PictureText {
public:
    PictureText(HDC dc, COLORREF colour)
        : dc_(dc)
        , font_(makeFont())
        , select_(dc, font_.get())
        , mode_(SetBkMode(dc, TRANSPARENT))
        , colour_(SetTextColor(dc, colour))
    {
    }
    ~PictureText()
    {
        SetTextColor(dc_, colour_);
        SetBkMode(dc_, mode_);
    }
    PictureText(const PictureText&) = delete;
    PictureText& operator=(const PictureText&) = delete;

private:
    static HFONT makeFont()
    {
        LOGFONTW lf {};
        lf.lfHeight = -12;
        lf.lfQuality = NONANTIALIASED_QUALITY;
        wcscpy(lf.lfFaceName, L"Tahoma");
        return CreateFontIndirectW(&lf);
    }
    HDC dc_;
    win::GdiObject font_;
    win::SelectObjectScope select_;
    int mode_;
    COLORREF colour_;
};

// The picture: the background colour over the bounds (none in transparent
// mode), then, once a movie is loaded, a rectangle over the middle half in
// the background's complement with the movie's file name on it in the
// background colour (when the rectangle is at least 60 x 20). Nothing else is
// touched, and text is drawn without anti-aliasing so that every pixel is
// either the control's or not.
void FlashControl::paint(HDC dc, const RECT& r, const char* via)
{
    bool known = false;
    COLORREF bg = backgroundColour(known);
    const bool transparent = transparentMode();
    if (!transparent) {
        win::GdiObject brush(CreateSolidBrush(bg));
        FillRect(dc, &r, static_cast<HBRUSH>(brush.get()));
    }
    auto it = layers_.find(0);
    const bool loaded = it != layers_.end() && it->second.loaded;
    std::uint32_t rgb = (GetRValue(bg) << 16) | (GetGValue(bg) << 8) | GetBValue(bg);
    std::uint32_t shapeRgb = rgb ^ 0xFFFFFF;
    if (loaded) {
        const long w = r.right - r.left, h = r.bottom - r.top;
        RECT shape {r.left + w / 4, r.top + h / 4, r.right - w / 4, r.bottom - h / 4};
        COLORREF shapeColour = RGB((shapeRgb >> 16) & 0xFF, (shapeRgb >> 8) & 0xFF, shapeRgb & 0xFF);
        win::GdiObject brush(CreateSolidBrush(shapeColour));
        FillRect(dc, &shape, static_cast<HBRUSH>(brush.get()));
        // The name only where it fits, so that small pictures stay plain.
        if (shape.right - shape.left >= 60 && shape.bottom - shape.top >= 20) {
            std::wstring name = it->second.url;
            std::size_t cut = name.find_last_of(L"\\/");
            if (cut != std::wstring::npos)
                name.erase(0, cut + 1);
            PictureText text(dc, bg);
            int saved = SaveDC(dc);
            IntersectClipRect(dc, shape.left, shape.top, shape.right, shape.bottom);
            DrawTextW(dc, name.c_str(), int(name.size()), &shape, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            RestoreDC(dc, saved);
        }
    }
    // Lines the movie showed, top left in the shape's colour.
    if (!shownLines_.empty() && r.right - r.left >= 120) {
        PictureText text(dc, RGB((shapeRgb >> 16) & 0xFF, (shapeRgb >> 8) & 0xFF, shapeRgb & 0xFF));
        RECT line {r.left + 8, r.top + 6, r.right - 8, r.top + 22};
        for (const std::string& shownLine : shownLines_) {
            const std::wstring shown = wide(shownLine);
            DrawTextW(dc, shown.c_str(), int(shown.size()), &line,
                      DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
            OffsetRect(&line, 0, 16);
        }
    }
    log("paint", {{"via", via},
                  {"rect", rectText(r)},
                  {"background", transparent ? "none" : hex6(rgb)},
                  {"shape", loaded ? hex6(shapeRgb) : "none"}});
}

void FlashControl::invalidate()
{
    if (!inPlaceActive_)
        return;
    if (windowless_ && windowlessSite_)
        windowlessSite_->InvalidateRect(nullptr, FALSE);
    else if (window_)
        InvalidateRect(window_, nullptr, FALSE);
}

void FlashControl::redrawThroughSite()
{
    if (!inPlaceActive_) {
        log("redraw-skipped", {{"reason", "not active"}});
        return;
    }
    if (!windowless_ || !windowlessSite_) {
        if (window_) {
            win::WindowDc dc(window_);
            RECT r;
            GetClientRect(window_, &r);
            if (dc)
                paint(dc.get(), r, "window-dc");
        }
        return;
    }
    HDC dc = nullptr;
    HRESULT hr = windowlessSite_->GetDC(nullptr, transparentMode() ? 0 : OLEDC_PAINTBKGND, &dc);
    if (FAILED(hr) || !dc) {
        log("redraw-skipped", {{"reason", "GetDC failed with " + hrText(hr)}});
        return;
    }
    paint(dc, position_, "site-dc");
    windowlessSite_->ReleaseDC(dc);
}

// ---------------------------------------------------------------------------
// Windows

bool FlashControl::ensureWindowClass()
{
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(&__ImageBase);
    WNDCLASSEXA existing {};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExA(instance, kWindowClass, &existing))
        return true;
    WNDCLASSEXA wc {};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = controlWindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kWindowClass;
    return RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void FlashControl::destroyWindows()
{
    if (window_) {
        SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
        window_ = nullptr;
    }
    if (messageWindow_) {
        SetWindowLongPtrA(messageWindow_, GWLP_USERDATA, 0);
        DestroyWindow(messageWindow_);
        messageWindow_ = nullptr;
    }
    timerRunning_ = false;
}

LRESULT FlashControl::windowMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (window == messageWindow_) {
        switch (msg) {
        case kLoadMessage: {
            win::ComPtr<IUnknown> self = win::ComPtr<IUnknown>::share(static_cast<IShockwaveFlashStandin*>(this));
            startQueuedLoads();
            return 0;
        }
        case kRunMessage: {
            win::ComPtr<IUnknown> self = win::ComPtr<IUnknown>::share(static_cast<IShockwaveFlashStandin*>(this));
            runPending(int(wParam));
            return 0;
        }
        case WM_TIMER:
            if (wParam == kTickTimer) {
                win::ComPtr<IUnknown> self = win::ComPtr<IUnknown>::share(static_cast<IShockwaveFlashStandin*>(this));
                tick();
            }
            return 0;
        }
    } else if (window == window_) {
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
            if (dc)
                paint(dc, r, "window");
            EndPaint(window, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP: {
            log("mouse", {{"message", std::to_string(msg)},
                          {"x", std::to_string(short(LOWORD(lParam)))},
                          {"y", std::to_string(short(HIWORD(lParam)))}});
            return 0;
        }
        }
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

// ---------------------------------------------------------------------------
// IOleObject

HRESULT FlashControl::SetClientSite(IOleClientSite* site)
{
    log("com", {{"member", "SetClientSite"}, {"site", site ? "set" : "null"}});
    clientSite_ = win::ComPtr<IOleClientSite>::share(site);
    log("client-site", {{"set", boolText(site != nullptr)}});
    return S_OK;
}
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
    InPlaceDeactivate();
    closed_ = true;
    for (auto& [n, layer] : layers_) {
        if (layer.download)
            layer.download->detach();
        layer.download.reset();
        layer.playing = false;
        layer.pending.clear();
    }
    if (messageWindow_)
        KillTimer(messageWindow_, kTickTimer);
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
    IOleClientSite* useSite = site ? site : clientSite_.get();
    if (!useSite)
        return E_UNEXPECTED;
    if (!inPlaceActive_) {
        win::ComPtr<IOleInPlaceSite> inPlace;
        if (FAILED(useSite->QueryInterface(IID_IOleInPlaceSite, inPlace.putVoid())))
            return E_NOINTERFACE;
        if (inPlace->CanInPlaceActivate() != S_OK)
            return E_FAIL;
        win::ComPtr<IOleInPlaceSiteWindowless> windowless;
        windowless_ = false;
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
            if (SUCCEEDED(useSite->QueryInterface(IID_IOleInPlaceSiteEx, ex.putVoid())))
                hr = ex->OnInPlaceActivateEx(&noRedraw, 0);
            else
                hr = inPlace->OnInPlaceActivate();
        }
        if (FAILED(hr)) {
            windowlessSite_.reset();
            windowless_ = false;
            return hr;
        }
        inPlaceSite_ = inPlace;
        inPlaceActive_ = true;
        HWND parent = nullptr;
        inPlace->GetWindow(&parent);
        win::ComPtr<IOleInPlaceFrame> frame;
        win::ComPtr<IOleInPlaceUIWindow> document;
        RECT pos {}, clip {};
        OLEINPLACEFRAMEINFO info {};
        info.cb = sizeof info;
        if (SUCCEEDED(inPlace->GetWindowContext(frame.put(), document.put(), &pos, &clip, &info)))
            position_ = pos;
        else if (rect)
            position_ = *rect;
        if (!windowless_ && ensureWindowClass()) {
            window_ = CreateWindowExA(0, kWindowClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, position_.left,
                                      position_.top, position_.right - position_.left, position_.bottom - position_.top,
                                      parent, nullptr, reinterpret_cast<HINSTANCE>(&__ImageBase), this);
        }
        log("activate", {{"mode", windowless_ ? "windowless" : "windowed"}, {"rect", rectText(position_)}});
        invalidate();
    }
    if ((verb == OLEIVERB_UIACTIVATE || verb == OLEIVERB_PRIMARY) && !uiActive_) {
        uiActive_ = true;
        inPlaceSite_->OnUIActivate();
        if (window_)
            SetFocus(window_);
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
// IViewObjectEx

HRESULT FlashControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC drawDc, LPCRECTL bounds, LPCRECTL,
                           WINBOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR)
{
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!drawDc)
        return E_INVALIDARG;
    RECT r = position_;
    if (bounds)
        r = RECT {bounds->left, bounds->top, bounds->right, bounds->bottom};
    else if (!windowless_)
        return E_INVALIDARG;
    paint(drawDc, r, "draw");
    return S_OK;
}
HRESULT FlashControl::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors)
{
    if (colors)
        *colors = nullptr;
    return S_FALSE;
}
HRESULT FlashControl::Freeze(DWORD, LONG, void*, DWORD*)
{
    return E_NOTIMPL;
}
HRESULT FlashControl::Unfreeze(DWORD)
{
    return E_NOTIMPL;
}
HRESULT FlashControl::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink)
{
    log("com", {{"member", "SetAdvise"}, {"sink", sink ? "set" : "null"}});
    viewAspects_ = aspects;
    viewFlags_ = flags;
    viewSink_ = win::ComPtr<IAdviseSink>::share(sink);
    return S_OK;
}
HRESULT FlashControl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink)
{
    if (aspects)
        *aspects = viewAspects_;
    if (flags)
        *flags = viewFlags_;
    if (sink)
        *sink = win::ComPtr<IAdviseSink>(viewSink_).detach();
    return S_OK;
}
HRESULT FlashControl::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size)
{
    return GetExtent(aspect, size);
}
HRESULT FlashControl::GetRect(DWORD aspect, LPRECTL rect)
{
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!rect)
        return E_POINTER;
    *rect = RECTL {position_.left, position_.top, position_.right, position_.bottom};
    return S_OK;
}
HRESULT FlashControl::GetViewStatus(DWORD* status)
{
    if (!status)
        return E_POINTER;
    *status = transparentMode() ? 0 : VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;
    return S_OK;
}
HRESULT FlashControl::QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT point, LONG, DWORD* result)
{
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!bounds || !result)
        return E_POINTER;
    *result = PtInRect(bounds, point) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
}
HRESULT FlashControl::QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT rect, LONG, DWORD* result)
{
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!bounds || !rect || !result)
        return E_POINTER;
    RECT overlap;
    *result = IntersectRect(&overlap, bounds, rect) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
}
HRESULT FlashControl::GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO*, LPSIZEL)
{
    return E_NOTIMPL;
}

// ---------------------------------------------------------------------------
// In-place object

HRESULT FlashControl::GetWindow(HWND* window)
{
    if (!window)
        return E_POINTER;
    *window = window_;
    return window_ ? S_OK : E_FAIL;
}
HRESULT FlashControl::ContextSensitiveHelp(WINBOOL)
{
    return E_NOTIMPL;
}
HRESULT FlashControl::InPlaceDeactivate()
{
    if (!inPlaceActive_)
        return S_OK;
    UIDeactivate();
    inPlaceActive_ = false;
    if (window_) {
        SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
        window_ = nullptr;
    }
    win::ComPtr<IOleInPlaceSite> site = std::move(inPlaceSite_);
    win::ComPtr<IOleInPlaceSiteWindowless> windowless = std::move(windowlessSite_);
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
    position_ = *position;
    if (window_)
        MoveWindow(window_, position_.left, position_.top, position_.right - position_.left,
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

} // namespace tarn::standin
