/*
 * Checks the two calls each raise function makes on a form: first the named callback, then
 * ovk.__dispatchEvent with the event record. FakeForm keeps each call as a name and argument-text
 * pair in callVariables, in call order, so each case compares the whole list at once. A last test
 * checks droppedFilesArray, which turns a joined list of dropped paths into the array text used in
 * the drag-drop record.
 */
#include "forms/form_events.h"

#include <gtest/gtest.h>

#include <functional>

#include "bridge_fakes.h"

namespace {

using namespace tarn;
using tarn::testing::FakeForm;
using Calls = std::vector<std::pair<std::u16string, std::u16string>>;

// What reaches an ActionScript 2 movie: the callback's name with its
// arguments joined by "!}}v{}!", then the dispatcher with the event text's
// four parts joined the same way.
TEST(FormEvents, RaiseTheCallbackThenTheEventRecord)
{
    // The order is client width, client height, width, height, as the resize callback's arguments
    // show.
    const FormSizes sizes {240, 160, 250, 190};
    struct Case {
        const char* what;
        std::function<void(FormBase&)> raise;
        Calls expected;
    };
    // In every record the event name comes first, then "Application", then an empty part. The last
    // part is status<{z}>value, or named fields joined by <{!z!}>, each field's name and value
    // split by <{z}>.
    const Case cases[] = {
        {"focus gained",
         [](FormBase& f) { raiseFocusChange(f, true); },
         {{u"onFormChangeFocus", u"main!}}v{}!true"},
          {u"ovk.__dispatchEvent", u"FormChangeFocus!}}v{}!Application!}}v{}!!}}v{}!status<{z}>true"}}},
        {"focus lost",
         [](FormBase& f) { raiseFocusChange(f, false); },
         {{u"onFormChangeFocus", u"main!}}v{}!false"},
          {u"ovk.__dispatchEvent", u"FormChangeFocus!}}v{}!Application!}}v{}!!}}v{}!status<{z}>false"}}},
        {"exit",
         [](FormBase& f) { raiseAppExit(f); },
         {{u"onAppExit", u"true"},
          {u"ovk.__dispatchEvent", u"AppExit!}}v{}!Application!}}v{}!!}}v{}!status<{z}>true"}}},
        {"close",
         [](FormBase& f) { raiseFormClose(f); },
         {{u"onFormClose", u"true"},
          {u"ovk.__dispatchEvent", u"FormClose!}}v{}!Application!}}v{}!!}}v{}!status<{z}>true"}}},
        {"resize",
         [&](FormBase& f) { raiseSizeEvent(f, SizeEvent::Resize, sizes); },
         {{u"onFormResize", u"main!}}v{}!240!}}v{}!160!}}v{}!250!}}v{}!190"},
          {u"ovk.__dispatchEvent", u"FormResize!}}v{}!Application!}}v{}!!}}v{}!formname<{z}>main<{!z!}>clientWidth<{z}>"
                                   u"240<{!z!}>clientHeight<{z}>160<{!z!}>width<{z}>250<{!z!}>height<{z}>190"}}},
        {"minimize",
         [&](FormBase& f) {
             // A minimized form reports a 0 x 0 client area next to its 160 x 24 outer size, and
             // both go through unchanged.
             raiseSizeEvent(f, SizeEvent::Minimize, {0, 0, 160, 24});
         },
         {{u"onFormMinimize", u"main!}}v{}!0!}}v{}!0!}}v{}!160!}}v{}!24"},
          {u"ovk.__dispatchEvent", u"FormMinimize!}}v{}!Application!}}v{}!!}}v{}!formname<{z}>main<{!z!}>"
                                   u"clientWidth<{z}>0<{!z!}>clientHeight<{z}>0<{!z!}>"
                                   u"width<{z}>160<{!z!}>height<{z}>24"}}},
        {"application minimized",
         [](FormBase& f) { raiseAppMinimize(f); },
         {{u"onAppMinimize", u"true"},
          {u"ovk.__dispatchEvent", u"AppMinimize!}}v{}!Application!}}v{}!!}}v{}!status<{z}>true"}}},
        {"application restored",
         [](FormBase& f) { raiseAppRestore(f); },
         {{u"onAppRestore", u"true"},
          {u"ovk.__dispatchEvent", u"AppRestore!}}v{}!Application!}}v{}!!}}v{}!status<{z}>true"}}},
        {"splash closed",
         [](FormBase& f) { raiseSplashClosed(f); },
         {{u"onSplashClosed", u""},
          {u"ovk.__dispatchEvent", u"SplashClosed!}}v{}!Application!}}v{}!!}}v{}!status<{z}>true"}}},
        {"moved off screen",
         [](FormBase& f) { raiseReposition(f, -5, 30); },
         {{u"onFormReposition", u"main!}}v{}!-5!}}v{}!30"},
          {u"ovk.__dispatchEvent",
           u"FormReposition!}}v{}!Application!}}v{}!!}}v{}!formname<{z}>main<{!z!}>x<{z}>-5<{!z!}>y<{z}>30"}}},
        {"application loses focus",
         [](FormBase& f) { raiseAppFocusChange(f, false); },
         {{u"onAppChangeFocus", u"false"},
          {u"ovk.__dispatchEvent", u"AppChangeFocus!}}v{}!Application!}}v{}!!}}v{}!status<{z}>false"}}},
        {"bottom edge",
         [](FormBase& f) { raiseEdgeHit(f, EdgeHit::Bottom); },
         {{u"onBottomHit", u"0!}}v{}!1"},
          {u"ovk.__dispatchEvent", u"BottomHit!}}v{}!Application!}}v{}!!}}v{}!status<{z}>true"}}},
        {"two files dropped",
         [](FormBase& f) {
             // The callback gets the paths joined by |. The record gets them as a quoted array
             // with each backslash doubled, and the space in "b c.txt" stays as it is.
             raiseDragDrop(f, {u"C:\\a.txt", u"C:\\b c.txt"});
         },
         {{u"onDragDrop", u"C:\\a.txt|C:\\b c.txt"},
          {u"ovk.__dispatchEvent",
           u"DragDrop!}}v{}!Application!}}v{}!!}}v{}!files<{z}>[\"C:\\\\a.txt\",\"C:\\\\b c.txt\"]"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh form, so calls recorded for one case never reach the next.
        FakeForm form(u"main");
        c.raise(form);
        EXPECT_EQ(form.callVariables, c.expected);
    }
}

TEST(DroppedFilesArray, QuotesEachPath)
{
    struct Case {
        std::u16string joined, expected;
    };
    // The joined text is split on |, and empty text gives []. A quote inside a path becomes @q@,
    // while quotes around a whole path are dropped, as the fourth case shows.
    const Case cases[] = {
        {u"", u"[]"},
        {u"C:\\x", u"[\"C:\\\\x\"]"},
        {u"a\"b|c", u"[\"a@q@b\",\"c\"]"},
        {u"\"C:\\q.txt\"", u"[\"C:\\\\q.txt\"]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(droppedFilesArray(c.joined), c.expected);
}

} // namespace
