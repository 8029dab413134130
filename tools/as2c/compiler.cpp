/*
 * Runs parsing and then code generation, and turns the first CompileError from either stage into a
 * Diagnostic carrying the given file name and the error's source position.
 */
#include "compiler.h"

#include "codegen.h"
#include "parser.h"

namespace tarn::as2c {

std::string Diagnostic::toString() const
{
    return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": error: " + message;
}

CompileResult compile(std::string_view source, std::string_view fileName, const CompileOptions& options)
{
    CompileResult r;
    try {
        NodePtr program = parseProgram(source);
        r.actions = generate(*program, CodegenOptions {options.constantPool});
    } catch (const CompileError& e) {
        r.error = Diagnostic {std::string(fileName), e.pos.line, e.pos.column, e.what()};
        // Keeps actions empty whenever error is set.
        r.actions.clear();
    }
    return r;
}

} // namespace tarn::as2c
