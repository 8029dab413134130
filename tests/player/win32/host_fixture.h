// What the player host's tests share: the stand-in control's module read as
// bytes, a player library made from it, a parent window that records the
// notifications it receives (and answers flash calls), the stand-in's
// transcript, movies written with the test-movie writer, and BMP artifacts.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "movie_writer.h"
#include "player/win32/host_messages.h"
#include "player/win32/player_host.h"
#include "player/win32/player_library.h"
#include "support/win32/pictures.h"
#include "test_dlls.h"

namespace tarn::test {

using player::PlayerLibrary;

inline const std::vector<uint8_t>& standinBytes()
{
    // The DLL file is read once per process and shared by every test.
    static const std::vector<uint8_t> bytes = readFile(TARN_STANDIN_DLL);
    return bytes;
}

inline std::string utf8(const std::wstring& s)
{
    // The first call measures the output and the second converts; an empty or unconvertible input
    // gives an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Runs the message loop until pred() holds or ms pass; returns pred().
inline bool pumpUntil(const std::function<bool()>& pred, DWORD ms = 5000)
{
    const DWORD start = GetTickCount();
    while (!pred()) {
        // The unsigned subtraction still gives the elapsed time when the tick count wraps. On
        // timeout pred is not tried again, so false is returned even if the last messages made it
        // hold.
        if (GetTickCount() - start > ms)
            return false;
        MSG msg;
        // All pending messages are dispatched before the 2 ms sleep, so one slow pass does not
        // fall behind the queue.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(2);
    }
    return true;
}
inline void pumpFor(DWORD ms)
{
    // The predicate never holds, so this only pumps messages for ms milliseconds.
    pumpUntil([] { return false; }, ms);
}

// A fresh transcript file named by TARN_STANDIN_TRANSCRIPT while it lives.
class Transcript {
public:
    Transcript()
    {
        wchar_t dir[MAX_PATH], file[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        // GetTempFileNameW creates an empty file to reserve a name; deleting it leaves a fresh
        // name whose file does not yet exist, so nothing in it predates this object.
        GetTempFileNameW(dir, L"hst", 0, file);
        path_ = file;
        DeleteFileW(file);
        SetEnvironmentVariableW(L"TARN_STANDIN_TRANSCRIPT", path_.c_str());
    }
    ~Transcript()
    {
        // The variable is cleared before the file is deleted, so controls made later are not
        // pointed at the removed file.
        SetEnvironmentVariableW(L"TARN_STANDIN_TRANSCRIPT", nullptr);
        DeleteFileW(path_.c_str());
    }
    // Lines without the instance number in front.
    std::vector<std::string> lines() const
    {
        // The file is reopened on each call, so each call sees everything written up to then. A
        // line with no tab is kept whole.
        std::ifstream in(path_.c_str(), std::ios::binary);
        std::vector<std::string> out;
        std::string line;
        while (std::getline(in, line)) {
            const size_t tab = line.find('\t');
            out.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
        }
        return out;
    }
    // The kind is the text up to the first tab of a line as lines() returns it; a line without a
    // tab is compared whole.
    std::vector<std::string> ofKind(const std::string& kind) const
    {
        std::vector<std::string> out;
        for (const std::string& l : lines())
            if (l.substr(0, l.find('\t')) == kind)
                out.push_back(l);
        return out;
    }
    bool contains(const std::string& line) const
    {
        for (const std::string& l : lines())
            if (l == line)
                return true;
        return false;
    }
    // The whole file is read again on each poll of the message loop.
    bool waitFor(const std::string& line, DWORD ms = 5000) const
    {
        return pumpUntil([&] { return contains(line); }, ms);
    }
    bool waitForKind(const std::string& kind, DWORD ms = 5000) const
    {
        return pumpUntil([&] { return !ofKind(kind).empty(); }, ms);
    }

private:
    std::wstring path_;
};

// A description that fails to parse is reported as a non-fatal failure, and whatever was parsed is
// still written out.
inline std::vector<uint8_t> movieBytes(const std::string& description)
{
    moviewriter::MovieDescription described;
    std::string error;
    EXPECT_TRUE(moviewriter::parseDescription(description, described, error)) << error;
    return moviewriter::writeMovie(described);
}

// The name is widened byte by byte, so it must be ASCII; any existing file of that name is
// overwritten, and the write is not checked.
inline std::wstring writeMovieFile(const std::string& name, const std::string& description)
{
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    const std::wstring path = std::wstring(dir) + std::wstring(name.begin(), name.end());
    const std::vector<uint8_t> bytes = movieBytes(description);
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// One notification as a receiver saw it, with its texts copied.
struct Seen {
    UINT code = 0;
    HWND from = nullptr;
    UINT_PTR id = 0;
    std::wstring text1, text2;
    LONG number = 0;
    LONG handled = 0;
    void* pointer = nullptr;
};

// Texts are copied because the notification lives only for the call that delivers it. A null text
// becomes "<null>", narrow texts are widened byte by byte, and codes not listed keep only the
// header fields.
inline Seen copyNotification(const NMHDR* hdr)
{
    using namespace tarn::player;
    Seen s;
    s.code = hdr->code;
    s.from = hdr->hwndFrom;
    s.id = hdr->idFrom;
    auto widen = [](const char* t) { return t ? std::wstring(t, t + strlen(t)) : std::wstring(L"<null>"); };
    auto keep = [](const wchar_t* t) { return t ? std::wstring(t) : std::wstring(L"<null>"); };
    switch (hdr->code) {
    case PHN_FSCOMMAND_W: {
        auto* n = reinterpret_cast<const FsCommandNotification<wchar_t>*>(hdr);
        s.text1 = keep(n->command);
        s.text2 = keep(n->arguments);
        break;
    }
    case PHN_FSCOMMAND_A: {
        auto* n = reinterpret_cast<const FsCommandNotification<char>*>(hdr);
        s.text1 = widen(n->command);
        s.text2 = widen(n->arguments);
        break;
    }
    case PHN_ONPROGRESS:
    case PHN_ONREADYSTATECHANGE:
        s.number = reinterpret_cast<const NumberNotification*>(hdr)->value;
        break;
    case PHN_PAINT_STAGE:
        s.number = reinterpret_cast<const PaintStageNotification*>(hdr)->stage;
        break;
    case PHN_FRAME_BITS:
        s.pointer = reinterpret_cast<const FrameBitsNotification*>(hdr)->bits;
        break;
    case PHN_FLASHCALL_W:
        s.text1 = keep(reinterpret_cast<const FlashCallNotification<wchar_t>*>(hdr)->request);
        break;
    case PHN_FLASHCALL_A:
        s.text1 = widen(reinterpret_cast<const FlashCallNotification<char>*>(hdr)->request);
        break;
    case PHN_LOAD_EXTERNAL_RESOURCE_W: {
        auto* n = reinterpret_cast<const ExternalResourceNotification<wchar_t>*>(hdr);
        s.text1 = keep(n->url);
        s.handled = n->handled;
        break;
    }
    case PHN_LOAD_EXTERNAL_RESOURCE_A: {
        auto* n = reinterpret_cast<const ExternalResourceNotification<char>*>(hdr);
        s.text1 = widen(n->url);
        s.handled = n->handled;
        break;
    }
    case PHN_LOAD_EXTERNAL_RESOURCE_NOTIFY_W:
        s.text1 = keep(reinterpret_cast<const ExternalResourceNotifyNotification<wchar_t>*>(hdr)->url);
        break;
    case PHN_LOAD_EXTERNAL_RESOURCE_NOTIFY_A:
        s.text1 = widen(reinterpret_cast<const ExternalResourceNotifyNotification<char>*>(hdr)->url);
        break;
    }
    return s;
}

// A top-level window that records the WM_NOTIFY it receives. onNotify, when
// set, runs for each one (it may change the record).
class Parent {
public:
    std::vector<Seen> seen;
    std::function<void(NMHDR*)> onNotify;

    // The window class is registered once; black fills the background, and WS_CLIPCHILDREN keeps
    // the parent from painting over child hosts.
    explicit Parent(int width = 200, int height = 150)
    {
        static ATOM atom = [] {
            WNDCLASSW wc {};
            wc.lpfnWndProc = &Parent::procedure;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
            wc.lpszClassName = L"TarnHostTestParent";
            return RegisterClassW(&wc);
        }();
        window_.reset(CreateWindowExW(0, MAKEINTATOM(atom), L"host test", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 20,
                                      20, width, height, nullptr, nullptr, GetModuleHandleW(nullptr), this));
    }
    HWND get() const { return window_.get(); }
    std::vector<UINT> codes() const
    {
        std::vector<UINT> out;
        for (const Seen& s : seen)
            out.push_back(s.code);
        return out;
    }
    std::vector<Seen> withCode(UINT code) const
    {
        std::vector<Seen> out;
        for (const Seen& s : seen)
            if (s.code == code)
                out.push_back(s);
        return out;
    }

private:
    static LRESULT CALLBACK procedure(HWND w, UINT message, WPARAM wp, LPARAM lp)
    {
        if (message == WM_NCCREATE)
            SetWindowLongPtrW(w, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
        auto* self = reinterpret_cast<Parent*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        // The copy is taken before onNotify runs, so seen holds the values as received, not any
        // changes onNotify makes to the record.
        if (self && message == WM_NOTIFY) {
            auto* hdr = reinterpret_cast<NMHDR*>(lp);
            self->seen.push_back(copyNotification(hdr));
            if (self->onNotify)
                self->onNotify(hdr);
            // Every WM_NOTIFY returns 0.
            return 0;
        }
        return DefWindowProcW(w, message, wp, lp);
    }
    win::WindowHandle window_;
};

// The stand-in's major version for controls made while this lives.
class StandinMajor {
public:
    // The destructor removes the variable, so controls made afterwards do not see the version.
    explicit StandinMajor(int major) { SetEnvironmentVariableW(L"TARN_STANDIN_MAJOR", std::to_wstring(major).c_str()); }
    ~StandinMajor() { SetEnvironmentVariableW(L"TARN_STANDIN_MAJOR", nullptr); }
};

// Failures are reported as non-fatal expectations and a null library can still be returned, so
// callers must check it.
inline std::unique_ptr<PlayerLibrary> standinLibrary()
{
    const auto& bytes = standinBytes();
    EXPECT_FALSE(bytes.empty()) << "cannot read " << utf8(TARN_STANDIN_DLL);
    auto library = PlayerLibrary::fromMemory(bytes.data(), bytes.size());
    EXPECT_NE(library, nullptr);
    return library;
}

// The record's address goes in lParam with wParam 0; SendMessageW returns only after the window
// has handled it, so a local record is enough.
template <typename Record> LRESULT send(HWND host, UINT message, Record& record)
{
    return SendMessageW(host, message, 0, reinterpret_cast<LPARAM>(&record));
}

} // namespace tarn::test
