// One form: a top-level window of class "OVKTARN3WINDOW" with a player host
// playing the form's movie. The bridge sees it as a FormBase (registered
// under its index while it exists); the application sees it as an
// ApplicationForm.
//
// The window reaches its Form through GWLP_USERDATA, set at WM_NCCREATE from
// the creation parameter; windows of the class made without a Form (the
// hidden owner window) get default processing. The player host window is a
// child filling the client area, or for a transparent form a layered popup
// owned by the form window, which then stays invisible and only holds the
// form's identity, focus and position. The player window is subclassed; its
// procedure finds the form through a process-wide registry.
//
// A fade thread per form runs the fade-in after the movie has loaded and the
// main form's fade-out when it is closed.
//
// What the form needs of the application (its mode, its other forms, menus,
// the tray, the splash) goes through FormApplication, whose defaults do
// nothing.
//
// The form owns its window, its player host window and its status bar. When
// the window is destroyed from outside, the player and the status bar go with
// it, and the form lets go of all three without destroying them again.
//
// The class is defined in one file per job: form.cpp (creation, the window
// procedure, destruction), form_operations.cpp (the operations the movie
// calls), form_shape.cpp (shapes and border styles), form_input.cpp (the
// player's input), form_fade.cpp (the fade thread) and movie_loading.cpp (the
// movie); form_window_class.cpp registers the window class.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/project_settings.h"
#include "base/win32/handles.h"
#include "forms/win32/application_form.h"
#include "forms/button_modes.h"
#include "forms/fade.h"
#include "forms/flash_vars.h"
#include "forms/form_events.h"
#include "forms/form_geometry.h"
#include "forms/menus.h"
#include "bridge/form_base.h"

namespace tarn {

namespace player {
class PlayerLibrary;
}

class Form;

// The application's side of what a form does. Set once for the process;
// every operation's default does nothing.
class FormApplication {
public:
    virtual ~FormApplication() = default;
    virtual bool screensaverMode() const { return false; }
    virtual bool kioskMode() const { return false; }
    // The main form has appeared with its movie for the first time; returns
    // once the splash window (if any) has closed.
    virtual void showSplash() { }
    // The user minimized a form through its system menu. True when the
    // application minimized what was to be minimized (default processing is
    // then skipped: it would show a form hidden into the tray again).
    virtual bool minimizeRequested(Form&) { return false; }
    // The application's tray and context menus: a new record (a command id
    // from the main form's count, the application's popup as its list), or
    // null without a main form; and the records of each.
    virtual MenuItem* addApplicationMenuItem(MenuKind, std::u16string_view /*caption*/, bool /*separator*/)
    {
        return nullptr;
    }
    virtual MenuTable* applicationMenu(MenuKind) { return nullptr; }
    virtual void setContextMenuEnabled(bool) { }
    // The application's two handler texts, kept for the movie to read back.
    virtual std::u16string trayHandlerText() const { return u"function"; }
    virtual void setTrayHandlerText(std::u16string_view) { }
    virtual std::u16string popupHandlerText() const { return u"function"; }
    virtual void setPopupHandlerText(std::u16string_view) { }
    // The tray icon's notification, received by the main form.
    virtual void trayNotification(Form&, WPARAM, LPARAM) { }
    // The application's tray icon, as the form operations of the same names
    // pass it on.
    virtual void removeTrayIcon() { }
    virtual void setTrayIcon(std::u16string_view) { }
    virtual void showTrayIcon() { }
    virtual void setTrayTip(std::u16string_view) { }
    virtual void showTrayBalloon(std::u16string_view /*title*/, std::u16string_view /*text*/,
                                 std::u16string_view /*kind*/, uint32_t /*timeoutMs*/, std::u16string_view /*handler*/)
    {
    }
    // The form context menu at a screen position (shown from the main form).
    virtual void showContextMenu(Form&, POINT) { }
    // Every form's window, the calling form's included.
    virtual std::vector<HWND> formWindows() const { return {}; }
    // The Application class's modal result.
    virtual void clearModalResult() { }
    virtual std::u16string modalResult() const { return {}; }
};

// Appends what table shows, with each item's check and enable state, to
// into, or to each item's own list when into is null.
void appendShownItems(const MenuTable& table, HMENU into);
// Shows popup, emptied and filled from table, at a screen position: owner
// comes to the foreground and receives the command; a WM_USER posted to it
// afterwards lets the menu close properly.
void trackMenuPopup(HMENU popup, const MenuTable& table, HWND owner, POINT at);

class Form final : public FormBase, public ApplicationForm {
public:
    // No window yet. owner is the owner window given to CreateWindowExW (null
    // for none); runMode is the screensaver parent handle or 0.
    Form(int32_t index, HWND owner, HINSTANCE instance, int runMode, player::PlayerLibrary& library);
    // Stops the fade thread, leaves the bridge's form table, then destroys the
    // player and the window.
    ~Form() override;

    // The process's application side; null restores the one that does
    // nothing. The object must outlive every form.
    static void setApplication(FormApplication* application);

    // Creates the window and the player host, passes flashVars (when not
    // empty) and loads the movie. False on any failure; the form is then left
    // without a movie, and without a player and out of the bridge's table when
    // it got no further than that.
    bool create(const FormDefinition& definition, const std::u16string& runFolder, const std::u16string& flashVars);

    // The window procedure of class "OVKTARN3WINDOW".
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    int32_t index() const { return index_; }
    HWND playerWindow() const { return player_.get(); }
    HINSTANCE instanceHandle() const { return instance_; }
    uint32_t styleFlags() const { return styleFlags_; }
    bool movieReady() const { return movieReady_; }
    // Escape and the main form's close box: see close().
    void hideOrClose() override;
    // Alpha for the whole form: the layered window's for an ordinary form, the
    // player's for a transparent one. False when Windows refused it.
    bool setAlphaValue(int32_t alpha);

    // ApplicationForm
    FormBase& bridgeForm() override { return *this; }
    HWND window() const override { return window_.get(); }
    bool closed() const override { return closed_; }
    int32_t takeMenuItemId() override { return nextMenuItemId_++; }
    HMENU menuBar() const { return menuBar_; }

    // FormBase operations
    int32_t formIndex() const override { return index_; }
    bool isAlwaysOnTop() const override;
    std::u16string titleText() const override { return title_; }
    void setSizeLimits(std::u16string_view maxWidth, std::u16string_view maxHeight, std::u16string_view minWidth,
                       std::u16string_view minHeight) override;
    void disableDrop() override;
    void enableDrop() override;
    void gotoFrame(std::u16string_view frame) override;
    void gotoLabel(std::u16string_view label) override;
    void hideWindows() override;
    void setNoTitleBar(std::u16string_view text) override;
    void maximize() override;
    void minimize() override;
    void restore() override;
    void focus() override;
    void setStatusText(std::u16string_view text) override;
    void shake(std::u16string_view count) override;
    void show() override;
    void moveToMonitor(std::u16string_view index) override;
    std::u16string showModal() override;
    void showStatusBar() override;
    void startDrag() override;
    void stopDrag() override;
    void hideStatusBar() override;
    int32_t getAlpha() const override;
    void setAlpha(std::u16string_view alpha) override;
    void setBase(std::u16string_view base) override;
    void setBgColor(std::u16string_view colour) override;
    int32_t height() const override;
    void setHeight(std::u16string_view value) override;
    void setTitle(std::u16string_view title) override;
    std::u16string getTitle() const override;
    bool isVisible() const override;
    void setVisible(std::u16string_view text) override;
    int32_t width() const override;
    void setWidth(std::u16string_view value) override;
    std::u16string windowState() const override;
    int32_t x() const override;
    void setX(std::u16string_view value) override;
    int32_t y() const override;
    void setY(std::u16string_view value) override;
    void setMaximizeBox(bool on) override;
    void setMinimizeBox(bool on) override;
    void setSystemMenu(bool on) override;
    // A child form stops its movie, loses its player and leaves the bridge; the
    // main form fades out when it fades, else it is closed and hidden.
    void close() override;
    void setLeftButtonMode(std::u16string_view mode) override;
    void setMiddleButtonMode(std::u16string_view mode) override;
    void setRightButtonMode(std::u16string_view mode) override;
    void setVariable(std::u16string_view name, std::u16string_view value) override;
    bool setScaleMode(int32_t mode) override;
    bool setAlignMode(int32_t mode) override;
    std::u16string getVariable(std::u16string_view name) override;
    bool loadMovie(int32_t layer, std::u16string_view url) override;
    bool setBaseChecked(std::u16string_view base) override;
    bool setVariableChecked(std::u16string_view name, std::u16string_view value) override;
    void enableCloseEvents() override { closeEventsEnabled_ = true; }
    void setMouseEndsScreensaver(bool on) override { mouseEndsScreensaver_ = on; }
    void setKeyEndsScreensaver(bool on) override { keyEndsScreensaver_ = on; }
    // The menu bar; its items show grayed until enabled.
    void addMenu(std::u16string_view menu) override;
    void removeMenu(std::u16string_view menu) override;
    void addItem(std::u16string_view menu, std::u16string_view item) override;
    void addSeparator(std::u16string_view menu) override;
    void setItemChecked(std::u16string_view menu, std::u16string_view item, bool on) override;
    void setItemEnabled(std::u16string_view menu, std::u16string_view item, bool on) override;
    void setItemVisible(std::u16string_view menu, std::u16string_view item, bool on) override;
    void removeItem(std::u16string_view menu, std::u16string_view item) override;
    void setMainMenuHandler(std::u16string_view mode) override { mainMenuHandler_ = mode; }
    void setContextMenuHandler(std::u16string_view mode) override { contextMenuHandler_ = mode; }
    void setTrayMenuHandler(std::u16string_view mode) override { trayMenuHandler_ = mode; }
    // The application's tray and context menus; their items are enabled at
    // once.
    void addTraySeparator() override;
    void addTrayItem(std::u16string_view item) override;
    void setTrayItemChecked(std::u16string_view item, bool on) override;
    void setTrayItemEnabled(std::u16string_view item, bool on) override;
    void setTrayItemVisible(std::u16string_view item, bool on) override;
    void removeTrayItem(std::u16string_view item) override;
    void addContextSeparator() override;
    void addContextItem(std::u16string_view item) override;
    void setContextItemChecked(std::u16string_view item, bool on) override;
    void setContextItemEnabled(std::u16string_view item, bool on) override;
    void setContextItemVisible(std::u16string_view item, bool on) override;
    void removeContextItem(std::u16string_view item) override;
    void disableContextMenu() override;
    void enableContextMenu() override;
    std::u16string trayHandlerText() const override;
    void setTrayHandlerText(std::u16string_view text) override;
    std::u16string popupHandlerText() const override;
    void setPopupHandlerText(std::u16string_view text) override;
    void removeTrayIcon() override;
    void setTrayIcon(std::u16string_view iconPath) override;
    void showTrayIcon() override;
    void setTrayTooltip(std::u16string_view text) override;
    void showTrayBalloon(std::u16string_view title, std::u16string_view text, std::u16string_view iconKind,
                         std::u16string_view timeout, std::u16string_view callback) override;
    // Shapes and border styles (form_shape.cpp). A shape picture that cannot
    // be read or made a bitmap leaves the form as it was.
    void setShape(std::u16string_view path) override;
    void setShapeAt(std::u16string_view x, std::u16string_view y, std::u16string_view path) override;
    void clearShape() override;
    void setStyle(std::u16string_view name) override;

protected:
    // FormBase
    bool invokeXml(const std::u16string& xml) override;
    bool setCallVariable(std::u16string_view name, std::u16string_view joinedArguments) override;

private:
    bool startFadeThread();
    void stopFadeThread();
    static DWORD WINAPI fadeThread(void* form);
    void runFades();

    bool createOrdinaryWindow(const FormDefinition& definition, int x, int y, int width, int height, HWND owner);
    bool createTransparentWindow(const FormDefinition& definition, int x, int y, int width, int height, HWND owner);
    void subclassPlayer();
    // The shape picture (a whole BMP file) becomes the form's bitmap and, with
    // the offset, its outline; false, changing nothing, when it cannot.
    bool applyShape(std::span<const uint8_t> picture, int dx, int dy);
    bool applyShapeFile(std::u16string_view path, int dx, int dy);
    void stopMovie();
    void altF4();
    void releasePlayer();

    // window: the form's window, also while CreateWindowExW has not returned.
    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onSize(HWND window, WPARAM wParam);
    void onWindowPosChanged(HWND window);
    void onDropFiles(HDROP drop);
    // WM_INITMENU for the menu bar: the bar rebuilt from its records.
    void rebuildMenuBar();
    // WM_COMMAND from a menu: this form's bar, and at the main form the
    // application's tray and context menus; true when an item was found.
    bool menuCommand(int32_t commandId);
    // The bar, made and attached when there is none; the window grows so the
    // client area keeps its height.
    bool ensureMenuBar();
    // The bar's position of a top-level menu by its caption; -1 for none.
    int topMenuPosition(std::u16string_view menu) const;
    // The record of item in menu, when menu is on the bar.
    MenuItem* barItem(std::u16string_view menu, std::u16string_view item);
    void keepClientHeight(int height);
    MenuItem* applicationItem(MenuKind kind, std::u16string_view item);
    bool isPlayerOrControl(HWND window) const;
    static LRESULT CALLBACK playerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handlePlayer(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // A mouse button's down or up on the player, by its mode; true when it was
    // taken (the player does not see it).
    bool buttonDown(int32_t mode, LPARAM lParam);
    bool buttonUp(int32_t mode);
    void rememberDragAnchor(LPARAM lParam);
    void endScreensaverOnMouse();
    void moveTo(int x, int y, int width, int height);
    FormSizes sizes() const;
    RECT windowRect() const;

    LRESULT flashCall(const NMHDR& header);
    // Sends a host message that takes a text (TextInRecord); true when the
    // player took it.
    static bool putText(HWND host, UINT message, const wchar_t* text);
    bool loadMovie(const FormDefinition& definition, const std::u16string& runFolder);
    bool loadMemoryMovie(const FormDefinition& definition);
    bool loadBootstrapMovie(const FormDefinition& definition, const std::u16string& runFolder);
    // Hands movie_ to the player with the definition's scale.
    bool startMemoryMovie(const FormDefinition& definition);
    // The bootstrap movie from the program's resources.
    bool bootstrapMovie(Bytes& out) const;

public:
    // Answers the player's requests for files: the URL resolved against the
    // working directory, read into a memory stream. It needs nothing of a
    // form, so the application registers it once with the player library for
    // all of them.
    static HRESULT CALLBACK resolveResource(const wchar_t* url, IStream** stream, void* library, void* user);

private:
    const int32_t index_;
    HWND owner_;
    HINSTANCE instance_;
    int runMode_;
    player::PlayerLibrary& library_;
    win::WindowHandle window_;
    win::WindowHandle player_; // a child of window_, or a popup owned by it
    WNDPROC previousPlayerProc_ = nullptr;
    bool registered_ = false;
    // The movie handed to the player from memory; kept for the player's
    // lifetime.
    Bytes movie_;

    bool escapeCloses_ = true;
    bool altF4Closes_ = true;
    uint32_t styleFlags_ = 0;
    bool closeEventsEnabled_ = false;
    bool closeFromSystemMenu_ = false;
    std::u16string title_;

    // Shared with the fade thread.
    std::atomic<bool> fadeIn_ {false}, fadeOut_ {false};
    std::atomic<uint32_t> fadeStepMs_ {10};
    std::atomic<int32_t> targetAlpha_ {0}, currentAlpha_ {0}, alpha_ {255};
    std::atomic<bool> movieReady_ {false}, fadeOutRequested_ {false}, closed_ {false};
    win::Handle fadeThread_;
    win::Handle fadeQuitEvent_;

    bool windowCreated_ = false;
    bool statusBarShown_ = false;
    win::WindowHandle statusBar_; // a child of window_
    bool sizeLimitsSet_ = false;
    SizeLimits sizeLimits_;
    // Set while the window is being moved back within its size limits.
    bool clampingSize_ = false;

    // The menu bar belongs to the window once attached (the window destroys
    // it with itself); its records and the handler modes of the three menus.
    HMENU menuBar_ = nullptr;
    int32_t nextMenuItemId_ = 0;
    int32_t nextMenuIndex_ = 0;
    std::map<std::u16string, int32_t, std::less<>> topMenus_;
    MenuTable barItems_ {MenuKind::Main};
    std::u16string mainMenuHandler_ = u"function";
    std::u16string contextMenuHandler_ = u"function";
    std::u16string trayMenuHandler_ = u"function";

    win::BitmapHandle shapeBitmap_;
    // The window style when the last shape was applied.
    LONG_PTR savedStyle_ = 0;
    int32_t fixedMovieWidth_ = 0, fixedMovieHeight_ = 0;
    COLORREF fixedBackground_ = 0;

    bool dragging_ = false, dragEnabled_ = false, dragInProgress_ = false;
    int32_t dragAnchorX_ = 0, dragAnchorY_ = 0, dragStartLeft_ = 0, dragStartTop_ = 0;
    int32_t leftButtonMode_ = button_mode::kIgnore, middleButtonMode_ = button_mode::kIgnore,
            rightButtonMode_ = button_mode::kIgnore;
    bool modal_ = false;

    HWND screensaverParent_ = nullptr;
    bool embeddedPreview_ = false;
    bool keyEndsScreensaver_ = false, mouseEndsScreensaver_ = true;
    bool firstCursorSeen_ = false;
    POINT firstCursor_ {};

    std::vector<RECT> monitors_;
    int32_t currentMonitor_ = 0;
};

} // namespace tarn
