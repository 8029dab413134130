/*
 * Checks the shared base of the bridge classes: method lookup by exact name, the argument and
 * result helpers that handlers use, and the order in which the built-in classes are registered in
 * each run mode. A recording class stands in for every built-in class. It lets the test see which
 * classes were asked for their methods, in what order, and which of them ended up on the bridge.
 */
#include "bridge/runtime_module.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/text.h"
#include "bridge/bridge.h"
#include "bridge_fakes.h"
#include "classes/class_registration.h"
#include "bridge/handler_contract.h"

namespace tarn {
namespace {

using testing::FakeForm;
using testing::TestModule;

// Builds a handler that ignores its form and arguments and returns its own copy of text, so a test
// can tell which handler ran.
HandlerMethod::Handler returning(std::u16string_view text)
{
    return [result = std::u16string(text)](FormBase&, const Arguments&) { return result; };
}

TEST(RuntimeModule, FindsMethodsByExactName)
{
    // exit is listed twice with different answers.
    TestModule module(
        u"ovk.Application",
        {{u"exit", returning(u"first")}, {u"getCMDParams", returning(u"params")}, {u"exit", returning(u"second")}});
    ASSERT_TRUE(module.registerMethods());
    // Two methods, not three: the second exit is not added.
    EXPECT_EQ(module.methodCount(), 2u);

    FakeForm form(u"main");
    // A name entered twice keeps its first method.
    ASSERT_NE(module.findMethod(u"exit"), nullptr);
    EXPECT_EQ(module.findMethod(u"exit")->invoke(form, {}), u"first");
    EXPECT_EQ(module.findMethod(u"exit")->methodName(), u"exit");
    // Lookup is exact: a case change, a trailing space and the empty name all miss.
    for (std::u16string_view wrong : {u"Exit", u"getcmdparams", u"exit ", u""}) {
        SCOPED_TRACE(wideToUtf8(wrong));
        EXPECT_EQ(module.findMethod(wrong), nullptr);
    }

    // Clearing removes every method, but the module's version stays as it was constructed.
    module.clearMethods();
    EXPECT_EQ(module.methodCount(), 0u);
    EXPECT_EQ(module.findMethod(u"exit"), nullptr);
    EXPECT_EQ(module.version(), u"1.0.0");
}

TEST(HandlerContract, BooleanArguments)
{
    // isTrue holds only for the exact text true, and isNotFalse fails only for the exact text
    // false; case changes, spaces, 1 and empty text all count as not false.
    const struct {
        std::u16string_view text;
        bool isTrue, isNotFalse;
    } cases[] = {
        {u"true", true, true}, {u"false", false, false}, {u"True", false, true},  {u"FALSE", false, true},
        {u"1", false, true},   {u"", false, true},       {u" true", false, true}, {u"false ", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.text));
        EXPECT_EQ(isTrue(c.text), c.isTrue);
        EXPECT_EQ(isNotFalse(c.text), c.isNotFalse);
    }
}

TEST(HandlerContract, Results)
{
    // The text is wrapped in double quotes with its backslash left as it is.
    EXPECT_EQ(stringResult(u"C:\\dir"), u"\"C:\\dir\"");
    EXPECT_EQ(stringResult(u""), u"\"\"");
    EXPECT_EQ(notFoundResult(), u"\"ovk_notfound\"");
    EXPECT_EQ(booleanResult(true), u"true");
    EXPECT_EQ(booleanResult(false), u"false");
    EXPECT_EQ(numberResult(0), u"0");
    EXPECT_EQ(numberResult(-2147483648LL), u"-2147483648");
    // Both ends of the 64-bit range are printed in full, including INT64_MIN, whose magnitude has
    // no positive int64 counterpart.
    EXPECT_EQ(numberResult(INT64_MIN), u"-9223372036854775808");
    EXPECT_EQ(numberResult(INT64_MAX), u"9223372036854775807");
    // Leading space is skipped and reading stops at the first non-digit, so " -12px" gives -12.
    EXPECT_EQ(integerArgument(u" -12px"), -12);
    // hasArguments(args, n) holds when there are at least n arguments: one is too few for 2, three
    // is enough.
    EXPECT_FALSE(hasArguments({u"a"}, 2));
    EXPECT_TRUE(hasArguments({u"a", u"b", u"c"}, 2));
}

// Which built-in classes are registered, in which order, in each run mode;
// a class that refuses its methods stops the registration.
TEST(BuiltInClasses, RegisterInTheirFixedOrder)
{
    const struct {
        const char* what;
        RunModes modes;
        bool kioskAccepts;
        bool result;
        // Every class asked for its methods, while registered holds only those that accepted.
        std::vector<std::u16string> asked; // registerMethods, in call order
        std::vector<std::u16string> registered;
    } cases[] = {
        {"application",
         {},
         true,
         true,
         {u"ovk.Application", u"ovk.Application.Library", u"ovk.Application.Timer"},
         {u"ovk.Application", u"ovk.Application.Library", u"ovk.Application.Timer"}},
        {"kiosk",
         {true, false},
         true,
         true,
         {u"ovk.Application", u"ovk.Application.Kiosk", u"ovk.Application.Library", u"ovk.Application.Timer"},
         {u"ovk.Application", u"ovk.Application.Kiosk", u"ovk.Application.Library", u"ovk.Application.Timer"}},
        {"screensaver",
         {false, true},
         true,
         true,
         {u"ovk.Application", u"ovk.Application.Library", u"ovk.Application.Screensaver", u"ovk.Application.Timer"},
         {u"ovk.Application", u"ovk.Application.Library", u"ovk.Application.Screensaver", u"ovk.Application.Timer"}},
        {"kiosk library missing",
         {true, false},
         false,
         false,
         {u"ovk.Application", u"ovk.Application.Kiosk"},
         {u"ovk.Application"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::u16string> asked;
        // Logs its name each time it is asked for its methods and answers with its flag, so each
        // case controls order and refusal per class.
        struct Recording final : RuntimeModule {
            std::vector<std::u16string>* asked;
            bool accepts;
            Recording(std::u16string name, std::vector<std::u16string>* a, bool ok)
                : RuntimeModule(u"Tarn", u"1.0.0", std::move(name))
                , asked(a)
                , accepts(ok)
            {
            }
            bool registerMethods() override
            {
                asked->push_back(name());
                return accepts;
            }
        };
        Recording application(u"ovk.Application", &asked, true);
        Recording kiosk(u"ovk.Application.Kiosk", &asked, c.kioskAccepts);
        Recording library(u"ovk.Application.Library", &asked, true);
        Recording screensaver(u"ovk.Application.Screensaver", &asked, true);
        Recording timer(u"ovk.Application.Timer", &asked, true);

        Bridge bridge;
        // The classes are passed in the positions application, kiosk, library, screensaver, timer;
        // a refusing kiosk ends registration before library and timer are asked.
        EXPECT_EQ(registerBuiltInClasses(bridge, {&application, &kiosk, &library, &screensaver, &timer}, c.modes),
                  c.result);
        EXPECT_EQ(asked, c.asked);
        // The refused kiosk was asked but is not registered, while the application before it
        // stays.
        EXPECT_EQ(bridge.moduleNames(), c.registered);
    }
}

TEST(BuiltInClasses, SkipsClassesNotCarried)
{
    TestModule application(u"ovk.Application", {});
    Bridge bridge;
    // Null entries are skipped even with both mode flags set, and registration still succeeds with
    // only the application class.
    EXPECT_TRUE(registerBuiltInClasses(bridge, {&application, nullptr, nullptr, nullptr, nullptr}, {true, true}));
    EXPECT_EQ(bridge.moduleNames(), (std::vector<std::u16string> {u"ovk.Application"}));
}

} // namespace
} // namespace tarn
