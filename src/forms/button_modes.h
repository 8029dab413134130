// What a mouse button pressed on a form's player does: the player gets it,
// nobody gets it, or it drags the form. The values are the ones a form
// definition stores for each button.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarn {

namespace button_mode {
inline constexpr int32_t kSend = 0;
inline constexpr int32_t kIgnore = 1;
inline constexpr int32_t kDrag = 2;
} // namespace button_mode

// The mode a movie names: "send", "ignore" or "drag", compared exactly. Any
// other text leaves the button as it is (current).
int32_t buttonModeNamed(std::u16string_view name, int32_t current);

} // namespace tarn
