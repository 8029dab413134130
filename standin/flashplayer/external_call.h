// The texts of ExternalInterface calls as the player builds and reads them:
// the request XML (<invoke name="..." returntype="xml"><arguments>...),
// the typed values inside it, and the argument text that the movie-side
// runtime builds for an ovk call. Texts are UTF-8 here; the control converts
// at the BSTR boundary.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarn::standin {

struct Value {
    enum class Kind { String, Number, True, False, Null, Undefined, Xml };
    Kind kind = Kind::Undefined;
    std::string text; // the string, the number as written, or raw XML for Kind::Xml

    static Value string(std::string s) { return {Kind::String, std::move(s)}; }
    // The value as a movie would print it ("true", "null", the number text).
    std::string display() const;
};

// "&" "<" ">" double quote and "'" as entities, in the player's way.
std::string xmlEscape(std::string_view text);
// The five named entities and numeric character references; anything else
// is left as it stands.
std::string xmlUnescape(std::string_view text);

std::string valueXml(const Value& value);
std::string invokeRequest(std::string_view name, const std::vector<Value>& args);

// The argument text of an ovk call: empty without arguments, else "<{tarn}>"
// and the arguments in double quotes joined by "," - strings with ","
// written as "@co@", double quotes as "@dq@" and "&" as "@amp@".
std::string ovkArguments(const std::vector<Value>& args);
// The six-digit form index the movie-side runtime sends.
std::string ovkFormIndex(int form);

// Reads a request the host sends (CallFunction). The returntype attribute is
// optional and string contents are taken up to the next "</string>", so
// unescaped markup inside a string (as in the host's event callback) is
// read as text. False for anything that is not an invoke element.
bool parseInvoke(std::string_view xml, std::string& name, std::vector<Value>& args);

// One value in the player's XML form; unknown markup comes back as Kind::Xml.
Value parseValueXml(std::string_view xml);

// What the movie-side runtime makes of a module call's answer: "@q@" back
// to a double quote, and a quoted string literal unquoted with its backslash
// escapes undone.
std::string decodeOvkAnswer(std::string_view text);

} // namespace tarn::standin
