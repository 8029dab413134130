// Reference counting and QueryInterface for the stand-in's helper objects
// that offer one interface besides IUnknown. Objects start with one
// reference, owned by their creator.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cassert>

namespace tarn::standin {

template <typename Interface> class SingleInterfaceObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == __uuidof(Interface)) {
            *out = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG n = InterlockedDecrement(&refs_);
        assert(n >= 0 && "released more often than referenced");
        if (n == 0)
            delete this;
        return ULONG(n);
    }

protected:
    SingleInterfaceObject() = default;
    virtual ~SingleInterfaceObject() = default;

private:
    LONG refs_ = 1;
};

} // namespace tarn::standin
