// The process-wide application object. It owns the run: the settings, the
// forms, the menus and the tray icon. Start-up and shutdown grow here as the
// subsystems they drive arrive; for now it brings up COM, the shell's taskbar
// list and the image library, and takes them down again at process exit.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include <cstdint>

#include "app/win32/handles.h"

namespace tarn {

class ProjectorApp {
 public:
  // Created on first use, destroyed at process exit.
  static ProjectorApp& instance();

  ProjectorApp(const ProjectorApp&) = delete;
  ProjectorApp& operator=(const ProjectorApp&) = delete;

  bool init(HINSTANCE instance, int runMode);
  void shutdown();
  void exit(int32_t code) { exitCode_ = code; }

  HINSTANCE moduleInstance() const { return instance_; }
  int32_t exitCode() const { return exitCode_; }
  bool imageLibraryReady() const { return imageLibraryReady_; }
  ITaskbarList* taskbarList() const { return taskbarList_.get(); }

 private:
  ProjectorApp();
  ~ProjectorApp();

  HINSTANCE instance_ = nullptr;
  int32_t exitCode_ = 0;
  HRESULT comResult_ = E_FAIL;
  bool imageLibraryReady_ = false;
  win::ComPtr<ITaskbarList> taskbarList_;
};

}  // namespace tarn
