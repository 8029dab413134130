// Forms with real windows and the stand-in control: the window styles a
// definition gives, the form's operations as Windows then reports the
// window, closing and hiding, the fades, dragging, and the events that reach
// the movie.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "forms/form_styles.h"
#include "forms/win32/form.h"
#include "player/win32/host_fixture.h"

namespace {

using namespace tarn;
using namespace tarn::test;

// Every test starts from this definition and changes only the fields it is about. It describes a
// visible standard form with a 240 by 160 client area at 40,50 and full alpha, where Escape and
// Alt+F4 both close. Its movie has two frames, and the second is named "second" so that gotoLabel
// has a label to reach.
FormDefinition plainDefinition()
{
    FormDefinition form;
    form.name = u"main";
    form.title = u"Form under test";
    form.width = 240;
    form.height = 160;
    form.x = 40;
    form.y = 50;
    form.visible = true;
    form.hideTitleBar = false;
    form.closeBox = true;
    form.alpha = 255;
    form.escapeCloses = true;
    form.altF4Closes = true;
    // All three button modes start at 0; the drag test sets left to 2 and right to 1.
    form.leftButtonMode = form.middleButtonMode = form.rightButtonMode = 0;
    form.setPlainMovie(movieBytes("version 10\nsize 240 160\nframe\nscript stop\nframe second\n"));
    return form;
}

// Gives screen coordinates of the outer frame. If the call fails, the zeroed rectangle comes back,
// because the result of GetWindowRect is not checked.
RECT rectOf(HWND window)
{
    RECT r {};
    ::GetWindowRect(window, &r);
    return r;
}

// A client rectangle always has left and top at 0, so right and bottom are the width and height.
SIZE clientOf(HWND window)
{
    RECT r {};
    ::GetClientRect(window, &r);
    return {r.right, r.bottom};
}

// If the window is not layered or has no alpha set, the expectation fails without stopping the
// test and 0 is returned.
BYTE layeredAlpha(HWND window)
{
    BYTE alpha = 0;
    DWORD flags = 0;
    EXPECT_TRUE(::GetLayeredWindowAttributes(window, nullptr, &alpha, &flags));
    return alpha;
}

// Tests share state only through the statics that TearDown resets; each test gets a fresh fixture,
// transcript and library.
class FormWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The form's window class is registered again before every test, with the current module
        // as instance.
        registerFormWindowClass(::GetModuleHandleW(nullptr));
        library = player::PlayerLibrary::fromMemory(standinBytes().data(), standinBytes().size());
        ASSERT_NE(library, nullptr);
    }
    // The application pointer is static on Form, so a ModalApplication installed by one test is
    // cleared before the next.
    void TearDown() override { Form::setApplication(nullptr); }

    // Index 0 is treated as the main form throughout these tests. A failed create is only an
    // EXPECT, so the form still comes back and a caller's ASSERT on window() stops the test.
    std::unique_ptr<Form> open(const FormDefinition& d, int32_t index = 0, HWND owner = nullptr)
    {
        auto form = std::make_unique<Form>(index, owner, ::GetModuleHandleW(nullptr), 0, *library);
        EXPECT_TRUE(form->create(d, u"", u""));
        return form;
    }

    // The callbacks called in the movie since the last look, in order (the
    // dispatcher's records left out).
    std::vector<std::string> callbacks()
    {
        std::vector<std::string> out;
        const std::string prefix = "set-variable\tname=ovk.__callFunction\tvalue=";
        const std::vector<std::string> lines = transcript.ofKind("set-variable");
        for (size_t i = seen; i < lines.size(); ++i) {
            // rfind with a start position of 0 is a starts-with test: it matches only at the
            // beginning.
            if (lines[i].rfind(prefix, 0) != 0)
                continue;
            const std::string value = lines[i].substr(prefix.size());
            const std::string name = value.substr(0, value.find("!}}v{}!"));
            if (name != "ovk.__dispatchEvent")
                out.push_back(name);
        }
        // seen counts set-variable lines, not all transcript lines. Calling callbacks() and
        // dropping the result therefore marks everything so far as already looked at.
        seen = lines.size();
        return out;
    }

    Transcript transcript;
    std::unique_ptr<player::PlayerLibrary> library;
    size_t seen = 0;
};

// The window's style bits that the form decides, for each border style and
// window mode; the client area is the definition's size in every case.
TEST_F(FormWindowTest, TheDefinitionGivesTheWindowItsStyles)
{
    // Only the bits the form decides are compared, so bits Windows adds on its own, such as
    // WS_VISIBLE, do not matter. WS_CAPTION is WS_BORDER plus WS_DLGFRAME, so the dialog case
    // without a title bar shows the frame bit with no border bit.
    constexpr DWORD kStyleMask = WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                                 WS_DLGFRAME | WS_CLIPCHILDREN;
    constexpr DWORD kExMask = WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_TOPMOST;
    struct Case {
        const char* what;
        std::function<void(FormDefinition&)> change;
        DWORD style, exStyle;
    };
    // The style numbers follow the case names: 1 is sizeable, 2 is tool, 4 is dialog and 5 is
    // noborder. Style 0 from the plain definition gives the standard caption and system menu.
    const Case cases[] = {
        {"standard", [](FormDefinition&) {}, WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, 0},
        {"sizeable with both boxes",
         [](FormDefinition& d) {
             d.style = 1;
             d.minimizeBox = d.maximizeBox = true;
         },
         WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN, 0},
        {"tool", [](FormDefinition& d) { d.style = 2; }, WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW},
        {"noborder", [](FormDefinition& d) { d.style = 5; }, WS_POPUP | WS_SYSMENU | WS_CLIPCHILDREN, 0},
        {"dialog without title bar",
         [](FormDefinition& d) {
             d.style = 4;
             d.hideTitleBar = true;
         },
         WS_POPUP | WS_DLGFRAME | WS_CLIPCHILDREN, 0},
        {"alpha window", [](FormDefinition& d) { d.windowMode = 1; }, WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
         WS_EX_LAYERED},
        {"always on top", [](FormDefinition& d) { d.alwaysOnTop = true; }, WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
         WS_EX_TOPMOST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormDefinition d = plainDefinition();
        c.change(d);
        auto form = open(d);
        HWND w = form->window();
        ASSERT_TRUE(w);
        // On a failure, the full style is printed in hex so bits outside the mask can be seen as
        // well.
        EXPECT_EQ(DWORD(::GetWindowLongW(w, GWL_STYLE)) & kStyleMask, c.style)
            << std::hex << ::GetWindowLongW(w, GWL_STYLE);
        EXPECT_EQ(DWORD(::GetWindowLongW(w, GWL_EXSTYLE)) & kExMask, c.exStyle)
            << std::hex << ::GetWindowLongW(w, GWL_EXSTYLE);
        // The client area stays 240 by 160 whatever frame the style adds around it.
        EXPECT_EQ(clientOf(w).cx, 240);
        EXPECT_EQ(clientOf(w).cy, 160);
        EXPECT_TRUE(::IsWindowVisible(w));
        EXPECT_EQ(form->isAlwaysOnTop(), d.alwaysOnTop);
    }
}

TEST_F(FormWindowTest, StartsHiddenMaximizedOrMinimizedAsDefined)
{
    struct Case {
        const char* what;
        bool visible;
        int32_t startState;
        const char16_t* state;
    };
    // startState 1 gives "min" and 2 gives "max". A hidden form with startState 0 reports "nor".
    const Case cases[] = {
        {"hidden", false, 0, u"nor"},
        {"maximized", true, 2, u"max"},
        {"minimized", true, 1, u"min"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormDefinition d = plainDefinition();
        d.visible = c.visible;
        d.startState = c.startState;
        // Both boxes are switched on for every case, the hidden one included.
        d.maximizeBox = d.minimizeBox = true;
        auto form = open(d);
        EXPECT_EQ(::IsWindowVisible(form->window()) != FALSE, c.visible);
        EXPECT_EQ(form->windowState(), c.state);
    }
}

// A fixed-size movie sits centred in the client area at its own size.
TEST_F(FormWindowTest, AFixedSizeMovieIsCentred)
{
    FormDefinition d = plainDefinition();
    d.fixedMovieSize = true;
    d.fixedMovieWidth = 100;
    d.fixedMovieHeight = 60;
    auto form = open(d);
    // Mapping the player's client origin into the form's client coordinates gives where the player
    // sits inside the form.
    POINT corner {0, 0};
    ::MapWindowPoints(form->playerWindow(), form->window(), &corner, 1);
    // The expected corner comes from centring: (240 - 100) / 2 = 70 and (160 - 60) / 2 = 50.
    EXPECT_EQ(corner.x, 70);
    EXPECT_EQ(corner.y, 50);
    EXPECT_EQ(clientOf(form->playerWindow()).cx, 100);
    EXPECT_EQ(clientOf(form->playerWindow()).cy, 60);
}

TEST_F(FormWindowTest, AlphaIsClampedAndReadBack)
{
    FormDefinition d = plainDefinition();
    d.windowMode = 1;
    d.alpha = 200;
    auto form = open(d);
    EXPECT_EQ(layeredAlpha(form->window()), 200);
    struct Case {
        const char16_t* text;
        int32_t applied;
    };
    // setAlpha takes text. Above 255 is clamped to 255, a negative value to 0, and text that is
    // not a number gives 0. getAlpha reports the same applied value.
    for (const Case c : {Case {u"128", 128}, Case {u"300", 255}, Case {u"-5", 0}, Case {u"x", 0}}) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
        form->setAlpha(c.text);
        EXPECT_EQ(layeredAlpha(form->window()), c.applied);
        EXPECT_EQ(form->getAlpha(), c.applied);
    }
}

// An ordinary form becomes layered the first time it is given an alpha.
TEST_F(FormWindowTest, AnOrdinaryFormTurnsLayeredForAlpha)
{
    auto form = open(plainDefinition());
    // An ordinary form reports 255 while it is still not layered.
    EXPECT_FALSE(::GetWindowLongW(form->window(), GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_EQ(form->getAlpha(), 255);
    form->setAlpha(u"90");
    EXPECT_TRUE(::GetWindowLongW(form->window(), GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_EQ(layeredAlpha(form->window()), 90);
}

TEST_F(FormWindowTest, PositionSizeAndTitleOperations)
{
    auto form = open(plainDefinition());
    HWND w = form->window();
    const RECT before = rectOf(w);
    // x() and width() describe the outer window rectangle, not the client area.
    EXPECT_EQ(form->x(), before.left);
    EXPECT_EQ(form->width(), before.right - before.left);
    form->setX(u"70");
    form->setY(u"80");
    // The sizes set here are the outer size, so the frame is counted within 300 by 220.
    form->setWidth(u"300");
    form->setHeight(u"220");
    const RECT after = rectOf(w);
    EXPECT_EQ(after.left, 70);
    EXPECT_EQ(after.top, 80);
    EXPECT_EQ(after.right - after.left, 300);
    EXPECT_EQ(after.bottom - after.top, 220);
    // The player's width is compared to the form's new client width, so a resize must carry on to
    // the player.
    EXPECT_EQ(clientOf(form->playerWindow()).cx, clientOf(w).cx) << "the player follows";

    EXPECT_EQ(form->getTitle(), u"Form under test");
    // The title goes through UTF-16 unchanged; 32 wide characters leave room for it and the
    // terminator.
    form->setTitle(u"Caf\u00e9 \u2603");
    wchar_t text[32] = {};
    ::GetWindowTextW(w, text, 32);
    EXPECT_STREQ(text, L"Caf\u00e9 \u2603");
    EXPECT_EQ(form->getTitle(), u"Caf\u00e9 \u2603");
    // getTitle reports the current window text, while titleText keeps the definition's title.
    EXPECT_EQ(form->titleText(), u"Form under test") << "the definition's title stays";
}

// The limits hold for the movie's sizes and for the frame's tracking size;
// with limits that cross, the maximum wins.
TEST_F(FormWindowTest, SizeLimitsHoldTheWindow)
{
    FormDefinition d = plainDefinition();
    // Style 1 gives a sizing frame, so Windows asks the window for WM_GETMINMAXINFO tracking
    // sizes.
    d.style = 1;
    auto form = open(d);
    HWND w = form->window();
    // The argument order, as the checks below show, is max width, max height, min width, min
    // height.
    form->setSizeLimits(u"800", u"600", u"200", u"100");
    MINMAXINFO info {};
    ::SendMessageW(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 200);
    EXPECT_EQ(info.ptMinTrackSize.y, 100);
    EXPECT_EQ(info.ptMaxTrackSize.x, 800);
    EXPECT_EQ(info.ptMaxTrackSize.y, 600);
    struct Case {
        const char16_t *width, *height;
        int32_t expectedWidth, expectedHeight;
    };
    // The three cases are 1000x700 clamped down to 800x600, 50x20 raised to 200x100, and 300x250
    // already inside the limits.
    for (const Case c :
         {Case {u"1000", u"700", 800, 600}, Case {u"50", u"20", 200, 100}, Case {u"300", u"250", 300, 250}}) {
        form->setWidth(c.width);
        form->setHeight(c.height);
        EXPECT_EQ(form->width(), c.expectedWidth);
        EXPECT_EQ(form->height(), c.expectedHeight);
    }

    // A popup without a sizing frame gets no clamping from Windows, only the
    // form's own.
    d.style = 5;
    // The popup is opened at index 1 while the first form is still alive at index 0.
    auto popup = open(d, 1);
    // These limits cross, with max 100 below min 300, so a width of 200 ends as 100 because the
    // maximum wins.
    popup->setSizeLimits(u"100", u"100", u"300", u"300");
    popup->setWidth(u"200");
    EXPECT_EQ(popup->width(), 100);
}

TEST_F(FormWindowTest, VisibilityOperations)
{
    auto form = open(plainDefinition());
    HWND w = form->window(), p = form->playerWindow();
    form->setVisible(u"false");
    EXPECT_FALSE(::IsWindowVisible(w));
    // The player's own style bit is read because IsWindowVisible on a child is false whenever its
    // parent is hidden. Only the bit shows that the player itself was hidden.
    EXPECT_FALSE(::GetWindowLongW(p, GWL_STYLE) & WS_VISIBLE);
    EXPECT_FALSE(form->isVisible());
    // "no" is not taken as false: the form is shown again.
    form->setVisible(u"no");
    EXPECT_TRUE(::IsWindowVisible(w));
    EXPECT_TRUE(::IsWindowVisible(p));
    EXPECT_TRUE(form->isVisible());
    ::EnableWindow(w, FALSE);
    form->show();
    EXPECT_TRUE(::IsWindowEnabled(w)) << "show enables the window";
}

TEST_F(FormWindowTest, WindowStateFollowsMaximizeMinimizeAndRestore)
{
    FormDefinition d = plainDefinition();
    // A sizeable style with both boxes lets maximize and minimize act on the window.
    d.style = 1;
    d.minimizeBox = d.maximizeBox = true;
    auto form = open(d);
    EXPECT_EQ(form->windowState(), u"nor");
    form->maximize();
    EXPECT_EQ(form->windowState(), u"max");
    form->restore();
    EXPECT_EQ(form->windowState(), u"nor");
    form->minimize();
    EXPECT_EQ(form->windowState(), u"min");
}

TEST_F(FormWindowTest, BoxesAndTitleBarCanBeSwitched)
{
    auto form = open(plainDefinition());
    HWND w = form->window();
    form->setMaximizeBox(true);
    form->setMinimizeBox(true);
    EXPECT_EQ(::GetWindowLongW(w, GWL_STYLE) & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX), WS_MAXIMIZEBOX | WS_MINIMIZEBOX);
    form->setSystemMenu(false);
    EXPECT_FALSE(::GetWindowLongW(w, GWL_STYLE) & WS_SYSMENU);
    form->setNoTitleBar(u"true");
    // After the title bar is removed, the test only requires that the two caption bits are no
    // longer both set.
    EXPECT_NE(::GetWindowLongW(w, GWL_STYLE) & WS_CAPTION, WS_CAPTION);
    form->setNoTitleBar(u"false");
    EXPECT_EQ(::GetWindowLongW(w, GWL_STYLE) & WS_CAPTION, WS_CAPTION);
}

// What closing does, by who closes and how. The window is never destroyed.
TEST_F(FormWindowTest, ClosingAndHiding)
{
    // The fields closed, visible, player and registered are checked against closed(), window
    // visibility, whether the player window still exists, and whether the bridge still finds the
    // form by its index.
    struct Case {
        const char* what;
        int32_t index;
        bool escapeCloses, altF4Closes;
        std::function<void(Form&)> act;
        bool closed, visible, player, registered;
    };
    // Builds an action that sends message m with lParam 0. SendMessageW returns only after the
    // form has handled it, so the effects can be checked right away.
    auto message = [](UINT m, WPARAM wp) { return [=](Form& f) { ::SendMessageW(f.window(), m, wp, 0); }; };
    // The main form's close box, Escape and Alt+F4 close and hide it. On a child, the close box,
    // Escape and hideOrClose() only hide it. Alt+F4 and close() on a child also destroy its player
    // and unregister it, yet closed() stays false.
    const Case cases[] = {
        {"main form's close box", 0, true, true, message(WM_CLOSE, 0), true, false, true, true},
        {"child form's close box", 1, true, true, message(WM_CLOSE, 0), false, false, true, true},
        {"Escape on a child", 1, true, true, message(WM_KEYDOWN, VK_ESCAPE), false, false, true, true},
        {"Escape on the main form", 0, true, true, message(WM_KEYDOWN, VK_ESCAPE), true, false, true, true},
        {"Escape when it does not close", 0, false, true, message(WM_KEYDOWN, VK_ESCAPE), false, true, true, true},
        {"Alt+F4 on the main form", 0, true, true, message(WM_SYSKEYDOWN, VK_F4), true, false, true, true},
        {"Alt+F4 on a child closes it", 1, true, true, message(WM_SYSKEYDOWN, VK_F4), false, false, false, false},
        {"Alt+F4 when it does not close", 0, true, false, message(WM_SYSKEYDOWN, VK_F4), false, true, true, true},
        {"close() on a child", 1, true, true, [](Form& f) { f.close(); }, false, false, false, false},
        {"hideOrClose() on a child", 1, true, true, [](Form& f) { f.hideOrClose(); }, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormDefinition d = plainDefinition();
        d.escapeCloses = c.escapeCloses;
        d.altF4Closes = c.altF4Closes;
        auto form = open(d, c.index);
        // The handle is kept before acting so the old player window can still be checked once
        // playerWindow() returns null.
        HWND player = form->playerWindow();
        c.act(*form);
        EXPECT_EQ(form->closed(), c.closed);
        // The window itself survives every case.
        EXPECT_TRUE(::IsWindow(form->window()));
        EXPECT_EQ(::IsWindowVisible(form->window()) != FALSE, c.visible);
        EXPECT_EQ(form->playerWindow() != nullptr, c.player);
        EXPECT_EQ(::IsWindow(player) != FALSE, c.player);
        // The form goes out of scope at the end of each pass, before the next case opens the same
        // index.
        EXPECT_EQ(Bridge::instance().findForm(c.index) != nullptr, c.registered);
    }
}

// With close events on, the close box and Alt+F4 only tell the movie.
TEST_F(FormWindowTest, CloseEventsCloseNothing)
{
    struct Case {
        int32_t index;
        std::vector<std::string> closeBox;
    };
    // On the main form the close box raises onAppExit then onFormClose; on a child it raises only
    // onFormClose.
    for (const Case& c : {Case {0, {"onAppExit", "onFormClose"}}, Case {1, {"onFormClose"}}}) {
        SCOPED_TRACE(c.index);
        auto form = open(plainDefinition(), c.index);
        form->enableCloseEvents();
        // This drops the callbacks raised while the form was created and close events were turned
        // on.
        callbacks();
        ::SendMessageW(form->window(), WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_FALSE(form->closed());
        EXPECT_TRUE(::IsWindowVisible(form->window()));
        std::vector<std::string> got = callbacks();
        // Every callback other than the two close names is dropped before comparing.
        got.erase(std::remove_if(got.begin(), got.end(),
                                 [](const std::string& n) { return n != "onAppExit" && n != "onFormClose"; }),
                  got.end());
        EXPECT_EQ(got, c.closeBox);

        ::SendMessageW(form->window(), WM_SYSKEYDOWN, VK_F4, 0);
        // This comparison is not filtered: Alt+F4 must raise exactly onAppExit, on a child as well
        // as the main form.
        EXPECT_EQ(callbacks(), std::vector<std::string> {"onAppExit"});
        // A close that did not come through the system menu closes as usual.
        ::SendMessageW(form->window(), WM_CLOSE, 0, 0);
        EXPECT_FALSE(::IsWindowVisible(form->window()));
    }
}

TEST_F(FormWindowTest, WindowChangesReachTheMovie)
{
    FormDefinition d = plainDefinition();
    d.style = 1;
    d.minimizeBox = d.maximizeBox = true;
    // A sizeable child at index 1 is used, so no application-wide minimize or restore events come
    // into it.
    auto form = open(d, 1);
    HWND w = form->window();
    callbacks();

    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> expected;
    };
    // The cases share one form and run in order, so each one starts from the state the previous
    // one left. Focus moving to the form's own player raises nothing. Resizing raises
    // onFormRestore then onFormResize, and maximize() raises onFormMaximize on both sides of
    // onFormResize.
    const Case cases[] = {
        {"focus", [&] { ::SendMessageW(w, WM_SETFOCUS, 0, 0); }, {"onFormChangeFocus"}},
        {"focus to the player", [&] { ::SendMessageW(w, WM_KILLFOCUS, WPARAM(form->playerWindow()), 0); }, {}},
        {"application focus", [&] { ::SendMessageW(w, WM_ACTIVATEAPP, TRUE, 0); }, {"onAppChangeFocus"}},
        {"resize",
         [&] { ::SetWindowPos(w, nullptr, 0, 0, 300, 260, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE); },
         {"onFormRestore", "onFormResize"}},
        {"maximize()", [&] { form->maximize(); }, {"onFormMaximize", "onFormResize", "onFormMaximize"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        std::vector<std::string> got = callbacks();
        // Moves and edge hits come along with some of these; they are not what
        // is looked at here.
        got.erase(std::remove_if(got.begin(), got.end(),
                                 [](const std::string& n) {
                                     // Any name containing "Hit" is dropped, along with
                                     // onFormReposition.
                                     return n == "onFormReposition" || n.find("Hit") != std::string::npos;
                                 }),
                  got.end());
        EXPECT_EQ(got, c.expected);
    }
}

// minimize() raises onFormMinimize on every form, and onAppMinimize after it
// on the main form only; restore() likewise.
TEST_F(FormWindowTest, OnlyTheMainFormMinimizesAndRestoresTheApplication)
{
    struct Case {
        int32_t index;
        std::vector<std::string> minimized, restored;
    };
    const Case cases[] = {
        {0, {"onFormMinimize", "onAppMinimize"}, {"onFormRestore", "onAppRestore"}},
        {1, {"onFormMinimize"}, {"onFormRestore"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        FormDefinition d = plainDefinition();
        d.minimizeBox = true;
        auto form = open(d, c.index);
        // Keeps only onFormMinimize, onAppMinimize and onAppRestore; it is applied only to what
        // minimize() raises.
        auto named = [&](std::vector<std::string> got) {
            got.erase(std::remove_if(got.begin(), got.end(),
                                     [](const std::string& n) {
                                         return n != "onFormMinimize" && n != "onAppMinimize" && n != "onAppRestore";
                                     }),
                      got.end());
            return got;
        };
        // This drops the callbacks raised by opening the form.
        callbacks();
        form->minimize();
        EXPECT_EQ(named(callbacks()), c.minimized);
        form->restore();
        std::vector<std::string> got = callbacks();
        // restore() raises onFormRestore itself; the WM_SIZE it causes raises
        // another before it.
        ASSERT_FALSE(got.empty());
        std::vector<std::string> tail;
        // The last c.restored.size() names are taken, two for the main form and one for a child,
        // and kept in order by inserting at the front. For the main form, [..., onFormRestore,
        // onFormRestore, onAppRestore] gives [onFormRestore, onAppRestore], and any earlier names
        // are ignored.
        for (auto it = got.rbegin(); it != got.rend() && tail.size() < c.restored.size(); ++it)
            tail.insert(tail.begin(), *it);
        EXPECT_EQ(tail, c.restored);
    }
}

TEST_F(FormWindowTest, TheStatusBarGrowsTheWindowAndKeepsThePlayersArea)
{
    auto form = open(plainDefinition());
    HWND w = form->window();
    const int height = form->height();
    form->setStatusText(u"ignored"); // not shown: nothing happens
    form->showStatusBar();
    // The status bar is found as the form's child with id 100.
    HWND bar = ::GetDlgItem(w, 100);
    ASSERT_TRUE(bar);
    const int barHeight = rectOf(bar).bottom - rectOf(bar).top;
    EXPECT_GT(barHeight, 0);
    // The window grows by exactly the bar's height, so the player keeps its 160 pixel height.
    EXPECT_EQ(form->height(), height + barHeight);
    EXPECT_EQ(clientOf(form->playerWindow()).cy, 160);
    form->setStatusText(u"Ready \u2713");
    wchar_t text[32] = {};
    ::SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, L"Ready \u2713");
    form->showStatusBar();
    EXPECT_EQ(form->height(), height + barHeight) << "showing it twice grows the window once";
    form->hideStatusBar();
    // Hiding the bar destroys the window, not just hides it, and the form shrinks back by the same
    // height.
    EXPECT_FALSE(::IsWindow(bar));
    EXPECT_EQ(form->height(), height);
    EXPECT_EQ(clientOf(form->playerWindow()).cy, 160);
}

TEST_F(FormWindowTest, ControlOperationsReachThePlayer)
{
    auto form = open(plainDefinition());
    form->gotoFrame(u"1");
    form->gotoLabel(u"second");
    form->setVariable(u"greeting", u"h\u00e9llo");
    EXPECT_TRUE(form->setVariableChecked(u"other", u"2"));
    EXPECT_EQ(form->getVariable(u"greeting"), u"h\u00e9llo");
    // A variable the movie does not have reads back as an empty string.
    EXPECT_EQ(form->getVariable(u"missing"), u"");
    EXPECT_TRUE(form->loadMovie(1, u"extra.swf"));
    EXPECT_FALSE(form->loadMovie(-1, u"extra.swf")) << "the control refuses a negative layer";
    EXPECT_TRUE(form->setBaseChecked(u"C:\\base\\"));
    form->setBgColor(u"#336699");
    // Transcript lines are a kind followed by tab-separated key=value pairs. The é in the variable
    // is recorded as UTF-8. Each backslash of the base path appears doubled, and the goto-label
    // line carries target=/. The setVariableChecked call is not looked for here.
    for (const char* line : {"goto-frame\tframe=1", "goto-label\ttarget=/\tlabel=second",
                             "set-variable\tname=greeting\tvalue=h\xc3\xa9llo", "load-movie\tlayer=1\turl=extra.swf",
                             "put\tname=Base\tvalue=C:\\\\base\\\\", "put\tname=BGColor\tvalue=#336699"})
        EXPECT_TRUE(transcript.contains(line)) << line;
}

// A button in drag mode moves the form with the cursor; in ignore mode the
// player never sees it.
TEST_F(FormWindowTest, DragModeButtonsMoveTheForm)
{
    FormDefinition d = plainDefinition();
    // Left mode 2 drags. Right mode 1, as the next section shows, makes the player's
    // WM_RBUTTONDOWN return 0.
    d.leftButtonMode = 2;
    d.rightButtonMode = 1;
    auto form = open(d);
    HWND p = form->playerWindow();
    const RECT start = rectOf(form->window());
    ::SendMessageW(p, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    ::SendMessageW(p, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(25, 17));
    RECT moved = rectOf(form->window());
    // The window moves by the same amount as the mouse: from 10,10 to 25,17 is 15 across and 7
    // down.
    EXPECT_EQ(moved.left - start.left, 15);
    EXPECT_EQ(moved.top - start.top, 7);
    ::SendMessageW(p, WM_LBUTTONUP, 0, MAKELPARAM(25, 17));
    ::SendMessageW(p, WM_MOUSEMOVE, 0, MAKELPARAM(40, 40));
    EXPECT_EQ(rectOf(form->window()).left, moved.left) << "the drag ended with the button";

    EXPECT_EQ(::SendMessageW(p, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5)), 0);
    // The mode can be set at run time by name as well as by number from the definition.
    form->setRightButtonMode(u"drag");
    ::SendMessageW(p, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    ::SendMessageW(p, WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(8, 5));
    // The right-button drag moves from 5,5 to 8,5, so the window goes 3 further right.
    EXPECT_EQ(rectOf(form->window()).left, moved.left + 3) << "the run-time mode applies";
    ::SendMessageW(p, WM_RBUTTONUP, 0, MAKELPARAM(8, 5));
}

TEST_F(FormWindowTest, MovingToAMonitorThatIsNotThereDoesNothing)
{
    auto form = open(plainDefinition());
    const RECT before = rectOf(form->window());
    const int monitors = ::GetSystemMetrics(SM_CMONITORS);
    // '0' + monitors turns the count into one digit; for example, two monitors give "2".
    form->moveToMonitor(std::u16string(1, char16_t(u'0' + monitors)));
    form->moveToMonitor(u"-1");
    form->moveToMonitor(u"0");
    // None of the three monitor values moves the window.
    EXPECT_EQ(rectOf(form->window()).left, before.left);
    EXPECT_EQ(rectOf(form->window()).top, before.top);
}

// The alpha window fades in once its movie is there; the main form's
// fade-out keeps it open until the fade has run, then hides and closes it.
TEST_F(FormWindowTest, FadesInAfterLoadingAndOutBeforeClosing)
{
    FormDefinition d = plainDefinition();
    d.windowMode = 1;
    d.alpha = 30;
    d.fadeIn = 1;
    d.fadeOut = 1;
    auto form = open(d);
    HWND w = form->window();
    // Right after create, the alpha is still below its target of 30, and pumping messages brings
    // it up to 30 within three seconds.
    EXPECT_LT(layeredAlpha(w), 30);
    EXPECT_TRUE(pumpUntil([&] { return layeredAlpha(w) == 30; }, 3000)) << int(layeredAlpha(w));

    ::SendMessageW(w, WM_CLOSE, 0, 0);
    // WM_CLOSE on an alpha window with a fade-out starts the fade. The form stays open and visible
    // until it has run.
    EXPECT_FALSE(form->closed()) << "closed only once faded";
    EXPECT_TRUE(::IsWindowVisible(w));
    EXPECT_TRUE(pumpUntil([&] { return form->closed(); }, 3000));
    EXPECT_FALSE(::IsWindowVisible(w));
    // Once hidden, the window is put back at the definition's alpha.
    EXPECT_EQ(layeredAlpha(w), 30) << "ready to show again at full alpha";
}

// The application's loop waits in GetMessageW and looks at the closed flag
// after each message: the end of a fade-out must wake it.
TEST_F(FormWindowTest, TheEndOfAFadeOutWakesTheMessageLoop)
{
    FormDefinition d = plainDefinition();
    d.windowMode = 1;
    d.alpha = 20;
    d.fadeOut = 1;
    auto form = open(d);
    // Messages are pumped for 100 ms before close() starts the fade-out.
    pumpFor(100);
    form->close();
    // A thread timer with no window is identified by the id SetTimer returns. It ends the loop
    // after five seconds if the fade-out never wakes it.
    const UINT_PTR safety = ::SetTimer(nullptr, 0, 5000, nullptr);
    const DWORD start = ::GetTickCount();
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0)) {
        ::DispatchMessageW(&msg);
        // closed() is looked at only after a message has been dispatched, so the end of the fade
        // must cause a message of its own.
        if (form->closed() || (msg.message == WM_TIMER && msg.wParam == safety))
            break;
    }
    ::KillTimer(nullptr, safety);
    EXPECT_TRUE(form->closed());
    // Unsigned subtraction of tick counts still gives the elapsed time if the counter wraps.
    EXPECT_LT(::GetTickCount() - start, 2000u);
}

// Fades belong to alpha and transparent windows only.
TEST_F(FormWindowTest, AnOrdinaryFormIgnoresItsFades)
{
    FormDefinition d = plainDefinition();
    d.fadeIn = 1;
    d.fadeOut = 1;
    auto form = open(d);
    ::SendMessageW(form->window(), WM_CLOSE, 0, 0);
    // The form closes during the WM_CLOSE itself, with no pumping, because the ordinary window
    // mode has no fades.
    EXPECT_TRUE(form->closed());
}

// A fake application: it reports exactly the windows it is given as form windows, records that
// clearModalResult was called, and returns a fixed result.
class ModalApplication final : public FormApplication {
public:
    std::vector<HWND> windows;
    std::u16string result;
    bool cleared = false;
    std::vector<HWND> formWindows() const override { return windows; }
    void clearModalResult() override { cleared = true; }
    std::u16string modalResult() const override { return result; }
};

// A thread timer's callback gets no context beyond its id, so the modal test passes its state
// through these globals.
Form* g_modalForm = nullptr;
HWND g_enabledWindow = nullptr;
bool g_othersDisabledMeanwhile = false;

// Runs inside showModal's message loop. It kills its own timer so it fires only once, records
// whether the enabled window was disabled while the form was modal, and then hides the form, which
// ends showModal.
void CALLBACK hideModalForm(HWND, UINT, UINT_PTR id, DWORD)
{
    ::KillTimer(nullptr, id);
    g_othersDisabledMeanwhile = !::IsWindowEnabled(g_enabledWindow);
    g_modalForm->hideWindows();
}

TEST_F(FormWindowTest, ShowModalRunsUntilTheFormHidesAndRestoresTheOthers)
{
    auto form = open(plainDefinition(), 1);
    const tarn::win::WindowHandle enabledWindow(
        ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
    const tarn::win::WindowHandle disabledWindow(
        ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_DISABLED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
    const HWND enabled = enabledWindow.get(), disabled = disabledWindow.get();
    ModalApplication app;
    // The list includes the form's own window, which must come out of the modal run enabled.
    app.windows = {enabled, disabled, form->window()};
    // The result is returned word for word, quotes included.
    app.result = u"\"ok\"";
    Form::setApplication(&app);
    // The form is hidden before showModal so that showModal itself has to show it.
    form->hideWindows();

    g_othersDisabledMeanwhile = false;
    g_modalForm = form.get();
    g_enabledWindow = enabled;
    // A return of 0 means no timer was made; showModal would then never end, so the test stops
    // here instead.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, hideModalForm);
    ASSERT_NE(timer, 0u);
    EXPECT_EQ(form->showModal(), u"\"ok\"");
    // showModal clears the previous result before it runs.
    EXPECT_TRUE(app.cleared);
    EXPECT_TRUE(g_othersDisabledMeanwhile);
    EXPECT_FALSE(::IsWindowVisible(form->window()));
    EXPECT_TRUE(::IsWindowEnabled(enabled));
    // Only windows that were enabled before the modal run are enabled again.
    EXPECT_FALSE(::IsWindowEnabled(disabled)) << "a window disabled before stays disabled";
    EXPECT_TRUE(::IsWindowEnabled(form->window()));
}

// A transparent form's window only holds its place: it is layered at alpha
// 0, and the player is a layered popup beside it that takes the alpha.
TEST_F(FormWindowTest, ATransparentFormPutsThePlayerBesideItsWindow)
{
    // Without transparent player support, the test is skipped rather than failed.
    if (!PlayerHost_IsTransparentAvailable())
        GTEST_SKIP() << "transparent players are not available here";
    FormDefinition d = plainDefinition();
    // Window mode 3 makes the form transparent.
    d.windowMode = 3;
    d.alpha = 180;
    auto form = open(d);
    HWND w = form->window(), p = form->playerWindow();
    ASSERT_TRUE(p);
    EXPECT_TRUE(form->transparent());
    // The form's own window stays at alpha 0, and the player is a layered popup owned by it.
    EXPECT_EQ(layeredAlpha(w), 0);
    EXPECT_EQ(::GetWindow(p, GW_OWNER), w);
    EXPECT_TRUE(::GetWindowLongW(p, GWL_EXSTYLE) & WS_EX_LAYERED);
    // getAlpha reports the player's alpha, and setting it leaves the form's window at 0.
    EXPECT_EQ(form->getAlpha(), 180);
    form->setAlpha(u"90");
    EXPECT_EQ(form->getAlpha(), 90);
    EXPECT_EQ(layeredAlpha(w), 0);

    ::SetWindowPos(w, nullptr, 111, 122, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Moving the form's window moves the player popup to the same screen position.
    EXPECT_EQ(rectOf(p).left, 111) << "the player follows the window";
    EXPECT_EQ(rectOf(p).top, 122);
}

} // namespace
