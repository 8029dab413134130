// Painting a windowless control: the child host's off-screen image with its
// notifications, the layered host's per-pixel alpha and opacity, the frame
// bitmap, and the red of a host without a control. The pictures are saved
// under the build's test-artifacts folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

using namespace tarn::player;
using namespace tarn::test;
using tarn::win::BitmapHandle;
using tarn::win::WindowDc;
using tarn::win::WindowHandle;

// The stand-in paints a loaded movie as a rectangle inset by a quarter of
// each side, in the complement of the movie's background colour; in the
// "Transparent" window mode it paints nothing else.
constexpr char kMovie[] = "size 100 60\nbackground #336699\nframe\nscript stop\n";
// The complement of the movie's 0x336699 in each byte: 0xFF-0x33=0xCC, 0xFF-0x66=0x99,
// 0xFF-0x99=0x66.
constexpr uint32_t kShape = 0xCC9966;
constexpr int kWidth = 100, kHeight = 60;

// What the last PHN_FRAME_BITS showed, top-down.
struct FrameCopy {
    // Copied only from frames whose client area is exactly kWidth by kHeight; empty until one
    // arrives.
    std::vector<uint32_t> pixels;
    void* bits = nullptr;
    int frames = 0;
    HWND host = nullptr;
    // An empty copy answers 0xDEADBEEF, so checks fail instead of indexing an empty vector; the
    // row stride is always kWidth.
    uint32_t at(int x, int y) const { return pixels.empty() ? 0xDEADBEEF : pixels[size_t(y) * kWidth + size_t(x)]; }
};

// Every PHN_FRAME_BITS updates bits and frames, but pixels only at the expected size, so frames
// painted after a resize leave the last copy unchanged.
void CALLBACK copyFrame(HWND host, void* user, NMHDR* hdr)
{
    if (hdr->code != PHN_FRAME_BITS)
        return;
    auto* copy = static_cast<FrameCopy*>(user);
    copy->bits = reinterpret_cast<FrameBitsNotification*>(hdr)->bits;
    ++copy->frames;
    RECT client {};
    GetClientRect(host, &client);
    if (client.right != kWidth || client.bottom != kHeight)
        return;
    const auto* bits = static_cast<const uint32_t*>(copy->bits);
    copy->pixels.resize(size_t(kWidth) * kHeight);
    // Row y of the copy comes from bits row kHeight-1-y: with kHeight 60, the top row y=0 is read
    // from bits row 59.
    for (int y = 0; y < kHeight; ++y) // stored bottom-up
        std::copy(bits + size_t(kHeight - 1 - y) * kWidth, bits + size_t(kHeight - y) * kWidth,
                  copy->pixels.begin() + std::ptrdiff_t(size_t(y) * kWidth));
}

class HostPainting : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = standinLibrary();
        ASSERT_NE(library, nullptr);
    }
    void listen()
    {
        // The listener is handed a pointer to frame, so the host keeps writing into this fixture's
        // frame for as long as it lives.
        EventListenerRecord record {&copyFrame, &frame};
        SendMessageW(host.get(), RegisterWindowMessageA(kSetEventListenerMessage), 0,
                     reinterpret_cast<LPARAM>(&record));
    }
    void play(const char* description)
    {
        // The record points into bytes, which lives until this function returns; the wait for a
        // "loaded" line makes sure the control has taken the movie before the test goes on.
        const std::vector<uint8_t> bytes = movieBytes(description);
        MovieFromMemoryRecord record {bytes.data(), DWORD(bytes.size())};
        ASSERT_EQ(send(host.get(), PHM_PUT_MOVIE_FROM_MEMORY, record), 1);
        ASSERT_TRUE(transcript.waitForKind("loaded"));
    }
    bool waitForFrame(const std::function<bool()>& done)
    {
        // Each poll forces a synchronous repaint, so every pass paints at least one new frame for
        // done() to look at.
        return pumpUntil([&] {
            RedrawWindow(host.get(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            return done();
        });
    }

    // The transcript is declared first, so its variable is set before any control is made; the
    // parent is declared before the host, so the host can be created as its child.
    Transcript transcript;
    Parent parent {240, 180};
    std::unique_ptr<PlayerLibrary> library;
    WindowHandle host;
    FrameCopy frame;
};

TEST_F(HostPainting, LayeredHostTakesItsAlphaFromTheDrawingsOverWhiteAndOverBlack)
{
    host.reset(library->createWindow(WS_EX_LAYERED, L"", WS_POPUP | WS_VISIBLE | PHS_TRANSPARENT, 60, 60, kWidth,
                                     kHeight, parent.get(), nullptr, GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(host);
    listen();
    play(kMovie);
    // Alpha 0xFF at the centre shows that the movie's shape has been painted.
    ASSERT_TRUE(waitForFrame([&] { return (frame.at(50, 30) >> 24) == 0xFF; })) << "no layered frame showed the movie";

    // Outside the shape nothing was drawn, so the pixel is zero, alpha included.
    EXPECT_EQ(frame.at(2, 2), 0x00000000u) << "untouched: alpha 0";
    EXPECT_EQ(frame.at(kWidth - 3, kHeight - 3), 0x00000000u);
    EXPECT_EQ(frame.at(50, 30), 0xFF000000u | kShape) << "opaque: alpha 255 and the control's own colour";
    EXPECT_EQ(frame.at(kWidth / 4, kHeight / 4), 0xFF000000u | kShape) << "the shape's corner";
    // With a quarter inset, the shape's corner is at (25,15); one pixel up and left, (24,14), is
    // outside it.
    EXPECT_EQ(frame.at(kWidth / 4 - 1, kHeight / 4 - 1), 0x00000000u);
    saveBmp(L"layered-host-frame.bmp", frame.pixels, kWidth, kHeight, true);

    // PHM_GET_FRAME_BITMAP renders the same picture into a bitmap the caller owns.
    FrameBitmapRecord record {nullptr};
    ASSERT_NE(send(host.get(), PHM_GET_FRAME_BITMAP, record), 0);
    BitmapHandle bitmap(record.bitmap);
    BITMAP info {};
    ASSERT_TRUE(GetObjectW(bitmap.get(), sizeof info, &info));
    EXPECT_EQ(info.bmWidth, kWidth);
    EXPECT_EQ(info.bmHeight, kHeight);
    EXPECT_EQ(info.bmBitsPixel, 32);
    const auto* bits = static_cast<const uint32_t*>(info.bmBits);
    ASSERT_NE(bits, nullptr);
    // The bitmap's rows run bottom-up: picture row 30 is bitmap row 60-1-30=29, so its index is
    // 29*100+50.
    EXPECT_EQ(bits[size_t(kHeight - 1 - 30) * kWidth + 50], 0xFF000000u | kShape);
    EXPECT_EQ(bits[size_t(kHeight - 1 - 2) * kWidth + 2], 0u);

    // On screen, over the parent's black: the opacity scales what shows.
    WindowDc screen(nullptr);
    RECT r {};
    GetWindowRect(host.get(), &r);
    std::vector<uint32_t> full;
    // The screen is polled for up to 2 seconds until the centre shows the shape and the edge shows
    // the parent's black through the transparent pixels.
    pumpUntil(
        [&] {
            full = readPixels(screen.get(), r.left, r.top, kWidth, kHeight);
            return (full[size_t(30) * kWidth + 50] & 0xFFFFFF) == kShape &&
                   (full[size_t(2) * kWidth + 2] & 0xFFFFFF) == 0;
        },
        2000);
    saveBmp(L"layered-host-screen.bmp", full, kWidth, kHeight);
    const uint32_t shown = full[size_t(30) * kWidth + 50] & 0xFFFFFF;
    const uint32_t around = full[size_t(2) * kWidth + 2] & 0xFFFFFF;
    // Some displays do not show per-pixel alpha on screen; the opacity cannot be checked there, so
    // the test skips instead of failing.
    if (shown != kShape || around != 0)
        GTEST_SKIP() << "this display does not show the layered window's per-pixel alpha (centre " << std::hex << shown
                     << ", edge " << around << "); the opacity cannot be read back from the screen";

    OpacityInRecord half {128};
    EXPECT_EQ(send(host.get(), PHM_SET_OPACITY, half), 1);
    OpacityOutRecord read {0};
    send(host.get(), PHM_GET_OPACITY, read);
    EXPECT_EQ(read.opacity, 128u);
    ASSERT_TRUE(pumpUntil([&] {
        std::vector<uint32_t> now = readPixels(screen.get(), r.left + 50, r.top + 30, 1, 1);
        return (now[0] & 0xFFFFFF) != kShape;
    })) << "the opacity did not reach the screen";
    const uint32_t halfShown = readPixels(screen.get(), r.left + 50, r.top + 30, 1, 1)[0];
    for (int shift : {0, 8, 16}) {
        // Over black each channel scales by 128/255 in integer steps: 0xCC=204 gives 102, 0x99=153
        // gives 76, 0x66=102 gives 51, each allowed to differ by 2.
        const int expected = int((kShape >> shift) & 0xFF) * 128 / 255;
        EXPECT_NEAR(int((halfShown >> shift) & 0xFF), expected, 2) << "channel at bit " << shift;
    }
}

TEST_F(HostPainting, LayeredImagesAreMadeAgainOnlyWhenTheSizeChanges)
{
    host.reset(library->createWindow(WS_EX_LAYERED, L"", WS_POPUP | WS_VISIBLE | PHS_TRANSPARENT, 60, 60, kWidth,
                                     kHeight, parent.get(), nullptr, GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(host);
    listen();
    play(kMovie);
    ASSERT_TRUE(waitForFrame([&] { return frame.frames >= 1; }));
    void* first = frame.bits;
    const int frames = frame.frames;
    // A later frame at the same size must arrive before bits is compared, so the comparison is
    // against a second frame, not the first one again.
    ASSERT_TRUE(waitForFrame([&] { return frame.frames > frames; }));
    EXPECT_EQ(frame.bits, first) << "the same size keeps the images";

    // 120 by 70: the transcript's object-rects line must show rect=0,0,120,70.
    SetWindowPos(host.get(), nullptr, 0, 0, kWidth + 20, kHeight + 10, SWP_NOMOVE | SWP_NOZORDER);
    int resized = frame.frames;
    ASSERT_TRUE(waitForFrame([&] { return frame.frames > resized; }));
    void* larger = frame.bits;
    EXPECT_NE(larger, first) << "a new size makes them again";
    EXPECT_TRUE(transcript.contains("object-rects\trect=0,0," + std::to_string(kWidth + 20) + "," +
                                    std::to_string(kHeight + 10)))
        << "the control follows the window's size";
    SetWindowPos(host.get(), nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER);
    resized = frame.frames;
    // Clearing pixels makes the wait need a fresh copy, which copyFrame makes only once the size
    // is back to kWidth by kHeight.
    frame.pixels.clear();
    ASSERT_TRUE(waitForFrame([&] { return frame.frames > resized && !frame.pixels.empty(); }));
    EXPECT_NE(frame.bits, larger);
    EXPECT_EQ(frame.at(50, 30), 0xFF000000u | kShape);
    EXPECT_EQ(frame.at(2, 2), 0u);
}

// The result image as the last PHN_FRAME_BITS gave it: bottom-up rows.
uint32_t& resultPixel(const FrameCopy& frame, int width, int height, int x, int y)
{
    // A writable reference into the host's own image through the last bits pointer; rows run
    // bottom-up, and width must be the image's current width.
    return static_cast<uint32_t*>(frame.bits)[size_t(height - 1 - y) * size_t(width) + size_t(x)];
}

TEST_F(HostPainting, LayeredPaintRecomputesOnlyTheUpdateRectangleUnlessTheImagesAreNew)
{
    host.reset(library->createWindow(WS_EX_LAYERED, L"", WS_POPUP | WS_VISIBLE | PHS_TRANSPARENT, 60, 60, kWidth,
                                     kHeight, parent.get(), nullptr, GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(host);
    listen();
    play(kMovie);
    ASSERT_TRUE(waitForFrame([&] { return (frame.at(50, 30) >> 24) == 0xFF; }));

    // Marks in the kept image: one inside the next update rectangle, one outside.
    resultPixel(frame, kWidth, kHeight, 50, 30) = 0x12345678;
    resultPixel(frame, kWidth, kHeight, 5, 5) = 0x12345678;
    // The rectangle {40,20,60,40} holds (50,30) but not (5,5).
    RECT part {40, 20, 60, 40};
    InvalidateRect(host.get(), &part, FALSE);
    // UpdateWindow paints before it returns, so the image can be checked right after.
    UpdateWindow(host.get());
    EXPECT_EQ(resultPixel(frame, kWidth, kHeight, 50, 30), 0xFF000000u | kShape) << "inside: computed again";
    EXPECT_EQ(resultPixel(frame, kWidth, kHeight, 5, 5), 0x12345678u) << "outside: left as it was";

    // New images are computed whole, even for a small update rectangle.
    const int wider = kWidth + 40;
    // SWP_NOREDRAW and ValidateRect empty the update region, so only the 4 by 4 corner is invalid;
    // yet the centre of the new 140-wide image, (70,30), must hold the shape.
    SetWindowPos(host.get(), nullptr, 0, 0, wider, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
    ValidateRect(host.get(), nullptr);
    RECT corner {0, 0, 4, 4};
    InvalidateRect(host.get(), &corner, FALSE);
    const int frames = frame.frames;
    UpdateWindow(host.get());
    ASSERT_GT(frame.frames, frames);
    EXPECT_EQ(resultPixel(frame, wider, kHeight, wider / 2, kHeight / 2), 0xFF000000u | kShape);
}

TEST_F(HostPainting, ChildHostPaintsOverTheBackgroundColourWithStageNotifications)
{
    host.reset(library->createWindow(0, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | PHS_TRANSPARENT, 10, 10, kWidth,
                                     kHeight, parent.get(), reinterpret_cast<HMENU>(3), GetModuleHandleW(nullptr),
                                     nullptr));
    ASSERT_TRUE(host);
    listen();
    play(kMovie);
    DWORD colour = 0;
    EXPECT_EQ(PlayerHost_GetBackgroundColor(host.get(), &colour), S_OK);
    // The colour comes back as 0xRRGGBB, the same order as the movie description's #336699.
    EXPECT_EQ(colour, 0x336699u) << "the movie's colour as 0xRRGGBB";

    // The host fills with the control's colour, which the stand-in does not
    // paint itself in the "Transparent" mode.
    NumberRecord put {0x112233, E_FAIL};
    send(host.get(), PHM_PUT_BACKGROUNDCOLOR, put);
    EXPECT_EQ(put.result, S_OK);
    EXPECT_TRUE(transcript.contains("put\tname=BackgroundColor\tvalue=112233"));
    parent.seen.clear();
    // Resetting frame keeps the old picture from meeting the wait. The full value is compared, so
    // the background pixel must also have alpha 0.
    frame = FrameCopy {};
    ASSERT_TRUE(waitForFrame([&] { return frame.at(2, 2) == 0x112233u; })) << std::hex << frame.at(2, 2);
    // The complement of 0x112233 in each byte is 0xEEDDCC.
    EXPECT_EQ(frame.at(50, 30) & 0xFFFFFF, 0xEEDDCCu) << "the shape in the complement of the new colour";

    std::vector<UINT> painting;
    for (UINT code : parent.codes())
        if (code == PHN_PAINT_STAGE || code == PHN_FRAME_BITS)
            painting.push_back(code);
    ASSERT_GE(painting.size(), 3u);
    // The first three painting notifications are a stage, the frame bits, then a stage; the two
    // stages carry 0 then 1.
    EXPECT_EQ(std::vector<UINT>(painting.begin(), painting.begin() + 3),
              (std::vector<UINT> {PHN_PAINT_STAGE, PHN_FRAME_BITS, PHN_PAINT_STAGE}));
    const std::vector<Seen> stages = parent.withCode(PHN_PAINT_STAGE);
    EXPECT_EQ(stages[0].number, 0);
    EXPECT_EQ(stages[1].number, 1);
    EXPECT_EQ(stages[0].id, 3u);

    // What the window shows is the image.
    ASSERT_EQ(PlayerHost_PutWMode(host.get(), L"Opaque"), S_OK);
    ASSERT_TRUE(waitForFrame([&] { return frame.at(2, 2) == 0x112233u; }));
    WindowDc dc(host.get());
    std::vector<uint32_t> shown = readPixels(dc.get(), 0, 0, kWidth, kHeight);
    saveBmp(L"child-host.bmp", shown, kWidth, kHeight);
    EXPECT_EQ(shown[size_t(2) * kWidth + 2] & 0xFFFFFF, 0x112233u);
    EXPECT_EQ(shown[size_t(30) * kWidth + 50] & 0xFFFFFF, 0xEEDDCCu);
}

TEST_F(HostPainting, AHostWithoutAControlPaintsPureRed)
{
    // A module with no control in it: the library loads, but its host has nothing to paint.
    const std::vector<uint8_t> other = testDll(L"tarn_test_relocated.dll");
    auto empty = PlayerLibrary::fromMemory(other.data(), other.size());
    ASSERT_NE(empty, nullptr);
    host.reset(empty->createWindow(0, L"", WS_CHILD | WS_VISIBLE | PHS_TRANSPARENT, 10, 10, 40, 30, parent.get(),
                                   nullptr, GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(host);
    RedrawWindow(host.get(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    WindowDc dc(host.get());
    std::vector<uint32_t> shown = readPixels(dc.get(), 0, 0, 40, 30);
    saveBmp(L"no-control-host.bmp", shown, 40, 30);
    for (uint32_t p : shown) {
        ASSERT_EQ(p & 0xFFFFFF, 0xFF0000u);
    }
    // The bitmap starts as a non-null value, so the test sees the host set it to null.
    FrameBitmapRecord record {reinterpret_cast<HBITMAP>(1)};
    EXPECT_EQ(send(host.get(), PHM_GET_FRAME_BITMAP, record), 0);
    EXPECT_EQ(record.bitmap, nullptr);
    // The host is a fixture member and would outlive the local library at the end of the test
    // body, so it is destroyed here first.
    host.reset(); // before its library
}

TEST_F(HostPainting, WindowedControlFrameBitmapHasTheControlWindowsSize)
{
    // Without PHS_TRANSPARENT the control is windowed, yet the frame bitmap still takes the host's
    // size.
    host.reset(library->createWindow(0, L"", WS_CHILD | WS_VISIBLE, 10, 10, kWidth, kHeight, parent.get(), nullptr,
                                     GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(host);
    FrameBitmapRecord record {nullptr};
    ASSERT_NE(send(host.get(), PHM_GET_FRAME_BITMAP, record), 0);
    BitmapHandle bitmap(record.bitmap);
    BITMAP info {};
    ASSERT_TRUE(GetObjectW(bitmap.get(), sizeof info, &info));
    EXPECT_EQ(info.bmWidth, kWidth);
    EXPECT_EQ(info.bmHeight, kHeight);
    // No movie: the stand-in paints its white background.
    tarn::win::DcHandle memory(CreateCompatibleDC(nullptr));
    std::vector<uint32_t> pixels;
    {
        // The bitmap is selected into the memory DC only for the read, so it is deselected again
        // before the handles are destroyed.
        tarn::win::SelectObjectScope select(memory.get(), bitmap.get());
        pixels = readPixels(memory.get(), 0, 0, kWidth, kHeight);
    }
    EXPECT_EQ(pixels[size_t(30) * kWidth + 50] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_TRUE(transcript.contains("paint\tvia=given-dc\trect=0,0,100,60\tbackground=FFFFFF\tshape=none"))
        << ::testing::PrintToString(transcript.ofKind("paint"));
}

TEST_F(HostPainting, SiteHandsOutOneDcAtATime)
{
    host.reset(library->createWindow(0, L"", WS_CHILD | WS_VISIBLE | PHS_TRANSPARENT, 10, 10, kWidth, kHeight,
                                     parent.get(), nullptr, GetModuleHandleW(nullptr), nullptr));
    PlayerHost* site = PlayerHost::of(host.get());
    ASSERT_NE(site, nullptr);
    HDC dc = nullptr, second = nullptr;
    // OLEDC_PAINTBKGND fills the DC with the window colour before handing it out. While it is out,
    // a second request fails with E_FAIL and releasing a null DC gives E_INVALIDARG.
    ASSERT_EQ(site->GetDC(nullptr, OLEDC_OFFSCREEN | OLEDC_PAINTBKGND, &dc), S_OK);
    EXPECT_EQ(site->GetDC(nullptr, 0, &second), E_FAIL);
    EXPECT_EQ(site->ReleaseDC(second), E_INVALIDARG);
    EXPECT_EQ(GetPixel(dc, 5, 5), GetSysColor(COLOR_WINDOW)) << "the background painted first";
    EXPECT_EQ(site->ReleaseDC(dc), S_OK);
    // Once the first DC is released, another can be had, here with OLEDC_NODRAW.
    EXPECT_EQ(site->GetDC(nullptr, OLEDC_NODRAW, &second), S_OK);
    EXPECT_EQ(site->ReleaseDC(second), S_OK);
}

} // namespace
