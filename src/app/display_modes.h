// The display modes that extension modules are offered: every mode of at
// least 640 by 480 pixels and more than 15 bits per pixel, as DirectDraw
// enumerates them. A 32-bit mode that repeats a recorded 16-bit mode's size
// and refresh rate raises that entry to 32 bits, so each size and rate is
// listed once at its deepest colour; other repeats are dropped.
#pragma once

#include <cstdint>
#include <vector>

namespace tarn {

struct DisplayMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t refreshRate = 0; // Hz; 0 when the driver does not say

    bool operator==(const DisplayMode&) const = default;
};

// Adds one enumerated mode to the list by the rules above.
void recordDisplayMode(std::vector<DisplayMode>& modes, const DisplayMode& mode);

// Where the display modes can be read, from any thread.
class DisplayModeSource {
public:
    virtual ~DisplayModeSource() = default;
    virtual std::vector<DisplayMode> modes() const = 0;
};

} // namespace tarn
