// Process entry of tarn.exe.
#include <windows.h>
#include <commctrl.h>

#include "app/win32/display_mode_list.h"
#include "app/win32/projector_app.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    ::InitCommonControls();
    tarn::ProjectorApp& app = tarn::ProjectorApp::instance();
    // A failed start-up leaves the clean-up to the application object's
    // destruction at exit.
    if (!app.init(instance, 0))
        return -1;
    app.runMessageLoop();
    app.shutdown();
    tarn::DisplayModeList::instance().release();
    return app.exitCode();
}
