// A screensaver's main form inside its screensaver parent window: which
// cursor movements and key presses end the screensaver (the form then sends
// WM_MOUSEMOVE (0, 0) to the parent), as the Screensaver class's flags say.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "forms/win32/form.h"
#include "player/win32/host_fixture.h"

namespace {

using namespace tarn;
using namespace tarn::test;

class ScreensaverSide final : public FormApplication {
public:
    bool screensaverMode() const override { return true; }
};

// The screensaver's parent window: it counts the WM_MOUSEMOVE (0, 0) that
// end the screensaver.
int endings = 0;

LRESULT CALLBACK parentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MOUSEMOVE && wParam == 0 && lParam == 0)
        ++endings;
    return ::DefWindowProcW(window, message, wParam, lParam);
}

class ScreensaverInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        registerFormWindowClass(instance);
        WNDCLASSW parentClass {};
        parentClass.lpfnWndProc = parentProcedure;
        parentClass.hInstance = instance;
        parentClass.lpszClassName = L"TarnTestScreensaverParent";
        ::RegisterClassW(&parentClass);
        // Away from the cursor positions the test uses, so that no real mouse
        // message is taken for an ending.
        parent.reset(::CreateWindowExW(0, L"TarnTestScreensaverParent", L"", WS_POPUP | WS_VISIBLE, 600, 400, 160, 120,
                                       nullptr, nullptr, instance, nullptr));
        ASSERT_TRUE(parent);
        library = player::PlayerLibrary::fromMemory(standinBytes().data(), standinBytes().size());
        ASSERT_NE(library, nullptr);
        Form::setApplication(&side);

        FormDefinition definition;
        definition.name = u"main";
        definition.width = 160;
        definition.height = 120;
        definition.visible = true;
        const std::vector<uint8_t> movie = movieBytes("version 10\nsize 160 120\nframe\nscript stop\n");
        definition.setPlainMovie(movie);
        // A parent smaller than the screen is the preview pane, which plays
        // the preview movie.
        definition.setPreviewMovie(movie);
        const int runMode = static_cast<int>(reinterpret_cast<INT_PTR>(parent.get()));
        form = std::make_unique<Form>(0, nullptr, instance, runMode, *library);
        ASSERT_TRUE(form->create(definition, u"", u""));
        ASSERT_EQ(::GetParent(form->window()), parent.get()) << "the form is the screensaver's child";
        endings = 0;
    }
    void TearDown() override
    {
        form.reset();
        Form::setApplication(nullptr);
    }

    // Puts the cursor at (x, y) and lets the player see a mouse move.
    bool moveTo(int x, int y)
    {
        if (!::SetCursorPos(x, y))
            return false;
        POINT at {};
        ::GetCursorPos(&at);
        if (at.x != x || at.y != y)
            return false;
        ::SendMessageW(form->playerWindow(), WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
        return true;
    }

    Transcript transcript;
    ScreensaverSide side;
    win::WindowHandle parent;
    std::unique_ptr<player::PlayerLibrary> library;
    std::unique_ptr<Form> form;
};

// The first position seen is only recorded; from then on any position that
// differs from it in x, in y or in both ends the screensaver.
TEST_F(ScreensaverInput, AMoveAlongEitherAxisEndsIt)
{
    const struct {
        const char* what;
        POINT cursor;
        int endings;
    } steps[] = {
        {"first position, recorded", {100, 100}, 0},
        {"not moved", {100, 100}, 0},
        {"along x only", {130, 100}, 1},
        {"along y only", {100, 140}, 2},
        {"along both", {150, 150}, 3},
        {"back at the first position", {100, 100}, 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (!moveTo(step.cursor.x, step.cursor.y))
            GTEST_SKIP() << "the cursor cannot be placed here";
        EXPECT_EQ(endings, step.endings);
    }

    form->setMouseEndsScreensaver(false);
    ASSERT_TRUE(moveTo(170, 120));
    EXPECT_EQ(endings, 3) << "mouse moves no longer end it";
}

TEST_F(ScreensaverInput, AKeyEndsItOnlyWhenAskedTo)
{
    ::SendMessageW(form->playerWindow(), WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(endings, 0);
    form->setKeyEndsScreensaver(true);
    ::SendMessageW(form->playerWindow(), WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(endings, 1);
}

} // namespace
