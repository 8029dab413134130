/*
 * Checks that buttonModeNamed maps only the exact names send, ignore and drag to their modes, and
 * otherwise returns the current mode unchanged, including for a name that differs by case or a
 * trailing space, an empty name, or a digit.
 */
#include "forms/button_modes.h"

#include <gtest/gtest.h>

namespace {

using namespace tarn;
using namespace tarn::button_mode;

TEST(ButtonModeNamed, KnowsThreeExactNamesAndKeepsTheModeForAnyOther)
{
    struct Case {
        std::u16string_view name;
        int32_t current;
        int32_t expected;
    };
    const Case cases[] = {
        {u"send", kIgnore, kSend}, {u"ignore", kDrag, kIgnore}, {u"drag", kSend, kDrag}, {u"Drag", kIgnore, kIgnore},
        {u"drag ", kSend, kSend},  {u"", kDrag, kDrag},         {u"2", kSend, kSend},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(buttonModeNamed(c.name, c.current), c.expected);
    }
}

} // namespace
