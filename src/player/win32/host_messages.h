// The player host window's messages, notifications and records.
//
// Every record handed over by a message is a run of 32-bit fields (one
// 8-byte double where a property is a number of that kind) ending in an
// HRESULT. The host sets that result to E_FAIL before trying the control, so
// an operation the control's version does not have leaves E_FAIL.
//
// Text results: with a null buffer the host stores the length the value
// needs (characters with the terminator); with a buffer, the length field is
// the buffer's capacity on entry. A value that does not fit is not copied:
// the needed length is stored and the result is
// HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER).
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <oaidl.h>
#include <objidl.h>

namespace tarn::player {

// Host window styles (the low bits of the window style).
inline constexpr DWORD PHS_TRANSPARENT = 0x0001; // windowless, window mode "Transparent"
inline constexpr DWORD PHS_WANTALLKEYS = 0x0002; // WM_GETDLGCODE answers DLGC_WANTALLKEYS

// General messages (lParam: the record; wParam: 0).
inline constexpr UINT PHM_QUERY_INTERFACE = 0x1401;
inline constexpr UINT PHM_PUT_MOVIE_FROM_MEMORY = 0x1402;
inline constexpr UINT PHM_LOAD_MOVIE_FROM_MEMORY = 0x1403;
inline constexpr UINT PHM_GET_FRAME_BITMAP = 0x1404;
inline constexpr UINT PHM_ENABLE_CONTEXT_MENU = 0x1405;
inline constexpr UINT PHM_IS_CONTEXT_MENU_ENABLED = 0x1406;
inline constexpr UINT PHM_SET_OPACITY = 0x1408;
inline constexpr UINT PHM_GET_OPACITY = 0x1409;
inline constexpr UINT PHM_PUT_MOVIE_USING_STREAM = 0x140A;
inline constexpr UINT PHM_LOAD_MOVIE_USING_STREAM = 0x140B;
inline constexpr UINT PHM_CALL_FUNCTION = 0x140C;
inline constexpr UINT PHM_SET_RETURN_VALUE_A = 0x140E;
inline constexpr UINT PHM_SET_RETURN_VALUE_W = 0x140F;

// Control operations: one IShockwaveFlash member each; every one returns 1.
inline constexpr UINT PHM_SETZOOMRECT = 0x1500;
inline constexpr UINT PHM_ZOOM = 0x1501;
inline constexpr UINT PHM_PAN = 0x1502;
inline constexpr UINT PHM_PLAY = 0x1503;
inline constexpr UINT PHM_STOP = 0x1504;
inline constexpr UINT PHM_BACK = 0x1505;
inline constexpr UINT PHM_FORWARD = 0x1506;
inline constexpr UINT PHM_REWIND = 0x1507;
inline constexpr UINT PHM_STOPPLAY = 0x1508;
inline constexpr UINT PHM_GOTOFRAME = 0x1509;
inline constexpr UINT PHM_CURRENTFRAME = 0x150A;
inline constexpr UINT PHM_ISPLAYING = 0x150B;
inline constexpr UINT PHM_PERCENTLOADED = 0x150C;
inline constexpr UINT PHM_FRAMELOADED = 0x150D;
inline constexpr UINT PHM_FLASHVERSION = 0x150E;
inline constexpr UINT PHM_LOADMOVIE_A = 0x150F;
inline constexpr UINT PHM_LOADMOVIE_W = 0x1510;
inline constexpr UINT PHM_TGOTOFRAME_A = 0x1511;
inline constexpr UINT PHM_TGOTOFRAME_W = 0x1512;
inline constexpr UINT PHM_TGOTOLABEL_A = 0x1513;
inline constexpr UINT PHM_TGOTOLABEL_W = 0x1514;
inline constexpr UINT PHM_TCURRENTFRAME_A = 0x1515;
inline constexpr UINT PHM_TCURRENTFRAME_W = 0x1516;
inline constexpr UINT PHM_TCURRENTLABEL_A = 0x1517;
inline constexpr UINT PHM_TCURRENTLABEL_W = 0x1518;
inline constexpr UINT PHM_TPLAY_A = 0x1519;
inline constexpr UINT PHM_TPLAY_W = 0x151A;
inline constexpr UINT PHM_TSTOPPLAY_A = 0x151B;
inline constexpr UINT PHM_TSTOPPLAY_W = 0x151C;
inline constexpr UINT PHM_SETVARIABLE_A = 0x151D;
inline constexpr UINT PHM_SETVARIABLE_W = 0x151E;
inline constexpr UINT PHM_GETVARIABLE_A = 0x151F;
inline constexpr UINT PHM_GETVARIABLE_W = 0x1520;
inline constexpr UINT PHM_TSETPROPERTY_A = 0x1521;
inline constexpr UINT PHM_TSETPROPERTY_W = 0x1522;
inline constexpr UINT PHM_TGETPROPERTY_A = 0x1523;
inline constexpr UINT PHM_TGETPROPERTY_W = 0x1524;
inline constexpr UINT PHM_TCALLFRAME_A = 0x1525;
inline constexpr UINT PHM_TCALLFRAME_W = 0x1526;
inline constexpr UINT PHM_TCALLLABEL_A = 0x1527;
inline constexpr UINT PHM_TCALLLABEL_W = 0x1528;
inline constexpr UINT PHM_TSETPROPERTYNUM_A = 0x1529;
inline constexpr UINT PHM_TSETPROPERTYNUM_W = 0x152A;
inline constexpr UINT PHM_TGETPROPERTYNUM_A = 0x152B;
inline constexpr UINT PHM_TGETPROPERTYNUM_W = 0x152C;
inline constexpr UINT PHM_TGETPROPERTYASNUMBER_A = 0x152D;
inline constexpr UINT PHM_TGETPROPERTYASNUMBER_W = 0x152E;
inline constexpr UINT PHM_GET_READYSTATE = 0x152F;
inline constexpr UINT PHM_GET_TOTALFRAMES = 0x1530;
inline constexpr UINT PHM_PUT_PLAYING = 0x1531;
inline constexpr UINT PHM_GET_PLAYING = 0x1532;
inline constexpr UINT PHM_PUT_QUALITY = 0x1533;
inline constexpr UINT PHM_GET_QUALITY = 0x1534;
inline constexpr UINT PHM_PUT_SCALEMODE = 0x1535;
inline constexpr UINT PHM_GET_SCALEMODE = 0x1536;
inline constexpr UINT PHM_PUT_ALIGNMODE = 0x1537;
inline constexpr UINT PHM_GET_ALIGNMODE = 0x1538;
inline constexpr UINT PHM_PUT_BACKGROUNDCOLOR = 0x1539; // 0xRRGGBB, as the control's property
inline constexpr UINT PHM_GET_BACKGROUNDCOLOR = 0x153A; // 0xRRGGBB
inline constexpr UINT PHM_PUT_LOOP = 0x153B;
inline constexpr UINT PHM_GET_LOOP = 0x153C;
inline constexpr UINT PHM_PUT_MOVIE_A = 0x153D;
inline constexpr UINT PHM_PUT_MOVIE_W = 0x153E;
inline constexpr UINT PHM_GET_MOVIE_A = 0x153F;
inline constexpr UINT PHM_GET_MOVIE_W = 0x1540;
inline constexpr UINT PHM_PUT_FRAMENUM = 0x1541;
inline constexpr UINT PHM_GET_FRAMENUM = 0x1542;
inline constexpr UINT PHM_PUT_WMODE_A = 0x1543;
inline constexpr UINT PHM_PUT_WMODE_W = 0x1544;
inline constexpr UINT PHM_GET_WMODE_A = 0x1545;
inline constexpr UINT PHM_GET_WMODE_W = 0x1546;
inline constexpr UINT PHM_PUT_SALIGN_A = 0x1547;
inline constexpr UINT PHM_PUT_SALIGN_W = 0x1548;
inline constexpr UINT PHM_GET_SALIGN_A = 0x1549;
inline constexpr UINT PHM_GET_SALIGN_W = 0x154A;
inline constexpr UINT PHM_PUT_MENU = 0x154B;
inline constexpr UINT PHM_GET_MENU = 0x154C;
inline constexpr UINT PHM_PUT_BASE_A = 0x154D;
inline constexpr UINT PHM_PUT_BASE_W = 0x154E;
inline constexpr UINT PHM_GET_BASE_A = 0x154F;
inline constexpr UINT PHM_GET_BASE_W = 0x1550;
inline constexpr UINT PHM_PUT_SCALE_A = 0x1551;
inline constexpr UINT PHM_PUT_SCALE_W = 0x1552;
inline constexpr UINT PHM_GET_SCALE_A = 0x1553;
inline constexpr UINT PHM_GET_SCALE_W = 0x1554;
inline constexpr UINT PHM_PUT_DEVICEFONT = 0x1555;
inline constexpr UINT PHM_GET_DEVICEFONT = 0x1556;
inline constexpr UINT PHM_PUT_EMBEDMOVIE = 0x1557;
inline constexpr UINT PHM_GET_EMBEDMOVIE = 0x1558;
inline constexpr UINT PHM_PUT_BGCOLOR_A = 0x1559;
inline constexpr UINT PHM_PUT_BGCOLOR_W = 0x155A;
inline constexpr UINT PHM_GET_BGCOLOR_A = 0x155B;
inline constexpr UINT PHM_GET_BGCOLOR_W = 0x155C;
inline constexpr UINT PHM_PUT_QUALITY2_A = 0x155D;
inline constexpr UINT PHM_PUT_QUALITY2_W = 0x155E;
inline constexpr UINT PHM_GET_QUALITY2_A = 0x155F;
inline constexpr UINT PHM_GET_QUALITY2_W = 0x1560;
inline constexpr UINT PHM_PUT_SWREMOTE_A = 0x1561;
inline constexpr UINT PHM_PUT_SWREMOTE_W = 0x1562;
inline constexpr UINT PHM_GET_SWREMOTE_A = 0x1563;
inline constexpr UINT PHM_GET_SWREMOTE_W = 0x1564;
inline constexpr UINT PHM_PUT_V5PROPERTY_A = 0x1565;
inline constexpr UINT PHM_PUT_V5PROPERTY_W = 0x1566;
inline constexpr UINT PHM_GET_V5PROPERTY_A = 0x1567;
inline constexpr UINT PHM_GET_V5PROPERTY_W = 0x1568;
inline constexpr UINT PHM_PUT_FLASHVARS_A = 0x1569;
inline constexpr UINT PHM_PUT_FLASHVARS_W = 0x156A;
inline constexpr UINT PHM_GET_FLASHVARS_A = 0x156B;
inline constexpr UINT PHM_GET_FLASHVARS_W = 0x156C;
inline constexpr UINT PHM_PUT_ALLOWSCRIPTACCESS_A = 0x156D;
inline constexpr UINT PHM_PUT_ALLOWSCRIPTACCESS_W = 0x156E;
inline constexpr UINT PHM_GET_ALLOWSCRIPTACCESS_A = 0x156F;
inline constexpr UINT PHM_GET_ALLOWSCRIPTACCESS_W = 0x1570;
inline constexpr UINT PHM_PUT_MOVIEDATA_A = 0x1571;
inline constexpr UINT PHM_PUT_MOVIEDATA_W = 0x1572;
inline constexpr UINT PHM_GET_MOVIEDATA_A = 0x1573;
inline constexpr UINT PHM_GET_MOVIEDATA_W = 0x1574;
inline constexpr UINT kFirstControlOperation = PHM_SETZOOMRECT;
inline constexpr UINT kLastControlOperation = PHM_GET_MOVIEDATA_W;

// Notifications (WM_NOTIFY to the parent, and to the event listener).
inline constexpr UINT PHN_FSCOMMAND_W = 4861;
inline constexpr UINT PHN_FSCOMMAND_A = 4862;
inline constexpr UINT PHN_ONPROGRESS = 4863;
inline constexpr UINT PHN_ONREADYSTATECHANGE = 4864;
inline constexpr UINT PHN_PAINT_STAGE = 5109;
inline constexpr UINT PHN_UPDATE_RECT = 5110;
inline constexpr UINT PHN_FRAME_BITS = 5111;
inline constexpr UINT PHN_LOAD_EXTERNAL_RESOURCE_W = 5112;
inline constexpr UINT PHN_LOAD_EXTERNAL_RESOURCE_A = 5113;
inline constexpr UINT PHN_FLASHCALL_W = 5114;
inline constexpr UINT PHN_FLASHCALL_A = 5115;
inline constexpr UINT PHN_LOAD_EXTERNAL_RESOURCE_NOTIFY_W = 5116;
inline constexpr UINT PHN_LOAD_EXTERNAL_RESOURCE_NOTIFY_A = 5117;

// Registered messages.
inline constexpr char kSetEventListenerMessage[] =
    "DEF_PRIVATE_MESSAGE__SET_EVENT_LISTENER__cfde450f-A1B5-422b-AC7E-AFCD35AB3671";
inline constexpr char kExternalResourceMessage[] =
    "DEF_PRIVATE_MESSAGE__CALL_LOAD_EXTERNAL_RESOURCE__4006D732-0800-4a8e-BD45-8D7A153facf0";
inline constexpr char kGetObjectPointerMessage[] =
    "DEF_PRIVATE_MESSAGE__GET_OBJECT_PTR__A4679BFB-0972-46ae-A032-1A46711970F9";

// --- General records

struct QueryInterfaceRecord {
    IID iid;
    void* object; // out; the caller owns the reference
    HRESULT result;
};
struct MovieFromMemoryRecord {
    const void* data;
    DWORD size;
};
struct LayerFromMemoryRecord {
    LONG layer;
    const void* data;
    DWORD size;
};
struct FrameBitmapRecord {
    HBITMAP bitmap; // out; the caller owns it
};
struct ContextMenuRecord {
    SHORT enabled; // 16-bit boolean
};
struct OpacityInRecord {
    BYTE opacity;
};
struct OpacityOutRecord {
    DWORD opacity;
};
struct StreamRecord {
    IStream* stream; // out; the caller writes the movie into it and releases it
};
struct LayerStreamRecord {
    LONG layer;
    IStream* stream;
};
struct CallFunctionRecord {
    BSTR request;
    BSTR response; // out; the caller frees it
    HRESULT result;
};
template <typename Char> struct ReturnValueRecord {
    const Char* value; // null: empty
    HRESULT result;
};

// --- Control-operation records, by kind

struct NoArgumentRecord {
    HRESULT result;
};
struct NumberRecord { // in or out
    LONG value;
    HRESULT result;
};
struct ZoomRectRecord {
    LONG left, top, right, bottom;
    HRESULT result;
};
struct PanRecord {
    LONG x, y, mode;
    HRESULT result;
};
struct FrameLoadedRecord {
    LONG frame;
    LONG loaded; // out
    HRESULT result;
};
template <typename Char> struct TextInRecordT {
    const Char* text;
    HRESULT result;
};
using TextInRecord = TextInRecordT<wchar_t>;
template <typename Char> struct TextOutRecord {
    Char* buffer; // may be null
    DWORD length; // in: the buffer's capacity; out: characters with the terminator
    HRESULT result;
};
template <typename Char> struct LoadMovieRecordT {
    LONG layer;
    const Char* url;
    DWORD reserved;
    HRESULT result;
};
using LoadMovieRecord = LoadMovieRecordT<wchar_t>;
template <typename Char> struct TargetRecord { // TPlay, TStopPlay
    const Char* target;
    DWORD reserved;
    HRESULT result;
};
template <typename Char> struct TargetNumberRecord { // TGotoFrame, TCallFrame, TCurrentFrame (out)
    const Char* target;
    DWORD reserved;
    LONG frame;
    HRESULT result;
};
template <typename Char> struct TargetTextRecord { // TGotoLabel, TCallLabel, SetVariable
    const Char* target;
    DWORD reserved;
    const Char* text;
    DWORD reserved2;
    HRESULT result;
};
template <typename Char> struct TargetTextOutRecord { // TCurrentLabel, GetVariable
    const Char* target;
    DWORD reserved;
    Char* buffer;
    DWORD length;
    HRESULT result;
};
template <typename Char> struct SetPropertyRecord {
    const Char* target;
    DWORD reserved;
    LONG property;
    const Char* value;
    DWORD reserved2;
    HRESULT result;
};
template <typename Char> struct GetPropertyRecord {
    const Char* target;
    DWORD reserved;
    LONG property;
    Char* buffer;
    DWORD length;
    HRESULT result;
};
#pragma pack(push, 4)
template <typename Char>
struct PropertyNumberRecord { // TSetPropertyNum (in), TGetPropertyNum and TGetPropertyAsNumber (out)
    const Char* target;
    DWORD reserved;
    LONG property;
    double value;
    HRESULT result;
};
#pragma pack(pop)

// --- Registered-message records

// Called as listener(host window, user value, notification record).
using EventListener = void(CALLBACK*)(HWND host, void* user, NMHDR* notification);
struct EventListenerRecord {
    EventListener listener; // null removes it
    void* user;
};

// A resource that a memory movie asks for by a relative name. A receiver
// that serves the resource writes it into stream and sets handled nonzero.
struct ExternalResourceRecord {
    BSTR url; // the relative name, owned by the sender
    const char* urlAnsi; // the same in the system code page, owned by the sender
    IStream* stream; // the sender holds the reference
    LONG handled;
};

// --- Notification records (hdr.hwndFrom: the host window; hdr.idFrom: its id)

template <typename Char> struct FsCommandNotification {
    NMHDR hdr;
    const Char* command;
    const Char* arguments;
};
struct NumberNotification { // PHN_ONPROGRESS, PHN_ONREADYSTATECHANGE
    NMHDR hdr;
    LONG value;
};
struct PaintStageNotification {
    NMHDR hdr;
    LONG stage; // 0 before the control draws, 1 after
    HDC dc;
};
struct UpdateRectNotification {
    NMHDR hdr;
    LONG left, top, right, bottom;
};
struct FrameBitsNotification {
    NMHDR hdr;
    void* bits; // 32-bit pixels, 0xAARRGGBB, rows bottom-up
};
template <typename Char> struct ExternalResourceNotification {
    NMHDR hdr;
    const Char* url;
    IStream* stream;
    LONG handled; // in/out
};
template <typename Char> struct ExternalResourceNotifyNotification {
    NMHDR hdr;
    const Char* url;
    IStream* stream;
};
template <typename Char> struct FlashCallNotification {
    NMHDR hdr;
    const Char* request;
};

} // namespace tarn::player
