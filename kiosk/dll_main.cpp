// The library's entry point: it remembers its module, and undoes what it
// hid when it is unloaded or its process exits. At process exit the guard
// thread has already been ended by the system, and with it the hooks.
#include "kiosk_state.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        tarn::kiosk::setSelfModule(instance);
        ::DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        tarn::kiosk::showEverythingAtExit();
    }
    return TRUE;
}
