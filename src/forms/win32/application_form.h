// What the application object sees of a form, and the name of the form
// windows' class. The application layer keeps its forms through this
// interface; Form implements it.
#pragma once

#include <windows.h>

#include <cstdint>

namespace tarn {

class FormBase;

// The name of the form windows' class.
inline constexpr wchar_t kFormWindowClass[] = L"OVKTARN3WINDOW";

// Registers the form windows' class with Form's window procedure and the
// program's icon (resource 107 of instance); the result is not checked.
void registerFormWindowClass(HINSTANCE instance);

// What the application object needs of a form: the bridge's side of it, its
// window, and whether it was closed (which ends the message loop when it is
// the main form). The Form class implements it.
class ApplicationForm {
public:
    virtual ~ApplicationForm() = default;
    virtual FormBase& bridgeForm() = 0;
    virtual HWND window() const = 0;
    virtual bool closed() const = 0;
    // A command id from the form's own count, for the application's tray and
    // context menus (taken from the main form's, so that its menu bar and
    // those menus never share an id).
    virtual int32_t takeMenuItemId() = 0;
};

} // namespace tarn
