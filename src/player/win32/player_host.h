// PlayerHost: the ActiveX container site for one Shockwave Flash control in
// one player host window. It is made at the window's WM_CREATE, creates and
// activates the control (windowless when the window asks for transparency,
// else windowed with the control's own window subclassed), answers the host
// window's private messages, turns the control's events into notifications
// (host_events.cpp) and paints a windowless control (host_painting.cpp).
// Its site interfaces are in host_site.cpp, the control operations in
// player_operations.cpp, the functions for the rest of the program in
// host_functions.cpp.
//
// Lifetime: the window holds one reference, given up after WM_NCDESTROY;
// the control holds others while it is alive. The window procedure, the
// accelerator hook and the control-window subclass each reach this object
// through a 13-byte thunk bound to it.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <oleidl.h>

#include <optional>
#include <string>

#include "base/win32/handles.h"
#include "player/win32/call_thunk.h"
#include "player/win32/flash_interfaces.h"
#include "player/win32/host_messages.h"
#include "base/win32/lock.h"

namespace tarn::player {

class PlayerLibrary;

class PlayerHost final : public IOleClientSite,
                         public IOleInPlaceSiteWindowless,
                         public IOleControlSite,
                         public IOleContainer,
                         public IOleInPlaceFrame,
                         public IObjectWithSite,
                         public IDispatch {
public:
    // Makes the host for a window at its WM_CREATE and creates the control.
    static void attach(PlayerLibrary& library, HWND window, const CREATESTRUCTW& create);
    // The host of a player host window (GET_OBJECT_PTR), or null.
    static PlayerHost* of(HWND window);

    // IUnknown and the site's interfaces (host_site.cpp)
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override;
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override;
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(WINBOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (site and frame)
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(WINBOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite, IOleInPlaceSiteEx, IOleInPlaceSiteWindowless
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override;
    HRESULT STDMETHODCALLTYPE OnUIActivate() override;
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                               LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO info) override;
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(WINBOOL) override;
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override;
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivateEx(WINBOOL* noRedraw, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivateEx(WINBOOL) override;
    HRESULT STDMETHODCALLTYPE RequestUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CanWindowlessActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetCapture() override;
    HRESULT STDMETHODCALLTYPE SetCapture(WINBOOL capture) override;
    HRESULT STDMETHODCALLTYPE GetFocus() override;
    HRESULT STDMETHODCALLTYPE SetFocus(WINBOOL focus) override;
    HRESULT STDMETHODCALLTYPE GetDC(LPCRECT rect, DWORD flags, HDC* dc) override;
    HRESULT STDMETHODCALLTYPE ReleaseDC(HDC dc) override;
    HRESULT STDMETHODCALLTYPE InvalidateRect(LPCRECT rect, WINBOOL erase) override;
    HRESULT STDMETHODCALLTYPE InvalidateRgn(HRGN region, WINBOOL erase) override;
    HRESULT STDMETHODCALLTYPE ScrollRect(INT, INT, LPCRECT, LPCRECT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AdjustRect(LPRECT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDefWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // IOleControlSite
    HRESULT STDMETHODCALLTYPE OnControlInfoChanged() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockInPlaceActive(WINBOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetExtendedControl(IDispatch** control) override;
    HRESULT STDMETHODCALLTYPE TransformCoords(POINTL*, POINTF*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*, DWORD) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE OnFocus(WINBOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ShowPropertyFrame() override { return E_NOTIMPL; }

    // IParseDisplayName, IOleContainer
    HRESULT STDMETHODCALLTYPE ParseDisplayName(IBindCtx*, LPOLESTR, ULONG*, IMoniker**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumObjects(DWORD, IEnumUnknown** objects) override;
    HRESULT STDMETHODCALLTYPE LockContainer(WINBOOL) override { return S_OK; }

    // IOleInPlaceUIWindow, IOleInPlaceFrame
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableModeless(WINBOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IObjectWithSite
    HRESULT STDMETHODCALLTYPE SetSite(IUnknown*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetSite(REFIID, void** site) override;

    // IDispatch: the control's events (host_events.cpp)
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO*, UINT* argError) override;

    // The control's major version (bits 16-23 of FlashVersion), 0 without one.
    int majorVersion() const;
    HWND window() const noexcept { return window_; }

private:
    PlayerHost(PlayerLibrary& library, HWND window);
    ~PlayerHost();

    bool install();
    void createControl(const CREATESTRUCTW& create);
    void tearDown();

    static LRESULT CALLBACK windowProcedure(PlayerHost* self, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK controlWindowProcedure(PlayerHost* self, HWND window, UINT message, WPARAM wParam,
                                                   LPARAM lParam);
    static LRESULT CALLBACK acceleratorHook(PlayerHost* self, int code, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT callPrevious(UINT message, WPARAM wParam, LPARAM lParam);
    bool windowlessInput(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void uiActivate();

    LRESULT generalMessage(UINT message, LPARAM lParam);
    void controlOperation(UINT message, LPARAM lParam); // player_operations.cpp
    LRESULT startMemoryMovie(std::optional<LONG> layer, const void* data, DWORD size, IStream** writer);

    // host_events.cpp
public:
    // Sends WM_NOTIFY to the parent (when there is one), then calls the
    // listener under the host's lock. record begins with an NMHDR whose code
    // is set; the rest of the header is filled here.
    void notify(NMHDR& record, UINT code);

private:
    // PHN_UPDATE_RECT for what the control invalidated (host_site.cpp).
    void notifyUpdate(const RECT& area);
    LRESULT externalResource(ExternalResourceRecord& record);

    // host_painting.cpp
    bool paint();
    bool paintChild(HDC paintDc, const RECT& client);
    void paintLayered();
    bool ensureImages(int width, int height, bool layered);
    void drawControl(HDC dc, const RECT& bounds);
    COLORREF backgroundColour();
    HBITMAP frameBitmap();

    LONG refs_ = 1;
    PlayerLibrary& library_;
    HWND window_;
    CallThunk windowThunk_;
    WNDPROC previous_ = nullptr;
    CallThunk hookThunk_;
    win::HookHandle hook_;
    CallThunk controlThunk_;
    HWND controlWindow_ = nullptr;
    WNDPROC controlPrevious_ = nullptr;
    UINT timerPeriod_ = 0;

    UINT listenerMessage_ = 0, externalResourceMessage_ = 0, objectPointerMessage_ = 0;
    using UpdateLayeredWindowFn = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*, DWORD);
    UpdateLayeredWindowFn updateLayeredWindow_ = nullptr;

    bool transparent_ = false;
    win::ComPtr<IUnknown> control_;
    win::ComPtr<IShockwaveFlash> flash_;
    win::ComPtr<IOleObject> oleObject_;
    win::ComPtr<IViewObject> view_;
    int viewLevel_ = 0; // 7 IViewObjectEx, 3 IViewObject2, 1 IViewObject
    win::ComPtr<IOleInPlaceObject> inPlaceObject_;
    bool windowless_ = false;
    bool inPlaceActive_ = false;
    bool uiActive_ = false;
    bool focus_ = false;
    bool captured_ = false;
    DWORD eventCookie_ = 0;
    bool advised_ = false;
    DWORD miscStatus_ = 0;
    RECT position_ {};
    SHORT contextMenu_ = 0;
    BYTE opacity_ = 255;
    bool tornDown_ = false;
    bool tearingDown_ = false;
    HACCEL accelerators_ = nullptr;

    CriticalSection listenerLock_;
    EventListener listener_ = nullptr;
    void* listenerUser_ = nullptr;

    // Site GetDC
    HDC siteDc_ = nullptr;
    std::optional<win::WindowDc> windowDc_; // held while the control has the site's DC
    bool siteDcOffscreen_ = false;
    win::DcHandle offscreenDc_;
    win::BitmapHandle offscreenBitmap_;
    HGDIOBJ offscreenPrevious_ = nullptr;

    // Painting: the result image and, for layered painting, the two drawings.
    struct Image {
        win::BitmapHandle bitmap;
        uint32_t* bits = nullptr;
    };
    Image result_, overWhite_, overBlack_;
    int imageWidth_ = -1, imageHeight_ = -1;
    bool layeredImages_ = false;
};

} // namespace tarn::player

// Host operations for the rest of the program (host_functions.cpp).
bool PlayerHost_IsTransparentAvailable();
HWND PlayerHost_GetControlWindow(HWND host);
// buffer and length as described in host_functions.cpp.
HRESULT PlayerHost_CallFunction(HWND host, const wchar_t* request, wchar_t* buffer, DWORD* length);
HRESULT PlayerHost_SetReturnValue(HWND host, const wchar_t* value);
// The control's BackgroundColor, 0xRRGGBB.
HRESULT PlayerHost_GetBackgroundColor(HWND host, DWORD* colour);
HRESULT PlayerHost_PutWMode(HWND host, const wchar_t* mode);
