// A minimal container for the stand-in control: loads flashplayer.dll,
// creates the control through its class factory, offers a windowless site
// and an event sink that records what the control raises and answers flash
// calls from a queue, and reads the control's transcript.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <oleidl.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/win32/handles.h"
#include "player/win32/flash_interfaces.h"

namespace standin_test {

using tarn::win::ComPtr;

struct Event {
    DISPID id;
    std::vector<std::wstring> args; // in call order
};

// Records events; answers DISPID 197 with the next queued value.
class EventSink final : public IDispatch {
public:
    std::vector<Event> events;
    std::deque<std::wstring> answers;
    IShockwaveFlash* control = nullptr; // not owned

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; } // lives on the test's stack
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override
    {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override;

    std::vector<Event> eventsWithId(DISPID id) const;

private:
    ULONG refs_ = 1;
};

// A windowless in-place site over a real (hidden) window. GetDC hands out a
// 32-bit memory DC of the window's client size, pre-filled with `fill`.
class Site final : public IOleClientSite, public IOleInPlaceSiteWindowless {
public:
    explicit Site(bool allowWindowless);
    ~Site();

    HWND window() const { return window_.get(); }
    std::vector<std::string> calls; // names of the site members called
    COLORREF fill = RGB(1, 2, 3);
    HDC lastDc = nullptr;
    std::vector<std::uint32_t> pixelsAtRelease; // the memory DC's pixels at ReleaseDC

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(WINBOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }
    // IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* w) override
    {
        *w = window_.get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(WINBOOL) override { return E_NOTIMPL; }
    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override
    {
        calls.push_back("OnInPlaceActivate");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override
    {
        calls.push_back("OnUIActivate");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame**, IOleInPlaceUIWindow**, LPRECT, LPRECT,
                                               LPOLEINPLACEFRAMEINFO) override;
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(WINBOOL) override
    {
        calls.push_back("OnUIDeactivate");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override
    {
        calls.push_back("OnInPlaceDeactivate");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }
    // IOleInPlaceSiteEx
    HRESULT STDMETHODCALLTYPE OnInPlaceActivateEx(WINBOOL*, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivateEx(WINBOOL) override
    {
        calls.push_back("OnInPlaceDeactivateEx");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RequestUIActivate() override { return S_OK; }
    // IOleInPlaceSiteWindowless
    HRESULT STDMETHODCALLTYPE CanWindowlessActivate() override { return allowWindowless_ ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE GetCapture() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetCapture(WINBOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetFocus() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetFocus(WINBOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetDC(LPCRECT, DWORD flags, HDC* dc) override;
    HRESULT STDMETHODCALLTYPE ReleaseDC(HDC dc) override;
    HRESULT STDMETHODCALLTYPE InvalidateRect(LPCRECT, WINBOOL) override
    {
        calls.push_back("InvalidateRect");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InvalidateRgn(HRGN, WINBOOL) override
    {
        calls.push_back("InvalidateRgn");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ScrollRect(INT, INT, LPCRECT, LPCRECT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AdjustRect(LPRECT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDefWindowMessage(UINT, WPARAM, LPARAM, LRESULT*) override { return S_FALSE; }

    bool called(const char* name) const;

private:
    ULONG refs_ = 1;
    bool allowWindowless_;
    tarn::win::WindowHandle window_;
    // The picture handed out by GetDC, until ReleaseDC.
    tarn::win::DcHandle dc_;
    tarn::win::BitmapHandle bitmap_;
    HGDIOBJ oldBitmap_ = nullptr;
    void* bits_ = nullptr;
};

// The loaded module and one control made by its class factory.
class Host {
public:
    Host(); // loads the module (test fails with a message when it cannot)
    HMODULE module() const { return module_.get(); }
    // A new control with the given major version (TARN_STANDIN_MAJOR).
    ComPtr<IUnknown> create(int major = 10);
    HRESULT classObject(REFCLSID clsid, REFIID iid, void** out) const;

private:
    tarn::win::ModuleHandle module_;
};

// A fresh transcript file in the temporary folder, named by
// TARN_STANDIN_TRANSCRIPT while the object lives.
class TranscriptFile {
public:
    TranscriptFile();
    ~TranscriptFile();
    // Lines without the instance number in front.
    std::vector<std::string> lines() const;
    bool contains(const std::string& line) const;
    // Lines whose kind (first field) is `kind`.
    std::vector<std::string> ofKind(const std::string& kind) const;

private:
    std::wstring path_;
};

// Runs the message loop until pred() holds or `ms` pass; returns pred().
bool pumpUntil(const std::function<bool()>& pred, DWORD ms = 5000);

// Writes a movie from a description into the temporary folder; returns its path.
std::wstring writeMovie(const std::string& name, const std::string& description);
std::wstring writeBytes(const std::string& name, const std::vector<std::uint8_t>& bytes);

tarn::win::BString bstr(const std::wstring& s);
std::string utf8(const std::wstring& s);

} // namespace standin_test
