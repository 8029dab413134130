/*
 * Turns a movie's button-mode word into its stored value, and keeps the current mode for any word
 * it does not know.
 */
#include "forms/button_modes.h"

namespace tarn {

int32_t buttonModeNamed(std::u16string_view name, int32_t current)
{
    if (name == u"send")
        return button_mode::kSend;
    if (name == u"ignore")
        return button_mode::kIgnore;
    if (name == u"drag")
        return button_mode::kDrag;
    return current;
}

} // namespace tarn
