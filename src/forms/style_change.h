// The run-time change of a form's border style by name (the movie's
// setStyle): which window styles and extended styles each name adds or
// removes on the window as it is now. The form's style flags stay as they
// were created; only the window changes.
#pragma once

#include <string_view>

#include "forms/form_styles.h"

namespace tarn {

// The styles of a window with current styles after setStyle(name). Names are
// those of borderStyleNamed ("standard" … "noborder"), compared exactly; any
// other name leaves the styles as they are.
WindowStyles restyled(std::u16string_view name, WindowStyles current);

} // namespace tarn
