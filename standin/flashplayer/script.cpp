/*
 * Parses the test script into Command records and provides the word helpers the runner uses.
 * parseScript cuts the text into lines, splitWords breaks each line into plain and quoted words,
 * and parseWords checks the verb and its argument count and reads any numeric argument into
 * Command::number. Lines that fail either step are reported with their line number and dropped.
 * wordValue and expandVariables are applied later, when a command runs.
 */
#include "script.h"

#include <charconv>
#include <cstdlib>

namespace tarn::standin {
namespace {

// True only when strtod consumes the whole text and the text has no x, X, n or N. This keeps hex
// forms such as 0x10, and words such as nan or inf, typed as strings.
bool isNumber(const std::string& s)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    return *end == 0 && s.find_first_of("xXnN") == std::string::npos;
}

// Accepts only an optional minus sign and decimal digits filling the whole word; a plus sign,
// trailing text or a value beyond int fails.
bool parseInt(const std::string& s, int& out)
{
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc {} && p == s.data() + s.size() && !s.empty();
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// On success, out.words holds args as each verb leaves them. On failure, error holds the message
// and out may be partly filled.
bool parseWords(const std::vector<Word>& w, int lineNo, Command& out, std::string& error)
{
    if (w.empty()) {
        error = "empty command";
        return false;
    }
    out = Command {};
    out.line = lineNo;
    const std::string verb = w[0].text;
    std::vector<Word> args(w.begin() + 1, w.end());
    // Checks the argument count against an inclusive range; verbs that take a list use 1000 as the
    // upper limit.
    auto want = [&](std::size_t min, std::size_t max) {
        if (args.size() >= min && args.size() <= max)
            return true;
        error = verb + ": wrong number of arguments";
        return false;
    };
    using Op = Command::Op;
    if (verb == "trace") {
        out.op = Op::Trace;
    } else if (verb == "show") {
        out.op = Op::Show;
    } else if (verb == "call") {
        out.op = Op::Call;
        if (!want(1, 1000))
            return false;
    } else if (verb == "ovk") {
        out.op = Op::Ovk;
        if (!want(2, 1000))
            return false;
        // A quoted index is read when the command runs (it may name a variable).
        if (args[1].quoted) {
            // -1 marks the form index as still to be read; an unquoted index must be a
            // non-negative integer.
            out.number = -1;
        } else if (!parseInt(args[1].text, out.number) || out.number < 0) {
            error = "ovk: the form index must be a number";
            return false;
        }
    } else if (verb == "fscommand") {
        out.op = Op::FsCommand;
        if (!want(1, 2))
            return false;
    } else if (verb == "callback") {
        out.op = Op::Callback;
        if (!want(2, 2))
            return false;
    } else if (verb == "watch" || verb == "repeat") {
        const bool repeat = verb == "repeat";
        out.op = repeat ? Op::Repeat : Op::Watch;
        if (!want(repeat ? 2 : 1, 1000))
            return false;
        if (repeat && (!parseInt(args[0].text, out.number) || out.number < 0)) {
            error = "repeat: the count must be a number";
            return false;
        }
        // For example, repeat 3 set x 1 gives Repeat with number 3, words holding just 3, and a
        // Set handler whose words are x and 1. A watch without a handler keeps handler null.
        if (args.size() > 1) {
            // The handler is the rest of the line after the variable name or
            // the count. It runs inside another command, so it cannot wait.
            auto handler = std::make_shared<Command>();
            // The handler is parsed recursively with the same line number, and its error gets the
            // outer verb as a prefix, such as repeat: unknown command 'x'.
            if (!parseWords(std::vector<Word>(args.begin() + 1, args.end()), lineNo, *handler, error)) {
                error = verb + ": " + error;
                return false;
            }
            if (handler->op == Op::WaitFrames || handler->op == Op::WaitMs || handler->op == Op::WaitVariable ||
                handler->op == Op::Watch) {
                error = verb + ": the handler cannot wait or watch";
                return false;
            }
            out.handler = handler;
            args.resize(1);
        }
    } else if (verb == "set") {
        out.op = Op::Set;
        if (!want(2, 2))
            return false;
    } else if (verb == "add") {
        out.op = Op::Add;
        if (!want(2, 2))
            return false;
        // Unlike the counts of the other verbs, the amount may be negative.
        if (!parseInt(args[1].text, out.number)) {
            error = "add: the amount must be a number";
            return false;
        }
    } else if (verb == "find") {
        out.op = Op::Find;
        if (!want(3, 3))
            return false;
        if (!parseInt(args[2].text, out.number) || out.number < 0) {
            error = "find: the count must be a number";
            return false;
        }
    } else if (verb == "loadmovie") {
        out.op = Op::LoadMovie;
        if (!want(2, 2))
            return false;
        if (!parseInt(args[0].text, out.number) || out.number < 0) {
            error = "loadmovie: the layer must be a number";
            return false;
        }
    } else if (verb == "wait") {
        if (!want(2, 2))
            return false;
        const std::string& kind = args[0].text;
        if (kind == "variable") {
            out.op = Op::WaitVariable;
        } else if (kind == "frames" || kind == "ms") {
            out.op = kind == "frames" ? Op::WaitFrames : Op::WaitMs;
            if (!parseInt(args[1].text, out.number) || out.number < 0) {
                error = "wait: the count must be a number";
                return false;
            }
        } else {
            error = "wait: expected frames, ms or variable";
            return false;
        }
        // Drops the kind word, so words holds only the count or variable name: wait frames 10
        // gives WaitFrames with number 10 and words [10].
        args.erase(args.begin());
    } else if (verb == "stop" || verb == "play" || verb == "redraw") {
        out.op = verb == "stop" ? Op::Stop : verb == "play" ? Op::Play : Op::Redraw;
        if (!want(0, 0))
            return false;
    } else if (verb == "goto") {
        out.op = Op::Goto;
        if (!want(1, 1))
            return false;
    } else {
        error = "unknown command '" + verb + "'";
        return false;
    }
    out.words = std::move(args);
    return true;
}

} // namespace

bool splitWords(std::string_view line, std::vector<Word>& out, std::string& error)
{
    out.clear();
    std::size_t i = 0;
    // Blanks are space, tab and carriage return; runs of them separate words and never produce
    // empty words.
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        Word w;
        // An unquoted word runs to the next blank, so a quote inside it, as in a"b, is kept
        // literally and no escapes are processed.
        if (c != '"') {
            std::size_t end = line.find_first_of(" \t\r", i);
            if (end == std::string_view::npos)
                end = line.size();
            w.text = line.substr(i, end - i);
            i = end;
            out.push_back(std::move(w));
            continue;
        }
        w.quoted = true;
        ++i;
        // The closing quote ends the word even when no blank follows, so "ab"cd gives the quoted
        // word ab and then the plain word cd.
        for (;;) {
            if (i >= line.size()) {
                error = "unterminated string";
                return false;
            }
            c = line[i++];
            if (c == '"')
                break;
            if (c != '\\') {
                w.text += c;
                continue;
            }
            if (i >= line.size()) {
                error = "unterminated string";
                return false;
            }
            c = line[i++];
            switch (c) {
            case '"':
                w.text += '"';
                break;
            case '\\':
                w.text += '\\';
                break;
            case 'n':
                w.text += '\n';
                break;
            case 'r':
                w.text += '\r';
                break;
            case 't':
                w.text += '\t';
                break;
            // Exactly two hex digits must follow, so \x41 adds the byte 65; fewer digits,
            // including at the line end, is an error.
            case 'x': {
                int hi = i < line.size() ? hexDigit(line[i]) : -1;
                int lo = i + 1 < line.size() ? hexDigit(line[i + 1]) : -1;
                if (hi < 0 || lo < 0) {
                    error = "bad \\x escape";
                    return false;
                }
                w.text += char(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                error = std::string("unknown escape \\") + c;
                return false;
            }
        }
        out.push_back(std::move(w));
    }
    return true;
}

std::vector<Command> parseScript(std::string_view text, std::vector<ScriptError>& errors)
{
    std::vector<Command> out;
    int lineNo = 0;
    // lineNo counts every line, blank and comment lines included, so reported numbers match the
    // script text. A final line without a newline is still read.
    while (!text.empty()) {
        ++lineNo;
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view {} : text.substr(nl + 1);
        std::size_t first = line.find_first_not_of(" \t\r");
        // Skips lines that are empty, all blank, or whose first non-blank character is #.
        if (first == std::string_view::npos || line[first] == '#')
            continue;
        Command c;
        std::string error;
        std::vector<Word> words;
        if (splitWords(line, words, error) && parseWords(words, lineNo, c, error))
            out.push_back(std::move(c));
        else
            errors.push_back({lineNo, error});
    }
    return out;
}

Value wordValue(const Word& word)
{
    // Keywords and numbers are recognised only in unquoted words, so a quoted "true" or "5" stays
    // a string; a number keeps its text unchanged.
    if (!word.quoted) {
        if (word.text == "true")
            return {Value::Kind::True, {}};
        if (word.text == "false")
            return {Value::Kind::False, {}};
        if (word.text == "null")
            return {Value::Kind::Null, {}};
        if (word.text == "undefined")
            return {Value::Kind::Undefined, {}};
        if (isNumber(word.text))
            return {Value::Kind::Number, word.text};
    }
    return Value::string(word.text);
}

std::string expandVariables(std::string_view text, const std::function<std::string(const std::string&)>& lookup)
{
    std::string out;
    // For example, with x set to 1, a${x}b becomes a1b and $${x} becomes ${x}. A ${ without a
    // closing brace copies the rest unchanged, and any other $ is copied as it is.
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '$') {
            out += '$';
            i += 2;
        } else if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '{') {
            std::size_t close = text.find('}', i + 2);
            if (close == std::string_view::npos) {
                out += text.substr(i);
                break;
            }
            out += lookup(std::string(text.substr(i + 2, close - i - 2)));
            i = close + 1;
        } else {
            out += text[i++];
        }
    }
    return out;
}

} // namespace tarn::standin
