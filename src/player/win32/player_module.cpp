/*
 * Creates the player module: it constructs the memory-movie service, the interception table and
 * the loader, then loads the image and reports the load result.
 */
#include "player/win32/player_module.h"

#include <new>

namespace tarn::player {

// Members initialise in declaration order: movies_, then interception_ with references to movies_
// and loader_, then loader_ from the interception's lookup.
PlayerModule::PlayerModule(void* library)
    : movies_(library)
    , interception_(movies_, loader_)
    , loader_(interception_.lookup())
{
}

std::unique_ptr<PlayerModule> PlayerModule::fromMemory(const void* image, size_t size, void* library, LoadError* error)
{
    std::unique_ptr<PlayerModule> module(new (std::nothrow) PlayerModule(library));
    // A failed allocation is reported as OutOfMemory. error receives the result even on success.
    LoadError result = module ? module->loader_.load(image, size) : LoadError::OutOfMemory;
    if (error)
        *error = result;
    if (result != LoadError::None)
        return nullptr;
    return module;
}

} // namespace tarn::player
