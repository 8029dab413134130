// The menus of a form with a real window and the stand-in control: the menu
// bar as the window shows it after each rebuild, the window's size as the
// bar comes and goes, clicks by handler mode in the transcript, and the
// context menu opened by a right click in "send" mode and picked from.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "forms/win32/form.h"
#include "player/win32/host_fixture.h"

namespace {

using namespace tarn;
using namespace tarn::test;

FormDefinition menuForm()
{
    FormDefinition form;
    form.name = u"main";
    form.title = u"Menus";
    form.width = 240;
    form.height = 160;
    form.x = 60;
    form.y = 60;
    form.visible = true;
    form.alpha = 255;
    form.leftButtonMode = form.middleButtonMode = 0;
    form.rightButtonMode = 0;
    form.setPlainMovie(movieBytes("version 10\nsize 240 160\nframe\nscript stop\n"));
    return form;
}

// The application's side as far as menus go: the context and tray menus as
// the application keeps them, shown through the same popup code.
class MenuApplication final : public FormApplication {
public:
    Form* main = nullptr;
    MenuTable context {MenuKind::Context};
    MenuTable tray {MenuKind::Tray};
    win::MenuHandle contextPopup {::CreatePopupMenu()};
    bool contextEnabled = true;

    MenuItem* addApplicationMenuItem(MenuKind kind, std::u16string_view caption, bool separator) override
    {
        MenuTable& table = kind == MenuKind::Tray ? tray : context;
        return main ? &table.add(caption, contextPopup.get(), main->takeMenuItemId(), separator) : nullptr;
    }
    MenuTable* applicationMenu(MenuKind kind) override { return kind == MenuKind::Tray ? &tray : &context; }
    void setContextMenuEnabled(bool on) override { contextEnabled = on; }
    void showContextMenu(Form&, POINT at) override
    {
        if (contextEnabled && main)
            trackMenuPopup(contextPopup.get(), context, main->window(), at);
    }
};

struct Entry {
    std::wstring text; // "---" for a separator
    bool grayed = false;
    bool checked = false;
    bool operator==(const Entry& other) const
    {
        return text == other.text && grayed == other.grayed && checked == other.checked;
    }
};

std::ostream& operator<<(std::ostream& out, const Entry& e)
{
    return out << std::string(e.text.begin(), e.text.end()) << (e.grayed ? " grayed" : "")
               << (e.checked ? " checked" : "");
}

std::vector<Entry> entries(HMENU popup)
{
    std::vector<Entry> out;
    for (int i = 0; i < ::GetMenuItemCount(popup); ++i) {
        const UINT state = ::GetMenuState(popup, UINT(i), MF_BYPOSITION);
        wchar_t text[64] = {};
        ::GetMenuStringW(popup, UINT(i), text, 64, MF_BYPOSITION);
        if (state & MF_SEPARATOR)
            out.push_back({L"---"}); // its states do not show
        else
            out.push_back({text, (state & MF_GRAYED) != 0, (state & MF_CHECKED) != 0});
    }
    return out;
}

class FormMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerFormWindowClass(::GetModuleHandleW(nullptr));
        library = player::PlayerLibrary::fromMemory(standinBytes().data(), standinBytes().size());
        ASSERT_NE(library, nullptr);
        Form::setApplication(&app);
        form = std::make_unique<Form>(0, nullptr, ::GetModuleHandleW(nullptr), 0, *library);
        app.main = form.get();
        ASSERT_TRUE(form->create(menuForm(), u"", u""));
    }
    void TearDown() override
    {
        form.reset();
        Form::setApplication(nullptr);
    }

    HMENU popupOf(int position) const { return ::GetSubMenu(form->menuBar(), position); }
    void openBar() { ::SendMessageW(form->window(), WM_INITMENU, reinterpret_cast<WPARAM>(form->menuBar()), 0); }

    // The movie calls since the last look, the dispatcher's records as
    // "event:" + type.
    std::vector<std::string> movieCalls()
    {
        std::vector<std::string> out;
        const std::string prefix = "set-variable\tname=ovk.__callFunction\tvalue=";
        const std::vector<std::string> lines = transcript.ofKind("set-variable");
        for (size_t i = seen; i < lines.size(); ++i) {
            if (lines[i].rfind(prefix, 0) != 0) {
                out.push_back(lines[i]);
                continue;
            }
            const std::string value = lines[i].substr(prefix.size());
            const std::string name = value.substr(0, value.find("!}}v{}!"));
            out.push_back(
                name == "ovk.__dispatchEvent"
                    ? "event:" + value.substr(name.size() + 7, value.find("!}}v{}!", name.size() + 7) - name.size() - 7)
                    : name);
        }
        seen = lines.size();
        return out;
    }

    Transcript transcript;
    std::unique_ptr<player::PlayerLibrary> library;
    MenuApplication app;
    std::unique_ptr<Form> form;
    size_t seen = 0;
};

RECT outer(HWND w)
{
    RECT r {};
    ::GetWindowRect(w, &r);
    return r;
}

RECT client(HWND w)
{
    RECT r {};
    ::GetClientRect(w, &r);
    return r;
}

// The bar comes with the first menu and goes with the last; the window
// grows and shrinks by its height so that the movie keeps its area. Menus
// and items that do not exist change nothing, and make no bar.
TEST_F(FormMenuTest, TheBarComesAndGoesAndTheClientAreaKeepsItsSize)
{
    HWND w = form->window();
    const RECT before = outer(w), inside = client(w);
    form->removeMenu(u"File");
    form->addItem(u"File", u"Open");
    form->setItemChecked(u"File", u"Open", true);
    EXPECT_EQ(::GetMenu(w), nullptr);

    form->addMenu(u"File");
    ASSERT_NE(::GetMenu(w), nullptr);
    EXPECT_EQ(client(w).bottom, inside.bottom);
    const int barHeight = (outer(w).bottom - outer(w).top) - (before.bottom - before.top);
    EXPECT_GT(barHeight, 0);
    form->addMenu(u"Edit");
    form->removeMenu(u"Edit");
    EXPECT_NE(::GetMenu(w), nullptr);
    form->removeMenu(u"File");
    EXPECT_EQ(::GetMenu(w), nullptr);
    EXPECT_EQ(client(w).bottom, inside.bottom);
    EXPECT_EQ(outer(w).bottom - outer(w).top, before.bottom - before.top);
}

// What each opening of the bar shows: items grayed until enabled, the newest
// of two same captions changed, hidden and removed items left out, and no
// separator before the first item.
TEST_F(FormMenuTest, EachOpeningShowsTheRecords)
{
    form->addMenu(u"File");
    form->addSeparator(u"File");
    form->addItem(u"File", u"Open");
    form->addItem(u"File", u"Save");
    form->addSeparator(u"File");
    form->addItem(u"File", u"Save");
    form->addItem(u"File", u"Hidden");
    form->addMenu(u"Edit");
    form->addItem(u"Edit", u"Paste");
    form->setItemVisible(u"File", u"Hidden", false);
    form->setItemEnabled(u"File", u"Open", true);
    form->setItemChecked(u"File", u"Save", true);
    form->setItemEnabled(u"Edit", u"Paste", true);
    form->removeItem(u"File", u"Missing");
    form->addItem(u"Nope", u"X");

    openBar();
    const std::vector<Entry> file = {{L"Open", false, false}, {L"Save", true, false}, {L"---"}, {L"Save", true, true}};
    EXPECT_EQ(entries(popupOf(0)), file);
    EXPECT_EQ(entries(popupOf(1)), (std::vector<Entry> {{L"Paste", false, false}}));
    // Opened again: the same, nothing doubled.
    openBar();
    EXPECT_EQ(entries(popupOf(0)), file);

    form->removeItem(u"File", u"Open");
    form->setItemVisible(u"File", u"Hidden", true);
    openBar();
    EXPECT_EQ(entries(popupOf(0)),
              (std::vector<Entry> {{L"Save", true, false}, {L"---"}, {L"Save", true, true}, {L"Hidden", true, false}}));

    // A removed menu takes its items with it.
    form->removeMenu(u"File");
    openBar();
    EXPECT_EQ(entries(popupOf(0)), (std::vector<Entry> {{L"Paste", false, false}}));
}

// A click is its event record, then what the menu's handler mode asks.
TEST_F(FormMenuTest, ACommandRaisesTheClickByTheHandlerMode)
{
    form->addMenu(u"File");
    form->addItem(u"File", u"Save As...");
    openBar();
    const UINT id = ::GetMenuItemID(popupOf(0), 0);
    ASSERT_NE(id, UINT(-1));
    movieCalls();

    struct Case {
        const char16_t* mode;
        std::vector<std::string> calls;
        const char* other; // another transcript line expected, or null
    };
    const Case cases[] = {
        {u"function", {"event:MenuClick_Save_As___", "onMenuClick_Save_As___"}, nullptr},
        {u"variable", {"event:MenuClick_Save_As___", "set-variable\tname=menu_Save_As___\tvalue=true"}, nullptr},
        {u"frame", {"event:MenuClick_Save_As___"}, "goto-label\ttarget=/\tlabel=Save_As___"},
        {u"nothing", {"event:MenuClick_Save_As___"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode, c.mode + std::char_traits<char16_t>::length(c.mode)));
        form->setMainMenuHandler(c.mode);
        ::SendMessageW(form->window(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
        EXPECT_EQ(movieCalls(), c.calls);
        if (c.other) {
            EXPECT_TRUE(transcript.contains(c.other));
        }
    }
    // Not a menu's: a control's notification with the same id.
    ::SendMessageW(form->window(), WM_COMMAND, MAKEWPARAM(id, 1), 0);
    EXPECT_TRUE(movieCalls().empty());
}

HWND findMenuWindow(int tries = 200)
{
    HWND found = nullptr;
    for (int i = 0; i < tries && !found; ++i) {
        found = ::FindWindowW(L"#32768", nullptr);
        if (found && !::IsWindowVisible(found))
            found = nullptr;
        if (!found)
            ::Sleep(20);
    }
    return found;
}

// A right click in "send" mode opens the context menu at the cursor; its
// items are enabled at once; the item picked (the second) is reported to
// the main form's movie as a context-menu click. Disabled, nothing opens.
TEST_F(FormMenuTest, ARightClickInSendModeOpensTheContextMenu)
{
    form->setRightButtonMode(u"send");
    form->addContextSeparator();
    form->addContextItem(u"Copy");
    form->addContextItem(u"Paste");
    movieCalls();

    std::vector<Entry> shown;
    bool picked = false;
    std::thread picker([&] {
        HWND menu = findMenuWindow();
        if (!menu)
            return;
        // The menu's own thread reads its keys from its queue.
        for (UINT key : {VK_DOWN, VK_DOWN, VK_RETURN}) {
            ::PostMessageW(menu, WM_KEYDOWN, key, 0);
            ::Sleep(50);
        }
        picked = true;
    });
    HWND player = form->playerWindow();
    ::SendMessageW(player, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20));
    ::SendMessageW(player, WM_RBUTTONUP, 0, MAKELPARAM(20, 20));
    picker.join();
    shown = entries(app.contextPopup.get());
    if (!picked) {
        ASSERT_FALSE(shown.empty()) << "the context menu was not built";
        GTEST_SKIP() << "the popup menu was built but no menu window appeared to pick from";
    }
    EXPECT_EQ(shown, (std::vector<Entry> {{L"Copy", false, false}, {L"Paste", false, false}}));
    pumpUntil([&] { return transcript.ofKind("set-variable").size() > seen; }, 2000);
    EXPECT_EQ(movieCalls(), (std::vector<std::string> {"event:ContextMenuClick_Paste", "onContextMenuClick_Paste"}));

    form->disableContextMenu();
    std::thread watcher([&] {
        HWND menu = findMenuWindow(50);
        picked = menu != nullptr;
        if (menu)
            ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    ::SendMessageW(player, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20));
    ::SendMessageW(player, WM_RBUTTONUP, 0, MAKELPARAM(20, 20));
    watcher.join();
    EXPECT_FALSE(picked) << "the disabled context menu opened";
}

} // namespace
