// One movie download through a URL moniker, as the bind-status callback.
//
// The bind context carries it as its callback, so a host that wraps the
// callback (to serve movies from memory) forwards to it. It reports to the
// control with the layer and ticket it was started for; the control detaches
// it when the load is replaced or the control goes away.
#pragma once

#include <windows.h>
#include <urlmon.h>

#include <cstdint>

#include "com_object.h"
#include "flash_control.h"

namespace tarn::standin {

class MovieDownload final : public SingleInterfaceObject<IBindStatusCallback> {
public:
    MovieDownload(FlashControl* owner, int layer, unsigned ticket)
        : owner_(owner)
        , layer_(layer)
        , ticket_(ticket)
    {
    }

    HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetPriority(LONG* priority) override
    {
        if (!priority)
            return E_POINTER;
        *priority = THREAD_PRIORITY_NORMAL;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT result, LPCWSTR) override
    {
        finish(result);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD* flags, BINDINFO* info) override
    {
        if (!flags || !info)
            return E_POINTER;
        *flags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_PULLDATA | BINDF_GETNEWESTVERSION;
        ULONG size = info->cbSize;
        ZeroMemory(info, size);
        info->cbSize = size;
        info->dwBindVerb = BINDVERB_GET;
        return S_OK;
    }
    // Reads whatever the stream holds now. A host that serves from memory
    // hands a fresh stream per chunk; urlmon hands the same growing stream.
    HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM* medium) override
    {
        if (!medium || medium->tymed != TYMED_ISTREAM || !medium->pstm)
            return S_OK;
        std::uint8_t buffer[16384];
        for (;;) {
            ULONG read = 0;
            HRESULT hr = medium->pstm->Read(buffer, sizeof buffer, &read);
            if (read > 0 && owner_)
                owner_->downloadData(layer_, ticket_, buffer, read);
            if (hr != S_OK || read == 0)
                break;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

    // For a binding that handed over its stream at once.
    void readAll(IStream* stream)
    {
        STGMEDIUM medium {};
        medium.tymed = TYMED_ISTREAM;
        medium.pstm = stream;
        OnDataAvailable(0, 0, nullptr, &medium);
    }
    void finish(HRESULT result)
    {
        if (finished_)
            return;
        finished_ = true;
        if (owner_)
            owner_->downloadDone(layer_, ticket_, result);
    }
    bool finished() const { return finished_; }
    void detach() { owner_ = nullptr; }

private:
    FlashControl* owner_;
    int layer_;
    unsigned ticket_;
    bool finished_ = false;
};

} // namespace tarn::standin
