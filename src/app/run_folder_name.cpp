/*
 * Tests names against the forms the header describes: run folders as runFolderName makes them, and
 * the known files inside them.
 */
#include "app/run_folder_name.h"

namespace tarn {

namespace {

bool allDigits(std::u16string_view text)
{
    if (text.empty())
        return false;
    for (char16_t c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool startsWith(std::u16string_view text, std::u16string_view start)
{
    return text.substr(0, start.size()) == start;
}

bool endsWith(std::u16string_view text, std::u16string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

} // namespace

bool isRunFolderName(std::u16string_view name)
{
    if (!startsWith(name, u"wrd") || !endsWith(name, u".~lk"))
        return false;
    // "wrd" and ".~lk" cannot overlap, so the name has at least 7 characters here; "wrd.~lk"
    // leaves the middle empty and is rejected.
    const std::u16string_view hex = name.substr(3, name.size() - 3 - 4);
    if (hex.empty() || hex.size() > 8)
        return false;
    // Upper-case digits are rejected because runFolderName writes only lower case, so "wrd1A.~lk"
    // fails.
    for (char16_t c : hex)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

bool isRunFolderFile(std::u16string_view name)
{
    if (name == kRunFolderMarker || name == u"dwlGina2.dll" || name == u"ovki.i")
        return true;
    if (endsWith(name, u".mdd"))
        return allDigits(name.substr(0, name.size() - 4));
    // For "~swd12.swf" the middle is "12"; "~swd.dat" leaves it empty, which allDigits rejects, as
    // it does for a bare ".mdd".
    if (startsWith(name, u"~swd") && (endsWith(name, u".swf") || endsWith(name, u".dat")))
        return allDigits(name.substr(4, name.size() - 8));
    return false;
}

} // namespace tarn
