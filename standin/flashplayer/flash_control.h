// FlashControl: the stand-in for the Shockwave Flash control. It offers what
// the player host relies on (IShockwaveFlash with the vtable of the
// configured major version, OLE embedding windowless or windowed, the event
// connection point) and "plays" movies in the sense that matters to the
// host: it loads them through URL monikers or CreateFileA as the real
// control does, reads their SWF header, paints a picture that identifies
// them, and runs the test script they carry frame by frame.
//
// Everything runs on the thread that created the control (a single-threaded
// apartment). Loads start after the call that asked for them returns (a
// message posted to the control's own message-only window), and frames are
// driven by a timer on that window. Script commands that raise events call
// into the host synchronously, so the host may call back into the control
// from inside any of them; every loop over control state re-checks after
// each command.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <oleidl.h>
#include <urlmon.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/win32/handles.h"
#include "swf/swf_movie.h"
#include "player/win32/flash_interfaces.h"
#include "script.h"
#include "transcript.h"

namespace tarn::standin {

// The full interface plus major version 5's own text property, so that the
// version-5 vtable can take its members from the same object.
struct IShockwaveFlashStandin : public IShockwaveFlash {
    // Slots 95 and 96 follow the last IShockwaveFlash member. buildVersionTable copies them only
    // for major 5, placing them at positions 75 and 76.
    virtual HRESULT STDMETHODCALLTYPE get_V5Property(BSTR* value) = 0; // 95
    virtual HRESULT STDMETHODCALLTYPE put_V5Property(BSTR value) = 0; // 96
};

class EventConnectionPoint;
class MovieDownload;

// One object implements every interface through multiple inheritance. QueryInterface answers with
// a cast to one base subobject, and all of the subobjects share refs_, major_ and the movie state
// below. Members implemented by more than one base, such as GetWindow and ContextSensitiveHelp,
// have one body that serves all of them.
class FlashControl final : public IShockwaveFlashStandin,
                           public IOleObject,
                           public IViewObjectEx,
                           public IOleInPlaceObjectWindowless,
                           public IOleInPlaceActiveObject,
                           public IConnectionPointContainer,
                           public IObjectWithSite {
public:
    // The new object holds one reference, which the caller owns.
    static FlashControl* create();

    // The major version that new controls report: TARN_STANDIN_MAJOR, or 10.
    static int configuredMajor();
    // Whether any control is still referenced (DllCanUnloadNow).
    static bool anyAlive();
    // At module unload; the class is registered on first use.
    static void unregisterWindowClass();

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    // AddRef and Release are interlocked, but everything else assumes the creating thread.
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    // GetTypeInfoCount reports no type information, so this answers DISP_E_BADINDEX whatever the
    // index.
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argError) override;

    // IShockwaveFlash
    HRESULT STDMETHODCALLTYPE get_ReadyState(long* state) override;
    HRESULT STDMETHODCALLTYPE get_TotalFrames(long* frames) override;
    HRESULT STDMETHODCALLTYPE get_Playing(VARIANT_BOOL* playing) override;
    HRESULT STDMETHODCALLTYPE put_Playing(VARIANT_BOOL playing) override;
    HRESULT STDMETHODCALLTYPE get_Quality(int* quality) override;
    HRESULT STDMETHODCALLTYPE put_Quality(int quality) override;
    HRESULT STDMETHODCALLTYPE get_ScaleMode(int* mode) override;
    HRESULT STDMETHODCALLTYPE put_ScaleMode(int mode) override;
    HRESULT STDMETHODCALLTYPE get_AlignMode(int* mode) override;
    HRESULT STDMETHODCALLTYPE put_AlignMode(int mode) override;
    HRESULT STDMETHODCALLTYPE get_BackgroundColor(long* color) override;
    HRESULT STDMETHODCALLTYPE put_BackgroundColor(long color) override;
    HRESULT STDMETHODCALLTYPE get_Loop(VARIANT_BOOL* loop) override;
    HRESULT STDMETHODCALLTYPE put_Loop(VARIANT_BOOL loop) override;
    HRESULT STDMETHODCALLTYPE get_Movie(BSTR* url) override;
    HRESULT STDMETHODCALLTYPE put_Movie(BSTR url) override;
    HRESULT STDMETHODCALLTYPE get_FrameNum(long* frame) override;
    HRESULT STDMETHODCALLTYPE put_FrameNum(long frame) override;
    HRESULT STDMETHODCALLTYPE SetZoomRect(long left, long top, long right, long bottom) override;
    HRESULT STDMETHODCALLTYPE Zoom(int factor) override;
    HRESULT STDMETHODCALLTYPE Pan(long x, long y, int mode) override;
    HRESULT STDMETHODCALLTYPE Play() override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Back() override;
    HRESULT STDMETHODCALLTYPE Forward() override;
    HRESULT STDMETHODCALLTYPE Rewind() override;
    HRESULT STDMETHODCALLTYPE StopPlay() override;
    HRESULT STDMETHODCALLTYPE GotoFrame(long frame) override;
    HRESULT STDMETHODCALLTYPE CurrentFrame(long* frame) override;
    HRESULT STDMETHODCALLTYPE IsPlaying(VARIANT_BOOL* playing) override;
    HRESULT STDMETHODCALLTYPE PercentLoaded(long* percent) override;
    HRESULT STDMETHODCALLTYPE FrameLoaded(long frame, VARIANT_BOOL* loaded) override;
    HRESULT STDMETHODCALLTYPE FlashVersion(long* version) override;
    HRESULT STDMETHODCALLTYPE get_WMode(BSTR* mode) override;
    HRESULT STDMETHODCALLTYPE put_WMode(BSTR mode) override;
    HRESULT STDMETHODCALLTYPE get_SAlign(BSTR* align) override;
    HRESULT STDMETHODCALLTYPE put_SAlign(BSTR align) override;
    HRESULT STDMETHODCALLTYPE get_Menu(VARIANT_BOOL* menu) override;
    HRESULT STDMETHODCALLTYPE put_Menu(VARIANT_BOOL menu) override;
    HRESULT STDMETHODCALLTYPE get_Base(BSTR* base) override;
    HRESULT STDMETHODCALLTYPE put_Base(BSTR base) override;
    HRESULT STDMETHODCALLTYPE get_Scale(BSTR* scale) override;
    HRESULT STDMETHODCALLTYPE put_Scale(BSTR scale) override;
    HRESULT STDMETHODCALLTYPE get_DeviceFont(VARIANT_BOOL* on) override;
    HRESULT STDMETHODCALLTYPE put_DeviceFont(VARIANT_BOOL on) override;
    HRESULT STDMETHODCALLTYPE get_EmbedMovie(VARIANT_BOOL* on) override;
    HRESULT STDMETHODCALLTYPE put_EmbedMovie(VARIANT_BOOL on) override;
    HRESULT STDMETHODCALLTYPE get_BGColor(BSTR* color) override;
    HRESULT STDMETHODCALLTYPE put_BGColor(BSTR color) override;
    HRESULT STDMETHODCALLTYPE get_Quality2(BSTR* quality) override;
    HRESULT STDMETHODCALLTYPE put_Quality2(BSTR quality) override;
    HRESULT STDMETHODCALLTYPE LoadMovie(int layer, BSTR url) override;
    HRESULT STDMETHODCALLTYPE TGotoFrame(BSTR target, long frame) override;
    HRESULT STDMETHODCALLTYPE TGotoLabel(BSTR target, BSTR label) override;
    HRESULT STDMETHODCALLTYPE TCurrentFrame(BSTR target, long* frame) override;
    HRESULT STDMETHODCALLTYPE TCurrentLabel(BSTR target, BSTR* label) override;
    HRESULT STDMETHODCALLTYPE TPlay(BSTR target) override;
    HRESULT STDMETHODCALLTYPE TStopPlay(BSTR target) override;
    HRESULT STDMETHODCALLTYPE SetVariable(BSTR name, BSTR value) override;
    HRESULT STDMETHODCALLTYPE GetVariable(BSTR name, BSTR* value) override;
    HRESULT STDMETHODCALLTYPE TSetProperty(BSTR target, int property, BSTR value) override;
    HRESULT STDMETHODCALLTYPE TGetProperty(BSTR target, int property, BSTR* value) override;
    HRESULT STDMETHODCALLTYPE TCallFrame(BSTR target, int frame) override;
    HRESULT STDMETHODCALLTYPE TCallLabel(BSTR target, BSTR label) override;
    HRESULT STDMETHODCALLTYPE TSetPropertyNum(BSTR target, int property, double value) override;
    HRESULT STDMETHODCALLTYPE TGetPropertyNum(BSTR target, int property, double* value) override;
    // Slot 73. The table for majors 4 to 6 leaves it out, and their SWRemote members move up into
    // its place.
    HRESULT STDMETHODCALLTYPE TGetPropertyAsNumber(BSTR target, int property, double* value) override;
    // Slots 74 and 75 in the full table, but positions 73 and 74 for majors 4 to 6.
    HRESULT STDMETHODCALLTYPE get_SWRemote(BSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_SWRemote(BSTR value) override;
    HRESULT STDMETHODCALLTYPE get_FlashVars(BSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_FlashVars(BSTR value) override;
    HRESULT STDMETHODCALLTYPE get_AllowScriptAccess(BSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_AllowScriptAccess(BSTR value) override;
    HRESULT STDMETHODCALLTYPE get_MovieData(BSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_MovieData(BSTR value) override;
    HRESULT STDMETHODCALLTYPE get_InlineData(IUnknown** data) override;
    HRESULT STDMETHODCALLTYPE put_InlineData(IUnknown* data) override;
    HRESULT STDMETHODCALLTYPE get_SeamlessTabbing(VARIANT_BOOL* on) override;
    HRESULT STDMETHODCALLTYPE put_SeamlessTabbing(VARIANT_BOOL on) override;
    HRESULT STDMETHODCALLTYPE EnforceLocalSecurity() override;
    HRESULT STDMETHODCALLTYPE get_Profile(VARIANT_BOOL* on) override;
    HRESULT STDMETHODCALLTYPE put_Profile(VARIANT_BOOL on) override;
    HRESULT STDMETHODCALLTYPE get_ProfileAddress(BSTR* address) override;
    HRESULT STDMETHODCALLTYPE put_ProfileAddress(BSTR address) override;
    HRESULT STDMETHODCALLTYPE get_ProfilePort(long* port) override;
    HRESULT STDMETHODCALLTYPE put_ProfilePort(long port) override;
    HRESULT STDMETHODCALLTYPE CallFunction(BSTR request, BSTR* response) override;
    HRESULT STDMETHODCALLTYPE SetReturnValue(BSTR value) override;
    // Present only in major 5's table, where slots 95 and 96 become positions 75 and 76. Other
    // majors below 8 cannot reach these members through the vtable.
    HRESULT STDMETHODCALLTYPE get_V5Property(BSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_V5Property(BSTR value) override;

    // IOleObject
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override;
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override;
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR app, LPCOLESTR obj) override;
    HRESULT STDMETHODCALLTYPE Close(DWORD saveOption) override;
    HRESULT STDMETHODCALLTYPE SetMoniker(DWORD which, IMoniker* moniker) override;
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
    HRESULT STDMETHODCALLTYPE InitFromData(IDataObject* data, WINBOOL creation, DWORD reserved) override;
    HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD reserved, IDataObject** data) override;
    HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG msg, IOleClientSite* site, LONG index, HWND parent,
                                     LPCRECT rect) override;
    HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** verbs) override;
    HRESULT STDMETHODCALLTYPE Update() override;
    HRESULT STDMETHODCALLTYPE IsUpToDate() override;
    HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override;
    HRESULT STDMETHODCALLTYPE GetUserType(DWORD form, LPOLESTR* type) override;
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL* size) override;
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL* size) override;
    HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* sink, DWORD* connection) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD connection) override;
    HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** advise) override;
    HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD aspect, DWORD* status) override;
    HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE* palette) override;

    // IViewObject, IViewObject2, IViewObjectEx
    HRESULT STDMETHODCALLTYPE Draw(DWORD aspect, LONG index, void* aspectData, DVTARGETDEVICE* device, HDC targetDc,
                                   HDC drawDc, LPCRECTL bounds, LPCRECTL windowBounds,
                                   WINBOOL(STDMETHODCALLTYPE* keepGoing)(ULONG_PTR), ULONG_PTR keepGoingArg) override;
    HRESULT STDMETHODCALLTYPE GetColorSet(DWORD aspect, LONG index, void* aspectData, DVTARGETDEVICE* device,
                                          HDC targetDc, LOGPALETTE** colors) override;
    HRESULT STDMETHODCALLTYPE Freeze(DWORD aspect, LONG index, void* aspectData, DWORD* freeze) override;
    HRESULT STDMETHODCALLTYPE Unfreeze(DWORD freeze) override;
    HRESULT STDMETHODCALLTYPE SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
    HRESULT STDMETHODCALLTYPE GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, LPSIZEL size) override;
    HRESULT STDMETHODCALLTYPE GetRect(DWORD aspect, LPRECTL rect) override;
    HRESULT STDMETHODCALLTYPE GetViewStatus(DWORD* status) override;
    HRESULT STDMETHODCALLTYPE QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT point, LONG closeHint,
                                            DWORD* result) override;
    HRESULT STDMETHODCALLTYPE QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT rect, LONG closeHint,
                                           DWORD* result) override;
    HRESULT STDMETHODCALLTYPE GetNaturalExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, HDC targetDc,
                                               DVEXTENTINFO* info, LPSIZEL size) override;

    // IOleWindow (shared by the in-place object and the active object)
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(WINBOOL enter) override;

    // IOleInPlaceObject, IOleInPlaceObjectWindowless
    HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override;
    HRESULT STDMETHODCALLTYPE UIDeactivate() override;
    HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT clip) override;
    HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override;
    HRESULT STDMETHODCALLTYPE OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget** target) override;

    // IOleInPlaceActiveObject
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG msg) override;
    HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(WINBOOL activate) override;
    HRESULT STDMETHODCALLTYPE OnDocWindowActivate(WINBOOL activate) override;
    HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, WINBOOL frame) override;
    HRESULT STDMETHODCALLTYPE EnableModeless(WINBOOL enable) override;

    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

    // IObjectWithSite
    HRESULT STDMETHODCALLTYPE SetSite(IUnknown* site) override;
    HRESULT STDMETHODCALLTYPE GetSite(REFIID iid, void** site) override;

    // Called by MovieDownload. `ticket` tells stale downloads apart.
    void downloadData(int layer, unsigned ticket, const std::uint8_t* data, std::size_t size);
    void downloadDone(int layer, unsigned ticket, HRESULT result);

    // The window procedure, a function local to one file, calls this for both the message-only
    // window and the own window; the handle tells them apart.
    LRESULT windowMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    // With the constructor and destructor private, only create makes a control and only Release,
    // at a count of zero, deletes one.
    FlashControl();
    ~FlashControl();

    // One entry per layer number in layers_. It holds that layer's load state (ticket, bytes,
    // download) and its play state (frame, pending commands, wait).
    struct Layer {
        std::wstring url; // as resolved
        // Every new load bumps this value, so data or completion arriving with an older ticket is
        // recognised as belonging to a load that has been replaced.
        unsigned ticket = 0; // bumped by every new load
        bool loading = false;
        bool loaded = false;
        // data grows while bytes arrive; file holds the complete bytes only once the load has
        // finished.
        std::vector<std::uint8_t> data; // bytes received so far
        std::vector<std::uint8_t> file; // the whole file, once loaded
        std::uint32_t expected = 0; // declared length, once known
        win::ComPtr<MovieDownload> download;
        swf::Movie movie;
        // The commands for each frame, indexed by the 0-based frame number.
        std::vector<std::vector<Command>> frameScripts;
        int frame = 0; // 0-based
        // A value of -1 means no jump is requested.
        int gotoFrame = -1;
        bool playing = false;
        // Commands not yet run. The kRunMessage handler passes the layer number to runPending to
        // continue them.
        std::deque<Command> pending;
        // Selects which of the fields below is in force: waitFrames, waitUntil or waitVariable.
        enum class Wait { None, Frames, Ms, Variable } wait = Wait::None;
        int waitFrames = 0;
        DWORD waitUntil = 0;
        std::string waitVariable;
        DWORD nextFrameAt = 0;
        bool running = false;
    };
    // Loads asked for during a call wait here until the message-only window's kLoadMessage handler
    // calls startQueuedLoads.
    struct LoadRequest {
        int layer;
        std::wstring url;
    };

    // Runs once, in the constructor.
    void buildVersionTable();
    // Nothing but script errors is written while a repeat runs.
    void log(std::string_view kind, std::initializer_list<Field> fields = {}) const
    {
        // quiet_ is a count, not a flag, so nested repeats each add one and full logging resumes
        // only when all of them have ended.
        if (quiet_ == 0 || kind == "script-error")
            transcript_.write(kind, fields);
    }
    void logPut(const char* name, const std::string& value) const;
    // A property put: keeps the value and writes it to the transcript.
    HRESULT storeText(std::wstring& field, const char* name, BSTR value);
    // The VARIANT_BOOL counterpart of storeText.
    HRESULT storeFlag(VARIANT_BOOL& field, const char* name, VARIANT_BOOL value);

    // Loading
    void requestLoad(int layer, const std::wstring& url);
    // Called from the kLoadMessage handler on the message window, after the call that asked for
    // the load has returned.
    void startQueuedLoads();
    void startLoad(int layer, const std::wstring& url);
    std::wstring resolveUrl(const std::wstring& url) const;
    void loadFailed(int layer, const std::string& reason);
    void finishLoad(int layer);
    void setReadyState(long state);
    void reportProgress(Layer& layer);

    // Playing
    Layer* findLayer(int layer);
    void enterFrame(int layer, int frame);
    // Reached from kRunMessage with the layer number taken from wParam.
    void runPending(int layer);
    void execute(int layer, const Command& command);
    // Called on the message window's kTickTimer, holding a reference on the control.
    void tick();
    void updateTimer();
    DWORD frameInterval(const Layer& layer) const;
    std::string word(const Word& w) const;
    std::string variable(const std::string& name) const;
    void flashCall(const std::string& name, const std::string& request, bool ovk);
    void repeat(int layer, const Command& command);

    // Events
    void fire(DISPID id, std::vector<win::Variant>& argsReversed);
    void fireReadyState(long state);
    void fireProgress(long percent);
    void fireFsCommand(const std::string& command, const std::string& args);

    // Painting
    void paint(HDC dc, const RECT& bounds, const char* via);
    void invalidate();
    void redrawThroughSite();
    // fromMovie is set to say where the returned colour came from.
    COLORREF backgroundColour(bool& fromMovie) const;
    bool transparentMode() const;

    // True when the class exists already or is registered now.
    bool ensureWindowClass();
    // Destroys both windows and clears timerRunning_, since the timer dies with the message
    // window.
    void destroyWindows();

    // Starts at 1 for the reference that create hands to its caller; Release deletes the object
    // when this reaches 0.
    LONG refs_ = 1;
    // Read once at construction and never changed, because the vtable and name lookup are built
    // from it.
    int major_;
    Transcript transcript_;
    // For majors below 8, the IShockwaveFlash vtable pointer aims into this buffer, so the vector
    // must not be reallocated during the object's lifetime.
    std::vector<void*> versionTable_; // the shorter vtable of an old major, if any

    // Properties
    long readyState_ = 1;
    VARIANT_BOOL playing_ = VARIANT_FALSE;
    int quality_ = 1, scaleMode_ = 0, alignMode_ = 0;
    long backgroundColor_ = -1;
    VARIANT_BOOL loop_ = VARIANT_TRUE, menu_ = VARIANT_TRUE, deviceFont_ = VARIANT_FALSE, embedMovie_ = VARIANT_FALSE,
                 seamlessTabbing_ = VARIANT_TRUE, profile_ = VARIANT_FALSE;
    std::wstring movie_, wmode_ = L"Window", salign_, base_, scale_ = L"ShowAll", bgcolor_, quality2_ = L"High",
                         swremote_, flashVars_, allowScriptAccess_ = L"sameDomain", movieData_, profileAddress_,
                         v5Property_;
    long profilePort_ = 0;
    win::ComPtr<IUnknown> inlineData_;

    // What the movie's script showed on the picture, oldest first.
    static constexpr std::size_t kShownLines = 6;
    std::vector<std::string> shownLines_;

    // Movie state
    std::map<int, Layer> layers_;
    // Drained by startQueuedLoads.
    std::vector<LoadRequest> queuedLoads_;
    std::map<std::string, std::string> variables_;
    std::map<std::string, std::shared_ptr<Command>> watches_;
    std::map<std::string, std::string> callbacks_;
    int flashCallDepth_ = 0;
    unsigned long long answeredCalls_ = 0; // flash calls that got a return value
    // Raised for each repeat that is running and read by log.
    int quiet_ = 0; // repeats running
    // An empty optional means no value has been set, which is not the same as an empty string
    // having been set.
    std::optional<std::wstring> returnValue_;
    // Cleared by destroyWindows, because destroying the message window removes its timer.
    bool timerRunning_ = false;
    bool closed_ = false;

    // Embedding
    win::ComPtr<IOleClientSite> clientSite_;
    win::ComPtr<IUnknown> objectSite_;
    win::ComPtr<IOleInPlaceSite> inPlaceSite_;
    win::ComPtr<IOleInPlaceSiteWindowless> windowlessSite_;
    win::ComPtr<IAdviseSink> viewSink_;
    // The aspects and flags passed with the view advise sink.
    DWORD viewAspects_ = 0, viewFlags_ = 0;
    bool inPlaceActive_ = false, uiActive_ = false, windowless_ = false;
    // The last position rectangle the control was given.
    RECT position_ {};
    SIZEL extent_ {}; // HIMETRIC
    // Empty unless the control is active as a window of its own; the message-only window below
    // exists for every control whose window class could be registered.
    win::WindowHandle window_; // own window when windowed
    win::WindowHandle messageWindow_; // timers and posted loads
    // Created in the constructor and detached in the destructor.
    win::ComPtr<EventConnectionPoint> events_;
};

} // namespace tarn::standin
