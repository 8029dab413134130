// FlashControl's playback: the timeline operations the host calls (play,
// stop, go to a frame or label, call a frame's script, movie-clip
// properties and variables) and the frame loop that the timer drives.
//
// Entering a frame queues its commands and runs them at once, up to a wait;
// the timer resumes a wait and advances playing layers at their frame rate.
// A command may reload the layer it runs in, so the loops look the layer up
// again (by its ticket) after every command.
#include "flash_control.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "control_internal.h"

namespace tarn::standin {

// ---------------------------------------------------------------------------
// IShockwaveFlash: timeline operations. Targets other than the main timeline
// ("" or "/") name nothing in a stand-in movie.

namespace {
bool isRoot(BSTR target)
{
    std::wstring t = wide(target);
    return t.empty() || t == L"/" || t == L"_root" || t == L"_level0";
}
} // namespace

HRESULT FlashControl::SetZoomRect(long left, long top, long right, long bottom)
{
    log("zoom-rect", {{"rect", rectText(RECT {left, top, right, bottom})}});
    return S_OK;
}
HRESULT FlashControl::Zoom(int factor)
{
    log("zoom", {{"factor", std::to_string(factor)}});
    return S_OK;
}
HRESULT FlashControl::Pan(long x, long y, int mode)
{
    log("pan", {{"x", std::to_string(x)}, {"y", std::to_string(y)}, {"mode", std::to_string(mode)}});
    return S_OK;
}
HRESULT FlashControl::Play()
{
    if (Layer* l = findLayer(0); l && l->loaded) {
        l->playing = true;
        updateTimer();
    }
    log("play");
    return S_OK;
}
HRESULT FlashControl::Stop()
{
    if (Layer* l = findLayer(0)) {
        l->playing = false;
        l->gotoFrame = -1;
    }
    updateTimer();
    log("stop-play");
    return S_OK;
}
HRESULT FlashControl::StopPlay()
{
    return FlashControl::Stop();
}
HRESULT FlashControl::Back()
{
    Layer* l = findLayer(0);
    if (l && l->loaded && l->frame > 0)
        enterFrame(0, l->frame - 1);
    return S_OK;
}
HRESULT FlashControl::Forward()
{
    Layer* l = findLayer(0);
    if (l && l->loaded && l->frame + 1 < int(l->frameScripts.size()))
        enterFrame(0, l->frame + 1);
    return S_OK;
}
HRESULT FlashControl::Rewind()
{
    Layer* l = findLayer(0);
    if (l && l->loaded) {
        l->playing = false;
        enterFrame(0, 0);
    }
    return S_OK;
}
HRESULT FlashControl::GotoFrame(long frame)
{
    Layer* l = findLayer(0);
    log("goto-frame", {{"frame", std::to_string(frame)}});
    if (!l || !l->loaded || frame < 0 || frame >= long(l->frameScripts.size()))
        return S_OK;
    l->playing = false;
    enterFrame(0, int(frame));
    return S_OK;
}
HRESULT FlashControl::CurrentFrame(long* frame)
{
    return FlashControl::get_FrameNum(frame);
}
HRESULT FlashControl::IsPlaying(VARIANT_BOOL* playing)
{
    return FlashControl::get_Playing(playing);
}
HRESULT FlashControl::PercentLoaded(long* percent)
{
    Layer* l = findLayer(0);
    long p = 0;
    if (l && l->loaded)
        p = 100;
    else if (l && l->expected)
        p = long(std::min<std::uint64_t>(100, l->data.size() * 100ull / l->expected));
    return give(percent, p);
}
HRESULT FlashControl::FrameLoaded(long frame, VARIANT_BOOL* loaded)
{
    Layer* l = findLayer(0);
    return give(loaded,
                l && l->loaded && frame >= 0 && frame < long(l->frameScripts.size()) ? VARIANT_TRUE : VARIANT_FALSE);
}
HRESULT FlashControl::TGotoFrame(BSTR target, long frame)
{
    if (!isRoot(target))
        return S_OK;
    return FlashControl::GotoFrame(frame);
}
HRESULT FlashControl::TGotoLabel(BSTR target, BSTR label)
{
    log("goto-label", {{"target", utf8(target)}, {"label", utf8(label)}});
    Layer* l = findLayer(0);
    if (!isRoot(target) || !l || !l->loaded)
        return S_OK;
    std::string name = utf8(label);
    for (std::size_t i = 0; i < l->movie.frames.size(); ++i) {
        if (l->movie.frames[i].label == name) {
            l->playing = false;
            enterFrame(0, int(i));
            break;
        }
    }
    return S_OK;
}
HRESULT FlashControl::TCurrentFrame(BSTR target, long* frame)
{
    if (!frame)
        return E_POINTER;
    *frame = -1;
    if (!isRoot(target))
        return S_OK;
    return FlashControl::get_FrameNum(frame);
}
HRESULT FlashControl::TCurrentLabel(BSTR target, BSTR* label)
{
    Layer* l = findLayer(0);
    std::string text;
    if (isRoot(target) && l && l->loaded) {
        for (int i = l->frame; i >= 0 && text.empty(); --i)
            if (i < int(l->movie.frames.size()))
                text = l->movie.frames[i].label;
    }
    return putBstr(label, wide(text));
}
HRESULT FlashControl::TPlay(BSTR target)
{
    return isRoot(target) ? FlashControl::Play() : S_OK;
}
HRESULT FlashControl::TStopPlay(BSTR target)
{
    return isRoot(target) ? FlashControl::Stop() : S_OK;
}
HRESULT FlashControl::TCallFrame(BSTR target, int frame)
{
    log("call-frame", {{"target", utf8(target)}, {"frame", std::to_string(frame)}});
    Layer* l = findLayer(0);
    if (!isRoot(target) || !l || !l->loaded || frame < 0 || frame >= int(l->frameScripts.size()))
        return S_OK;
    for (const Command& c : l->frameScripts[std::size_t(frame)])
        l->pending.push_back(c);
    runPending(0);
    return S_OK;
}
HRESULT FlashControl::TCallLabel(BSTR target, BSTR label)
{
    log("call-label", {{"target", utf8(target)}, {"label", utf8(label)}});
    Layer* l = findLayer(0);
    if (!isRoot(target) || !l || !l->loaded)
        return S_OK;
    std::string name = utf8(label);
    for (std::size_t i = 0; i < l->movie.frames.size() && i < l->frameScripts.size(); ++i) {
        if (l->movie.frames[i].label == name) {
            for (const Command& c : l->frameScripts[i])
                l->pending.push_back(c);
            runPending(0);
            break;
        }
    }
    return S_OK;
}

// Properties of movie clips by number (x, y, ... as in the player): kept per
// target and number, so that what is set reads back.
HRESULT FlashControl::TSetProperty(BSTR target, int property, BSTR value)
{
    variables_[utf8(target) + "#" + std::to_string(property)] = utf8(value);
    log("set-property", {{"target", utf8(target)}, {"property", std::to_string(property)}, {"value", utf8(value)}});
    return S_OK;
}
HRESULT FlashControl::TGetProperty(BSTR target, int property, BSTR* value)
{
    auto it = variables_.find(utf8(target) + "#" + std::to_string(property));
    return putBstr(value, it == variables_.end() ? std::wstring() : wide(it->second));
}
HRESULT FlashControl::TSetPropertyNum(BSTR target, int property, double value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    variables_[utf8(target) + "#" + std::to_string(property)] = buf;
    log("set-property", {{"target", utf8(target)}, {"property", std::to_string(property)}, {"value", buf}});
    return S_OK;
}
HRESULT FlashControl::TGetPropertyNum(BSTR target, int property, double* value)
{
    if (!value)
        return E_POINTER;
    auto it = variables_.find(utf8(target) + "#" + std::to_string(property));
    *value = it == variables_.end() ? 0.0 : std::atof(it->second.c_str());
    return S_OK;
}
HRESULT FlashControl::TGetPropertyAsNumber(BSTR target, int property, double* value)
{
    return FlashControl::TGetPropertyNum(target, property, value);
}

HRESULT FlashControl::SetVariable(BSTR name, BSTR value)
{
    std::string n = utf8(name), v = utf8(value);
    variables_[n] = v;
    log("set-variable", {{"name", n}, {"value", v}});
    // A variable being waited for resumes its script after this call returns.
    for (auto& [index, layer] : layers_) {
        if (layer.wait == Layer::Wait::Variable && layer.waitVariable == n) {
            layer.wait = Layer::Wait::None;
            if (messageWindow_)
                PostMessageA(messageWindow_.get(), kRunMessage, WPARAM(index), 0);
        }
    }
    auto watch = watches_.find(n);
    if (watch != watches_.end()) {
        log("watch-fired", {{"name", n}, {"value", v}});
        if (std::shared_ptr<Command> handler = watch->second)
            execute(0, *handler);
    }
    return S_OK;
}
HRESULT FlashControl::GetVariable(BSTR name, BSTR* value)
{
    if (!value)
        return E_POINTER;
    std::string n = utf8(name);
    log("get-variable", {{"name", n}});
    auto it = variables_.find(n);
    if (it == variables_.end()) {
        *value = nullptr;
        return S_OK;
    }
    return putBstr(value, wide(it->second));
}
// ---------------------------------------------------------------------------
// Playing

DWORD FlashControl::frameInterval(const Layer& layer) const
{
    double fps = layer.movie.header.framesPerSecond();
    if (fps < 1)
        fps = 1;
    if (fps > 120)
        fps = 120;
    return DWORD(1000.0 / fps);
}

void FlashControl::enterFrame(int index, int frame)
{
    Layer* layer = findLayer(index);
    if (!layer || !layer->loaded || frame < 0 || frame >= int(layer->frameScripts.size()))
        return;
    layer->frame = frame;
    layer->nextFrameAt = GetTickCount() + frameInterval(*layer);
    for (const Command& c : layer->frameScripts[std::size_t(frame)])
        layer->pending.push_back(c);
    runPending(index);
}

void FlashControl::runPending(int index)
{
    Layer* layer = findLayer(index);
    if (!layer || layer->running)
        return;
    const unsigned ticket = layer->ticket;
    layer->running = true;
    while (!layer->pending.empty() && layer->wait == Layer::Wait::None && !closed_) {
        Command c = layer->pending.front();
        layer->pending.pop_front();
        execute(index, c);
        layer = findLayer(index);
        if (!layer || layer->ticket != ticket)
            return; // reloaded from inside the command
    }
    layer->running = false;
    updateTimer();
}

void FlashControl::tick()
{
    const DWORD now = GetTickCount();
    for (auto it = layers_.begin(); it != layers_.end(); ++it) {
        const int index = it->first;
        Layer* layer = &it->second;
        if (!layer->loaded || layer->running)
            continue;
        bool due = LONG(now - layer->nextFrameAt) >= 0;
        switch (layer->wait) {
        case Layer::Wait::Frames:
            if (due) {
                layer->nextFrameAt = now + frameInterval(*layer);
                if (--layer->waitFrames <= 0) {
                    layer->wait = Layer::Wait::None;
                    runPending(index);
                }
            }
            continue;
        case Layer::Wait::Ms:
            if (LONG(now - layer->waitUntil) >= 0) {
                layer->wait = Layer::Wait::None;
                runPending(index);
            }
            continue;
        case Layer::Wait::Variable:
            continue;
        case Layer::Wait::None:
            break;
        }
        if (!layer->pending.empty()) {
            runPending(index);
            continue;
        }
        // A jump takes effect at the next frame, like any frame change, so a
        // frame that jumps to itself repeats at the frame rate.
        if (layer->gotoFrame >= 0 && due) {
            int target = layer->gotoFrame;
            layer->gotoFrame = -1;
            enterFrame(index, target);
            break;
        }
        if (!layer->playing || !due)
            continue;
        int next = layer->frame + 1;
        if (next >= int(layer->frameScripts.size())) {
            if (!loop_ || layer->frameScripts.size() < 2) {
                layer->playing = false;
                continue;
            }
            next = 0;
        }
        enterFrame(index, next);
        // enterFrame may have run a script that reloaded layers; start over
        // at the next timer tick rather than walk a changed map.
        break;
    }
    updateTimer();
}

void FlashControl::updateTimer()
{
    bool needed = false;
    for (const auto& [index, layer] : layers_) {
        if (!layer.loaded)
            continue;
        if (layer.wait == Layer::Wait::Frames || layer.wait == Layer::Wait::Ms || !layer.pending.empty() ||
            layer.playing || layer.gotoFrame >= 0)
            needed = true;
    }
    if (!messageWindow_ || needed == timerRunning_)
        return;
    if (needed)
        SetTimer(messageWindow_.get(), kTickTimer, kTickMs, nullptr);
    else
        KillTimer(messageWindow_.get(), kTickTimer);
    timerRunning_ = needed;
}

} // namespace tarn::standin
