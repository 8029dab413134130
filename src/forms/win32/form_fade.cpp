// A form's fade thread: it runs the fade-in once the movie has loaded and
// the main form's fade-out when it is closed, applying what FadeTimeline
// (forms/fade.h) answers about every 10 ms.
//
// The thread changes the form's windows from outside the main thread, so it
// may wait on messages it sent there; stopping it therefore keeps answering
// sent messages instead of blocking the main thread on it.
#include "forms/win32/form.h"

#include <mmsystem.h>

#include <cstdio>

namespace tarn {

namespace {

constexpr DWORD kFadePassMs = 10;
constexpr DWORD kFadeStopWaitMs = 10000;

} // namespace

bool Form::startFadeThread()
{
    if (fadeThread_)
        return true;
    wchar_t name[64];
    std::swprintf(name, 64, L"FormThreadQuitEvent:%x", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(this)));
    fadeQuitEvent_.reset(::CreateEventW(nullptr, TRUE, FALSE, name));
    if (!fadeQuitEvent_)
        return false;
    DWORD id = 0;
    fadeThread_.reset(::CreateThread(nullptr, 0, &Form::fadeThread, this, 0, &id));
    if (!fadeThread_)
        fadeQuitEvent_.reset();
    return bool(fadeThread_);
}

// The fade thread may be waiting on a message sent to this thread's windows
// (hiding them, changing their alpha), so the wait keeps answering sent
// messages rather than blocking for the full timeout.
void Form::stopFadeThread()
{
    if (!fadeThread_)
        return;
    ::SetEvent(fadeQuitEvent_.get());
    HANDLE thread = fadeThread_.get();
    const DWORD start = ::GetTickCount();
    for (;;) {
        const DWORD waited = ::GetTickCount() - start;
        if (waited >= kFadeStopWaitMs)
            break;
        const DWORD r = ::MsgWaitForMultipleObjects(1, &thread, FALSE, kFadeStopWaitMs - waited, QS_SENDMESSAGE);
        if (r == WAIT_OBJECT_0 + 1) {
            MSG msg;
            ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            continue;
        }
        break;
    }
    if (::WaitForSingleObject(thread, 0) != WAIT_OBJECT_0) {
        DWORD code = 0;
        ::GetExitCodeThread(thread, &code);
        ::TerminateThread(thread, code);
    }
    fadeThread_.reset();
    fadeQuitEvent_.reset();
}

DWORD WINAPI Form::fadeThread(void* form)
{
    static_cast<Form*>(form)->runFades();
    return 0;
}

void Form::runFades()
{
    FadeTimeline timeline;
    while (::WaitForSingleObject(fadeQuitEvent_.get(), kFadePassMs) == WAIT_TIMEOUT) {
        FadeSettings settings;
        settings.movieReady = movieReady_;
        settings.fadeIn = fadeIn_;
        settings.fadeOut = fadeOut_;
        settings.fadeOutRequested = fadeOutRequested_;
        settings.stepMs = fadeStepMs_;
        settings.targetAlpha = targetAlpha_;
        int32_t current = currentAlpha_;
        const bool wasDone = timeline.fadeOutDone();
        const FadeAction action = timeline.pass(::timeGetTime(), settings, current);
        currentAlpha_ = current;
        if (action.hide) {
            ::ShowWindow(window_.get(), SW_HIDE);
            if (player_)
                ::ShowWindow(player_.get(), SW_HIDE);
        }
        if (action.apply)
            setAlphaValue(action.alpha);
        if (!wasDone && timeline.fadeOutDone() && index_ == 0) {
            closed_ = true;
            // The application's loop looks at the flag after each message it
            // takes; hiding sent messages only, which it does not see.
            ::PostMessageW(window_.get(), WM_NULL, 0, 0);
        }
    }
}

} // namespace tarn
