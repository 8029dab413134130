/*
 * Tests the tray helpers. trayActionFor maps a notify-icon message code to what the tray should
 * do, balloonIconFor maps a balloon kind word to an icon number, and fitTrayText cuts text to a
 * shell field length in UTF-16 units. The other mouse and balloon messages tested give
 * TrayAction::None, and case variants, empty and unknown words give icon 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/tray_texts.h"

namespace {

using tarn::TrayAction;

TEST(TrayTexts, EachNotificationHasItsAction)
{
    struct Case {
        uint32_t notification;
        TrayAction action;
    };
    const Case cases[] = {
        {0x007B, TrayAction::ShowMenu}, // WM_CONTEXTMENU
        {0x0204, TrayAction::ShowMenu}, // WM_RBUTTONDOWN
        {0x0203, TrayAction::Restore}, // WM_LBUTTONDBLCLK
        {0x0405, TrayAction::BalloonClicked}, // NIN_BALLOONUSERCLICK
        {0x0201, TrayAction::None}, // WM_LBUTTONDOWN
        {0x0205, TrayAction::None}, // WM_RBUTTONUP
        {0x0200, TrayAction::None}, // WM_MOUSEMOVE
        {0x0404, TrayAction::None}, // NIN_BALLOONTIMEOUT
    };
    for (const Case& c : cases)
        EXPECT_EQ(tarn::trayActionFor(c.notification), c.action) << std::hex << c.notification;
}

TEST(TrayTexts, BalloonIconsByTheirExactWord)
{
    struct Case {
        const char16_t* kind;
        uint32_t icon;
    };
    const Case cases[] = {
        {u"info", 1}, {u"warning", 2}, {u"error", 3}, {u"Info", 0}, {u"ERROR", 0}, {u"", 0}, {u"question", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tarn::balloonIconFor(c.kind), c.icon);
}

TEST(TrayTexts, TextsAreCutToTheShellsFields)
{
    const std::u16string tip(200, u'x');
    // 200 units come back as the first 127.
    EXPECT_EQ(tarn::fitTrayText(tip, tarn::kTrayTipChars), std::u16string(127, u'x'));
    EXPECT_EQ(tarn::fitTrayText(u"short", tarn::kTrayTipChars), u"short");
    // A pair across the limit is dropped whole; one that ends on it stays.
    std::u16string pairs = std::u16string(62, u'a') + u"\U0001F600";
    EXPECT_EQ(tarn::fitTrayText(pairs, tarn::kBalloonTitleChars), std::u16string(62, u'a'));
    EXPECT_EQ(tarn::fitTrayText(pairs, 64), pairs);
    // The shell would stop at a zero character anyway.
    EXPECT_EQ(tarn::fitTrayText(std::u16string(u"before\0after", 12), 127), u"before");
}

} // namespace
