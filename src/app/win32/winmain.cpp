// Process entry of tarn.exe.
#include <windows.h>
#include <commctrl.h>

#include "app/win32/projector_app.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  ::InitCommonControls();
  tarn::ProjectorApp& app = tarn::ProjectorApp::instance();
  if (!app.init(instance, 0)) return -1;

  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  app.shutdown();
  return app.exitCode();
}
