// Shaped forms, run-time border styles and the transparent form's size, with
// real windows and the stand-in control: the outline a picture gives (read
// back as the window's region and from the screen over a coloured backdrop),
// shapes set, shifted and cleared by the movie, bad pictures refused, the
// window styles each style name leaves, and the layered player following
// its form's size.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "forms/form_styles.h"
#include "forms/win32/form.h"
#include "forms/win32/shape_region.h"
#include "player/win32/host_fixture.h"
#include "settings/settings_codec.h"

namespace {

using namespace tarn;
using namespace tarn::test;

constexpr int kSide = 100;
constexpr uint32_t kInside = 0x2040C0; // the shape picture's colour
constexpr COLORREF kBackdrop = RGB(0xFF, 0x00, 0xFF);

// A BMP file of width × height pixels, 24 bits each, rows bottom-up;
// colour(x, y) is 0x00RRGGBB with y counted from the top.
std::vector<uint8_t> bmpFile(int width, int height, const std::function<uint32_t(int, int)>& colour)
{
    const uint32_t stride = (uint32_t(width) * 3 + 3) / 4 * 4;
    const uint32_t pixels = stride * uint32_t(height);
    std::vector<uint8_t> out(54 + size_t(pixels));
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = uint8_t(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, uint32_t(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    out[26] = 1;
    out[28] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colour(x, y);
            uint8_t* p = &out[54 + size_t(height - 1 - y) * stride + size_t(x) * 3];
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
        }
    return out;
}

bool inCircle(int x, int y)
{
    return (x - 50) * (x - 50) + (y - 50) * (y - 50) <= 40 * 40;
}

// A circle of kInside on black, with one black pixel at (50, 30) inside it.
std::vector<uint8_t> circlePicture()
{
    return bmpFile(kSide, kSide, [](int x, int y) { return inCircle(x, y) && !(x == 50 && y == 30) ? kInside : 0; });
}

// A one-bit picture of the given size, every pixel of the first colour.
std::vector<uint8_t> oneBitPicture(int width, int height, uint32_t firstColour)
{
    const uint32_t stride = (uint32_t(width) + 31) / 32 * 4;
    std::vector<uint8_t> out(62 + size_t(stride) * size_t(height));
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = uint8_t(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, uint32_t(out.size()));
    put32(10, 62);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    out[26] = 1;
    out[28] = 1;
    put32(54, firstColour);
    put32(58, 0xFFFFFF);
    return out;
}

std::wstring writeFile(const std::wstring& name, const std::vector<uint8_t>& bytes)
{
    wchar_t folder[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + name;
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

std::u16string u16(const std::wstring& s)
{
    return std::u16string(s.begin(), s.end());
}

// A borderless form whose client area is kSide × kSide at (60, 60).
FormDefinition plainDefinition()
{
    FormDefinition form;
    form.name = u"shaped";
    form.title = u"Shaped form";
    form.width = form.height = kSide;
    form.x = form.y = 60;
    form.style = 5;
    form.visible = true;
    form.hideTitleBar = false;
    form.closeBox = true;
    form.alpha = 255;
    form.altF4Closes = true;
    form.setPlainMovie(movieBytes("version 10\nsize 100 100\nframe\nscript stop\n"));
    return form;
}

FormDefinition shapedDefinition(const std::vector<uint8_t>& picture)
{
    FormDefinition form = plainDefinition();
    form.windowMode = 2;
    if (!picture.empty()) {
        EXPECT_TRUE(form.shapeImage.set(picture, PayloadKind::Movie));
    }
    return form;
}

// The window's region, or null when it has none.
win::RegionHandle regionOf(HWND window)
{
    win::RegionHandle region(::CreateRectRgn(0, 0, 0, 0));
    if (::GetWindowRgn(window, region.get()) == ERROR)
        return {};
    return region;
}

bool inside(const win::RegionHandle& region, int x, int y)
{
    return region && ::PtInRegion(region.get(), x, y);
}

LRESULT CALLBACK backdropProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND) {
        RECT r {};
        ::GetClientRect(window, &r);
        win::GdiObject brush(::CreateSolidBrush(kBackdrop));
        ::FillRect(reinterpret_cast<HDC>(wParam), &r, static_cast<HBRUSH>(brush.get()));
        return 1;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

class FormShapeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerFormWindowClass(::GetModuleHandleW(nullptr));
        library = player::PlayerLibrary::fromMemory(standinBytes().data(), standinBytes().size());
        ASSERT_NE(library, nullptr);
    }

    std::unique_ptr<Form> make(int32_t index = 0)
    {
        return std::make_unique<Form>(index, nullptr, ::GetModuleHandleW(nullptr), 0, *library);
    }
    std::unique_ptr<Form> open(const FormDefinition& d)
    {
        auto form = make();
        EXPECT_TRUE(form->create(d, u"", u""));
        return form;
    }

    // A magenta window behind where the forms go, so that the screen shows
    // which pixels a form leaves out.
    void showBackdrop()
    {
        WNDCLASSW wc {};
        wc.lpfnWndProc = backdropProcedure;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TarnShapeBackdrop";
        ::RegisterClassW(&wc);
        backdrop.reset(::CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 20, 20, 200, 200, nullptr,
                                         nullptr, wc.hInstance, nullptr));
        ASSERT_TRUE(backdrop);
        ::UpdateWindow(backdrop.get());
    }

    std::unique_ptr<player::PlayerLibrary> library;
    win::WindowHandle backdrop;
};

TEST_F(FormShapeTest, RegionFromBitmapFollowsThePictureAndItsOffset)
{
    const std::vector<uint8_t> file = circlePicture();
    win::BitmapHandle bitmap = shape::bitmapFromFile(file);
    ASSERT_TRUE(bitmap);
    const win::RegionHandle plain = shape::regionFromBitmap(bitmap.get(), 0, 0);
    const win::RegionHandle shifted = shape::regionFromBitmap(bitmap.get(), 10, 20);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(shifted);
    for (int y = 0; y < kSide; y += 3)
        for (int x = 0; x < kSide; x += 3) {
            const bool expected = inCircle(x, y);
            ASSERT_EQ(inside(plain, x, y), expected) << x << "," << y;
            ASSERT_EQ(inside(shifted, x + 10, y + 20), expected) << x << "," << y;
        }
    EXPECT_FALSE(inside(plain, 50, 30)) << "the black pixel in the circle is a hole";
    EXPECT_TRUE(inside(plain, 50, 31));
    RECT box {};
    ::GetRgnBox(plain.get(), &box);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.right, 91);
    EXPECT_EQ(box.bottom, 91);

    // All black: no region. No bitmap: none either.
    win::BitmapHandle black = shape::bitmapFromFile(bmpFile(8, 8, [](int, int) { return 0u; }));
    ASSERT_TRUE(black);
    EXPECT_FALSE(shape::regionFromBitmap(black.get(), 0, 0));
    EXPECT_FALSE(shape::regionFromBitmap(nullptr, 0, 0));

    // More rectangles than a batch: a picture of 2100 one-pixel runs (every
    // other pixel of 3 rows of 1400, shifted by one from row to row so that
    // no two rows are alike), merged from two batches.
    win::BitmapHandle stripes =
        shape::bitmapFromFile(bmpFile(1400, 3, [](int x, int y) { return (x + y) % 2 ? 0u : 0xFFFFFFu; }));
    ASSERT_TRUE(stripes);
    const win::RegionHandle many = shape::regionFromBitmap(stripes.get(), 0, 0);
    ASSERT_TRUE(many);
    EXPECT_TRUE(inside(many, 0, 0));
    EXPECT_FALSE(inside(many, 1, 0));
    EXPECT_TRUE(inside(many, 1, 1));
    EXPECT_TRUE(inside(many, 1398, 2)) << "a run of the second batch";
    EXPECT_FALSE(inside(many, 1399, 2));
    EXPECT_EQ(::GetRegionData(many.get(), 0, nullptr) - sizeof(RGNDATAHEADER), 2100 * sizeof(RECT));
}

// A shaped form: its outline is the picture's, and on screen the black part
// shows what is behind the form.
TEST_F(FormShapeTest, AShapedFormIsCutToItsPicture)
{
    showBackdrop();
    auto form = open(shapedDefinition(circlePicture()));
    HWND w = form->window();
    ASSERT_TRUE(w);
    EXPECT_TRUE(form->styleFlags() & form_flags::kShaped);
    EXPECT_EQ(DWORD(::GetWindowLongW(w, GWL_STYLE)) & (WS_POPUP | WS_CAPTION | WS_THICKFRAME), DWORD(WS_POPUP));
    const win::RegionHandle region = regionOf(w);
    ASSERT_TRUE(region) << "the window has no region";
    EXPECT_TRUE(inside(region, 50, 50));
    EXPECT_FALSE(inside(region, 50, 30));
    EXPECT_FALSE(inside(region, 2, 2));
    EXPECT_FALSE(inside(region, 97, 97));

    RECT r {};
    ::GetWindowRect(w, &r);
    std::vector<uint32_t> shown;
    auto at = [&](int x, int y) { return shown[size_t(y) * kSide + size_t(x)] & 0xFFFFFF; };
    const bool cut = pumpUntil(
        [&] {
            shown = screenPixels(r);
            return at(2, 2) == 0xFF00FF && at(50, 50) != 0xFF00FF;
        },
        3000);
    // Once the stand-in's picture is there too (the complement of the black
    // background in the middle), for the screenshot.
    pumpUntil(
        [&] {
            shown = screenPixels(r);
            return at(50, 50) == 0xFFFFFF;
        },
        1000);
    saveBmp(L"shaped-form.bmp", shown, kSide, kSide);
    if (!cut)
        GTEST_SKIP() << "the screen read back here does not show window regions (corner " << std::hex << at(2, 2)
                     << ", centre " << at(50, 50) << ")";
    for (POINT p : {POINT {2, 2}, POINT {97, 3}, POINT {3, 97}, POINT {97, 97}, POINT {50, 30}})
        EXPECT_EQ(at(p.x, p.y), 0xFF00FFu) << "behind the form at " << p.x << "," << p.y;
    for (POINT p : {POINT {50, 50}, POINT {20, 50}, POINT {50, 85}, POINT {50, 31}})
        EXPECT_NE(at(p.x, p.y), 0xFF00FFu) << "the form at " << p.x << "," << p.y;
}

// Where the player leaves the client area free (a fixed-size movie), the
// shape picture is painted while the shape is on, and no longer once cleared.
TEST_F(FormShapeTest, ThePictureIsPaintedWhileTheShapeIsOn)
{
    FormDefinition d = shapedDefinition(circlePicture());
    d.fixedMovieSize = true;
    d.fixedMovieWidth = d.fixedMovieHeight = 20;
    d.fixedBackground = RGB(0x10, 0x80, 0x10);
    auto form = open(d);
    HWND w = form->window();
    ASSERT_TRUE(w);
    auto clientPixel = [&](int x, int y) {
        ::UpdateWindow(w);
        win::WindowDc dc(w);
        return readPixels(dc.get(), x, y, 1, 1)[0] & 0xFFFFFF;
    };
    ASSERT_TRUE(pumpUntil([&] { return clientPixel(20, 50) == kInside; }, 3000))
        << "the picture is not painted: " << std::hex << clientPixel(20, 50);

    form->clearShape();
    EXPECT_FALSE(form->styleFlags() & form_flags::kShaped);
    EXPECT_FALSE(regionOf(w)) << "the rectangle is back";
    EXPECT_TRUE(pumpUntil([&] { return clientPixel(20, 50) == 0x108010; }, 3000))
        << "still painted: " << std::hex << clientPixel(20, 50);
}

TEST_F(FormShapeTest, TheMovieSetsShiftsAndClearsTheShape)
{
    const std::wstring circle = writeFile(L"tarn-shape-circle.bmp", circlePicture());
    auto form = open(plainDefinition());
    HWND w = form->window();
    ASSERT_TRUE(w);
    EXPECT_FALSE(regionOf(w));

    form->setShape(u16(circle));
    EXPECT_TRUE(form->styleFlags() & form_flags::kShaped);
    win::RegionHandle region = regionOf(w);
    EXPECT_TRUE(inside(region, 50, 50));
    EXPECT_FALSE(inside(region, 50, 30));
    EXPECT_FALSE(inside(region, 5, 5));

    form->setShapeAt(u"10", u"20", u16(circle));
    region = regionOf(w);
    EXPECT_TRUE(inside(region, 60, 70));
    EXPECT_FALSE(inside(region, 60, 50)) << "the hole, moved 10 right and 20 down";
    EXPECT_TRUE(inside(region, 60, 51));
    EXPECT_FALSE(inside(region, 15, 50)) << "left of the moved circle";

    form->clearShape();
    EXPECT_FALSE(form->styleFlags() & form_flags::kShaped);
    EXPECT_FALSE(regionOf(w));
    ::DeleteFileW(circle.c_str());
}

// Pictures that cannot be a shape: a shaped form is not created with them,
// and setShape leaves the form as it was.
TEST_F(FormShapeTest, BadPicturesChangeNothing)
{
    std::vector<uint8_t> notBmp = circlePicture();
    notBmp[0] = 'X';
    std::vector<uint8_t> truncated = circlePicture();
    truncated.resize(truncated.size() / 2);
    std::vector<uint8_t> headerOnly = circlePicture();
    headerOnly.resize(30);
    std::vector<uint8_t> tooTall = circlePicture();
    tooTall[23] = 0x01; // 356 rows claimed, 100 present
    struct Case {
        const char* what;
        std::vector<uint8_t> picture;
    };
    const Case cases[] = {
        {"no picture", {}},
        {"not BM", notBmp},
        {"truncated pixels", truncated},
        {"truncated header", headerOnly},
        {"more rows claimed than present", tooTall},
    };
    const std::wstring circle = writeFile(L"tarn-shape-good.bmp", circlePicture());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto failed = make();
        EXPECT_FALSE(failed->create(shapedDefinition(c.picture), u"", u""));
        EXPECT_FALSE(failed->movieReady());

        auto form = open(plainDefinition());
        form->setShape(u16(circle));
        const std::wstring bad = writeFile(L"tarn-shape-bad.bmp", c.picture);
        form->setShape(u16(bad));
        form->setShapeAt(u"5", u"5", u16(bad));
        const win::RegionHandle region = regionOf(form->window());
        EXPECT_TRUE(inside(region, 50, 50)) << "the earlier shape stays";
        EXPECT_FALSE(inside(region, 50, 30));
        ::DeleteFileW(bad.c_str());
    }
    auto form = open(plainDefinition());
    form->setShape(u"Z:\\no\\such\\shape.bmp");
    EXPECT_FALSE(form->styleFlags() & form_flags::kShaped);
    EXPECT_FALSE(regionOf(form->window()));
    ::DeleteFileW(circle.c_str());
}

// The smallest and a very large picture are pictures like any other.
TEST_F(FormShapeTest, OnePixelAndVeryLargePicturesAreShapes)
{
    {
        auto tiny = open(shapedDefinition(oneBitPicture(1, 1, 0xFFFFFF)));
        const win::RegionHandle region = regionOf(tiny->window());
        ASSERT_TRUE(region);
        EXPECT_TRUE(inside(region, 0, 0));
        EXPECT_FALSE(inside(region, 1, 0));
        EXPECT_FALSE(inside(region, 0, 1));
    }

    const DWORD start = ::GetTickCount();
    const std::wstring large = writeFile(L"tarn-shape-large.bmp", oneBitPicture(8000, 8000, 0xFFFFFF));
    auto form = open(plainDefinition());
    form->setShape(u16(large));
    ::DeleteFileW(large.c_str());
    std::printf("an 8000 x 8000 shape took %lu ms\n", ::GetTickCount() - start);
    const win::RegionHandle region = regionOf(form->window());
    ASSERT_TRUE(region);
    EXPECT_TRUE(inside(region, 7999, 7999));
    EXPECT_FALSE(inside(region, 8000, 0));
}

// setStyle on a standard, always-on-top form: the styles of the table, a
// refreshed frame, and no longer on top.
TEST_F(FormShapeTest, SetStyleGivesEachNameItsWindowStyles)
{
    constexpr DWORD kStyleMask = WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_CLIPCHILDREN;
    constexpr DWORD kExMask = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    constexpr DWORD kStandard = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    struct Case {
        const char16_t* name;
        DWORD style, exStyle;
    };
    const Case cases[] = {
        {u"standard", kStandard, 0},
        {u"sizeablestandard", kStandard | WS_THICKFRAME, 0},
        {u"tool", kStandard, WS_EX_TOOLWINDOW},
        {u"sizeabletool", kStandard | WS_THICKFRAME, WS_EX_TOOLWINDOW},
        {u"dialog", kStandard, 0},
        {u"noborder", WS_DLGFRAME | WS_SYSMENU | WS_CLIPCHILDREN, 0},
        {u"Tool", kStandard, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        FormDefinition d = plainDefinition();
        d.style = 0;
        d.alwaysOnTop = true;
        auto form = open(d);
        HWND w = form->window();
        ASSERT_TRUE(::GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
        RECT before {};
        ::GetClientRect(w, &before);
        form->setStyle(c.name);
        EXPECT_EQ(DWORD(::GetWindowLongW(w, GWL_STYLE)) & kStyleMask, c.style)
            << std::hex << ::GetWindowLongW(w, GWL_STYLE);
        EXPECT_EQ(DWORD(::GetWindowLongW(w, GWL_EXSTYLE)) & kExMask, c.exStyle)
            << std::hex << ::GetWindowLongW(w, GWL_EXSTYLE);
        EXPECT_FALSE(form->isAlwaysOnTop());
        EXPECT_TRUE(form->styleFlags() & form_flags::kStandard) << "the flags keep the style it was created with";
        // The frame was recalculated: a sizing frame or a lost caption changes
        // the client area inside the same window rectangle.
        RECT after {};
        ::GetClientRect(w, &after);
        if ((c.style & WS_THICKFRAME) || (c.style & WS_CAPTION) != WS_CAPTION) {
            EXPECT_NE(after.bottom, before.bottom);
        }
    }
}

// The layered player of a transparent form takes every new size of its form.
TEST_F(FormShapeTest, ATransparentFormsPlayerFollowsItsSize)
{
    if (!PlayerHost_IsTransparentAvailable())
        GTEST_SKIP() << "transparent players are not available here";
    FormDefinition d = plainDefinition();
    d.windowMode = 3;
    d.style = 0;
    auto form = open(d);
    HWND w = form->window(), p = form->playerWindow();
    ASSERT_TRUE(p);
    auto sizeOf = [](HWND window) {
        RECT r {};
        ::GetWindowRect(window, &r);
        return SIZE {r.right - r.left, r.bottom - r.top};
    };
    auto frameSize = [&] {
        player::FrameBitmapRecord record {nullptr};
        ::SendMessageW(p, player::PHM_GET_FRAME_BITMAP, 0, reinterpret_cast<LPARAM>(&record));
        win::BitmapHandle bitmap(record.bitmap);
        BITMAP info {};
        if (!bitmap || !::GetObjectW(bitmap.get(), sizeof info, &info))
            return SIZE {0, 0};
        return SIZE {info.bmWidth, info.bmHeight};
    };

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"setWidth", [&] { form->setWidth(u"300"); }},
        {"setHeight", [&] { form->setHeight(u"170"); }},
        {"a status bar", [&] { form->showStatusBar(); }},
        {"a size limit",
         [&] {
             form->setSizeLimits(u"250", u"200", u"50", u"50");
             form->setWidth(u"400");
         }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        const SIZE want = sizeOf(w);
        EXPECT_EQ(sizeOf(p).cx, want.cx);
        EXPECT_EQ(sizeOf(p).cy, want.cy);
        pumpFor(50);
        const SIZE frame = frameSize();
        EXPECT_EQ(frame.cx, want.cx) << "the layered picture is made at the new size";
        EXPECT_EQ(frame.cy, want.cy);
    }
    EXPECT_EQ(sizeOf(w).cx, 250) << "held to the limit";
    EXPECT_GT(sizeOf(w).cy, 170) << "grown by the status bar";
    EXPECT_LE(sizeOf(w).cy, 200);

    RECT r {};
    ::GetWindowRect(p, &r);
    pumpFor(200);
    saveScreenshot(L"transparent-form-resized.bmp", r);
}

} // namespace
