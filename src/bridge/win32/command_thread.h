// The bridge's command thread: while extension modules are loaded it gives
// every runtime module its onTick about every 40 ms, once the bridge is
// ready. Each thread has its own quit event. A single event shared by name
// would let one projector's shutdown stop the command thread of every other
// projector running in the same session, and a second thread in one process
// would find the event still set and end at once.
#pragma once

#include <windows.h>

#include <memory>

#include "base/win32/handles.h"
#include "bridge/bridge.h"

namespace tarn {

class WindowsCommandThread final : public CommandThread {
public:
    // The interval between ticks.
    static constexpr DWORD kTickMs = 40;
    // How long stop() waits before it gives the thread up for lost.
    static constexpr DWORD kStopTimeoutMs = 5000;

    // Starts ticking bridge's modules; null when the thread or its event
    // cannot be created. The bridge must outlive the thread.
    static std::unique_ptr<WindowsCommandThread> start(Bridge& bridge);

    ~WindowsCommandThread() override;

    // Signals the quit event and waits for the thread; terminates it when it
    // does not end in time (a module's onTick that never returns).
    void stop() override;

    // Whether the thread still runs.
    bool running() const;

private:
    explicit WindowsCommandThread(Bridge& bridge)
        : bridge_(bridge)
    {
    }
    static DWORD WINAPI run(void* self);

    Bridge& bridge_;
    win::Handle quit_;
    win::Handle thread_;
};

// Starts a command thread and hands it to the bridge (which stops any thread
// it already had). False when the thread cannot be started.
bool startCommandThread(Bridge& bridge);

} // namespace tarn
