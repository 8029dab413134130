/*
 * Serves movies written into memory, and other resources, to the player control through URL
 * monikers. start() gives out a writer stream and a numbered memory path, then tells the host to
 * load that path. The control's CreateURLMoniker yields a HostMoniker, whose BindToStorage comes
 * here and gives the waiting MemoryMovie the binding's callback. A MemoryMovie buffers writes
 * until that callback arrives, then delivers data and the end of binding through it; the writer's
 * final Release ends the movie. Resources relative to a memory path are asked of the owning host,
 * other URLs of the handlers, and the rest of a real URL moniker.
 */
#include "player/win32/memory_movies.h"

#include <mutex>

#include "base/win32/code_page.h"
#include "base/win32/wide.h"
#include "player/memory_path.h"
#include "player/win32/host_messages.h"

namespace tarn::player {

namespace {

constexpr DWORD kDeliveryFlags = BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION; // 5
// Stream copies are done in 1 MiB chunks.
constexpr ULONG kCopyChunk = 0x100000;

// A text property of the host window, asked for its length first.
template <typename Char> std::basic_string<Char> hostText(HWND host, UINT message)
{
    if (!host || !IsWindow(host))
        return {};
    // The first message carries no buffer and only asks for the length. A length of 1 or less, or
    // above 0x100000, gives an empty text.
    TextOutRecord<Char> record {nullptr, 0, E_FAIL};
    SendMessageW(host, message, 0, reinterpret_cast<LPARAM>(&record));
    if (record.result != S_OK || record.length <= 1 || record.length > 0x100000)
        return {};
    std::basic_string<Char> text(record.length, Char {});
    DWORD length = record.length;
    // The second message fills a buffer of exactly that length, and a reported length above it is
    // rejected. The text is then cut at its first NUL; for example, a 12-character buffer holding
    // "C:/movies" ends up 9 characters long.
    record = {text.data(), length, E_FAIL};
    SendMessageW(host, message, 0, reinterpret_cast<LPARAM>(&record));
    if (record.result != S_OK || record.length > length)
        return {};
    text.resize(std::char_traits<Char>::length(text.c_str()));
    return text;
}

// Reference counting shared by the COM objects here.
template <typename Self> class RefCounted {
protected:
    LONG refs_ = 1;
    ULONG addRef() { return InterlockedIncrement(&refs_); }
    // The object deletes itself through its derived type when the count reaches zero. Counts start
    // at 1, so a new object belongs to whoever made it.
    ULONG release()
    {
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0)
            delete static_cast<Self*>(this);
        return n;
    }
    virtual ~RefCounted() = default;
};

} // namespace

// ---------------------------------------------------------------------------
// A movie in memory: buffers until a sink is attached, then delivers.

class MemoryMovie final : public IUnknown, RefCounted<MemoryMovie> {
public:
    // The movie is adopted with its first reference before the buffer is made, so a failure there
    // deletes it.
    static HRESULT create(win::ComPtr<MemoryMovie>& out)
    {
        auto* movie = new (std::nothrow) MemoryMovie;
        if (!movie)
            return E_OUTOFMEMORY;
        win::ComPtr<MemoryMovie> held = win::ComPtr<MemoryMovie>::adopt(movie);
        HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, movie->buffer_.put());
        if (FAILED(hr))
            return hr;
        out = std::move(held);
        return S_OK;
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown)
            return E_NOINTERFACE;
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return addRef(); }
    STDMETHODIMP_(ULONG) Release() override { return release(); }

    // A zero-size write ends the movie, just like finish(). Before a sink is attached data is
    // appended to buffer_. Afterwards each write is copied into a fresh stream and delivered at
    // once. Any write after the end fails with STG_E_REVERTED.
    HRESULT write(const void* data, ULONG size)
    {
        std::lock_guard guard(lock_);
        if (size == 0) {
            finishLocked();
            return S_OK;
        }
        if (finished_)
            return STG_E_REVERTED;
        written_ = true;
        if (!sink_) {
            ULONG done = 0;
            HRESULT hr = buffer_ ? buffer_->Write(data, size, &done) : E_UNEXPECTED;
            // A short write counts as STG_E_MEDIUMFULL.
            if (FAILED(hr) || done != size)
                return FAILED(hr) ? hr : STG_E_MEDIUMFULL;
            count_ += size;
            return S_OK;
        }
        startLocked();
        win::ComPtr<IStream> chunk;
        HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, chunk.put());
        if (FAILED(hr))
            return hr;
        ULONG done = 0;
        hr = chunk->Write(data, size, &done);
        if (FAILED(hr) || done != size)
            return FAILED(hr) ? hr : STG_E_MEDIUMFULL;
        deliverLocked(chunk.get(), size);
        return S_OK;
    }

    // Everything buffered so far goes out as one delivery, and then the buffer is dropped. A movie
    // that has already finished is stopped at once. Attaching null only clears the sink.
    void attach(IBindStatusCallback* sink)
    {
        std::lock_guard guard(lock_);
        sink_ = win::ComPtr<IBindStatusCallback>::share(sink);
        if (!sink_)
            return;
        if (written_ && buffer_) {
            startLocked();
            deliverLocked(buffer_.get(), count_);
            buffer_.reset();
            count_ = 0;
        }
        if (finished_)
            sink_->OnStopBinding(S_OK, nullptr);
    }

    void finish()
    {
        std::lock_guard guard(lock_);
        finishLocked();
    }

    // True until the first non-empty write.
    bool empty()
    {
        std::lock_guard guard(lock_);
        return !written_;
    }

private:
    MemoryMovie() = default;
    friend class RefCounted<MemoryMovie>;

    // OnStartBinding is sent at most once per movie, before its first delivery.
    void startLocked()
    {
        if (started_)
            return;
        started_ = true;
        sink_->OnStartBinding(0, nullptr);
    }
    // Each delivery rewinds the stream and is flagged as both the first and the last notification,
    // with the byte count given. The stream is only lent for the call, with no release owner.
    void deliverLocked(IStream* stream, ULONG size)
    {
        LARGE_INTEGER zero {};
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        FORMATETC format {0, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
        STGMEDIUM medium {};
        medium.tymed = TYMED_ISTREAM;
        medium.pstm = stream;
        medium.pUnkForRelease = nullptr;
        sink_->OnDataAvailable(kDeliveryFlags, size, &format, &medium);
    }
    // Running this a second time does nothing. The sink hears OnStopBinding here only if data was
    // written and a sink is attached; otherwise a later attach() reports the end.
    void finishLocked()
    {
        if (finished_)
            return;
        finished_ = true;
        if (written_ && sink_) {
            startLocked();
            sink_->OnStopBinding(S_OK, L"");
        }
    }

    CriticalSection lock_;
    win::ComPtr<IStream> buffer_;
    // Bytes buffered before the sink was attached.
    ULONG count_ = 0;
    win::ComPtr<IBindStatusCallback> sink_;
    bool written_ = false;
    bool started_ = false;
    bool finished_ = false;
};

namespace {

// The stream handed to whoever writes a movie: writes go to the movie, the
// final Release ends it.
class MovieWriter final : public IStream, RefCounted<MovieWriter> {
public:
    // Holds a reference to the movie for as long as the stream lives.
    explicit MovieWriter(win::ComPtr<MemoryMovie> movie)
        : movie_(std::move(movie))
    {
    }
    // Releasing the last reference ends the movie, so all writes must come before the final
    // Release.
    ~MovieWriter() override { movie_->finish(); }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_ISequentialStream && iid != IID_IStream)
            return E_NOINTERFACE;
        *out = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return addRef(); }
    STDMETHODIMP_(ULONG) Release() override { return release(); }

    // Null data with size 0 is allowed, and through write() it ends the movie. *written reports
    // the full size only on success.
    STDMETHODIMP Write(const void* data, ULONG size, ULONG* written) override
    {
        if (written)
            *written = 0;
        if (!data && size)
            return STG_E_INVALIDPOINTER;
        HRESULT hr = movie_->write(data, size);
        if (SUCCEEDED(hr) && written)
            *written = size;
        return hr;
    }
    // Only writing is supported here; Commit succeeds without doing anything.
    STDMETHODIMP Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP Commit(DWORD) override { return S_OK; }
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

private:
    friend class RefCounted<MovieWriter>;
    win::ComPtr<MemoryMovie> movie_;
};

// Registered in the bind context in front of the callback that was there;
// passes everything on to it. Interfaces other than its own are asked of
// that callback too, so that services the binding looks for still reach it.
class ForwardingCallback final : public IBindStatusCallback, RefCounted<ForwardingCallback> {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IBindStatusCallback) {
            *out = static_cast<IBindStatusCallback*>(this);
            AddRef();
            return S_OK;
        }
        // Any other interface is asked of the previous callback, if there is one.
        return previous_ ? previous_->QueryInterface(iid, out) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return addRef(); }
    STDMETHODIMP_(ULONG) Release() override { return release(); }

    // The slot that RegisterBindStatusCallback fills with the callback it displaces.
    IBindStatusCallback** previousSlot() { return previous_.put(); }

    // Each callback method forwards when there is a previous callback. Otherwise it returns a
    // neutral S_OK, or E_NOTIMPL where a result is expected.
    STDMETHODIMP OnStartBinding(DWORD reserved, IBinding* binding) override
    {
        return previous_ ? previous_->OnStartBinding(reserved, binding) : S_OK;
    }
    STDMETHODIMP GetPriority(LONG* priority) override
    {
        return previous_ ? previous_->GetPriority(priority) : E_NOTIMPL;
    }
    STDMETHODIMP OnLowResource(DWORD reserved) override
    {
        return previous_ ? previous_->OnLowResource(reserved) : S_OK;
    }
    STDMETHODIMP OnProgress(ULONG progress, ULONG max, ULONG code, LPCWSTR text) override
    {
        return previous_ ? previous_->OnProgress(progress, max, code, text) : S_OK;
    }
    STDMETHODIMP OnStopBinding(HRESULT result, LPCWSTR error) override
    {
        return previous_ ? previous_->OnStopBinding(result, error) : S_OK;
    }
    STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO* info) override
    {
        return previous_ ? previous_->GetBindInfo(flags, info) : E_NOTIMPL;
    }
    STDMETHODIMP OnDataAvailable(DWORD flags, DWORD size, FORMATETC* format, STGMEDIUM* medium) override
    {
        return previous_ ? previous_->OnDataAvailable(flags, size, format, medium) : S_OK;
    }
    STDMETHODIMP OnObjectAvailable(REFIID iid, IUnknown* object) override
    {
        return previous_ ? previous_->OnObjectAvailable(iid, object) : S_OK;
    }

private:
    friend class RefCounted<ForwardingCallback>;
    win::ComPtr<IBindStatusCallback> previous_;
};

// On success, movie holds the new MemoryMovie and writer a stream holding another reference to it.
// If the writer cannot be made, movie is still set.
HRESULT makeWriter(win::ComPtr<MemoryMovie>& movie, win::ComPtr<IStream>& writer)
{
    HRESULT hr = MemoryMovie::create(movie);
    if (FAILED(hr))
        return hr;
    auto* w = new (std::nothrow) MovieWriter(movie);
    if (!w)
        return E_OUTOFMEMORY;
    writer = win::ComPtr<IStream>::adopt(w);
    return S_OK;
}

// Copies the whole of source, from its start, into target.
void copyStream(IStream* source, IStream* target)
{
    // Rewinds the source first, then stops at the end of the data or on a read or write error,
    // without reporting which.
    LARGE_INTEGER zero {};
    source->Seek(zero, STREAM_SEEK_SET, nullptr);
    std::vector<uint8_t> chunk(kCopyChunk);
    for (;;) {
        ULONG read = 0;
        if (FAILED(source->Read(chunk.data(), kCopyChunk, &read)) || read == 0)
            break;
        ULONG written = 0;
        if (FAILED(target->Write(chunk.data(), read, &written)))
            break;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The host moniker: BindToStorage is answered here, the rest by a real URL
// moniker for the same context and URL.

class HostMoniker final : public IMoniker, RefCounted<HostMoniker> {
public:
    // The real moniker is made once, here. If it cannot be made, every forwarded method returns
    // E_FAIL.
    HostMoniker(MemoryMovies& movies, IMoniker* context, std::wstring url)
        : movies_(movies)
        , context_(win::ComPtr<IMoniker>::share(context))
        , url_(std::move(url))
    {
        movies_.realMoniker(context, url_, real_.put());
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IPersist && iid != IID_IPersistStream && iid != IID_IMoniker)
            return E_NOINTERFACE;
        *out = static_cast<IMoniker*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return addRef(); }
    STDMETHODIMP_(ULONG) Release() override { return release(); }

    // Only binding to storage is answered by the host, using the context and URL given at
    // creation.
    STDMETHODIMP BindToStorage(IBindCtx* bindContext, IMoniker* left, REFIID iid, void** object) override
    {
        return movies_.bindToStorage(url_, context_.get(), bindContext, left, iid, object);
    }

// Forwards to the real moniker, or returns E_FAIL without one.
#define TARN_FORWARD(call) return real_ ? real_->call : E_FAIL
    STDMETHODIMP GetClassID(CLSID* id) override
    {
        TARN_FORWARD(GetClassID(id));
    }
    STDMETHODIMP IsDirty() override
    {
        TARN_FORWARD(IsDirty());
    }
    STDMETHODIMP Load(IStream* s) override
    {
        TARN_FORWARD(Load(s));
    }
    STDMETHODIMP Save(IStream* s, BOOL clear) override
    {
        TARN_FORWARD(Save(s, clear));
    }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override
    {
        TARN_FORWARD(GetSizeMax(size));
    }
    STDMETHODIMP BindToObject(IBindCtx* bc, IMoniker* left, REFIID iid, void** out) override
    {
        TARN_FORWARD(BindToObject(bc, left, iid, out));
    }
    STDMETHODIMP Reduce(IBindCtx* bc, DWORD how, IMoniker** left, IMoniker** reduced) override
    {
        TARN_FORWARD(Reduce(bc, how, left, reduced));
    }
    STDMETHODIMP ComposeWith(IMoniker* right, BOOL generic, IMoniker** out) override
    {
        TARN_FORWARD(ComposeWith(right, generic, out));
    }
    STDMETHODIMP Enum(BOOL forward, IEnumMoniker** out) override
    {
        TARN_FORWARD(Enum(forward, out));
    }
    STDMETHODIMP IsEqual(IMoniker* other) override
    {
        TARN_FORWARD(IsEqual(other));
    }
    STDMETHODIMP Hash(DWORD* hash) override
    {
        TARN_FORWARD(Hash(hash));
    }
    STDMETHODIMP IsRunning(IBindCtx* bc, IMoniker* left, IMoniker* newly) override
    {
        TARN_FORWARD(IsRunning(bc, left, newly));
    }
    STDMETHODIMP GetTimeOfLastChange(IBindCtx* bc, IMoniker* left, FILETIME* time) override
    {
        TARN_FORWARD(GetTimeOfLastChange(bc, left, time));
    }
    STDMETHODIMP Inverse(IMoniker** out) override
    {
        TARN_FORWARD(Inverse(out));
    }
    STDMETHODIMP CommonPrefixWith(IMoniker* other, IMoniker** out) override
    {
        TARN_FORWARD(CommonPrefixWith(other, out));
    }
    STDMETHODIMP RelativePathTo(IMoniker* other, IMoniker** out) override
    {
        TARN_FORWARD(RelativePathTo(other, out));
    }
    STDMETHODIMP GetDisplayName(IBindCtx* bc, IMoniker* left, LPOLESTR* name) override
    {
        TARN_FORWARD(GetDisplayName(bc, left, name));
    }
    STDMETHODIMP ParseDisplayName(IBindCtx* bc, IMoniker* left, LPOLESTR name, ULONG* eaten, IMoniker** out) override
    {
        TARN_FORWARD(ParseDisplayName(bc, left, name, eaten, out));
    }
    STDMETHODIMP IsSystemMoniker(DWORD* kind) override
    {
        TARN_FORWARD(IsSystemMoniker(kind));
    }
#undef TARN_FORWARD

private:
    friend class RefCounted<HostMoniker>;
    MemoryMovies& movies_;
    win::ComPtr<IMoniker> context_;
    std::wstring url_;
    win::ComPtr<IMoniker> real_;
};

// ---------------------------------------------------------------------------

MemoryMovies::MemoryMovies(void* library)
    : library_(library)
    , urlmon_(LoadLibraryW(L"urlmon.dll"))
{
    // Without urlmon or one of its exports, the pointer stays null: realMoniker then fails, and no
    // callback is registered.
    if (urlmon_) {
        createUrlMoniker_ = reinterpret_cast<CreateUrlMonikerFn>(
            reinterpret_cast<void*>(GetProcAddress(urlmon_.get(), "CreateURLMoniker")));
        registerCallback_ = reinterpret_cast<RegisterCallbackFn>(
            reinterpret_cast<void*>(GetProcAddress(urlmon_.get(), "RegisterBindStatusCallback")));
    }
    // The message id comes from a registered name, so the receiving window sees the same id when
    // it registers that name.
    externalResourceMessage_ = RegisterWindowMessageA(kExternalResourceMessage);
}

// Takes the two functions directly instead of loading urlmon.
MemoryMovies::MemoryMovies(void* library, CreateUrlMonikerFn createUrlMoniker, RegisterCallbackFn registerCallback)
    : library_(library)
    , createUrlMoniker_(createUrlMoniker)
    , registerCallback_(registerCallback)
{
    externalResourceMessage_ = RegisterWindowMessageA(kExternalResourceMessage);
}

MemoryMovies::~MemoryMovies() = default;

HRESULT MemoryMovies::start(HWND host, std::optional<LONG> layer, IStream** writer)
{
    if (!writer)
        return E_POINTER;
    *writer = nullptr;
    win::ComPtr<MemoryMovie> movie;
    win::ComPtr<IStream> stream;
    if (HRESULT hr = makeWriter(movie, stream); FAILED(hr))
        return hr;

    uint32_t number;
    {
        // Each start gets a new number, which names the memory path and keys the owner table.
        std::lock_guard guard(counterLock_);
        number = counter_++;
    }
    const std::u16string path16 = memoryMoviePath(number);
    const std::wstring path = win::toWstring(path16);
    {
        std::lock_guard guard(moviesLock_);
        // The movie waits under its path until a binding takes it.
        movies_.emplace_back(path, movie);
    }
    {
        std::lock_guard guard(ownersLock_);
        // A null host is stored too, but ownerOf treats it as no owner, so resources relative to
        // that movie fail.
        owners_[number] = host;
    }

    const std::wstring dummy = win::toWstring(kDummyMovieUrl);
    // The host is told to load the dummy URL first, which bindToStorage answers with
    // MK_E_NOSTORAGE, and then the memory path. A layer selects PHM_LOADMOVIE_W, otherwise
    // PHM_PUT_MOVIE_W is used. Both messages are sent synchronously.
    if (host) {
        if (layer) {
            LoadMovieRecord first {*layer, dummy.c_str(), 0, E_FAIL};
            SendMessageW(host, PHM_LOADMOVIE_W, 0, reinterpret_cast<LPARAM>(&first));
            LoadMovieRecord second {*layer, path.c_str(), 0, E_FAIL};
            SendMessageW(host, PHM_LOADMOVIE_W, 0, reinterpret_cast<LPARAM>(&second));
        } else {
            TextInRecord first {dummy.c_str(), E_FAIL};
            SendMessageW(host, PHM_PUT_MOVIE_W, 0, reinterpret_cast<LPARAM>(&first));
            TextInRecord second {path.c_str(), E_FAIL};
            SendMessageW(host, PHM_PUT_MOVIE_W, 0, reinterpret_cast<LPARAM>(&second));
        }
    }
    *writer = stream.detach();
    return S_OK;
}

int MemoryMovies::addResourceHandler(ResourceHandler handler, void* user)
{
    std::lock_guard guard(handlersLock_);
    handlers_.emplace_back(handler, user);
    // Returns the handler's index in registration order, which is the order bindToStorage tries
    // them in.
    return static_cast<int>(handlers_.size()) - 1;
}

HRESULT MemoryMovies::createMoniker(IMoniker* context, const wchar_t* url, IMoniker** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // A null URL is rejected before any moniker is made.
    if (!url)
        return E_INVALIDARG;
    auto* moniker = new (std::nothrow) HostMoniker(*this, context, url);
    if (!moniker)
        return E_OUTOFMEMORY;
    *out = moniker;
    return S_OK;
}

HRESULT MemoryMovies::realMoniker(IMoniker* context, const std::wstring& url, IMoniker** out)
{
    *out = nullptr;
    if (!createUrlMoniker_)
        return E_FAIL;
    HRESULT hr = createUrlMoniker_(context, url.c_str(), out);
    // A success that returns no moniker counts as a failure.
    if (SUCCEEDED(hr) && !*out)
        hr = E_FAIL;
    return hr;
}

win::ComPtr<MemoryMovie> MemoryMovies::takeMovie(const std::wstring& url)
{
    std::lock_guard guard(moviesLock_);
    // Paths are compared with memoryPathsMatch, not plain equality. The first match is removed, so
    // each started movie is bound only once.
    const std::u16string url16 = win::fromWide(url.c_str(), url.size());
    for (auto it = movies_.begin(); it != movies_.end(); ++it) {
        if (memoryPathsMatch(win::fromWide(it->first.c_str(), it->first.size()), url16)) {
            win::ComPtr<MemoryMovie> movie = std::move(it->second);
            movies_.erase(it);
            return movie;
        }
    }
    return {};
}

std::optional<HWND> MemoryMovies::ownerOf(uint32_t number)
{
    std::lock_guard guard(ownersLock_);
    auto it = owners_.find(number);
    if (it == owners_.end() || !it->second)
        return std::nullopt;
    return it->second;
}

HRESULT MemoryMovies::bindToStorage(const std::wstring& url, IMoniker* context, IBindCtx* bindContext, IMoniker* left,
                                    REFIID iid, void** object)
{
    // The forwarding callback is registered in the bind context first. The callback that was
    // already there becomes previous_ and still hears every notification.
    win::ComPtr<ForwardingCallback> forwarding =
        win::ComPtr<ForwardingCallback>::adopt(new (std::nothrow) ForwardingCallback);
    if (!forwarding)
        return E_OUTOFMEMORY;
    if (registerCallback_ && bindContext)
        registerCallback_(bindContext, forwarding.get(), forwarding->previousSlot(), 0);

    if (url == win::toWstring(kDummyMovieUrl))
        return MK_E_NOSTORAGE;

    // A movie from start() gets the callback and delivers what has already been written.
    if (win::ComPtr<MemoryMovie> movie = takeMovie(url)) {
        movie->attach(forwarding.get());
        return MK_S_ASYNCHRONOUS;
    }

    // Any other URL gets a fresh movie already attached to the callback, so whatever is written to
    // writer reaches the control.
    win::ComPtr<MemoryMovie> movie;
    win::ComPtr<IStream> writer;
    if (HRESULT hr = makeWriter(movie, writer); FAILED(hr))
        return hr;
    movie->attach(forwarding.get());

    if (std::optional<MemoryPath> memory = parseMemoryPath(win::fromWide(url.c_str(), url.size()))) {
        std::optional<HWND> owner = ownerOf(memory->number);
        if (!owner)
            return E_FAIL;
        const std::wstring relative = win::toWstring(memory->relative);
        const std::string relativeAnsi = win::toAnsi(relative);
        win::BString name = win::BString::copy(relative);
        // The owner window receives the writer without an added reference. writer is released when
        // this method returns and, as the last reference, ends the movie, so a receiver that
        // writes later must add its own reference.
        ExternalResourceRecord record {name.get(), relativeAnsi.c_str(), writer.get(), 0};
        SendMessageW(*owner, externalResourceMessage_, 0, reinterpret_cast<LPARAM>(&record));
        // When nobody claimed the resource and nothing was written, it is bound from the owner's
        // base directory. For example, base "C:/movies" and relative "img/a.png" give
        // "C:/movies/img/a.png".
        if (record.handled == 0 && movie->empty()) {
            const std::wstring fallback = baseDirectory(*owner) + L"/" + relative;
            win::ComPtr<IMoniker> real;
            if (FAILED(realMoniker(context, fallback, real.put())))
                return MK_E_NOSTORAGE;
            real->BindToStorage(bindContext, left, iid, object);
        }
        return MK_S_ASYNCHRONOUS;
    }

    // Any other URL: the handlers, in order of registration.
    for (size_t i = 0;; ++i) {
        // The lock is held only while copying one entry, so a handler may register more handlers
        // while it runs.
        std::pair<ResourceHandler, void*> handler;
        {
            std::lock_guard guard(handlersLock_);
            if (i >= handlers_.size())
                break;
            handler = handlers_[i];
        }
        IStream* stream = writer.get();
        // A handler may write into the stream it is given. It may also replace it with its own
        // stream, which is taken over, copied into writer and released.
        HRESULT hr = handler.first(url.c_str(), &stream, library_, handler.second);
        if (stream && stream != writer.get()) {
            win::ComPtr<IStream> own = win::ComPtr<IStream>::adopt(stream);
            copyStream(own.get(), writer.get());
            return MK_S_ASYNCHRONOUS;
        }
        // S_OK or MK_S_ASYNCHRONOUS claims the URL; any other result moves on to the next handler.
        if (hr == S_OK || hr == MK_S_ASYNCHRONOUS)
            return MK_S_ASYNCHRONOUS;
    }

    // URLs nobody claimed go to a real URL moniker with the same bind context.
    win::ComPtr<IMoniker> real;
    if (FAILED(realMoniker(context, url, real.put())))
        return MK_E_NOSTORAGE;
    return real->BindToStorage(bindContext, left, iid, object);
}

std::wstring MemoryMovies::baseDirectory(HWND host)
{
    // Uses the host's base text first, else the current directory. Backslashes then become
    // slashes, so "C:\movies" gives "C:/movies".
    std::wstring base = hostText<wchar_t>(host, PHM_GET_BASE_W);
    if (base.empty()) {
        // The first call gives the size needed and the second the length written, e.g. 10 then 9.
        // A length not below the buffer size leaves the text empty.
        DWORD n = GetCurrentDirectoryW(0, nullptr);
        if (n) {
            base.resize(n);
            n = GetCurrentDirectoryW(n, base.data());
            base.resize(n < base.size() ? n : 0);
        }
    }
    for (wchar_t& c : base)
        if (c == L'\\')
            c = L'/';
    return base;
}

std::optional<std::string> MemoryMovies::filePathFor(const char* path)
{
    if (!path)
        return std::nullopt;
    const std::wstring wide = win::fromAnsi(path);
    // Only memory paths with a known owner map to a file. Anything else gives nullopt, and
    // CreateFileA then opens the name as given.
    std::optional<MemoryPath> memory = parseMemoryPath(win::fromWide(wide.c_str(), wide.size()));
    if (!memory)
        return std::nullopt;
    std::optional<HWND> owner = ownerOf(memory->number);
    if (!owner)
        return std::nullopt;
    std::string base = hostText<char>(*owner, PHM_GET_BASE_A);
    if (base.empty()) {
        char current[MAX_PATH];
        // A current directory that does not fit in MAX_PATH is not used, which leaves base empty.
        DWORD n = GetCurrentDirectoryA(MAX_PATH, current);
        if (n && n < MAX_PATH)
            base.assign(current, n);
    }
    // The relative path is joined to the base and every slash becomes a backslash; for example,
    // "C:/movies" and "img/a.swf" give "C:\movies\img\a.swf".
    std::string file = base + "/" + win::toAnsi(win::toWstring(memory->relative));
    for (char& c : file)
        if (c == '/')
            c = '\\';
    return file;
}

} // namespace tarn::player
