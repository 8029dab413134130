#!/usr/bin/env python3
r"""Writes the expected class catalogues for the catalogue tests, from the list
of classes and properties below (transcribed from the catalogue's definition, not
taken from Tarn's output):

  demo.txt             a projector at C:\Apps\demo.exe on an 800 x 600 screen,
                       with the folder paths of tests/classes/fake_system_information.h
                       and no extension modules
  demo_extensions.txt  the same with the modules ovk.Extensions.Zip and
                       ovk.Tools registered (only the first is declared)

The files are ASCII without a final newline: the tests compare them byte for
byte. Run from anywhere: python3 tests/data/catalogue/make_golden.py

List syntax, one class a line:
  Name: prop,type,access,value; ...   a class with properties
  Name (empty)                        no properties, empty property section
  Name (bare)                         no properties, name and class end only
Values: 'text' a literal, blank a single space, none a record of three
fields, computed a value of this machine (below).
"""
import os

CLASSES = """
GlobalVariables: ,string,ppsv,''
@Browser: id,integer,set,'-1'; width,integer,getset,'300'; height,integer,getset,'200'; x,integer,getset,'0'; y,integer,getset,'0'; url,string,getset,'0'; visible,boolean,getset,'true'; source,string,getset,'0'; title,string,get,'0'; isBusy,boolean,get,'false'; favorites,array,get,'[]'; userAgent,string,set,'0'
@ActiveX: id,integer,set,'-1'; width,integer,getset,'300'; height,integer,getset,'200'; x,integer,getset,'0'; y,integer,getset,'0'; visible,boolean,getset,'true'
@MediaPlayer6: id,integer,set,'-1'; width,integer,getset,'300'; height,integer,getset,'200'; x,integer,getset,'0'; y,integer,getset,'0'; visible,boolean,getset,'true'; duration,string,getset,'0'; position,string,getset,'0'; balance,string,getset,'0'; volume,string,getset,'0'; isInstalled,boolean,getset,'true'; canSeek,boolean,getset,'false'; canScan,boolean,getset,'false'
@MediaPlayer: id,integer,set,'-1'; width,integer,getset,'300'; height,integer,getset,'200'; x,integer,getset,'0'; y,integer,getset,'0'; visible,boolean,getset,'0'; duration,string,getset,'0'; position,string,getset,'0'; currentMarker,string,getset,'0'; volume,string,getset,'0'; balance,string,getset,'0'; markerCount,string,getset,'0'; source,string,getset,'0'; mediaName,string,getset,'0'; mediaWidth,string,getset,'0'; mediaHeight,string,getset,'0'; isInstalled,boolean,getset,'0'; canSeek,boolean,getset,'false'; canScan,boolean,getset,'false'
@QuickTime: id,integer,set,'-1'; width,integer,getset,'300'; height,integer,getset,'200'; x,integer,getset,'0'; y,integer,getset,'0'; visible,boolean,getset,'0'; duration,string,getset,'0'; position,string,getset,'0'; isInstalled,boolean,getset,'0'
@RealMedia: id,integer,set,'-1'; width,integer,getset,'300'; height,integer,getset,'200'; x,integer,getset,'0'; y,integer,getset,'0'; visible,boolean,getset,'0'; duration,string,getset,'0'; position,string,getset,'0'; isInstalled,boolean,getset,'0'
@Shockwave: id,integer,set,'-1'; width,integer,getset,'300'; height,integer,getset,'200'; x,integer,getset,'0'; y,integer,getset,'0'; visible,boolean,getset,'0'; bgcolor,string,getset,'0'; currentFrame,string,getset,'0'
@PDF7: id,integer,set,'-1'; width,integer,getset,'300'; height,integer,getset,'200'; x,integer,getset,'0'; y,integer,getset,'0'; visible,boolean,getset,'0'; scrollbars,string,getset,'0'; toolbar,string,getset,'0'
@PDF: id,integer,set,'-1'; width,integer,getset,'300'; height,integer,getset,'200'; x,integer,getset,'0'; y,integer,getset,'0'; visible,boolean,getset,'0'; scrollbars,string,getset,'0'; toolbar,string,getset,'0'
Application: title,string,getset,blank; isMinimized,boolean,get,blank; path,string,ppsv,computed; pathUnicode,string,ppsv,computed; filename,string,ppsv,computed; filenameUnicode,string,ppsv,computed
Application.Screensaver (empty)
Application.Kiosk (empty)
System: localTime,string,getset,blank; CPUSpeed,string,getset,blank; RAMSize,string,getset,blank; computerOwner,string,get,blank; computerCompany,string,get,blank; computerName,string,get,blank; isAdmin,boolean,get,blank; servicePack,string,get,blank; language,string,get,blank; winVerString,string,get,blank; winVerStringDetail,string,get,blank; CDDrive,string,get,blank; screenWidth,string,ppsv,computed; screenHeight,string,ppsv,computed; isUsingEI,string,ppsv,'true'
System.Paths: programs,string,ppsv,computed; programFiles,string,ppsv,computed; windows,string,ppsv,computed; system,string,ppsv,computed; temp,string,ppsv,computed; desktop,string,ppsv,computed; personal,string,ppsv,computed; favorites,string,ppsv,computed; startup,string,ppsv,computed; recent,string,ppsv,computed; fonts,string,ppsv,computed; history,string,ppsv,computed; cookies,string,ppsv,computed; network,string,ppsv,computed; startMenu,string,ppsv,computed; appData,string,ppsv,computed; commonAdminTools,string,ppsv,computed; commonAppData,string,ppsv,computed; commonPrograms,string,ppsv,computed; commonStartMenu,string,ppsv,computed; commonStartup,string,ppsv,computed; allUsersAppData,string,ppsv,computed; allUsersPrograms,string,ppsv,computed; allUsersStartMenu,string,ppsv,computed; allUsersStartup,string,ppsv,computed
Dialogs.BrowseFile: defaultDirectory,string,getset,blank; title,string,getset,blank; filterList,string,getset,blank; defaultExtension,string,getset,blank; buttonText,string,getset,blank; filterText,string,getset,blank; defaultFilename,string,getset,blank; allowMultiple,boolean,getset,blank
Dialogs (bare)
Dialogs.BrowseFileUnicode: defaultDirectory,string,getset,blank; title,string,getset,blank; filterList,string,getset,blank; defaultExtension,string,getset,blank; defaultFilename,string,getset,blank; allowMultiple,boolean,getset,blank
Menu (empty)
Menu.Tray: iconHint,string,set,blank; menuType,string,set,blank
Menu.Main: menuType,string,set,blank
Menu.Context: menuType,string,set,blank
Database.MySQL (empty)
Database (empty)
Database.MSAccess (empty)
Database.ADO (empty)
Database.SQLite (empty)
FileExplorer (empty)
FileExplorer.ComboBox (empty)
FileExplorer.ListView (empty)
FileExplorer.TreeView (empty)
Input.Mouse (empty)
Input.Joystick (empty)
Input.Tablet (empty)
String (empty)
@DLL (empty)
Network: IPAddress,string,getset,blank; isPresent,string,ppsv,'true'
Process (empty)
@FTP: id,integer,set,'-1'; initialDir,string,getset,blank; currentDir,string,getset,blank; isConnected,boolean,getset,blank; account,string,getset,blank; async,boolean,getset,blank; error,string,getset,blank; success,boolean,getset,blank; loggerData,string,getset,blank; logger,string,set,blank; isBusy,boolean,getset,blank; lastReply,string,getset,blank; noop,string,getset,blank; passive,string,getset,blank; serverType,string,getset,blank; supportsResume,boolean,getset,blank; timeout,string,getset,blank; transferMode,string,getset,blank; transferTime,string,getset,blank; bytesTransferred,string,getset,blank
@Forms: id,string,@set,'0'; type,string,@set,'standard'; title,string,@getset,none; titleUnicode,string,@set,none; alpha,number,getset,none; baseURL,string,getset,none; bgColor,string,getset,none; isCreated,boolean,get,none; windowState,string,getset,none; x,string,getset,none; y,string,getset,none; width,string,getset,none; height,string,getset,none; visible,boolean,getset,none; name,string,get,none; style,string,set,'standard'; showMaxBtn,boolean,set,none; showMinBtn,boolean,set,none; showSysBtn,boolean,set,none; leftMouseBtn,boolean,set,none
COMPort: initialDTR,string,getset,'-1'; initialRTS,string,getset,blank; txBuffer,integer,set,blank; rxBuffer,integer,set,blank; ports,string,getset,blank
Flash (bare)
FileSystem (bare)
Network.UDP.Socket (bare)
Network.TCP.Socket (bare)
System.DirectX (bare)
Network.Mail (bare)
Dialogs.BrowseFolder: defaultDirectory,string,getset,blank; title,string,getset,blank
System.JScript (bare)
System.VBScript (bare)
Encryption (bare)
Image (bare)
Image.ScreenCapture (bare)
Exception (bare)
Exception.DebugWindow (bare)
Network.UDP.TFTP (bare)
Network.HTTPD (bare)
System.Registry (bare)
Network.TCP.ProxyHTTP (bare)
Clipboard (bare)
Input.Twain (bare)
Application.Library (bare)
Network.TCP.FileServer (bare)
Application.Timer (bare)
FileSystem.BinaryFile (bare)
@HTTP: id,integer,set,'-1'
Audio (empty)
"""

# The demo machine.
EXECUTABLE_FOLDER = r"C:\\Apps\\"  # every backslash doubled
EXECUTABLE_NAME = "demo.exe"
SCREEN = {"screenWidth": "800", "screenHeight": "600"}
TEMP = "C:\\Users\\demo\\Temp\\"
FOLDERS = {  # shell folder paths; the catalogue adds a backslash
    "programs": r"C:\Users\demo\Start Menu\Programs",
    "programFiles": r"C:\Program Files",
    "windows": r"C:\Windows",
    "system": r"C:\Windows\system32",
    "desktop": r"C:\Users\demo\Desktop",
    "personal": r"C:\Users\demo\Documents",
    "favorites": r"C:\Users\demo\Favorites",
    "startup": r"C:\Users\demo\Start Menu\Programs\Startup",
    "recent": r"C:\Users\demo\Recent",
    "fonts": r"C:\Windows\Fonts",
    "history": r"C:\Users\demo\History",
    "cookies": r"C:\Users\demo\Cookies",
    "network": r"C:\Users\demo\NetHood",
    "startMenu": r"C:\Users\demo\Start Menu",
    "appData": r"C:\Users\demo\AppData\Roaming",
    "commonAdminTools": r"C:\ProgramData\Administrative Tools",
    "commonAppData": r"C:\ProgramData",
    "commonPrograms": r"C:\ProgramData\Start Menu\Programs",
    "commonStartMenu": r"C:\ProgramData\Start Menu",
    "commonStartup": r"C:\ProgramData\Start Menu\Programs\Startup",
}
FOLDERS["allUsersAppData"] = FOLDERS["commonAppData"]
FOLDERS["allUsersPrograms"] = FOLDERS["commonPrograms"]
FOLDERS["allUsersStartMenu"] = FOLDERS["commonStartMenu"]
FOLDERS["allUsersStartup"] = FOLDERS["commonStartup"]


def computed(cls, prop):
    if cls == "Application":
        return {"path": EXECUTABLE_FOLDER, "pathUnicode": EXECUTABLE_FOLDER,
                "filename": EXECUTABLE_NAME, "filenameUnicode": EXECUTABLE_NAME}[prop]
    if cls == "System":
        return SCREEN[prop]
    if cls == "System.Paths":
        return TEMP if prop == "temp" else FOLDERS[prop] + "\\"
    raise KeyError((cls, prop))


def fixed_classes():
    out = []
    for line in CLASSES.strip().split("\n"):
        if line.endswith(" (bare)"):
            out.append(line[:-len(" (bare)")] + "<{!z!!}>")
            continue
        if line.endswith(" (empty)"):
            out.append(line[:-len(" (empty)")] + "<{!!z!!}><{!z!!}>")
            continue
        cls, props = line.split(": ", 1)
        out.append(cls + "<{!!z!!}>")
        for prop in props.split("; "):
            name, typ, access, value = prop.split(",", 3)
            if value == "none":
                out.append(f"{name}<{{z}}>{typ}<{{z}}>{access}<{{!z!}}>")
                continue
            if value == "blank":
                value = " "
            elif value == "computed":
                value = computed(cls, name)
            else:
                value = value[1:-1]
            out.append(f"{name}<{{z}}>{typ}<{{z}}>{access}<{{z}}>{value}<{{!z!}}>")
        # The last Application record has no record end of its own.
        if cls == "Application":
            out[-1] = out[-1][:-len("<{!z!}>")]
        out.append("<{!z!!}>")
    return "".join(out)


def catalogue(extensions):
    head = "Extensions<{!!z!!}><{!z!!}>"
    head += "".join(f"Extensions.{name}<{{!!z!!}}><{{!z!!}}>" for name in extensions)
    return head + fixed_classes()


here = os.path.dirname(os.path.abspath(__file__))
for file, extensions in (("demo.txt", []), ("demo_extensions.txt", ["Zip"])):
    with open(os.path.join(here, file), "w", encoding="ascii", newline="") as f:
        f.write(catalogue(extensions))
