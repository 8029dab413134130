#pragma once

#include <stdexcept>
#include <string>

#include "ast.h"

namespace tarn::as2c {

// A compile error at a place in the source. It is thrown inside the compiler
// and handed to callers as a value (see compiler.h).
struct Diagnostic {
    std::string file;
    int line = 0;
    int column = 0;
    std::string message;

    // "file:line:column: error: message"
    std::string toString() const;
};

class CompileError : public std::runtime_error {
public:
    CompileError(SourcePos pos, const std::string& message)
        : std::runtime_error(message)
        , pos(pos)
    {
    }
    SourcePos pos;
};

} // namespace tarn::as2c
