/*
 * Implements the test container declared in test_host.h. EventSink stores each dispatch call with
 * its arguments turned into strings and answers flash calls from a queue through the control's
 * SetReturnValue. Site parents the control in a hidden window, logs which of its callbacks run,
 * and hands out a filled 32-bit memory DC whose pixels it copies out on release. Host loads
 * TARN_STANDIN_DLL and makes controls through its exported DllGetClassObject, passing the major
 * version in the TARN_STANDIN_MAJOR environment variable. TranscriptFile publishes a fresh
 * temporary path in TARN_STANDIN_TRANSCRIPT and parses the lines found there.
 */
#include "test_host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "movie_writer.h"

namespace standin_test {

// All three IIDs get the same IDispatch base pointer. Any other IID clears *out, as COM requires,
// and returns E_NOINTERFACE.
HRESULT EventSink::QueryInterface(REFIID iid, void** out)
{
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID_IShockwaveFlashEvents) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*)
{
    Event e {id, {}};
    // DISPPARAMS holds arguments last-first, so the loop counts down to restore call order. With
    // cArgs 2 it pushes rgvarg[1] and then rgvarg[0]. A null params yields no arguments.
    for (UINT i = params ? params->cArgs : 0; i-- > 0;) {
        tarn::win::Variant v;
        VariantChangeType(v.put(), &params->rgvarg[i], 0, VT_BSTR);
        // If the conversion fails, the variant is not a BSTR and the argument is recorded as an
        // empty string. SysStringLen keeps any embedded nulls.
        const BSTR text = v.get().vt == VT_BSTR ? v.get().bstrVal : nullptr;
        e.args.push_back(text ? std::wstring(text, SysStringLen(text)) : std::wstring());
    }
    // The event is stored before any answer, so a flash call is recorded even when no answer is
    // queued.
    events.push_back(e);
    // Answers are used first-in, first-out, one per flash call. If control is unset or the queue
    // is empty, no return value is set.
    if (id == kDispidFlashCall && control && !answers.empty()) {
        tarn::win::BString answer = bstr(answers.front());
        answers.pop_front();
        control->SetReturnValue(answer.get());
    }
    return S_OK;
}

std::vector<Event> EventSink::eventsWithId(DISPID id) const
{
    std::vector<Event> out;
    for (const Event& e : events)
        if (e.id == id)
            out.push_back(e);
    return out;
}

namespace {
// Every message gets default handling; the window only gives the site an HWND and a client
// rectangle.
LRESULT CALLBACK plainWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    return DefWindowProcW(w, m, wp, lp);
}
} // namespace

Site::Site(bool allowWindowless)
    : allowWindowless_(allowWindowless)
{
    WNDCLASSW wc {};
    wc.lpfnWndProc = plainWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"StandinTestSite";
    // In a later Site the class is already registered, so this call fails. Its result is ignored
    // and CreateWindowExW uses the existing class.
    RegisterClassW(&wc);
    // The window has no WS_VISIBLE, so it stays hidden. 216 by 139 is the outer size; GetDC and
    // ReleaseDC use the smaller client rectangle.
    window_.reset(CreateWindowExW(0, L"StandinTestSite", L"site", WS_OVERLAPPEDWINDOW, 0, 0, 216, 139, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr));
}

Site::~Site() = default;

// IOleInPlaceSiteWindowless derives from the other three in-place interfaces, so one base pointer
// answers all four.
HRESULT Site::QueryInterface(REFIID iid, void** out)
{
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
        *out = static_cast<IOleClientSite*>(this);
    } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite || iid == IID_IOleInPlaceSiteEx ||
               iid == IID_IOleInPlaceSiteWindowless) {
        *out = static_cast<IOleInPlaceSiteWindowless*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

// There is no frame or document window. Both the position and the clip are the whole client area.
HRESULT Site::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos, LPRECT clip,
                               LPOLEINPLACEFRAMEINFO)
{
    *frame = nullptr;
    *doc = nullptr;
    GetClientRect(window_.get(), pos);
    *clip = *pos;
    return S_OK;
}

HRESULT Site::OnInPlaceActivateEx(WINBOOL*, DWORD flags)
{
    // The suffix lets tests tell windowless activation from windowed activation.
    calls.push_back(flags & ACTIVATE_WINDOWLESS ? "OnInPlaceActivateEx(windowless)" : "OnInPlaceActivateEx");
    return S_OK;
}

// Each call builds a new memory DC and DIB of the client size, paints it with fill, and remembers
// it in lastDc. The requested rectangle is ignored.
HRESULT Site::GetDC(LPCRECT, DWORD flags, HDC* dc)
{
    calls.push_back("GetDC");
    RECT r;
    GetClientRect(window_.get(), &r);
    BITMAPINFO bi {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = r.right;
    // A negative height makes the DIB top-down, so pixelsAtRelease[y * width + x] is pixel (x, y).
    bi.bmiHeader.biHeight = -r.bottom;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    dc_.reset(CreateCompatibleDC(nullptr));
    *dc = dc_.get();
    bitmap_.reset(CreateDIBSection(*dc, &bi, DIB_RGB_COLORS, &bits_, nullptr, 0));
    oldBitmap_ = SelectObject(*dc, bitmap_.get());
    tarn::win::GdiObject brush(CreateSolidBrush(fill));
    FillRect(*dc, &r, static_cast<HBRUSH>(brush.get()));
    lastDc = *dc;
    return S_OK;
}

// Only the DC from the latest GetDC is accepted. Any other handle returns E_INVALIDARG and leaves
// every field unchanged.
HRESULT Site::ReleaseDC(HDC dc)
{
    calls.push_back("ReleaseDC");
    if (dc != lastDc)
        return E_INVALIDARG;
    // Flushes batched GDI drawing so that bits_ holds the final picture before it is copied.
    GdiFlush();
    RECT r;
    GetClientRect(window_.get(), &r);
    auto* p = static_cast<std::uint32_t*>(bits_);
    // The client rectangle starts at 0,0, so right and bottom are the width and height.
    pixelsAtRelease.assign(p, p + r.right * r.bottom);
    // Selects the original bitmap back in before the DIB is freed, because a bitmap still selected
    // into a DC is not deleted.
    SelectObject(dc, oldBitmap_);
    bitmap_.reset();
    dc_.reset();
    lastDc = nullptr;
    return S_OK;
}

// Matches whole names only, so "OnInPlaceActivateEx" does not match
// "OnInPlaceActivateEx(windowless)".
bool Site::called(const char* name) const
{
    for (const std::string& c : calls)
        if (c == name)
            return true;
    return false;
}

Host::Host()
{
    module_.reset(LoadLibraryW(TARN_STANDIN_DLL));
    EXPECT_TRUE(module_.valid()) << "cannot load " << utf8(TARN_STANDIN_DLL) << " (error " << GetLastError() << ")";
}

HRESULT Host::classObject(REFCLSID clsid, REFIID iid, void** out) const
{
    using Fn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    // The double cast through void* converts FARPROC to the exact signature of DllGetClassObject.
    auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_.get(), "DllGetClassObject")));
    if (!fn)
        return E_NOTIMPL;
    return fn(clsid, iid, out);
}

ComPtr<IUnknown> Host::create(int major)
{
    // The variable is set before the class object is fetched. A failure from either call returns
    // an empty ComPtr.
    SetEnvironmentVariableW(L"TARN_STANDIN_MAJOR", std::to_wstring(major).c_str());
    ComPtr<IClassFactory> factory;
    ComPtr<IUnknown> control;
    if (SUCCEEDED(classObject(CLSID_ShockwaveFlash, IID_IClassFactory, factory.putVoid())))
        factory->CreateInstance(nullptr, IID_IUnknown, control.putVoid());
    return control;
}

TranscriptFile::TranscriptFile()
{
    wchar_t dir[MAX_PATH], file[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    // With 0 as the unique value, the call creates an empty file under a new name. Deleting it
    // keeps the name but leaves no file until one is written.
    GetTempFileNameW(dir, L"tsc", 0, file);
    path_ = file;
    DeleteFileW(file);
    SetEnvironmentVariableW(L"TARN_STANDIN_TRANSCRIPT", path_.c_str());
}

TranscriptFile::~TranscriptFile()
{
    // Passing nullptr removes the variable instead of setting it to empty.
    SetEnvironmentVariableW(L"TARN_STANDIN_TRANSCRIPT", nullptr);
    DeleteFileW(path_.c_str());
}

std::vector<std::string> TranscriptFile::lines() const
{
    std::ifstream in(path_.c_str(), std::ios::binary);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        std::size_t tab = line.find('\t');
        // Drops everything up to and including the first tab: "3\tload\tx" becomes "load\tx". A
        // line with no tab is kept whole. Binary mode leaves any '\r' in place.
        out.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
    }
    return out;
}

bool TranscriptFile::contains(const std::string& line) const
{
    for (const std::string& l : lines())
        if (l == line)
            return true;
    return false;
}

std::vector<std::string> TranscriptFile::ofKind(const std::string& kind) const
{
    std::vector<std::string> out;
    // The kind is the text before the first tab of the stripped line. A line with no tab is
    // compared whole.
    for (const std::string& l : lines())
        if (l.substr(0, l.find('\t')) == kind)
            out.push_back(l);
    return out;
}

bool pumpUntil(const std::function<bool()>& pred, DWORD ms)
{
    DWORD start = GetTickCount();
    while (!pred()) {
        // Unsigned subtraction stays correct when GetTickCount wraps. pred is checked before the
        // timeout, so a predicate that is already true returns at once.
        if (GetTickCount() - start > ms)
            return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(2);
    }
    return true;
}

std::wstring writeBytes(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    // The name is widened one char at a time, so only ASCII names come out correctly.
    std::wstring path = std::wstring(dir) + std::wstring(name.begin(), name.end());
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

std::wstring writeMovie(const std::string& name, const std::string& description)
{
    tarn::moviewriter::MovieDescription described;
    std::string error;
    // After a failed parse the test continues, and the bytes written are whatever writeMovie makes
    // from the partly filled description.
    EXPECT_TRUE(tarn::moviewriter::parseDescription(description, described, error)) << error;
    return writeBytes(name, tarn::moviewriter::writeMovie(described));
}

tarn::win::BString bstr(const std::wstring& s)
{
    return tarn::win::BString::copy(s);
}

std::string utf8(const std::wstring& s)
{
    // The first call only measures the output. A result of 0 or less, from empty input or a
    // failure, gives an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace standin_test
