// The form windows' class, registered once by the application at start-up
// (and by the form tests, which run without one).
#include "forms/win32/application_form.h"

#include "forms/win32/form.h"

namespace tarn {

void registerFormWindowClass(HINSTANCE instance)
{
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = Form::windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(107));
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kFormWindowClass;
    ::RegisterClassExW(&windowClass);
}

} // namespace tarn
