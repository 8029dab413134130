// Rules the source tree keeps that no compiler checks: the layers of src/
// include only downwards, portable files stay free of Win32, and nothing
// outside the RAII header frees a Win32 or COM resource by hand.
//
// The rules read text, not a parse: comments and string literals are blanked
// first, so a commented-out call or a call's name inside a string does not
// count.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::house {

// One broken rule, at a file and line, with what to read about it.
struct Finding {
    std::string file;
    int line = 0;
    std::string message;
};
std::string describe(const Finding& finding);

// The layers, lowest first, and the folders outside src/ that may use the
// layers only up to a given one, as src/layers.txt lists them: a line with
// one name is the next layer up, a line "FOLDER LAYER" a ceiling, and '#'
// starts a comment.
struct Layers {
    std::vector<std::string> order;
    std::map<std::string, std::string> ceilings; // folder (from the root) -> highest layer
    std::optional<size_t> rank(std::string_view layer) const;
};
// Fails (with the line) on a ceiling that names no layer, or a layer twice.
struct LayersOrError {
    Layers layers;
    std::string error;
};
LayersOrError parseLayers(std::string_view text);

// The text with comments and the insides of string and character literals
// replaced by spaces; line breaks stay, so line numbers do not move.
std::string blankCommentsAndStrings(std::string_view source);

// Checks one file's #include lines. path is from the repository's root
// ("src/forms/win32/form.cpp"); files in no layer and under no ceiling pass.
// The rule for portable files holds in src/, whose folders have win32/
// halves; a folder under a ceiling is held only to its ceiling.
std::vector<Finding> checkIncludes(const Layers& layers, std::string_view path, std::string_view source);

// A place allowed to free by hand: the file (from the root), the call, and why.
struct AllowedFree {
    std::string file;
    std::string call;
    std::string reason;
};
// The calls that free by hand: the Win32 and COM frees, and Release() through
// a pointer or an object.
const std::vector<std::string>& rawFreeCalls();
// Checks one file for those calls, as free functions (not as the methods of
// the same name that COM interfaces have, nor their declarations).
std::vector<Finding> checkRawFrees(std::string_view path, std::string_view source,
                                   const std::vector<AllowedFree>& allowed);

} // namespace tarn::house
