// The stand-in control's module: DllGetClassObject hands out a class factory
// for the control's CLSID. The module needs no registration and no TLS, so
// that it also runs when loaded from memory by the player host's own loader.
#include <windows.h>
#include <ole2.h>

#include <cassert>

#include "base/win32/handles.h"
#include "com_object.h"
#include "flash_control.h"

namespace tarn::standin {
namespace {

LONG g_locks = 0;

class ClassFactory final : public SingleInterfaceObject<IClassFactory> {
public:
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto control = win::ComPtr<FlashControl>::adopt(FlashControl::create());
        return control->QueryInterface(iid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(WINBOOL lock) override
    {
        if (lock)
            InterlockedIncrement(&g_locks);
        else
            InterlockedDecrement(&g_locks);
        return S_OK;
    }

private:
};

} // namespace
} // namespace tarn::standin

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_ShockwaveFlash)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto factory = tarn::win::ComPtr<tarn::standin::ClassFactory>::adopt(new tarn::standin::ClassFactory());
    return factory->QueryInterface(iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return tarn::standin::FlashControl::anyAlive() || tarn::standin::g_locks > 0 ? S_FALSE : S_OK;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_DETACH)
        tarn::standin::FlashControl::unregisterWindowClass();
    return TRUE;
}
