// What the class catalogue needs to know about the machine, behind a small
// interface: the Windows build asks the system, tests give fixed answers.
#pragma once

#include <cstdint>
#include <string>

namespace tarn {

// Shell folder identifiers (CSIDL values) that the catalogue declares.
namespace csidl {
inline constexpr int kDesktop = 0x00;
inline constexpr int kPrograms = 0x02;
inline constexpr int kPersonal = 0x05;
inline constexpr int kFavorites = 0x06;
inline constexpr int kStartup = 0x07;
inline constexpr int kRecent = 0x08;
inline constexpr int kStartMenu = 0x0B;
inline constexpr int kNetwork = 0x13;
inline constexpr int kFonts = 0x14;
inline constexpr int kCommonStartMenu = 0x16;
inline constexpr int kCommonPrograms = 0x17;
inline constexpr int kCommonStartup = 0x18;
inline constexpr int kAppData = 0x1A;
inline constexpr int kCookies = 0x21;
inline constexpr int kHistory = 0x22;
inline constexpr int kCommonAppData = 0x23;
inline constexpr int kWindows = 0x24;
inline constexpr int kSystem = 0x25;
inline constexpr int kProgramFiles = 0x26;
inline constexpr int kCommonAdminTools = 0x2F;
} // namespace csidl

struct ScreenSize {
    int32_t width = 0;
    int32_t height = 0;
};

class SystemInformation {
public:
    virtual ~SystemInformation() = default;

    // The full path of the running executable, however long.
    virtual std::u16string executablePath() const = 0;
    // The primary screen's size in pixels.
    virtual ScreenSize screenSize() const = 0;
    // A shell folder's path without a trailing backslash; empty when the
    // shell does not know the folder.
    virtual std::u16string specialFolder(int csidl) const = 0;
    // The temporary path as the system reports it (with its trailing
    // backslash); empty on failure.
    virtual std::u16string temporaryPath() const = 0;
};

} // namespace tarn
