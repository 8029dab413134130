/*
 * Runs the projector process through a single ProjectorApp reached by instance(). init loads the
 * settings from the program file itself, or from a fallback file in the working directory. It then
 * asks for the start-up password, writes the embedded modules into a run folder, registers the
 * built-in classes with the bridge, and creates one Form per defined form; the first form becomes
 * the main form. runMessageLoop follows init, and shutdown, which the destructor also runs, takes
 * everything apart. Forms reach the app through FormsApplicationSide, and most script-facing
 * methods (menus, tray, title, styles) do nothing when there is no main form.
 */
#include "app/win32/projector_app.h"

#include <FreeImage.h>
#include <commdlg.h>
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/text.h"
#include "app/tray_texts.h"
#include "app/win32/display_mode_list.h"
#include "app/win32/password_dialog.h"
#include "app/win32/splash_window.h"
#include "base/win32/shell_utilities.h"
#include "base/win32/wide.h"
#include "bridge/bridge.h"
#include "bridge/win32/platform_services.h"
#include "classes/class_registration.h"
#include "forms/form_events.h"
#include "forms/form_styles.h"
#include "forms/win32/form.h"
#include "player/win32/player_library.h"

namespace tarn {

namespace {

// The speech voice (SpVoice) and its ISpVoice interface.
constexpr CLSID kClsidSpVoice = {0x96749377, 0x3391, 0x11D2, {0x9E, 0xE3, 0x00, 0xC0, 0x4F, 0x79, 0x73, 0x96}};
constexpr IID kIidSpVoice = {0x6C44DF74, 0x72B9, 0x4992, {0xA1, 0xEC, 0xEF, 0x99, 0x6E, 0x04, 0x22, 0xD4}};

// Buffer sizes in wide characters; a path that fills its whole buffer is treated as unreadable and
// left empty.
constexpr DWORD kWorkingDirectoryChars = 2048;
constexpr DWORD kProgramPathChars = 1024;

// An empty path is rejected before the file system is touched, so an unreadable program or working
// directory never loads settings.
bool loadSettingsFrom(ProjectSettings& settings, const std::u16string& path)
{
    return !path.empty() && settings.load(std::filesystem::path(win::toWstring(path)));
}

// What the forms ask of the application: its modes and its form windows.
// The menus, the tray and the modal result join it with their classes.
class FormsApplicationSide final : public FormApplication {
public:
    explicit FormsApplicationSide(ProjectorApp& app)
        : app_(app)
    {
    }
    bool screensaverMode() const override { return app_.screensaverMode(); }
    bool kioskMode() const override { return app_.kioskMode(); }
    // Forms whose window is still null are skipped, so the list holds only created windows, in
    // forms_ order.
    std::vector<HWND> formWindows() const override
    {
        std::vector<HWND> windows;
        for (const auto& form : app_.forms())
            if (form->window())
                windows.push_back(form->window());
        return windows;
    }
    void clearModalResult() override { app_.applicationClass().clearModalResult(); }
    std::u16string modalResult() const override { return app_.applicationClass().modalResult(); }

    void showSplash() override { app_.showSplash(); }
    MenuItem* addApplicationMenuItem(MenuKind kind, std::u16string_view caption, bool separator) override
    {
        return app_.addMenuItem(kind, caption, separator);
    }
    MenuTable* applicationMenu(MenuKind kind) override { return app_.menuTable(kind); }
    void setContextMenuEnabled(bool on) override { app_.setContextMenuEnabled(on); }
    std::u16string trayHandlerText() const override { return app_.trayHandlerText(); }
    void setTrayHandlerText(std::u16string_view text) override { app_.setTrayHandlerText(text); }
    std::u16string popupHandlerText() const override { return app_.popupHandlerText(); }
    void setPopupHandlerText(std::u16string_view text) override { app_.setPopupHandlerText(text); }
    void showContextMenu(Form&, POINT at) override { app_.showContextMenu(at); }
    // Every minimize request is handed to the app, which chooses between tray, child-form and
    // main-form handling; true tells the form the request was taken.
    bool minimizeRequested(Form& form) override
    {
        app_.minimize(form.index());
        return true;
    }
    void trayNotification(Form&, WPARAM wParam, LPARAM lParam) override { app_.onTrayNotify(wParam, lParam); }
    void removeTrayIcon() override { app_.removeTrayIcon(); }
    void setTrayIcon(std::u16string_view path) override { app_.setTrayIconFile(path); }
    void showTrayIcon() override { app_.addTrayIcon(); }
    void setTrayTip(std::u16string_view text) override { app_.setTrayTip(text); }
    void showTrayBalloon(std::u16string_view title, std::u16string_view text, std::u16string_view kind,
                         uint32_t timeoutMs, std::u16string_view handler) override
    {
        app_.showTrayBalloon(title, text, kind, timeoutMs, handler);
    }

private:
    ProjectorApp& app_;
};

// The adapter is made on the first call and stays bound to the app given then; later calls return
// it whatever app they pass.
FormApplication& formsApplicationSide(ProjectorApp& app)
{
    static FormsApplicationSide side(app);
    return side;
}

} // namespace

ProjectorApp& ProjectorApp::instance()
{
    static ProjectorApp app;
    return app;
}

ProjectorApp::ProjectorApp()
    : applicationClass_(*this, messageBoxes_, Bridge::instance())
    , formsClass_(Bridge::instance())
    , kioskBinding_(kioskLibrary_,
                    [](FormBase& form) -> HWND {
                        // Only ApplicationForm objects have a window to give the kiosk library;
                        // any other form kind yields null.
                        auto* owner = dynamic_cast<ApplicationForm*>(&form);
                        return owner ? owner->window() : nullptr;
                    })
    , kioskClass_(kioskBinding_)
{
    // Created first so that they outlive this object's shutdown at exit.
    Bridge::instance();
    ShellUtilities::instance();

    // The taskbar list is optional: without it forms simply keep their buttons.
    if (SUCCEEDED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                                     taskbarList_.putVoid()))) {
        // A list that cannot be initialised is dropped, so later code only needs to check whether
        // taskbarList_ is set.
        if (FAILED(taskbarList_->HrInit()))
            taskbarList_.reset();
    }
    FreeImage_Initialise(FALSE);
    // Recorded so that the destructor pairs this initialisation with exactly one
    // de-initialisation.
    imageLibraryReady_ = true;
}

ProjectorApp::~ProjectorApp()
{
    shutdown();
    if (imageLibraryReady_)
        FreeImage_DeInitialise();
    imageLibraryReady_ = false;
}

void ProjectorApp::registerWindowClass(HINSTANCE instance)
{
    registerFormWindowClass(instance);
}

bool ProjectorApp::loadSettings()
{
    wchar_t directory[kWorkingDirectoryChars] = {};
    const DWORD directoryLength = ::GetCurrentDirectoryW(kWorkingDirectoryChars, directory);
    // GetCurrentDirectoryW returns the size it needs when the buffer is too small, which is at
    // least the buffer length, so a too-long directory leaves the string empty instead of cut.
    workingDirectory_ = directoryLength < kWorkingDirectoryChars ? win::fromWide(directory) : std::u16string();
    wchar_t program[kProgramPathChars] = {};
    const DWORD programLength = ::GetModuleFileNameW(nullptr, program, kProgramPathChars);
    // On truncation GetModuleFileNameW returns the buffer size itself, so only a length below 1024
    // is a full path.
    programPath_ = programLength < kProgramPathChars ? win::fromWide(program) : std::u16string();

    // The program file is tried first; the fallback joins kFallbackSettingsFile directly onto the
    // working directory, adding no separator of its own.
    if (loadSettingsFrom(settings_, programPath_))
        return true;
    return !workingDirectory_.empty() &&
           loadSettingsFrom(settings_, workingDirectory_ + win::fromWide(kFallbackSettingsFile));
}

void ProjectorApp::applyModes()
{
    // projectKind 1 selects screensaver mode and 2 selects kiosk mode; any other value leaves both
    // off.
    screensaverMode_ = settings_.projectKind == 1;
    kioskMode_ = settings_.projectKind == 2;
}

bool ProjectorApp::createMenuBars()
{
    // Each bar holds one empty popup, which the movie fills.
    for (win::MenuHandle* bar : {&trayMenuBar_, &popupMenuBar_}) {
        bar->reset(::CreateMenu());
        win::MenuHandle popup(::CreatePopupMenu());
        // If AppendMenuW fails, popup is still owned by its handle and is destroyed on return; the
        // bar made so far stays in its member.
        if (!*bar || !popup || !::AppendMenuW(bar->get(), MF_POPUP, reinterpret_cast<UINT_PTR>(popup.get()), L""))
            return false;
        // The bar owns its popup now.
        static_cast<void>(popup.release());
    }
    return true;
}

bool ProjectorApp::init(HINSTANCE instance, int runMode)
{
    Bridge& bridge = Bridge::instance();
    installWindowsPlatform(bridge);

    instance_ = instance;
    // Each failing step returns false at once; whatever earlier steps made stays in members for
    // shutdown to release.
    if (!loadSettings())
        return false;
    applyModes();
    registerWindowClass(instance);

    playerLibrary_ = seams::loadPlayerLibrary(instance);
    // Without the player library no form can be built, so start-up fails here.
    if (!playerLibrary_)
        return false;
    // Resources the player asks for are resolved through Form::resolveResource, with no context
    // pointer.
    playerLibrary_->addResourceHandler(Form::resolveResource, nullptr);
    // Asked before the run folder exists: a wrong answer leaves nothing.
    if (!checkStartupPassword(instance, settings_, messageBoxes_))
        return false;

    if (!runFolder_.create())
        return false;
    // The modules embedded in the settings are written into the run folder, and their files are
    // noted in moduleFiles_, which the kiosk binding receives below.
    if (!writeEmbeddedModules(runFolder_.path(), settings_.modules, moduleFiles_))
        return false;
    // Extension modules come from the run folder; only when that fails is the working directory
    // tried, and its outcome does not affect start-up.
    if (!seams::loadExtensionModules(bridge, runFolder_.path()))
        seams::loadExtensionModules(bridge, workingDirectory_);

    if (!createMenuBars())
        return false;

    title_ = settings_.title;
    if (mainForm_)
        ::SetWindowTextW(mainForm_->window(), win::wide(title_));
    applyModes();

    // The standard classes take the settings and the bridge and supply the library, screensaver
    // and timer classes; the other built-in classes are members of this object.
    standardClasses_ = std::make_unique<StandardClasses>(settings_, bridge);
    BuiltInClasses classes;
    classes.application = &applicationClass_;
    classes.library = &standardClasses_->library();
    classes.screensaver = &standardClasses_->screensaver();
    classes.timer = &standardClasses_->timer();
    classes.forms = &formsClass_;
    classes.mainMenu = &mainMenuClass_;
    classes.trayMenu = &trayMenuClass_;
    classes.contextMenu = &contextMenuClass_;
    // The kiosk binding learns the instance, run folder and module files before its class is
    // registered.
    kioskBinding_.setPlace(instance_, runFolder_.path(), &moduleFiles_);
    classes.kiosk = &kioskClass_;
    // Registration is told the kiosk and screensaver modes worked out from projectKind.
    if (!registerBuiltInClasses(bridge, classes, {kioskMode_, screensaverMode_}))
        return false;

    if (!createForms(runMode))
        return false;
    // The tray icon is added at start only when a main form exists and the settings ask for it.
    if (mainForm_ && settings_.showTrayIcon)
        addTrayIcon();

    // Optional: without a voice, saying things does nothing.
    if (FAILED(::CoCreateInstance(kClsidSpVoice, nullptr, CLSCTX_ALL, kIidSpVoice, speechVoice_.putVoid())))
        speechVoice_.reset();

    DisplayModeList& displayModes = DisplayModeList::instance();
    // This is the main form's window, or none when no form was defined; a failed DirectDraw step
    // here fails the whole start-up.
    if (!displayModes.attach(mainForm_ ? mainForm_->window() : nullptr))
        return false;
    bridge.setDisplayModes(&displayModes);
    // The bridge is marked ready only as the last step, after the display modes have been handed
    // to it.
    bridge.setReady(true);
    return true;
}

bool ProjectorApp::createForms(int runMode)
{
    Form::setApplication(&formsApplicationSide(*this));
    if (!settings_.showInTaskbar) {
        // Owning the forms, this never-shown tool window keeps them off the
        // taskbar.
        ownerWindow_.reset(::CreateWindowExW(WS_EX_TOOLWINDOW, kFormWindowClass, L"", WS_OVERLAPPED, -128, -128, 64, 64,
                                             nullptr, nullptr, instance_, nullptr));
    }
    const std::u16string flashVars = flashVarsText(settings_);
    for (const FormDefinition& definition : settings_.forms) {
        // While mainForm_ is unset, a form is owned by the hidden tool window, which is null when
        // showInTaskbar is set; once the main form exists, later forms are owned by it.
        HWND owner = mainForm_ ? mainForm_->window() : ownerWindow_.get();
        auto form = std::make_unique<Form>(formCounter_++, owner, instance_, runMode, *playerLibrary_);
        Form& created = *form;
        forms_.push_back(std::move(form));
        // Main before its movie starts: the movie may already ask to exit.
        if (created.index() == 0)
            mainForm_ = &created;
        // A form that fails to create stays in forms_, where shutdown destroys it, and the whole
        // creation fails.
        if (!created.create(definition, runFolder_.path(), flashVars))
            return false;
    }
    return true;
}

namespace {

// Run folders that killed projectors left behind are cleared once this run
// is up: a timer's message comes only when no paint is pending, so the work
// never delays the first picture.
constexpr UINT kStaleFolderDelayMs = 500;

// This is a one-shot timer: it is killed by its own id on the first tick. The current run folder
// is passed along with the temporary path.
void CALLBACK clearStaleRunFolders(HWND, UINT, UINT_PTR timer, DWORD)
{
    ::KillTimer(nullptr, timer);
    ProjectorApp& app = ProjectorApp::instance();
    removeStaleRunFolders(ShellUtilities::instance().temporaryPath(), app.runFolder());
}

} // namespace

void ProjectorApp::runMessageLoop()
{
    ::SetTimer(nullptr, 0, kStaleFolderDelayMs, clearStaleRunFolders);
    MSG message;
    // GetMessageW answers -1 for an error, which ends the loop as WM_QUIT does.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
        // The loop stops as soon as the main form reports that it is closed, and its window is
        // hidden at once; the forms themselves are destroyed later by shutdown.
        if (mainForm_ && mainForm_->closed()) {
            ::ShowWindow(mainForm_->window(), SW_HIDE);
            break;
        }
    }
}

// The code is stored first. WM_CLOSE is sent synchronously, so the main form handles the close
// before exit returns; without a main form only the code is kept.
void ProjectorApp::exit(int32_t code)
{
    exitCode_ = code;
    if (mainForm_)
        ::SendMessageW(mainForm_->window(), WM_CLOSE, 0, 0);
}

void ProjectorApp::shutdown()
{
    // The tray icon is removed while the main form's window still exists.
    removeTrayIcon();
    speechVoice_.reset();
    mainForm_ = nullptr;
    // Forms are destroyed before the player library they were built with, and before the bridge
    // stops ticking.
    forms_.clear();
    Form::setApplication(nullptr);
    // The bridge ticks and calls modules that live in this object and in the
    // extension libraries; nothing may reach them once the forms are gone.
    Bridge& bridge = Bridge::instance();
    bridge.setReady(false);
    bridge.unloadAll();
    // The standard classes go only after the bridge has unloaded everything that could call them.
    standardClasses_.reset();
    bridge.setDisplayModes(nullptr);
    // The library undoes what it blocked or hid before it goes.
    kioskBinding_.release();
    kioskLibrary_.free();
    playerLibrary_.reset();
    ownerWindow_.reset();
    removeTrayIcon();
    trayIcon_.setWindow(nullptr);
    // The run folder, holding the written module files, is removed last, once nothing loaded from
    // it remains.
    runFolder_.remove();
}

} // namespace tarn

namespace tarn {

namespace {

// The movie file of a run-time form, whole; false when it cannot be read or
// is empty.
bool readMovieFile(const std::u16string& path, Bytes& out)
{
    // Empty paths, and paths holding a zero character, are refused before anything is opened.
    if (path.empty() || path.find(u'\0') != std::u16string::npos)
        return false;
    std::ifstream in(std::filesystem::path(win::toWstring(path)), std::ios::binary);
    if (!in)
        return false;
    // The file is read to its end in one pass through stream iterators; a read error or an empty
    // file gives false.
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad() && !out.empty();
}

// Text with no zero character in it, as Win32 calls take it; nullopt when it
// holds one (the call would see only part of it).
std::optional<std::wstring> zeroFree(std::u16string_view text)
{
    if (text.find(u'\0') != std::u16string_view::npos)
        return std::nullopt;
    return win::toWstring(text);
}

} // namespace

// Returns the bridge-side form of the main form, or null before the forms exist and after
// shutdown.
FormBase* ProjectorApp::findMainForm()
{
    return mainForm_ ? &mainForm_->bridgeForm() : nullptr;
}

bool ProjectorApp::createForm(const NewFormRequest& request)
{
    Bridge& bridge = Bridge::instance();
    // The request is refused when there is no player library, when the name is already taken in
    // the bridge, or when kMaxForms forms already exist.
    if (!playerLibrary_ || bridge.findFormByName(request.name) || forms_.size() >= kMaxForms)
        return false;

    HWND owner = mainForm_ ? mainForm_->window() : nullptr;
    // Run-time forms are owned by the main form's window (or by none) and always use run mode 0.
    // The index is taken from formCounter_ here, so a request refused later still uses one up.
    auto form = std::make_unique<Form>(formCounter_++, owner, instance_, 0, *playerLibrary_);
    FormDefinition definition =
        runTimeFormDefinition(request.name, request.styleWord, request.x, request.y, request.width, request.height);
    Bytes movie;
    if (!readMovieFile(request.moviePath, movie))
        return false;
    // The version passed on is the movie's fourth byte; a movie of three bytes or fewer gets 0.
    const int32_t version = movie.size() > 3 ? movie[3] : 0;
    if (!definition.setProtectedMovie(movie, version))
        return false;

    Form& created = *form;
    // The form goes into forms_ before create, so it is owned while creation runs; on failure it
    // is taken out again.
    forms_.push_back(std::move(form));
    if (created.create(definition, runFolder_.path(), std::u16string()))
        return true;
    // Destroying it takes it out of the bridge's registry.
    forms_.remove_if([&](const std::unique_ptr<ApplicationForm>& f) { return f.get() == &created; });
    return false;
}

void ProjectorApp::setTitle(std::u16string_view title)
{
    // The title is stored even without a main form, so printText still names its document with it.
    title_ = title;
    if (mainForm_)
        ::SetWindowTextW(mainForm_->window(), win::wide(title_));
}

void ProjectorApp::minimize(int32_t formIndex)
{
    // Minimize-to-tray needs the main form: its window is given to the tray icon, minimized and
    // then hidden, and onAppMinimize is raised on it.
    if (minimizeToTray_ && mainForm_) {
        if (!trayIcon_.hasIcon())
            trayIcon_.setIcon(loadTrayPicture());
        trayIcon_.setWindow(mainForm_->window());
        // When the icon cannot be shown, an error box appears and nothing is minimized or hidden.
        if (!trayIcon_.showForMinimize()) {
            messageBoxes_.showMessage(u"Unable to Set Tray Icon", u"ERROR", MessageBoxes::kButtonOk);
            return;
        }
        ::ShowWindow(mainForm_->window(), SW_MINIMIZE);
        ::ShowWindow(mainForm_->window(), SW_HIDE);
        raiseAppMinimize(mainForm_->bridgeForm());
        return;
    }
    // A child form's index is looked up in the bridge; an unknown index minimizes nothing but
    // still raises onAppMinimize on the main form.
    if (formIndex != 0) {
        if (FormBase* form = Bridge::instance().findForm(formIndex))
            form->minimize();
        // The main form's own minimize raises onAppMinimize; a child's does not.
        if (mainForm_)
            raiseAppMinimize(mainForm_->bridgeForm());
        return;
    }
    // For index 0, each form whose bridge form reports index 0 is minimized.
    for (const auto& form : forms_)
        if (form->bridgeForm().formIndex() == 0)
            form->bridgeForm().minimize();
}

void ProjectorApp::restore()
{
    // The main form's own restore raises onAppRestore.
    for (const auto& form : forms_)
        form->bridgeForm().restore();
}

win::IconHandle ProjectorApp::loadTrayPicture() const
{
    Bytes picture;
    // The settings' own icon is tried first, and only when it has image data that trayIconImage
    // can produce and there is a run folder to write it into.
    if (!settings_.trayIconImageData.empty() && settings_.trayIconImage(picture) && !runFolder_.path().empty()) {
        std::wstring path = win::toWstring(runFolder_.path());
        if (!path.empty() && path.back() != L'\\')
            path += L'\\';
        // The bytes are written to a file in the run folder for LoadImageW to read, and the file
        // is deleted whether or not loading worked.
        path += L"ovki.i";
        win::IconHandle icon;
        {
            std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
            // Closing before the stream is checked makes a failed final flush count as a write
            // failure, so no icon is loaded from a partial file.
            out.close();
            if (out)
                icon.reset(static_cast<HICON>(
                    ::LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE)));
        }
        ::DeleteFileW(path.c_str());
        if (icon)
            return icon;
    }
    return win::IconHandle(
        static_cast<HICON>(::LoadImageW(instance_, MAKEINTRESOURCEW(107), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE)));
}

bool ProjectorApp::addTrayIcon()
{
    // Needs a created main form window and returns false otherwise; in every other case the result
    // is whatever adding the icon returns.
    if (!mainForm_ || !mainForm_->window())
        return false;
    trayIcon_.setWindow(mainForm_->window());
    // The picture is loaded only once and kept for later adds and minimizes.
    if (!trayIcon_.hasIcon())
        trayIcon_.setIcon(loadTrayPicture());
    return trayIcon_.add();
}

void ProjectorApp::removeTrayIcon()
{
    trayIcon_.remove();
}

void ProjectorApp::setTrayIconFile(std::u16string_view path)
{
    if (path.empty() || path.find(u'\0') != std::u16string_view::npos)
        return;
    trayIcon_.changeIcon(win::toWstring(path));
}

void ProjectorApp::setTrayTip(std::u16string_view text)
{
    trayIcon_.setTip(text);
}

void ProjectorApp::showTrayBalloon(std::u16string_view title, std::u16string_view text, std::u16string_view kind,
                                   uint32_t timeoutMs, std::u16string_view handler)
{
    trayIcon_.showBalloon(title, text, kind, timeoutMs, handler);
}

void ProjectorApp::onTrayNotify(WPARAM iconId, LPARAM notification)
{
    // Only notifications for this app's icon id are handled, and only while a main form exists to
    // act on them.
    if (iconId != TrayIcon::kIconId || !mainForm_)
        return;
    switch (trayActionFor(uint32_t(notification))) {
    case TrayAction::ShowMenu: {
        POINT cursor {};
        ::GetCursorPos(&cursor);
        showTrayMenu(cursor);
        break;
    }
    case TrayAction::Restore:
        ::SendMessageW(mainForm_->window(), WM_SYSCOMMAND, SC_RESTORE, 0);
        break;
    case TrayAction::BalloonClicked:
        // The handler stored with the balloon, if any, is called on the main form with two empty
        // arguments.
        if (!trayIcon_.balloonHandler().empty())
            mainForm_->bridgeForm().callFunction(trayIcon_.balloonHandler(), u"", u"");
        break;
    case TrayAction::None:
        break;
    }
}

MenuItem* ProjectorApp::addMenuItem(MenuKind kind, std::u16string_view caption, bool separator)
{
    MenuTable* table = menuTable(kind);
    // Context items go into the popup bar; the Main kind has no table here, so it yields null.
    HMENU bar = kind == MenuKind::Tray ? trayMenuBar_.get() : popupMenuBar_.get();
    if (!table || !mainForm_ || !bar)
        return nullptr;
    // Each item goes into the single popup that createMenuBars made, with a command id taken from
    // the main form.
    return &table->add(caption, ::GetSubMenu(bar, 0), mainForm_->takeMenuItemId(), separator);
}

MenuTable* ProjectorApp::menuTable(MenuKind kind)
{
    switch (kind) {
    case MenuKind::Tray:
        return &trayMenu_;
    case MenuKind::Context:
        return &contextMenu_;
    case MenuKind::Main:
        break;
    }
    return nullptr;
}

void ProjectorApp::showPopup(HMENU bar, const MenuTable& table, POINT at)
{
    if (mainForm_ && bar)
        trackMenuPopup(::GetSubMenu(bar, 0), table, mainForm_->window(), at);
}

void ProjectorApp::showTrayMenu(POINT at)
{
    showPopup(trayMenuBar_.get(), trayMenu_, at);
}

void ProjectorApp::showContextMenu(POINT at)
{
    // A disabled context menu is simply not shown; the tray menu has no such switch.
    if (contextMenuEnabled_)
        showPopup(popupMenuBar_.get(), contextMenu_, at);
}

void ProjectorApp::showSplash()
{
    // The splash runs at most once per process, and only once a main form exists.
    if (splashShown_ || !mainForm_)
        return;
    splashShown_ = true;
    runSplash(settings_, instance_, mainForm_->window(), &mainForm_->bridgeForm());
}

void ProjectorApp::setMainFormTopMost(bool topMost, bool frameChanged)
{
    if (!mainForm_)
        return;
    // Position, size and activation stay as they are; frameChanged makes Windows recompute the
    // frame after a style change.
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | (frameChanged ? SWP_FRAMECHANGED : 0);
    ::SetWindowPos(mainForm_->window(), topMost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, flags);
}

void ProjectorApp::enterFullScreenStyle()
{
    if (!mainForm_)
        return;
    // The old style is kept for leaveFullScreenStyle, then replaced by a borderless, visible popup
    // style.
    savedStyle_ = ::GetWindowLongPtrW(mainForm_->window(), GWL_STYLE);
    ::SetWindowLongPtrW(mainForm_->window(), GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
}

void ProjectorApp::leaveFullScreenStyle()
{
    if (mainForm_)
        ::SetWindowLongPtrW(mainForm_->window(), GWL_STYLE, savedStyle_);
}

std::optional<std::u16string> ProjectorApp::globalVariable(std::u16string_view name) const
{
    // Unknown names give nullopt, so a variable that is defined but empty stays distinct from a
    // missing one.
    const auto it = settings_.variables.find(name);
    if (it == settings_.variables.end())
        return std::nullopt;
    return it->second.getText();
}

std::optional<std::u16string> ProjectorApp::secureVariable(std::u16string_view name) const
{
    // Same lookup as globalVariable, over the secure table.
    const auto it = settings_.secureVariables.find(name);
    if (it == settings_.secureVariables.end())
        return std::nullopt;
    return it->second.getText();
}

std::vector<std::u16string> ProjectorApp::commandLineArguments() const
{
    int count = 0;
    // CommandLineToArgvW allocates the array with LocalAlloc; owned frees it on every return, and
    // a null result gives an empty list. Argument 0 is the program as it was invoked.
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    win::LocalMemory owned(reinterpret_cast<HLOCAL>(arguments));
    std::vector<std::u16string> list;
    if (!arguments)
        return list;
    for (int i = 0; i < count; ++i)
        list.push_back(win::fromWide(arguments[i]));
    return list;
}

std::optional<std::u16string> ProjectorApp::environmentVariable(std::u16string_view name) const
{
    const std::optional<std::wstring> wideName = zeroFree(name);
    // Names that are empty or hold a zero character give nullopt without asking Windows.
    if (!wideName || wideName->empty())
        return std::nullopt;
    // A value longer than the first buffer is read again whole.
    std::wstring value(2048, L'\0');
    // When the buffer is too small, GetEnvironmentVariableW returns the size it needs, terminator
    // included, so the buffer grows to that size and the read is repeated. Three tries allow for
    // the value changing in between. Example: a 3000-character value first returns 3001, the
    // buffer becomes 3001, and the second call returns 3000.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length =
            ::GetEnvironmentVariableW(wideName->c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0)
            return std::nullopt;
        if (length < value.size())
            return win::fromWide(value.c_str(), length);
        value.assign(length, L'\0');
    }
    return std::nullopt;
}

void ProjectorApp::setEnvironmentVariable(std::u16string_view name, std::u16string_view value)
{
    const std::optional<std::wstring> wideName = zeroFree(name);
    const std::optional<std::wstring> wideValue = zeroFree(value);
    // Nothing is set when either text holds a zero character or the name is empty; an empty value
    // is passed on as it is.
    if (!wideName || wideName->empty() || !wideValue)
        return;
    ::SetEnvironmentVariableW(wideName->c_str(), wideValue->c_str());
}

std::u16string ProjectorApp::executablePath() const
{
    wchar_t path[kProgramPathChars] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, kProgramPathChars);
    // Zero means failure and 1024 means the path was cut, so both give an empty string.
    return length > 0 && length < kProgramPathChars ? win::fromWide(path, length) : std::u16string();
}

void ProjectorApp::say(std::u16string_view text)
{
    // Each text gets a voice of its own, released once the text has been
    // spoken; without the speech engine nothing is said.
    win::ComPtr<ISpVoice> voice;
    if (FAILED(::CoCreateInstance(kClsidSpVoice, nullptr, CLSCTX_ALL, kIidSpVoice, voice.putVoid())))
        return;
    const std::wstring wideText = win::toWstring(text);
    // Speak with no flags is synchronous, so the caller waits until the text has been spoken.
    voice->Speak(wideText.c_str(), 0, nullptr);
}

void ProjectorApp::printText(std::u16string_view text, bool showDialog, FormBase& callingForm)
{
    // The calling form's window owns the dialog.
    HWND owner = nullptr;
    // When no form matches, the dialog is left without an owner.
    for (const auto& form : forms_)
        if (&form->bridgeForm() == &callingForm)
            owner = form->window();

    PRINTDLGW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.hInstance = instance_;
    dialog.nCopies = 1;
    // Without showDialog, PD_RETURNDEFAULT picks the default printer and no dialog appears;
    // PD_RETURNDC asks for a device context either way.
    dialog.Flags = PD_RETURNDC | (showDialog ? 0 : PD_RETURNDEFAULT);
    const BOOL chosen = ::PrintDlgW(&dialog);
    // The device-mode and device-name blocks are owned at once, so they are freed on every return,
    // including a cancelled dialog.
    win::GlobalMemory devMode(dialog.hDevMode), devNames(dialog.hDevNames);
    win::DcHandle printer(dialog.hDC);
    if (!chosen || !printer)
        return;

    // The default page settings, asked for without a dialog.
    PAGESETUPDLGW pageSetup = {};
    pageSetup.lStructSize = sizeof pageSetup;
    pageSetup.Flags = PSD_RETURNDEFAULT;
    ::PageSetupDlgW(&pageSetup);
    win::GlobalMemory pageDevMode(pageSetup.hDevMode), pageDevNames(pageSetup.hDevNames);

    const HDC dc = printer.get();
    ::SelectObject(dc, ::GetStockObject(ANSI_FIXED_FONT));
    ::SetMapMode(dc, MM_TEXT);
    TEXTMETRICW metrics = {};
    ::GetTextMetricsW(dc, &metrics);
    // Line spacing is the fixed font's height in device units, because MM_TEXT maps one unit to
    // one device pixel.
    const int lineHeight = metrics.tmHeight;

    DOCINFOW document = {};
    document.cbSize = sizeof document;
    document.lpszDocName = win::wide(title_);
    if (::StartDocW(dc, &document) <= 0)
        return;
    // Drawing needs a page begun; everything goes on this one page.
    ::StartPage(dc);
    ::SetViewportOrgEx(dc, 80, 100, nullptr);
    std::vector<std::u16string> lines;
    // Lines are split on carriage returns alone. Line i is drawn at lineHeight × (i+1), so with a
    // 20-unit font the first line sits at 20 and the third at 60, both below the 100-unit origin
    // offset.
    split(text, u"\r", lines);
    // An empty text still prints one blank page.
    if (lines.empty())
        lines.emplace_back();
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::wstring line = win::toWstring(lines[i]);
        ::TextOutW(dc, 2, lineHeight * static_cast<int>(i + 1), line.c_str(), static_cast<int>(line.size()));
    }
    ::EndPage(dc);
    ::EndDoc(dc);
}

void ProjectorApp::sleep(int32_t ms)
{
    // Zero or negative times return at once instead of sleeping.
    if (ms > 0)
        ::Sleep(static_cast<DWORD>(ms));
}

} // namespace tarn
