// The stand-in's texts: ExternalInterface XML, the ovk argument text, and
// the test-script parser.
#include <gtest/gtest.h>

#include "external_call.h"
#include "script.h"

namespace {

using namespace tarn::standin;

TEST(StandinTexts, OvkArgumentsAreEscapedLikeTheMovieSideRuntime)
{
    // Two arguments a,b and x&"y": the example the bridge's decoder is written against.
    std::string args = ovkArguments({Value::string("a,b"), Value::string("x&\"y\"")});
    // Each argument is wrapped in double quotes, the quoted arguments are joined by commas, and
    // the whole list starts with the <{tarn}> prefix. Inside an argument, a comma becomes @co@, an
    // ampersand becomes @amp@ and a double quote becomes @dq@, so the commas and quotes that frame
    // the list stay unambiguous.
    EXPECT_EQ(args, "<{tarn}>\"a@co@b\",\"x@amp@@dq@y@dq@\"");
    // xmlEscape runs as a second layer over the @-encoded text. It turns only the prefix's angle
    // brackets and the framing quotes into entities; the @ sequences pass through unchanged.
    EXPECT_EQ(xmlEscape(args), "&lt;{tarn}&gt;&quot;a@co@b&quot;,&quot;x@amp@@dq@y@dq@&quot;");
    // An empty argument list yields an empty string, not a bare prefix.
    EXPECT_EQ(ovkArguments({}), "");
    // Non-string kinds are quoted too. A True value with empty text is written as "true", so the
    // output comes from the kind and not from the text field.
    EXPECT_EQ(ovkArguments({{Value::Kind::Number, "5"}, {Value::Kind::True, ""}}), "<{tarn}>\"5\",\"true\"");
    // The form index is zero-padded to six digits: 12 becomes 000012.
    EXPECT_EQ(ovkFormIndex(12), "000012");
}

TEST(StandinTexts, RequestsHaveThePlayersShape)
{
    // The request always carries returntype="xml" and an arguments element, even when there are no
    // arguments.
    EXPECT_EQ(invokeRequest("f", {}), "<invoke name=\"f\" returntype=\"xml\"><arguments></arguments></invoke>");
    // The function name is escaped like element content. A string escapes all four of ' < > ". A
    // number is written bare, and null, undefined and false become self-closed elements with no
    // text.
    EXPECT_EQ(invokeRequest("a&b", {Value::string("'<>\""),
                                    {Value::Kind::Number, "-1.5"},
                                    {Value::Kind::Null, ""},
                                    {Value::Kind::Undefined, ""},
                                    {Value::Kind::False, ""}}),
              "<invoke name=\"a&amp;b\" returntype=\"xml\"><arguments><string>&apos;&lt;&gt;&quot;</string>"
              "<number>-1.5</number><null/><undefined/><false/></arguments></invoke>");
}

TEST(StandinTexts, InvokeParsing)
{
    struct Case {
        const char* xml;
        bool ok;
        const char* name;
        std::vector<std::string> args;
    };
    // The second case shows that raw braces and angle brackets inside <string> content are
    // accepted and kept verbatim. Both the self-closed <arguments/> and a missing arguments
    // element give an empty list. An unclosed element, an unsupported <object/>, a root other than
    // invoke, and empty input all fail.
    const Case cases[] = {
        {"<invoke name=\"f\" returntype=\"xml\"><arguments><string>a&amp;b</string><number>3</number><true/>"
         "</arguments></invoke>",
         true,
         "f",
         {"a&b", "3", "true"}},
        {"<invoke name=\"OVKAS3EVENTCALLBACK\"><arguments><string>on!}}v{}!x<{z}>y</string></arguments></invoke>",
         true,
         "OVKAS3EVENTCALLBACK",
         {"on!}}v{}!x<{z}>y"}},
        {"<invoke name=\"g\" returntype=\"xml\"><arguments/></invoke>", true, "g", {}},
        {"<invoke name=\"g\" returntype=\"xml\"></invoke>", true, "g", {}},
        {"<invoke name=\"h\"><arguments><string>open", false, "", {}},
        {"<invoke name=\"h\"><arguments><object/></arguments></invoke>", false, "", {}},
        {"<call name=\"f\"/>", false, "", {}},
        {"", false, "", {}},
    };
    for (const Case& c : cases) {
        std::string name;
        std::vector<Value> args;
        // ASSERT ends the test on a wrong status, so the name and argument checks never run
        // against a result of the wrong kind.
        ASSERT_EQ(parseInvoke(c.xml, name, args), c.ok) << c.xml;
        // Outputs after a failed parse are not checked.
        if (!c.ok)
            continue;
        EXPECT_EQ(name, c.name);
        std::vector<std::string> shown;
        // display() renders each value as text; a True argument shows as "true".
        for (const Value& v : args)
            shown.push_back(v.display());
        EXPECT_EQ(shown, c.args) << c.xml;
    }
}

TEST(StandinTexts, AnswersDecode)
{
    struct Case {
        const char* xml;
        Value::Kind kind;
        const char* text;
    };
    // Named entities and the decimal reference &#233; are decoded, the reference being written out
    // as its two UTF-8 bytes. Empty input decodes to Undefined. An array, or a string element that
    // never closes, falls back to Kind::Xml with the raw input kept as text.
    const Case cases[] = {
        {"<string>a &lt;b&gt; &#233;</string>", Value::Kind::String, "a <b> \xC3\xA9"},
        {"<number>12</number>", Value::Kind::Number, "12"},
        {"<true/>", Value::Kind::True, ""},
        {"", Value::Kind::Undefined, ""},
        {"<array><property id=\"0\"><null/></property></array>", Value::Kind::Xml,
         "<array><property id=\"0\"><null/></property></array>"},
        {"<string>unclosed", Value::Kind::Xml, "<string>unclosed"},
    };
    for (const Case& c : cases) {
        Value v = parseValueXml(c.xml);
        EXPECT_EQ(v.kind, c.kind) << c.xml;
        EXPECT_EQ(v.text, c.text) << c.xml;
    }
    // @q@ becomes a double quote and a doubled backslash collapses to one. The C++ literal holds
    // two backslashes, and the result holds one.
    EXPECT_EQ(decodeOvkAnswer("@q@C:\\\\dir@q@"), "C:\\dir");
    EXPECT_EQ(decodeOvkAnswer("[1,@q@a@q@]"), "[1,\"a\"]");
    EXPECT_EQ(decodeOvkAnswer("true"), "true");
    // An unknown entity, an ampersand with no semicolon, and &#0; are all left as written; only
    // the hex reference to A is decoded.
    EXPECT_EQ(xmlUnescape("&bogus; &amp &#0; &#x41;"), "&bogus; &amp &#0; A");
}

TEST(StandinScript, ParsesEveryCommand)
{
    std::vector<ScriptError> errors;
    // The comment line produces no command, so 19 lines yield 18 commands, in source order.
    std::vector<Command> commands = parseScript("# comment\n"
                                                "call js.f \"a b\" 1\n"
                                                "ovk ovk.Application.exit 2 \"x\"\n"
                                                "fscommand quit\n"
                                                "callback cb \"<null/>\"\n"
                                                "watch v trace \"seen ${v}\"\n"
                                                "set v \"1\"\n"
                                                "add v -2\n"
                                                "loadmovie 3 other.swf\n"
                                                "wait frames 2\n"
                                                "wait ms 10\n"
                                                "wait variable v\n"
                                                "goto start\n"
                                                "stop\nplay\nredraw\ntrace\nshow \"answer ${__answer}\"\n"
                                                "repeat 500 ovk ovk.Application.exit 0\n",
                                                errors);
    EXPECT_TRUE(errors.empty());
    using Op = Command::Op;
    std::vector<Op> ops;
    for (const Command& c : commands)
        ops.push_back(c.op);
    EXPECT_EQ(ops, (std::vector<Op> {Op::Call, Op::Ovk, Op::FsCommand, Op::Callback, Op::Watch, Op::Set, Op::Add,
                                     Op::LoadMovie, Op::WaitFrames, Op::WaitMs, Op::WaitVariable, Op::Goto, Op::Stop,
                                     Op::Play, Op::Redraw, Op::Trace, Op::Show, Op::Repeat}));
    // For ovk, the numeric form index is stored in number.
    EXPECT_EQ(commands[1].number, 2);
    // watch keeps its trailing command as a nested handler.
    ASSERT_TRUE(commands[4].handler);
    EXPECT_EQ(commands[4].handler->op, Op::Trace);
    // add accepts a negative amount, unlike loadmovie's layer and repeat's count.
    EXPECT_EQ(commands[6].number, -2);
    EXPECT_EQ(commands[7].number, 3);
    EXPECT_EQ(commands[8].number, 2);
    // wait variable keeps the variable name as its first word.
    EXPECT_EQ(commands[10].words[0].text, "v");
    EXPECT_EQ(commands[17].number, 500);
    ASSERT_TRUE(commands[17].handler);
    EXPECT_EQ(commands[17].handler->op, Op::Ovk);
    EXPECT_EQ(commands[17].handler->words[0].text, "ovk.Application.exit");
}

TEST(StandinScript, BadLinesAreReportedAndLeftOut)
{
    struct Case {
        const char* line;
        const char* message;
    };
    // Errors from a nested command are prefixed with the outer command's name, as in "repeat:
    // call: …". Negative numbers are rejected where a count or layer is expected. Handlers of
    // watch and repeat may not wait or watch.
    const Case cases[] = {
        {"jump", "unknown command 'jump'"},
        {"call", "call: wrong number of arguments"},
        {"ovk f x", "ovk: the form index must be a number"},
        {"fscommand a b c", "fscommand: wrong number of arguments"},
        {"loadmovie -1 a.swf", "loadmovie: the layer must be a number"},
        {"add v one", "add: the amount must be a number"},
        {"add v", "add: wrong number of arguments"},
        {"find v \"key=\" six", "find: the count must be a number"},
        {"find v \"key=\"", "find: wrong number of arguments"},
        {"wait hours 2", "wait: expected frames, ms or variable"},
        {"wait frames many", "wait: the count must be a number"},
        {"watch v wait ms 3", "watch: the handler cannot wait or watch"},
        {"watch v nonsense", "watch: unknown command 'nonsense'"},
        {"repeat 3", "repeat: wrong number of arguments"},
        {"repeat -1 trace", "repeat: the count must be a number"},
        {"repeat often trace", "repeat: the count must be a number"},
        {"repeat 3 wait frames 1", "repeat: the handler cannot wait or watch"},
        {"repeat 3 call", "repeat: call: wrong number of arguments"},
        {"trace \"open", "unterminated string"},
        {"trace \"\\q\"", "unknown escape \\q"},
        {"trace \"\\x4\"", "bad \\x escape"},
        {"stop now", "stop: wrong number of arguments"},
    };
    for (const Case& c : cases) {
        std::vector<ScriptError> errors;
        // The bad line sits between two good ones. Two commands out shows that the bad line is
        // dropped and parsing continues. The error's line number of 2 shows the count is 1-based.
        std::vector<Command> commands = parseScript(std::string("trace before\n") + c.line + "\ntrace after", errors);
        EXPECT_EQ(commands.size(), 2u) << c.line;
        ASSERT_EQ(errors.size(), 1u) << c.line;
        EXPECT_EQ(errors[0].line, 2);
        EXPECT_EQ(errors[0].message, c.message);
    }
}

TEST(StandinScript, WordsAndValues)
{
    std::vector<Word> words;
    std::string error;
    ASSERT_TRUE(splitWords("a \"b c\" \"q\\\"\\\\\\n\\x41\"  true 1.5e3 1x", words, error));
    ASSERT_EQ(words.size(), 6u);
    EXPECT_EQ(words[1].text, "b c");
    EXPECT_EQ(words[2].text, "q\"\\\nA");
    EXPECT_EQ(wordValue(words[0]).kind, Value::Kind::String);
    EXPECT_EQ(wordValue(words[3]).kind, Value::Kind::True);
    // The second field marks the word as quoted; a quoted word is never turned into a boolean or
    // number.
    EXPECT_EQ(wordValue(Word {"true", true}).kind, Value::Kind::String); // quoted stays a string
    EXPECT_EQ(wordValue(words[4]).kind, Value::Kind::Number);
    // 1x is not a complete number, so it stays a string, while 1.5e3 with an exponent is a number.
    EXPECT_EQ(wordValue(words[5]).kind, Value::Kind::String);

    auto lookup = [](const std::string& n) { return n == "x" ? std::string("42") : std::string(); };
    // Tracing the input: ${x} expands to 42; ${y} is unknown, so the lookup's empty string is
    // used; $$ yields a single $; and the unterminated ${open is copied verbatim.
    EXPECT_EQ(expandVariables("a${x}b${y}c$$d${open", lookup), "a42bc$d${open");
}

} // namespace
