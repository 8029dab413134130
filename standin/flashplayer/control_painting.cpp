// FlashControl's painting: the picture that identifies the loaded movie, the
// ways it reaches the screen (the own window, the windowless site's DC, a
// DC given to IViewObject::Draw), and the rest of the view object.
//
// The picture is made of flat colours and unsmoothed text only, so that a
// test can tell each pixel as the control's or the host's; every paint is
// written to the transcript with the way it came.
#include "flash_control.h"

#include <cwchar>

#include "control_internal.h"

namespace tarn::standin {

// ---------------------------------------------------------------------------
// Painting

bool FlashControl::transparentMode() const
{
    return equalsNoCase(wmode_, L"transparent");
}

COLORREF FlashControl::backgroundColour(bool& known) const
{
    std::uint32_t rgb = 0xFFFFFF;
    known = false;
    auto it = layers_.find(0);
    if (backgroundColor_ != -1) {
        rgb = std::uint32_t(backgroundColor_);
        known = true;
    } else if (it != layers_.end() && it->second.loaded && it->second.movie.backgroundColor) {
        rgb = *it->second.movie.backgroundColor;
        known = true;
    }
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Text on the picture: a 12-pixel Tahoma without anti-aliasing, in one colour
// with no background, put back as it was when the scope ends.
class PictureText {
public:
    PictureText(HDC dc, COLORREF colour)
        : dc_(dc)
        , font_(makeFont())
        , select_(dc, font_.get())
        , mode_(SetBkMode(dc, TRANSPARENT))
        , colour_(SetTextColor(dc, colour))
    {
    }
    ~PictureText()
    {
        SetTextColor(dc_, colour_);
        SetBkMode(dc_, mode_);
    }
    PictureText(const PictureText&) = delete;
    PictureText& operator=(const PictureText&) = delete;

private:
    static HFONT makeFont()
    {
        LOGFONTW lf {};
        lf.lfHeight = -12;
        lf.lfQuality = NONANTIALIASED_QUALITY;
        wcscpy(lf.lfFaceName, L"Tahoma");
        return CreateFontIndirectW(&lf);
    }
    HDC dc_;
    win::GdiObject font_;
    win::SelectObjectScope select_;
    int mode_;
    COLORREF colour_;
};

// The picture: the background colour over the bounds (none in transparent
// mode), then, once a movie is loaded, a rectangle over the middle half in
// the background's complement with the movie's file name on it in the
// background colour (when the rectangle is at least 60 x 20). Nothing else is
// touched, and text is drawn without anti-aliasing so that every pixel is
// either the control's or not.
void FlashControl::paint(HDC dc, const RECT& r, const char* via)
{
    bool known = false;
    COLORREF bg = backgroundColour(known);
    const bool transparent = transparentMode();
    if (!transparent) {
        win::GdiObject brush(CreateSolidBrush(bg));
        FillRect(dc, &r, static_cast<HBRUSH>(brush.get()));
    }
    auto it = layers_.find(0);
    const bool loaded = it != layers_.end() && it->second.loaded;
    std::uint32_t rgb = (GetRValue(bg) << 16) | (GetGValue(bg) << 8) | GetBValue(bg);
    std::uint32_t shapeRgb = rgb ^ 0xFFFFFF;
    if (loaded) {
        const long w = r.right - r.left, h = r.bottom - r.top;
        RECT shape {r.left + w / 4, r.top + h / 4, r.right - w / 4, r.bottom - h / 4};
        COLORREF shapeColour = RGB((shapeRgb >> 16) & 0xFF, (shapeRgb >> 8) & 0xFF, shapeRgb & 0xFF);
        win::GdiObject brush(CreateSolidBrush(shapeColour));
        FillRect(dc, &shape, static_cast<HBRUSH>(brush.get()));
        // The name only where it fits, so that small pictures stay plain.
        if (shape.right - shape.left >= 60 && shape.bottom - shape.top >= 20) {
            std::wstring name = it->second.url;
            std::size_t cut = name.find_last_of(L"\\/");
            if (cut != std::wstring::npos)
                name.erase(0, cut + 1);
            PictureText text(dc, bg);
            int saved = SaveDC(dc);
            IntersectClipRect(dc, shape.left, shape.top, shape.right, shape.bottom);
            DrawTextW(dc, name.c_str(), int(name.size()), &shape, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            RestoreDC(dc, saved);
        }
    }
    // Lines the movie showed, top left in the shape's colour.
    if (!shownLines_.empty() && r.right - r.left >= 120) {
        PictureText text(dc, RGB((shapeRgb >> 16) & 0xFF, (shapeRgb >> 8) & 0xFF, shapeRgb & 0xFF));
        RECT line {r.left + 8, r.top + 6, r.right - 8, r.top + 22};
        for (const std::string& shownLine : shownLines_) {
            const std::wstring shown = wide(shownLine);
            DrawTextW(dc, shown.c_str(), int(shown.size()), &line,
                      DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
            OffsetRect(&line, 0, 16);
        }
    }
    log("paint", {{"via", via},
                  {"rect", rectText(r)},
                  {"background", transparent ? "none" : hex6(rgb)},
                  {"shape", loaded ? hex6(shapeRgb) : "none"}});
}

void FlashControl::invalidate()
{
    if (!inPlaceActive_)
        return;
    if (windowless_ && windowlessSite_)
        windowlessSite_->InvalidateRect(nullptr, FALSE);
    else if (window_)
        InvalidateRect(window_.get(), nullptr, FALSE);
}

void FlashControl::redrawThroughSite()
{
    if (!inPlaceActive_) {
        log("redraw-skipped", {{"reason", "not active"}});
        return;
    }
    if (!windowless_ || !windowlessSite_) {
        if (window_) {
            win::WindowDc dc(window_.get());
            RECT r;
            GetClientRect(window_.get(), &r);
            if (dc)
                paint(dc.get(), r, "window-dc");
        }
        return;
    }
    HDC dc = nullptr;
    HRESULT hr = windowlessSite_->GetDC(nullptr, transparentMode() ? 0 : OLEDC_PAINTBKGND, &dc);
    if (FAILED(hr) || !dc) {
        log("redraw-skipped", {{"reason", "GetDC failed with " + hrText(hr)}});
        return;
    }
    paint(dc, position_, "site-dc");
    windowlessSite_->ReleaseDC(dc);
}

// ---------------------------------------------------------------------------
// IViewObjectEx

HRESULT FlashControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC drawDc, LPCRECTL bounds, LPCRECTL,
                           WINBOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR)
{
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!drawDc)
        return E_INVALIDARG;
    RECT r = position_;
    if (bounds)
        r = RECT {bounds->left, bounds->top, bounds->right, bounds->bottom};
    else if (!windowless_)
        return E_INVALIDARG;
    paint(drawDc, r, "draw");
    return S_OK;
}
HRESULT FlashControl::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors)
{
    if (colors)
        *colors = nullptr;
    return S_FALSE;
}
HRESULT FlashControl::Freeze(DWORD, LONG, void*, DWORD*)
{
    return E_NOTIMPL;
}
HRESULT FlashControl::Unfreeze(DWORD)
{
    return E_NOTIMPL;
}
HRESULT FlashControl::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink)
{
    log("com", {{"member", "SetAdvise"}, {"sink", sink ? "set" : "null"}});
    viewAspects_ = aspects;
    viewFlags_ = flags;
    viewSink_ = win::ComPtr<IAdviseSink>::share(sink);
    return S_OK;
}
HRESULT FlashControl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink)
{
    if (aspects)
        *aspects = viewAspects_;
    if (flags)
        *flags = viewFlags_;
    if (sink)
        *sink = win::ComPtr<IAdviseSink>(viewSink_).detach();
    return S_OK;
}
HRESULT FlashControl::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size)
{
    return GetExtent(aspect, size);
}
HRESULT FlashControl::GetRect(DWORD aspect, LPRECTL rect)
{
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!rect)
        return E_POINTER;
    *rect = RECTL {position_.left, position_.top, position_.right, position_.bottom};
    return S_OK;
}
HRESULT FlashControl::GetViewStatus(DWORD* status)
{
    if (!status)
        return E_POINTER;
    *status = transparentMode() ? 0 : VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;
    return S_OK;
}
HRESULT FlashControl::QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT point, LONG, DWORD* result)
{
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!bounds || !result)
        return E_POINTER;
    *result = PtInRect(bounds, point) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
}
HRESULT FlashControl::QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT rect, LONG, DWORD* result)
{
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!bounds || !rect || !result)
        return E_POINTER;
    RECT overlap;
    *result = IntersectRect(&overlap, bounds, rect) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
}
HRESULT FlashControl::GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO*, LPSIZEL)
{
    return E_NOTIMPL;
}

} // namespace tarn::standin
