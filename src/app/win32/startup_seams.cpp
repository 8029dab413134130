/*
 * Finds the control module among the executable's resources, hands its bytes to the player
 * library, and forwards the extension-module step to the bridge's loader.
 */
#include "app/win32/startup_seams.h"

#include "bridge/win32/extension_loader.h"
#include "player/win32/player_library.h"

namespace tarn::seams {

std::unique_ptr<player::PlayerLibrary> loadPlayerLibrary(HINSTANCE instance)
{
    HRSRC info = ::FindResourceW(instance, MAKEINTRESOURCEW(135), L"BIN");
    if (!info)
        return nullptr;
    HGLOBAL data = ::LoadResource(instance, info);
    const void* image = data ? ::LockResource(data) : nullptr;
    const DWORD size = ::SizeofResource(instance, info);
    // Resource memory belongs to the loaded module and needs no freeing; a resource of zero size
    // counts as missing.
    if (!image || size == 0)
        return nullptr;
    return player::PlayerLibrary::fromMemory(image, size);
}

bool loadExtensionModules(Bridge& bridge, const std::u16string& folder)
{
    return tarn::loadExtensionModules(bridge, folder);
}

} // namespace tarn::seams
