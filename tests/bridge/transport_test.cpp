#include "bridge/transport.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "bridge_fakes.h"
#include "bridge/handler_contract.h"

namespace tarn {
namespace {

using testing::FakeForm;
using testing::RecordingMessageBoxes;
using testing::TestModule;

// The reply goes back to the player as a string value; the bridge's answer is
// already encoded for the movie and is not escaped a second time.
TEST(AnswerFlashCall, WrapsTheBridgesAnswerAsAStringValue)
{
    RecordingMessageBoxes boxes;
    Bridge bridge;
    bridge.setPlatform({&boxes, nullptr, nullptr});
    FakeForm main {u"main"};
    bridge.registerForm(0, &main);
    TestModule module {u"ovk.Test", {{u"echo", [](FormBase&, const Arguments& arguments) {
                                          return hasArguments(arguments, 1) ? stringResult(arguments[0])
                                                                            : std::u16string();
                                      }}}};
    module.registerMethods();
    bridge.registerModule(module.name(), &module);

    const struct {
        std::u16string_view request;
        std::u16string_view reply;
    } cases[] = {
        {u"<invoke name=\"ovk.hasEI\" returntype=\"xml\"><arguments><string>000000</string><string></string>"
         u"</arguments></invoke>",
         u"<string>000000</string>"},
        {u"<invoke name=\"ovk.Test.echo\" returntype=\"xml\"><arguments><string>000000</string>"
         u"<string>&lt;{tarn}&gt;&quot;3&lt;4&quot;</string></arguments></invoke>",
         u"<string>@q@3&lt;4@q@</string>"},
        // A method that answers nothing, and a call from a form that is not
        // there: an empty string value.
        {u"<invoke name=\"ovk.Test.echo\" returntype=\"xml\"><arguments><string>000000</string><string></string>"
         u"</arguments></invoke>",
         u"<string></string>"},
        {u"<invoke name=\"ovk.Test.echo\" returntype=\"xml\"><arguments><string>000007</string>"
         u"<string>&lt;{tarn}&gt;&quot;x&quot;</string></arguments></invoke>",
         u"<string></string>"},
        {u"", u"<string>only ovk calls are supported...</string>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.request));
        EXPECT_EQ(answerFlashCall(bridge, main, c.request), c.reply);
    }
    EXPECT_TRUE(boxes.shown.empty());
}

} // namespace
} // namespace tarn
