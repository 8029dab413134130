#include "app/win32/projector_app.h"

#include <FreeImage.h>

#include <filesystem>

#include "app/win32/display_mode_list.h"
#include "app/win32/shell_utilities.h"
#include "app/win32/wide.h"
#include "bridge/bridge.h"
#include "bridge/win32/platform_services.h"
#include "classes/class_registration.h"
#include "forms/win32/form.h"
#include "player/win32/player_library.h"

namespace tarn {

namespace {

// The speech voice (SpVoice) and its ISpVoice interface.
constexpr CLSID kClsidSpVoice = {0x96749377, 0x3391, 0x11D2, {0x9E, 0xE3, 0x00, 0xC0, 0x4F, 0x79, 0x73, 0x96}};
constexpr IID kIidSpVoice = {0x6C44DF74, 0x72B9, 0x4992, {0xA1, 0xEC, 0xEF, 0x99, 0x6E, 0x04, 0x22, 0xD4}};

constexpr DWORD kWorkingDirectoryChars = 2048;
constexpr DWORD kProgramPathChars = 1024;

bool loadSettingsFrom(ProjectSettings& settings, const std::u16string& path) {
  return !path.empty() && settings.load(std::filesystem::path(win::toWstring(path)));
}

// What the forms ask of the application: its modes and its form windows.
// The menus, the tray and the modal result join it with their classes.
class FormsApplicationSide final : public FormApplication {
 public:
  explicit FormsApplicationSide(const ProjectorApp& app) : app_(app) {}
  bool screensaverMode() const override { return app_.screensaverMode(); }
  bool kioskMode() const override { return app_.kioskMode(); }
  std::vector<HWND> formWindows() const override {
    std::vector<HWND> windows;
    for (const auto& form : app_.forms())
      if (form->window()) windows.push_back(form->window());
    return windows;
  }

 private:
  const ProjectorApp& app_;
};

FormApplication& formsApplicationSide(const ProjectorApp& app) {
  static FormsApplicationSide side(app);
  return side;
}

}  // namespace

ProjectorApp& ProjectorApp::instance() {
  static ProjectorApp app;
  return app;
}

ProjectorApp::ProjectorApp() {
  // Created first so that they outlive this object's shutdown at exit.
  Bridge::instance();
  ShellUtilities::instance();

  comResult_ = ::CoInitialize(nullptr);
  // The taskbar list is optional: without it forms simply keep their buttons.
  if (SUCCEEDED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                                   taskbarList_.putVoid()))) {
    if (FAILED(taskbarList_->HrInit())) taskbarList_.reset();
  }
  FreeImage_Initialise(FALSE);
  imageLibraryReady_ = true;
}

ProjectorApp::~ProjectorApp() {
  shutdown();
  if (imageLibraryReady_) FreeImage_DeInitialise();
  imageLibraryReady_ = false;
  taskbarList_.reset();
  if (SUCCEEDED(comResult_)) ::CoUninitialize();
}

void ProjectorApp::registerWindowClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = Form::windowProcedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(107));
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kFormWindowClass;
  ::RegisterClassExW(&windowClass);
}

bool ProjectorApp::loadSettings() {
  wchar_t directory[kWorkingDirectoryChars] = {};
  const DWORD directoryLength = ::GetCurrentDirectoryW(kWorkingDirectoryChars, directory);
  workingDirectory_ = directoryLength < kWorkingDirectoryChars ? win::fromWide(directory) : std::u16string();
  wchar_t program[kProgramPathChars] = {};
  const DWORD programLength = ::GetModuleFileNameW(nullptr, program, kProgramPathChars);
  programPath_ = programLength < kProgramPathChars ? win::fromWide(program) : std::u16string();

  if (loadSettingsFrom(settings_, programPath_)) return true;
  return !workingDirectory_.empty() &&
         loadSettingsFrom(settings_, workingDirectory_ + win::fromWide(kFallbackSettingsFile));
}

void ProjectorApp::applyModes() {
  screensaverMode_ = settings_.projectKind == 1;
  kioskMode_ = settings_.projectKind == 2;
}

bool ProjectorApp::createMenuBars() {
  // Each bar holds one empty popup, which the movie fills.
  for (win::MenuHandle* bar : {&trayMenuBar_, &popupMenuBar_}) {
    bar->reset(::CreateMenu());
    HMENU popup = ::CreatePopupMenu();
    if (!*bar || !popup || !::AppendMenuW(bar->get(), MF_POPUP, reinterpret_cast<UINT_PTR>(popup), L"")) {
      if (popup) ::DestroyMenu(popup);
      return false;
    }
  }
  return true;
}

bool ProjectorApp::init(HINSTANCE instance, int runMode) {
  Bridge& bridge = Bridge::instance();
  installWindowsPlatform(bridge);

  instance_ = instance;
  if (!loadSettings()) return false;
  applyModes();
  registerWindowClass(instance);

  playerLibrary_ = seams::loadPlayerLibrary(instance);
  if (!playerLibrary_) return false;
  playerLibrary_->addResourceHandler(Form::resolveResource, nullptr);
  if (!seams::checkStartupPassword(settings_)) return false;
  seams::showSplash(settings_);

  if (!runFolder_.create()) return false;
  if (!writeEmbeddedModules(runFolder_.path(), settings_.modules, moduleFiles_)) return false;
  if (!seams::loadExtensionModules(bridge, runFolder_.path())) seams::loadExtensionModules(bridge, workingDirectory_);

  if (!createMenuBars()) return false;

  title_ = settings_.title;
  if (mainForm_) ::SetWindowTextW(mainForm_->window(), win::wide(title_));
  applyModes();

  BuiltInClasses classes;
  classes.application = &applicationClass_;
  if (!registerBuiltInClasses(bridge, classes, {kioskMode_, screensaverMode_})) return false;

  if (!createForms(runMode)) return false;

  // Optional: without a voice, saying things does nothing.
  if (FAILED(::CoCreateInstance(kClsidSpVoice, nullptr, CLSCTX_ALL, kIidSpVoice, speechVoice_.putVoid())))
    speechVoice_.reset();

  DisplayModeList& displayModes = DisplayModeList::instance();
  if (!displayModes.attach(mainForm_ ? mainForm_->window() : nullptr)) return false;
  bridge.setDisplayModes(&displayModes);
  bridge.setReady(true);
  return true;
}

bool ProjectorApp::createForms(int runMode) {
  Form::setApplication(&formsApplicationSide(*this));
  if (!settings_.showInTaskbar) {
    // Owning the forms, this never-shown tool window keeps them off the
    // taskbar.
    ownerWindow_.reset(::CreateWindowExW(WS_EX_TOOLWINDOW, kFormWindowClass, L"", WS_OVERLAPPED, -128, -128, 64, 64,
                                         nullptr, nullptr, instance_, nullptr));
  }
  const std::u16string flashVars = flashVarsText(settings_);
  for (const FormDefinition& definition : settings_.forms) {
    HWND owner = mainForm_ ? mainForm_->window() : ownerWindow_.get();
    auto form = std::make_unique<Form>(formCounter_++, owner, instance_, runMode, *playerLibrary_);
    Form& created = *form;
    forms_.push_back(std::move(form));
    // Main before its movie starts: the movie may already ask to exit.
    if (created.index() == 0) mainForm_ = &created;
    if (!created.create(definition, runFolder_.path(), flashVars)) return false;
  }
  return true;
}

void ProjectorApp::runMessageLoop() {
  MSG message;
  // GetMessageW answers -1 for an error, which ends the loop as WM_QUIT does.
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
    if (mainForm_ && mainForm_->closed()) {
      ::ShowWindow(mainForm_->window(), SW_HIDE);
      break;
    }
  }
}

void ProjectorApp::exit(int32_t code) {
  exitCode_ = code;
  if (mainForm_) ::SendMessageW(mainForm_->window(), WM_CLOSE, 0, 0);
}

void ProjectorApp::shutdown() {
  seams::removeTrayIcon(*this);
  speechVoice_.reset();
  mainForm_ = nullptr;
  forms_.clear();
  Form::setApplication(nullptr);
  // The bridge ticks and calls modules that live in this object and in the
  // extension libraries; nothing may reach them once the forms are gone.
  Bridge& bridge = Bridge::instance();
  bridge.setReady(false);
  bridge.unloadAll();
  bridge.setDisplayModes(nullptr);
  kioskLibrary_.free();
  playerLibrary_.reset();
  ownerWindow_.reset();
  seams::removeTrayIcon(*this);
  runFolder_.remove();
}

}  // namespace tarn
