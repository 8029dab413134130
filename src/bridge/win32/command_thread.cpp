/*
 * Runs module ticks on a thread of its own with its own manual-reset quit event: the loop ticks
 * and then waits up to kTickMs on the event, and stop() sets it and waits for the thread to end.
 */
#include "bridge/win32/command_thread.h"

namespace tarn {

std::unique_ptr<WindowsCommandThread> WindowsCommandThread::start(Bridge& bridge)
{
    std::unique_ptr<WindowsCommandThread> thread(new WindowsCommandThread(bridge));
    // Manual reset keeps the event set, so both waits in run see a stop.
    thread->quit_.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // Returning null destroys the half-built object; its stop() does nothing while thread_ is
    // empty.
    if (!thread->quit_)
        return nullptr;
    thread->thread_.reset(::CreateThread(nullptr, 0, &WindowsCommandThread::run, thread.get(), 0, nullptr));
    if (!thread->thread_)
        return nullptr;
    return thread;
}

WindowsCommandThread::~WindowsCommandThread()
{
    stop();
}

DWORD WINAPI WindowsCommandThread::run(void* self)
{
    auto& thread = *static_cast<WindowsCommandThread*>(self);
    // Waiting on the event instead of sleeping keeps the 40 ms rhythm and lets
    // a stop end the thread at once.
    while (::WaitForSingleObject(thread.quit_.get(), 0) != WAIT_OBJECT_0) {
        thread.bridge_.tickModules();
        if (::WaitForSingleObject(thread.quit_.get(), kTickMs) == WAIT_OBJECT_0)
            break;
    }
    return 0;
}

void WindowsCommandThread::stop()
{
    if (!thread_)
        return;
    ::SetEvent(quit_.get());
    if (::WaitForSingleObject(thread_.get(), kStopTimeoutMs) != WAIT_OBJECT_0)
        ::TerminateThread(thread_.get(), 1);
    // An empty handle makes a second stop(), e.g. from the destructor, return at once.
    thread_.reset();
}

bool WindowsCommandThread::running() const
{
    // A thread handle is signalled once the thread ends, so a zero wait times out only while it
    // still runs.
    return thread_ && ::WaitForSingleObject(thread_.get(), 0) == WAIT_TIMEOUT;
}

bool startCommandThread(Bridge& bridge)
{
    std::unique_ptr<WindowsCommandThread> thread = WindowsCommandThread::start(bridge);
    if (!thread)
        return false;
    bridge.setCommandThread(std::move(thread));
    return true;
}

} // namespace tarn
