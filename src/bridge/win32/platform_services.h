// The bridge's platform services on Windows: runtime-error boxes through the
// shell utilities' message box, the request trace to the debugger output.
#pragma once

#include "bridge/platform.h"

namespace tarn {

class Bridge;

class ShellMessageBoxes final : public MessageBoxes {
public:
    uint32_t showMessage(std::u16string_view text, std::u16string_view caption, uint32_t type) override;
};

// Writes to the debugger output (OutputDebugStringW); a text holding a zero
// character is cut there.
class DebuggerTrace final : public DebugTrace {
public:
    void write(std::u16string_view text) override;
};

// Gives the bridge the Windows services: these message boxes, this trace and
// the Windows system information. They live until process exit.
void installWindowsPlatform(Bridge& bridge);

} // namespace tarn
