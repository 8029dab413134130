#include <gtest/gtest.h>

#include "app/win32/projector_app.h"

#include <FreeImage.h>

namespace {

// The application object brings up COM and the image library for the whole
// process when it is first used.
TEST(ProjectorApp, ConstructionInitialisesComAndImageLibrary) {
  tarn::ProjectorApp& app = tarn::ProjectorApp::instance();
  EXPECT_EQ(&app, &tarn::ProjectorApp::instance());
  EXPECT_TRUE(app.imageLibraryReady());
  // Formats are registered only once FreeImage_Initialise has run.
  EXPECT_GT(FreeImage_GetFIFCount(), 0);
  EXPECT_EQ(FreeImage_GetFIFFromFormat("BMP"), FIF_BMP);

  // A second CoInitialize on this thread answers S_FALSE: the apartment
  // already exists and is single-threaded.
  HRESULT hr = ::CoInitialize(nullptr);
  EXPECT_EQ(hr, S_FALSE);
  if (SUCCEEDED(hr)) ::CoUninitialize();
}

// Without a main form, exit only records the code: nothing is closed and the
// loop goes on until WM_QUIT, which ends it with the code unchanged.
TEST(ProjectorApp, WithoutAMainFormExitRecordsTheCodeAndWmQuitEndsTheLoop) {
  tarn::ProjectorApp& app = tarn::ProjectorApp::instance();
  ASSERT_EQ(app.mainForm(), nullptr);
  app.exit(5);
  EXPECT_EQ(app.exitCode(), 5);

  ::PostMessageW(nullptr, WM_APP, 0, 0);
  ::PostQuitMessage(0);
  app.runMessageLoop();
  MSG left;
  EXPECT_FALSE(::PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE)) << "the loop stopped before WM_QUIT";
  EXPECT_EQ(app.exitCode(), 5);
  app.exit(0);
}

TEST(ProjectorApp, RegistersTheFormWindowClass) {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  tarn::ProjectorApp::registerWindowClass(instance);
  WNDCLASSEXW info = {};
  info.cbSize = sizeof info;
  ASSERT_TRUE(::GetClassInfoExW(instance, L"OVKTARN3WINDOW", &info));
  EXPECT_EQ(info.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
  EXPECT_EQ(info.hbrBackground, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  EXPECT_EQ(info.lpszMenuName, nullptr);

  // The hidden owner window is made of this class too.
  tarn::win::WindowHandle window(::CreateWindowExW(WS_EX_TOOLWINDOW, L"OVKTARN3WINDOW", L"", WS_OVERLAPPED, -128,
                                                   -128, 64, 64, nullptr, nullptr, instance, nullptr));
  EXPECT_TRUE(window);
}

}  // namespace
