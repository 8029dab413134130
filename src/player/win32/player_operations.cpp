// The host's control operations (PHM_SETZOOMRECT ... PHM_GET_MOVIEDATA_W):
// each message names one member of the control's IShockwaveFlash, called
// through its slot in the interface's table, with the arguments and results
// carried in the record lParam points to (host_messages.h).
//
// Two choices worth knowing:
//  - The table below holds each member's slot in the layout of major 8 and
//    later; a gate says which majors have the member and where (major 4 and
//    5 have SWRemote one slot earlier). A control that lacks the member
//    leaves E_FAIL in the record instead of a call through a wrong slot.
//  - A texted operation comes as a pair of messages, ANSI first and wide
//    next; ANSI texts go through the system code page both ways.
#include <windows.h>

#include <algorithm>
#include <string>

#include "base/win32/code_page.h"
#include "base/win32/handles.h"
#include "player/win32/host_text.h"
#include "player/win32/player_host.h"

namespace tarn::player {
namespace {

using win::BString;

// A null BSTR gives an empty text; otherwise the length comes from SysStringLen, so zero
// characters inside the string are kept instead of ending it.
std::wstring textOf(BSTR value)
{
    return value ? std::wstring(value, SysStringLen(value)) : std::wstring();
}
// The second parameter only picks the overload: storeText passes Char {}, so a wchar_t buffer gets
// the text as it is and a char buffer gets win::toAnsi's conversion.
std::basic_string<wchar_t> convert(const std::wstring& text, wchar_t)
{
    return text;
}
std::string convert(const std::wstring& text, char)
{
    return win::toAnsi(text);
}

// Hands a text result out as the records' contract says (host_messages.h).
template <typename Char> void storeText(BSTR value, Char* buffer, DWORD& length, HRESULT& result)
{
    const auto text = convert(textOf(value), Char {});
    // needed counts the terminating zero in characters of the buffer's type after conversion, so
    // an ANSI length can differ from the wide one for the same value.
    const DWORD needed = DWORD(text.size() + 1);
    // A buffer shorter than needed gets nothing: e.g. "abc" with length 2 leaves length 4 and
    // ERROR_INSUFFICIENT_BUFFER in result, so the sender can retry with 4.
    if (buffer && length < needed) {
        length = needed;
        result = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        return;
    }
    // A null buffer is a size query: only length is set and result keeps the member's success
    // code; otherwise the copy includes the terminator from c_str.
    if (buffer)
        std::copy(text.c_str(), text.c_str() + needed, buffer);
    length = needed;
}

// A kind fixes both the record type perform reads lParam as and the argument list of the member it
// calls; several messages share one kind, e.g. PHM_ZOOM and PHM_GOTOFRAME are both NumIn.
enum class Kind {
    None,
    NumIn,
    NumOut,
    BoolOut,
    ZoomRect,
    Pan,
    FrameLoaded,
    TextIn,
    TextOut,
    LoadMovie,
    Target,
    TargetNumIn,
    TargetNumOut,
    TargetTextIn,
    TargetTextOut,
    SetProperty,
    GetProperty,
    SetPropertyNum,
    GetPropertyNum,
};
// Which majors have the member, and where.
enum class Gate { From3, From4, From7, SWRemote, V5Only };

struct Operation {
    UINT message; // the ANSI message when texted is set; the wide one follows it
    Kind kind;
    int slot; // in the layout of major 8 and later
    Gate gate;
    // When set, message + 1 is the wide form of the same operation, and the ANSI message is served
    // by perform<char>.
    bool texted;
};

// findOperation scans in this order and stops at the first hit, so no entry's message may equal
// the value after a texted entry's message, or it would be taken as that entry's wide form. Each
// get/put pair has the getter one slot below the setter. V5PROPERTY's getter and SWRemote's setter
// both list 75; they never meet, because V5Only serves only major 5, where slotFor moves SWRemote
// to 73 and 74.
constexpr Operation kOperations[] = {
    {PHM_SETZOOMRECT, Kind::ZoomRect, 25, Gate::From3, false},
    {PHM_ZOOM, Kind::NumIn, 26, Gate::From3, false},
    {PHM_PAN, Kind::Pan, 27, Gate::From3, false},
    {PHM_PLAY, Kind::None, 28, Gate::From3, false},
    {PHM_STOP, Kind::None, 29, Gate::From3, false},
    {PHM_BACK, Kind::None, 30, Gate::From3, false},
    {PHM_FORWARD, Kind::None, 31, Gate::From3, false},
    {PHM_REWIND, Kind::None, 32, Gate::From3, false},
    {PHM_STOPPLAY, Kind::None, 33, Gate::From3, false},
    {PHM_GOTOFRAME, Kind::NumIn, 34, Gate::From3, false},
    {PHM_CURRENTFRAME, Kind::NumOut, 35, Gate::From3, false},
    {PHM_ISPLAYING, Kind::BoolOut, 36, Gate::From3, false},
    {PHM_PERCENTLOADED, Kind::NumOut, 37, Gate::From3, false},
    {PHM_FRAMELOADED, Kind::FrameLoaded, 38, Gate::From3, false},
    {PHM_FLASHVERSION, Kind::NumOut, 39, Gate::From3, false},
    {PHM_LOADMOVIE_A, Kind::LoadMovie, 58, Gate::From3, true},
    {PHM_TGOTOFRAME_A, Kind::TargetNumIn, 59, Gate::From3, true},
    {PHM_TGOTOLABEL_A, Kind::TargetTextIn, 60, Gate::From3, true},
    {PHM_TCURRENTFRAME_A, Kind::TargetNumOut, 61, Gate::From3, true},
    {PHM_TCURRENTLABEL_A, Kind::TargetTextOut, 62, Gate::From3, true},
    {PHM_TPLAY_A, Kind::Target, 63, Gate::From3, true},
    {PHM_TSTOPPLAY_A, Kind::Target, 64, Gate::From3, true},
    {PHM_SETVARIABLE_A, Kind::TargetTextIn, 65, Gate::From4, true},
    {PHM_GETVARIABLE_A, Kind::TargetTextOut, 66, Gate::From4, true},
    {PHM_TSETPROPERTY_A, Kind::SetProperty, 67, Gate::From4, true},
    {PHM_TGETPROPERTY_A, Kind::GetProperty, 68, Gate::From4, true},
    {PHM_TCALLFRAME_A, Kind::TargetNumIn, 69, Gate::From4, true},
    {PHM_TCALLLABEL_A, Kind::TargetTextIn, 70, Gate::From4, true},
    {PHM_TSETPROPERTYNUM_A, Kind::SetPropertyNum, 71, Gate::From4, true},
    {PHM_TGETPROPERTYNUM_A, Kind::GetPropertyNum, 72, Gate::From4, true},
    {PHM_TGETPROPERTYASNUMBER_A, Kind::GetPropertyNum, 73, Gate::From7, true},
    {PHM_GET_READYSTATE, Kind::NumOut, 7, Gate::From3, false},
    {PHM_GET_TOTALFRAMES, Kind::NumOut, 8, Gate::From3, false},
    {PHM_PUT_PLAYING, Kind::NumIn, 10, Gate::From3, false},
    {PHM_GET_PLAYING, Kind::BoolOut, 9, Gate::From3, false},
    {PHM_PUT_QUALITY, Kind::NumIn, 12, Gate::From3, false},
    {PHM_GET_QUALITY, Kind::NumOut, 11, Gate::From3, false},
    {PHM_PUT_SCALEMODE, Kind::NumIn, 14, Gate::From3, false},
    {PHM_GET_SCALEMODE, Kind::NumOut, 13, Gate::From3, false},
    {PHM_PUT_ALIGNMODE, Kind::NumIn, 16, Gate::From3, false},
    {PHM_GET_ALIGNMODE, Kind::NumOut, 15, Gate::From3, false},
    {PHM_PUT_BACKGROUNDCOLOR, Kind::NumIn, 18, Gate::From3, false},
    {PHM_GET_BACKGROUNDCOLOR, Kind::NumOut, 17, Gate::From3, false},
    {PHM_PUT_LOOP, Kind::NumIn, 20, Gate::From3, false},
    {PHM_GET_LOOP, Kind::BoolOut, 19, Gate::From3, false},
    {PHM_PUT_MOVIE_A, Kind::TextIn, 22, Gate::From3, true},
    {PHM_GET_MOVIE_A, Kind::TextOut, 21, Gate::From3, true},
    {PHM_PUT_FRAMENUM, Kind::NumIn, 24, Gate::From3, false},
    {PHM_GET_FRAMENUM, Kind::NumOut, 23, Gate::From3, false},
    {PHM_PUT_WMODE_A, Kind::TextIn, 41, Gate::From3, true},
    {PHM_GET_WMODE_A, Kind::TextOut, 40, Gate::From3, true},
    {PHM_PUT_SALIGN_A, Kind::TextIn, 43, Gate::From3, true},
    {PHM_GET_SALIGN_A, Kind::TextOut, 42, Gate::From3, true},
    {PHM_PUT_MENU, Kind::NumIn, 45, Gate::From3, false},
    {PHM_GET_MENU, Kind::BoolOut, 44, Gate::From3, false},
    {PHM_PUT_BASE_A, Kind::TextIn, 47, Gate::From3, true},
    {PHM_GET_BASE_A, Kind::TextOut, 46, Gate::From3, true},
    {PHM_PUT_SCALE_A, Kind::TextIn, 49, Gate::From3, true},
    {PHM_GET_SCALE_A, Kind::TextOut, 48, Gate::From3, true},
    {PHM_PUT_DEVICEFONT, Kind::NumIn, 51, Gate::From3, false},
    {PHM_GET_DEVICEFONT, Kind::BoolOut, 50, Gate::From3, false},
    {PHM_PUT_EMBEDMOVIE, Kind::NumIn, 53, Gate::From3, false},
    {PHM_GET_EMBEDMOVIE, Kind::BoolOut, 52, Gate::From3, false},
    {PHM_PUT_BGCOLOR_A, Kind::TextIn, 55, Gate::From3, true},
    {PHM_GET_BGCOLOR_A, Kind::TextOut, 54, Gate::From3, true},
    {PHM_PUT_QUALITY2_A, Kind::TextIn, 57, Gate::From3, true},
    {PHM_GET_QUALITY2_A, Kind::TextOut, 56, Gate::From3, true},
    {PHM_PUT_SWREMOTE_A, Kind::TextIn, 75, Gate::SWRemote, true},
    {PHM_GET_SWREMOTE_A, Kind::TextOut, 74, Gate::SWRemote, true},
    {PHM_PUT_V5PROPERTY_A, Kind::TextIn, 76, Gate::V5Only, true},
    {PHM_GET_V5PROPERTY_A, Kind::TextOut, 75, Gate::V5Only, true},
    {PHM_PUT_FLASHVARS_A, Kind::TextIn, 77, Gate::From7, true},
    {PHM_GET_FLASHVARS_A, Kind::TextOut, 76, Gate::From7, true},
    {PHM_PUT_ALLOWSCRIPTACCESS_A, Kind::TextIn, 79, Gate::From7, true},
    {PHM_GET_ALLOWSCRIPTACCESS_A, Kind::TextOut, 78, Gate::From7, true},
    {PHM_PUT_MOVIEDATA_A, Kind::TextIn, 81, Gate::From7, true},
    {PHM_GET_MOVIEDATA_A, Kind::TextOut, 80, Gate::From7, true},
};

// Returns the entry with wide false for an ANSI or untexted message, or with wide true for the
// message after a texted one; e.g. PHM_GET_MOVIE_A + 1 gives the GET_MOVIE entry, wide. Null for a
// message the table does not hold.
const Operation* findOperation(UINT message, bool& wide)
{
    for (const Operation& op : kOperations) {
        if (op.message == message) {
            wide = false;
            return &op;
        }
        if (op.texted && op.message + 1 == message) {
            wide = true;
            return &op;
        }
    }
    return nullptr;
}

// The slot that major version has the member at, or -1 when it has none.
// SWRemote is not served for major 6, whose layout there is not known.
int slotFor(const Operation& op, int major)
{
    switch (op.gate) {
    case Gate::From3:
        return major >= 3 ? op.slot : -1;
    case Gate::From4:
        return major >= 4 ? op.slot : -1;
    case Gate::From7:
        return major >= 7 ? op.slot : -1;
    case Gate::SWRemote:
        if (major >= 7)
            return op.slot;
        // E.g. PHM_GET_SWREMOTE_A gives slot 74 under major 8 or 7, 73 under major 4 or 5, and -1
        // under 3 or 6.
        return major == 4 || major == 5 ? op.slot - 1 : -1;
    case Gate::V5Only:
        return major == 5 ? op.slot : -1;
    }
    // Reached only when gate holds a value outside the enum.
    return -1;
}

// A member taken as a plain function pointer in the COM calling convention, with the interface
// pointer as its first argument and Args after it.
template <typename... Args> using Member = HRESULT(STDMETHODCALLTYPE*)(IShockwaveFlash*, Args...);

// Performs the operation; flash is null when the control lacks the member,
// which leaves E_FAIL in the record.
template <typename Char> void perform(IShockwaveFlash* flash, int slot, Kind kind, LPARAM lParam)
{
    // The argument is an empty value whose only use is to carry the wanted pointer type into
    // shockwaveFlashSlot; each case calls member only after checking that flash is not null.
    auto member = [&](auto typed) { return shockwaveFlashSlot<decltype(typed)>(flash, slot); };
    switch (kind) {
    // Each case stores E_FAIL first so the record has a result even when flash is null. The record
    // type comes from kind alone, so lParam must point to the record that kind names.
    case Kind::None: {
        auto* r = reinterpret_cast<NoArgumentRecord*>(lParam);
        r->result = E_FAIL;
        if (flash)
            r->result = member(Member<> {})(flash);
        break;
    }
    case Kind::NumIn: {
        auto* r = reinterpret_cast<NumberRecord*>(lParam);
        r->result = E_FAIL;
        if (flash)
            r->result = member(Member<LONG> {})(flash, r->value);
        break;
    }
    case Kind::NumOut:
    case Kind::BoolOut: {
        auto* r = reinterpret_cast<NumberRecord*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        // value starts at zero so any bytes the member leaves unwritten read as zero. BoolOut
        // keeps only the low 16 bits, sign-extended, so 0xFFFF becomes -1 and 1 stays 1; NumOut
        // passes the LONG unchanged. On failure r->value keeps what it held.
        LONG value = 0;
        r->result = member(Member<LONG*> {})(flash, &value);
        if (SUCCEEDED(r->result))
            r->value = kind == Kind::BoolOut ? LONG(SHORT(value & 0xFFFF)) : value;
        break;
    }
    case Kind::ZoomRect: {
        auto* r = reinterpret_cast<ZoomRectRecord*>(lParam);
        r->result = E_FAIL;
        if (flash)
            r->result = member(Member<LONG, LONG, LONG, LONG> {})(flash, r->left, r->top, r->right, r->bottom);
        break;
    }
    case Kind::Pan: {
        auto* r = reinterpret_cast<PanRecord*>(lParam);
        r->result = E_FAIL;
        if (flash)
            r->result = member(Member<LONG, LONG, LONG> {})(flash, r->x, r->y, r->mode);
        break;
    }
    case Kind::FrameLoaded: {
        auto* r = reinterpret_cast<FrameLoadedRecord*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        // loaded gets the same 16-bit sign extension as BoolOut, and r->loaded is left as it was
        // when the call fails.
        LONG loaded = 0;
        r->result = member(Member<LONG, LONG*> {})(flash, r->frame, &loaded);
        if (SUCCEEDED(r->result))
            r->loaded = LONG(SHORT(loaded & 0xFFFF));
        break;
    }
    case Kind::TextIn: {
        auto* r = reinterpret_cast<TextInRecordT<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        // Char selects the record's text type; the BString built from r->text lives until the
        // case's block ends, after the call has returned.
        BString text = makeBstr(r->text);
        r->result = member(Member<BSTR> {})(flash, text.get());
        break;
    }
    case Kind::TextOut: {
        auto* r = reinterpret_cast<TextOutRecord<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        BString value;
        // value.put() receives the member's string; storeText runs only on success and may then
        // turn result into ERROR_INSUFFICIENT_BUFFER.
        r->result = member(Member<BSTR*> {})(flash, value.put());
        if (SUCCEEDED(r->result))
            storeText(value.get(), r->buffer, r->length, r->result);
        break;
    }
    case Kind::LoadMovie: {
        auto* r = reinterpret_cast<LoadMovieRecordT<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        BString url = makeBstr(r->url);
        // The layer goes first and the URL second, matching the member's argument order.
        r->result = member(Member<LONG, BSTR> {})(flash, r->layer, url.get());
        break;
    }
    case Kind::Target: {
        auto* r = reinterpret_cast<TargetRecord<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        BString target = makeBstr(r->target);
        r->result = member(Member<BSTR> {})(flash, target.get());
        break;
    }
    case Kind::TargetNumIn: {
        auto* r = reinterpret_cast<TargetNumberRecord<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        BString target = makeBstr(r->target);
        r->result = member(Member<BSTR, LONG> {})(flash, target.get(), r->frame);
        break;
    }
    case Kind::TargetNumOut: {
        auto* r = reinterpret_cast<TargetNumberRecord<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        // TargetNumOut reuses TargetNumberRecord and writes the member's LONG into frame, which
        // keeps its old value on failure.
        BString target = makeBstr(r->target);
        LONG value = 0;
        r->result = member(Member<BSTR, LONG*> {})(flash, target.get(), &value);
        if (SUCCEEDED(r->result))
            r->frame = value;
        break;
    }
    case Kind::TargetTextIn: {
        auto* r = reinterpret_cast<TargetTextRecord<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        BString target = makeBstr(r->target), text = makeBstr(r->text);
        r->result = member(Member<BSTR, BSTR> {})(flash, target.get(), text.get());
        break;
    }
    case Kind::TargetTextOut: {
        auto* r = reinterpret_cast<TargetTextOutRecord<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        // As TextOut, with the target turned into a BSTR first and passed before the
        // out-parameter.
        BString target = makeBstr(r->target), value;
        r->result = member(Member<BSTR, BSTR*> {})(flash, target.get(), value.put());
        if (SUCCEEDED(r->result))
            storeText(value.get(), r->buffer, r->length, r->result);
        break;
    }
    case Kind::SetProperty: {
        auto* r = reinterpret_cast<SetPropertyRecord<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        BString target = makeBstr(r->target), value = makeBstr(r->value);
        r->result = member(Member<BSTR, LONG, BSTR> {})(flash, target.get(), r->property, value.get());
        break;
    }
    case Kind::GetProperty: {
        auto* r = reinterpret_cast<GetPropertyRecord<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        BString target = makeBstr(r->target), value;
        r->result = member(Member<BSTR, LONG, BSTR*> {})(flash, target.get(), r->property, value.put());
        if (SUCCEEDED(r->result))
            storeText(value.get(), r->buffer, r->length, r->result);
        break;
    }
    case Kind::SetPropertyNum: {
        auto* r = reinterpret_cast<PropertyNumberRecord<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        BString target = makeBstr(r->target);
        // r->value is a double here, passed after the target and the property number.
        r->result = member(Member<BSTR, LONG, double> {})(flash, target.get(), r->property, r->value);
        break;
    }
    case Kind::GetPropertyNum: {
        auto* r = reinterpret_cast<PropertyNumberRecord<Char>*>(lParam);
        r->result = E_FAIL;
        if (!flash)
            break;
        BString target = makeBstr(r->target);
        // Serves both PHM_TGETPROPERTYNUM_A and PHM_TGETPROPERTYASNUMBER_A; each reads a double,
        // which reaches r->value only on success.
        double value = 0;
        r->result = member(Member<BSTR, LONG, double*> {})(flash, target.get(), r->property, &value);
        if (SUCCEEDED(r->result))
            r->value = value;
        break;
    }
    }
}

} // namespace

void PlayerHost::controlOperation(UINT message, LPARAM lParam)
{
    bool wide = false;
    const Operation* op = findOperation(message, wide);
    // A message not in the table returns without writing the record, so its result keeps whatever
    // the sender stored there.
    if (!op)
        return;
    const int slot = slotFor(*op, majorVersion());
    // A slot of -1 makes flash null, so perform stores E_FAIL without calling anything; a null
    // flash_ ends the same way.
    IShockwaveFlash* flash = slot >= 0 ? flash_.get() : nullptr;
    // Untexted operations go to perform<wchar_t>; their cases never use Char, so the choice makes
    // no difference for them.
    if (wide || !op->texted)
        perform<wchar_t>(flash, slot, op->kind, lParam);
    else
        perform<char>(flash, slot, op->kind, lParam);
}

} // namespace tarn::player
