// FlashControl's loading: movies into layers, from files or through URL
// monikers, and what the control learns of them (header, frames, scripts).
//
// A load starts after the call that asked for it returns (a message posted
// to the control's message-only window), and only the last request per layer
// is served. URLs and the paths the host serves from memory go through a URL
// moniker, as the real control's do; other paths are read with CreateFileA.
// Every load bumps its layer's ticket, so that data from a replaced load is
// dropped.
#include "flash_control.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>

#include "base/win32/code_page.h"
#include "base/win32/wide.h"
#include "control_internal.h"
#include "movie_download.h"
#include "player/memory_path.h"

namespace tarn::standin {
namespace {

// A URL has a scheme of two or more letters; "C:\x" is a path.
bool isUrl(const std::wstring& s)
{
    std::size_t colon = s.find(L':');
    if (colon == std::wstring::npos || colon < 2)
        return false;
    for (std::size_t i = 0; i < colon; ++i)
        if (!iswalnum(s[i]) && s[i] != L'+' && s[i] != L'-' && s[i] != L'.')
            return false;
    return true;
}
bool isAbsolutePath(const std::wstring& s)
{
    return (s.size() >= 2 && s[1] == L':') || s.starts_with(L"\\") || s.starts_with(L"/");
}

// Paths under which the host serves movies from memory; they go through URL
// monikers like any URL, never through the file system.
bool isMemoryPath(const std::wstring& s)
{
    return player::parseMemoryPath(win::fromWide(s.c_str(), s.size())).has_value();
}

} // namespace

HRESULT FlashControl::LoadMovie(int layer, BSTR url)
{
    log("load-movie", {{"layer", std::to_string(layer)}, {"url", utf8(url)}});
    if (layer < 0)
        return E_INVALIDARG;
    if (layer == 0)
        movie_ = wide(url);
    requestLoad(layer, wide(url));
    return S_OK;
}

FlashControl::Layer* FlashControl::findLayer(int layer)
{
    auto it = layers_.find(layer);
    return it == layers_.end() ? nullptr : &it->second;
}

void FlashControl::requestLoad(int layer, const std::wstring& url)
{
    queuedLoads_.push_back({layer, url});
    if (messageWindow_)
        PostMessageA(messageWindow_.get(), kLoadMessage, 0, 0);
}

// Only the last request per layer is served; the host's habit of setting a
// placeholder URL right before the real one costs nothing.
void FlashControl::startQueuedLoads()
{
    std::vector<LoadRequest> queue;
    queue.swap(queuedLoads_);
    for (std::size_t i = 0; i < queue.size(); ++i) {
        bool superseded = false;
        for (std::size_t j = i + 1; j < queue.size(); ++j)
            superseded |= queue[j].layer == queue[i].layer;
        if (superseded) {
            log("load-superseded", {{"layer", std::to_string(queue[i].layer)}, {"url", utf8(queue[i].url)}});
            continue;
        }
        startLoad(queue[i].layer, queue[i].url);
    }
}

std::wstring FlashControl::resolveUrl(const std::wstring& url) const
{
    if (url.empty() || isUrl(url) || isAbsolutePath(url))
        return url;
    // Relative: against the main movie's location, else against Base.
    std::wstring base;
    auto it = layers_.find(0);
    if (it != layers_.end() && !it->second.url.empty()) {
        base = it->second.url;
        std::size_t cut = base.find_last_of(L"\\/");
        base = cut == std::wstring::npos ? std::wstring() : base.substr(0, cut + 1);
    } else if (!base_.empty()) {
        base = base_;
        if (base.back() != L'\\' && base.back() != L'/')
            base += isUrl(base) ? L'/' : L'\\';
    }
    if (base.empty())
        return url;
    std::wstring joined = base + url;
    if (!isUrl(joined))
        std::replace(joined.begin(), joined.end(), L'/', L'\\');
    return joined;
}

void FlashControl::startLoad(int index, const std::wstring& requested)
{
    Layer& layer = layers_[index];
    if (layer.download)
        layer.download->detach();
    unsigned ticket = layer.ticket + 1;
    layer = Layer {};
    layer.ticket = ticket;
    updateTimer();
    if (requested.empty()) {
        log("unload", {{"layer", std::to_string(index)}});
        if (index == 0)
            invalidate();
        return;
    }
    layer.url = resolveUrl(requested);
    layer.loading = true;
    const bool viaMoniker = isUrl(layer.url) || isMemoryPath(layer.url);
    log("load", {{"layer", std::to_string(index)}, {"url", utf8(layer.url)}, {"via", viaMoniker ? "moniker" : "file"}});
    if (index == 0)
        setReadyState(0);

    if (!viaMoniker) {
        // The control opens files through the narrow API, in the system code page.
        const std::string path = win::toAnsi(layer.url);
        win::FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            loadFailed(index, "cannot open the file (error " + std::to_string(GetLastError()) + ")");
            return;
        }
        std::vector<std::uint8_t> buffer(65536);
        for (;;) {
            DWORD read = 0;
            if (!ReadFile(file.get(), buffer.data(), DWORD(buffer.size()), &read, nullptr)) {
                loadFailed(index, "cannot read the file");
                return;
            }
            if (read == 0)
                break;
            downloadData(index, ticket, buffer.data(), read);
            Layer* l = findLayer(index);
            if (!l || l->ticket != ticket)
                return; // replaced from inside an event
        }
        downloadDone(index, ticket, S_OK);
        return;
    }

    auto download = win::ComPtr<MovieDownload>::adopt(new MovieDownload(this, index, ticket));
    layer.download = download;
    win::ComPtr<IMoniker> moniker;
    HRESULT hr = CreateURLMoniker(nullptr, layer.url.c_str(), moniker.put());
    if (FAILED(hr)) {
        loadFailed(index, "CreateURLMoniker failed with " + hrText(hr));
        return;
    }
    win::ComPtr<IBindCtx> context;
    hr = CreateAsyncBindCtx(0, download.get(), nullptr, context.put());
    if (FAILED(hr)) {
        loadFailed(index, "CreateAsyncBindCtx failed with " + hrText(hr));
        return;
    }
    win::ComPtr<IStream> stream;
    hr = moniker->BindToStorage(context.get(), nullptr, IID_IStream, stream.putVoid());
    if (download->finished())
        return; // delivered while binding
    if (hr == S_OK && stream) {
        download->readAll(stream.get());
        download->finish(S_OK);
    } else if (FAILED(hr)) {
        download->finish(hr);
    }
    // MK_S_ASYNCHRONOUS: the callback reports later.
}

void FlashControl::downloadData(int index, unsigned ticket, const std::uint8_t* data, std::size_t size)
{
    Layer* layer = findLayer(index);
    if (!layer || layer->ticket != ticket || !layer->loading)
        return;
    layer->data.insert(layer->data.end(), data, data + size);
    if (!layer->expected && layer->data.size() >= 8) {
        swf::Header h;
        std::string error;
        if (swf::readSignature(layer->data.data(), layer->data.size(), h, error))
            layer->expected = h.fileLength;
    }
    reportProgress(*layer);
}

// Progress is the share of the declared length that arrived (compressed
// files arrive shorter than they declare, so it reaches 100 only at the end).
void FlashControl::reportProgress(Layer& layer)
{
    if (&layer != findLayer(0) || !layer.expected)
        return;
    long percent = long(std::min<std::uint64_t>(99, layer.data.size() * 100ull / layer.expected));
    fireProgress(percent);
}

void FlashControl::downloadDone(int index, unsigned ticket, HRESULT result)
{
    Layer* layer = findLayer(index);
    if (!layer || layer->ticket != ticket || !layer->loading)
        return;
    layer->loading = false;
    if (layer->download)
        layer->download->detach();
    layer->download.reset();
    if (FAILED(result)) {
        loadFailed(index, "the binding failed with " + hrText(result));
        return;
    }
    finishLoad(index);
}

void FlashControl::loadFailed(int index, const std::string& reason)
{
    Layer* layer = findLayer(index);
    if (layer) {
        if (layer->download)
            layer->download->detach();
        layer->download.reset();
        layer->loading = false;
    }
    log("load-error", {{"layer", std::to_string(index)}, {"url", layer ? utf8(layer->url) : ""}, {"reason", reason}});
}

void FlashControl::finishLoad(int index)
{
    Layer* layer = findLayer(index);
    std::string error;
    if (!swf::readMovie(layer->data.data(), layer->data.size(), layer->movie, error)) {
        loadFailed(index, error);
        return;
    }
    // The file is kept for the script's find command.
    layer->file = std::move(layer->data);
    layer->data.clear();
    const swf::Header& h = layer->movie.header;
    char rate[16];
    std::snprintf(rate, sizeof rate, "%.2f", h.framesPerSecond());
    log("loaded", {{"layer", std::to_string(index)},
                   {"url", utf8(layer->url)},
                   {"version", std::to_string(h.version)},
                   {"size", std::to_string(h.widthPixels()) + "x" + std::to_string(h.heightPixels())},
                   {"rate", rate},
                   {"frames", std::to_string(h.frameCount)},
                   {"background", layer->movie.backgroundColor ? hex6(*layer->movie.backgroundColor) : "none"},
                   {"as3", boolText(layer->movie.actionScript3())}});

    // Scripts are parsed once; bad lines are reported and left out.
    layer->frameScripts.assign(std::max<std::size_t>(layer->movie.frames.size(), 1), {});
    for (std::size_t f = 0; f < layer->movie.frames.size(); ++f) {
        for (const std::string& body : layer->movie.frames[f].scripts) {
            std::vector<ScriptError> errors;
            std::vector<Command> commands = parseScript(body, errors);
            for (const ScriptError& e : errors)
                log("script-error", {{"layer", std::to_string(index)},
                                     {"frame", std::to_string(f + 1)},
                                     {"line", std::to_string(e.line)},
                                     {"message", e.message}});
            auto& target = layer->frameScripts[f];
            target.insert(target.end(), commands.begin(), commands.end());
        }
    }
    layer->loaded = true;
    layer->playing = true;
    unsigned ticket = layer->ticket;
    if (index == 0) {
        fireProgress(100);
        setReadyState(4);
        invalidate();
    }
    layer = findLayer(index);
    if (!layer || layer->ticket != ticket)
        return;
    enterFrame(index, 0);
}

void FlashControl::setReadyState(long state)
{
    if (readyState_ == state)
        return;
    readyState_ = state;
    fireReadyState(state);
}

} // namespace tarn::standin
