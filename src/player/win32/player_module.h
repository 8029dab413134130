// The player control's module together with what loading it needs: the
// memory-movie service and the interception table that the loader binds the
// control's imports to. The player library owns one of these.
//
// Members are destroyed loader first, so the control's detach code still
// finds its replacements (window classes, sound) alive.
#pragma once

#include <cstddef>
#include <memory>

#include "player/win32/interception.h"
#include "player/win32/memory_movies.h"
#include "player/win32/module_loader.h"

namespace tarn::player {

class PlayerModule {
public:
    // Loads the image; null when it cannot be loaded (error, if given, says
    // why). library is what resource handlers receive. The caller owns the result.
    static std::unique_ptr<PlayerModule> fromMemory(const void* image, size_t size, void* library,
                                                    LoadError* error = nullptr);

    MemoryMovies& movies() noexcept { return movies_; }
    Interception& interception() noexcept { return interception_; }
    const ModuleLoader& module() const noexcept { return loader_; }

private:
    explicit PlayerModule(void* library);

    MemoryMovies movies_;
    Interception interception_;
    ModuleLoader loader_;
};

} // namespace tarn::player
