// ovk.Application.Screensaver: lets the movie of a screensaver choose
// whether a mouse movement or a key press ends it. The class is registered
// only when the projector runs as a screensaver; it sets the calling form's
// flags, which the form's input handling consults.
#pragma once

#include <string_view>

#include "bridge/runtime_module.h"

namespace tarn {

inline constexpr std::u16string_view kScreensaverClassName = u"ovk.Application.Screensaver";

class ScreensaverModule final : public RuntimeModule {
public:
    ScreensaverModule();

    // mouseMoveExits, keyPressExits: each takes one flag, on exactly for
    // "true"; without it nothing changes.
    bool registerMethods() override;
};

} // namespace tarn
