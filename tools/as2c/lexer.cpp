/*
 * Turns UTF-8 source text into a flat token list that always ends in one End token. The Lexer
 * first checks the whole buffer as UTF-8 and then loops. In each pass skipSpace consumes white
 * space and comments and reports whether a line break was crossed, and the next character chooses
 * identifier or keyword, number, string or punctuator scanning. Almost every consumed byte goes
 * through advance, which keeps line_ and column_ in step with i_, so token positions count
 * characters rather than bytes. The first problem throws a CompileError, and no tokens are
 * returned then.
 */
#include "lexer.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "diagnostic.h"

namespace tarn::as2c {
namespace {

// Identifiers are compared with this list after they are scanned, so any word here becomes a
// Keyword token even when the parser later refuses it. The reserved words then get the parser's
// 'not supported' error instead of being used as names.
constexpr std::array kKeywords = {"var", "function", "if", "else", "while", "do", "for", "in", "break", "continue",
                                  "return", "new", "this", "typeof", "true", "false", "null", "undefined", "try",
                                  "catch", "finally", "throw", "delete", "void", "instanceof", "switch", "case",
                                  "default",
                                  // reserved words this compiler does not accept
                                  "with", "class", "interface", "extends", "implements", "import", "dynamic",
                                  "intrinsic", "static", "public", "private", "super"};

// Longest first, so that the scanner takes the longest match.
constexpr std::array kPunctuators = {">>>=", "===", "!==", ">>>", "<<=", ">>=", "==", "!=", "<=", ">=", "&&", "||",
                                     "++",   "--",  "+=",  "-=",  "*=",  "/=",  "%=", "&=", "|=", "^=", "<<", ">>",
                                     "{",    "}",   "(",   ")",   "[",   "]",   ";",  ",",  "<",  ">",  "+",  "-",
                                     "*",    "/",   "%",   "&",   "|",   "^",   "!",  "~",  "?",  ":",  "=",  "."};

// Any byte from 0x80 up counts as an identifier character. Because the source is already checked
// as well-formed UTF-8, any non-ASCII character can appear in a name, taken byte by byte.
bool isIdentStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
}
bool isIdentPart(unsigned char c)
{
    return isIdentStart(c) || (c >= '0' && c <= '9');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
// Returns the digit's value from 0 to 15, or -1 for a non-hex character, which callers use as
// their stop or error signal.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Encodes one code point in 1 to 4 bytes. For example 0xE9 is below 0x800, so it becomes
// 0xC0|(0xE9>>6) = 0xC3 and then 0x80|(0xE9&0x3F) = 0xA9.
void appendUtf8(std::string& out, unsigned cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Length of the well-formed UTF-8 sequence at s[i], or 0.
size_t utf8Length(std::string_view s, size_t i)
{
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    size_t n;
    unsigned cp;
    if (c < 0x80)
        return 1;
    // Lead bytes 0xC0 and 0xC1 can only start overlong two-byte forms, and bytes above 0xF4 only
    // values past U+10FFFF. Those bytes, and stray continuation bytes 0x80 to 0xBF, fall through
    // to the return 0 below.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else
        return 0;
    // A sequence cut off by the end of the buffer counts as malformed.
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits to the value that the range checks below test.
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // No overlong forms, surrogates or values past U+10FFFF.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

class Lexer {
public:
    explicit Lexer(std::string_view src)
        : src_(src)
    {
    }

    // Produces tokens in source order. The last token is End, positioned after any trailing space
    // and comments, with newlineBefore set if a line break came before the end of the file.
    std::vector<Token> run()
    {
        checkEncoding();
        std::vector<Token> out;
        for (;;) {
            bool newline = skipSpace();
            Token t;
            t.pos = here();
            t.newlineBefore = newline;
            if (i_ >= src_.size()) {
                t.type = Tok::End;
                out.push_back(std::move(t));
                return out;
            }
            char c = src_[i_];
            if (isIdentStart(static_cast<unsigned char>(c))) {
                size_t start = i_;
                while (i_ < src_.size() && isIdentPart(static_cast<unsigned char>(src_[i_])))
                    advance();
                t.text = std::string(src_.substr(start, i_ - start));
                t.type = Tok::Identifier;
                // Keyword lookup is a linear scan of kKeywords, done once for each identifier.
                for (const char* k : kKeywords)
                    if (t.text == k)
                        t.type = Tok::Keyword;
            } else if (isDigit(c) || (c == '.' && i_ + 1 < src_.size() && isDigit(src_[i_ + 1]))) {
                // A leading '.' counts as a number only when a digit follows it, so '.5' is a
                // number while 'a.b' gives a '.' punctuator.
                t.type = Tok::Number;
                t.number = number(t.pos);
            } else if (c == '"' || c == '\'') {
                t.type = Tok::String;
                t.text = string(t.pos);
            } else {
                t.type = Tok::Punct;
                // The first match in the longest-first list wins, so 'a>>=b' gives '>>=' rather
                // than '>>' followed by '='.
                for (const char* p : kPunctuators) {
                    if (src_.substr(i_).starts_with(p)) {
                        t.text = p;
                        break;
                    }
                }
                if (t.text.empty()) {
                    unsigned char u = static_cast<unsigned char>(c);
                    // Printable ASCII such as '@' is shown in quotes. Control bytes are shown by
                    // number because they would not print.
                    std::string shown =
                        (u >= 0x20 && u < 0x7F) ? std::string("'") + c + "'" : "byte " + std::to_string(u);
                    throw CompileError(t.pos, "unexpected character " + shown);
                }
                // Advances once per byte, so the column moves by the punctuator's length.
                for (size_t k = 0; k < t.text.size(); ++k)
                    advance();
            }
            out.push_back(std::move(t));
        }
    }

private:
    SourcePos here() const { return {line_, column_}; }

    // The source must be UTF-8: the movie's strings are written as they are.
    void checkEncoding() const
    {
        // Keeps its own line and column because it runs before any scanning. Each well-formed
        // sequence counts as one column whatever its byte length, which matches how advance
        // counts.
        int line = 1, column = 1;
        for (size_t i = 0; i < src_.size();) {
            size_t n = utf8Length(src_, i);
            if (n == 0)
                throw CompileError({line, column}, "the source is not valid UTF-8 here");
            if (src_[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
            i += n;
        }
    }

    // Scanning code consumes bytes through here, except for the byte-order-mark skip and the
    // escape rewind in string, so positions stay in step with i_.
    void advance()
    {
        unsigned char c = static_cast<unsigned char>(src_[i_++]);
        // Only '\n' starts a new line. A '\r\n' pair therefore counts once, and a lone '\r' only
        // moves the column.
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column_; // columns count characters, not UTF-8 continuation bytes
        }
    }

    // Skips white space and comments; tells whether a line break was crossed.
    bool skipSpace()
    {
        bool newline = false;
        while (i_ < src_.size()) {
            char c = src_[i_];
            // Both '\n' and '\r' set newline for statement ending, even though only '\n' changes
            // the line number.
            if (c == '\n' || c == '\r') {
                newline = true;
                advance();
            } else if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
                advance();
            } else if (src_.substr(i_).starts_with("\xEF\xBB\xBF") && i_ == 0) {
                i_ += 3; // byte-order mark
            } else if (src_.substr(i_).starts_with("//")) {
                // The '\n' that ends a line comment is left for the next pass of the loop, which
                // then records the line break.
                while (i_ < src_.size() && src_[i_] != '\n')
                    advance();
            } else if (src_.substr(i_).starts_with("/*")) {
                SourcePos start = here();
                advance();
                advance();
                for (;;) {
                    if (i_ >= src_.size())
                        throw CompileError(start, "unterminated comment");
                    if (src_.substr(i_).starts_with("*/")) {
                        advance();
                        advance();
                        break;
                    }
                    // A line break inside a block comment still counts as a break between the
                    // tokens on either side.
                    if (src_[i_] == '\n')
                        newline = true;
                    advance();
                }
            } else {
                break;
            }
        }
        return newline;
    }

    double number(SourcePos pos)
    {
        size_t start = i_;
        double value = 0;
        // Hex digits are summed into a double directly, so 0x1F gives 1*16+15 = 31. The decimal
        // form instead scans the number's extent and passes that text to strtod.
        if (src_[i_] == '0' && i_ + 1 < src_.size() && (src_[i_ + 1] == 'x' || src_[i_ + 1] == 'X')) {
            advance();
            advance();
            size_t digits = 0;
            while (i_ < src_.size() && hexValue(src_[i_]) >= 0) {
                value = value * 16 + hexValue(src_[i_]);
                advance();
                ++digits;
            }
            if (digits == 0)
                throw CompileError(pos, "hexadecimal number without digits");
        } else {
            while (i_ < src_.size() && isDigit(src_[i_]))
                advance();
            // A trailing '.' with no fraction digits, as in '1.', is accepted.
            if (i_ < src_.size() && src_[i_] == '.') {
                advance();
                while (i_ < src_.size() && isDigit(src_[i_]))
                    advance();
            }
            if (i_ < src_.size() && (src_[i_] == 'e' || src_[i_] == 'E')) {
                advance();
                if (i_ < src_.size() && (src_[i_] == '+' || src_[i_] == '-'))
                    advance();
                // An exponent needs at least one digit, so both '1e' and '1e+' are errors.
                if (i_ >= src_.size() || !isDigit(src_[i_]))
                    throw CompileError(pos, "malformed exponent in number");
                while (i_ < src_.size() && isDigit(src_[i_]))
                    advance();
            }
            std::string text(src_.substr(start, i_ - start));
            value = std::strtod(text.c_str(), nullptr);
        }
        // Rejects forms such as '3px' or '0x1g', where the scan stopped at a letter.
        if (i_ < src_.size() && isIdentPart(static_cast<unsigned char>(src_[i_])))
            throw CompileError(here(), "identifier starts immediately after a number");
        return value;
    }

    // Reads exactly count hex digits. A shorter run, including one cut off by the end of input, is
    // reported at the escape's backslash.
    unsigned hexDigits(int count, SourcePos escPos)
    {
        unsigned v = 0;
        for (int k = 0; k < count; ++k) {
            int h = i_ < src_.size() ? hexValue(src_[i_]) : -1;
            if (h < 0)
                throw CompileError(escPos, "malformed escape sequence");
            v = v * 16 + static_cast<unsigned>(h);
            advance();
        }
        return v;
    }

    std::string string(SourcePos pos)
    {
        // Either quote can open a string and only the same quote closes it, so the other kind of
        // quote can appear inside without an escape.
        char quote = src_[i_];
        advance();
        std::string out;
        for (;;) {
            // A raw line break ends a string with an error, so a newline has to be written as an
            // escape.
            if (i_ >= src_.size() || src_[i_] == '\n' || src_[i_] == '\r')
                throw CompileError(pos, "unterminated string");
            char c = src_[i_];
            if (c == quote) {
                advance();
                return out;
            }
            if (c == '\0')
                throw CompileError(here(), "a string cannot contain a NUL character");
            // Bytes that are not escapes are copied as they are, so multi-byte characters pass
            // through unchanged.
            if (c != '\\') {
                out += c;
                advance();
                continue;
            }
            SourcePos escPos = here();
            advance();
            if (i_ >= src_.size())
                throw CompileError(pos, "unterminated string");
            char e = src_[i_];
            advance();
            unsigned cp = 0;
            switch (e) {
            case 'n':
                out += '\n';
                continue;
            case 'r':
                out += '\r';
                continue;
            case 't':
                out += '\t';
                continue;
            case 'b':
                out += '\b';
                continue;
            case 'f':
                out += '\f';
                continue;
            case 'v':
                out += '\v';
                continue;
            case '0':
                cp = 0;
                break;
            case 'x':
                cp = hexDigits(2, escPos);
                break;
            case 'u':
                cp = hexDigits(4, escPos);
                // A surrogate pair written as two escapes is one character.
                if (cp >= 0xD800 && cp <= 0xDBFF && src_.substr(i_).starts_with("\\u")) {
                    // The position is saved so that a second escape which turns out not to be a
                    // low surrogate can be left for the next pass of the loop.
                    size_t save = i_;
                    int saveColumn = column_;
                    advance();
                    advance();
                    unsigned low = hexDigits(4, escPos);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        // Only column_ needs restoring, because the consumed hex digits contain no
                        // line break. The high surrogate, now alone, then fails the check below.
                        i_ = save;
                        column_ = saveColumn;
                    }
                }
                if (cp >= 0xD800 && cp <= 0xDFFF)
                    throw CompileError(escPos, "unpaired surrogate in escape sequence");
                break;
            // Each of these escapes stands for the character itself.
            case '\\':
            case '\'':
            case '"':
            case '/':
                out += e;
                continue;
            // Any other escaped character is an error rather than being taken literally.
            default:
                throw CompileError(escPos, std::string("unknown escape sequence '\\") + e + "'");
            }
            // SWF strings end at a zero byte, so a movie cannot hold one.
            if (cp == 0)
                throw CompileError(escPos, "a string cannot contain a NUL character");
            appendUtf8(out, cp);
        }
    }

    // A view of the caller's source, which has to outlive the Lexer. tokenize keeps it alive for
    // the whole run.
    std::string_view src_;
    // i_ is a byte offset into src_. line_ and column_ are 1-based positions of the byte at i_.
    size_t i_ = 0;
    int line_ = 1;
    int column_ = 1;
};

} // namespace

std::vector<Token> tokenize(std::string_view source)
{
    return Lexer(source).run();
}

} // namespace tarn::as2c
