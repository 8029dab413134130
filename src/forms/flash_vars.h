// The variables text every form's player is handed before its movie loads.
//
// Only the characters that would change the text's shape are escaped: "%",
// "&", "=" and "+" become %XX; everything else, non-ASCII included, passes as
// it is.
#pragma once

#include <cstdint>
#include <string>

#include "settings/project_settings.h"

namespace tarn {

// The project's variables as name=value pairs in the order given, joined by
// "&"; escaped so that a name or value cannot split or end a pair.
std::u16string flashVarsText(const ProjectSettings& settings);

// The FlashVar through which a movie of version 9 and later learns its form's
// index, and the variables text with it appended after the project's own.
inline constexpr char16_t kFormIndexVariable[] = u"ovkFormIndex";
std::u16string withFormIndex(const std::u16string& flashVars, int32_t index);

} // namespace tarn
