/*
 * Tests how Bridge handles a request from the player: the invoke XML is parsed into a name, a
 * calling-form index and encoded arguments. The request is then answered as a handshake or routed
 * to a registered module's method for that form. The fixture registers one module with three
 * methods and two forms, and the record method appends each call to calls so tests can see which
 * form and arguments arrived. Free-standing tests cover the form registry, ticking of modules once
 * the bridge is ready, and the order in which unloadAll stops the command thread and frees
 * extension libraries.
 */
#include "bridge/bridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/text.h"
#include "bridge_fakes.h"
#include "bridge/handler_contract.h"
#include "fake_system_information.h"

namespace tarn {
namespace {

using testing::FakeForm;
using testing::RecordingMessageBoxes;
using testing::RecordingTrace;
using testing::TestModule;

// A request as the player hands it over.
std::u16string request(std::u16string_view name, std::u16string_view form = u"000000",
                       std::u16string_view arguments = u"")
{
    // The invoke carries two string arguments: the calling form's six-digit index and the
    // still-encoded argument text.
    std::u16string xml = u"<invoke name=\"";
    xml += name;
    xml += u"\" returntype=\"xml\"><arguments><string>";
    xml += form;
    xml += u"</string><string>";
    xml += arguments;
    xml += u"</string></arguments></invoke>";
    return xml;
}

class Dispatcher : public ::testing::Test {
protected:
    Dispatcher()
    {
        bridge.setPlatform({&boxes, &trace, &system});
        // The module's method table is filled before the module is handed to the bridge.
        module.registerMethods();
        bridge.registerModule(module.name(), &module);
        bridge.registerForm(0, &main);
        bridge.registerForm(1, &popup);
    }

    struct Call {
        FormBase* form;
        Arguments arguments;
    };
    std::vector<Call> calls;

    RecordingMessageBoxes boxes;
    RecordingTrace trace;
    testing::FakeSystemInformation system;
    FakeForm main {u"main"};
    // The true argument makes the form list show this form as transparent (see the initforms
    // answer).
    FakeForm popup {u"popup", true};
    TestModule module {u"ovk.Test",
                       {
                           {u"record",
                            [this](FormBase& form, const Arguments& arguments) {
                                calls.push_back({&form, arguments});
                                return std::u16string();
                            }},
                           {u"echo",
                            [](FormBase&, const Arguments& arguments) {
                                // With no argument the method gives an empty result, which the
                                // dispatcher passes on unchanged.
                                return hasArguments(arguments, 1) ? stringResult(arguments[0]) : std::u16string();
                            }},
                           {u"folder", [](FormBase&, const Arguments&) { return std::u16string(u"\"C:\\dir\""); }},
                       }};
    Bridge bridge;
};

TEST_F(Dispatcher, NumbersTheHasEIAnswers)
{
    // The answer counts hasEI calls rather than echoing the form: the third call gives 000002
    // although 000042 was sent.
    EXPECT_EQ(bridge.handleRequest(request(u"ovk.hasEI")), u"000000");
    EXPECT_EQ(bridge.handleRequest(request(u"ovk.hasEI", u"000001")), u"000001");
    EXPECT_EQ(bridge.handleRequest(request(u"ovk.hasEI", u"000042")), u"000002");
}

TEST_F(Dispatcher, AnswersOnlyOvkRequests)
{
    // A handshake name without its prefix is not one.
    EXPECT_EQ(bridge.handleRequest(request(u"hasEI")), u"only ovk calls are supported...");
    // An empty request is refused the same way.
    EXPECT_EQ(bridge.handleRequest(u""), u"only ovk calls are supported...");
    // Refused requests leave no trace line.
    EXPECT_TRUE(trace.written.empty());
    // Refusals do not advance the hasEI count, so this is still answer 000000.
    EXPECT_EQ(bridge.handleRequest(request(u"ovk.hasEI")), u"000000");
}

TEST_F(Dispatcher, AnswersTheOtherHandshakes)
{
    // initppsv always answers invalid here, whatever the form.
    EXPECT_EQ(bridge.handleRequest(request(u"ovk.initppsv")), u"invalid");
    // The form list leaves encoded like any answer; the player turns the
    // entities back.
    EXPECT_EQ(
        bridge.handleRequest(request(u"ovk.initforms", u"000001")),
        u"main&lt;{!z!}&gt;standard&lt;{!z!!}&gt;popup&lt;{!z!}&gt;transparent&lt;{!z!}&gt;thisForm&lt;{!z!!}&gt;");
    // flash9ready answers with nothing and shows no message box.
    EXPECT_EQ(bridge.handleRequest(request(u"ovk.flash9ready", u"000001")), u"");
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Dispatcher, ReportsUnknownModulesAndMethods)
{
    const struct {
        std::u16string_view name;
        std::u16string_view message;
    } cases[] = {
        // Split at the last dot: the module "ovk", the method "Application".
        {u"ovk.Application", u"Error: couldn't locate runtime module: ovk"},
        {u"ovk.Application.Kiosk.enableWindowsTaskbar",
         u"Error: couldn't locate runtime module: ovk.Application.Kiosk"},
        {u"ovk.test.echo", u"Error: couldn't locate runtime module: ovk.test"},
        // Method names are compared exactly.
        {u"ovk.Test.Echo", u"Error: couldn't locate method 'Echo' in runtime module: ovk.Test"},
        {u"ovk.Test.", u"Error: couldn't locate method '' in runtime module: ovk.Test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.name));
        boxes.shown.clear();
        // Valid arguments are sent so that only the name decides the outcome; each failure answers
        // empty and shows one box.
        EXPECT_EQ(bridge.handleRequest(request(c.name, u"000000", u"&lt;{tarn}&gt;&quot;a&quot;")), u"");
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, c.message);
        EXPECT_EQ(boxes.shown[0].caption, u"RUNTIME ERROR");
        EXPECT_EQ(boxes.shown[0].type, 0x08u); // warning icon, OK
    }
    // None of the unresolved names reached the record method.
    EXPECT_TRUE(calls.empty());
}

TEST_F(Dispatcher, ClipsHugeNamesInTheErrorBox)
{
    const std::u16string name = u"ovk." + std::u16string(100000, u'M') + u".x";
    EXPECT_EQ(bridge.handleRequest(request(name)), u"");
    ASSERT_EQ(boxes.shown.size(), 1u);
    const std::u16string prefix = u"Error: couldn't locate runtime module: ovk.";
    // The name is clipped to 256 units ("ovk." plus 252 M) and followed by "...", so the text is
    // the prefix without "ovk.", then 256 units, then 3 dots.
    EXPECT_EQ(boxes.shown[0].text.size(), prefix.size() + 252 + 3);
    EXPECT_EQ(boxes.shown[0].text.substr(boxes.shown[0].text.size() - 4), u"M...");
}

TEST_F(Dispatcher, IgnoresNamesWithoutADot)
{
    // Such a name can only come from text that mentions "ovk." elsewhere.
    EXPECT_EQ(bridge.handleRequest(request(u"record", u"000000", u"ovk.")), u"");
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(calls.empty());
}

TEST_F(Dispatcher, RunsTheMethodForTheCallingForm)
{
    // Form 000001 is the popup. The arguments decode from the header, quoted items separated by
    // commas, @co@ to a comma, @amp@ to an ampersand and @dq@ to a double quote.
    EXPECT_EQ(bridge.handleRequest(request(u"ovk.Test.record", u"000001",
                                           u"&lt;{tarn}&gt;&quot;a@co@b&quot;,&quot;x@amp@@dq@y@dq@&quot;")),
              u"");
    EXPECT_EQ(bridge.handleRequest(request(u"ovk.Test.record", u"000000")), u"");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].form, &popup);
    EXPECT_EQ(calls[0].arguments, (Arguments {u"a,b", u"x&\"y\""}));
    EXPECT_EQ(calls[1].form, &main);
    // A request with an empty argument text yields an empty argument list, not one empty string.
    EXPECT_TRUE(calls[1].arguments.empty());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(Dispatcher, EncodesTheMethodsResult)
{
    const struct {
        std::u16string_view arguments;
        std::u16string_view answer;
    } cases[] = {
        {u"&lt;{tarn}&gt;&quot;abc&quot;", u"@q@abc@q@"},
        {u"&lt;{tarn}&gt;&quot;x@amp@@dq@y@dq@&quot;", u"@q@x&amp;&quot;y&quot;@q@"},
        {u"&lt;{tarn}&gt;&quot;3&lt;4&quot;", u"@q@3&lt;4@q@"},
        // Too few arguments: the method's default result.
        {u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.arguments));
        EXPECT_EQ(bridge.handleRequest(request(u"ovk.Test.echo", u"000000", c.arguments)), c.answer);
    }
}

TEST_F(Dispatcher, Flash9ReadyChangesOnlyThatFormsEncoding)
{
    // Before flash9ready both forms get the backslash doubled.
    EXPECT_EQ(bridge.handleRequest(request(u"ovk.Test.folder", u"000000")), u"@q@C:\\\\dir@q@");
    EXPECT_EQ(bridge.handleRequest(request(u"ovk.Test.folder", u"000001")), u"@q@C:\\\\dir@q@");

    // The handshake marks only the form it names, here the popup.
    bridge.handleRequest(request(u"ovk.flash9ready", u"000001"));

    EXPECT_TRUE(popup.usesExternalInterface());
    EXPECT_FALSE(main.usesExternalInterface());
    // The marked form now gets single backslashes while form 0 keeps doubling.
    EXPECT_EQ(bridge.handleRequest(request(u"ovk.Test.folder", u"000001")), u"@q@C:\\dir@q@");
    EXPECT_EQ(bridge.handleRequest(request(u"ovk.Test.folder", u"000000")), u"@q@C:\\\\dir@q@");
}

TEST_F(Dispatcher, UnregisteredCallingFormRunsNothing)
{
    // Index 7 has no form, so the method never runs and no error box appears.
    EXPECT_EQ(bridge.handleRequest(request(u"ovk.Test.record", u"000007", u"&lt;{tarn}&gt;&quot;a&quot;")), u"");
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(boxes.shown.empty());

    // Nothing to mark either; and its answers are not backslash-doubled.
    EXPECT_EQ(bridge.handleRequest(request(u"ovk.flash9ready", u"000007")), u"");
    EXPECT_EQ(bridge.handleRequest(request(u"ovk.Test.echo", u"000007", u"&lt;{tarn}&gt;&quot;a&quot;")), u"");

    bridge.unregisterForm(1);
    // Once unregistered, index 1 reaches no method either.
    EXPECT_EQ(bridge.handleRequest(request(u"ovk.Test.record", u"000001")), u"");
    EXPECT_TRUE(calls.empty());
}

TEST_F(Dispatcher, EncodesForTheFormAsItIsAfterTheCall)
{
    // A method that closes its own form: the answer no longer doubles
    // backslashes, and nothing reads the departed form.
    auto closer = std::make_unique<FakeForm>(u"closer");
    bridge.registerForm(5, closer.get());
    TestModule closing(u"ovk.Closing", {{u"close", [&](FormBase&, const Arguments&) {
                                             // The method removes and destroys its own form before
                                             // returning, so the bridge must not touch that form
                                             // afterwards.
                                             bridge.unregisterForm(5);
                                             closer.reset();
                                             return std::u16string(u"\"a\\b\"");
                                         }}});
    closing.registerMethods();
    bridge.registerModule(closing.name(), &closing);
    // The form is looked up again after the call and is gone, so the backslash stays single.
    EXPECT_EQ(bridge.handleRequest(request(u"ovk.Closing.close", u"000005")), u"@q@a\\b@q@");
}

TEST_F(Dispatcher, NothingEscapesFromAFailingMethod)
{
    TestModule failing(u"ovk.Failing",
                       {{u"alloc", [](FormBase&, const Arguments&) -> std::u16string { throw std::bad_alloc(); }},
                        {u"other", [](FormBase&, const Arguments&) -> std::u16string { throw 7; }}});
    failing.registerMethods();
    bridge.registerModule(failing.name(), &failing);
    // Both a standard exception and a thrown int are caught; the movie gets an empty answer.
    EXPECT_EQ(bridge.handleRequest(request(u"ovk.Failing.alloc")), u"");
    EXPECT_EQ(bridge.handleRequest(request(u"ovk.Failing.other")), u"");
    // A failed request is traced as name, a dash, the empty arguments, then (request failed).
    EXPECT_NE(trace.written.find(u"ovk.Failing.other - \n\n(request failed)\n"), std::u16string::npos);
    // The bridge keeps answering normally after a method throws.
    EXPECT_EQ(bridge.handleRequest(request(u"ovk.Test.echo", u"000000", u"&lt;{tarn}&gt;&quot;ok&quot;")), u"@q@ok@q@");
}

TEST_F(Dispatcher, TracesEachRequestAndAnswer)
{
    // The popup is not yet marked by flash9ready, so the answer doubles the backslash.
    bridge.handleRequest(request(u"ovk.Test.echo", u"000001", u"&lt;{tarn}&gt;&quot;a\\b&quot;"));
    // Trace format: name, " - ", raw arguments, a blank line, the answer, then its length; size 10
    // is 3 + 1 + 2 + 1 + 3 units of @q@a\\b@q@.
    EXPECT_EQ(trace.written, u"ovk.Test.echo - &lt;{tarn}&gt;&quot;a\\b&quot;\n"
                             u"\n@q@a\\\\b@q@\nsize = 10\n");
}

TEST_F(Dispatcher, KeepsTheFirstModuleOfAName)
{
    TestModule second(u"ovk.Test", {{u"echo", [](FormBase&, const Arguments&) { return std::u16string(u"2"); }}});
    second.registerMethods();
    // A second module under a taken name is refused, as is a null module.
    EXPECT_FALSE(bridge.registerModule(second.name(), &second));
    EXPECT_FALSE(bridge.registerModule(u"ovk.Null", nullptr));
    // Calls still reach the first module, whose echo returns the argument rather than 2.
    EXPECT_EQ(bridge.handleRequest(request(u"ovk.Test.echo", u"000000", u"&lt;{tarn}&gt;&quot;1&quot;")), u"@q@1@q@");
    EXPECT_EQ(bridge.findModule(u"ovk.Test"), &module);
    // Module lookup is case-sensitive.
    EXPECT_EQ(bridge.findModule(u"ovk.test"), nullptr);
}

TEST(FormRegistry, KeepsFormsByIndex)
{
    Bridge bridge;
    FakeForm a(u"main"), b(u"popup"), c(u"popup"), d(u"other");
    EXPECT_TRUE(bridge.registerForm(3, &b));
    EXPECT_TRUE(bridge.registerForm(1, &c));
    EXPECT_TRUE(bridge.registerForm(0, &a));
    // A duplicate index is refused and a null form is refused.
    EXPECT_FALSE(bridge.registerForm(0, &d)); // the first form keeps its index
    EXPECT_FALSE(bridge.registerForm(9, nullptr));

    EXPECT_EQ(bridge.findForm(0), &a);
    EXPECT_EQ(bridge.findForm(2), nullptr);
    // By name: the first in index order, compared exactly.
    EXPECT_EQ(bridge.findFormByName(u"popup"), &c);
    EXPECT_EQ(bridge.findFormByName(u"Popup"), nullptr);

    EXPECT_TRUE(bridge.unregisterForm(1));
    EXPECT_FALSE(bridge.unregisterForm(1));
    EXPECT_EQ(bridge.findFormByName(u"popup"), &b);
    // Forms are listed in index order as name and type separated by <{!z!}>, entries closed by
    // <{!z!!}>; the form at the given index, here b at 3, gains a thisForm field.
    EXPECT_EQ(bridge.formList(3), u"main<{!z!}>standard<{!z!!}>popup<{!z!}>standard<{!z!}>thisForm<{!z!!}>");
}

TEST(CommandThreadSeam, TicksOnlyWhenReadyInNameOrder)
{
    Bridge bridge;
    std::vector<std::u16string> log;
    // Registered as B, A, Application, but ticked in name order, where ovk.A sorts before
    // ovk.Application.
    TestModule b(u"ovk.B", {}), a(u"ovk.A", {}), c(u"ovk.Application", {});
    for (TestModule* m : {&b, &a, &c}) {
        m->tickLog = &log;
        bridge.registerModule(m->name(), m);
    }
    // Before setReady(true), tickModules calls no module.
    bridge.tickModules();
    EXPECT_TRUE(log.empty());
    bridge.setReady(true);
    bridge.tickModules();
    EXPECT_EQ(log, (std::vector<std::u16string> {u"ovk.A", u"ovk.Application", u"ovk.B"}));
}

// unloadAll stops the thread before anything is freed, then clears each
// library's methods and frees the libraries in load order; afterwards the
// tables are empty.
TEST(CommandThreadSeam, UnloadAllStopsThenFreesInOrder)
{
    std::vector<std::string> events;
    struct Thread final : CommandThread {
        std::vector<std::string>* events;
        explicit Thread(std::vector<std::string>* e)
            : events(e)
        {
        }
        void stop() override { events->push_back("stop thread"); }
    };
    // Logs a clear line when the bridge asks for its instances and a free line when destroyed, so
    // the test sees where each step falls.
    struct Library final : ExtensionLibrary {
        std::vector<std::string>* events;
        std::string name;
        std::vector<RuntimeModule*> modules;
        Library(std::vector<std::string>* e, std::string n, std::vector<RuntimeModule*> m)
            : events(e)
            , name(std::move(n))
            , modules(std::move(m))
        {
        }
        ~Library() override { events->push_back("free " + name); }
        std::vector<RuntimeModule*> instances() const override
        {
            for (RuntimeModule* m : modules)
                events->push_back("clear " + wideToUtf8(m->name()) + " (" + std::to_string(m->methodCount()) + ")");
            return modules;
        }
    };

    Bridge bridge;
    FakeForm form(u"main");
    bridge.registerForm(0, &form);
    const auto method = [](FormBase&, const Arguments&) { return std::u16string(); };
    TestModule zip(u"ovk.Extensions.Zip", {{u"a", method}}), tools(u"ovk.Tools", {{u"b", method}, {u"c", method}});
    for (TestModule* m : {&zip, &tools}) {
        m->registerMethods();
        bridge.registerModule(m->name(), m);
    }
    // Libraries are added as first (tools) then second (zip), the reverse of module registration.
    bridge.addExtensionLibrary(std::make_unique<Library>(&events, "first", std::vector<RuntimeModule*> {&tools}));
    bridge.addExtensionLibrary(std::make_unique<Library>(&events, "second", std::vector<RuntimeModule*> {&zip}));
    bridge.setCommandThread(std::make_unique<Thread>(&events));
    EXPECT_TRUE(bridge.hasCommandThread());

    bridge.unloadAll();

    // The thread stops first; then each library in load order has its instances cleared and is
    // freed before the next library is touched.
    EXPECT_EQ(events, (std::vector<std::string> {"stop thread", "clear ovk.Tools (2)", "free first",
                                                 "clear ovk.Extensions.Zip (1)", "free second"}));
    EXPECT_EQ(zip.methodCount(), 0u);
    EXPECT_EQ(tools.methodCount(), 0u);
    EXPECT_FALSE(bridge.hasCommandThread());
    EXPECT_TRUE(bridge.moduleNames().empty());
    // unloadAll also empties the form table.
    EXPECT_EQ(bridge.findForm(0), nullptr);

    // Nothing is stopped or freed twice.
    events.clear();
    // A second stop and unload find nothing left and record no events.
    bridge.stopCommandThread();
    bridge.unloadAll();
    EXPECT_TRUE(events.empty());
}

} // namespace
} // namespace tarn
