// The class catalogue: the answer to "ovk.initialise". It declares to the
// movie every ovk class it may use, with each property's type, access word
// and default; "ppsv" properties carry their value in the catalogue itself,
// computed at the moment of the call.
//
// The text is fixed by the movie-side runtime that reads it, quirks included:
// some classes without properties carry an empty property section and others
// none, and the last Application record ends the class without a record end
// of its own. Keep both as they are.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "bridge/system_information.h"

namespace tarn {

// The catalogue for the modules registered under moduleNames (in the module
// table's order); those named "ovk.Extensions..." are declared as extension
// classes.
std::u16string classCatalogue(std::span<const std::u16string> moduleNames, const SystemInformation& system);

// Application.path: the executable's folder with a trailing backslash, every
// backslash doubled, and a leading backslash doubled once more.
std::u16string executableFolderValue(std::u16string_view executablePath);

// Application.filename: the executable's name after its last backslash.
std::u16string executableFileName(std::u16string_view executablePath);

} // namespace tarn
