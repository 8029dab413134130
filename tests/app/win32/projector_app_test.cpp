#include <gtest/gtest.h>

#include "app/win32/projector_app.h"

#include <FreeImage.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The application object brings up COM and the image library for the whole
// process when it is first used.
TEST(ProjectorApp, ConstructionInitialisesComAndImageLibrary)
{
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
    if (SUCCEEDED(hr))
        ::CoUninitialize();
}

// Without a main form, exit only records the code: nothing is closed and the
// loop goes on until WM_QUIT, which ends it with the code unchanged.
TEST(ProjectorApp, WithoutAMainFormExitRecordsTheCodeAndWmQuitEndsTheLoop)
{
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

TEST(ProjectorApp, RegistersTheFormWindowClass)
{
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

} // namespace

// The process services the Application class reads through the application:
// the environment (a value set to nothing reads as not set, a long value is
// read whole, a name holding a zero character is refused rather than cut),
// the command line and the program's path.
TEST(ProjectorApp, ProcessServicesForTheApplicationClass)
{
    tarn::ProjectorApp& app = tarn::ProjectorApp::instance();
    const std::u16string longValue(5000, u'x');
    const struct {
        std::u16string name;
        std::u16string value;
        std::optional<std::u16string> read;
    } cases[] = {
        {u"TARN_APP_TEST_PLAIN", u"a value", u"a value"},
        {u"TARN_APP_TEST_LONG", longValue, longValue},
        {u"TARN_APP_TEST_EMPTY", u"", std::nullopt},
        {std::u16string(u"TARN_APP_TEST_Z\0ERO", 19), u"cut", std::nullopt},
    };
    for (const auto& c : cases) {
        app.setEnvironmentVariable(c.name, c.value);
        EXPECT_EQ(app.environmentVariable(c.name), c.read) << c.name.size();
    }
    EXPECT_EQ(app.environmentVariable(u"TARN_APP_TEST_Z"), std::nullopt);
    EXPECT_EQ(app.environmentVariable(u"TARN_APP_TEST_NEVER_SET"), std::nullopt);

    const std::u16string path = app.executablePath();
    ASSERT_FALSE(path.empty());
    const std::vector<std::u16string> arguments = app.commandLineArguments();
    ASSERT_FALSE(arguments.empty());
    // The first argument names the program, whatever form the caller gave it.
    const std::u16string first = arguments[0];
    EXPECT_NE(first.find(u"tarn_win32_tests"), std::u16string::npos);
    EXPECT_NE(path.find(u"tarn_win32_tests"), std::u16string::npos);
}
