// The texts that pass between the movie and the program: requests and their
// argument lists, results, class declarations, the form list, calls into the
// movie and event texts.
//
// Nothing here parses XML: the player hands requests over in one fixed shape,
// and the delimiters are character sequences that ordinary data never holds,
// so plain searching reads exactly what the movie sends. Every function takes
// hostile text (any length, any code units); a missing piece reads as empty.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn {

namespace delimiter {
inline constexpr std::u16string_view kArguments = u"<{tarn}>"; // opens an argument list
inline constexpr std::u16string_view kArgumentsEncoded = u"&lt;{tarn}&gt;"; // ... as the player sends it
inline constexpr std::u16string_view kClassOpen = u"<{!!z!!}>"; // ends a class name, opens its properties
inline constexpr std::u16string_view kField = u"<{z}>"; // between fields; between event key and value
inline constexpr std::u16string_view kRecord = u"<{!z!}>"; // ends a property; between form fields and event pairs
inline constexpr std::u16string_view kClassEnd = u"<{!z!!}>"; // ends a class or a form
inline constexpr std::u16string_view kEventPart = u"{}"; // between the parts of an event text
inline constexpr std::u16string_view kCallJoiner = u"!}}v{}!"; // between the arguments of a call into the movie
} // namespace delimiter

// The answer to a request that does not mention "ovk." at all.
inline constexpr std::u16string_view kOnlyOvkCalls = u"only ovk calls are supported...";

// The movie-side event dispatcher, and the single callback through which an
// ActionScript 3 movie receives every other named call.
inline constexpr std::u16string_view kDispatchEvent = u"ovk.__dispatchEvent";
inline constexpr std::u16string_view kEventCallback = u"OVKAS3EVENTCALLBACK";

// One call from the movie, taken apart:
//   <invoke name="NAME" ...><arguments><string>FORM</string><string>ARGS</string></arguments></invoke>
// The parts view into the request text and live as long as it does.
struct Request {
    std::u16string_view name; // between the first and the second double quote
    std::u16string_view form; // the calling form's index as decimal text
    std::u16string_view arguments; // the escaped argument list
};

// Whether the request mentions "ovk." anywhere; requests that do not are
// answered with kOnlyOvkCalls and go no further.
bool isOvkRequest(std::u16string_view requestXml);

// Missing parts are empty.
Request parseRequest(std::u16string_view requestXml);

// The program's one rule for reading an integer from text, used for the
// calling form's index and for every integer argument: leading white space
// and one sign are skipped, decimal digits are read up to the first other
// character, text without digits gives 0, and values outside the 32-bit range
// are clamped to its ends.
int32_t readInteger(std::u16string_view text);

// Decodes an argument list: the text after the list marker, split at "," and
// with the movie's escapes undone. No marker gives an empty list.
std::vector<std::u16string> decodeArguments(std::u16string_view argumentText);

// Encodes a method's result (a literal of the movie's syntax) for the answer
// XML: its enclosing double quotes become "@q@"; other double quotes, "&",
// "<" and ">" become entities (or "@q@" inside an array); backslashes are
// doubled for ActionScript 2 movies, whose side of the bridge reads the
// answer as a literal with escapes.
std::u16string encodeResult(std::u16string_view result, bool doubleBackslashes);

// The escape for a stored value handed to the movie inside double quotes: a
// value that itself begins and ends with a double quote has every double
// quote written "@q@"; any other value is returned unchanged.
std::u16string escapeValue(std::u16string_view value);

// An array literal of strings: each item in double quotes with its own double
// quotes written "@q@", the items joined by "," inside "[" and "]"; no items
// give "[]".
std::u16string arrayText(std::span<const std::u16string> items);

// Builds class declarations, the answer to "ovk.initialise".
class DeclarationWriter {
public:
    void openClass(std::u16string_view name);
    void closeClass();
    // A class without properties, written name + end.
    void bareClass(std::u16string_view name);
    // A class without properties, written with an empty property section.
    void emptyClass(std::u16string_view name);

    void property(std::u16string_view name, std::u16string_view type, std::u16string_view access,
                  std::u16string_view value);
    // A property record of three fields (the form class has them).
    void propertyWithoutValue(std::u16string_view name, std::u16string_view type, std::u16string_view access);
    // A property record that ends the class itself: its value is followed
    // directly by the class end, with no record end of its own.
    void propertyClosingClass(std::u16string_view name, std::u16string_view type, std::u16string_view access,
                              std::u16string_view value);

    const std::u16string& text() const { return text_; }
    std::u16string take() { return std::move(text_); }

private:
    // name, type and access with the field delimiters between them
    void fields(std::u16string_view name, std::u16string_view type, std::u16string_view access);

    std::u16string text_;
};

// One form as the form list shows it to the movie.
struct FormListEntry {
    std::u16string_view name;
    bool transparent = false;
    bool calling = false; // the form whose movie asked
};

// The answer to "ovk.initforms": the entries in the order given.
std::u16string formListText(std::span<const FormListEntry> forms);

// Splits an outbound call's argument text at separator and joins the pieces
// with the call joiner. An empty separator, or one that does not occur, leaves
// the text as it is.
std::u16string joinCallArguments(std::u16string_view arguments, std::u16string_view separator);

// The value of the movie variable that carries a call into an ActionScript 2
// movie (and every event dispatch): name, joiner, joined arguments.
std::u16string callVariableValue(std::u16string_view name, std::u16string_view joinedArguments);

// The ExternalInterface request that carries a named call to an ActionScript
// 3 movie through its single event callback. "&", "<" and ">" in the name and
// arguments are written as entities so that the request stays well formed;
// the player turns them back before the movie sees the text.
std::u16string eventCallbackRequest(std::u16string_view name, std::u16string_view joinedArguments);

// The ExternalInterface request that calls the movie function `name` with
// one string per argument. Written as entities like the event callback's, so
// that an argument holding "<" or "&" cannot break the request apart.
std::u16string invokeRequest(std::u16string_view name, std::span<const std::u16string> arguments);

// An event text: EVENT{}CLASS{}INSTANCE{}KEY<{z}>VALUE<{!z!}>KEY<{z}>VALUE...
// Keys and values are inserted as they are.
using EventProperty = std::pair<std::u16string_view, std::u16string_view>;
std::u16string eventText(std::u16string_view event, std::u16string_view className, std::u16string_view instance,
                         std::span<const EventProperty> properties);

} // namespace tarn
