#pragma once

#include <string_view>

#include "ast.h"

namespace tarn::as2c {

// Parses a whole program. Throws CompileError at the first syntax error, and
// for constructs outside the supported subset.
NodePtr parseProgram(std::string_view source);

} // namespace tarn::as2c
