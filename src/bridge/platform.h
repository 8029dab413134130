// The platform services the bridge uses, as small interfaces: the Windows
// build shows real message boxes and writes to the debugger output (see
// bridge/win32/platform_services.h); tests record what was asked.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarn {

class SystemInformation;

class MessageBoxes {
public:
    // The program's message-box type code: one icon code plus one button code.
    static constexpr uint32_t kIconInformation = 0x04;
    static constexpr uint32_t kIconExclamation = 0x08;
    static constexpr uint32_t kButtonOk = 0x00;
    static constexpr uint32_t kButtonOkCancel = 0x200;
    // Result codes of two of the buttons.
    static constexpr uint32_t kResultCancel = 2;
    static constexpr uint32_t kResultOk = 16;

    virtual ~MessageBoxes() = default;
    // Shows a modal box owned by the desktop window and returns the program's
    // result code for the button pressed.
    virtual uint32_t showMessage(std::u16string_view text, std::u16string_view caption, uint32_t type) = 0;
};

class DebugTrace {
public:
    virtual ~DebugTrace() = default;
    virtual void write(std::u16string_view text) = 0;
};

// Any of them may be null: the bridge then shows, traces or computes nothing.
// None is owned by the bridge; each must outlive its use.
struct BridgePlatform {
    MessageBoxes* messageBoxes = nullptr;
    DebugTrace* trace = nullptr;
    const SystemInformation* systemInformation = nullptr;
};

} // namespace tarn
