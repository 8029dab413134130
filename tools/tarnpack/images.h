// Pictures for a projector, through FreeImage: splash and shape pictures are
// stored as BMP and the tray picture as ICO. A file already in the stored
// format is kept byte for byte (after checking that it reads); anything else
// FreeImage reads is converted. An icon is square, 16 to 256 pixels a side,
// so a tray picture of another shape or size is scaled to fit one and
// centred on a transparent background.
#pragma once

#include "files.h"
#include "result.h"

#include <cstdint>
#include <span>

namespace tarnpack {

enum class ImageUse { Bitmap, TrayIcon };

struct PreparedImage {
    Bytes bytes;
    int width = 0; // of the stored picture
    int height = 0;
};

// The failure message says what is wrong with the picture, without naming it.
Result<PreparedImage> prepareImage(std::span<const std::uint8_t> file, ImageUse use);

} // namespace tarnpack
