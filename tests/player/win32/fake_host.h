// A stand-in for the player host window, as far as the memory movies and
// the file interception talk to it.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/win32/handles.h"
#include "player/win32/host_messages.h"

namespace tarn::test {

using tarn::player::ExternalResourceRecord;
using tarn::player::TextOutRecord;

// Cuts each wchar_t to a char, so only ASCII text comes through unchanged; it is used to compare
// against ANSI copies of the same text.
inline std::string narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}

// A player host window as far as the memory movies see it: it records the
// movies it is told to play and the resources asked of it, answers Base, and
// serves resources when told to.
struct FakeHost {
    std::vector<std::wstring> movies; // PHM_PUT_MOVIE_W
    std::vector<std::pair<LONG, std::wstring>> layers; // PHM_LOADMOVIE_W
    std::wstring base;
    // Each external-resource URL asked of the host, in arrival order.
    std::vector<std::wstring> requests;
    // The bytes written into each request's stream; while it is empty, requests are only recorded
    // and left unhandled.
    std::string serve; // served when not empty
    tarn::win::WindowHandle window;

    // The window class is registered once per process by the static initialiser, and `this` is
    // passed as the create parameter so that procedure can find the object.
    FakeHost()
    {
        static ATOM atom = [] {
            WNDCLASSW wc {};
            wc.lpfnWndProc = &FakeHost::procedure;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"TarnFakePlayerHost";
            return RegisterClassW(&wc);
        }();
        window.reset(CreateWindowExW(0, MAKEINTATOM(atom), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), this));
    }

    // The object pointer is stored at WM_NCCREATE; messages that arrive before that find no self
    // and go to DefWindowProcW.
    static LRESULT CALLBACK procedure(HWND w, UINT message, WPARAM wp, LPARAM lp)
    {
        // The external-resource message is registered by name at run time, so its number is not a
        // constant and is compared with if rather than used as a case label.
        static const UINT external = RegisterWindowMessageA(tarn::player::kExternalResourceMessage);
        if (message == WM_NCCREATE)
            SetWindowLongPtrW(w, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
        auto* self = reinterpret_cast<FakeHost*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        if (!self)
            return DefWindowProcW(w, message, wp, lp);
        if (message == tarn::player::PHM_PUT_MOVIE_W) {
            auto* r = reinterpret_cast<tarn::player::TextInRecord*>(lp);
            self->movies.emplace_back(r->text);
            r->result = S_OK;
            return 1;
        }
        if (message == tarn::player::PHM_LOADMOVIE_W) {
            auto* r = reinterpret_cast<tarn::player::LoadMovieRecord*>(lp);
            self->layers.emplace_back(r->layer, r->url);
            r->result = S_OK;
            return 1;
        }
        if (message == tarn::player::PHM_GET_BASE_W) {
            auto* r = reinterpret_cast<TextOutRecord<wchar_t>*>(lp);
            // The length counts the terminating zero, and a null buffer asks only for that length.
            // The copy includes the terminator, so a caller's buffer must hold length characters.
            r->length = static_cast<DWORD>(self->base.size() + 1);
            if (r->buffer)
                std::copy(self->base.c_str(), self->base.c_str() + r->length, r->buffer);
            r->result = S_OK;
            return 1;
        }
        if (message == tarn::player::PHM_GET_BASE_A) {
            auto* r = reinterpret_cast<TextOutRecord<char>*>(lp);
            std::string base = narrow(self->base);
            r->length = static_cast<DWORD>(base.size() + 1);
            if (r->buffer)
                std::copy(base.c_str(), base.c_str() + r->length, r->buffer);
            r->result = S_OK;
            return 1;
        }
        if (message == external) {
            auto* r = reinterpret_cast<ExternalResourceRecord*>(lp);
            // The URL is a BSTR; SysStringLen gives its length in characters, so the copy stops
            // there rather than at the first zero.
            self->requests.emplace_back(r->url, SysStringLen(r->url));
            // The wide and ANSI copies of the URL in the record are expected to agree.
            EXPECT_EQ(narrow(self->requests.back()), r->urlAnsi);
            if (!self->serve.empty()) {
                r->stream->Write(self->serve.data(), static_cast<ULONG>(self->serve.size()), nullptr);
                // The request is marked handled only when bytes were written; the message itself
                // returns 1 either way.
                r->handled = 1;
            }
            return 1;
        }
        return DefWindowProcW(w, message, wp, lp);
    }
};

} // namespace tarn::test
