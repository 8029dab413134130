/*
 * Drives a BridgeServer through its handle method, one request at a time, with the method, path,
 * form and body a client would send. It checks status codes, reply bodies, and the JSON that GET
 * /state reports about what earlier requests left behind. POST /call carries an XML invoke element
 * built by call(), and replies come back wrapped in a string element. Each test gets a fresh
 * server from the fixture, so messages, probe calls and queued events recorded in one test are
 * seen only by later requests in that same test. The last test covers parseFormOption on its own.
 */
#include "bridge_server.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tarn::bridgeserver {
namespace {

using json = nlohmann::json;

// Builds the invoke element: the function name, then two string arguments, the form text and the
// argument text. Both are inserted unescaped, so callers pass already escaped text such as &lt;.
// For example, call("ovk.hasEI", "000000") puts 000000 in the first string and leaves the second
// one empty.
std::string call(std::string_view name, std::string_view form, std::string_view arguments = {})
{
    std::string xml = "<invoke name=\"";
    xml += name;
    xml += "\" returntype=\"xml\"><arguments><string>";
    xml += form;
    xml += "</string><string>";
    xml += arguments;
    xml += "</string></arguments></invoke>";
    return xml;
}

class BridgeServerTest : public ::testing::Test {
protected:
    // Form 0 is main and form 1 is popup, marked transparent. The quoted path with backslashes and
    // escaped quotes is what the probe echo returns in the fourth case below.
    BridgeServer server {Options {{{u"main", false}, {u"popup", true}}, true, u"\"C:\\dir \\\"q\\\"\"", nullptr}};

    HttpResponse send(std::string method, std::string path, std::string form = {}, std::string body = {})
    {
        return server.handle({std::move(method), std::move(path), std::move(form), std::move(body)});
    }
    // Parses the body of GET /state; a body that is not JSON makes json::parse throw.
    json state() { return json::parse(send("GET", "/state").body); }
};

// What each route answers, including every kind of bad input.
TEST_F(BridgeServerTest, AnswersEachRequest)
{
    // Form ids come as decimal text. An empty id, a negative one, one with trailing characters and
    // one beyond the configured forms all get 400 with "no form".
    const struct {
        const char* method;
        const char* path;
        const char* form;
        std::string body;
        int status;
        std::string answer; // exact when the status is 200, else contained
    } cases[] = {
        {"POST", "/call", "0", call("ovk.hasEI", "000000"), 200, "<string>000000</string>"},
        // The request names its own form; the receiving form only carries the reply.
        {"POST", "/call", "0", call("ovk.initforms", "000001"), 200,
         "<string>main&lt;{!z!}&gt;standard&lt;{!z!!}&gt;popup&lt;{!z!}&gt;transparent&lt;{!z!}&gt;thisForm&lt;{!z!!}&"
         "gt;"
         "</string>"},
        {"POST", "/call", "1", call("ovk.initppsv", "000001"), 200, "<string>invalid</string>"},
        // Backslashes doubled for an ActionScript 2 movie, quotes as the bridge encodes them.
        {"POST", "/call", "0", call("ovk.Extensions.Probe.echo", "000000"), 200,
         "<string>@q@C:\\\\dir \\\\&quot;q\\\\&quot;@q@</string>"},
        // Bad or foreign XML gets the bridge's own answers.
        // A name without its closing quote reads as empty: nothing runs.
        {"POST", "/call", "0", "<invoke name=\"ovk.hasEI", 200, "<string></string>"},
        {"POST", "/call", "0", "", 200, "<string>only ovk calls are supported...</string>"},
        {"POST", "/call", "0", call("ovk.Nowhere.x", "000000"), 200, "<string></string>"},
        {"POST", "/call", "0", "\xff\xfe<invoke", 400, "not UTF-8"},
        {"POST", "/call", "2", call("ovk.hasEI", "000000"), 400, "no form '2'"},
        {"POST", "/call", "", call("ovk.hasEI", "000000"), 400, "no form ''"},
        {"POST", "/call", "-1", call("ovk.hasEI", "000000"), 400, "no form"},
        {"POST", "/call", "0x", call("ovk.hasEI", "000000"), 400, "no form"},
        {"GET", "/call", "0", "", 405, "not allowed"},
        {"GET", "/events", "0", "", 200, "[]"},
        {"POST", "/raise", "0", "{\"function\":", 400, "not a JSON object"},
        {"POST", "/raise", "0", "[1]", 400, "not a JSON object"},
        {"POST", "/raise", "0", "{\"arguments\":\"x\"}", 400, "no \"function\""},
        {"POST", "/raise", "0", "{\"function\":\"f\",\"separator\":1}", 400, "\"separator\" is not a text"},
        {"POST", "/raise", "5", "{\"function\":\"f\"}", 400, "no form"},
        {"POST", "/probe-answer", "", "\xc3", 400, "not UTF-8"},
        {"GET", "/nowhere", "", "", 404, "no such route"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path + "?form=" + c.form + " " + c.body);
        const HttpResponse response = send(c.method, c.path, c.form, c.body);
        EXPECT_EQ(response.status, c.status);
        if (c.status == 200)
            EXPECT_EQ(response.body, c.answer);
        else
            EXPECT_NE(response.body.find(c.answer), std::string::npos) << response.body;
    }
    // Of all the cases only the call to ovk.Nowhere.x leaves a runtime message; none of the
    // malformed requests adds one.
    const json messages = state()["messages"];
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["text"], "Error: couldn't locate runtime module: ovk.Nowhere");
    EXPECT_EQ(messages[0]["caption"], "RUNTIME ERROR");
}

// The probe sees its arguments exactly as the movie gave them, and is
// declared in the catalogue as an extension module's class.
TEST_F(BridgeServerTest, ProbeRecordsDecodedArgumentsAndIsDeclared)
{
    // The argument text as the movie sends it. The decoded list in probeCalls shows what each
    // escaped piece and marker becomes.
    send("POST", "/call", "1",
         call("ovk.Extensions.Probe.echo", "000001",
              "&lt;{tarn}&gt;&quot;comma@co@ double quote@dq@ ampersand@amp@ &lt;&quot;,&quot;&quot;"));
    EXPECT_EQ(state()["probeCalls"],
              json::parse(R"([{"form":"popup","arguments":["comma, double quote\" ampersand& <",""]}])"));

    // Sets what the probe returns next. The JSON array comes back as text, with its quotes encoded
    // as @q@.
    EXPECT_EQ(send("POST", "/probe-answer", "", "[1,\"a\"]").status, 200);
    EXPECT_EQ(send("POST", "/call", "0", call("ovk.Extensions.Probe.echo", "000000")).body,
              "<string>[1,@q@a@q@]</string>");

    const std::string catalogue = send("POST", "/call", "0", call("ovk.initialise", "000000")).body;
    // rfind with a start of 0 is a prefix check: the catalogue must begin with the Extensions
    // entries.
    EXPECT_EQ(catalogue.rfind("<string>Extensions&lt;{!!z!!}&gt;&lt;{!z!!}&gt;"
                              "Extensions.Probe&lt;{!!z!!}&gt;&lt;{!z!!}&gt;",
                              0),
              0u)
        << catalogue.substr(0, 200);
}

// Raised calls queue per form, in order, and a fetch empties the queue; a
// form whose movie announced ActionScript 3 gets named callbacks as XML.
TEST_F(BridgeServerTest, QueuesWhatTheRuntimeRaisesPerForm)
{
    const struct {
        const char* form;
        std::string raise;
    } raised[] = {
        {"0", R"({"function":"onFormResize","arguments":"main,400,300","separator":","})"},
        {"0",
         R"({"function":"ovk.__dispatchEvent","arguments":"FormResize{}Application{}{}w<{z}>4","separator":"{}"})"},
        {"1", R"({"function":"onAppExit","arguments":"true"})"},
    };
    // flash9ready from form 1 marks that form as ActionScript 3, which /state confirms at the end.
    // Form 0 keeps receiving variable events.
    send("POST", "/call", "1", call("ovk.flash9ready", "000001"));
    for (const auto& r : raised)
        EXPECT_EQ(send("POST", "/raise", r.form, r.raise).body, R"({"accepted":true})");

    // The separator given in each raise is replaced by the bridge's own. For example main,400,300
    // becomes three fields after onFormResize. A raise without a separator keeps its arguments as
    // one field.
    EXPECT_EQ(json::parse(send("GET", "/events", "0").body), json::parse(R"([
        {"kind":"variable","name":"ovk.__callFunction","value":"onFormResize!}}v{}!main!}}v{}!400!}}v{}!300"},
        {"kind":"variable","name":"ovk.__callFunction",
         "value":"ovk.__dispatchEvent!}}v{}!FormResize!}}v{}!Application!}}v{}!!}}v{}!w<{z}>4"}])"));
    EXPECT_EQ(json::parse(send("GET", "/events", "1").body), json::parse(R"([
        {"kind":"xml","xml":"<invoke name=\"OVKAS3EVENTCALLBACK\"><arguments><string>onAppExit!}}v{}!true</string></arguments></invoke>"}])"));
    // The first fetch emptied the queue, so a second one finds nothing.
    EXPECT_EQ(send("GET", "/events", "0").body, "[]");
    EXPECT_EQ(state()["forms"][1]["actionScript3"], true);
}

TEST_F(BridgeServerTest, RecordsTheExitCodeAndTheQuitRequest)
{
    EXPECT_TRUE(state()["exitCode"].is_null());
    // The quoted argument 3 is recorded as the number 3 in the state.
    send("POST", "/call", "0", call("ovk.Application.exitWithCode", "000000", "&lt;{tarn}&gt;&quot;3&quot;"));
    EXPECT_EQ(state()["exitCode"], 3);
    EXPECT_FALSE(server.quitRequested());
    send("POST", "/quit");
    EXPECT_TRUE(server.quitRequested());
}

TEST(BridgeServerFormOption, ReadsNameAndTransparency)
{
    // A non-empty UTF-8 name, optionally followed by :transparent, is accepted. An empty name, any
    // other suffix and invalid UTF-8 all fail.
    const struct {
        std::string_view text;
        bool ok;
        std::u16string name;
        bool transparent;
    } cases[] = {
        {"main", true, u"main", false},
        {"popup:transparent", true, u"popup", true},
        {"\xc3\xa9t\xc3\xa9", true, u"\u00e9t\u00e9", false},
        {"", false, {}, false},
        {":transparent", false, {}, false},
        {"a:b", false, {}, false},
        {"\xff", false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        FormOption option;
        EXPECT_EQ(parseFormOption(c.text, option), c.ok);
        // The option's fields are only compared when parsing succeeded.
        if (c.ok) {
            EXPECT_EQ(option.name, c.name);
            EXPECT_EQ(option.transparent, c.transparent);
        }
    }
}

} // namespace
} // namespace tarn::bridgeserver
