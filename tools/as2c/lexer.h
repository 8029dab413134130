#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ast.h"

namespace tarn::as2c {

enum class Tok { Identifier, Keyword, Number, String, Punct, End };

struct Token {
    Tok type;
    std::string text; // identifier, keyword, punctuator, or the decoded string
    double number = 0;
    SourcePos pos;
    bool newlineBefore = false; // a line break separates it from the previous token
};

// Splits UTF-8 source into tokens. Throws CompileError at the first bad
// character, unterminated string or comment, or malformed escape.
std::vector<Token> tokenize(std::string_view source);

} // namespace tarn::as2c
