// FlashControl's properties: the IShockwaveFlash getters and putters.
//
// Every put is written to the transcript with the value as given, so that
// tests see what the host set and in which order. Putting Movie or Playing
// also acts (a load, play or stop); a few getters answer from the main
// movie once it is loaded (frames, playing, background).
#include "flash_control.h"

#include "control_internal.h"

namespace tarn::standin {

// Every putter below reports through here, so the transcript gets one "put" entry per call, named
// by the property and carrying the value as text.
void FlashControl::logPut(const char* name, const std::string& value) const
{
    log("put", {{"name", name}, {"value", value}});
}

// Shared by the string putters: the BSTR is kept as a wide string, logged as UTF-8, and the put
// always succeeds.
HRESULT FlashControl::storeText(std::wstring& field, const char* name, BSTR value)
{
    field = wide(value);
    logPut(name, utf8(field));
    return S_OK;
}
// Any nonzero VARIANT_BOOL is stored as VARIANT_TRUE, so a host passing 1 instead of -1 still
// reads back the canonical true; the log shows the value as given.
HRESULT FlashControl::storeFlag(VARIANT_BOOL& field, const char* name, VARIANT_BOOL value)
{
    field = value ? VARIANT_TRUE : VARIANT_FALSE;
    logPut(name, boolText(value));
    return S_OK;
}

HRESULT FlashControl::get_ReadyState(long* state)
{
    return give(state, readyState_);
}
// Answers from the main movie (layer 0) only once it is loaded; before that, or with no layer 0,
// the count is 0.
HRESULT FlashControl::get_TotalFrames(long* frames)
{
    Layer* l = findLayer(0);
    return give(frames, l && l->loaded ? long(l->movie.header.frameCount) : 0L);
}
// With a loaded main movie, the layer's own playing state wins; otherwise the last value put to
// Playing is returned, so a put made before the load reads back unchanged.
HRESULT FlashControl::get_Playing(VARIANT_BOOL* playing)
{
    Layer* l = findLayer(0);
    return give(playing, l && l->loaded ? (l->playing ? VARIANT_TRUE : VARIANT_FALSE) : playing_);
}
// The flag is stored and logged before acting. Then Play or StopPlay is called explicitly on this
// class, and its HRESULT is what the host sees.
HRESULT FlashControl::put_Playing(VARIANT_BOOL playing)
{
    playing_ = playing ? VARIANT_TRUE : VARIANT_FALSE;
    logPut("Playing", boolText(playing));
    return playing ? FlashControl::Play() : FlashControl::StopPlay();
}
HRESULT FlashControl::get_Quality(int* quality)
{
    return give(quality, quality_);
}
HRESULT FlashControl::put_Quality(int quality)
{
    quality_ = quality;
    logPut("Quality", std::to_string(quality));
    return S_OK;
}
HRESULT FlashControl::get_ScaleMode(int* mode)
{
    return give(mode, scaleMode_);
}
HRESULT FlashControl::put_ScaleMode(int mode)
{
    scaleMode_ = mode;
    logPut("ScaleMode", std::to_string(mode));
    return S_OK;
}
HRESULT FlashControl::get_AlignMode(int* mode)
{
    return give(mode, alignMode_);
}
HRESULT FlashControl::put_AlignMode(int mode)
{
    alignMode_ = mode;
    logPut("AlignMode", std::to_string(mode));
    return S_OK;
}
// -1 acts as "not set": the main movie's own background colour is returned when that movie is
// loaded and has one, and otherwise -1 itself comes back. Any other value the host put wins.
HRESULT FlashControl::get_BackgroundColor(long* color)
{
    if (!color)
        return E_POINTER;
    *color = backgroundColor_;
    if (backgroundColor_ == -1) {
        Layer* l = findLayer(0);
        if (l && l->loaded && l->movie.backgroundColor)
            *color = long(*l->movie.backgroundColor);
    }
    return S_OK;
}
// -1 is logged as is and any other value as six hex digits; invalidate follows so the new colour
// gets painted.
HRESULT FlashControl::put_BackgroundColor(long color)
{
    backgroundColor_ = color;
    logPut("BackgroundColor", color == -1 ? "-1" : hex6(std::uint32_t(color)));
    invalidate();
    return S_OK;
}
HRESULT FlashControl::get_Loop(VARIANT_BOOL* loop)
{
    return give(loop, loop_);
}
HRESULT FlashControl::put_Loop(VARIANT_BOOL loop)
{
    return storeFlag(loop_, "Loop", loop);
}
HRESULT FlashControl::get_Movie(BSTR* url)
{
    return putBstr(url, movie_);
}
// Sets the main movie URL and asks layer 0 to load it. The HRESULT is S_OK whatever the load
// request does.
HRESULT FlashControl::put_Movie(BSTR url)
{
    movie_ = wide(url);
    logPut("Movie", utf8(movie_));
    requestLoad(0, movie_);
    return S_OK;
}
// -1 means no loaded main movie; otherwise the layer's frame index is returned as stored, while
// the script's logs add one to it for display.
HRESULT FlashControl::get_FrameNum(long* frame)
{
    Layer* l = findLayer(0);
    return give(frame, l && l->loaded ? long(l->frame) : -1L);
}
// Behaves exactly like GotoFrame, HRESULT included; no "put" entry is written here.
HRESULT FlashControl::put_FrameNum(long frame)
{
    return FlashControl::GotoFrame(frame);
}

HRESULT FlashControl::get_WMode(BSTR* mode)
{
    return putBstr(mode, wmode_);
}
// Unlike the other putters, this also writes a "com" entry naming the member, ahead of the usual
// "put" entry.
HRESULT FlashControl::put_WMode(BSTR mode)
{
    log("com", {{"member", "put_WMode"}});
    wmode_ = wide(mode);
    logPut("WMode", utf8(wmode_));
    invalidate();
    return S_OK;
}
HRESULT FlashControl::get_SAlign(BSTR* align)
{
    return putBstr(align, salign_);
}
HRESULT FlashControl::put_SAlign(BSTR align)
{
    return storeText(salign_, "SAlign", align);
}
HRESULT FlashControl::get_Menu(VARIANT_BOOL* menu)
{
    return give(menu, menu_);
}
HRESULT FlashControl::put_Menu(VARIANT_BOOL menu)
{
    return storeFlag(menu_, "Menu", menu);
}
HRESULT FlashControl::get_Base(BSTR* base)
{
    return putBstr(base, base_);
}
HRESULT FlashControl::put_Base(BSTR base)
{
    return storeText(base_, "Base", base);
}
HRESULT FlashControl::get_Scale(BSTR* scale)
{
    return putBstr(scale, scale_);
}
HRESULT FlashControl::put_Scale(BSTR scale)
{
    return storeText(scale_, "Scale", scale);
}
HRESULT FlashControl::get_DeviceFont(VARIANT_BOOL* on)
{
    return give(on, deviceFont_);
}
HRESULT FlashControl::put_DeviceFont(VARIANT_BOOL on)
{
    return storeFlag(deviceFont_, "DeviceFont", on);
}
HRESULT FlashControl::get_EmbedMovie(VARIANT_BOOL* on)
{
    return give(on, embedMovie_);
}
HRESULT FlashControl::put_EmbedMovie(VARIANT_BOOL on)
{
    return storeFlag(embedMovie_, "EmbedMovie", on);
}
HRESULT FlashControl::get_BGColor(BSTR* color)
{
    return putBstr(color, bgcolor_);
}
HRESULT FlashControl::put_BGColor(BSTR color)
{
    return storeText(bgcolor_, "BGColor", color);
}
HRESULT FlashControl::get_Quality2(BSTR* quality)
{
    return putBstr(quality, quality2_);
}
HRESULT FlashControl::put_Quality2(BSTR quality)
{
    return storeText(quality2_, "Quality2", quality);
}
HRESULT FlashControl::get_SWRemote(BSTR* value)
{
    return putBstr(value, swremote_);
}
HRESULT FlashControl::put_SWRemote(BSTR value)
{
    return storeText(swremote_, "SWRemote", value);
}
HRESULT FlashControl::get_FlashVars(BSTR* value)
{
    return putBstr(value, flashVars_);
}
HRESULT FlashControl::put_FlashVars(BSTR value)
{
    return storeText(flashVars_, "FlashVars", value);
}
HRESULT FlashControl::get_AllowScriptAccess(BSTR* value)
{
    return putBstr(value, allowScriptAccess_);
}
HRESULT FlashControl::put_AllowScriptAccess(BSTR value)
{
    return storeText(allowScriptAccess_, "AllowScriptAccess", value);
}
HRESULT FlashControl::get_MovieData(BSTR* value)
{
    return putBstr(value, movieData_);
}
HRESULT FlashControl::put_MovieData(BSTR value)
{
    return storeText(movieData_, "MovieData", value);
}
// Hands out a new reference to the stored object, or null if none is stored; the caller owns it.
HRESULT FlashControl::get_InlineData(IUnknown** data)
{
    if (!data)
        return E_POINTER;
    *data = win::ComPtr<IUnknown>(inlineData_).detach();
    return S_OK;
}
// Keeps its own reference to the object; the log records only whether one was given.
HRESULT FlashControl::put_InlineData(IUnknown* data)
{
    inlineData_ = win::ComPtr<IUnknown>::share(data);
    logPut("InlineData", data ? "object" : "null");
    return S_OK;
}
HRESULT FlashControl::get_SeamlessTabbing(VARIANT_BOOL* on)
{
    return give(on, seamlessTabbing_);
}
HRESULT FlashControl::put_SeamlessTabbing(VARIANT_BOOL on)
{
    return storeFlag(seamlessTabbing_, "SeamlessTabbing", on);
}
// Only logged; no state changes.
HRESULT FlashControl::EnforceLocalSecurity()
{
    log("enforce-local-security");
    return S_OK;
}
HRESULT FlashControl::get_Profile(VARIANT_BOOL* on)
{
    return give(on, profile_);
}
HRESULT FlashControl::put_Profile(VARIANT_BOOL on)
{
    return storeFlag(profile_, "Profile", on);
}
HRESULT FlashControl::get_ProfileAddress(BSTR* address)
{
    return putBstr(address, profileAddress_);
}
HRESULT FlashControl::put_ProfileAddress(BSTR address)
{
    return storeText(profileAddress_, "ProfileAddress", address);
}
HRESULT FlashControl::get_ProfilePort(long* port)
{
    return give(port, profilePort_);
}
HRESULT FlashControl::put_ProfilePort(long port)
{
    profilePort_ = port;
    logPut("ProfilePort", std::to_string(port));
    return S_OK;
}
HRESULT FlashControl::get_V5Property(BSTR* value)
{
    return putBstr(value, v5Property_);
}
HRESULT FlashControl::put_V5Property(BSTR value)
{
    return storeText(v5Property_, "V5Property", value);
}

// The major version sits in the high 16 bits with zeros below, so major 9 gives 589824.
HRESULT FlashControl::FlashVersion(long* version)
{
    return give(version, long(major_) << 16);
}
} // namespace tarn::standin
