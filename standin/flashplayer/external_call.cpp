/*
 * Builds and parses the XML of ExternalInterface calls. Values are written by valueXml and wrapped
 * by invokeRequest, while parseInvoke and parseValueXml read them back through one shared element
 * reader. Element text goes through xmlEscape on the way out and xmlUnescape on the way in, which
 * also turns numeric character references into UTF-8. The ovk helpers pack arguments and form
 * indexes into strings for the movie side, and decodeOvkAnswer undoes the quoting of its answers.
 */
#include "external_call.h"

#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace tarn::standin {
namespace {

void replaceAll(std::string& s, std::string_view from, std::string_view to)
{
    // The search resumes after the inserted text, so a replacement that contains the pattern is
    // not scanned again.
    for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
}

// Encodes one code point as 1 to 4 UTF-8 bytes, chosen by range; 0xE9 gives C3 A9.
void appendUtf8(std::string& out, unsigned long cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Reads one value element at the start of xml; consumed gets its length.
bool readValue(std::string_view xml, Value& out, std::size_t& consumed)
{
    struct Empty {
        std::string_view tag;
        Value::Kind kind;
    };
    // Tags must match exactly at the start of xml, with no leading whitespace and no attributes.
    static const Empty empties[] = {{"<true/>", Value::Kind::True},
                                    {"<false/>", Value::Kind::False},
                                    {"<null/>", Value::Kind::Null},
                                    {"<undefined/>", Value::Kind::Undefined}};
    for (const Empty& e : empties) {
        if (xml.starts_with(e.tag)) {
            out = {e.kind, {}};
            consumed = e.tag.size();
            return true;
        }
    }
    for (auto [open, close, kind] : {std::tuple {"<string>", "</string>", Value::Kind::String},
                                     std::tuple {"<number>", "</number>", Value::Kind::Number}}) {
        std::string_view o(open), c(close);
        if (!xml.starts_with(o))
            continue;
        // The content ends at the first closing tag found and is unescaped; a missing closing tag
        // fails the read.
        std::size_t end = xml.find(c, o.size());
        if (end == std::string_view::npos)
            return false;
        out = {kind, xmlUnescape(xml.substr(o.size(), end - o.size()))};
        consumed = end + c.size();
        return true;
    }
    // An empty string element, 9 bytes long, gives an empty String value.
    if (xml.starts_with("<string/>")) {
        out = Value::string({});
        consumed = 9;
        return true;
    }
    return false;
}

} // namespace

// Non-text kinds give fixed words; String, Number and Xml give their text as is.
std::string Value::display() const
{
    switch (kind) {
    case Kind::True:
        return "true";
    case Kind::False:
        return "false";
    case Kind::Null:
        return "null";
    case Kind::Undefined:
        return "undefined";
    default:
        return text;
    }
}

// All five XML special characters are replaced, so the result can sit in element content or in a
// quoted attribute.
std::string xmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string xmlUnescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        // An '&' with no ';' after it gets an empty entity and falls through to be copied as a
        // plain character.
        std::size_t semi = text.find(';', i);
        std::string_view entity =
            semi == std::string_view::npos ? std::string_view {} : text.substr(i + 1, semi - i - 1);
        const char* named = entity == "amp"    ? "&"
                            : entity == "lt"   ? "<"
                            : entity == "gt"   ? ">"
                            : entity == "quot" ? "\""
                            : entity == "apos" ? "'"
                                               : nullptr;
        if (named) {
            out += named;
            i = semi + 1;
            continue;
        }
        // A reference with 1 to 8 characters after '#' is decoded as decimal, or as hex after 'x',
        // so "&#x41;" gives "A". Zero, values past 0x10FFFF and trailing non-digits leave the
        // reference undecoded.
        if (entity.size() > 1 && entity.size() < 10 && entity[0] == '#') {
            std::string digits(entity.substr(1));
            int base = 10;
            if (digits[0] == 'x' || digits[0] == 'X') {
                digits.erase(0, 1);
                base = 16;
            }
            char* end = nullptr;
            unsigned long cp = std::strtoul(digits.c_str(), &end, base);
            if (!digits.empty() && *end == 0 && cp > 0 && cp <= 0x10FFFF) {
                appendUtf8(out, cp);
                i = semi + 1;
                continue;
            }
        }
        // An unrecognised reference keeps its '&', and scanning goes on with the next character,
        // so the rest passes through as text.
        out += text[i++];
    }
    return out;
}

std::string valueXml(const Value& value)
{
    switch (value.kind) {
    case Value::Kind::String:
        return "<string>" + xmlEscape(value.text) + "</string>";
    case Value::Kind::Number:
        // Number text is written unescaped, exactly as given.
        return "<number>" + value.text + "</number>";
    case Value::Kind::True:
        return "<true/>";
    case Value::Kind::False:
        return "<false/>";
    case Value::Kind::Null:
        return "<null/>";
    case Value::Kind::Undefined:
        return "<undefined/>";
    case Value::Kind::Xml:
        // Xml values are embedded raw.
        return value.text;
    }
    return {};
}

std::string invokeRequest(std::string_view name, const std::vector<Value>& args)
{
    // The name is escaped for use inside the attribute, and the return type is always xml.
    std::string xml = "<invoke name=\"" + xmlEscape(name) + "\" returntype=\"xml\"><arguments>";
    for (const Value& v : args)
        xml += valueXml(v);
    return xml + "</arguments></invoke>";
}

std::string ovkArguments(const std::vector<Value>& args)
{
    // No arguments give an empty string, not an empty quoted list.
    if (args.empty())
        return {};
    // Arguments become a quoted, comma-separated list after a prefix. Inside String arguments,
    // commas, double quotes and ampersands become @co@, @dq@ and @amp@; "a,b" and true give the
    // prefix, then "a@co@b","true".
    std::string out = "<{tarn}>\"";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i)
            out += "\",\"";
        std::string a = args[i].display();
        if (args[i].kind == Value::Kind::String) {
            replaceAll(a, ",", "@co@");
            replaceAll(a, "\"", "@dq@");
            replaceAll(a, "&", "@amp@");
        }
        out += a;
    }
    return out + "\"";
}

std::string ovkFormIndex(int form)
{
    char buf[16];
    // Zero-padded to at least six digits, so 42 gives "000042".
    std::snprintf(buf, sizeof buf, "%.6d", form);
    return buf;
}

bool parseInvoke(std::string_view xml, std::string& name, std::vector<Value>& args)
{
    xml = trim(xml);
    args.clear();
    constexpr std::string_view open = "<invoke name=\"";
    if (!xml.starts_with(open))
        return false;
    // The name ends at the next double quote; anything else in the tag up to '>' is skipped.
    std::size_t quote = xml.find('"', open.size());
    if (quote == std::string_view::npos)
        return false;
    name = xmlUnescape(xml.substr(open.size(), quote - open.size()));
    std::size_t tagEnd = xml.find('>', quote);
    if (tagEnd == std::string_view::npos)
        return false;
    std::string_view rest = xml.substr(tagEnd + 1);
    if (rest.starts_with("<arguments/>")) {
        rest.remove_prefix(12);
    } else if (rest.starts_with("<arguments>")) {
        rest.remove_prefix(11);
        // Elements must follow each other directly; whitespace or anything else between them fails
        // the parse.
        while (!rest.starts_with("</arguments>")) {
            Value v;
            std::size_t used = 0;
            if (!readValue(rest, v, used))
                return false;
            args.push_back(std::move(v));
            rest.remove_prefix(used);
        }
        rest.remove_prefix(12);
    }
    return rest == "</invoke>";
}

// Empty input means undefined. A single value element spanning the whole trimmed text is decoded;
// anything else is kept whole, untrimmed, as raw Xml.
Value parseValueXml(std::string_view xml)
{
    std::string_view t = trim(xml);
    Value v;
    std::size_t used = 0;
    if (t.empty())
        return {Value::Kind::Undefined, {}};
    if (readValue(t, v, used) && used == t.size())
        return v;
    return {Value::Kind::Xml, std::string(xml)};
}

// "@q@" is turned back into double quotes first. Only a result wrapped in double quotes is treated
// as a string literal; anything else is returned after that substitution alone.
std::string decodeOvkAnswer(std::string_view text)
{
    std::string s(text);
    replaceAll(s, "@q@", "\"");
    if (s.size() < 2 || s.front() != '"' || s.back() != '"')
        return s;
    // A string literal: its backslash escapes are undone.
    std::string out;
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        char c = s[i];
        // A backslash makes the next character literal, with n, r and t becoming control
        // characters, so "\"a\\nb\"" gives a, newline, b. A backslash right before the closing
        // quote is kept as is.
        if (c == '\\' && i + 2 < s.size()) {
            c = s[++i];
            if (c == 'n')
                c = '\n';
            else if (c == 'r')
                c = '\r';
            else if (c == 't')
                c = '\t';
        }
        out += c;
    }
    return out;
}

} // namespace tarn::standin
