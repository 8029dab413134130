// What the files of the Form class share besides the class itself: the
// process's application side and the registry through which the player
// windows' subclass procedure finds its form. Only form*.cpp include this.
#pragma once

#include <windows.h>

#include <map>

#include "forms/win32/form.h"

namespace tarn::form_internal {

// The application side set with Form::setApplication; the one that does
// nothing while none is set (or after null is set).
FormApplication& application();
void setApplication(FormApplication* app);

// Player host window → its form; main thread only.
std::map<HWND, Form*>& playerRegistry();

} // namespace tarn::form_internal
