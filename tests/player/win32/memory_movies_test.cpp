/*
 * Tests MemoryMovies, which hands each started movie a write stream and a numbered memory path,
 * beginning at 100, and tells the host to load it. createMoniker turns URLs into monikers, and
 * BindToStorage on them pushes the data written to a bind status callback. Each movie path can be
 * bound only once. Other URLs are asked of the resource handlers in order, then of the host, then
 * of the CreateURLMoniker function given to the constructor. Recorder turns callback traffic into
 * short strings, and noteUrlMoniker records the URLs that reach the fallback and then fails, so
 * the fallback can be observed without a network.
 */
#include "player/win32/memory_movies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "player/memory_path.h"
#include "base/win32/wide.h"
#include "player/win32/host_messages.h"
#include "fake_host.h"

using tarn::player::ExternalResourceRecord;
using tarn::player::MemoryMovies;
using tarn::player::TextOutRecord;
using tarn::win::ComPtr;

namespace {

using tarn::test::FakeHost;
using tarn::test::narrow;

// Records what a binding delivers, as short texts.
class Recorder final : public IBindStatusCallback {
public:
    // Events may be appended from threads other than the test's, so readers that poll them take
    // lock.
    std::vector<std::string> events;
    std::mutex lock;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IBindStatusCallback) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    // The reference count is tracked but never frees the object, so each Recorder must outlive
    // every binding that holds it.
    STDMETHODIMP_(ULONG) Release() override { return --refs_; } // lives on the test's stack
    STDMETHODIMP OnStartBinding(DWORD, IBinding*) override { return add("start"); }
    STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP OnLowResource(DWORD) override { return S_OK; }
    STDMETHODIMP OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
    STDMETHODIMP OnStopBinding(HRESULT hr, LPCWSTR) override { return add("stop " + std::to_string(hr)); }
    // Asks for asynchronous, pulled delivery. The structure is cleared while keeping the cbSize
    // set by the caller, since the caller's BINDINFO size may differ from this build's.
    STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO* info) override
    {
        *flags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_PULLDATA;
        const DWORD size = info->cbSize;
        std::memset(info, 0, size);
        info->cbSize = size;
        return S_OK;
    }
    // Reads the delivered stream to its end and records the flags, the announced size and the
    // text. Anything over 64 bytes is recorded as a byte count, so the 1 MiB deliveries compare as
    // short strings.
    STDMETHODIMP OnDataAvailable(DWORD flags, DWORD size, FORMATETC* format, STGMEDIUM* medium) override
    {
        std::string data;
        if (medium && medium->tymed == TYMED_ISTREAM && format && format->tymed == TYMED_ISTREAM) {
            char buffer[4096];
            ULONG read = 0;
            while (SUCCEEDED(medium->pstm->Read(buffer, sizeof buffer, &read)) && read)
                data.append(buffer, read);
        }
        return add("data " + std::to_string(flags) + " " + std::to_string(size) + " " +
                   (data.size() > 64 ? std::to_string(data.size()) + " bytes" : data));
    }
    STDMETHODIMP OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

private:
    HRESULT add(std::string e)
    {
        std::lock_guard guard(lock);
        events.push_back(std::move(e));
        return S_OK;
    }
    // Starts at 1 for the owner on the stack.
    std::atomic<ULONG> refs_ {1};
};

using RegisterFn = MemoryMovies::RegisterCallbackFn;
// urlmon is loaded once per run and never freed, so the returned RegisterBindStatusCallback
// pointer stays valid for every test.
RegisterFn realRegister()
{
    static HMODULE urlmon = LoadLibraryW(L"urlmon.dll"); // kept for the whole run
    return reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(GetProcAddress(urlmon, "RegisterBindStatusCallback")));
}

// Stands for urlmon's CreateURLMoniker: notes the URL, makes nothing.
std::mutex createdLock;
std::vector<std::wstring> created;
// Fails after recording the URL. Tests that reach the fallback then see MK_E_NOSTORAGE from
// BindToStorage, and they read the recorded URL to learn what the fallback was asked for.
HRESULT WINAPI noteUrlMoniker(IMoniker*, LPCWSTR url, IMoniker** out)
{
    std::lock_guard guard(createdLock);
    created.emplace_back(url);
    *out = nullptr;
    return E_OUTOFMEMORY;
}

// OnStopBinding with S_OK is recorded as this string.
const std::string kStop = "stop 0";

struct MemoryMoviesTest : ::testing::Test {
    // Declared first so that COM is initialized before the movies are built and is still
    // initialized when they are destroyed.
    tarn::win::ComApartment apartment;
    int library = 0;
    MemoryMovies movies {&library, &noteUrlMoniker, realRegister()};

    void SetUp() override
    {
        ASSERT_NE(realRegister(), nullptr);
        std::lock_guard guard(createdLock);
        created.clear();
    }

    // Registers the recorder on a fresh bind context, as a client of the moniker would, then binds
    // the moniker for url to an IStream and returns that call's result.
    HRESULT bind(const std::wstring& url, Recorder& recorder)
    {
        ComPtr<IBindCtx> context;
        if (FAILED(CreateBindCtx(0, context.put())))
            return E_UNEXPECTED;
        ComPtr<IBindStatusCallback> previous;
        realRegister()(context.get(), &recorder, previous.put(), 0);
        ComPtr<IMoniker> moniker;
        HRESULT hr = movies.createMoniker(nullptr, url.c_str(), moniker.put());
        if (FAILED(hr))
            return hr;
        ComPtr<IStream> storage;
        return moniker->BindToStorage(context.get(), nullptr, IID_IStream, storage.putVoid());
    }

    ComPtr<IStream> start(HWND host, std::optional<LONG> layer = std::nullopt)
    {
        ComPtr<IStream> writer;
        EXPECT_EQ(movies.start(host, layer, writer.put()), S_OK);
        return writer;
    }
};

void write(IStream* s, const std::string& text)
{
    ULONG written = 0;
    EXPECT_EQ(s->Write(text.data(), static_cast<ULONG>(text.size()), &written), S_OK);
    EXPECT_EQ(written, text.size());
}

// The memory path of movie n, widened for comparison with what the host received.
std::wstring path(uint32_t n)
{
    return tarn::win::toWstring(tarn::player::memoryMoviePath(n));
}

// The start without a layer loads path 100 into the host, and the start on layer 3 gets number
// 101. Each host list begins with the dummy URL.
TEST_F(MemoryMoviesTest, MoviesAreNumberedFrom100AndEachPathBindsOnce)
{
    FakeHost host;
    Recorder a, b, again; // outlive the writers, whose release reports to them
    ComPtr<IStream> first = start(host.window.get());
    ComPtr<IStream> second = start(host.window.get(), 3);
    const std::wstring dummy(tarn::player::kDummyMovieUrl.begin(), tarn::player::kDummyMovieUrl.end());
    EXPECT_EQ(host.movies, (std::vector<std::wstring> {dummy, path(100)}));
    EXPECT_EQ(host.layers, (std::vector<std::pair<LONG, std::wstring>> {{3, dummy}, {3, path(101)}}));

    write(first.get(), "one");
    write(second.get(), "two");
    // Binding in the opposite order to starting still gives each movie its own data.
    EXPECT_EQ(bind(path(101), b), MK_S_ASYNCHRONOUS);
    // The control may spell the path as a URL with forward slashes.
    std::wstring url = L"file:///" + path(100);
    std::replace(url.begin(), url.end(), L'\\', L'/');
    EXPECT_EQ(bind(url, a), MK_S_ASYNCHRONOUS);
    EXPECT_EQ(a.events, (std::vector<std::string> {"start", "data 5 3 one"}));
    EXPECT_EQ(b.events, (std::vector<std::string> {"start", "data 5 3 two"}));

    // Bound once: a second binding of the same path is a resource request for
    // the movie's file name, which this host does not answer (and the base
    // directory's moniker cannot be made here).
    EXPECT_EQ(bind(path(100), again), MK_E_NOSTORAGE);
    EXPECT_EQ(host.requests, (std::vector<std::wstring> {std::wstring(tarn::player::kMemoryMovieName.begin(),
                                                                      tarn::player::kMemoryMovieName.end())}));
    EXPECT_TRUE(again.events.empty());

    // The dummy URL names no movie, so nothing is delivered.
    EXPECT_EQ(bind(dummy, again), MK_E_NOSTORAGE);
}

// Writes made before the binding are buffered and arrive together as one delivery of 7 bytes. The
// stop comes only when the writer is released.
TEST_F(MemoryMoviesTest, DataWrittenBeforeBindingArrivesInOneDelivery)
{
    FakeHost host;
    ComPtr<IStream> writer = start(host.window.get());
    write(writer.get(), "abc");
    write(writer.get(), "defg");
    Recorder r;
    ASSERT_EQ(bind(path(100), r), MK_S_ASYNCHRONOUS);
    EXPECT_EQ(r.events, (std::vector<std::string> {"start", "data 5 7 abcdefg"}));
    writer.reset();
    EXPECT_EQ(r.events.back(), kStop);
}

// Once bound, each Write is delivered as its own chunk, and releasing the writer ends the binding
// with "stop 0".
TEST_F(MemoryMoviesTest, DataWrittenAfterBindingArrivesChunkByChunk)
{
    FakeHost host;
    ComPtr<IStream> writer = start(host.window.get());
    Recorder r;
    ASSERT_EQ(bind(path(100), r), MK_S_ASYNCHRONOUS);
    EXPECT_TRUE(r.events.empty());
    write(writer.get(), "abc");
    write(writer.get(), "de");
    writer.reset();
    EXPECT_EQ(r.events, (std::vector<std::string> {"start", "data 5 3 abc", "data 5 2 de", kStop}));
}

// A movie whose writer is already gone delivers its data and stops at once when it is bound.
TEST_F(MemoryMoviesTest, AFinishedMovieBoundLaterDeliversAndStops)
{
    FakeHost host;
    ComPtr<IStream> writer = start(host.window.get());
    write(writer.get(), "whole");
    writer.reset();
    Recorder r;
    ASSERT_EQ(bind(path(100), r), MK_S_ASYNCHRONOUS);
    EXPECT_EQ(r.events, (std::vector<std::string> {"start", "data 5 5 whole", kStop}));
}

// The number 4242 has no owner, so even a path relative to it fails with E_FAIL before any
// callback.
TEST_F(MemoryMoviesTest, AMemoryPathWithoutAnOwnerFails)
{
    Recorder r;
    EXPECT_EQ(bind(path(4242) + L"\\..\\x", r), E_FAIL);
    EXPECT_TRUE(r.events.empty());
}

// A relative resource under movie 100's path is first asked of the host as "images/a.jpg". When
// the host does not answer, a moniker is requested for the base directory joined with that path,
// with forward slashes. Once the host serves bytes, they are delivered directly.
TEST_F(MemoryMoviesTest, ARelativeResourceIsAskedOfTheOwnerThenTheBaseDirectory)
{
    FakeHost host;
    host.base = L"C:\\movies\\intro";
    ComPtr<IStream> writer = start(host.window.get());
    std::wstring resource = L"file:///Z:/FromMemory/D7BAED74924D435D84DB8A1E89E7AE3A/100/images/a.jpg";

    Recorder unanswered;
    EXPECT_EQ(bind(resource, unanswered), MK_E_NOSTORAGE); // the real moniker could not be made here
    EXPECT_EQ(host.requests, (std::vector<std::wstring> {L"images/a.jpg"}));
    {
        std::lock_guard guard(createdLock);
        ASSERT_FALSE(created.empty());
        EXPECT_EQ(created.back(), L"C:/movies/intro/images/a.jpg");
    }

    host.serve = "jpeg bytes";
    Recorder answered;
    EXPECT_EQ(bind(resource, answered), MK_S_ASYNCHRONOUS);
    EXPECT_EQ(answered.events, (std::vector<std::string> {"start", "data 5 10 jpeg bytes", kStop}));
    std::lock_guard guard(createdLock);
    EXPECT_NE(created.back(), L"C:/movies/intro/images/a.jpg") << "no fallback once answered";
}

// Resource handlers: called in order of registration until one serves.
struct HandlerLog {
    std::vector<std::string> calls;
};
// The handlers receive a null user pointer in this test, so they reach the log through this
// global.
HandlerLog* handlerLog;

HRESULT CALLBACK decline(const wchar_t* url, IStream**, void*, void* user)
{
    handlerLog->calls.push_back("decline " + narrow(url));
    return E_FAIL;
}
// Serves only URLs containing "mine", by writing into the stream it is given and returning S_OK.
// Any other URL is declined with INET_E_OBJECT_NOT_FOUND.
HRESULT CALLBACK serveByWriting(const wchar_t* url, IStream** stream, void* library, void* user)
{
    handlerLog->calls.push_back("write");
    if (std::wstring(url).find(L"mine") == std::wstring::npos)
        return INET_E_OBJECT_NOT_FOUND;
    (*stream)->Write("written", 7, nullptr);
    return S_OK;
}
// For URLs containing "big", replaces the offered stream with its own stream of 2.5 MiB.
HRESULT CALLBACK serveOwnStream(const wchar_t* url, IStream** stream, void*, void* user)
{
    handlerLog->calls.push_back("own");
    if (std::wstring(url).find(L"big") == std::wstring::npos)
        return E_FAIL;
    ComPtr<IStream> own;
    CreateStreamOnHGlobal(nullptr, TRUE, own.put());
    std::string big(static_cast<size_t>(2.5 * 0x100000), 'x');
    own->Write(big.data(), static_cast<ULONG>(big.size()), nullptr);
    *stream = own.detach(); // handed over
    return E_FAIL; // a stream of its own counts, whatever the result
}

// Registration returns indices 0, 1 and 2 in order. Each bind asks the handlers in that order and
// stops at the first that serves.
TEST_F(MemoryMoviesTest, ResourceHandlersInOrderOfRegistration)
{
    HandlerLog log;
    handlerLog = &log;
    EXPECT_EQ(movies.addResourceHandler(&decline, nullptr), 0);
    EXPECT_EQ(movies.addResourceHandler(&serveByWriting, nullptr), 1);
    EXPECT_EQ(movies.addResourceHandler(&serveOwnStream, nullptr), 2);

    Recorder mine, big, nobody;
    EXPECT_EQ(bind(L"app://mine.txt", mine), MK_S_ASYNCHRONOUS);
    EXPECT_EQ(mine.events, (std::vector<std::string> {"start", "data 5 7 written", kStop}));
    EXPECT_EQ(log.calls, (std::vector<std::string> {"decline app://mine.txt", "write"}));

    log.calls.clear();
    EXPECT_EQ(bind(L"app://big.bin", big), MK_S_ASYNCHRONOUS);
    EXPECT_EQ(log.calls, (std::vector<std::string> {"decline app://big.bin", "write", "own"}));
    // Copied in 1 MiB reads: three writes, three deliveries.
    EXPECT_EQ(big.events,
              (std::vector<std::string> {"start", "data 5 1048576 1048576 bytes", "data 5 1048576 1048576 bytes",
                                         "data 5 524288 524288 bytes", kStop}));

    log.calls.clear();
    // All three handlers decline, so the URL reaches the CreateURLMoniker function unchanged.
    EXPECT_EQ(bind(L"http://example.com/x", nobody), MK_E_NOSTORAGE); // no real moniker here
    EXPECT_EQ(log.calls.size(), 3u);
    std::lock_guard guard(createdLock);
    EXPECT_EQ(created.back(), L"http://example.com/x");
    // Cleared so that no handler writes through a dangling pointer after log goes out of scope.
    handlerLog = nullptr;
}

// filePathFor maps a path under a started movie's number to the base directory, converting slashes
// to backslashes. An unknown number or a path outside the memory form gives nullopt. The x/ prefix
// in the last case shows that anything before the marker segment is accepted.
TEST_F(MemoryMoviesTest, FilePathsOfMemoryMoviesLieInTheBaseDirectory)
{
    FakeHost host;
    host.base = L"C:/movies/intro";
    ComPtr<IStream> writer = start(host.window.get());
    EXPECT_EQ(movies.filePathFor("Z:\\FromMemory\\D7BAED74924D435D84DB8A1E89E7AE3A\\100\\images/a.jpg"),
              std::optional<std::string>("C:\\movies\\intro\\images\\a.jpg"));
    EXPECT_EQ(movies.filePathFor("Z:\\FromMemory\\D7BAED74924D435D84DB8A1E89E7AE3A\\999\\a.jpg"), std::nullopt);
    EXPECT_EQ(movies.filePathFor("C:\\a.jpg"), std::nullopt);

    // With an empty base, the relative part resolves against the process's current directory.
    host.base.clear(); // no Base: the current directory
    char current[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, current);
    EXPECT_EQ(movies.filePathFor("x/D7BAED74924D435D84DB8A1E89E7AE3A/100/b"), std::string(current) + "\\b");
}

// 200 starts on two threads must yield 200 distinct numbers from 100 to 299. Two binders then walk
// all the numbers in opposite orders, so each number is bound twice. The first binding delivers
// "m", and the second finds no owner and fails, giving exactly 200 deliveries and 200 refusals.
TEST_F(MemoryMoviesTest, TwoThreadsStartAndBindWithoutLosingOrRepeatingAMovie)
{
    constexpr int kPerThread = 100;
    std::vector<ComPtr<IStream>> writers[2];
    auto starter = [&](int t) {
        for (int i = 0; i < kPerThread; ++i) {
            ComPtr<IStream> w;
            // A null host window is accepted, and then no host is told to load the movie.
            ASSERT_EQ(movies.start(nullptr, std::nullopt, w.put()), S_OK);
            writers[t].push_back(std::move(w));
        }
    };
    std::thread s0(starter, 0), s1(starter, 1);
    s0.join();
    s1.join();
    // Every movie is written and its writer released before binding, so every delivery ends with
    // the stop.
    for (auto& list : writers)
        for (auto& w : list) {
            write(w.get(), "m");
            w.reset();
        }

    // Both threads bind every number; exactly one binding gets each movie.
    std::atomic<int> delivered {0}, refused {0};
    auto binder = [&](bool reverse) {
        // Each binder thread needs its own COM apartment for the bind contexts and monikers it
        // creates.
        tarn::win::ComApartment apartment;
        for (int i = 0; i < 2 * kPerThread; ++i) {
            const uint32_t n = 100 + (reverse ? 2 * kPerThread - 1 - i : i);
            Recorder r;
            HRESULT hr = bind(path(n), r);
            if (hr == MK_S_ASYNCHRONOUS && r.events == std::vector<std::string> {"start", "data 5 1 m", kStop})
                ++delivered;
            else if (hr == E_FAIL && r.events.empty())
                ++refused; // owner-less number, already bound
        }
    };
    std::thread b0(binder, false), b1(binder, true);
    b0.join();
    b1.join();
    EXPECT_EQ(delivered.load(), 2 * kPerThread);
    EXPECT_EQ(refused.load(), 2 * kPerThread);
}

} // namespace

namespace {

// With urlmon's own monikers: a resource nobody answers is read from the
// movie's base directory.
TEST(MemoryMoviesWithUrlmon, AnUnansweredResourceIsReadFromTheBaseDirectory)
{
    tarn::win::ComApartment apartment;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "tarn_fallback_test";
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA((folder + "\\images").c_str(), nullptr);
    const std::string file = folder + "\\images\\a.txt";
    {
        tarn::win::FileHandle f(CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(f);
        DWORD written;
        WriteFile(f.get(), "pixels", 6, &written, nullptr);
    }
    int library = 0;
    // Built with only the library pointer, in contrast to the fixture. Per the comment above, the
    // monikers here are urlmon's own.
    MemoryMovies movies(&library);
    FakeHost host;
    host.base = std::wstring(folder.begin(), folder.end());
    Recorder recorder;
    {
        ComPtr<IStream> writer;
        ASSERT_EQ(movies.start(host.window.get(), std::nullopt, writer.put()), S_OK);
        ComPtr<IBindCtx> context;
        ASSERT_EQ(CreateBindCtx(0, context.put()), S_OK);
        ComPtr<IBindStatusCallback> previous;
        ASSERT_EQ(realRegister()(context.get(), &recorder, previous.put(), 0), S_OK);
        ComPtr<IMoniker> moniker;
        // The path names images\a.txt in movie 100's directory, the one the movie's base maps to.
        ASSERT_EQ(movies.createMoniker(nullptr,
                                       (path(100).substr(0, path(100).rfind(L'\\')) + L"\\images\\a.txt").c_str(),
                                       moniker.put()),
                  S_OK);
        ComPtr<IStream> storage;
        EXPECT_EQ(moniker->BindToStorage(context.get(), nullptr, IID_IStream, storage.putVoid()), MK_S_ASYNCHRONOUS);
        // The host is asked first and does not answer, so the file is read from the base
        // directory.
        EXPECT_EQ(host.requests, (std::vector<std::wstring> {L"images/a.txt"}));
        // Let an asynchronous binding finish.
        for (int i = 0; i < 100; ++i) {
            {
                std::lock_guard guard(recorder.lock);
                if (!recorder.events.empty() && recorder.events.back().rfind("stop", 0) == 0)
                    break;
            }
            // Waits up to 100 rounds of 20 ms, dispatching this thread's messages each time so
            // that the asynchronous binding can progress to its stop event.
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&m);
            Sleep(20);
        }
    }
    std::string all;
    for (auto& e : recorder.events)
        all += e + "; ";
    // Events are joined into one string, so the check finds the file's text whatever order the
    // deliveries took.
    EXPECT_NE(all.find("pixels"), std::string::npos) << all;
    DeleteFileA(file.c_str());
    RemoveDirectoryA((folder + "\\images").c_str());
    RemoveDirectoryA(folder.c_str());
}

} // namespace
