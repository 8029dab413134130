/*
 * Small mappings for the tray icon: notification codes to actions, balloon kinds to icon numbers,
 * and texts trimmed to the shell's field sizes.
 */
#include "app/tray_texts.h"

namespace tarn {

TrayAction trayActionFor(uint32_t notification)
{
    switch (notification) {
    case kTrayContextMenu:
    case kTrayRightButtonDown:
        return TrayAction::ShowMenu;
    case kTrayLeftDoubleClick:
        return TrayAction::Restore;
    case kTrayBalloonClicked:
        return TrayAction::BalloonClicked;
    default:
        return TrayAction::None;
    }
}

uint32_t balloonIconFor(std::u16string_view kind)
{
    if (kind == u"info")
        return 1;
    if (kind == u"warning")
        return 2;
    if (kind == u"error")
        return 3;
    return 0;
}

std::u16string fitTrayText(std::u16string_view text, std::size_t maxChars)
{
    // With no zero character, find returns npos and substr keeps the whole text.
    text = text.substr(0, text.find(u'\0'));
    if (text.size() <= maxChars)
        return std::u16string(text);
    std::size_t cut = maxChars;
    // A high surrogate left last would stand without its pair.
    if (cut > 0 && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF)
        --cut;
    return std::u16string(text.substr(0, cut));
}

} // namespace tarn
