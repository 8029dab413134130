/*
 * Builds the answer text for the catalogue of script classes: one empty class per extension
 * module, then a fixed sequence of built-in classes, each opened, given properties with a type
 * word, an access word and a default text, and closed, all through one DeclarationWriter. Most
 * defaults are literals; the executable's folder and file name, the screen size, the shell folders
 * and the temporary path come from the SystemInformation passed in, read anew on every call.
 * executableFolderValue and executableFileName split the executable path for the Application
 * class.
 */
#include "bridge/catalogue.h"

#include <algorithm>

#include "base/text.h"
#include "bridge/formats.h"
#include "bridge/handler_contract.h"

namespace tarn {

namespace {

// Matched by comparing only the first 14 characters, so the character after them is skipped
// whatever it is.
constexpr std::u16string_view kExtensionPrefix = u"ovk.Extensions"; // 14 characters, then a "."

// Type words written into each property.
constexpr std::u16string_view kString = u"string";
constexpr std::u16string_view kInteger = u"integer";
constexpr std::u16string_view kBoolean = u"boolean";
constexpr std::u16string_view kArray = u"array";
constexpr std::u16string_view kNumber = u"number";

// Access words; every value this file computes at call time is declared with kPpsv.
constexpr std::u16string_view kGet = u"get";
constexpr std::u16string_view kSet = u"set";
constexpr std::u16string_view kGetSet = u"getset";
constexpr std::u16string_view kPpsv = u"ppsv";

// A single space, the default for properties whose value is not known when the catalogue is built.
constexpr std::u16string_view kBlank = u" ";

// id, width, height, x and y: how every embedded-object class begins.
void embeddedObjectFrame(DeclarationWriter& w)
{
    // Every class that calls this starts with these five in this order: set-only id at -1, width
    // 300, height 200, x and y at 0.
    w.property(u"id", kInteger, kSet, u"-1");
    w.property(u"width", kInteger, kGetSet, u"300");
    w.property(u"height", kInteger, kGetSet, u"200");
    w.property(u"x", kInteger, kGetSet, u"0");
    w.property(u"y", kInteger, kGetSet, u"0");
}

void embeddedObjects(DeclarationWriter& w)
{
    // @Browser adds its own properties after the frame; favorites defaults to the literal "[]".
    w.openClass(u"@Browser");
    embeddedObjectFrame(w);
    w.property(u"url", kString, kGetSet, u"0");
    w.property(u"visible", kBoolean, kGetSet, u"true");
    w.property(u"source", kString, kGetSet, u"0");
    w.property(u"title", kString, kGet, u"0");
    w.property(u"isBusy", kBoolean, kGet, u"false");
    w.property(u"favorites", kArray, kGet, u"[]");
    w.property(u"userAgent", kString, kSet, u"0");
    w.closeClass();

    w.openClass(u"@ActiveX");
    embeddedObjectFrame(w);
    w.property(u"visible", kBoolean, kGetSet, u"true");
    w.closeClass();

    w.openClass(u"@MediaPlayer6");
    embeddedObjectFrame(w);
    w.property(u"visible", kBoolean, kGetSet, u"true");
    w.property(u"duration", kString, kGetSet, u"0");
    w.property(u"position", kString, kGetSet, u"0");
    w.property(u"balance", kString, kGetSet, u"0");
    w.property(u"volume", kString, kGetSet, u"0");
    w.property(u"isInstalled", kBoolean, kGetSet, u"true");
    w.property(u"canSeek", kBoolean, kGetSet, u"false");
    w.property(u"canScan", kBoolean, kGetSet, u"false");
    w.closeClass();

    w.openClass(u"@MediaPlayer");
    embeddedObjectFrame(w);
    w.property(u"visible", kBoolean, kGetSet, u"0");
    w.property(u"duration", kString, kGetSet, u"0");
    w.property(u"position", kString, kGetSet, u"0");
    w.property(u"currentMarker", kString, kGetSet, u"0");
    w.property(u"volume", kString, kGetSet, u"0");
    w.property(u"balance", kString, kGetSet, u"0");
    w.property(u"markerCount", kString, kGetSet, u"0");
    w.property(u"source", kString, kGetSet, u"0");
    w.property(u"mediaName", kString, kGetSet, u"0");
    w.property(u"mediaWidth", kString, kGetSet, u"0");
    w.property(u"mediaHeight", kString, kGetSet, u"0");
    w.property(u"isInstalled", kBoolean, kGetSet, u"0");
    w.property(u"canSeek", kBoolean, kGetSet, u"false");
    w.property(u"canScan", kBoolean, kGetSet, u"false");
    w.closeClass();

    // QuickTime and RealMedia share one property list, so a change here changes both.
    for (std::u16string_view name : {u"@QuickTime", u"@RealMedia"}) {
        w.openClass(name);
        embeddedObjectFrame(w);
        w.property(u"visible", kBoolean, kGetSet, u"0");
        w.property(u"duration", kString, kGetSet, u"0");
        w.property(u"position", kString, kGetSet, u"0");
        w.property(u"isInstalled", kBoolean, kGetSet, u"0");
        w.closeClass();
    }

    w.openClass(u"@Shockwave");
    embeddedObjectFrame(w);
    w.property(u"visible", kBoolean, kGetSet, u"0");
    w.property(u"bgcolor", kString, kGetSet, u"0");
    w.property(u"currentFrame", kString, kGetSet, u"0");
    w.closeClass();

    // PDF7 and PDF likewise share one list.
    for (std::u16string_view name : {u"@PDF7", u"@PDF"}) {
        w.openClass(name);
        embeddedObjectFrame(w);
        w.property(u"visible", kBoolean, kGetSet, u"0");
        w.property(u"scrollbars", kString, kGetSet, u"0");
        w.property(u"toolbar", kString, kGetSet, u"0");
        w.closeClass();
    }
}

void applicationClass(DeclarationWriter& w, const SystemInformation& info)
{
    // The path is read once and split twice: for "C:\Games\run.exe" path and pathUnicode get
    // "C:\\Games\\" with doubled separators, filename and filenameUnicode get "run.exe".
    const std::u16string executable = info.executablePath();
    const std::u16string folder = executableFolderValue(executable);
    const std::u16string file = executableFileName(executable);
    w.openClass(u"Application");
    w.property(u"title", kString, kGetSet, kBlank);
    w.property(u"isMinimized", kBoolean, kGet, kBlank);
    w.property(u"path", kString, kPpsv, folder);
    w.property(u"pathUnicode", kString, kPpsv, folder);
    w.property(u"filename", kString, kPpsv, file);
    // The last property goes through propertyClosingClass, so no closeClass call follows for
    // Application.
    w.propertyClosingClass(u"filenameUnicode", kString, kPpsv, file);
}

void systemClass(DeclarationWriter& w, const SystemInformation& info)
{
    const ScreenSize screen = info.screenSize();
    w.openClass(u"System");
    w.property(u"localTime", kString, kGetSet, kBlank);
    w.property(u"CPUSpeed", kString, kGetSet, kBlank);
    w.property(u"RAMSize", kString, kGetSet, kBlank);
    w.property(u"computerOwner", kString, kGet, kBlank);
    w.property(u"computerCompany", kString, kGet, kBlank);
    w.property(u"computerName", kString, kGet, kBlank);
    w.property(u"isAdmin", kBoolean, kGet, kBlank);
    w.property(u"servicePack", kString, kGet, kBlank);
    w.property(u"language", kString, kGet, kBlank);
    w.property(u"winVerString", kString, kGet, kBlank);
    w.property(u"winVerStringDetail", kString, kGet, kBlank);
    w.property(u"CDDrive", kString, kGet, kBlank);
    // Only the screen size comes from SystemInformation here; the other System properties are
    // blank.
    w.property(u"screenWidth", kString, kPpsv, numberResult(screen.width));
    w.property(u"screenHeight", kString, kPpsv, numberResult(screen.height));
    w.property(u"isUsingEI", kString, kPpsv, u"true");
    w.closeClass();
}

void systemPathsClass(DeclarationWriter& w, const SystemInformation& info)
{
    // Each entry pairs a property name with the CSIDL value handed to specialFolder.
    struct Folder {
        std::u16string_view name;
        int csidl;
    };
    // temp sits between system and desktop; it is the one value that is not
    // a shell folder.
    static constexpr Folder kBefore[] = {
        {u"programs", csidl::kPrograms},
        {u"programFiles", csidl::kProgramFiles},
        {u"windows", csidl::kWindows},
        {u"system", csidl::kSystem},
    };
    // The allUsers entries reuse the common folders' CSIDL values, so each such pair gets the same
    // path.
    static constexpr Folder kAfter[] = {
        {u"desktop", csidl::kDesktop},
        {u"personal", csidl::kPersonal},
        {u"favorites", csidl::kFavorites},
        {u"startup", csidl::kStartup},
        {u"recent", csidl::kRecent},
        {u"fonts", csidl::kFonts},
        {u"history", csidl::kHistory},
        {u"cookies", csidl::kCookies},
        {u"network", csidl::kNetwork},
        {u"startMenu", csidl::kStartMenu},
        {u"appData", csidl::kAppData},
        {u"commonAdminTools", csidl::kCommonAdminTools},
        {u"commonAppData", csidl::kCommonAppData},
        {u"commonPrograms", csidl::kCommonPrograms},
        {u"commonStartMenu", csidl::kCommonStartMenu},
        {u"commonStartup", csidl::kCommonStartup},
        {u"allUsersAppData", csidl::kCommonAppData},
        {u"allUsersPrograms", csidl::kCommonPrograms},
        {u"allUsersStartMenu", csidl::kCommonStartMenu},
        {u"allUsersStartup", csidl::kCommonStartup},
    };
    const auto folder = [&](const Folder& f) {
        // One backslash is appended to whatever specialFolder returns, and separators are not
        // doubled as they are for the executable folder; an unknown folder comes back empty, so
        // its value is a lone backslash.
        w.property(f.name, kString, kPpsv, info.specialFolder(f.csidl) + u'\\');
    };
    w.openClass(u"System.Paths");
    for (const auto& f : kBefore)
        folder(f);
    // temp is written exactly as temporaryPath returns it, with nothing appended.
    w.property(u"temp", kString, kPpsv, info.temporaryPath());
    for (const auto& f : kAfter)
        folder(f);
    w.closeClass();
}

void dialogsAndMenus(DeclarationWriter& w)
{
    w.openClass(u"Dialogs.BrowseFile");
    w.property(u"defaultDirectory", kString, kGetSet, kBlank);
    w.property(u"title", kString, kGetSet, kBlank);
    w.property(u"filterList", kString, kGetSet, kBlank);
    w.property(u"defaultExtension", kString, kGetSet, kBlank);
    w.property(u"buttonText", kString, kGetSet, kBlank);
    w.property(u"filterText", kString, kGetSet, kBlank);
    w.property(u"defaultFilename", kString, kGetSet, kBlank);
    w.property(u"allowMultiple", kBoolean, kGetSet, kBlank);
    w.closeClass();

    // Dialogs is written between its two browse-file classes, not ahead of them.
    w.bareClass(u"Dialogs");

    // The Unicode variant has no buttonText or filterText.
    w.openClass(u"Dialogs.BrowseFileUnicode");
    w.property(u"defaultDirectory", kString, kGetSet, kBlank);
    w.property(u"title", kString, kGetSet, kBlank);
    w.property(u"filterList", kString, kGetSet, kBlank);
    w.property(u"defaultExtension", kString, kGetSet, kBlank);
    w.property(u"defaultFilename", kString, kGetSet, kBlank);
    w.property(u"allowMultiple", kBoolean, kGetSet, kBlank);
    w.closeClass();

    w.emptyClass(u"Menu");

    w.openClass(u"Menu.Tray");
    w.property(u"iconHint", kString, kSet, kBlank);
    w.property(u"menuType", kString, kSet, kBlank);
    w.closeClass();

    w.openClass(u"Menu.Main");
    w.property(u"menuType", kString, kSet, kBlank);
    w.closeClass();

    w.openClass(u"Menu.Context");
    w.property(u"menuType", kString, kSet, kBlank);
    w.closeClass();
}

void ftp(DeclarationWriter& w)
{
    // @FTP starts with id alone rather than the full embedded-object frame.
    w.openClass(u"@FTP");
    w.property(u"id", kInteger, kSet, u"-1");
    w.property(u"initialDir", kString, kGetSet, kBlank);
    w.property(u"currentDir", kString, kGetSet, kBlank);
    w.property(u"isConnected", kBoolean, kGetSet, kBlank);
    w.property(u"account", kString, kGetSet, kBlank);
    w.property(u"async", kBoolean, kGetSet, kBlank);
    w.property(u"error", kString, kGetSet, kBlank);
    w.property(u"success", kBoolean, kGetSet, kBlank);
    w.property(u"loggerData", kString, kGetSet, kBlank);
    w.property(u"logger", kString, kSet, kBlank);
    w.property(u"isBusy", kBoolean, kGetSet, kBlank);
    w.property(u"lastReply", kString, kGetSet, kBlank);
    w.property(u"noop", kString, kGetSet, kBlank);
    w.property(u"passive", kString, kGetSet, kBlank);
    w.property(u"serverType", kString, kGetSet, kBlank);
    w.property(u"supportsResume", kBoolean, kGetSet, kBlank);
    w.property(u"timeout", kString, kGetSet, kBlank);
    w.property(u"transferMode", kString, kGetSet, kBlank);
    w.property(u"transferTime", kString, kGetSet, kBlank);
    w.property(u"bytesTransferred", kString, kGetSet, kBlank);
    w.closeClass();
}

// The form class marks its creation-time properties with "@" on the access
// word, and most of its properties carry no default at all.
void forms(DeclarationWriter& w)
{
    w.openClass(u"@Forms");
    // Only id, type and style carry defaults here: "0", "standard" and "standard".
    w.property(u"id", kString, u"@set", u"0");
    w.property(u"type", kString, u"@set", u"standard");
    w.propertyWithoutValue(u"title", kString, u"@getset");
    w.propertyWithoutValue(u"titleUnicode", kString, u"@set");
    w.propertyWithoutValue(u"alpha", kNumber, kGetSet);
    w.propertyWithoutValue(u"baseURL", kString, kGetSet);
    w.propertyWithoutValue(u"bgColor", kString, kGetSet);
    w.propertyWithoutValue(u"isCreated", kBoolean, kGet);
    w.propertyWithoutValue(u"windowState", kString, kGetSet);
    w.propertyWithoutValue(u"x", kString, kGetSet);
    w.propertyWithoutValue(u"y", kString, kGetSet);
    w.propertyWithoutValue(u"width", kString, kGetSet);
    w.propertyWithoutValue(u"height", kString, kGetSet);
    w.propertyWithoutValue(u"visible", kBoolean, kGetSet);
    w.propertyWithoutValue(u"name", kString, kGet);
    w.property(u"style", kString, kSet, u"standard");
    w.propertyWithoutValue(u"showMaxBtn", kBoolean, kSet);
    w.propertyWithoutValue(u"showMinBtn", kBoolean, kSet);
    w.propertyWithoutValue(u"showSysBtn", kBoolean, kSet);
    w.propertyWithoutValue(u"leftMouseBtn", kBoolean, kSet);
    w.closeClass();
}

void fixedClasses(DeclarationWriter& w, const SystemInformation& info)
{
    // The calls run in this fixed sequence; the first class holds one property whose name and
    // default are both empty.
    w.openClass(u"GlobalVariables");
    w.property(u"", kString, kPpsv, u"");
    w.closeClass();

    embeddedObjects(w);
    applicationClass(w, info);
    w.emptyClass(u"Application.Screensaver");
    w.emptyClass(u"Application.Kiosk");
    systemClass(w, info);
    systemPathsClass(w, info);
    dialogsAndMenus(w);

    // The class names in each of these lists are written in the order listed.
    for (std::u16string_view name :
         {u"Database.MySQL", u"Database", u"Database.MSAccess", u"Database.ADO", u"Database.SQLite", u"FileExplorer",
          u"FileExplorer.ComboBox", u"FileExplorer.ListView", u"FileExplorer.TreeView", u"Input.Mouse",
          u"Input.Joystick", u"Input.Tablet", u"String", u"@DLL"})
        w.emptyClass(name);

    w.openClass(u"Network");
    w.property(u"IPAddress", kString, kGetSet, kBlank);
    w.property(u"isPresent", kString, kPpsv, u"true");
    w.closeClass();

    w.emptyClass(u"Process");
    ftp(w);
    forms(w);

    // initialDTR defaults to -1; the other COMPort properties are blank.
    w.openClass(u"COMPort");
    w.property(u"initialDTR", kString, kGetSet, u"-1");
    w.property(u"initialRTS", kString, kGetSet, kBlank);
    w.property(u"txBuffer", kInteger, kSet, kBlank);
    w.property(u"rxBuffer", kInteger, kSet, kBlank);
    w.property(u"ports", kString, kGetSet, kBlank);
    w.closeClass();

    for (std::u16string_view name :
         {u"Flash", u"FileSystem", u"Network.UDP.Socket", u"Network.TCP.Socket", u"System.DirectX", u"Network.Mail"})
        w.bareClass(name);

    w.openClass(u"Dialogs.BrowseFolder");
    w.property(u"defaultDirectory", kString, kGetSet, kBlank);
    w.property(u"title", kString, kGetSet, kBlank);
    w.closeClass();

    for (std::u16string_view name :
         {u"System.JScript", u"System.VBScript", u"Encryption", u"Image", u"Image.ScreenCapture", u"Exception",
          u"Exception.DebugWindow", u"Network.UDP.TFTP", u"Network.HTTPD", u"System.Registry", u"Network.TCP.ProxyHTTP",
          u"Clipboard", u"Input.Twain", u"Application.Library", u"Network.TCP.FileServer", u"Application.Timer",
          u"FileSystem.BinaryFile"})
        w.bareClass(name);

    // Like @FTP, @HTTP carries only the id property.
    w.openClass(u"@HTTP");
    w.property(u"id", kInteger, kSet, u"-1");
    w.closeClass();

    w.emptyClass(u"Audio");
}

} // namespace

std::u16string executableFolderValue(std::u16string_view executablePath)
{
    // Keeps everything up to and including the last backslash, then doubles every backslash:
    // "C:\Games\run.exe" gives "C:\\Games\\"; a path with no backslash, such as "run.exe", gives
    // an empty string.
    const std::size_t lastSeparator = executablePath.rfind(u'\\');
    if (lastSeparator == std::u16string_view::npos)
        return {};
    std::u16string folder(executablePath.substr(0, lastSeparator + 1));
    replaceAll(folder, u"\\", u"\\\\");
    // A network path starts with a doubled separator already; the movie side
    // expects one more in front.
    if (!folder.empty() && folder.front() == u'\\')
        folder.insert(0, 1, u'\\');
    // For "\\srv\share\run.exe" the doubling leaves four backslashes in front and the insert makes
    // five; any path starting with a backslash gets the extra one.
    return folder;
}

std::u16string executableFileName(std::u16string_view executablePath)
{
    // Everything after the last backslash, or the whole path when there is none; a path ending in
    // a backslash gives an empty name.
    const std::size_t lastSeparator = executablePath.rfind(u'\\');
    return std::u16string(lastSeparator == std::u16string_view::npos ? executablePath
                                                                     : executablePath.substr(lastSeparator + 1));
}

std::u16string classCatalogue(std::span<const std::u16string> moduleNames, const SystemInformation& system)
{
    DeclarationWriter w;
    // The Extensions class is opened and closed with no properties, ahead of every extension
    // module's class.
    w.openClass(u"Extensions");
    w.closeClass();
    // Names are written in the order given; the bridge passes them in ascending order.
    for (const auto& name : moduleNames) {
        // A name shorter than the prefix compares unequal and is skipped.
        if (name.compare(0, kExtensionPrefix.size(), kExtensionPrefix) != 0)
            continue;
        // What follows the prefix and the character after it (a "." by
        // convention); a module named just "ovk.Extensions" gives an empty
        // class name rather than a read past its end.
        const std::u16string_view tail =
            std::u16string_view(name).substr(std::min(name.size(), kExtensionPrefix.size() + 1));
        // "ovk.Extensions.Zip" becomes "Extensions.Zip"; a name that is exactly the prefix becomes
        // "Extensions." with nothing after the dot.
        std::u16string className = u"Extensions.";
        className += tail;
        w.emptyClass(className);
    }
    // The built-in classes always come after every extension class.
    fixedClasses(w, system);
    // take hands back the text the writer has built.
    return w.take();
}

} // namespace tarn
