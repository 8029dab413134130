// Pictures the Win32 tests take: pixels read from a DC or the screen, and
// BMP files saved under the build's test-artifacts folder (TARN_TEST_ARTIFACTS)
// where a picture shows more than a number.
#pragma once

#include <windows.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/win32/handles.h"

namespace tarn::test {

// Saves 32-bit top-down pixels as a BMP under the build's test-artifacts.
// Pixels read from a screen or window carry no alpha: those are saved opaque.
inline bool saveBmp(const std::wstring& name, std::vector<uint32_t> topDown, int width, int height,
                    bool withAlpha = false)
{
    if (!withAlpha)
        for (uint32_t& p : topDown)
            p |= 0xFF000000u;
    CreateDirectoryW(TARN_TEST_ARTIFACTS, nullptr);
    const std::wstring path = std::wstring(TARN_TEST_ARTIFACTS) + L"/" + name;
    BITMAPFILEHEADER file {};
    BITMAPINFOHEADER info {};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = -height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    const DWORD bytes = DWORD(topDown.size() * 4);
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + bytes;
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    out.write(reinterpret_cast<const char*>(topDown.data()), bytes);
    return bool(out);
}

// The pixels of a DC's area, top-down, 0xAARRGGBB.
inline std::vector<uint32_t> readPixels(HDC source, int x, int y, int width, int height)
{
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    win::DcHandle memory(CreateCompatibleDC(source));
    BITMAPINFO bi {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    win::BitmapHandle bitmap(CreateDIBSection(memory.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap)
        return pixels;
    {
        win::SelectObjectScope select(memory.get(), bitmap.get());
        BitBlt(memory.get(), 0, 0, width, height, source, x, y, SRCCOPY);
        GdiFlush();
    }
    std::memcpy(pixels.data(), bits, pixels.size() * 4);
    return pixels;
}

// The screen's pixels in a rectangle, top-down.
inline std::vector<uint32_t> screenPixels(const RECT& area)
{
    win::WindowDc screen(nullptr);
    return readPixels(screen.get(), area.left, area.top, area.right - area.left, area.bottom - area.top);
}

// Saves the screen's pixels in area as name.
inline bool saveScreenshot(const std::wstring& name, const RECT& area)
{
    return saveBmp(name, screenPixels(area), area.right - area.left, area.bottom - area.top);
}

} // namespace tarn::test
