#include "classes/screensaver_module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "bridge/bridge.h"
#include "bridge_fakes.h"
#include "classes/class_registration.h"
#include "classes/library_module.h"
#include "classes/timer_module.h"

namespace tarn {
namespace {

// A form that records the screensaver flags it is given.
class FlagForm final : public FormBase {
public:
    // One entry per flag call, in call order, such as "mouse on" or "key off".
    std::vector<std::string> flags;

    void setMouseEndsScreensaver(bool on) override { flags.push_back(on ? "mouse on" : "mouse off"); }
    void setKeyEndsScreensaver(bool on) override { flags.push_back(on ? "key on" : "key off"); }

protected:
    // Both movie calls just report success; only the flag calls are recorded.
    bool invokeXml(const std::u16string&) override { return true; }
    bool setCallVariable(std::u16string_view, std::u16string_view) override { return true; }
};

// Each flag is on exactly for "true"; without an argument nothing changes.
TEST(ScreensaverClass, MethodsSetTheCallingFormsFlags)
{
    ScreensaverModule module;
    ASSERT_TRUE(module.registerMethods());
    const struct {
        std::u16string_view method;
        Arguments arguments;
        std::vector<std::string> flags;
    } cases[] = {
        {u"mouseMoveExits", {u"true"}, {"mouse on"}},
        {u"mouseMoveExits", {u"false"}, {"mouse off"}},
        {u"mouseMoveExits", {u"TRUE"}, {"mouse off"}},
        {u"mouseMoveExits", {u"1"}, {"mouse off"}},
        {u"mouseMoveExits", {}, {}},
        {u"keyPressExits", {u"true", u"surplus"}, {"key on"}},
        {u"keyPressExits", {u"yes"}, {"key off"}},
        {u"keyPressExits", {}, {}},
    };
    // A fresh form for each case, so its flag list holds only that call's effect.
    for (const auto& c : cases) {
        FlagForm form;
        ModuleMethod* method = module.findMethod(c.method);
        ASSERT_NE(method, nullptr);
        // The answer is empty; with no argument the flag is left alone, a surplus argument is
        // ignored, and only the exact text true turns a flag on.
        EXPECT_EQ(method->invoke(form, c.arguments), u"");
        EXPECT_EQ(form.flags, c.flags) << wideToUtf8(c.method);
    }
    // Lookup is case-sensitive.
    EXPECT_EQ(module.findMethod(u"MouseMoveExits"), nullptr);
}

// Reports no files, no content and no working directory, and refuses every write: enough to build
// the library class.
class NoFiles final : public LibraryFiles {
public:
    std::vector<std::u16string> fileNames() const override { return {}; }
    std::optional<std::vector<uint8_t>> fileContent(std::u16string_view) const override { return std::nullopt; }
    std::u16string workingDirectory() const override { return {}; }
    bool writeFile(std::u16string_view, std::span<const uint8_t>) override { return false; }
};

class NoClock final : public TimerClock {
public:
    // Never starts a timer.
    std::unique_ptr<ClockTimer> start(uint32_t, bool, std::function<void()>) override { return nullptr; }
};

// The classes register under their own names; the Screensaver class only in
// a screensaver.
TEST(ScreensaverClass, IsRegisteredOnlyInAScreensaver)
{
    // Kiosk mode is off in both runs; only the screensaver flag changes.
    for (const bool screensaver : {false, true}) {
        SCOPED_TRACE(screensaver);
        Bridge bridge;
        NoFiles files;
        NoClock clock;
        LibraryModule library(files);
        ScreensaverModule screensaverClass;
        TimerModule timer(clock, bridge);
        // No application class is passed, so only library, screensaver when in that mode, and
        // timer appear, in that fixed order.
        ASSERT_TRUE(registerBuiltInClasses(
            bridge, {.library = &library, .screensaver = &screensaverClass, .timer = &timer}, {false, screensaver}));
        std::vector<std::u16string> expected = {u"ovk.Application.Library"};
        if (screensaver)
            expected.push_back(u"ovk.Application.Screensaver");
        expected.push_back(u"ovk.Application.Timer");
        EXPECT_EQ(bridge.moduleNames(), expected);
    }
}

} // namespace
} // namespace tarn
