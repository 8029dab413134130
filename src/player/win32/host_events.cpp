// The control's events as the host passes them on: every one becomes a
// notification sent to the host window's parent (WM_NOTIFY) and to the
// event listener, if one is installed. Texts go out wide first, then in the
// system code page; a receiver that answers a flash call acts on one form.
#include <windows.h>

#include <mutex>
#include <string>
#include <type_traits>

#include "base/win32/code_page.h"
#include "base/win32/handles.h"
#include "player/win32/player_host.h"

namespace tarn::player {
namespace {

// Accepts a BSTR held directly or by reference and takes its length from SysStringLen, so embedded
// nulls survive; any other type or a null string gives an empty text.
std::wstring argumentText(const VARIANT& v)
{
    if (v.vt == VT_BSTR && v.bstrVal)
        return std::wstring(v.bstrVal, SysStringLen(v.bstrVal));
    if (v.vt == (VT_BSTR | VT_BYREF) && v.pbstrVal && *v.pbstrVal)
        return std::wstring(*v.pbstrVal, SysStringLen(*v.pbstrVal));
    return {};
}

// Converts through an owned copy with VariantChangeType, so any type it can turn into VT_I4 is
// accepted (a VT_R8 of 3.0 gives 3); a failed conversion gives 0.
LONG argumentNumber(const VARIANT& v)
{
    win::Variant copy;
    if (SUCCEEDED(VariantChangeType(copy.put(), const_cast<VARIANT*>(&v), 0, VT_I4)))
        return copy.get().lVal;
    return 0;
}

struct NamedEvent {
    const wchar_t* name;
    DISPID id;
};
// The names GetIDsOfNames resolves, compared case-sensitively; kDispidFlashCall is handled by
// Invoke but not listed here, so it is reached only by its id.
constexpr NamedEvent kEventNames[] = {
    {L"OnReadyStateChange", kDispidOnReadyStateChange},
    {L"OnProgress", kDispidOnProgress},
    {L"FSCommand", kDispidFSCommand},
};

} // namespace

// Fills the header, then sends the record synchronously to the parent and then to the listener;
// the record only has to live until this returns.
void PlayerHost::notify(NMHDR& record, UINT code)
{
    record.hwndFrom = window_;
    record.idFrom = UINT_PTR(GetWindowLongPtrW(window_, GWLP_ID));
    record.code = code;
    if (HWND parent = GetParent(window_))
        SendMessageW(parent, WM_NOTIFY, record.idFrom, reinterpret_cast<LPARAM>(&record));
    // The listener is called with the lock held, so a call that replaces or removes the listener
    // waits until this delivery ends.
    std::lock_guard guard(listenerLock_);
    if (listener_)
        listener_(window_, listenerUser_, &record);
}

// Reports no type information, which is why GetTypeInfo always answers DISP_E_BADINDEX.
HRESULT PlayerHost::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}
HRESULT PlayerHost::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info)
        *info = nullptr;
    return DISP_E_BADINDEX;
}

HRESULT PlayerHost::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    if (!names || !ids)
        return E_POINTER;
    HRESULT result = S_OK;
    // Each name is resolved on its own: an unknown one gets DISPID_UNKNOWN and makes the result
    // DISP_E_UNKNOWNNAME, while the known ones are still filled in.
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        for (const NamedEvent& e : kEventNames)
            if (names[i] && wcscmp(names[i], e.name) == 0)
                ids[i] = e.id;
        if (ids[i] == DISPID_UNKNOWN)
            result = DISP_E_UNKNOWNNAME;
    }
    return result;
}

HRESULT PlayerHost::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*)
{
    const UINT count = params ? params->cArgs : 0;
    // Arguments stand in reverse order: the last one first.
    auto argument = [&](UINT index) -> const VARIANT* {
        // With two arguments, argument(0) is rgvarg[1] and argument(1) is rgvarg[0]; an index past
        // cArgs gives nullptr, and the caller then uses a default.
        return index < count && params->rgvarg ? &params->rgvarg[count - 1 - index] : nullptr;
    };
    switch (id) {
    case kDispidOnReadyStateChange:
    case kDispidOnProgress: {
        NumberNotification n {};
        n.value = argument(0) ? argumentNumber(*argument(0)) : 0;
        notify(n.hdr, id == kDispidOnProgress ? PHN_ONPROGRESS : PHN_ONREADYSTATECHANGE);
        return S_OK;
    }
    case kDispidFSCommand: {
        // The wide and the converted texts are locals, so the pointers in each notification stay
        // valid through both notify calls.
        const std::wstring command = argument(0) ? argumentText(*argument(0)) : std::wstring();
        const std::wstring arguments = argument(1) ? argumentText(*argument(1)) : std::wstring();
        FsCommandNotification<wchar_t> w {};
        w.command = command.c_str();
        w.arguments = arguments.c_str();
        notify(w.hdr, PHN_FSCOMMAND_W);
        const std::string commandA = win::toAnsi(command), argumentsA = win::toAnsi(arguments);
        FsCommandNotification<char> a {};
        a.command = commandA.c_str();
        a.arguments = argumentsA.c_str();
        notify(a.hdr, PHN_FSCOMMAND_A);
        return S_OK;
    }
    case kDispidFlashCall: {
        const std::wstring request = argument(0) ? argumentText(*argument(0)) : std::wstring();
        FlashCallNotification<wchar_t> w {};
        w.request = request.c_str();
        notify(w.hdr, PHN_FLASHCALL_W);
        const std::string requestA = win::toAnsi(request);
        FlashCallNotification<char> a {};
        a.request = requestA.c_str();
        notify(a.hdr, PHN_FLASHCALL_A);
        return S_OK;
    }
    }
    // Any other id, including one GetIDsOfNames never returns, ends up here.
    return DISP_E_MEMBERNOTFOUND;
}

LRESULT PlayerHost::externalResource(ExternalResourceRecord& record)
{
    const std::wstring url = record.url ? std::wstring(record.url, SysStringLen(record.url)) : std::wstring();
    // The sender's own system code page text is used when it supplies one; otherwise the wide name
    // is converted.
    const std::string urlA = record.urlAnsi ? std::string(record.urlAnsi) : win::toAnsi(url);

    // Each character set hears of the resource, then is asked to serve it;
    // "handled" carries from one request to the next.
    auto offer = [&](auto* text, UINT notifyCode, UINT loadCode) {
        using Char = std::remove_const_t<std::remove_pointer_t<decltype(text)>>;
        ExternalResourceNotifyNotification<Char> announce {};
        announce.url = text;
        announce.stream = record.stream;
        notify(announce.hdr, notifyCode);

        ExternalResourceNotification<Char> load {};
        load.url = text;
        load.stream = record.stream;
        load.handled = record.handled;
        notify(load.hdr, loadCode);
        record.handled = load.handled;
    };
    // The ANSI receivers are asked before the wide ones, and each load request starts from the
    // handled value left by the earlier one.
    offer(urlA.c_str(), PHN_LOAD_EXTERNAL_RESOURCE_NOTIFY_A, PHN_LOAD_EXTERNAL_RESOURCE_A);
    offer(url.c_str(), PHN_LOAD_EXTERNAL_RESOURCE_NOTIFY_W, PHN_LOAD_EXTERNAL_RESOURCE_W);
    return 1;
}

} // namespace tarn::player
