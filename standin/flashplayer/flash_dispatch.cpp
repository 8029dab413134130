/*
 * Serves IDispatch calls for the control from one table, kMembers, that pairs each member name and
 * DISPID with up to three invokers for get, put and method. dispatchIdsOfNames maps a name to its
 * DISPID, and dispatchInvoke picks an invoker by the call flags; both filter through available, so
 * each major version sees only its own members. Member builds each invoker at compile time from
 * the member function's signature. The invoker converts the DISPPARAMS arguments to the parameter
 * types with VariantChangeType, calls the member, and turns a trailing out-parameter into the
 * result VARIANT.
 */
#include "flash_dispatch.h"

#include <cwchar>
#include <tuple>
#include <utility>

#include "base/win32/handles.h"
#include "flash_control.h"

namespace tarn::standin {
namespace {

// In-arguments: the VARIANT type they are converted to and how to read it.
template <typename T> struct InArg;
// Both long and int parameters are read from a VT_I4, since that is the type VariantChangeType is
// asked for in either case.
template <> struct InArg<long> {
    static constexpr VARTYPE vt = VT_I4;
    static long from(const VARIANT& v) { return v.lVal; }
};
template <> struct InArg<int> {
    static constexpr VARTYPE vt = VT_I4;
    static int from(const VARIANT& v) { return int(v.lVal); }
};
template <> struct InArg<VARIANT_BOOL> {
    static constexpr VARTYPE vt = VT_BOOL;
    static VARIANT_BOOL from(const VARIANT& v) { return v.boolVal; }
};
template <> struct InArg<BSTR> {
    static constexpr VARTYPE vt = VT_BSTR;
    static BSTR from(const VARIANT& v) { return v.bstrVal; }
};
template <> struct InArg<double> {
    static constexpr VARTYPE vt = VT_R8;
    static double from(const VARIANT& v) { return v.dblVal; }
};
template <> struct InArg<IUnknown*> {
    static constexpr VARTYPE vt = VT_UNKNOWN;
    static IUnknown* from(const VARIANT& v) { return v.punkVal; }
};

// The out-parameter a getter ends with, handed back as the result. A value
// that is not handed back is discarded, freeing what it owns.
template <typename T> struct OutArg : std::false_type {
};
template <> struct OutArg<long*> : std::true_type {
    using Value = long;
    static void put(VARIANT& r, long v) { r.vt = VT_I4, r.lVal = v; }
    static void discard(long) { }
};
template <> struct OutArg<int*> : std::true_type {
    using Value = int;
    static void put(VARIANT& r, int v) { r.vt = VT_I4, r.lVal = v; }
    static void discard(int) { }
};
template <> struct OutArg<VARIANT_BOOL*> : std::true_type {
    using Value = VARIANT_BOOL;
    static void put(VARIANT& r, VARIANT_BOOL v) { r.vt = VT_BOOL, r.boolVal = v; }
    static void discard(VARIANT_BOOL) { }
};
template <> struct OutArg<BSTR*> : std::true_type {
    using Value = BSTR;
    static void put(VARIANT& r, BSTR v) { r.vt = VT_BSTR, r.bstrVal = v; }
    static void discard(BSTR v) { win::BString owned(v); }
};
template <> struct OutArg<double*> : std::true_type {
    using Value = double;
    static void put(VARIANT& r, double v) { r.vt = VT_R8, r.dblVal = v; }
    static void discard(double) { }
};
template <> struct OutArg<IUnknown**> : std::true_type {
    using Value = IUnknown*;
    static void put(VARIANT& r, IUnknown* v) { r.vt = VT_UNKNOWN, r.punkVal = v; }
    static void discard(IUnknown* v) { win::ComPtr<IUnknown>::adopt(v); }
};

// The in-arguments after conversion, cleared when the call is done.
class Converted {
public:
    // One slot per in-argument; VariantChangeType writes each converted argument into its own
    // slot.
    explicit Converted(std::size_t n)
        : v_(n)
    {
    }
    VARIANT& operator[](std::size_t i) { return v_[i].get(); }

private:
    std::vector<win::Variant> v_;
};

// Member is defined only for HRESULT member functions with the COM calling convention, so
// TARN_DIRECT on any other signature does not compile.
template <typename M> struct Member;
template <typename C, typename... A> struct Member<HRESULT (STDMETHODCALLTYPE C::*)(A...)> {
    using Args = std::tuple<A...>;
    static constexpr std::size_t count = sizeof...(A);
    // A getter is recognised by its last parameter being one of the OutArg pointer types. For
    // example, a member taking (BSTR, long*) has count 2, hasOut true and inCount 1, while one
    // taking (long) has hasOut false and inCount 1.
    static constexpr bool hasOut = [] {
        if constexpr (count == 0)
            return false;
        else
            return OutArg<std::tuple_element_t<count - 1, Args>>::value;
    }();
    static constexpr std::size_t inCount = count - (hasOut ? 1 : 0);

    template <typename F, std::size_t... I>
    static HRESULT call(FlashControl* self, Converted& in, VARIANT* result, std::index_sequence<I...>)
    {
        if constexpr (hasOut) {
            using Out = OutArg<std::tuple_element_t<count - 1, Args>>;
            typename Out::Value value {};
            HRESULT hr = F {}(self, InArg<std::tuple_element_t<I, Args>>::from(in[I])..., &value);
            // With no result VARIANT to receive it, or after a failure, the value goes through
            // discard instead of being left unowned.
            if (SUCCEEDED(hr) && result)
                Out::put(*result, value);
            else
                Out::discard(value);
            return hr;
        } else {
            return F {}(self, InArg<std::tuple_element_t<I, Args>>::from(in[I])...);
        }
    }

    // Arguments arrive last first, as automation passes them.
    template <typename F> static HRESULT invoke(FlashControl* self, DISPPARAMS* params, VARIANT* result, UINT* argError)
    {
        // The count must match exactly: there are no optional parameters, and for a put the new
        // value is one of the cArgs.
        if (params->cArgs != inCount)
            return DISP_E_BADPARAMCOUNT;
        Converted in(inCount);
        HRESULT bad = S_OK;
        // Converts in declaration order while reading rgvarg from its end: with three arguments, I
        // = 0 reads rgvarg[2]. Once a conversion fails, bad stays failed and the rest are skipped;
        // argError gets the failing position in rgvarg's own order.
        [&]<std::size_t... I>(std::index_sequence<I...>)
        {
            ((bad = FAILED(bad)
                        ? bad
                        : (FAILED(VariantChangeType(&in[I], &params->rgvarg[inCount - 1 - I], 0,
                                                    InArg<std::tuple_element_t<I, Args>>::vt))
                               ? (argError ? (void)(*argError = UINT(inCount - 1 - I)) : (void)0, DISP_E_TYPEMISMATCH)
                               : S_OK)),
             ...);
        }
        (std::make_index_sequence<inCount> {});
        if (FAILED(bad))
            return bad;
        return call<F>(self, in, result, std::make_index_sequence<inCount> {});
    }
};

using Invoker = HRESULT (*)(FlashControl*, DISPPARAMS*, VARIANT*, UINT*);

// M gives the member's signature; F calls it without virtual dispatch, since
// an old major's object answers its vtable with a shorter table.
template <typename M, typename F>
HRESULT invoker(FlashControl* self, DISPPARAMS* params, VARIANT* result, UINT* argError)
{
    return Member<M>::template invoke<F>(self, params, result, argError);
}

// decltype of a capture-less lambda is a default-constructible closure type, so call can create
// one with F {} without any stored state.
#define TARN_DIRECT(N)                                                                                                 \
    &invoker<decltype(&FlashControl::N), decltype([](FlashControl* c, auto... a) { return c->FlashControl::N(a...); })>

// A null invoker means the member lacks that form: properties fill get and put, read-only
// properties fill get alone, and methods fill method.
struct Entry {
    const wchar_t* name;
    DISPID id;
    Invoker get, put, method;
};

#define TARN_PROPERTY(N, slot)                                                                                         \
    Entry                                                                                                              \
    {                                                                                                                  \
        L## #N, slot, TARN_DIRECT(get_##N), TARN_DIRECT(put_##N), nullptr                                              \
    }
#define TARN_GETTER(N, slot)                                                                                           \
    Entry                                                                                                              \
    {                                                                                                                  \
        L## #N, slot, TARN_DIRECT(get_##N), nullptr, nullptr                                                           \
    }
#define TARN_METHOD(N, slot)                                                                                           \
    Entry                                                                                                              \
    {                                                                                                                  \
        L## #N, slot, nullptr, nullptr, TARN_DIRECT(N)                                                                 \
    }

// Ids ascend and each appears once; property ids step by two, while getter and method ids step by
// one.
const Entry kMembers[] = {
    TARN_GETTER(ReadyState, 7),
    TARN_GETTER(TotalFrames, 8),
    TARN_PROPERTY(Playing, 9),
    TARN_PROPERTY(Quality, 11),
    TARN_PROPERTY(ScaleMode, 13),
    TARN_PROPERTY(AlignMode, 15),
    TARN_PROPERTY(BackgroundColor, 17),
    TARN_PROPERTY(Loop, 19),
    TARN_PROPERTY(Movie, 21),
    TARN_PROPERTY(FrameNum, 23),
    TARN_METHOD(SetZoomRect, 25),
    TARN_METHOD(Zoom, 26),
    TARN_METHOD(Pan, 27),
    TARN_METHOD(Play, 28),
    TARN_METHOD(Stop, 29),
    TARN_METHOD(Back, 30),
    TARN_METHOD(Forward, 31),
    TARN_METHOD(Rewind, 32),
    TARN_METHOD(StopPlay, 33),
    TARN_METHOD(GotoFrame, 34),
    TARN_METHOD(CurrentFrame, 35),
    TARN_METHOD(IsPlaying, 36),
    TARN_METHOD(PercentLoaded, 37),
    TARN_METHOD(FrameLoaded, 38),
    TARN_METHOD(FlashVersion, 39),
    TARN_PROPERTY(WMode, 40),
    TARN_PROPERTY(SAlign, 42),
    TARN_PROPERTY(Menu, 44),
    TARN_PROPERTY(Base, 46),
    TARN_PROPERTY(Scale, 48),
    TARN_PROPERTY(DeviceFont, 50),
    TARN_PROPERTY(EmbedMovie, 52),
    TARN_PROPERTY(BGColor, 54),
    TARN_PROPERTY(Quality2, 56),
    TARN_METHOD(LoadMovie, 58),
    TARN_METHOD(TGotoFrame, 59),
    TARN_METHOD(TGotoLabel, 60),
    TARN_METHOD(TCurrentFrame, 61),
    TARN_METHOD(TCurrentLabel, 62),
    TARN_METHOD(TPlay, 63),
    TARN_METHOD(TStopPlay, 64),
    TARN_METHOD(SetVariable, 65),
    TARN_METHOD(GetVariable, 66),
    TARN_METHOD(TSetProperty, 67),
    TARN_METHOD(TGetProperty, 68),
    TARN_METHOD(TCallFrame, 69),
    TARN_METHOD(TCallLabel, 70),
    TARN_METHOD(TSetPropertyNum, 71),
    TARN_METHOD(TGetPropertyNum, 72),
    TARN_METHOD(TGetPropertyAsNumber, 73),
    TARN_PROPERTY(SWRemote, 74),
    TARN_PROPERTY(FlashVars, 76),
    TARN_PROPERTY(AllowScriptAccess, 78),
    TARN_PROPERTY(MovieData, 80),
    TARN_PROPERTY(InlineData, 82),
    TARN_PROPERTY(SeamlessTabbing, 84),
    TARN_METHOD(EnforceLocalSecurity, 86),
    TARN_PROPERTY(Profile, 87),
    TARN_PROPERTY(ProfileAddress, 89),
    TARN_PROPERTY(ProfilePort, 91),
    TARN_METHOD(CallFunction, 93),
    TARN_METHOD(SetReturnValue, 94),
    TARN_PROPERTY(V5Property, 95),
};

#undef TARN_PROPERTY
#undef TARN_GETTER
#undef TARN_METHOD
#undef TARN_DIRECT

// Whether the control of this major version has the member.
bool available(int major, DISPID id)
{
    // The special ids are checked before the general cut-offs. For example, major 7 has ids up to
    // 81, so available(7, 86) is false, and major 3 stops at 64, so available(3, 65) is false,
    // while available(7, 74) is true.
    if (id == 95)
        return major == 5;
    if (id == 74)
        return major >= 4; // SWRemote: a slot earlier before major 7, but present
    if (major >= 8)
        return id <= 94;
    if (major == 7)
        return id <= 81;
    if (major >= 4)
        return id <= 72;
    return id <= 64;
}

// Linear scan; it returns null both for an unknown id and for an id this major does not have.
const Entry* find(int major, DISPID id)
{
    for (const Entry& e : kMembers)
        if (e.id == id && available(major, id))
            return &e;
    return nullptr;
}

} // namespace

HRESULT dispatchIdsOfNames(int major, LPOLESTR* names, UINT count, DISPID* ids)
{
    // A null names or ids array is refused before anything is written.
    if (!names || !ids)
        return E_POINTER;
    HRESULT hr = S_OK;
    // Every slot in ids is written, with DISPID_UNKNOWN where there is no match. The call fails
    // with DISP_E_UNKNOWNNAME if any slot stays unknown, including when the first name matches but
    // parameter names follow.
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        // Matching skips members the major lacks, so the name of a newer member is unknown to an
        // older control.
        if (i == 0 && names[0]) {
            for (const Entry& e : kMembers)
                if (available(major, e.id) && _wcsicmp(e.name, names[0]) == 0)
                    ids[0] = e.id;
        }
        if (ids[i] == DISPID_UNKNOWN)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT dispatchInvoke(FlashControl* control, int major, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                       UINT* argError)
{
    // Zero-initialised and static, so a null params is handled as no arguments and no named
    // arguments.
    static DISPPARAMS none {};
    if (!params)
        params = &none;
    const Entry* e = find(major, id);
    if (!e)
        return DISP_E_MEMBERNOTFOUND;
    // Cleared first so that every failure path below leaves the result VT_EMPTY.
    if (result)
        VariantInit(result);
    // A put is accepted only with exactly one named argument, DISPID_PROPERTYPUT, which is how
    // automation passes the new value; the put invoker gets no result.
    if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && e->put) {
        if (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_PARAMNOTOPTIONAL;
        return e->put(control, params, nullptr, argError);
    }
    if (params->cNamedArgs)
        return DISP_E_NONAMEDARGS;
    // Get is tried before method. A call flagged both ways therefore reaches a property's getter
    // and a method's method, and a plain method call on a property falls back to its getter.
    if ((flags & DISPATCH_PROPERTYGET) && e->get)
        return e->get(control, params, result, argError);
    if ((flags & DISPATCH_METHOD) && e->method)
        return e->method(control, params, result, argError);
    if ((flags & DISPATCH_METHOD) && e->get)
        return e->get(control, params, result, argError);
    return DISP_E_MEMBERNOTFOUND;
}

} // namespace tarn::standin
