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

TEST(ProjectorApp, ExitRecordsTheCode) {
  tarn::ProjectorApp& app = tarn::ProjectorApp::instance();
  app.exit(5);
  EXPECT_EQ(app.exitCode(), 5);
  app.exit(0);
}

}  // namespace
