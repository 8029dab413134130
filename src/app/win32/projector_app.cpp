#include "app/win32/projector_app.h"

#include <FreeImage.h>

namespace tarn {

ProjectorApp& ProjectorApp::instance() {
  static ProjectorApp app;
  return app;
}

ProjectorApp::ProjectorApp() {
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

bool ProjectorApp::init(HINSTANCE instance, int /*runMode*/) {
  instance_ = instance;
  // A projector carries its settings block; until the reader is wired in,
  // start-up has nothing to run and ends as a program without a block does.
  return false;
}

void ProjectorApp::shutdown() {}

}  // namespace tarn
