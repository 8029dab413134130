// The process-wide application object. It owns the run: the settings, the
// run folder, the forms, the menus and the tray icon. init() brings the
// program up step by step (settings block, window class, player library,
// password, run folder, extension modules, menus, classes, forms with the
// splash and the tray icon, display modes) and fails silently at the first
// step that fails (only a wrong password says so); shutdown() takes
// everything down again and also runs when the object is destroyed at
// process exit, so a start-up that fails after the run folder exists still
// removes it.
//
// The bridge and the shell services are created before this object, so
// that they are still there when its destructor runs the shutdown.
#pragma once

#include <windows.h>
#include <sapi.h>
#include <shobjidl.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "settings/project_settings.h"
#include "base/win32/dynamic_library.h"
#include "base/win32/handles.h"
#include "app/win32/run_folder.h"
#include "app/win32/startup_seams.h"
#include "app/win32/tray_icon.h"
#include "bridge/win32/platform_services.h"
#include "forms/menus.h"
#include "forms/win32/application_form.h"
#include "classes/application_module.h"
#include "classes/forms_module.h"
#include "classes/kiosk_module.h"
#include "classes/win32/kiosk_library.h"
#include "classes/win32/standard_classes.h"

namespace tarn {

class FormBase;

namespace player {
class PlayerLibrary;
}

// The settings file looked for in the working directory when the program's
// own file carries no settings block.
inline constexpr wchar_t kFallbackSettingsFile[] = L"\\~~~~,~t3.exe";

class ProjectorApp final : public ApplicationControl {
public:
    // The most forms a program holds: each is a window with a player of its
    // own, and a movie that asks for thousands would bring the machine to a
    // crawl long before anything failed. createForm refuses beyond it.
    static constexpr size_t kMaxForms = 64;

    // Created on first use, destroyed at process exit.
    static ProjectorApp& instance();

    ProjectorApp(const ProjectorApp&) = delete;
    ProjectorApp& operator=(const ProjectorApp&) = delete;

    // The start-up sequence; false when a step failed (the process then ends
    // with -1). runMode is handed to every form.
    bool init(HINSTANCE instance, int runMode);
    // Runs the message loop until WM_QUIT, or until the main form has been
    // closed (its window is then hidden).
    void runMessageLoop();
    // Takes down, in this order: the tray icon, the speech voice, the forms,
    // the bridge's modules and extension libraries (which stops the command
    // thread), the kiosk library, the player library, the hidden owner window
    // and the run folder. Safe to call more than once.
    void shutdown();

    // Sets the exit code and, when a main form exists, sends it WM_CLOSE.
    void exit(int32_t code) override;

    // ApplicationControl, for the Application class.
    FormBase* findMainForm() override;
    int32_t formCounter() const override { return formCounter_; }
    // Refuses a name a registered form has, and a form beyond kMaxForms;
    // reads the movie file and keeps it protected in the definition; the new form is owned by the main form's
    // window. A form that cannot be created is removed again.
    bool createForm(const NewFormRequest& request) override;
    std::u16string title() const override { return title_; }
    void setTitle(std::u16string_view title) override;
    void setMinimizeToTray(bool on) override { minimizeToTray_ = on; }
    void minimize(int32_t formIndex) override;
    void restore() override;
    void setMainFormTopMost(bool topMost, bool frameChanged) override;
    void enterFullScreenStyle() override;
    void leaveFullScreenStyle() override;
    std::optional<std::u16string> globalVariable(std::u16string_view name) const override;
    std::optional<std::u16string> secureVariable(std::u16string_view name) const override;
    std::vector<std::u16string> commandLineArguments() const override;
    std::optional<std::u16string> environmentVariable(std::u16string_view name) const override;
    void setEnvironmentVariable(std::u16string_view name, std::u16string_view value) override;
    std::u16string executablePath() const override;
    void say(std::u16string_view text) override;
    void printText(std::u16string_view text, bool showDialog, FormBase& callingForm) override;
    void sleep(int32_t ms) override;

    // The tray icon, bound to the main form: added with the settings' picture
    // (or the program's icon) when there is a main form; false when there is
    // none or the shell refused.
    bool addTrayIcon();
    void removeTrayIcon();
    // A new picture from an icon file; one that does not load keeps the old.
    void setTrayIconFile(std::u16string_view path);
    void setTrayTip(std::u16string_view text);
    void showTrayBalloon(std::u16string_view title, std::u16string_view text, std::u16string_view kind,
                         uint32_t timeoutMs, std::u16string_view handler);
    // A notification of the icon (WM_USER + 1 at the main form): the tray
    // menu, the restore on a double click, the balloon's click.
    void onTrayNotify(WPARAM iconId, LPARAM notification);
    // The tray popup and the form context menu at a screen position, rebuilt
    // from their records; their commands go to the main form. The context
    // menu only while it is enabled.
    void showTrayMenu(POINT at);
    void showContextMenu(POINT at);
    // A new tray or context menu record: its command id from the main form's
    // count, the menu's popup as its list. Null without a main form.
    MenuItem* addMenuItem(MenuKind kind, std::u16string_view caption, bool separator);
    MenuTable* menuTable(MenuKind kind);
    void setContextMenuEnabled(bool on) { contextMenuEnabled_ = on; }
    bool contextMenuEnabled() const { return contextMenuEnabled_; }
    std::u16string trayHandlerText() const { return trayHandlerText_; }
    void setTrayHandlerText(std::u16string_view text) { trayHandlerText_ = text; }
    std::u16string popupHandlerText() const { return popupHandlerText_; }
    void setPopupHandlerText(std::u16string_view text) { popupHandlerText_ = text; }
    // The splash, once: when the main form first appears with its movie.
    void showSplash();

    // Registers "OVKTARN3WINDOW"; the result is not checked.
    static void registerWindowClass(HINSTANCE instance);

    HINSTANCE moduleInstance() const { return instance_; }
    int32_t exitCode() const { return exitCode_; }
    const ProjectSettings& settings() const { return settings_; }
    const std::u16string& runFolder() const { return runFolder_.path(); }
    bool screensaverMode() const { return screensaverMode_; }
    bool kioskMode() const { return kioskMode_; }
    bool minimizeToTray() const { return minimizeToTray_; }
    ApplicationModule& applicationClass() { return applicationClass_; }
    HMENU trayMenuBar() const { return trayMenuBar_.get(); }
    HMENU popupMenuBar() const { return popupMenuBar_.get(); }
    const std::vector<std::u16string>& moduleFiles() const { return moduleFiles_; }
    ApplicationForm* mainForm() const { return mainForm_; }
    const std::list<std::unique_ptr<ApplicationForm>>& forms() const { return forms_; }
    bool imageLibraryReady() const { return imageLibraryReady_; }
    const TrayIcon& trayIcon() const { return trayIcon_; }
    player::PlayerLibrary* playerLibrary() const { return playerLibrary_.get(); }
    ITaskbarList* taskbarList() const { return taskbarList_.get(); }
    // The speech voice (ISpVoice), null when speech is not installed.
    IUnknown* speechVoice() const { return speechVoice_.get(); }

private:
    ProjectorApp();
    ~ProjectorApp();

    bool loadSettings();
    // The tray picture: the settings' icon (through a file in the run
    // folder, removed again), else, or when that does not load, the
    // program's icon.
    win::IconHandle loadTrayPicture() const;
    void applyModes();
    bool createMenuBars();
    // Shows a popup of one of the menu bars, rebuilt from table, at a screen
    // position, owned by the main form.
    void showPopup(HMENU bar, const MenuTable& table, POINT at);
    // The forms of the settings, in order, the main form (index 0) first;
    // false when one cannot be created.
    bool createForms(int runMode);

    // Declared first, so destroyed last: the main thread's apartment outlives
    // every COM object the members below hold.
    win::ComApartment comApartment_;
    HINSTANCE instance_ = nullptr;
    DynamicLibrary kioskLibrary_;
    win::MenuHandle popupMenuBar_;
    win::MenuHandle trayMenuBar_;
    RunFolder runFolder_;
    std::list<std::unique_ptr<ApplicationForm>> forms_;
    int32_t formCounter_ = 0;
    ApplicationForm* mainForm_ = nullptr;
    std::u16string title_;
    bool screensaverMode_ = false;
    bool kioskMode_ = false;
    int32_t exitCode_ = 0;
    bool minimizeToTray_ = false;
    // The main form's window style from before full screen.
    LONG_PTR savedStyle_ = 0;
    ProjectSettings settings_;
    win::ComPtr<ISpVoice> speechVoice_;
    std::vector<std::u16string> moduleFiles_;
    win::ComPtr<ITaskbarList> taskbarList_;
    win::WindowHandle ownerWindow_;
    TrayIcon trayIcon_;
    MenuTable trayMenu_ {MenuKind::Tray};
    MenuTable contextMenu_ {MenuKind::Context};
    bool contextMenuEnabled_ = true;
    std::u16string trayHandlerText_ = u"function";
    std::u16string popupHandlerText_ = u"function";
    bool splashShown_ = false;

    std::u16string workingDirectory_;
    std::u16string programPath_;
    std::unique_ptr<player::PlayerLibrary> playerLibrary_;
    ShellMessageBoxes messageBoxes_;
    ApplicationModule applicationClass_;
    FormsModule formsClass_;
    MenuModule mainMenuClass_ {MenuModule::Kind::Main};
    MenuModule trayMenuClass_ {MenuModule::Kind::Tray};
    MenuModule contextMenuClass_ {MenuModule::Kind::Context};
    // The kiosk library's entry points (in kioskLibrary_) and the class that
    // calls them, registered in kiosk projectors only.
    WindowsKioskLibrary kioskBinding_;
    KioskModule kioskClass_;
    // Library, Screensaver and Timer: made by init, gone once the bridge has
    // let go of them.
    std::unique_ptr<StandardClasses> standardClasses_;
    bool imageLibraryReady_ = false;
};

} // namespace tarn
