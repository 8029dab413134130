#pragma once

#include <cstdint>
#include <vector>

#include "ast.h"

namespace tarn::as2c {

struct CodegenOptions {
    bool constantPool = true;
};

// Compiles a parsed program to the action bytes of one DoAction tag, ending
// with the End action. Throws CompileError.
std::vector<uint8_t> generate(const Node& program, const CodegenOptions& options);

} // namespace tarn::as2c
