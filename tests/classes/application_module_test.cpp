#include "classes/application_module.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "app/text.h"
#include "bridge/fakes.h"
#include "classes/class_registration.h"

namespace tarn {
namespace {

class RecordingControl final : public ApplicationControl {
public:
    std::vector<int32_t> exits;
    void exit(int32_t code) override { exits.push_back(code); }
};

// The movie's exitWithCode, through the bridge as the movie sends it.
TEST(ApplicationClass, ExitWithCodeHandsTheIntegerToTheApplication)
{
    RecordingControl control;
    ApplicationModule application(control);
    Bridge bridge;
    testing::FakeForm main{u"main"};
    bridge.registerForm(0, &main);
    ASSERT_TRUE(registerBuiltInClasses(bridge, {.application = &application}, {}));
    EXPECT_EQ(bridge.findModule(u"ovk.Application"), &application);

    const struct {
        std::u16string_view arguments;
        std::optional<int32_t> exit;
    } cases[] = {
        {u"&lt;{tarn}&gt;&quot;5&quot;", 5},
        {u"&lt;{tarn}&gt;&quot; -3x&quot;", -3},
        {u"&lt;{tarn}&gt;&quot;none&quot;", 0},
        {u"&lt;{tarn}&gt;&quot;99999999999&quot;", INT32_MAX},
        {u"&lt;{tarn}&gt;&quot;7&quot;,&quot;surplus&quot;", 7},
        {u"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.arguments));
        control.exits.clear();
        const std::u16string request = u"<invoke name=\"ovk.Application.exitWithCode\" returntype=\"xml\"><arguments>"
                                       u"<string>000000</string><string>" +
                                       std::u16string(c.arguments) + u"</string></arguments></invoke>";
        EXPECT_EQ(bridge.handleRequest(request), u"");
        if (c.exit)
            EXPECT_EQ(control.exits, std::vector<int32_t>{*c.exit});
        else
            EXPECT_TRUE(control.exits.empty());
    }
}

} // namespace
} // namespace tarn
