/*
 * Applies the header's rules to each mode as it is enumerated, changing the list in place, so a
 * size and rate never keeps both a 16-bit and a 32-bit entry.
 */
#include "app/display_modes.h"

#include <algorithm>

namespace tarn {

void recordDisplayMode(std::vector<DisplayMode>& modes, const DisplayMode& mode)
{
    // Depths of 15 and below are rejected, so 15-bit modes never enter.
    if (mode.width < 640 || mode.height < 480 || mode.bitsPerPixel <= 15)
        return;
    auto sameSizeAndRate = [&](const DisplayMode& m, std::uint32_t bits) {
        return m.width == mode.width && m.height == mode.height && m.refreshRate == mode.refreshRate &&
               m.bitsPerPixel == bits;
    };
    if (std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& m) { return m == mode; }))
        return;
    if (mode.bitsPerPixel == 32) {
        auto shallow =
            std::find_if(modes.begin(), modes.end(), [&](const DisplayMode& m) { return sameSizeAndRate(m, 16); });
        if (shallow != modes.end()) {
            // For example, with 800×600 at 60 Hz recorded at 16 bits, its 32-bit twin raises that
            // entry to 32 and keeps its position.
            shallow->bitsPerPixel = 32;
            return;
        }
    } else if (mode.bitsPerPixel == 16) {
        // Already listed at 32 bits: the deeper entry stands for both.
        if (std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& m) { return sameSizeAndRate(m, 32); }))
            return;
    }
    modes.push_back(mode);
}

} // namespace tarn
