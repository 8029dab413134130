// The start-up password: dialog 150 of the program's resources asks for it
// before anything else is shown or created, so a wrong or cancelled answer
// leaves nothing behind.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace tarn {

class MessageBoxes;
struct ProjectSettings;

// The dialog's resource id and its controls.
inline constexpr int kPasswordDialog = 150;
inline constexpr int kPasswordEdit = 1000;

// Shows dialog 150 of instance modally, owned by the desktop window, with
// title as its caption. The text typed when OK was pressed; nullopt when the
// dialog was cancelled, closed or could not be shown.
std::optional<std::u16string> askPassword(HINSTANCE instance, std::u16string_view title);

// True when the settings require no password, or the one typed is theirs
// (compared exactly). A wrong one is told once ("Password is incorrect!",
// captioned with the title); a cancelled dialog ends silently.
bool checkStartupPassword(HINSTANCE instance, const ProjectSettings& settings, MessageBoxes& boxes);

} // namespace tarn
