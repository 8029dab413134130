// The events a form raises in its movie. Each goes twice: first to the
// movie's own callback (onFormResize …) with its arguments, then to the
// movie's dispatcher as an event text, in that order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/form_base.h"
#include "forms/menus.h"

namespace tarn {

// A form window's sizes at the moment of an event: the client area and the
// outer rectangle.
struct FormSizes {
    int32_t clientWidth = 0, clientHeight = 0, width = 0, height = 0;
};

enum class SizeEvent { Maximize, Minimize, Restore, Resize };
enum class EdgeHit { Left, Top, Right, Bottom };

void raiseFocusChange(FormBase& form, bool gained);
void raiseAppExit(FormBase& form);
void raiseFormClose(FormBase& form);
void raiseSizeEvent(FormBase& form, SizeEvent kind, const FormSizes& sizes);
// After onFormMinimize / onFormRestore on the main form.
void raiseAppMinimize(FormBase& form);
void raiseAppRestore(FormBase& form);
// The splash window has closed (raised on the main form).
void raiseSplashClosed(FormBase& form);
// A menu item was picked: first the event record ("MenuClick_",
// "ContextMenuClick_" or "TrayMenuClick_" + the item's name, class
// "Menu.Main", "Menu.Context" or "Menu.Tray"), then what the form's handler
// mode for that menu asks: "function" calls onMenuClick_<name> (and so on)
// with "true", "variable" sets the movie variable menu_<name> to "true",
// "frame" sends the movie to the label <name>; any other mode nothing more.
void raiseMenuClick(FormBase& form, MenuKind kind, std::u16string_view caption, std::u16string_view handlerMode);
void raiseReposition(FormBase& form, int32_t x, int32_t y);
void raiseAppFocusChange(FormBase& form, bool active);
void raiseEdgeHit(FormBase& form, EdgeHit edge);
// The dropped files' paths, in order.
void raiseDragDrop(FormBase& form, const std::vector<std::u16string>& paths);

// The files of a drop as the event text carries them: backslashes doubled,
// each path quoted with its double quotes written "@q@", comma-separated in
// brackets.
std::u16string droppedFilesArray(std::u16string_view joinedPaths);

} // namespace tarn
