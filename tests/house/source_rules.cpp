/*
 * Checks source text against the tree's rules without parsing C++. parseLayers turns the layer
 * list into an ordered Layers with folder ceilings, and checkIncludes reads only that result: it
 * matches each #include line with a regex and compares the rank of the header's first folder with
 * the rank of the including file's layer or ceiling. checkRawFrees looks for free calls by name in
 * a copy of the source in which blankCommentsAndStrings has replaced comments and literals with
 * spaces. Both checks report Findings with 1-based line numbers, which still match the source
 * because blanking keeps every '\n'.
 */
#include "source_rules.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <sstream>

namespace tarn::house {
namespace {

// The cast to unsigned char keeps std::isalnum defined for bytes above 127, such as those of UTF-8
// text.
bool isIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// A final '\n' adds no empty line, and empty text gives none: "a\n\nb\n" yields "a", "", "b", so
// index n is line n+1 of the file.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            if (start < text.size())
                lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// win32 must be a whole folder: "win32/x.h" and "a/win32/x.h" match, but "mywin32/x.h" does not.
bool inWin32Folder(std::string_view path)
{
    return startsWith(path, "win32/") || path.find("/win32/") != std::string_view::npos;
}

// The folder of path that a ceiling names, if any (the longest one).
std::optional<std::string> ceilingFolder(const Layers& layers, std::string_view path)
{
    std::optional<std::string> best;
    // Appending '/' keeps "tools/packer" from claiming "tools/packerx/main.cpp". When ceilings
    // nest, as "tools" and "tools/packer" do, the longer one wins for tools/packer/main.cpp.
    for (const auto& [folder, layer] : layers.ceilings)
        if (startsWith(path, folder + "/") && (!best || folder.size() > best->size()))
            best = folder;
    return best;
}

// System headers that bring in Win32.
bool isWin32SystemHeader(std::string_view name)
{
    static const char* const kHeaders[] = {"windows.h",  "objbase.h", "ole2.h",     "oleauto.h",  "unknwn.h",
                                           "shellapi.h", "shlobj.h",  "commctrl.h", "mmsystem.h", "winuser.h"};
    // Lowercased first because Windows file names ignore case, so <Windows.h> counts as
    // <windows.h>. A name with a folder in it is compared whole and never matches.
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(std::begin(kHeaders), std::end(kHeaders), lower) != std::end(kHeaders);
}

} // namespace

std::string describe(const Finding& finding)
{
    std::ostringstream out;
    out << finding.file << ':' << finding.line << ": " << finding.message;
    return out.str();
}

// Returns the index in order, 0 for the lowest layer, or nullopt for an unknown name. Callers test
// the optional itself, so a rank of 0 still counts as present.
std::optional<size_t> Layers::rank(std::string_view layer) const
{
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == layer)
            return i;
    return std::nullopt;
}

LayersOrError parseLayers(std::string_view text)
{
    LayersOrError result;
    // number counts every line, blank and comment lines included, so messages cite the file's own
    // line numbers.
    int number = 0;
    for (std::string_view line : splitLines(text)) {
        ++number;
        // '#' anywhere starts a comment, so "forms  # top" keeps just its layer; splitting on
        // whitespace then lets spaces and tabs repeat freely.
        if (const size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        std::istringstream words {std::string(line)};
        std::vector<std::string> parts;
        for (std::string w; words >> w;)
            parts.push_back(w);
        if (parts.empty())
            continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (parts.size() == 1) {
            // The first error ends the parse, and result keeps the layers read until then.
            if (result.layers.rank(parts[0])) {
                result.error = where + "layer '" + parts[0] + "' is listed twice";
                return result;
            }
            result.layers.order.push_back(parts[0]);
        } else if (parts.size() == 2) {
            if (!result.layers.rank(parts[1])) {
                result.error = where + "'" + parts[0] + "' is given a ceiling '" + parts[1] +
                               "' that is no layer listed before it";
                return result;
            }
            result.layers.ceilings[parts[0]] = parts[1];
        } else {
            result.error = where + "expected a layer, or a folder and a layer";
            return result;
        }
    }
    if (result.layers.order.empty())
        result.error = "no layers listed";
    return result;
}

std::string blankCommentsAndStrings(std::string_view source)
{
    std::string out(source);
    enum class State { Code, LineComment, BlockComment, String, Char, RawString } state = State::Code;
    std::string rawEnd; // )delimiter" closing a raw string
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        const char next = i + 1 < out.size() ? out[i + 1] : '\0';
        auto blank = [&](size_t at) {
            if (out[at] != '\n')
                out[at] = ' ';
        };
        switch (state) {
        case State::Code:
            // Only the first '/' is blanked here; the LineComment state blanks the second one on
            // the next step.
            if (c == '/' && next == '/') {
                state = State::LineComment;
                blank(i);
            } else if (c == '/' && next == '*') {
                state = State::BlockComment;
                blank(i);
                blank(++i);
            } else if (c == 'R' && next == '"' &&
                       (i == 0 || !isIdentifierChar(out[i - 1]) || out[i - 1] == 'u' || out[i - 1] == 'L' ||
                        out[i - 1] == '8' || out[i - 1] == 'U')) {
                // An R before '"' opens a raw string at the start of the text, after a
                // non-identifier character, or after an encoding prefix (u8R, uR, UR, LR). Without
                // a following '(', the R stays code and the quote then opens an ordinary string.
                const size_t open = out.find('(', i + 2);
                if (open == std::string::npos)
                    break;
                // For R"x(abc)x" the delimiter is x and rawEnd is )x". i moves to the '(', so the
                // prefix, the delimiter and the '(' stay visible and only abc is blanked.
                rawEnd = ")" + out.substr(i + 2, open - i - 2) + "\"";
                state = State::RawString;
                i = open;
            } else if (c == '"') {
                state = State::String;
            } else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(out[i - 1])))) {
                // A quote after a digit is a digit separator (1'000), not a literal.
                state = State::Char;
            }
            break;
        case State::LineComment:
            if (c == '\n')
                state = State::Code;
            else
                blank(i);
            break;
        case State::BlockComment:
            if (c == '*' && next == '/') {
                blank(i);
                blank(++i);
                state = State::Code;
            } else {
                blank(i);
            }
            break;
        case State::String:
        case State::Char:
            // A backslash and the character after it are blanked together, so an escaped quote
            // inside a literal does not end it.
            if (c == '\\') {
                blank(i);
                if (i + 1 < out.size())
                    blank(++i);
            } else if ((state == State::String && c == '"') || (state == State::Char && c == '\'')) {
                state = State::Code;
            } else if (c == '\n') {
                state = State::Code; // an unterminated literal ends with its line
            } else {
                blank(i);
            }
            break;
        case State::RawString:
            // The closing )delimiter" is kept as code. i lands on its last character, so the
            // loop's ++i resumes just after it.
            if (out.compare(i, rawEnd.size(), rawEnd) == 0) {
                i += rawEnd.size() - 1;
                state = State::Code;
            } else {
                blank(i);
            }
            break;
        }
    }
    return out;
}

std::vector<Finding> checkIncludes(const Layers& layers, std::string_view path, std::string_view source)
{
    std::vector<Finding> findings;
    std::optional<size_t> own;
    std::string subject; // what the messages call the including side
    std::string_view inside; // path within its layer, for the win32 rule
    // A file under src/ takes the layer of its first folder: "src/settings/win32/reader.cpp" gets
    // settings, rank 1, with inside "win32/reader.cpp".
    if (startsWith(path, "src/")) {
        std::string_view rest = path.substr(4);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return findings;
        const std::string layer(rest.substr(0, slash));
        own = layers.rank(layer);
        if (!own)
            return findings; // resources and other folders that are no layer
        subject = "layer " + layer;
        inside = rest.substr(slash + 1);
    }
    // Outside src/, only a ceiling folder gives a rank: under "tools/packer settings",
    // tools/packer/main.cpp is held to rank 1 and called "tools/packer (which uses the layers up
    // to settings)". A src/ folder that is no layer has already returned, so ceilings never apply
    // inside src/.
    if (!own) {
        const std::optional<std::string> folder = ceilingFolder(layers, path);
        if (!folder)
            return findings;
        own = layers.rank(layers.ceilings.at(*folder));
        subject = *folder + " (which uses the layers up to " + layers.ceilings.at(*folder) + ")";
        inside = path.substr(folder->size() + 1);
    }
    // Only src/ splits its folders into portable and win32/ halves.
    const bool portable = startsWith(path, "src/") && !inWin32Folder(inside);

    // Allows spaces before and after '#' and captures the opening delimiter and the name; the rest
    // of the line is not looked at.
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    const std::vector<std::string_view> lines = splitLines(source);
    for (size_t n = 0; n < lines.size(); ++n) {
        std::cmatch m;
        const std::string line(lines[n]);
        if (!std::regex_search(line.c_str(), m, kInclude))
            continue;
        const std::string header = m[2].str();
        const bool quoted = m[1].str() == "\"";
        auto report = [&](std::string message) {
            findings.push_back({std::string(path), static_cast<int>(n + 1), std::move(message)});
        };
        // Angle-bracket includes are checked only against the Win32 system headers, and only in
        // portable files.
        if (!quoted) {
            if (portable && isWin32SystemHeader(header))
                report("portable file includes <" + header + ">; Win32 code belongs in a win32/ folder");
            continue;
        }
        const size_t slash = header.find('/');
        if (slash == std::string::npos)
            continue; // a header beside the file
        const std::string layer = header.substr(0, slash);
        const std::optional<size_t> rank = layers.rank(layer);
        // The header's first folder is taken as its layer, so headers of folders that are no
        // layer, such as resources/, are not checked.
        if (!rank)
            continue;
        // Equal ranks pass, so a layer may include its own headers; only a higher rank is
        // reported.
        if (*rank > *own)
            report(subject + " includes \"" + header + "\" from layer " + layer + ", which is above it");
        // Looks for win32/ below the layer's folder, so "base/win32/wide.h" matches. A single line
        // can receive both reports.
        if (portable && inWin32Folder(std::string_view(header).substr(slash + 1)))
            report("portable file includes \"" + header + "\", a win32/ header");
    }
    return findings;
}

const std::vector<std::string>& rawFreeCalls()
{
    static const std::vector<std::string> kCalls = {
        "CloseHandle", "DeleteObject",  "DeleteDC",     "ReleaseDC",      "DestroyWindow",
        "DestroyMenu", "SysFreeString", "VariantClear", "CoUninitialize", "Release",
    };
    return kCalls;
}

std::vector<Finding> checkRawFrees(std::string_view path, std::string_view source,
                                   const std::vector<AllowedFree>& allowed)
{
    std::vector<Finding> findings;
    // Scanning the blanked copy keeps calls in comments and literals out, while line counts still
    // match the source.
    const std::string code = blankCommentsAndStrings(source);
    int line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i] == '\n') {
            ++line;
            lineStart = i + 1;
            continue;
        }
        // Only the start of a word is looked at, so a listed name inside a longer identifier, as
        // in MyCloseHandle, does not match.
        if (!isIdentifierChar(code[i]) || (i > 0 && isIdentifierChar(code[i - 1])))
            continue;
        size_t end = i;
        while (end < code.size() && isIdentifierChar(code[end]))
            ++end;
        const std::string word = code.substr(i, end - i);
        const auto& calls = rawFreeCalls();
        if (std::find(calls.begin(), calls.end(), word) == calls.end()) {
            i = end - 1;
            continue;
        }
        size_t after = end;
        // The '(' must follow on the same line after spaces or tabs only, so &::CloseHandle; is a
        // mention, not a call.
        while (after < code.size() && (code[after] == ' ' || code[after] == '\t'))
            ++after;
        if (after >= code.size() || code[after] != '(') {
            i = end - 1;
            continue;
        }
        // What stands before the name: "->" or "." makes it a method call, a
        // "Name::" a qualified method, a type name a declaration.
        size_t before = i;
        while (before > lineStart && (code[before - 1] == ' ' || code[before - 1] == '\t'))
            --before;
        // prefix is the line's text up to the name, with trailing blanks dropped: for "
        // p->Release()" it is "  p->".
        std::string_view prefix(code.data() + lineStart, before - lineStart);
        bool counts;
        // COM objects are released through a pointer or an object, so Release counts only after
        // "->" or '.'. A bare "Release(" is a declaration, such as Release() override.
        if (word == "Release") {
            counts = prefix.ends_with("->") || prefix.ends_with(".");
        } else if (prefix.ends_with("->") || prefix.ends_with(".")) {
            counts = false;
        } else if (prefix.ends_with("::")) {
            // "::CloseHandle(" with nothing or punctuation before the "::" is the global function
            // and counts; "PlayerHost::ReleaseDC(" names a member and does not.
            prefix.remove_suffix(2);
            counts = prefix.empty() || !isIdentifierChar(prefix.back());
        } else {
            // After punctuation, at line start, or after return or else (as in "else
            // DeleteDC(dc)"), the name is called. After any other identifier, such as
            // STDMETHODCALLTYPE, it is being declared.
            counts = prefix.empty() || !isIdentifierChar(prefix.back()) || prefix.ends_with("return") ||
                     prefix.ends_with("else");
        }
        if (counts) {
            // An allowance must match both path and call exactly; its reason is not consulted
            // here.
            const bool isAllowed = std::any_of(allowed.begin(), allowed.end(),
                                               [&](const AllowedFree& a) { return a.file == path && a.call == word; });
            if (!isAllowed)
                findings.push_back({std::string(path), line,
                                    word + " by hand; hold the resource in a wrapper of base/win32/handles.h"});
        }
        i = end - 1;
    }
    return findings;
}

} // namespace tarn::house
