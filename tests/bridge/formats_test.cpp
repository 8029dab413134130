/*
 * Checks, table by table, the text formats the bridge trades with the player: spotting and
 * splitting invoke requests, reading integers, decoding argument lists, encoding results, and
 * writing declarations, form lists, event text and calls into a movie. Each table runs its cases
 * under SCOPED_TRACE with the input shown as UTF-8, so a failure names its case. The movie-call
 * tests drive a FakeForm and check which of its two recorded channels, XML requests or call
 * variables, receives the call, and that a refusal by the player comes back as false.
 */
#include "bridge/formats.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/text.h"
#include "bridge_fakes.h"

namespace tarn {
namespace {

using testing::FakeForm;

// SCOPED_TRACE takes narrow text, so each UTF-16 case is converted before it is traced.
std::string show(std::u16string_view text)
{
    return wideToUtf8(text);
}

// The prefix is matched case-sensitively anywhere in the text: "ovk." inside an argument still
// counts, "OVK." does not, and empty text is never a request.
TEST(Request, IsRecognisedByTheOvkPrefixAnywhere)
{
    const struct {
        std::u16string_view xml;
        bool isOvk;
    } cases[] = {
        {u"<invoke name=\"ovk.hasEI\" returntype=\"xml\"><arguments></arguments></invoke>", true},
        {u"<invoke name=\"hasEI\" returntype=\"xml\"><arguments></arguments></invoke>", false},
        {u"<invoke name=\"x\"><arguments><string>see ovk.</string></arguments></invoke>", true},
        {u"<invoke name=\"OVK.hasEI\"></invoke>", false},
        {u"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.xml));
        EXPECT_EQ(isOvkRequest(c.xml), c.isOvk);
    }
}

// The name is taken between the first two double quotes, the form from the first string element
// and the arguments from the second; positions are kept, so an empty first element still leaves
// "x" as the arguments.
TEST(Request, SplitsIntoNameFormAndArguments)
{
    const struct {
        std::u16string_view xml;
        std::u16string_view name, form, arguments;
    } cases[] = {
        {u"<invoke name=\"ovk.Application.Kiosk.enableWindowsTaskbar\" returntype=\"xml\"><arguments>"
         u"<string>000001</string><string>&lt;{tarn}&gt;&quot;true&quot;</string></arguments></invoke>",
         u"ovk.Application.Kiosk.enableWindowsTaskbar", u"000001", u"&lt;{tarn}&gt;&quot;true&quot;"},
        // Handshake calls carry no argument list, or nothing at all.
        {u"<invoke name=\"ovk.initforms\" returntype=\"xml\"><arguments><string>000002</string></arguments></invoke>",
         u"ovk.initforms", u"000002", u""},
        {u"<invoke name=\"ovk.hasEI\" returntype=\"xml\"><arguments></arguments></invoke>", u"ovk.hasEI", u"", u""},
        // An element that never closes is missing.
        {u"<invoke name=\"ovk.a.b\"><arguments><string>000003", u"ovk.a.b", u"", u""},
        {u"<invoke name=\"ovk.a.b\"><string>1</string><string>args", u"ovk.a.b", u"1", u""},
        {u"<invoke name=\"ovk.a.b\"><string></string><string>x</string>", u"ovk.a.b", u"", u"x"},
        // Only the first two elements count.
        {u"<invoke name=\"ovk.a.b\"><string>1</string><string>2</string><string>3</string>", u"ovk.a.b", u"1", u"2"},
        // A single double quote gives no name.
        {u"<invoke name=\"ovk.a.b><string>1</string>", u"", u"1", u""},
        {u"ovk.", u"", u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.xml));
        const Request request = parseRequest(c.xml);
        EXPECT_EQ(request.name, c.name);
        EXPECT_EQ(request.form, c.form);
        EXPECT_EQ(request.arguments, c.arguments);
    }
}

// Leading whitespace is skipped, one optional sign is read, and digits are taken up to the first
// non-digit, so "0x1A" stops at "x" and gives 0. Out-of-range values clamp, and thirty leading
// zeros do not count as overflow.
TEST(ReadInteger, FollowsTheDecimalRuleAndClamps)
{
    const struct {
        std::u16string_view text;
        int32_t value;
    } cases[] = {
        {u"000001", 1},
        {u"42", 42},
        {u"  \t\r\n-17", -17},
        {u"+8", 8},
        {u"12abc", 12},
        {u"12 34", 12},
        {u"0x1A", 0},
        {u"abc", 0},
        {u"", 0},
        {u"-", 0},
        {u"- 5", 0},
        {u"+-3", 0},
        {u"2147483647", INT32_MAX},
        {u"2147483648", INT32_MAX},
        {u"-2147483648", INT32_MIN},
        {u"-2147483649", INT32_MIN},
        {u"99999999999999999999999999999999", INT32_MAX},
        {u"-00000000000000000000000000000007", -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.text));
        EXPECT_EQ(readInteger(c.text), c.value);
    }
}

// The list starts after the player's marker "&lt;{tarn}&gt;", or failing that after "<{tarn}>",
// and any text before it is dropped. Pieces are split at commas and lose their &quot; wrapping,
// and then "@co@", "@q@", "@dq@" and "@amp@" are undone, so "x@amp@@dq@y@dq@" becomes x&"y". A
// marker followed by nothing still yields one empty argument.
TEST(Arguments, DecodeTheMovieEscapes)
{
    using List = std::vector<std::u16string>;
    const struct {
        std::u16string_view text;
        List arguments;
    } cases[] = {
        // The two arguments a,b and x&"y", as the player sends them.
        {u"&lt;{tarn}&gt;&quot;a@co@b&quot;,&quot;x@amp@@dq@y@dq@&quot;", {u"a,b", u"x&\"y\""}},
        // Without a list marker there are no arguments, whatever the text.
        {u"", {}},
        {u"&quot;a&quot;,&quot;b&quot;", {}},
        {u"&lt;{tarn}", {}},
        // The marker as the movie writes it also opens the list.
        {u"<{tarn}>a,b", {u"a", u"b"}},
        // ... but the player's form is looked for first.
        {u"<{tarn}>x&lt;{tarn}&gt;y", {u"y"}},
        {u"ignored&lt;{tarn}&gt;&quot;v&quot;", {u"v"}},
        {u"&lt;{tarn}&gt;", {u""}},
        {u"&lt;{tarn}&gt;&quot;&quot;,&quot;&quot;", {u"", u""}},
        {u"&lt;{tarn}&gt;&quot;&lt;b&gt;&quot;", {u"<b>"}},
        {u"&lt;{tarn}&gt;&quot;it&apos;s&quot;", {u"it's"}},
        {u"&lt;{tarn}&gt;&quot;@q@c@q@|@c@q@c@|@c@|@q@&quot;", {u"\"c\"|\",\"|,|\""}},
        // "&" is undone last, so text the user typed as an entity survives.
        {u"&lt;{tarn}&gt;&quot;@amp@lt;b@amp@gt;&quot;", {u"&lt;b&gt;"}},
        {u"&lt;{tarn}&gt;&quot;@amp@apos;&quot;", {u"&apos;"}},
        // Each replacement runs over the whole text before the next one, so
        // "@co@" wins over an overlapping "@q@".
        {u"&lt;{tarn}&gt;&quot;@q@co@&quot;", {u"@q,"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.text));
        EXPECT_EQ(decodeArguments(c.text), c.arguments);
    }
}

// Quotes are written as "@q@" or "&quot;" depending on how the text starts and ends. A text quoted
// at both ends keeps "@q@" only for the outer pair, with inner quotes as "&quot;". A text whose
// ends mark it as an array turns every quote into "@q@", and a quote anywhere else becomes
// "&quot;". "<", ">" and "&" always become entities.
TEST(Result, IsEncodedForTheAnswer)
{
    const struct {
        std::u16string_view result;
        std::u16string_view actionScript2; // backslashes doubled
        std::u16string_view actionScript3;
    } cases[] = {
        {u"\"abc\"", u"@q@abc@q@", u"@q@abc@q@"},
        {u"[\"x\"]", u"[@q@x@q@]", u"[@q@x@q@]"},
        {u"3<4", u"3&lt;4", u"3&lt;4"},
        {u"\"C:\\dir\"", u"@q@C:\\\\dir@q@", u"@q@C:\\dir@q@"},
        {u"[1,\"a\"]", u"[1,@q@a@q@]", u"[1,@q@a@q@]"},
        {u"", u"", u""},
        {u"true", u"true", u"true"},
        {u"-12", u"-12", u"-12"},
        {u"\"", u"@q@", u"@q@"},
        {u"\"\"", u"@q@@q@", u"@q@@q@"},
        {u"\"a\"b\"", u"@q@a&quot;b@q@", u"@q@a&quot;b@q@"},
        {u"a\"b", u"a&quot;b", u"a&quot;b"},
        // Only the text's own ends decide whether it reads as an array.
        {u"[\"a\"", u"[@q@a@q@", u"[@q@a@q@"},
        {u"say \"hi\"]", u"say @q@hi@q@]", u"say @q@hi@q@]"},
        {u"\"[a]\"", u"@q@[a]@q@", u"@q@[a]@q@"},
        {u"\"<a href=\"x\">\"", u"@q@&lt;a href=&quot;x&quot;&gt;@q@", u"@q@&lt;a href=&quot;x&quot;&gt;@q@"},
        // A bare "&" would make the answer malformed XML.
        {u"\"R&D\\x\"", u"@q@R&amp;D\\\\x@q@", u"@q@R&amp;D\\x@q@"},
        {u"\\\\server", u"\\\\\\\\server", u"\\\\server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.result));
        // Passing true selects the ActionScript 2 form, the only one that doubles backslashes:
        // "C:\dir" becomes "C:\\dir".
        EXPECT_EQ(encodeResult(c.result, true), c.actionScript2);
        EXPECT_EQ(encodeResult(c.result, false), c.actionScript3);
    }
}

// openClass ends the name with "<{!!z!!}>", a property joins its four fields with "<{z}>" and ends
// with "<{!z!}>", and closeClass adds "<{!z!!}>". The value is written as given, so its
// backslashes stay exactly as passed.
TEST(Declarations, WriteClassesAndProperties)
{
    DeclarationWriter w;
    w.openClass(u"Application");
    w.property(u"path", u"string", u"ppsv", u"C:\\\\apps\\\\");
    w.closeClass();
    EXPECT_EQ(w.text(), u"Application<{!!z!!}>path<{z}>string<{z}>ppsv<{z}>C:\\\\apps\\\\<{!z!}><{!z!!}>");

    DeclarationWriter forms;
    // bareClass writes only the name and the class end, while emptyClass writes an opening and a
    // closing with nothing between them.
    forms.bareClass(u"Flash");
    forms.emptyClass(u"Menu");
    forms.openClass(u"@Forms");
    forms.propertyWithoutValue(u"title", u"string", u"@getset");
    // This ends with the class end in place of the property end, so no closeClass follows.
    forms.propertyClosingClass(u"last", u"string", u"ppsv", u"v");
    EXPECT_EQ(forms.take(), u"Flash<{!z!!}>Menu<{!!z!!}><{!z!!}>@Forms<{!!z!!}>title<{z}>string<{z}>@getset<{!z!}>"
                            u"last<{z}>string<{z}>ppsv<{z}>v<{!z!!}>");
}

// Each entry is its name, "<{!z!}>" and "standard" or "transparent", then "<{!z!}>thisForm" when
// it is the calling form, and finally "<{!z!!}>". An empty list gives empty text.
TEST(FormList, MarksTheCallingForm)
{
    const FormListEntry forms[] = {{u"main", false, true}, {u"popup", true, false}};
    EXPECT_EQ(formListText(forms), u"main<{!z!}>standard<{!z!}>thisForm<{!z!!}>popup<{!z!}>transparent<{!z!!}>");
    EXPECT_EQ(formListText({}), u"");
}

// Each separator is replaced by "!}}v{}!", so "a,,b," keeps its empty pieces and ends with a
// joiner. An empty separator, or one that never occurs, leaves the text whole.
TEST(MovieCalls, JoinArgumentsAtTheSeparator)
{
    const struct {
        std::u16string_view arguments, separator, joined;
    } cases[] = {
        {u"a,b", u",", u"a!}}v{}!b"},
        {u"a,,b,", u",", u"a!}}v{}!!}}v{}!b!}}v{}!"},
        {u"one, whole, text", u"@{}@", u"one, whole, text"},
        {u"a,b", u"", u"a,b"},
        {u"", u",", u""},
        {u"x@{}@y", u"@{}@", u"x!}}v{}!y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.arguments));
        EXPECT_EQ(joinCallArguments(c.arguments, c.separator), c.joined);
    }
    // The function name is put in front, joined by the same "!}}v{}!".
    EXPECT_EQ(callVariableValue(u"doIt", u"a!}}v{}!b"), u"doIt!}}v{}!a!}}v{}!b");
}

// The request always names OVKAS3EVENTCALLBACK and carries a single string: the function, the
// joiner, and then the joined arguments, with "&", "<" and ">" escaped.
TEST(MovieCalls, EventCallbackRequestStaysWellFormed)
{
    EXPECT_EQ(eventCallbackRequest(u"onFormResize", u"main!}}v{}!400"),
              u"<invoke name=\"OVKAS3EVENTCALLBACK\"><arguments><string>onFormResize!}}v{}!main!}}v{}!400"
              u"</string></arguments></invoke>");
    // A dropped file such as "R&D <draft>.txt" must not break the XML.
    EXPECT_EQ(eventCallbackRequest(u"onFilesDropped", u"C:\\R&D <draft>.txt"),
              u"<invoke name=\"OVKAS3EVENTCALLBACK\"><arguments><string>onFilesDropped!}}v{}!"
              u"C:\\R&amp;D &lt;draft&gt;.txt</string></arguments></invoke>");
}

// Which way a call reaches the movie, by the form's kind of movie and the
// function called; the player's refusal comes back as false. An ActionScript
// 3 movie gets events as a call of its own dispatcher.
TEST(MovieCalls, RaiseEventPicksThePath)
{
    const struct {
        bool actionScript3;
        std::u16string_view function;
        bool viaCallback;
    } cases[] = {
        {false, u"onFormResize", false}, {false, u"ovk.__dispatchEvent", false}, {true, u"ovk.__dispatchEvent", true},
        {true, u"onFormResize", true},   {true, u"onMenuClick_File", true},
    };
    // An ActionScript 2 form always takes the call-variable path, even for the dispatcher's own
    // name. On an ActionScript 3 form the dispatcher gets a plain invoke and any other function is
    // wrapped in an event callback.
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.function));
        FakeForm form(u"main");
        form.setUsesExternalInterface(c.actionScript3);
        EXPECT_TRUE(form.raiseEvent(c.function, u"main,400", u","));
        if (c.viaCallback) {
            ASSERT_EQ(form.xmlRequests.size(), 1u);
            EXPECT_TRUE(form.callVariables.empty());
            const std::u16string joined = u"main!}}v{}!400";
            // The expected text is built with the same helpers, so this checks the routing rather
            // than the request format.
            EXPECT_EQ(form.xmlRequests[0], c.function == kDispatchEvent
                                               ? invokeRequest(c.function, std::span<const std::u16string>(&joined, 1))
                                               : eventCallbackRequest(c.function, joined));
        } else {
            ASSERT_EQ(form.callVariables.size(), 1u);
            EXPECT_TRUE(form.xmlRequests.empty());
            EXPECT_EQ(form.callVariables[0].first, c.function);
            EXPECT_EQ(form.callVariables[0].second, u"main!}}v{}!400");
        }
        // The same form is reused after its first call, so the refused call must return false
        // without any earlier state hiding the refusal.
        form.playerAccepts = false;
        EXPECT_FALSE(form.raiseEvent(c.function, u"x", u","));
    }
}

// A single named call: its own ExternalInterface request for an
// ActionScript 3 movie (one string per piece, entities where the XML needs
// them), the call variable for any other.
TEST(MovieCalls, CallFunctionPicksThePath)
{
    const struct {
        bool actionScript3;
        std::u16string_view arguments, separator;
        std::u16string_view expected;
    } cases[] = {
        {true, u"a,b", u",",
         u"<invoke name=\"doIt\" "
         u"returntype=\"xml\"><arguments><string>a</string><string>b</string></arguments></invoke>"},
        {true, u"a,b", u"",
         u"<invoke name=\"doIt\" returntype=\"xml\"><arguments><string>a,b</string></arguments></invoke>"},
        {true, u"R&D <1>", u",",
         u"<invoke name=\"doIt\" returntype=\"xml\"><arguments><string>R&amp;D "
         u"&lt;1&gt;</string></arguments></invoke>"},
        {false, u"a,b", u",", u"a!}}v{}!b"},
        {false, u"a,b", u"", u"a,b"},
    };
    // For ActionScript 3 each piece between separators becomes its own escaped string element, and
    // an empty separator keeps one piece. Other movies get the joined text as the call variable,
    // keyed by the function name.
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.arguments));
        FakeForm form(u"main");
        form.setUsesExternalInterface(c.actionScript3);
        form.callFunction(u"doIt", c.arguments, c.separator);
        if (c.actionScript3) {
            ASSERT_EQ(form.xmlRequests.size(), 1u);
            EXPECT_EQ(form.xmlRequests[0], c.expected);
            EXPECT_TRUE(form.callVariables.empty());
        } else {
            ASSERT_EQ(form.callVariables.size(), 1u);
            EXPECT_EQ(form.callVariables[0].first, u"doIt");
            EXPECT_EQ(form.callVariables[0].second, c.expected);
            EXPECT_TRUE(form.xmlRequests.empty());
        }
    }
}

// The parts are the event name, source and id, each followed by "{}", and then the properties as
// name "<{z}>" value, separated by "<{!z!}>". An empty id or property list leaves that slot empty
// but keeps its "{}".
TEST(Events, TextJoinsItsParts)
{
    const EventProperty minimize[] = {{u"status", u"true"}};
    EXPECT_EQ(eventText(u"AppMinimize", u"Application", u"", minimize), u"AppMinimize{}Application{}{}status<{z}>true");

    const EventProperty resize[] = {{u"formname", u"main"},
                                    {u"clientWidth", u"400"},
                                    {u"clientHeight", u"300"},
                                    {u"width", u"408"},
                                    {u"height", u"334"}};
    EXPECT_EQ(eventText(u"FormResize", u"Application", u"", resize),
              u"FormResize{}Application{}{}formname<{z}>main<{!z!}>clientWidth<{z}>400<{!z!}>clientHeight<{z}>300"
              u"<{!z!}>width<{z}>408<{!z!}>height<{z}>334");

    const EventProperty tick[] = {{u"id", u"3"}};
    EXPECT_EQ(eventText(u"Timer", u"Application.Timer", u"3", tick), u"Timer{}Application.Timer{}3{}id<{z}>3");
    EXPECT_EQ(eventText(u"SplashClosed", u"Application", u"", {}), u"SplashClosed{}Application{}{}");
}

} // namespace
} // namespace tarn
