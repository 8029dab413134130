/*
 * Converts between the texts a movie exchanges with the host and host strings. parseRequest and
 * decodeArguments take apart an ExternalInterface request and the escaped argument list inside it.
 * encodeResult, escapeValue and arrayText prepare values going back. The remaining functions build
 * the form list, event records, call variables and invoke requests, joining the delimiter
 * constants. Only DeclarationWriter keeps state: its text_ grows in the order its methods are
 * called, so a class's properties land between its openClass and the call that ends it.
 */
#include "bridge/formats.h"

#include <algorithm>
#include <limits>

#include "base/text.h"

namespace tarn {

namespace {

constexpr std::u16string_view kStringOpen = u"<string>";
constexpr std::u16string_view kStringClose = u"</string>";

// True for a space and for tab through carriage return (tab, line feed, vertical tab, form feed,
// carriage return).
bool isSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The text of the next <string> element at or after from; pos is left after
// its closing tag, or at the end when there is none.
std::u16string_view nextStringElement(std::u16string_view xml, std::size_t& pos)
{
    // Elements are not nested: the text runs to the first closing tag after the opening one. For
    // "<string>a</string><string>b</string>" from pos 0 this gives "a" and leaves pos at 18, where
    // the next call finds "b".
    const std::size_t open = xml.find(kStringOpen, pos);
    if (open == std::u16string_view::npos) {
        pos = xml.size();
        return {};
    }
    const std::size_t start = open + kStringOpen.size();
    const std::size_t close = xml.find(kStringClose, start);
    if (close == std::u16string_view::npos) {
        pos = xml.size();
        return {};
    }
    pos = close + kStringClose.size();
    return xml.substr(start, close - start);
}

void decodeArgument(std::u16string& text)
{
    // Every escape starts with "@" or "&", and no replacement brings in an
    // "@", or an "&" before the last step: text without either is final.
    if (text.find_first_of(u"@&") == std::u16string::npos)
        return;
    // The order matters: a later step must not see what an earlier one made,
    // and the movie escaped "&" last, so "@amp@" is undone last.
    replaceAll(text, u"&apos;", u"'");
    // The longer patterns go before "@c@" and "@q@", which they contain: run "@c@" first and
    // "@q@c@q@" becomes "@q,q@" instead of "\"c\"".
    replaceAll(text, u"@co@", u",");
    replaceAll(text, u"@dq@", u"\"");
    replaceAll(text, u"@q@c@q@", u"\"c\"");
    replaceAll(text, u"@c@q@c@", u"\",\"");
    replaceAll(text, u"@c@", u",");
    replaceAll(text, u"@q@", u"\"");
    replaceAll(text, u"&lt;", u"<");
    replaceAll(text, u"&gt;", u">");
    replaceAll(text, u"@amp@", u"&");
}

void appendXmlText(std::u16string& out, std::u16string_view text)
{
    // Only "&", "<" and ">" are escaped; every other code unit, double quotes included, is copied
    // as it is.
    for (char16_t c : text) {
        switch (c) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        default:
            out += c;
            break;
        }
    }
}

} // namespace

bool isOvkRequest(std::u16string_view requestXml)
{
    // The marker counts anywhere in the request, not only in its name.
    return requestXml.find(u"ovk.") != std::u16string_view::npos;
}

Request parseRequest(std::u16string_view requestXml)
{
    Request request;
    const std::size_t firstQuote = requestXml.find(u'"');
    if (firstQuote != std::u16string_view::npos) {
        const std::size_t secondQuote = requestXml.find(u'"', firstQuote + 1);
        if (secondQuote != std::u16string_view::npos)
            request.name = requestXml.substr(firstQuote + 1, secondQuote - firstQuote - 1);
    }
    std::size_t pos = 0;
    // The first <string> element is the form and the second the arguments. A missing element reads
    // as empty.
    request.form = nextStringElement(requestXml, pos);
    request.arguments = nextStringElement(requestXml, pos);
    return request;
}

// Skips leading white space, takes one optional sign, then digits up to the first non-digit. No
// digits gives 0. Out-of-range values clamp, so "  -2147483649x" gives -2147483648.
int32_t readInteger(std::u16string_view text)
{
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Accumulated as a magnitude that stops growing once it passes the range,
    // so any number of digits is read without overflow.
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // Once the magnitude passes 2147483648 it stops growing. Its largest value is 2147483648 *
        // 10 + 9, far inside int64_t.
        if (magnitude <= kMax + 1)
            magnitude = magnitude * 10 + (text[i] - u'0');
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > kMax)
        return static_cast<int32_t>(kMax);
    if (value < kMin)
        return static_cast<int32_t>(kMin);
    return static_cast<int32_t>(value);
}

std::vector<std::u16string> decodeArguments(std::u16string_view argumentText)
{
    // The encoded marker is looked for first. The list is everything after the first marker found.
    // Text with neither marker gives no arguments.
    std::size_t marker = argumentText.find(delimiter::kArgumentsEncoded);
    std::size_t markerLength = delimiter::kArgumentsEncoded.size();
    if (marker == std::u16string_view::npos) {
        marker = argumentText.find(delimiter::kArguments);
        markerLength = delimiter::kArguments.size();
        if (marker == std::u16string_view::npos)
            return {};
    }
    const std::u16string_view list = argumentText.substr(marker + markerLength);

    // Every "&quot;" is deleted, then the list is split at ",". The entity
    // holds no comma, so deleting it piece by piece gives the same pieces
    // without copying the whole list first.
    std::vector<std::u16string> arguments;
    // One slot per comma plus one, the number of pieces the loop below produces.
    arguments.reserve(static_cast<std::size_t>(std::count(list.begin(), list.end(), u',')) + 1);
    std::size_t pos = 0;
    for (;;) {
        const std::size_t comma = list.find(u',', pos);
        const std::u16string_view piece =
            list.substr(pos, comma == std::u16string_view::npos ? std::u16string_view::npos : comma - pos);
        // A piece is added before the end test, so an empty list gives one empty argument and "a,"
        // gives "a" and "".
        std::u16string& argument = arguments.emplace_back(piece);
        replaceAll(argument, u"&quot;", u"");
        decodeArgument(argument);
        if (comma == std::u16string_view::npos)
            break;
        pos = comma + 1;
    }
    return arguments;
}

// Only a value wrapped in double quotes is changed, and then every quote in it, so "\"a\"b\""
// becomes "@q@a@q@b@q@".
std::u16string escapeValue(std::u16string_view value)
{
    std::u16string out(value);
    if (out.size() >= 2 && out.front() == u'"' && out.back() == u'"')
        replaceAll(out, u"\"", u"@q@");
    return out;
}

// Each item is quoted with its own quotes turned into "@q@": {a, b"c} gives ["a","b@q@c"], and no
// items give "[]".
std::u16string arrayText(std::span<const std::u16string> items)
{
    std::u16string out = u"[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::u16string item = items[i];
        replaceAll(item, u"\"", u"@q@");
        if (i)
            out += u',';
        out += u'"';
        out += item;
        out += u'"';
    }
    out += u']';
    return out;
}

std::u16string encodeResult(std::u16string_view result, bool doubleBackslashes)
{
    // One pass that gives the same text as the four steps in turn: an opening
    // and a closing double quote become "@q@"; other double quotes become
    // "&quot;" unless the text looks like an array (then "@q@" too); "<" and
    // ">" become entities; backslashes are doubled when asked.
    //
    // "&" becomes "&amp;" as well: the player reads the answer as XML, and a
    // bare "&" (a file name such as "R&D.txt") would make it malformed and
    // lose the whole result.
    const bool openingQuote = !result.empty() && result.front() == u'"';
    // A lone "\"" counts as an opening quote only, so it becomes "@q@" rather than two markers.
    const bool closingQuote = result.size() > (openingQuote ? 1u : 0u) && result.back() == u'"';
    std::u16string_view body = result;
    if (openingQuote)
        body.remove_prefix(1);
    if (closingQuote)
        body.remove_suffix(1);
    // The outer quotes are stripped before the bracket test, and a quoted text is never
    // array-like. So "[\"a\"]" becomes "[@q@a@q@]", while "say \"hi\"" becomes "say
    // &quot;hi&quot;".
    const bool arrayLike = (!openingQuote && !body.empty() && body.front() == u'[') ||
                           (!closingQuote && !body.empty() && body.back() == u']');

    std::u16string out;
    out.reserve(result.size() + 8);
    if (openingQuote)
        out += u"@q@";
    for (char16_t c : body) {
        switch (c) {
        case u'"':
            out += arrayLike ? u"@q@" : u"&quot;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'&':
            out += u"&amp;";
            break;
        case u'\\':
            out += c;
            if (doubleBackslashes)
                out += c;
            break;
        default:
            out += c;
            break;
        }
    }
    if (closingQuote)
        out += u"@q@";
    return out;
}

// Writes the name followed by the class-open delimiter.
void DeclarationWriter::openClass(std::u16string_view name)
{
    text_ += name;
    text_ += delimiter::kClassOpen;
}

void DeclarationWriter::closeClass()
{
    text_ += delimiter::kClassEnd;
}

// The name followed at once by the class end, with no class-open delimiter. emptyClass instead
// writes name, open and end.
void DeclarationWriter::bareClass(std::u16string_view name)
{
    text_ += name;
    text_ += delimiter::kClassEnd;
}

void DeclarationWriter::emptyClass(std::u16string_view name)
{
    openClass(name);
    closeClass();
}

// Writes name, type and access separated by the field delimiter, with no terminator. The property
// methods below add what ends the record.
void DeclarationWriter::fields(std::u16string_view name, std::u16string_view type, std::u16string_view access)
{
    text_ += name;
    text_ += delimiter::kField;
    text_ += type;
    text_ += delimiter::kField;
    text_ += access;
}

void DeclarationWriter::property(std::u16string_view name, std::u16string_view type, std::u16string_view access,
                                 std::u16string_view value)
{
    // The value is written after a field delimiter and the record ends with the record delimiter.
    fields(name, type, access);
    text_ += delimiter::kField;
    text_ += value;
    text_ += delimiter::kRecord;
}

void DeclarationWriter::propertyWithoutValue(std::u16string_view name, std::u16string_view type,
                                             std::u16string_view access)
{
    fields(name, type, access);
    text_ += delimiter::kRecord;
}

void DeclarationWriter::propertyClosingClass(std::u16string_view name, std::u16string_view type,
                                             std::u16string_view access, std::u16string_view value)
{
    // Same as property but ends with the class end, so the last property closes the class without
    // a separate closeClass.
    fields(name, type, access);
    text_ += delimiter::kField;
    text_ += value;
    text_ += delimiter::kClassEnd;
}

std::u16string formListText(std::span<const FormListEntry> forms)
{
    std::u16string out;
    // Each form gives "name", record, "transparent" or "standard", then record and "thisForm" for
    // the calling form, then the class end. No forms give an empty text.
    for (const auto& form : forms) {
        out += form.name;
        out += delimiter::kRecord;
        out += form.transparent ? u"transparent" : u"standard";
        if (form.calling) {
            out += delimiter::kRecord;
            out += u"thisForm";
        }
        out += delimiter::kClassEnd;
    }
    return out;
}

std::u16string joinCallArguments(std::u16string_view arguments, std::u16string_view separator)
{
    std::u16string joined(arguments);
    // Every occurrence of the separator becomes the call joiner.
    replaceAll(joined, separator, delimiter::kCallJoiner);
    return joined;
}

std::u16string callVariableValue(std::u16string_view name, std::u16string_view joinedArguments)
{
    std::u16string out;
    out.reserve(name.size() + delimiter::kCallJoiner.size() + joinedArguments.size());
    out += name;
    // The joiner is written even when there are no arguments.
    out += delimiter::kCallJoiner;
    out += joinedArguments;
    return out;
}

// Name and arguments travel as one string argument to the event callback, each escaped separately.
// The callback name is inserted as it is, and the request carries no returntype attribute.
std::u16string eventCallbackRequest(std::u16string_view name, std::u16string_view joinedArguments)
{
    std::u16string out = u"<invoke name=\"";
    out += kEventCallback;
    out += u"\"><arguments><string>";
    appendXmlText(out, name);
    out += delimiter::kCallJoiner;
    appendXmlText(out, joinedArguments);
    out += u"</string></arguments></invoke>";
    return out;
}

std::u16string invokeRequest(std::u16string_view name, std::span<const std::u16string> arguments)
{
    // Each argument gets its own <string> element, and an empty span gives an empty <arguments>
    // element.
    std::u16string out = u"<invoke name=\"";
    appendXmlText(out, name);
    out += u"\" returntype=\"xml\"><arguments>";
    for (const std::u16string& argument : arguments) {
        out += u"<string>";
        appendXmlText(out, argument);
        out += u"</string>";
    }
    out += u"</arguments></invoke>";
    return out;
}

std::u16string eventText(std::u16string_view event, std::u16string_view className, std::u16string_view instance,
                         std::span<const EventProperty> properties)
{
    // Event, class name and instance are each followed by the event-part delimiter, then
    // key-field-value pairs separated by the record delimiter with none after the last. With no
    // properties the text ends in the event-part delimiter.
    std::u16string out;
    out += event;
    out += delimiter::kEventPart;
    out += className;
    out += delimiter::kEventPart;
    out += instance;
    out += delimiter::kEventPart;
    bool first = true;
    for (const auto& [key, value] : properties) {
        if (!first)
            out += delimiter::kRecord;
        first = false;
        out += key;
        out += delimiter::kField;
        out += value;
    }
    return out;
}

} // namespace tarn
