/*
 * Fills the shared display-mode list through DirectDraw. attach creates the DirectDraw object,
 * asks it for IDirectDraw2, and enumerates the modes with their refresh rates into a local vector
 * through addMode. It moves that vector into modes_ under the mutex, then sets the cooperative
 * level. release drops both interfaces and empties the list, and modes hands out copies taken
 * under the same lock.
 */
#include "app/win32/display_mode_list.h"

namespace tarn {

namespace {

// IDirectDraw2, spelt out so that no DirectX GUID library is needed.
constexpr GUID kIidDirectDraw2 = {0xB3A6F3E0, 0x2B43, 0x11CF, {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};

// Called once per mode by EnumDisplayModes, with the vector passed as context; returning
// DDENUMRET_OK keeps the enumeration going.
HRESULT WINAPI addMode(DDSURFACEDESC* description, void* context)
{
    auto& modes = *static_cast<std::vector<DisplayMode>*>(context);
    if (description) {
        recordDisplayMode(modes, {description->dwWidth, description->dwHeight,
                                  description->ddpfPixelFormat.dwRGBBitCount, description->dwRefreshRate});
    }
    return DDENUMRET_OK;
}

} // namespace

DisplayModeList& DisplayModeList::instance()
{
    static DisplayModeList list;
    return list;
}

bool DisplayModeList::attach(HWND window)
{
    release();
    window_ = window;
    if (FAILED(::DirectDrawCreate(nullptr, directDraw_.put(), nullptr)))
        return false;
    if (FAILED(directDraw_->QueryInterface(kIidDirectDraw2, directDraw2_.putVoid())))
        return false;
    std::vector<DisplayMode> found;
    const HRESULT enumerated = directDraw2_->EnumDisplayModes(DDEDM_REFRESHRATES, nullptr, &found, addMode);
    {
        std::lock_guard<std::mutex> guard(lock_);
        modes_ = std::move(found);
    }
    if (FAILED(enumerated))
        return false;
    return SUCCEEDED(directDraw2_->SetCooperativeLevel(window, DDSCL_NORMAL));
}

void DisplayModeList::release()
{
    // IDirectDraw2 is released before the IDirectDraw object it was obtained from.
    directDraw2_.reset();
    directDraw_.reset();
    window_ = nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    modes_.clear();
}

std::vector<DisplayMode> DisplayModeList::modes() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return modes_;
}

} // namespace tarn
