/*
 * Builds the FlashVars text from the project's variables, escaping only the characters that
 * delimit pairs, and appends the form-index pair.
 */
#include "forms/flash_vars.h"

namespace tarn {

namespace {

void appendEscaped(std::u16string& out, std::u16string_view text)
{
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    for (char16_t c : text) {
        if (c == u'%' || c == u'&' || c == u'=' || c == u'+') {
            out += u'%';
            // All four escaped characters are below 0x80, so both hex digits index kHex within
            // range: '&' becomes "%26".
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
    }
}

} // namespace

std::u16string flashVarsText(const ProjectSettings& settings)
{
    std::u16string text;
    for (const auto& [name, value] : settings.variables) {
        // The ampersand goes between pairs only, never before the first one.
        if (!text.empty())
            text += u'&';
        appendEscaped(text, name);
        text += u'=';
        appendEscaped(text, value.getText());
    }
    return text;
}

std::u16string withFormIndex(const std::u16string& flashVars, int32_t index)
{
    std::u16string text = flashVars;
    if (!text.empty())
        text += u'&';
    text += kFormIndexVariable;
    text += u'=';
    // to_string gives ASCII digits and a minus sign, which are widened one by one: index 2 after
    // "a=1" gives "a=1&ovkFormIndex=2".
    for (char c : std::to_string(index))
        text += static_cast<char16_t>(c);
    return text;
}

} // namespace tarn
