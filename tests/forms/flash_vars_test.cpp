/*
 * Checks that withFormIndex appends ovkFormIndex with the decimal index as one more pair, adding &
 * only after non-empty text and leaving existing pairs and escapes untouched, for zero, negative
 * and largest int32_t indexes.
 */
#include "forms/flash_vars.h"

#include <gtest/gtest.h>

namespace {

using namespace tarn;

TEST(WithFormIndex, AppendsTheIndexAsOneMorePair)
{
    struct Case {
        std::u16string flashVars;
        int32_t index;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"", 0, u"ovkFormIndex=0"},
        {u"a=1", 3, u"a=1&ovkFormIndex=3"},
        {u"a=1&b=x%26y", 12, u"a=1&b=x%26y&ovkFormIndex=12"},
        {u"", 2147483647, u"ovkFormIndex=2147483647"},
        {u"a=", -1, u"a=&ovkFormIndex=-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(withFormIndex(c.flashVars, c.index), c.expected);
    }
}

} // namespace
