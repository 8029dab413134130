// The catalogue's system information, asked of Windows: the executable's path
// from GetModuleFileNameW, the primary screen from GetSystemMetrics, folders
// from the shell utilities.
#pragma once

#include "bridge/system_information.h"

namespace tarn {

class WindowsSystemInformation final : public SystemInformation {
public:
    std::u16string executablePath() const override;
    ScreenSize screenSize() const override;
    std::u16string specialFolder(int csidl) const override;
    std::u16string temporaryPath() const override;
};

} // namespace tarn
