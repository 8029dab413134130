// The stand-in control hosted directly through COM, as the player host will
// host it: class factory, interfaces, version layouts, loading, the test
// script's calls and callbacks, and painting.
#include <gtest/gtest.h>

#include <olectl.h>

#include <algorithm>

#include "movie_writer.h"
#include "test_host.h"

namespace standin_test {
namespace {

// Each test gets a COM apartment, a transcript file the control writes its lines into, the host
// that loads the control module, and an event sink; SetUp ends the test early when no module was
// loaded.
class StandinControl : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.module()); }

    // A control with its events connected to `sink`.
    ComPtr<IShockwaveFlash> connect(int major = 10)
    {
        // Creates a control that reports the given major version, gets IShockwaveFlash from it,
        // connects the sink to the event connection point and gives the sink the control pointer;
        // failures are recorded with EXPECT so the caller still receives whatever pointer was
        // obtained.
        ComPtr<IUnknown> unknown = host.create(major);
        EXPECT_TRUE(unknown);
        ComPtr<IShockwaveFlash> flash;
        EXPECT_EQ(unknown.as(flash), S_OK);
        ComPtr<IConnectionPointContainer> container;
        EXPECT_EQ(unknown->QueryInterface(IID_IConnectionPointContainer, container.putVoid()), S_OK);
        ComPtr<IConnectionPoint> point;
        EXPECT_EQ(container->FindConnectionPoint(DIID_IShockwaveFlashEvents, point.put()), S_OK);
        DWORD cookie = 0;
        // The cookie is not kept, so tests using this helper never undo the connection themselves.
        EXPECT_EQ(point->Advise(static_cast<IDispatch*>(&sink), &cookie), S_OK);
        sink.control = flash.get();
        return flash;
    }

    // put_Movie only starts the load, so callers wait on transcript lines afterwards.
    void putMovie(IShockwaveFlash* flash, const std::wstring& path)
    {
        EXPECT_EQ(flash->put_Movie(bstr(path).get()), S_OK);
    }

    // Waits for a transcript line of this kind.
    bool waitFor(const std::string& kind, DWORD ms = 5000)
    {
        // Pumps messages until at least one line of the kind exists or ms milliseconds pass; lines
        // from earlier in the test count too, so tests that reuse a kind compare counts instead.
        return pumpUntil([&] { return !transcript.ofKind(kind).empty(); }, ms);
    }

    // First, so that it outlives the controls the members below hold.
    tarn::win::ComApartment apartment_;
    TranscriptFile transcript;
    Host host;
    EventSink sink;
};

// The class object for the control's CLSID makes the control; the same factory refuses an outer
// unknown with CLASS_E_NOAGGREGATION, and asking for a factory under any other ID, here an
// interface ID, gives CLASS_E_CLASSNOTAVAILABLE.
TEST_F(StandinControl, ClassFactoryMakesTheControlAndNothingElse)
{
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(host.classObject(CLSID_ShockwaveFlash, IID_IClassFactory, factory.putVoid()), S_OK);
    ComPtr<IUnknown> control;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, control.putVoid()), S_OK);
    EXPECT_TRUE(control);

    ComPtr<IUnknown> aggregated;
    EXPECT_EQ(factory->CreateInstance(control.get(), IID_IUnknown, aggregated.putVoid()), CLASS_E_NOAGGREGATION);
    ComPtr<IUnknown> other;
    EXPECT_EQ(host.classObject(IID_IShockwaveFlash, IID_IClassFactory, other.putVoid()), CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(StandinControl, AnswersTheInterfacesTheHostUsesAndRefusesOthers)
{
    ComPtr<IUnknown> control = host.create();
    ASSERT_TRUE(control);
    const IID* answered[] = {&IID_IUnknown,
                             &IID_IDispatch,
                             &IID_IShockwaveFlash,
                             &IID_IOleObject,
                             &IID_IViewObject,
                             &IID_IViewObject2,
                             &IID_IViewObjectEx,
                             &IID_IOleWindow,
                             &IID_IOleInPlaceObject,
                             &IID_IOleInPlaceObjectWindowless,
                             &IID_IOleInPlaceActiveObject,
                             &IID_IConnectionPointContainer,
                             &IID_IObjectWithSite};
    for (const IID* iid : answered) {
        ComPtr<IUnknown> p;
        EXPECT_EQ(control->QueryInterface(*iid, p.putVoid()), S_OK);
        // Every interface leads back to the same identity.
        ComPtr<IUnknown> identity;
        ASSERT_EQ(p->QueryInterface(IID_IUnknown, identity.putVoid()), S_OK);
        EXPECT_EQ(identity.get(), control.get());
    }
    const IID* refused[] = {&IID_IPersistStreamInit, &IID_IDataObject,   &IID_IOleControl,
                            &IID_IProvideClassInfo,  &IID_IClassFactory, &DIID_IShockwaveFlashEvents};
    for (const IID* iid : refused) {
        // The out pointer starts non-null so the check below can see that a refused query clears
        // it, as COM requires.
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(control->QueryInterface(*iid, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
    }
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(control->QueryInterface(IID_IConnectionPointContainer, container.putVoid()), S_OK);
    ComPtr<IConnectionPoint> point;
    // The container offers only the event interface; asking for IDispatch as an outgoing interface
    // gives CONNECT_E_NOCONNECTION.
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, point.put()), CONNECT_E_NOCONNECTION);
}

// Calls a member by its vtable slot, as a host honouring the version rules does.
using GetText = HRESULT(STDMETHODCALLTYPE*)(IShockwaveFlash*, BSTR*);
using PutText = HRESULT(STDMETHODCALLTYPE*)(IShockwaveFlash*, BSTR);
using GetLong = HRESULT(STDMETHODCALLTYPE*)(IShockwaveFlash*, long*);

// Writes value through the put slot, reads it back through the get slot and returns what the
// getter gave; slots shifted for this major would return another property's value or fail.
std::wstring roundTrip(IShockwaveFlash* flash, int getSlot, int putSlot, const std::wstring& value)
{
    EXPECT_EQ(shockwaveFlashSlot<PutText>(flash, putSlot)(flash, bstr(value).get()), S_OK);
    tarn::win::BString out;
    EXPECT_EQ(shockwaveFlashSlot<GetText>(flash, getSlot)(flash, out.put()), S_OK);
    return std::wstring(out.view());
}

// One row per major: the expected FlashVersion result and the SWRemote getter slot, whose setter
// is the next slot; zero means that major has no SWRemote and the round trip is skipped, as for
// major 3.
struct VersionCase {
    int major;
    long flashVersion;
    int swRemoteGet; // slot of SWRemote (get); put follows
};

class StandinVersions : public StandinControl, public ::testing::WithParamInterface<VersionCase> { };

TEST_P(StandinVersions, FlashVersionAndSlotsFollowTheMajor)
{
    const VersionCase& c = GetParam();
    ComPtr<IShockwaveFlash> flash = connect(c.major);
    long version = 0;
    // FlashVersion is read through its vtable slot, not by name, so a layout that moved it fails
    // here.
    ASSERT_EQ(shockwaveFlashSlot<GetLong>(flash.get(), kSlotFlashVersion)(flash.get(), &version), S_OK);
    EXPECT_EQ(version, c.flashVersion);
    // The major sits in bits 16 to 23: 0x00080000 shifted right by 16 and masked with 0xFF gives
    // 8.
    EXPECT_EQ((version >> 16) & 0xFF, c.major);
    // Movie (get 21, put 22) sits where it does in every version.
    EXPECT_EQ(roundTrip(flash.get(), 21, 22, L""), L"");
    if (c.swRemoteGet) {
        EXPECT_EQ(roundTrip(flash.get(), c.swRemoteGet, c.swRemoteGet + 1, L"remote"), L"remote");
    }
    if (c.major == 5) {
        // For major 5 both the version-5 property and SWRemote are written and read, so two
        // separate slots must each keep their own value.
        EXPECT_EQ(roundTrip(flash.get(), kSlotV5PropertyGet, kSlotV5PropertyGet + 1, L"five"), L"five");
        // The version-5 property is its own, not SWRemote's.
        EXPECT_EQ(roundTrip(flash.get(), c.swRemoteGet, c.swRemoteGet + 1, L"remote"), L"remote");
    }
    // Majors 8 and later have CallFunction; a request for a name no movie registered must fail
    // with E_FAIL.
    if (c.major >= 8) {
        using Call = HRESULT(STDMETHODCALLTYPE*)(IShockwaveFlash*, BSTR, BSTR*);
        tarn::win::BString request =
            bstr(L"<invoke name=\"nobody\" returntype=\"xml\"><arguments></arguments></invoke>");
        tarn::win::BString response;
        EXPECT_EQ(shockwaveFlashSlot<Call>(flash.get(), kSlotCallFunction)(flash.get(), request.get(), response.put()),
                  E_FAIL);
    }
}

// The last lambda names each case after its major, e.g.
// Majors/StandinVersions.FlashVersionAndSlotsFollowTheMajor/Major10.
INSTANTIATE_TEST_SUITE_P(
    Majors, StandinVersions,
    ::testing::Values(VersionCase {10, 0x000A0000, kSlotSWRemoteGet}, VersionCase {8, 0x00080000, kSlotSWRemoteGet},
                      VersionCase {7, 0x00070000, kSlotSWRemoteGet}, VersionCase {5, 0x00050000, kSlotSWRemoteGetV4V5},
                      VersionCase {4, 0x00040000, kSlotSWRemoteGetV4V5}, VersionCase {3, 0x00030000, 0}),
    [](const auto& info) { return "Major" + std::to_string(info.param.major); });

// A member reached by name through IDispatch; args in call order.
HRESULT invokeByName(IUnknown* control, const wchar_t* name, WORD flags, std::vector<VARIANT> args, VARIANT* result)
{
    ComPtr<IDispatch> dispatch;
    if (FAILED(control->QueryInterface(IID_IDispatch, dispatch.putVoid())))
        return E_NOINTERFACE;
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    // The name is looked up first; a failure such as DISP_E_UNKNOWNNAME goes back to the caller
    // unchanged.
    HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr))
        return hr;
    // IDispatch expects arguments last to first, so the call-order list is reversed; a property
    // put must also name DISPID_PROPERTYPUT as its single named argument.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params {reversed.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr, UINT(reversed.size()),
                       flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    UINT argError = 0;
    return dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, &argError);
}

// Makes a VT_BSTR variant holding a new SysAllocString copy of s.
VARIANT text(const wchar_t* s)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(s);
    return v;
}
// Makes a VT_R8 variant for numeric arguments.
VARIANT number(double d)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = d;
    return v;
}

TEST_F(StandinControl, MembersAreReachableByNameThroughIDispatch)
{
    ComPtr<IShockwaveFlash> flash = connect();
    tarn::win::Variant result;
    VARIANT& r = result.get();
    // The name is given in lower case and must still resolve, returning the major-10 value
    // 0x000A0000 as VT_I4.
    ASSERT_EQ(invokeByName(flash.get(), L"flashversion", DISPATCH_METHOD, {}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_I4);
    EXPECT_EQ(r.lVal, 0x000A0000);

    // A property set through IDispatch must be visible through the vtable getter and through an
    // IDispatch property get.
    ASSERT_EQ(invokeByName(flash.get(), L"WMode", DISPATCH_PROPERTYPUT, {text(L"Transparent")}, nullptr), S_OK);
    tarn::win::BString mode;
    ASSERT_EQ(flash->get_WMode(mode.put()), S_OK);
    EXPECT_STREQ(mode.get(), L"Transparent");
    ASSERT_EQ(invokeByName(flash.get(), L"WMode", DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_BSTR);
    EXPECT_STREQ(r.bstrVal, L"Transparent");
    // Clearing frees the returned BSTR before r is reused for the next result.
    result.clear();

    // Arguments are converted: the property number arrives as text.
    ASSERT_EQ(
        invokeByName(flash.get(), L"TSetPropertyNum", DISPATCH_METHOD, {text(L"/"), text(L"2"), number(3.5)}, nullptr),
        S_OK);
    // Property 2 of the root was set to 3.5 above with its number given as the text "2"; reading
    // it back with the number 2 gives the same double.
    ASSERT_EQ(invokeByName(flash.get(), L"TGetPropertyNum", DISPATCH_METHOD, {text(L"/"), number(2)}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_R8);
    EXPECT_EQ(r.dblVal, 3.5);

    EXPECT_EQ(invokeByName(flash.get(), L"CallFunction", DISPATCH_METHOD,
                           {text(L"<invoke name=\"x\" returntype=\"xml\"><arguments></arguments></invoke>")}, &r),
              E_FAIL);
    // Zoom called with no arguments is refused with DISP_E_BADPARAMCOUNT, so argument counts are
    // checked before the call.
    EXPECT_EQ(invokeByName(flash.get(), L"Zoom", DISPATCH_METHOD, {}, &r), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(invokeByName(flash.get(), L"Nope", DISPATCH_METHOD, {}, &r), DISP_E_UNKNOWNNAME);
    // The version-5 property does not exist on a major-10 control.
    EXPECT_EQ(invokeByName(flash.get(), L"V5Property", DISPATCH_PROPERTYGET, {}, &r), DISP_E_UNKNOWNNAME);

    // An older control has fewer members.
    ComPtr<IShockwaveFlash> seven = connect(7);
    // Major 7 has no CallFunction but does have FlashVars; major 5 has the version-5 property but
    // no FlashVars.
    EXPECT_EQ(invokeByName(seven.get(), L"CallFunction", DISPATCH_METHOD, {text(L"")}, &r), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(invokeByName(seven.get(), L"FlashVars", DISPATCH_PROPERTYGET, {}, &r), S_OK);
    result.clear();
    ComPtr<IShockwaveFlash> five = connect(5);
    EXPECT_EQ(invokeByName(five.get(), L"V5Property", DISPATCH_PROPERTYGET, {}, &r), S_OK);
    result.clear();
    EXPECT_EQ(invokeByName(five.get(), L"FlashVars", DISPATCH_PROPERTYGET, {}, &r), DISP_E_UNKNOWNNAME);
}

// Every listed text property keeps the exact value written to it; each value carries the
// property's own name, so a setter and getter wired to different properties show a mismatch.
TEST_F(StandinControl, TextPropertiesKeepTheirValues)
{
    ComPtr<IShockwaveFlash> flash = connect();
    struct Pair {
        int get;
        const wchar_t* name;
    };
    // get slot; put is the next one. Movie is left out: it starts a load.
    const Pair pairs[] = {{40, L"WMode"},     {42, L"SAlign"},        {46, L"Base"},
                          {48, L"Scale"},     {54, L"BGColor"},       {56, L"Quality2"},
                          {74, L"SWRemote"},  {76, L"FlashVars"},     {78, L"AllowScriptAccess"},
                          {80, L"MovieData"}, {89, L"ProfileAddress"}};
    for (const Pair& p : pairs) {
        // é checks that non-ASCII text survives the BSTR round trip.
        std::wstring value = std::wstring(p.name) + L" value \x00e9";
        EXPECT_EQ(roundTrip(flash.get(), p.get, p.get + 1, value), value) << utf8(p.name);
    }
}

TEST_F(StandinControl, NumberAndFlagPropertiesKeepTheirValues)
{
    ComPtr<IShockwaveFlash> flash = connect();
    int i = 0;
    // Quality, ScaleMode and AlignMode are int properties, BackgroundColor and ProfilePort long
    // ones; each must give back what was put.
    EXPECT_EQ(flash->put_Quality(3), S_OK);
    EXPECT_EQ(flash->get_Quality(&i), S_OK);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(flash->put_ScaleMode(2), S_OK);
    EXPECT_EQ(flash->get_ScaleMode(&i), S_OK);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(flash->put_AlignMode(5), S_OK);
    EXPECT_EQ(flash->get_AlignMode(&i), S_OK);
    EXPECT_EQ(i, 5);
    long l = 0;
    EXPECT_EQ(flash->get_BackgroundColor(&l), S_OK);
    EXPECT_EQ(l, -1); // nothing set, no movie
    EXPECT_EQ(flash->put_BackgroundColor(0x123456), S_OK);
    EXPECT_EQ(flash->get_BackgroundColor(&l), S_OK);
    EXPECT_EQ(l, 0x123456);
    EXPECT_EQ(flash->put_ProfilePort(8080), S_OK);
    EXPECT_EQ(flash->get_ProfilePort(&l), S_OK);
    EXPECT_EQ(l, 8080);

    using GetFlag = HRESULT (STDMETHODCALLTYPE IShockwaveFlash::*)(VARIANT_BOOL*);
    using PutFlag = HRESULT (STDMETHODCALLTYPE IShockwaveFlash::*)(VARIANT_BOOL);
    const std::pair<GetFlag, PutFlag> flags[] = {
        {&IShockwaveFlash::get_Loop, &IShockwaveFlash::put_Loop},
        {&IShockwaveFlash::get_Menu, &IShockwaveFlash::put_Menu},
        {&IShockwaveFlash::get_DeviceFont, &IShockwaveFlash::put_DeviceFont},
        {&IShockwaveFlash::get_EmbedMovie, &IShockwaveFlash::put_EmbedMovie},
        {&IShockwaveFlash::get_SeamlessTabbing, &IShockwaveFlash::put_SeamlessTabbing},
        {&IShockwaveFlash::get_Profile, &IShockwaveFlash::put_Profile}};
    // The getter and setter are member pointers called on the control through ->*; for each pair
    // true is written and read back, then false.
    for (const auto& [get, put] : flags) {
        for (VARIANT_BOOL v : {VARIANT_TRUE, VARIANT_FALSE}) {
            // out starts at 2, neither VARIANT_TRUE nor VARIANT_FALSE, so a getter that writes
            // nothing cannot pass.
            VARIANT_BOOL out = 2;
            EXPECT_EQ((flash.get()->*put)(v), S_OK);
            EXPECT_EQ((flash.get()->*get)(&out), S_OK);
            EXPECT_EQ(out, v);
        }
    }
}

// A path as the transcript writes it: backslashes doubled.
std::string field(const std::wstring& path)
{
    std::string out;
    for (char c : utf8(path)) {
        out += c;
        // C:\t\m.swf becomes C:\\t\\m.swf, the form a path takes inside a transcript line.
        if (c == '\\')
            out += c;
    }
    return out;
}

// A double quote, a comma, an ampersand and "<" in one argument.
const char kTricky[] = "He said \\\"hi\\\", a & b <c>";

// The plain call sends each argument with its type, string, number 42 and true; the ovk call turns
// its first argument 3 into the six-digit index 000003 and packs the rest into one string, as the
// expected requests below spell out.
TEST_F(StandinControl, ScriptedCallsSendTheRequestXmlAndTakeTheAnswers)
{
    // In the script text kTricky's backslashes escape its quotes, so the argument parsed is: He
    // said "hi", a & b <c>.
    std::wstring path = writeMovie("calls.swf", std::string("size 200 100\nrate 50\nbackground #336699\nframe\n") +
                                                    "script call js.first \"" + kTricky + "\" 42 true\n" +
                                                    "script ovk ovk.Application.Shell.run 3 \"" + kTricky +
                                                    "\" \"plain\"\n"
                                                    "script trace \"answer was ${__answer}\"\n"
                                                    "script stop\n");
    ComPtr<IShockwaveFlash> flash = connect();
    // Two answers for the two calls; the first's XML text decodes to "first & done", the second's
    // to C:\dir, which the script then reads as ${__answer}.
    sink.answers = {L"<string>first &amp; done</string>", L"<string>@q@C:\\\\dir@q@</string>"};
    putMovie(flash.get(), path);
    // The load starts only after put_Movie returns.
    EXPECT_TRUE(transcript.ofKind("load").empty());
    ASSERT_TRUE(waitFor("stop")) << "the script did not run to its end";

    const std::wstring first =
        L"<invoke name=\"js.first\" returntype=\"xml\"><arguments><string>He said &quot;hi&quot;, a &amp; b "
        L"&lt;c&gt;</string><number>42</number><true/></arguments></invoke>";
    // The packed string is <{tarn}> followed by each argument in double quotes, joined by commas,
    // with a quote, comma and ampersand inside an argument written as @dq@, @co@ and @amp@, and
    // the whole string XML-escaped.
    const std::wstring second =
        L"<invoke name=\"ovk.Application.Shell.run\" returntype=\"xml\"><arguments><string>000003</string>"
        L"<string>&lt;{tarn}&gt;&quot;He said @dq@hi@dq@@co@ a @amp@ b &lt;c&gt;&quot;,&quot;plain&quot;</string>"
        L"</arguments></invoke>";
    // Each call reaches the container as one event whose single argument is the request XML.
    std::vector<Event> calls = sink.eventsWithId(kDispidFlashCall);
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(calls[0].args.size(), 1u);
    EXPECT_EQ(calls[0].args[0], first);
    EXPECT_EQ(calls[1].args[0], second);

    // Transcript lines are tab-separated key=value fields and double each backslash, so C:\dir
    // appears as C:\\dir and the raw answer's two backslashes as four.
    const std::vector<std::string> expected = {
        "call\trequest=" + utf8(first),
        "return-value\tvalue=<string>first &amp; done</string>",
        "answer\txml=<string>first &amp; done</string>\tvalue=first & done",
        "call\trequest=" + utf8(second),
        "return-value\tvalue=<string>@q@C:\\\\\\\\dir@q@</string>",
        "answer\txml=<string>@q@C:\\\\\\\\dir@q@</string>\tvalue=C:\\\\dir",
        "trace\ttext=answer was C:\\\\dir",
        "stop\tlayer=0\tframe=1",
    };
    std::vector<std::string> lines = transcript.lines();
    // Load and other lines come before the first call, so matching starts at the first call line;
    // from there the eight lines must follow exactly, with nothing between them.
    auto start = std::find(lines.begin(), lines.end(), expected[0]);
    ASSERT_NE(start, lines.end());
    ASSERT_GE(std::size_t(lines.end() - start), expected.size());
    EXPECT_EQ(std::vector<std::string>(start, start + std::ptrdiff_t(expected.size())), expected);
    EXPECT_TRUE(transcript.contains("load\tlayer=0\turl=" + field(path) + "\tvia=file"))
        << ::testing::PrintToString(transcript.ofKind("load"));
    // The loaded line reports what the movie declared: version 10, size 200x100, rate 50 with two
    // decimals, one frame and the background colour.
    EXPECT_TRUE(transcript.contains("loaded\tlayer=0\turl=" + field(path) +
                                    "\tversion=10\tsize=200x100\trate=50.00\tframes=1\tbackground=336699\tas3=false"));
}

// A movie that learns its form index the way the bootstrap movie does: the
// program replaces the placeholder "!}id}!" in its bytes before loading it,
// and the script finds it behind its prefix (here in a comment line; the
// escape keeps the find command from finding itself).
TEST_F(StandinControl, OvkCallsTakeTheFormIndexFromAVariable)
{
    tarn::moviewriter::MovieDescription described;
    std::string error;
    // find reads the six characters after the escaped prefix into form, which holds the patched
    // index once the placeholder is replaced.
    ASSERT_TRUE(tarn::moviewriter::parseDescription("frame\nscript # tarnform=!}id}!\n"
                                                    "script find form \"tarnform\\x3d\" 6\n"
                                                    "script ovk ovk.hasEI \"${form}\"\n"
                                                    "script ovk ovk.Application.getTitle \"${nothing}\"\n"
                                                    "script stop\n",
                                                    described, error))
        << error;
    std::vector<std::uint8_t> bytes = tarn::moviewriter::writeMovie(described);
    const std::string placeholder = "!}id}!";
    auto at = std::search(bytes.begin(), bytes.end(), placeholder.begin(), placeholder.end());
    ASSERT_NE(at, bytes.end());
    // The six-character placeholder becomes 000004 in place, keeping the movie's byte length.
    std::copy_n("000004", 6, at);

    ComPtr<IShockwaveFlash> flash = connect();
    sink.answers = {L"<string>000004</string>"};
    putMovie(flash.get(), writeBytes("form.swf", bytes));
    ASSERT_TRUE(waitFor("stop"));
    std::vector<Event> calls = sink.eventsWithId(kDispidFlashCall);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], L"<invoke name=\"ovk.hasEI\" returntype=\"xml\"><arguments><string>000004</string>"
                                L"<string></string></arguments></invoke>");
    EXPECT_TRUE(transcript.contains("answer\txml=<string>000004</string>\tvalue=000004"));
    EXPECT_TRUE(
        transcript.contains("script-error\tlayer=0\tframe=1\tline=4\tmessage=ovk: the form index '' is not a number"));
}

// A repeated command runs its rounds without transcript lines, script errors
// aside, and one "repeat" line says how many rounds ran and were answered.
TEST_F(StandinControl, RepeatRunsACommandQuietlyAndReportsOnce)
{
    std::wstring path = writeMovie("repeat.swf", "frame\n"
                                                 "script repeat 4 call js.count \"${n}\"\n"
                                                 "script repeat 5 add n 1\n"
                                                 "script trace \"n=${n} answer=${__answer}\"\n"
                                                 "script repeat 2 goto nowhere\n"
                                                 "script repeat 0 call js.never\n"
                                                 "script stop\n");
    ComPtr<IShockwaveFlash> flash = connect();
    // Three answers for four rounds: the fourth call goes unanswered, so answered is 3 and
    // __answer keeps "third".
    sink.answers = {L"<string>first</string>", L"<string>second</string>", L"<string>third</string>"};
    putMovie(flash.get(), path);
    ASSERT_TRUE(waitFor("stop"));

    // Every round reached the container, the fourth unanswered.
    std::vector<Event> calls = sink.eventsWithId(kDispidFlashCall);
    ASSERT_EQ(calls.size(), 4u);
    for (const Event& call : calls)
        EXPECT_NE(call.args[0].find(L"js.count"), std::wstring::npos);

    std::vector<std::string> lines = transcript.lines();
    auto start =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("repeat\t", 0) == 0; });
    ASSERT_NE(start, lines.end());
    std::vector<std::string> shown;
    for (auto it = start; it != lines.end(); ++it) {
        std::string line = *it;
        // The times vary; that they are there does not.
        std::size_t elapsed = line.find("\telapsed-us=");
        if (elapsed != std::string::npos) {
            const std::size_t cpu = line.find("\tcpu-us=", elapsed);
            EXPECT_NE(cpu, std::string::npos) << line;
            if (cpu != std::string::npos) {
                // A digit must follow cpu-us, so both timings exist even though their values are
                // not compared.
                EXPECT_LT(line.find_first_of("0123456789", cpu), line.size()) << line;
            }
            // Cutting the line at elapsed-us drops both timings and leaves a line that can be
            // compared exactly.
            line.resize(elapsed);
        }
        shown.push_back(line);
    }
    const std::string gotoError = "script-error\tlayer=0\tframe=1\tline=4\tmessage=goto: no frame nowhere";
    // n was never set before the adds, and five rounds of add 1 leave it at 5; each failing goto
    // still writes its own script-error line, and repeat 0 runs no round, so js.never is never
    // called.
    EXPECT_EQ(shown, (std::vector<std::string> {
                         "repeat\tcount=4\tdone=4\tanswered=3",
                         "repeat\tcount=5\tdone=5\tanswered=0",
                         "trace\ttext=n=5 answer=third",
                         gotoError,
                         gotoError,
                         "repeat\tcount=2\tdone=2\tanswered=0",
                         "repeat\tcount=0\tdone=0\tanswered=0",
                         "stop\tlayer=0\tframe=1",
                     }));
}

TEST_F(StandinControl, LoadingRaisesReadyStateAndProgress)
{
    // compress zlib makes the movie compressed, so the load also has to inflate it.
    std::wstring path = writeMovie("ready.swf", "compress zlib\nframe\nscript stop\n");
    ComPtr<IShockwaveFlash> flash = connect();
    putMovie(flash.get(), path);
    ASSERT_TRUE(waitFor("stop"));
    // Exactly two ready-state events arrive, 0 then 4, and the last progress event reports 100
    // percent; the getters agree once loading is done.
    std::vector<Event> states = sink.eventsWithId(kDispidOnReadyStateChange);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].args[0], L"0");
    EXPECT_EQ(states[1].args[0], L"4");
    std::vector<Event> progress = sink.eventsWithId(kDispidOnProgress);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().args[0], L"100");
    long state = 0, percent = 0, frames = 0;
    EXPECT_EQ(flash->get_ReadyState(&state), S_OK);
    EXPECT_EQ(state, 4);
    EXPECT_EQ(flash->PercentLoaded(&percent), S_OK);
    EXPECT_EQ(percent, 100);
    EXPECT_EQ(flash->get_TotalFrames(&frames), S_OK);
    EXPECT_EQ(frames, 1);
}

TEST_F(StandinControl, CallFunctionReachesRegisteredCallbacksOnly)
{
    // The script registers two callbacks with canned answers before stopping; $1 in an answer
    // stands for the call's first argument.
    std::wstring path = writeMovie("callbacks.swf", "frame\nscript callback echo \"<string>got $1</string>\"\n"
                                                    "script callback OVKAS3EVENTCALLBACK \"<null/>\"\nscript stop\n");
    ComPtr<IShockwaveFlash> flash = connect();
    putMovie(flash.get(), path);
    ASSERT_TRUE(waitFor("stop"));

    struct Case {
        const wchar_t* request;
        HRESULT hr;
        const wchar_t* response;
    };
    // The expected echo answer shows $1 replaced by the argument with its ampersand still escaped
    // as &amp;.
    const Case cases[] = {
        {L"<invoke name=\"echo\" returntype=\"xml\"><arguments><string>a&amp;b</string></arguments></invoke>", S_OK,
         L"<string>got a&amp;b</string>"},
        // The host's event callback: no returntype, markup left unescaped.
        {L"<invoke name=\"OVKAS3EVENTCALLBACK\"><arguments><string>onFormResize!}}v{}!formname<{z}>main</string>"
         L"</arguments></invoke>",
         S_OK, L"<null/>"},
        {L"<invoke name=\"missing\" returntype=\"xml\"><arguments></arguments></invoke>", E_FAIL, nullptr},
        {L"not xml at all", E_FAIL, nullptr},
    };
    for (const Case& c : cases) {
        tarn::win::BString response;
        EXPECT_EQ(flash->CallFunction(bstr(c.request).get(), response.put()), c.hr) << utf8(c.request);
        // A failed call must leave the response null, not an empty string.
        if (c.response) {
            EXPECT_EQ(std::wstring(response.view()), c.response);
        } else {
            EXPECT_EQ(response.get(), nullptr);
        }
    }
    EXPECT_TRUE(transcript.contains(
        "callback\tname=echo\trequest=<invoke name=\"echo\" returntype=\"xml\"><arguments><string>a&amp;b</string>"
        "</arguments></invoke>\tanswer=<string>got a&amp;b</string>"));
    // The unknown name and the text that is not XML each log one failure, hence two lines.
    EXPECT_EQ(transcript.ofKind("callback-failed").size(), 2u);
}

TEST_F(StandinControl, SettingAWatchedVariableRunsTheScript)
{
    std::wstring path =
        writeMovie("watch.swf", "frame\n"
                                "script watch ovk.__callFunction fscommand \"seen\" \"${ovk.__callFunction}\"\n"
                                "script wait variable ovk.__callFunction\n"
                                "script trace \"resumed\"\n"
                                "script stop\n");
    ComPtr<IShockwaveFlash> flash = connect();
    putMovie(flash.get(), path);
    // The watch line appears once the script has registered its watch; the script then waits on
    // the variable, so no trace may exist yet.
    ASSERT_TRUE(waitFor("watch"));
    EXPECT_TRUE(transcript.ofKind("trace").empty());

    const std::wstring value = L"ovk.__dispatchEvent!}}v{}!AppMinimize{}Application{}{}status<{z}>true";
    const tarn::win::BString name = bstr(L"ovk.__callFunction");
    EXPECT_EQ(flash->SetVariable(name.get(), bstr(value).get()), S_OK);
    // The watch runs inside SetVariable, as a movie's watcher does.
    std::vector<Event> commands = sink.eventsWithId(kDispidFSCommand);
    ASSERT_EQ(commands.size(), 1u);
    // The fscommand event carries the command and the expanded variable, which is the value just
    // set.
    EXPECT_EQ(commands[0].args, (std::vector<std::wstring> {L"seen", value}));
    ASSERT_TRUE(waitFor("stop"));
    EXPECT_TRUE(transcript.contains("trace\ttext=resumed"));
    EXPECT_TRUE(transcript.contains("set-variable\tname=ovk.__callFunction\tvalue=" + utf8(value)));

    tarn::win::BString got;
    // The value set stays readable afterwards through GetVariable.
    EXPECT_EQ(flash->GetVariable(name.get(), got.put()), S_OK);
    EXPECT_EQ(std::wstring(got.view()), value);
}

TEST_F(StandinControl, WaitsHoldTheScriptForFramesAndMilliseconds)
{
    std::wstring path = writeMovie("waits.swf", "rate 20\nframe\nscript trace a\nscript wait frames 3\nscript trace b\n"
                                                "script wait ms 150\nscript trace c\nscript stop\n");
    ComPtr<IShockwaveFlash> flash = connect();
    putMovie(flash.get(), path);
    ASSERT_TRUE(waitFor("trace"));
    // Timing starts at trace a, so both waits fall inside the measured span.
    DWORD start = GetTickCount();
    ASSERT_TRUE(waitFor("stop"));
    DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 250u); // 3 frames at 20 fps and 150 ms, less timer slack
    EXPECT_EQ(transcript.ofKind("trace"),
              (std::vector<std::string> {"trace\ttext=a", "trace\ttext=b", "trace\ttext=c"}));
}

TEST_F(StandinControl, FramesAdvanceAndLabelsAreReachable)
{
    std::wstring path = writeMovie("frames.swf", "rate 60\nframe\nscript trace one\nframe two\nscript trace two\n"
                                                 "frame\nscript goto two\nscript trace three\n");
    ComPtr<IShockwaveFlash> flash = connect();
    // With looping off, the cycle below still continues because frame 3 jumps back to frame two.
    ASSERT_EQ(flash->put_Loop(VARIANT_FALSE), S_OK);
    putMovie(flash.get(), path);
    ASSERT_TRUE(pumpUntil([&] { return transcript.ofKind("trace").size() >= 5; }));
    std::vector<std::string> traces = transcript.ofKind("trace");
    // The goto in frame 3 does not cut its script short: trace three runs before frame two plays
    // again, so the traces go one, two, three, two, three and on; only the first five are
    // compared, and Stop ends the cycle.
    EXPECT_EQ(std::vector<std::string>(traces.begin(), traces.begin() + 5),
              (std::vector<std::string> {"trace\ttext=one", "trace\ttext=two", "trace\ttext=three", "trace\ttext=two",
                                         "trace\ttext=three"}));
    flash->Stop();
}

// The timeline operations the program sends: GotoFrame, TGotoLabel, Stop,
// and the readings that go with them.
TEST_F(StandinControl, TimelineOperationsRunTheTargetFramesScript)
{
    std::wstring path =
        writeMovie("timeline.swf", "frame a\nscript trace a\nscript stop\nframe b\nscript trace b\nscript stop\n"
                                   "frame c\nscript trace c\nscript stop\n");
    ComPtr<IShockwaveFlash> flash = connect();
    putMovie(flash.get(), path);
    ASSERT_TRUE(waitFor("stop"));
    const tarn::win::BString root = bstr(L"/");
    tarn::win::BString current;
    long frame = -2;

    // Frame numbers count from zero here: GotoFrame(2) plays the third frame, labelled c, and
    // TGotoLabel to b gives TCurrentFrame 1.
    EXPECT_EQ(flash->GotoFrame(2), S_OK);
    EXPECT_EQ(flash->CurrentFrame(&frame), S_OK);
    EXPECT_EQ(frame, 2);
    EXPECT_EQ(flash->TGotoLabel(root.get(), bstr(L"b").get()), S_OK);
    EXPECT_EQ(flash->TCurrentFrame(root.get(), &frame), S_OK);
    EXPECT_EQ(frame, 1);
    EXPECT_EQ(flash->TCurrentLabel(root.get(), current.put()), S_OK);
    EXPECT_STREQ(current.get(), L"b");
    // An unknown label and a frame past the last both return S_OK without running any script, so
    // the traces stay a, c, b.
    EXPECT_EQ(flash->TGotoLabel(root.get(), bstr(L"nowhere").get()), S_OK); // nothing happens
    EXPECT_EQ(flash->GotoFrame(7), S_OK); // past the end: nothing happens
    VARIANT_BOOL playing = VARIANT_TRUE;
    EXPECT_EQ(flash->Stop(), S_OK);
    EXPECT_EQ(flash->IsPlaying(&playing), S_OK);
    EXPECT_EQ(playing, VARIANT_FALSE);
    // Each navigation runs the target frame's script, which traces and stops again.
    EXPECT_EQ(transcript.ofKind("trace"),
              (std::vector<std::string> {"trace\ttext=a", "trace\ttext=c", "trace\ttext=b"}));

    // A return value with no call waiting for it is refused.
    EXPECT_EQ(flash->SetReturnValue(bstr(L"<string>late</string>").get()), E_FAIL);
}

TEST_F(StandinControl, AFrameThatJumpsToItselfRepeatsAtTheFrameRate)
{
    std::wstring path = writeMovie("self.swf", "rate 50\nframe\nscript trace tick\nscript goto 1\n");
    ComPtr<IShockwaveFlash> flash = connect();
    putMovie(flash.get(), path);
    ASSERT_TRUE(waitFor("trace"));
    // The predicate never holds, so this only pumps messages for 300 ms while the frame keeps
    // jumping to itself.
    pumpUntil([] { return false; }, 300);
    std::size_t ticks = transcript.ofKind("trace").size();
    EXPECT_GE(ticks, 3u);
    EXPECT_LE(ticks, 30u); // about 15 at 50 fps, never a tight loop
    flash->Stop();
}

TEST_F(StandinControl, BadMoviesAndBadScriptsEndInATranscriptLine)
{
    struct Case {
        const char* file;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"garbage.swf", {'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'v', 'i', 'e'}, "not a SWF file"},
        {"lzma.swf", {'Z', 'W', 'S', 13, 40, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, "LZMA"},
        {"short.swf", {'F', 'W', 'S', 9, 100, 0, 0, 0, 0x08, 0}, "truncated"},
    };
    ComPtr<IShockwaveFlash> flash = connect();
    for (const Case& c : cases) {
        // Counting first lets each case wait for its own new load-error line, not one left by an
        // earlier case.
        std::size_t before = transcript.ofKind("load-error").size();
        putMovie(flash.get(), writeBytes(c.file, c.bytes));
        ASSERT_TRUE(pumpUntil([&] { return transcript.ofKind("load-error").size() > before; })) << c.file;
        EXPECT_NE(transcript.ofKind("load-error").back().find(c.reason), std::string::npos)
            << transcript.ofKind("load-error").back();
    }
    // A path that cannot be opened adds the fourth load-error line, reported as cannot open.
    putMovie(flash.get(), L"Z:\\no\\such\\movie.swf");
    ASSERT_TRUE(pumpUntil([&] { return transcript.ofKind("load-error").size() > 3; }));
    EXPECT_NE(transcript.ofKind("load-error").back().find("cannot open"), std::string::npos);

    putMovie(flash.get(),
             writeMovie("badscript.swf", "frame\nscript bogus 1\nscript call\nscript trace \"open\nscript trace ok\n"
                                         "script stop\n"));
    // Each bad line gives one script-error line and the script continues past it, so trace ok and
    // stop still run.
    ASSERT_TRUE(waitFor("stop"));
    EXPECT_EQ(
        transcript.ofKind("script-error"),
        (std::vector<std::string> {"script-error\tlayer=0\tframe=1\tline=1\tmessage=unknown command 'bogus'",
                                   "script-error\tlayer=0\tframe=1\tline=2\tmessage=call: wrong number of arguments",
                                   "script-error\tlayer=0\tframe=1\tline=3\tmessage=unterminated string"}));
    EXPECT_TRUE(transcript.contains("trace\ttext=ok"));
}

TEST_F(StandinControl, OldMajorsMakeNoExternalInterfaceCalls)
{
    // The script asks for a call, but a major-7 control sends nothing to the container and logs
    // call-unsupported instead.
    std::wstring path = writeMovie("old.swf", "version 6\nframe\nscript call js.f \"x\"\nscript stop\n");
    ComPtr<IShockwaveFlash> flash = connect(7);
    putMovie(flash.get(), path);
    ASSERT_TRUE(waitFor("stop"));
    EXPECT_TRUE(sink.eventsWithId(kDispidFlashCall).empty());
    EXPECT_TRUE(transcript.contains("call-unsupported\tname=js.f\tmajor=7"));
}

TEST_F(StandinControl, LayersLoadRelativeToTheMainMovie)
{
    // Only main.swf is loaded; its loadmovie names layer.swf without a folder, so the control
    // resolves it beside the main movie.
    writeMovie("layer.swf", "background #00FF00\nframe\nscript trace \"in layer\"\nscript stop\n");
    std::wstring path = writeMovie("main.swf", "frame\nscript loadmovie 1 \"layer.swf\"\nscript stop\n");
    ComPtr<IShockwaveFlash> flash = connect();
    putMovie(flash.get(), path);
    ASSERT_TRUE(pumpUntil([&] { return transcript.contains("trace\ttext=in layer"); }));
    // The expected path is the main movie's folder, up to and including its last backslash,
    // followed by layer.swf.
    std::wstring layerPath = path.substr(0, path.find_last_of(L'\\') + 1) + L"layer.swf";
    EXPECT_TRUE(transcript.contains("load\tlayer=1\turl=" + field(layerPath) + "\tvia=file"));
}

// URLs, and paths the host serves from memory (recognised by their marker
// folder), go through a URL moniker; urlmon here binds both to files.
TEST_F(StandinControl, UrlsAndMemoryPathsLoadThroughAUrlMoniker)
{
    std::wstring path = writeMovie("moniker.swf", "frame\nscript trace \"via moniker\"\nscript stop\n");
    std::wstring url = L"file:///" + path;
    std::replace(url.begin(), url.end(), L'\\', L'/');

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The marker folder and its 100 subfolder make a path the control sends through a moniker; the
    // movie is copied there so urlmon finds a real file.
    std::wstring folder = std::wstring(temp) + L"D7BAED74924D435D84DB8A1E89E7AE3A";
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"\\100").c_str(), nullptr);
    std::wstring memoryPath = folder + L"\\100\\4BC37A1F293B47169DBC8019C50075F5.swf";
    ASSERT_TRUE(CopyFileW(path.c_str(), memoryPath.c_str(), FALSE));

    ComPtr<IShockwaveFlash> flash = connect();
    for (const std::wstring& movie : {url, memoryPath}) {
        std::size_t stops = transcript.ofKind("stop").size();
        putMovie(flash.get(), movie);
        ASSERT_TRUE(pumpUntil(
            [&] { return transcript.ofKind("stop").size() > stops || !transcript.ofKind("load-error").empty(); }));
        EXPECT_TRUE(transcript.contains("load\tlayer=0\turl=" + field(movie) + "\tvia=moniker"));
        // A urlmon that cannot bind one of the two forms skips the test instead of failing it.
        if (!transcript.ofKind("load-error").empty())
            GTEST_SKIP() << "this urlmon could not bind " << utf8(movie) << ": "
                         << transcript.ofKind("load-error").back();
    }
    // Both loads ran the script, so exactly two traces exist.
    EXPECT_EQ(transcript.ofKind("trace").size(), 2u);
    DeleteFileW(memoryPath.c_str());
    RemoveDirectoryW((folder + L"\\100").c_str());
    RemoveDirectoryW(folder.c_str());
}

// Pixel of a 32-bit top-down image as 0x00RRGGBB.
std::uint32_t pixel(const std::vector<std::uint32_t>& pixels, int width, int x, int y)
{
    // Masks off the top byte so only the three colour bytes are compared.
    return pixels[std::size_t(y * width + x)] & 0xFFFFFF;
}

// backgroundPainted says whether the movie's background colour should cover the site's fill in
// that window mode.
struct PaintCase {
    const wchar_t* wmode;
    bool backgroundPainted;
};

class StandinPainting : public StandinControl, public ::testing::WithParamInterface<PaintCase> { };

TEST_P(StandinPainting, WindowlessPaintingThroughTheSite)
{
    Site site(true);
    // RGB(1, 2, 3) reads as 0x010203 through pixel(), a fill that no movie colour here matches.
    site.fill = RGB(1, 2, 3);
    ComPtr<IShockwaveFlash> flash = connect();
    flash->put_WMode(bstr(GetParam().wmode).get());
    ComPtr<IOleObject> ole;
    ASSERT_EQ(flash.get()->QueryInterface(IID_IOleObject, ole.putVoid()), S_OK);
    ASSERT_EQ(ole->SetClientSite(&site), S_OK);
    RECT client;
    GetClientRect(site.window(), &client);
    // A windowless activation must be reported to the site, and the control then has no window of
    // its own, so GetWindow fails.
    ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, site.window(), &client), S_OK);
    EXPECT_TRUE(site.called("OnInPlaceActivateEx(windowless)"));
    ComPtr<IOleWindow> window;
    ASSERT_EQ(flash.get()->QueryInterface(IID_IOleWindow, window.putVoid()), S_OK);
    HWND own = nullptr;
    EXPECT_EQ(window->GetWindow(&own), E_FAIL);

    // redraw makes the control paint through the site's DC, whose pixels the site keeps when the
    // DC is released.
    putMovie(flash.get(), writeMovie("paint.swf", "background #336699\nframe\nscript redraw\nscript stop\n"));
    ASSERT_TRUE(waitFor("stop"));
    EXPECT_TRUE(site.called("InvalidateRect"));
    ASSERT_TRUE(site.called("ReleaseDC"));
    const int w = client.right, h = client.bottom;
    ASSERT_EQ(site.pixelsAtRelease.size(), std::size_t(w * h));
    // Transparent leaves the site's fill at the corner; Opaque paints the movie background
    // 0x336699 over it.
    EXPECT_EQ(pixel(site.pixelsAtRelease, w, 1, 1), GetParam().backgroundPainted ? 0x336699u : 0x010203u);
    // The shape colour is the background's complement: 0x336699 with every bit flipped is
    // 0xCC9966; the point just past a quarter of the width and height lies inside the shape.
    EXPECT_EQ(pixel(site.pixelsAtRelease, w, w / 4 + 1, h / 4 + 1), 0xCC9966u); // the shape
    EXPECT_TRUE(transcript.contains(
        "paint\tvia=site-dc\trect=" + std::to_string(0) + ",0," + std::to_string(w) + "," + std::to_string(h) +
        "\tbackground=" + (GetParam().backgroundPainted ? "336699" : "none") + "\tshape=CC9966"));

    // Closing deactivates the control in place, which the site sees, before the site is released.
    EXPECT_EQ(ole->Close(OLECLOSE_NOSAVE), S_OK);
    EXPECT_TRUE(site.called("OnInPlaceDeactivateEx"));
    ole->SetClientSite(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Modes, StandinPainting,
                         ::testing::Values(PaintCase {L"Transparent", false}, PaintCase {L"Opaque", true}),
                         [](const auto& info) { return utf8(info.param.wmode); });

// In Window mode the control activates with its own child window of the site window and paints
// that window itself; closing destroys it.
TEST_F(StandinControl, WindowModeActivatesWithItsOwnWindow)
{
    Site site(true);
    ComPtr<IShockwaveFlash> flash = connect();
    flash->put_WMode(bstr(L"Window").get());
    ComPtr<IOleObject> ole;
    ASSERT_EQ(flash.get()->QueryInterface(IID_IOleObject, ole.putVoid()), S_OK);
    ole->SetClientSite(&site);
    RECT client;
    GetClientRect(site.window(), &client);
    ASSERT_EQ(ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, site.window(), &client), S_OK);
    EXPECT_FALSE(site.called("OnInPlaceActivateEx(windowless)"));
    ComPtr<IOleWindow> window;
    ASSERT_EQ(flash.get()->QueryInterface(IID_IOleWindow, window.putVoid()), S_OK);
    HWND own = nullptr;
    ASSERT_EQ(window->GetWindow(&own), S_OK);
    EXPECT_TRUE(IsWindow(own));
    EXPECT_EQ(GetParent(own), site.window());
    EXPECT_TRUE(transcript.contains("activate\tmode=windowed\trect=0,0," + std::to_string(client.right) + "," +
                                    std::to_string(client.bottom)));

    // It paints its own window: the movie's background over the client area.
    ShowWindow(site.window(), SW_SHOWNOACTIVATE);
    putMovie(flash.get(), writeMovie("windowed.swf", "background #00FF00\nframe\nscript stop\n"));
    ASSERT_TRUE(waitFor("stop"));
    // The shape FF00FF is again the complement of the background, here 00FF00.
    const std::string painted = "paint\tvia=window\trect=0,0," + std::to_string(client.right) + "," +
                                std::to_string(client.bottom) + "\tbackground=00FF00\tshape=FF00FF";
    // Painting follows the window's paint message once it is shown, so the line may come late; up
    // to 3 seconds are allowed.
    EXPECT_TRUE(pumpUntil([&] { return transcript.contains(painted); }, 3000))
        << ::testing::PrintToString(transcript.ofKind("paint"));
    ole->Close(OLECLOSE_NOSAVE);
    EXPECT_FALSE(IsWindow(own));
    ole->SetClientSite(nullptr);
}

TEST_F(StandinControl, DrawPaintsOnlyWhereItShould)
{
    ComPtr<IShockwaveFlash> flash = connect();
    flash->put_WMode(bstr(L"Transparent").get());
    putMovie(flash.get(), writeMovie("draw.swf", "background #FFFFFF\nframe\nscript stop\n"));
    ASSERT_TRUE(waitFor("stop"));

    BITMAPINFO bi {};
    // A 40 by 20 bitmap at 32 bits per pixel; the negative height makes it top-down, as pixel()
    // expects.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 40, -20, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    tarn::win::DcHandle dc(CreateCompatibleDC(nullptr));
    tarn::win::BitmapHandle bitmap(CreateDIBSection(dc.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    tarn::win::SelectObjectScope select(dc.get(), bitmap.get());
    // Every pixel starts as 0xABCDEF, so anything Draw leaves alone keeps that colour.
    std::fill_n(static_cast<std::uint32_t*>(bits), 40 * 20, 0x00ABCDEFu);
    ComPtr<IViewObjectEx> view;
    ASSERT_EQ(flash.get()->QueryInterface(IID_IViewObjectEx, view.putVoid()), S_OK);
    RECTL bounds {0, 0, 40, 20};
    // Bounds cover the whole bitmap; in Transparent mode no background is drawn, only the shape.
    ASSERT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc.get(), &bounds, nullptr, nullptr, 0),
              S_OK);
    // GdiFlush makes GDI finish pending drawing before the bits are read directly.
    GdiFlush();
    std::vector<std::uint32_t> pixels(static_cast<std::uint32_t*>(bits), static_cast<std::uint32_t*>(bits) + 800);
    EXPECT_EQ(pixel(pixels, 40, 0, 0), 0xABCDEFu); // untouched
    EXPECT_EQ(pixel(pixels, 40, 39, 19), 0xABCDEFu); // untouched
    // (10, 5) is the quarter point of 40 by 20, inside the shape, while both corners lie outside
    // it.
    EXPECT_EQ(pixel(pixels, 40, 10, 5), 0x000000u); // shape: white's complement
    EXPECT_TRUE(transcript.contains("paint\tvia=draw\trect=0,0,40,20\tbackground=none\tshape=000000"));
}

} // namespace
} // namespace standin_test
