// What the tray icon does with what the shell and the movie hand it: the
// action for each notification the icon's window receives, the balloon's
// icon by the movie's word for it, and texts cut to the shell's fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarn {

// The shell's fields, in characters without the terminating zero.
inline constexpr std::size_t kTrayTipChars = 127;
inline constexpr std::size_t kBalloonTitleChars = 63;
inline constexpr std::size_t kBalloonTextChars = 255;

// The notifications that come as the icon's callback message's lParam
// (mirrors of WM_CONTEXTMENU, WM_RBUTTONDOWN, WM_LBUTTONDBLCLK and
// NIN_BALLOONUSERCLICK).
inline constexpr uint32_t kTrayContextMenu = 0x007B;
inline constexpr uint32_t kTrayRightButtonDown = 0x0204;
inline constexpr uint32_t kTrayLeftDoubleClick = 0x0203;
inline constexpr uint32_t kTrayBalloonClicked = 0x0405;

enum class TrayAction {
    None,
    ShowMenu, // the tray menu at the cursor
    Restore, // the main form comes back (the system's restore command)
    BalloonClicked, // the movie's balloon handler is called
};
TrayAction trayActionFor(uint32_t notification);

// The balloon's icon (NIIF_NONE, NIIF_INFO, NIIF_WARNING, NIIF_ERROR) for
// "info", "warning" and "error", compared exactly; any other word gives none.
uint32_t balloonIconFor(std::u16string_view kind);

// text up to its first zero character and at most maxChars long; a cut never
// splits a surrogate pair.
std::u16string fitTrayText(std::u16string_view text, std::size_t maxChars);

} // namespace tarn
