#include "app/win32/startup_seams.h"

#include "app/win32/projector_app.h"
#include "player/win32/player_module.h"

namespace tarn::seams {

LRESULT CALLBACK formWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcW(window, message, wParam, lParam);
}

namespace {

class LoadedPlayerModule final : public PlayerLibraryHandle {
 public:
  explicit LoadedPlayerModule(std::unique_ptr<player::PlayerModule> module) : module_(std::move(module)) {}

 private:
  std::unique_ptr<player::PlayerModule> module_;
};

}  // namespace

std::unique_ptr<PlayerLibraryHandle> loadPlayerLibrary(HINSTANCE instance) {
  HRSRC info = ::FindResourceW(instance, MAKEINTRESOURCEW(135), L"BIN");
  if (!info) return nullptr;
  HGLOBAL data = ::LoadResource(instance, info);
  const void* image = data ? ::LockResource(data) : nullptr;
  const DWORD size = ::SizeofResource(instance, info);
  if (!image || size == 0) return nullptr;
  std::unique_ptr<player::PlayerModule> module = player::PlayerModule::fromMemory(image, size, nullptr);
  if (!module) return nullptr;
  return std::make_unique<LoadedPlayerModule>(std::move(module));
}

bool checkStartupPassword(const ProjectSettings& settings) { return !settings.passwordRequired; }

void showSplash(const ProjectSettings&) {}

bool loadExtensionModules(Bridge&, const std::u16string&) { return false; }

bool createForms(ProjectorApp& app, HINSTANCE, int) { return app.settings().forms.empty(); }

void addTrayIcon(ProjectorApp&) {}
void removeTrayIcon(ProjectorApp&) {}

}  // namespace tarn::seams
