// Late binding for the stand-in's IShockwaveFlash: the IDispatch half of the
// dual interface. A member's DISPID is its vtable slot in the layout of major
// version 8 and later (a property goes by its get slot; major 5's own text
// property, named "V5Property", by 95). Only the members that the control's
// major version has are found.
#pragma once

#include <windows.h>
#include <oaidl.h>

namespace tarn::standin {

class FlashControl;

// Names are compared without regard to case, as automation clients expect.
// Parameter names are not known: every name after the first is unknown.
HRESULT dispatchIdsOfNames(int major, LPOLESTR* names, UINT count, DISPID* ids);

HRESULT dispatchInvoke(FlashControl* control, int major, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                       UINT* argError);

} // namespace tarn::standin
