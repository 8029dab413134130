// The connection point for _IShockwaveFlashEvents: the control's events go
// to every sink advised here, in the order they were advised.
//
// It holds its container weakly: the control detaches it when it goes away,
// and a host that still holds the point then finds no container and no sinks.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/win32/handles.h"
#include "com_object.h"
#include "player/win32/flash_interfaces.h"
#include "transcript.h"

namespace tarn::standin {

class EventConnectionPoint final : public SingleInterfaceObject<IConnectionPoint> {
public:
    EventConnectionPoint(IConnectionPointContainer* owner, const Transcript& transcript)
        : owner_(owner)
        , transcript_(transcript)
    {
    }

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override
    {
        if (!iid)
            return E_POINTER;
        *iid = DIID_IShockwaveFlashEvents;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** out) override
    {
        if (!out)
            return E_POINTER;
        *out = owner_;
        if (!owner_)
            return E_UNEXPECTED;
        owner_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override
    {
        if (!sink || !cookie)
            return E_POINTER;
        win::ComPtr<IDispatch> dispatch;
        if (FAILED(sink->QueryInterface(DIID_IShockwaveFlashEvents, dispatch.putVoid())) &&
            FAILED(sink->QueryInterface(IID_IDispatch, dispatch.putVoid())))
            return CONNECT_E_CANNOTCONNECT;
        *cookie = ++lastCookie_;
        sinks_.emplace_back(*cookie, std::move(dispatch));
        transcript_.write("com", {{"member", "Advise"}});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override
    {
        auto it = std::find_if(sinks_.begin(), sinks_.end(), [&](const auto& s) { return s.first == cookie; });
        if (it == sinks_.end())
            return CONNECT_E_NOCONNECTION;
        sinks_.erase(it);
        transcript_.write("com", {{"member", "Unadvise"}});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }

    void detach()
    {
        owner_ = nullptr;
        sinks_.clear();
    }
    // A copy, so that a sink may unadvise while it is being called.
    std::vector<win::ComPtr<IDispatch>> sinks() const
    {
        std::vector<win::ComPtr<IDispatch>> out;
        for (const auto& s : sinks_)
            out.push_back(s.second);
        return out;
    }

private:
    IConnectionPointContainer* owner_;
    Transcript transcript_;
    DWORD lastCookie_ = 0;
    std::vector<std::pair<DWORD, win::ComPtr<IDispatch>>> sinks_;
};

} // namespace tarn::standin
