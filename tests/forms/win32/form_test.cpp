// The form window in this process, with the stand-in control loaded from
// memory: what the window and its player look like after creation, which
// notifications the window answers, closing, resizing, the bridge's form
// table, and the variables text handed to every player.
#include "forms/win32/form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/win32/command_thread.h"
#include "bridge_fakes.h"
#include "player/win32/host_fixture.h"

namespace {

using namespace tarn;
using namespace tarn::test;

// Builds a visible 240 × 160 form at (10, 20) named by the caller and overwrites the fourth byte
// of its movie with version; the tests read that byte as the movie's version, passing 10 for a
// current movie and 6 or 8 for an old one.
FormDefinition definition(uint8_t version, const std::u16string& name = u"main")
{
    FormDefinition form;
    form.name = name;
    form.title = u"Form under test";
    form.width = 240;
    form.height = 160;
    form.x = 10;
    form.y = 20;
    form.visible = true;
    std::vector<uint8_t> movie = movieBytes("version 10\nsize 240 160\nframe\nscript stop\n");
    movie[3] = version;
    form.setPlainMovie(movie);
    return form;
}

class FormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerFormWindowClass(::GetModuleHandleW(nullptr));
        library = player::PlayerLibrary::fromMemory(standinBytes().data(), standinBytes().size());
        ASSERT_NE(library, nullptr);
    }

    // Index 0 is the main form: closing it ends the form and destroying its window ends the
    // bridge, while any other index is only hidden and leaves the bridge running.
    std::unique_ptr<Form> make(int32_t index)
    {
        return std::make_unique<Form>(index, nullptr, ::GetModuleHandleW(nullptr), 0, *library);
    }

    Transcript transcript;
    std::unique_ptr<player::PlayerLibrary> library;
};

// GetClientRect always puts the client's top left at (0, 0), so right and bottom are the client's
// width and height.
SIZE clientSize(HWND window)
{
    RECT r {};
    ::GetClientRect(window, &r);
    return {r.right, r.bottom};
}

TEST_F(FormTest, OpensItsWindowWithThePlayerFillingItAndJoinsTheBridge)
{
    auto form = make(0);
    // The variables text "a=1" reaches the control with the form's index appended, as checked in
    // the put record below.
    ASSERT_TRUE(form->create(definition(10), u"", u"a=1"));
    HWND window = form->window();
    ASSERT_TRUE(::IsWindow(window));
    wchar_t text[64] = {};
    ::GetWindowTextW(window, text, 64);
    EXPECT_STREQ(text, L"Form under test");
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_EQ(clientSize(window).cx, 240);
    EXPECT_EQ(clientSize(window).cy, 160);
    ASSERT_TRUE(form->playerWindow());
    EXPECT_EQ(::GetParent(form->playerWindow()), window);
    EXPECT_EQ(clientSize(form->playerWindow()).cx, 240);
    EXPECT_EQ(clientSize(form->playerWindow()).cy, 160);
    EXPECT_EQ(Bridge::instance().findForm(0), &form->bridgeForm());
    // Every property the form sets on the control shows up as a tab-separated put record with its
    // name and value.
    const std::vector<std::string> puts = transcript.ofKind("put");
    EXPECT_NE(std::find(puts.begin(), puts.end(), "put\tname=FlashVars\tvalue=a=1&ovkFormIndex=0"), puts.end())
        << ::testing::PrintToString(puts);
    // The control runs windowless and paints opaque: the host draws it.
    EXPECT_EQ(PlayerHost_GetControlWindow(form->playerWindow()), nullptr);
    EXPECT_NE(std::find(puts.begin(), puts.end(), "put\tname=WMode\tvalue=opaque"), puts.end())
        << ::testing::PrintToString(puts);
    // The movie is handed over asynchronously, so messages are pumped until the transcript has a
    // loaded record.
    EXPECT_TRUE(pumpUntil([&] { return !transcript.ofKind("loaded").empty(); })) << "the movie was handed over";

    // The player follows the client area.
    ::SetWindowPos(window, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
    // The outer window is now 400 × 300, so the client area is smaller by the frame; the player is
    // compared with the client size rather than with fixed numbers.
    EXPECT_EQ(clientSize(form->playerWindow()).cx, clientSize(window).cx);
    EXPECT_EQ(clientSize(form->playerWindow()).cy, clientSize(window).cy);

    // Destroying the form removes it from the bridge's form table and destroys its window.
    form.reset();
    EXPECT_EQ(Bridge::instance().findForm(0), nullptr);
    EXPECT_FALSE(::IsWindow(window));
}

// Where the window goes and its client size: pixels as given, percent of the
// screen, centred with the stored size. The window's outer corner is at the
// position; the size given is the client area's.
TEST_F(FormTest, PlacesAndSizesItsWindowInTheDefinitionsUnits)
{
    const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN), screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        const char* what;
        bool centred;
        int32_t positionUnit, x, y, sizeUnit, width, height;
        POINT corner;
        SIZE client;
    };
    // Percent units take x and width from the screen's width and y and height from its height: 10
    // % across and 25 % wide give screenWidth / 10 and screenWidth / 4. Centred ignores x and y
    // (999) and centres the client size, so a 300 × 200 client is placed at half the screen minus
    // 150 and 100. Unknown position unit 7 falls back to the corner (0, 0) while the pixel size
    // still applies.
    const Case cases[] = {
        {"pixels", false, 0, 10, 20, 0, 240, 160, {10, 20}, {240, 160}},
        {"percent",
         false,
         1,
         10,
         50,
         1,
         25,
         50,
         {screenWidth / 10, screenHeight / 2},
         {screenWidth / 4, screenHeight / 2}},
        {"centred", true, 0, 999, 999, 0, 300, 200, {screenWidth / 2 - 150, screenHeight / 2 - 100}, {300, 200}},
        {"an unknown unit", false, 7, 10, 20, 0, 200, 80, {0, 0}, {200, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormDefinition d = definition(10);
        d.centred = c.centred;
        d.positionUnit = c.positionUnit;
        d.x = c.x;
        d.y = c.y;
        d.sizeUnit = c.sizeUnit;
        d.width = c.width;
        d.height = c.height;
        auto form = make(0);
        ASSERT_TRUE(form->create(d, u"", u""));
        RECT outer {};
        ::GetWindowRect(form->window(), &outer);
        EXPECT_EQ(outer.left, c.corner.x);
        EXPECT_EQ(outer.top, c.corner.y);
        EXPECT_EQ(clientSize(form->window()).cx, c.client.cx);
        EXPECT_EQ(clientSize(form->window()).cy, c.client.cy);
    }
}

// Only the form's own player's flash-call notification is answered; the
// rest go to default processing, which answers 0.
TEST_F(FormTest, AnswersFlashCallsOfItsOwnPlayerOnly)
{
    auto form = make(0);
    ASSERT_TRUE(form->create(definition(10), u"", u""));
    // A second child of the form, used to send a flash call that does not come from the player.
    const tarn::win::WindowHandle other(
        ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 1, 1, form->window(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(other.get());
    const wchar_t request[] =
        L"<invoke name=\"ovk.hasEI\" returntype=\"xml\"><arguments><string>0</string></arguments></invoke>";
    struct Case {
        const char* what;
        HWND from;
        UINT code;
        LRESULT result;
    };
    // Only the wide flash call from the form's own player is answered with 1 and produces one
    // return-value record; the others answer 0 and record nothing, which is why the result doubles
    // as the expected record count below.
    const Case cases[] = {
        {"the player's flash call", form->playerWindow(), player::PHN_FLASHCALL_W, 1},
        {"the player's other notification", form->playerWindow(), player::PHN_FSCOMMAND_W, 0},
        {"the ANSI flash call", form->playerWindow(), player::PHN_FLASHCALL_A, 0},
        {"another window's flash call", other.get(), player::PHN_FLASHCALL_W, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = transcript.ofKind("return-value").size();
        // The header's sender and code are what the form checks; the request text is the same in
        // every case.
        player::FlashCallNotification<wchar_t> note {{c.from, 0, c.code}, request};
        EXPECT_EQ(::SendMessageW(form->window(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note)), c.result);
        EXPECT_EQ(transcript.ofKind("return-value").size() - before, size_t(c.result));
    }
}

TEST_F(FormTest, CloseEndsTheMainFormAndHidesAnyOther)
{
    struct Case {
        int32_t index;
        bool closed;
    };
    for (const Case c : {Case {0, true}, Case {1, false}}) {
        SCOPED_TRACE(c.index);
        auto form = make(c.index);
        ASSERT_TRUE(form->create(definition(10), u"", u""));
        // WM_CLOSE is always answered with 0, whether the form ends or only hides.
        EXPECT_EQ(::SendMessageW(form->window(), WM_CLOSE, 0, 0), 0);
        EXPECT_EQ(form->closed(), c.closed);
        EXPECT_TRUE(::IsWindow(form->window())) << "closing never destroys the window";
        if (!c.closed) {
            EXPECT_FALSE(::IsWindowVisible(form->window()));
        }
    }
}

// The main form's window going away ends the bridge: the command thread
// stops and no module can be reached any more. Another form's leaves both.
TEST_F(FormTest, DestroyingTheMainFormsWindowEndsTheBridge)
{
    struct Case {
        int32_t index;
        bool bridgeAfter;
    };
    // Each pass starts the command thread and registers a probe module afresh; destroying the main
    // form's window must tear both down, another form's must leave them.
    for (const Case c : {Case {1, true}, Case {0, false}}) {
        SCOPED_TRACE(c.index);
        Bridge& bridge = Bridge::instance();
        ASSERT_TRUE(startCommandThread(bridge));
        tarn::testing::TestModule module(u"ovk.Probe", {});
        ASSERT_TRUE(bridge.registerModule(u"ovk.Probe", &module));
        auto form = make(c.index);
        ASSERT_TRUE(form->create(definition(10), u"", u""));
        EXPECT_TRUE(::DestroyWindow(form->window()));
        EXPECT_EQ(bridge.hasCommandThread(), c.bridgeAfter);
        EXPECT_EQ(bridge.findModule(u"ovk.Probe") != nullptr, c.bridgeAfter);
        // The form's window handle is cleared when the window is destroyed by a direct
        // DestroyWindow call, not by the form.
        EXPECT_EQ(form->window(), nullptr) << "the form lets go of a window destroyed from outside";
        form.reset();
        // Unloading everything leaves the bridge empty for the next pass and the next test.
        bridge.unloadAll();
    }
}

// A movie older than version 9 starts through the bootstrap movie of the
// program's resources. Without it (as in this test program), or without a
// run folder, the form does not open, leaves nothing registered and writes
// nothing.
TEST_F(FormTest, AnOldMovieWithoutTheBootstrapMovieDoesNotOpen)
{
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // The process id keeps the folder apart from other test runs; it must still be empty at the
    // end, since RemoveDirectoryW fails on a folder with files in it.
    const std::wstring runFolder = std::wstring(temp) + L"tarn-form-test-" + std::to_wstring(::GetCurrentProcessId());
    ASSERT_TRUE(::CreateDirectoryW(runFolder.c_str(), nullptr));
    // Each old version is tried once with a real run folder and once with an empty folder name,
    // meaning none.
    for (const std::wstring& folder : {runFolder, std::wstring()}) {
        for (uint8_t version : {uint8_t(6), uint8_t(8)}) {
            SCOPED_TRACE(int(version));
            auto form = make(0);
            EXPECT_FALSE(form->create(definition(version), std::u16string(folder.begin(), folder.end()), u""));
            form.reset();
            // A failed create must not leave the form in the bridge's table once the form is gone.
            EXPECT_EQ(Bridge::instance().findForm(0), nullptr);
        }
    }
    EXPECT_TRUE(::RemoveDirectoryW(runFolder.c_str())) << "the run folder was left empty";
}

// Variables are joined as name=value pairs with & in name order, whatever order they were added
// in, so b then a gives "a=&b=x y". Only %, &, = and + are escaped, as %25, %26, %3D and %2B, in
// names and values alike; spaces, empty values and non-ASCII letters pass through unchanged, and
// no variables give an empty text.
TEST(FlashVarsText, JoinsTheVariablesInNameOrderAndEscapesWhatWouldSplitThem)
{
    struct Case {
        std::vector<std::pair<std::u16string, std::u16string>> variables;
        std::u16string expected;
    };
    const Case cases[] = {
        {{}, u""},
        {{{u"a", u"1"}}, u"a=1"},
        {{{u"b", u"x y"}, {u"a", u""}}, u"a=&b=x y"},
        {{{u"q", u"1&b=2"}}, u"q=1%26b%3D2"},
        {{{u"p%", u"50%+1"}}, u"p%25=50%25%2B1"},
        {{{u"k=v", u"\u00e9"}}, u"k%3Dv=\u00e9"},
    };
    for (const Case& c : cases) {
        ProjectSettings settings;
        // settings.variables is keyed by name, so setting a value through operator[] adds the
        // variable or replaces its text.
        for (const auto& [name, value] : c.variables)
            settings.variables[name].setText(value);
        EXPECT_EQ(flashVarsText(settings), c.expected);
    }
}

} // namespace
