/*
 * Tests the menu records and the click path. MenuTable keeps every added item and rebuilds the
 * list to show, which drops hidden and removed items and any separator before the first shown
 * item. find() looks items up by caption and byId() by command id. menuItemName turns a caption
 * into the name used for callbacks. raiseMenuClick is run against a FakeForm, and the calls,
 * variables and frame labels it records are compared per handler mode.
 */
#include "forms/menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge_fakes.h"
#include "forms/form_events.h"

namespace {

using namespace tarn;
using tarn::testing::FakeForm;

// The captions a rebuild shows, in order.
std::vector<std::u16string> shownCaptions(const MenuTable& table)
{
    // Walks shown() in its order and copies each caption; separators come out as "---", the
    // caption every separator is stored with.
    std::vector<std::u16string> captions;
    for (const MenuItem* item : table.shown())
        captions.push_back(item->caption);
    return captions;
}

TEST(MenuTable, RebuildShowsVisibleItemsWithoutLeadingSeparators)
{
    // Only the addresses matter: they are stored as parentMenu and compared, and the values are
    // never read.
    int file = 0, edit = 0; // two popup lists, told apart by address
    MenuTable bar(MenuKind::Main);
    bar.add(u"", &file, 0, true); // before any item: not shown
    bar.add(u"Open", &file, 1);
    bar.add(u"", &file, 2, true);
    bar.add(u"Hidden", &file, 3).visible = false;
    bar.add(u"Gone", &edit, 4).removed = true;
    // The leading-separator rule runs over the whole walk, not per popup list. This separator
    // stays because Open was shown earlier, though Gone in its own list was dropped. Two
    // separators in a row are both kept, which gives Open, ---, ---, Paste.
    bar.add(u"", &edit, 5, true); // first in its list, but an item came before in the walk
    bar.add(u"Paste", &edit, 6);
    EXPECT_EQ(shownCaptions(bar), (std::vector<std::u16string> {u"Open", u"---", u"---", u"Paste"}));
    // Index 3 is Paste, so each shown item still carries the popup it was added under.
    EXPECT_EQ(bar.shown()[3]->parentMenu, &edit);

    MenuTable tray(MenuKind::Tray);
    // A table holding nothing but separators shows nothing at all, and a null parent is accepted.
    tray.add(u"", nullptr, 10, true);
    tray.add(u"", nullptr, 11, true);
    EXPECT_TRUE(tray.shown().empty());
}

TEST(MenuTable, ACaptionNamesItsNewestItem)
{
    MenuTable bar(MenuKind::Main);
    const MenuItem& first = bar.add(u"Save", nullptr, 0);
    EXPECT_EQ(first.enableState, kMenuGrayed); // grayed until enabled
    // A second item with the same caption does not replace the first: both stay shown, and find()
    // returns the newer one, with command id 1.
    bar.add(u"Save", nullptr, 1);
    ASSERT_NE(bar.find(u"Save"), nullptr);
    EXPECT_EQ(bar.find(u"Save")->commandId, 1);
    bar.find(u"Save")->checkState = kMenuChecked;
    EXPECT_EQ(bar.byId(0)->checkState, 1u); // the older one is untouched, and still shown
    EXPECT_EQ(shownCaptions(bar).size(), 2u);
    EXPECT_EQ(bar.find(u"Missing"), nullptr);
    EXPECT_EQ(bar.byId(7), nullptr);
    // A separator ignores the caption passed in and is stored as "---", so find("---") reaches it.
    EXPECT_EQ(bar.add(u"ignored", nullptr, 2, true).caption, u"---");
    EXPECT_EQ(bar.find(u"---")->commandId, 2);
}

TEST(MenuTable, ThousandsOfItemsKeepTheirOrder)
{
    MenuTable context(MenuKind::Context);
    // Ids go in from 4999 down to 0, yet shown() comes out ascending by command id, so it orders
    // by id, not by insertion. Captions repeat every 26 ids, so duplicate captions do not merge
    // entries.
    for (int32_t id = 4999; id >= 0; --id)
        context.add(u"item " + std::u16string(1, char16_t(u'a' + id % 26)), nullptr, id);
    const std::vector<const MenuItem*> shown = context.shown();
    ASSERT_EQ(shown.size(), 5000u);
    for (size_t i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i]->commandId, int32_t(i));
}

TEST(MenuItemName, ReplacesThePunctuationOfCallbackNames)
{
    // Spaces, dots, '&', brackets, braces, commas and quotes each become one '_', so the length is
    // kept; letters, digits, '-' and '_' pass through.
    EXPECT_EQ(menuItemName(u"Save As..."), u"Save_As___");
    EXPECT_EQ(menuItemName(u"&Open (recent), \"x\" {y}"), u"_Open__recent____x___y_");
    EXPECT_EQ(menuItemName(u"Plain-name_1"), u"Plain-name_1");
}

// The event record first, then the handler mode's action.
TEST(MenuClicks, RaiseTheRecordThenTheHandlerModesAction)
{
    struct Case {
        const char* what;
        MenuKind kind;
        std::u16string mode;
        std::vector<std::pair<std::u16string, std::u16string>> calls;
        std::vector<std::pair<std::u16string, std::u16string>> variables;
        std::vector<std::u16string> labels;
    };
    const std::u16string record = u"!}}v{}!!}}v{}!status<{z}>true";
    // The event name is prefixed by kind (MenuClick, ContextMenuClick, TrayMenuClick) with a
    // matching Menu.<kind> field, then the shared record. "function" calls onMenuClick_<name>,
    // "variable" sets menu_<name> to true, and "frame" goes to the label <name>. Modes are matched
    // case-sensitively.
    const Case cases[] = {
        {"menu bar, function",
         MenuKind::Main,
         u"function",
         {{u"ovk.__dispatchEvent", u"MenuClick_Save_As___!}}v{}!Menu.Main" + record},
          {u"onMenuClick_Save_As___", u"true"}},
         {},
         {}},
        {"context menu, variable",
         MenuKind::Context,
         u"variable",
         {{u"ovk.__dispatchEvent", u"ContextMenuClick_Save_As___!}}v{}!Menu.Context" + record}},
         {{u"menu_Save_As___", u"true"}},
         {}},
        {"tray menu, frame",
         MenuKind::Tray,
         u"frame",
         {{u"ovk.__dispatchEvent", u"TrayMenuClick_Save_As___!}}v{}!Menu.Tray" + record}},
         {},
         {u"Save_As___"}},
        {"an unknown mode: the record only",
         MenuKind::Main,
         u"Function",
         {{u"ovk.__dispatchEvent", u"MenuClick_Save_As___!}}v{}!Menu.Main" + record}},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeForm form(u"main");
        // A fresh FakeForm per case, so each comparison sees only this click's effects.
        raiseMenuClick(form, c.kind, u"Save As...", c.mode);
        EXPECT_EQ(form.callVariables, c.calls);
        EXPECT_EQ(form.variablesSet, c.variables);
        EXPECT_EQ(form.labels, c.labels);
    }
}

} // namespace
