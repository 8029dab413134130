// as2c: a compiler from a subset of ActionScript 2 (docs/as2-subset.md) to
// AVM1 actions, for the bootstrap movie and test movies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostic.h"
#include "swf_writer.h"

namespace tarn::as2c {

struct CompileOptions {
    bool constantPool = true;
};

struct CompileResult {
    std::vector<uint8_t> actions; // one DoAction's actions, End included; empty on error
    std::optional<Diagnostic> error;
    bool ok() const { return !error; }
};

// fileName only labels the diagnostics.
CompileResult compile(std::string_view source, std::string_view fileName, const CompileOptions& options = {});

// Lowest SWF version that has every action the compiler emits
// (DefineFunction2, Try).
constexpr int kMinSwfVersion = 7;

} // namespace tarn::as2c
