// A machine with fixed answers: the projector C:\Apps\demo.exe on an 800 x 600
// screen. The folder paths are those that tests/data/catalogue/make_golden.py
// writes into the expected catalogues.
#pragma once

#include <map>
#include <string>

#include "bridge/system_information.h"

namespace tarn::testing {

// Each override returns a public field as it stands, so a test changes an answer by assigning that
// field before the code under test asks; nothing else in the class reads or changes the fields.
class FakeSystemInformation final : public SystemInformation {
public:
    // A full path including the file name, handed out unchanged by executablePath.
    std::u16string executable = u"C:\\Apps\\demo.exe";
    ScreenSize screen {800, 600};
    // Kept with its trailing backslash, which temporaryPath passes on unchanged.
    std::u16string temp = u"C:\\Users\\demo\\Temp\\";
    // Keyed by the csidl identifiers; an id a test removes or never lists makes specialFolder
    // return an empty string.
    std::map<int, std::u16string> folders = {
        {csidl::kDesktop, u"C:\\Users\\demo\\Desktop"},
        {csidl::kPrograms, u"C:\\Users\\demo\\Start Menu\\Programs"},
        {csidl::kPersonal, u"C:\\Users\\demo\\Documents"},
        {csidl::kFavorites, u"C:\\Users\\demo\\Favorites"},
        {csidl::kStartup, u"C:\\Users\\demo\\Start Menu\\Programs\\Startup"},
        {csidl::kRecent, u"C:\\Users\\demo\\Recent"},
        {csidl::kStartMenu, u"C:\\Users\\demo\\Start Menu"},
        {csidl::kNetwork, u"C:\\Users\\demo\\NetHood"},
        {csidl::kFonts, u"C:\\Windows\\Fonts"},
        {csidl::kCommonStartMenu, u"C:\\ProgramData\\Start Menu"},
        {csidl::kCommonPrograms, u"C:\\ProgramData\\Start Menu\\Programs"},
        {csidl::kCommonStartup, u"C:\\ProgramData\\Start Menu\\Programs\\Startup"},
        {csidl::kAppData, u"C:\\Users\\demo\\AppData\\Roaming"},
        {csidl::kCookies, u"C:\\Users\\demo\\Cookies"},
        {csidl::kHistory, u"C:\\Users\\demo\\History"},
        {csidl::kCommonAppData, u"C:\\ProgramData"},
        {csidl::kWindows, u"C:\\Windows"},
        {csidl::kSystem, u"C:\\Windows\\system32"},
        {csidl::kProgramFiles, u"C:\\Program Files"},
        {csidl::kCommonAdminTools, u"C:\\ProgramData\\Administrative Tools"},
    };

    std::u16string executablePath() const override { return executable; }
    ScreenSize screenSize() const override { return screen; }
    std::u16string specialFolder(int id) const override
    {
        // Uses find rather than operator[], which is unavailable in this const method and would
        // otherwise insert an empty entry for an unknown id.
        const auto found = folders.find(id);
        return found == folders.end() ? std::u16string() : found->second;
    }
    std::u16string temporaryPath() const override { return temp; }
};

} // namespace tarn::testing
