// Form: the menus. The form's menu bar is rebuilt from its records whenever
// it opens (WM_INITMENU); the application's tray and context menus are kept
// by the application and rebuilt before they are shown. A command reaches
// the form whose menu it came from; the application's popups are owned by
// the main form, so their commands arrive there.
#include "forms/win32/form.h"

#include "base/win32/wide.h"
#include "forms/win32/form_internal.h"

namespace tarn {

namespace {

using form_internal::application;

// The text of a menu entry by position, however long.
std::u16string menuText(HMENU menu, int position)
{
    // The first call, with no buffer, answers the length without the terminator; the buffer gets
    // one more. A failed read gives empty text.
    const int length = ::GetMenuStringW(menu, UINT(position), nullptr, 0, MF_BYPOSITION);
    if (length <= 0)
        return {};
    std::wstring text(size_t(length) + 1, L'\0');
    const int read = ::GetMenuStringW(menu, UINT(position), text.data(), length + 1, MF_BYPOSITION);
    return win::fromWide(text.c_str(), size_t(read > 0 ? read : 0));
}

// These four change only the record and ignore an item not found; the menu shows the change when
// it is next built from the records.
void checkItem(MenuItem* item, bool on)
{
    if (item)
        item->checkState = on ? kMenuChecked : kMenuUnchecked;
}

void enableItem(MenuItem* item, bool on)
{
    if (item)
        item->enableState = on ? kMenuEnabled : kMenuGrayed;
}

void showItem(MenuItem* item, bool on)
{
    if (item)
        item->visible = on;
}

void removeRecord(MenuItem* item)
{
    if (item)
        item->removed = true;
}

} // namespace

// With into null each record goes back into its own parentMenu, as for the bar; with a popup
// given, every shown record goes into it. Check and enable states are set by command id right
// after each append.
void appendShownItems(const MenuTable& table, HMENU into)
{
    for (const MenuItem* item : table.shown()) {
        HMENU list = into ? into : static_cast<HMENU>(item->parentMenu);
        const UINT id = UINT(item->commandId);
        if (item->separator) {
            ::AppendMenuW(list, MF_SEPARATOR, id, nullptr);
        } else {
            const std::wstring caption = win::toWstring(item->caption);
            ::AppendMenuW(list, MF_STRING, id, caption.c_str());
        }
        ::CheckMenuItem(list, id, MF_BYCOMMAND | item->checkState);
        ::EnableMenuItem(list, id, MF_BYCOMMAND | item->enableState);
    }
}

// The popup is emptied from position 0 until DeleteMenu fails, then refilled; the owner is brought
// to the foreground before tracking and posted a message after it, the usual steps for a popup to
// close when the user clicks outside it.
void trackMenuPopup(HMENU popup, const MenuTable& table, HWND owner, POINT at)
{
    if (!popup || !owner)
        return;
    while (::DeleteMenu(popup, 0, MF_BYPOSITION)) { }
    appendShownItems(table, popup);
    ::SetForegroundWindow(owner);
    ::TrackPopupMenu(popup, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, 0, owner, nullptr);
    ::PostMessageW(owner, WM_USER, 0, 0);
}

// --- The menu bar

void Form::keepClientHeight(int height)
{
    // The window grows by the client area's shortfall: client 400 before the bar and 380 after
    // gives grow 20, so an outer height of 440 becomes 460. Minimized and maximized windows are
    // left alone.
    RECT client {};
    ::GetClientRect(window_.get(), &client);
    const int grow = height - client.bottom;
    if (grow == 0 || ::IsIconic(window_.get()) || ::IsZoomed(window_.get()))
        return;
    const RECT outer = windowRect();
    ::SetWindowPos(window_.get(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top + grow,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Form::ensureMenuBar()
{
    if (menuBar_)
        return true;
    if (!window_)
        return false;
    // If SetMenu fails the handle destroys the bar.
    win::MenuHandle bar(::CreateMenu());
    if (!bar || !::SetMenu(window_.get(), bar.get()))
        return false;
    // The window destroys the bar it holds.
    menuBar_ = bar.release();
    return true;
}

int Form::topMenuPosition(std::u16string_view menu) const
{
    if (!menuBar_)
        return -1;
    // Positions are walked while they hold a popup and compared by caption; the first match wins,
    // so duplicate captions resolve to the leftmost.
    for (int position = 0; ::GetSubMenu(menuBar_, position); ++position) {
        if (menuText(menuBar_, position) == menu)
            return position;
    }
    return -1;
}

MenuItem* Form::barItem(std::u16string_view menu, std::u16string_view item)
{
    // The menu must be recorded and still on the bar, but the item is then found by caption across
    // all of barItems_, not only within menu.
    if (topMenus_.find(menu) == topMenus_.end() || topMenuPosition(menu) < 0)
        return nullptr;
    return barItems_.find(item);
}

void Form::addMenu(std::u16string_view menu)
{
    // The bar takes its height once it holds a menu, and may take more as
    // it wraps: the window grows by whatever the client area lost.
    RECT client {};
    ::GetClientRect(window_.get(), &client);
    // The client height was read before the bar may be created, so the first menu's bar height is
    // given back to the window too.
    if (!ensureMenuBar())
        return;
    // A name added twice keeps only its newer index but gets a second popup on the bar.
    topMenus_[std::u16string(menu)] = nextMenuIndex_++;
    win::MenuHandle popup(::CreatePopupMenu());
    const std::wstring caption = win::toWstring(menu);
    // If inserting fails the handle destroys the popup.
    if (popup && ::InsertMenuW(menuBar_, UINT(-1), MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(popup.get()),
                               caption.c_str()))
        static_cast<void>(popup.release()); // the bar owns it now
    ::DrawMenuBar(window_.get());
    keepClientHeight(client.bottom);
}

void Form::removeMenu(std::u16string_view menu)
{
    const auto known = topMenus_.find(menu);
    const int position = topMenuPosition(menu);
    if (known == topMenus_.end() || position < 0) {
        if (menuBar_)
            ::DrawMenuBar(window_.get());
        return;
    }
    // The popup goes with its entry; its records must not reach a list that
    // no longer exists (or a new one that got its handle).
    RECT client {};
    ::GetClientRect(window_.get(), &client);
    // The popup's records are dropped first, since DeleteMenu destroys the popup with its entry.
    barItems_.removeAllIn(::GetSubMenu(menuBar_, position));
    ::DeleteMenu(menuBar_, UINT(position), MF_BYPOSITION);
    topMenus_.erase(known);
    // With no menu left the bar is detached from the window before its handle destroys it, and the
    // window shrinks back by the height it took.
    if (topMenus_.empty() && ::GetMenuItemCount(menuBar_) <= 0) {
        win::MenuHandle bar(menuBar_);
        menuBar_ = nullptr;
        ::SetMenu(window_.get(), nullptr);
        bar.reset();
        keepClientHeight(client.bottom);
        return;
    }
    ::DrawMenuBar(window_.get());
    keepClientHeight(client.bottom);
}

void Form::addItem(std::u16string_view menu, std::u16string_view item)
{
    if (topMenus_.find(menu) == topMenus_.end())
        return;
    const int position = topMenuPosition(menu);
    if (position < 0)
        return;
    HMENU popup = ::GetSubMenu(menuBar_, position);
    // Ids come from one counter per form, so each bar item gets its own; the item is appended at
    // once and recorded for rebuilds.
    const MenuItem& added = barItems_.add(item, popup, nextMenuItemId_++);
    const std::wstring caption = win::toWstring(added.caption);
    ::AppendMenuW(popup, MF_STRING, UINT(added.commandId), caption.c_str());
    ::DrawMenuBar(window_.get());
}

void Form::addSeparator(std::u16string_view menu)
{
    if (topMenus_.find(menu) == topMenus_.end())
        return;
    const int position = topMenuPosition(menu);
    if (position < 0)
        return;
    // A separator is only recorded; it appears when rebuildMenuBar next runs.
    barItems_.add(kMenuSeparatorCaption, ::GetSubMenu(menuBar_, position), nextMenuItemId_++, true);
    ::DrawMenuBar(window_.get());
}

void Form::setItemChecked(std::u16string_view menu, std::u16string_view item, bool on)
{
    checkItem(barItem(menu, item), on);
}

void Form::setItemEnabled(std::u16string_view menu, std::u16string_view item, bool on)
{
    enableItem(barItem(menu, item), on);
}

void Form::setItemVisible(std::u16string_view menu, std::u16string_view item, bool on)
{
    showItem(barItem(menu, item), on);
}

void Form::removeItem(std::u16string_view menu, std::u16string_view item)
{
    removeRecord(barItem(menu, item));
}

void Form::rebuildMenuBar()
{
    // Every recorded id is deleted from its parent first, then shown records are appended in table
    // order, so hidden or removed ones stay out and the rest return with current states; deleting
    // an absent id just fails.
    for (const auto& [id, item] : barItems_.items())
        ::DeleteMenu(static_cast<HMENU>(item.parentMenu), UINT(id), MF_BYCOMMAND);
    appendShownItems(barItems_, nullptr);
    ::DrawMenuBar(window_.get());
}

bool Form::menuCommand(int32_t commandId)
{
    bool found = false;
    // The form's own bar is searched first; a command matching here and in an application menu
    // raises both events.
    if (const MenuItem* item = barItems_.byId(commandId)) {
        raiseMenuClick(*this, MenuKind::Main, item->caption, mainMenuHandler_);
        found = true;
    }
    // The application's popups are shown from the main form, and take their
    // ids from its count: only there can such a command be theirs.
    if (index_ != 0)
        return found;
    const std::pair<MenuKind, const std::u16string*> menus[] = {{MenuKind::Tray, &trayMenuHandler_},
                                                                {MenuKind::Context, &contextMenuHandler_}};
    // Each application menu that has a table is searched by id, and its own handler text goes with
    // the event.
    for (const auto& [kind, mode] : menus) {
        const MenuTable* table = application().applicationMenu(kind);
        if (const MenuItem* item = table ? table->byId(commandId) : nullptr) {
            raiseMenuClick(*this, kind, item->caption, *mode);
            found = true;
        }
    }
    return found;
}

// --- The application's tray and context menus

MenuItem* Form::applicationItem(MenuKind kind, std::u16string_view item)
{
    MenuTable* table = application().applicationMenu(kind);
    return table ? table->find(item) : nullptr;
}

void Form::addTraySeparator()
{
    application().addApplicationMenuItem(MenuKind::Tray, kMenuSeparatorCaption, true);
}

void Form::addTrayItem(std::u16string_view item)
{
    // New tray and context items are enabled explicitly; separators get no state.
    enableItem(application().addApplicationMenuItem(MenuKind::Tray, item, false), true);
}

void Form::setTrayItemChecked(std::u16string_view item, bool on)
{
    checkItem(applicationItem(MenuKind::Tray, item), on);
}

void Form::setTrayItemEnabled(std::u16string_view item, bool on)
{
    enableItem(applicationItem(MenuKind::Tray, item), on);
}

void Form::setTrayItemVisible(std::u16string_view item, bool on)
{
    showItem(applicationItem(MenuKind::Tray, item), on);
}

void Form::removeTrayItem(std::u16string_view item)
{
    removeRecord(applicationItem(MenuKind::Tray, item));
}

void Form::addContextSeparator()
{
    application().addApplicationMenuItem(MenuKind::Context, kMenuSeparatorCaption, true);
}

void Form::addContextItem(std::u16string_view item)
{
    enableItem(application().addApplicationMenuItem(MenuKind::Context, item, false), true);
}

void Form::setContextItemChecked(std::u16string_view item, bool on)
{
    checkItem(applicationItem(MenuKind::Context, item), on);
}

void Form::setContextItemEnabled(std::u16string_view item, bool on)
{
    enableItem(applicationItem(MenuKind::Context, item), on);
}

void Form::setContextItemVisible(std::u16string_view item, bool on)
{
    showItem(applicationItem(MenuKind::Context, item), on);
}

void Form::removeContextItem(std::u16string_view item)
{
    removeRecord(applicationItem(MenuKind::Context, item));
}

void Form::disableContextMenu()
{
    // Only the application's setting changes; the records stay as they are.
    application().setContextMenuEnabled(false);
}

void Form::enableContextMenu()
{
    application().setContextMenuEnabled(true);
}

std::u16string Form::trayHandlerText() const
{
    // The handler texts belong to the application, so every form reads and writes the same ones.
    return application().trayHandlerText();
}

void Form::setTrayHandlerText(std::u16string_view text)
{
    application().setTrayHandlerText(text);
}

std::u16string Form::popupHandlerText() const
{
    return application().popupHandlerText();
}

void Form::setPopupHandlerText(std::u16string_view text)
{
    application().setPopupHandlerText(text);
}

} // namespace tarn
