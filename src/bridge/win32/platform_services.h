// The bridge's platform services on Windows: runtime-error boxes through the
// shell utilities' message box, the request trace to the debugger output.
#pragma once

#include <cstdint>

#include "bridge/platform.h"

namespace tarn {

class Bridge;

class ShellMessageBoxes final : public MessageBoxes {
public:
    uint32_t showMessage(std::u16string_view text, std::u16string_view caption, uint32_t type) override;
};

// Writes to the debugger output (OutputDebugStringW); a text holding a zero
// character is cut there. Only while somebody can read it, as `listening`
// tells: an unread OutputDebugString still costs several round trips to the
// system (under Wine about twenty times the rest of a call through the
// bridge), and the bridge writes two for every call.
class DebuggerTrace final : public DebugTrace {
public:
    using Listening = bool (*)();
    explicit DebuggerTrace(Listening listening = &someoneListens)
        : listening_(listening)
    {
    }
    void write(std::u16string_view text) override;

    // A debugger is attached, or a debug-output monitor runs (see below).
    static bool someoneListens();
    // Whether a debug-output monitor (a program reading the debugger output
    // without attaching, through the event "DBWIN_BUFFER_READY") runs, as
    // last looked at: the event is looked for again once at least a second
    // has passed since the last look. nowMs: a millisecond clock.
    static bool monitorRuns(uint64_t nowMs);

private:
    Listening listening_;
};

// Gives the bridge the Windows services: these message boxes, this trace and
// the Windows system information. They live until process exit.
void installWindowsPlatform(Bridge& bridge);

} // namespace tarn
