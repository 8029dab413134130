// The Library, Screensaver and Timer classes together with the Windows
// pieces they run on (the settings' embedded files and the file writer, the
// multimedia clock), made at start-up on the main thread and taken down
// together once the bridge no longer lists them.
#pragma once

#include "classes/library_module.h"
#include "classes/screensaver_module.h"
#include "classes/timer_module.h"
#include "classes/win32/library_files.h"
#include "classes/win32/multimedia_clock.h"

namespace tarn {

class StandardClasses {
public:
    // settings and bridge must outlive this object. Made on the thread that
    // serves the movie's calls: timer ticks are delivered there.
    StandardClasses(const ProjectSettings& settings, const Bridge& bridge)
        : libraryFiles_(settings)
        , library_(libraryFiles_)
        , timer_(clock_, bridge)
    {
    }
    StandardClasses(const StandardClasses&) = delete;
    StandardClasses& operator=(const StandardClasses&) = delete;

    LibraryModule& library() { return library_; }
    ScreensaverModule& screensaver() { return screensaver_; }
    TimerModule& timer() { return timer_; }

private:
    SettingsLibraryFiles libraryFiles_;
    LibraryModule library_;
    ScreensaverModule screensaver_;
    MultimediaClock clock_;
    // After the clock, so that every timer stops before the clock goes.
    TimerModule timer_;
};

} // namespace tarn
