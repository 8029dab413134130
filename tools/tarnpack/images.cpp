/*
 * Turns picture bytes into what a projector stores, using FreeImage. FreeImage is set up once per
 * process. The format is detected from the bytes and the picture is loaded. Then either the
 * original bytes are kept, when they already have the stored format, or the pixels are converted
 * and saved to memory. Tray pictures are squared by squareIcon; other pictures keep a standard bit
 * depth or become 24-bit. FreeImage's error text is caught per thread in lastMessage, cleared
 * before each load or save, and appended to the failure by withDetail.
 */
#include "images.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace tarnpack {

namespace {

// Icons are square, from 16 to 256 pixels a side.
constexpr unsigned kMinIconSide = 16;
constexpr unsigned kMaxIconSide = 256;

// FreeImage reports why a load or save failed through this callback; the
// last message of the calling thread goes into the user's message.
thread_local std::string lastMessage;

// A null message is stored as empty, so withDetail then adds nothing.
void DLL_CALLCONV noteMessage(FREE_IMAGE_FORMAT, const char* message)
{
    lastMessage = message ? message : "";
}

// The static Windows library needs FreeImage_Initialise; the shared one
// counts the extra call.
void initialise()
{
    // call_once keeps the setup to one run even when several threads prepare pictures. atexit
    // deinitialises FreeImage at process exit.
    static std::once_flag once;
    std::call_once(once, [] {
        FreeImage_Initialise(FALSE);
        FreeImage_SetOutputMessage(noteMessage);
        std::atexit([] { FreeImage_DeInitialise(); });
    });
}

struct MemoryClose {
    void operator()(FIMEMORY* m) const { FreeImage_CloseMemory(m); }
};
struct BitmapUnload {
    void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
using Memory = std::unique_ptr<FIMEMORY, MemoryClose>;
using Bitmap = std::unique_ptr<FIBITMAP, BitmapUnload>;

std::string withDetail(std::string message)
{
    if (!lastMessage.empty())
        message += " (" + lastMessage + ")";
    return message;
}

Result<Bytes> save(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, const char* name)
{
    // With no arguments this opens a growable memory stream, which out owns.
    Memory out(FreeImage_OpenMemory());
    BYTE* data = nullptr;
    DWORD size = 0;
    lastMessage.clear();
    if (!out || !FreeImage_SaveToMemory(format, bitmap, out.get(), 0) ||
        !FreeImage_AcquireMemory(out.get(), &data, &size))
        return fail(withDetail(std::string("cannot convert the picture to ") + name));
    // data points into the stream's own buffer, which is freed when out closes, so the bytes are
    // copied out before returning.
    return Bytes(data, data + size);
}

// The picture scaled to fit a square of a side icons allow (its longer side,
// within 16..256), centred on a transparent background.
Bitmap squareIcon(FIBITMAP* picture)
{
    // Converting to 32 bits gives the alpha channel for the transparent margins. A null bitmap
    // makes prepareImage report that the pixels cannot be converted.
    Bitmap pixels(FreeImage_ConvertTo32Bits(picture));
    if (!pixels)
        return {};
    const unsigned w = FreeImage_GetWidth(pixels.get());
    const unsigned h = FreeImage_GetHeight(pixels.get());
    const unsigned longer = std::max(w, h);
    // Example: for 400x300, longer is 400 and side is 256, so the picture is scaled to 256x192 and
    // pasted at (0, 32). For 10x6, side is 16, so it is scaled to 16x9 and pasted at (0, 3). A
    // 32x32 picture is returned as it is.
    const unsigned side = std::clamp(longer, kMinIconSide, kMaxIconSide);
    if (w == side && h == side)
        return pixels;
    // max keeps a thin dimension at least one pixel wide. Example: for 1000x1, 1*256/1000 is 0,
    // which becomes 1.
    const auto scaledW = static_cast<int>(std::max(1u, w * side / longer));
    const auto scaledH = static_cast<int>(std::max(1u, h * side / longer));
    Bitmap scaled(FreeImage_Rescale(pixels.get(), scaledW, scaledH, FILTER_BILINEAR));
    Bitmap canvas(FreeImage_Allocate(static_cast<int>(side), static_cast<int>(side), 32, FI_RGBA_RED_MASK,
                                     FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
    // An alpha of 256 makes FreeImage copy the pixels instead of blending them. The offsets centre
    // the scaled picture, rounding down.
    if (!scaled || !canvas ||
        !FreeImage_Paste(canvas.get(), scaled.get(), (static_cast<int>(side) - scaledW) / 2,
                         (static_cast<int>(side) - scaledH) / 2, 256))
        return {};
    return canvas;
}

} // namespace

Result<PreparedImage> prepareImage(std::span<const std::uint8_t> file, ImageUse use)
{
    initialise();
    if (file.empty())
        return fail("the picture file is empty");
    // FreeImage's memory streams take a DWORD size, so larger files are refused before the cast.
    if (file.size() > 0x7FFFFFFFu)
        return fail("the picture file is too large");
    // FreeImage reads the memory without changing it.
    Memory in(FreeImage_OpenMemory(const_cast<BYTE*>(file.data()), static_cast<DWORD>(file.size())));
    if (!in)
        return fail("out of memory");
    // The type is detected from the bytes alone; no file name is involved.
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(in.get(), 0);
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format))
        return fail("not a picture format that this build can read");
    lastMessage.clear();
    // The picture is loaded even when its bytes will be kept as they are, so a broken file in the
    // stored format is still refused.
    Bitmap bitmap(FreeImage_LoadFromMemory(format, in.get(), 0));
    if (!bitmap)
        return fail(withDetail("the picture cannot be read"));

    PreparedImage image;
    image.width = static_cast<int>(FreeImage_GetWidth(bitmap.get()));
    image.height = static_cast<int>(FreeImage_GetHeight(bitmap.get()));
    const FREE_IMAGE_FORMAT stored = use == ImageUse::TrayIcon ? FIF_ICO : FIF_BMP;
    // The bytes are kept as they are, and width and height come from the loaded bitmap. A tray
    // picture that is already ICO is therefore not squared.
    if (format == stored) {
        image.bytes.assign(file.begin(), file.end());
        return image;
    }

    // Standard 8-bit-per-channel pixels; icons keep (or gain) an alpha channel.
    Bitmap converted;
    // Types other than FIT_BITMAP, such as 16-bit or float channels, go through
    // ConvertToStandardType with linear scaling.
    const bool standard = FreeImage_GetImageType(bitmap.get()) == FIT_BITMAP;
    const unsigned bpp = FreeImage_GetBPP(bitmap.get());
    if (use == ImageUse::TrayIcon) {
        converted = squareIcon(bitmap.get());
        if (converted) {
            image.width = static_cast<int>(FreeImage_GetWidth(converted.get()));
            image.height = image.width;
        }
    } else if (standard && (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32)) {
        converted.reset(FreeImage_Clone(bitmap.get()));
    } else {
        Bitmap plain(standard ? FreeImage_Clone(bitmap.get()) : FreeImage_ConvertToStandardType(bitmap.get(), TRUE));
        if (plain)
            converted.reset(FreeImage_ConvertTo24Bits(plain.get()));
    }
    if (!converted)
        return fail("cannot convert the picture's pixels");
    // The format name appears only in a failure message.
    auto bytes = save(converted.get(), stored, use == ImageUse::TrayIcon ? "ICO" : "BMP");
    if (!bytes)
        return bytes.failure();
    image.bytes = std::move(bytes.value());
    return image;
}

} // namespace tarnpack
