// Move-only owners for Win32 handles, COM interface pointers, BSTRs and
// VARIANTs.
//
// Every Win32 file holds its kernel, USER, GDI and COM resources through these
// types; nothing else calls CloseHandle, DeleteObject, DestroyWindow,
// SysFreeString, VariantClear or Release by hand (a test holds this, with a
// short list of the places that must).
// Two choices are worth knowing:
//  - put() frees the current value before handing out the address to fill,
//    so "if (FAILED(f(x.put())))" never leaks what x held.
//  - reset() keeps the thread's last-error value, so a wrapper going out of
//    scope between a failing call and GetLastError() does not hide the cause.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <unknwn.h>

#include <cassert>
#include <cstddef>
#include <string_view>
#include <utility>

namespace tarn::win {

// A traits type supplies: using Type; static Type invalid(); static void close(Type).
template <typename Traits> class UniqueHandle {
public:
    using Type = typename Traits::Type;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(Type value) noexcept
        : value_(value)
    {
    }
    ~UniqueHandle() { reset(); }

    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept
        : value_(other.release())
    {
    }
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    Type get() const noexcept { return value_; }
    bool valid() const noexcept { return value_ != Traits::invalid(); }
    explicit operator bool() const noexcept { return valid(); }

    // Gives up ownership; the caller now owns the value.
    [[nodiscard]] Type release() noexcept { return std::exchange(value_, Traits::invalid()); }

    void reset(Type value = Traits::invalid()) noexcept
    {
        Type old = std::exchange(value_, value);
        if (old != Traits::invalid()) {
            DWORD lastError = GetLastError();
            Traits::close(old);
            SetLastError(lastError);
        }
    }

    // Frees the current value and returns the address for an out-parameter.
    Type* put() noexcept
    {
        reset();
        return &value_;
    }

private:
    Type value_ = Traits::invalid();
};

namespace traits {
struct Handle { // kernel handles whose "none" is null (events, threads, mappings)
    using Type = HANDLE;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::CloseHandle(h); }
};
struct File { // CreateFile and FindFirstChangeNotification report INVALID_HANDLE_VALUE
    using Type = HANDLE;
    static Type invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(Type h) noexcept { ::CloseHandle(h); }
};
struct Find {
    using Type = HANDLE;
    static Type invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(Type h) noexcept { ::FindClose(h); }
};
struct Module {
    using Type = HMODULE;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::FreeLibrary(h); }
};
struct Window {
    using Type = HWND;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::DestroyWindow(h); }
};
struct Gdi {
    using Type = HGDIOBJ;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::DeleteObject(h); }
};
struct CreatedDc { // CreateCompatibleDC / CreateDC
    using Type = HDC;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::DeleteDC(h); }
};
struct Hook {
    using Type = HHOOK;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::UnhookWindowsHookEx(h); }
};
struct Icon {
    using Type = HICON;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::DestroyIcon(h); }
};
struct Menu {
    using Type = HMENU;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::DestroyMenu(h); }
};
struct MappedView {
    using Type = void*;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type p) noexcept { ::UnmapViewOfFile(p); }
};
struct Virtual { // VirtualAlloc reservations, released whole
    using Type = void*;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type p) noexcept { ::VirtualFree(p, 0, MEM_RELEASE); }
};
struct Region {
    using Type = HRGN;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::DeleteObject(h); }
};
struct Bitmap {
    using Type = HBITMAP;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::DeleteObject(h); }
};
struct LocalMemory { // LocalAlloc blocks handed out by the system (CommandLineToArgvW)
    using Type = HLOCAL;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::LocalFree(h); }
};
struct GlobalMemory { // GlobalAlloc blocks handed out by the system (print dialogs)
    using Type = HGLOBAL;
    static Type invalid() noexcept { return nullptr; }
    static void close(Type h) noexcept { ::GlobalFree(h); }
};
} // namespace traits

using Handle = UniqueHandle<traits::Handle>;
using FileHandle = UniqueHandle<traits::File>;
using FindHandle = UniqueHandle<traits::Find>;
using ModuleHandle = UniqueHandle<traits::Module>;
using WindowHandle = UniqueHandle<traits::Window>;
using GdiObject = UniqueHandle<traits::Gdi>;
using DcHandle = UniqueHandle<traits::CreatedDc>;
using HookHandle = UniqueHandle<traits::Hook>;
using IconHandle = UniqueHandle<traits::Icon>;
using MenuHandle = UniqueHandle<traits::Menu>;
using MappedView = UniqueHandle<traits::MappedView>;
using VirtualMemory = UniqueHandle<traits::Virtual>;
using RegionHandle = UniqueHandle<traits::Region>;
using BitmapHandle = UniqueHandle<traits::Bitmap>;
using LocalMemory = UniqueHandle<traits::LocalMemory>;
using GlobalMemory = UniqueHandle<traits::GlobalMemory>;

// A DC borrowed from a window with GetDC, given back with ReleaseDC.
class WindowDc {
public:
    explicit WindowDc(HWND window) noexcept
        : window_(window)
        , dc_(::GetDC(window))
    {
    }
    ~WindowDc()
    {
        if (dc_)
            ::ReleaseDC(window_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC get() const noexcept { return dc_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// Selects an object into a DC and selects the previous one back on scope exit.
class SelectObjectScope {
public:
    SelectObjectScope(HDC dc, HGDIOBJ object) noexcept
        : dc_(dc)
        , previous_(::SelectObject(dc, object))
    {
    }
    ~SelectObjectScope()
    {
        if (previous_ && previous_ != HGDI_ERROR)
            ::SelectObject(dc_, previous_);
    }
    SelectObjectScope(const SelectObjectScope&) = delete;
    SelectObjectScope& operator=(const SelectObjectScope&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// Holds one reference on a COM interface. Copying adds a reference; moving
// transfers it.
template <typename T> class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept { }
    // Adopts a reference the caller already owns.
    static ComPtr adopt(T* p) noexcept
    {
        ComPtr r;
        r.ptr_ = p;
        return r;
    }
    // Takes a new reference on p.
    static ComPtr share(T* p) noexcept
    {
        if (p)
            p->AddRef();
        return adopt(p);
    }
    ~ComPtr() { reset(); }

    ComPtr(const ComPtr& other) noexcept
        : ptr_(other.ptr_)
    {
        if (ptr_)
            ptr_->AddRef();
    }
    ComPtr& operator=(const ComPtr& other) noexcept
    {
        if (this != &other)
            *this = share(other.ptr_);
        return *this;
    }
    ComPtr(ComPtr&& other) noexcept
        : ptr_(std::exchange(other.ptr_, nullptr))
    {
    }
    // Takes other's reference before releasing the old one: other may live
    // inside the object released (p = std::move(p->next)).
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other)
            releaseKeepingError(std::exchange(ptr_, std::exchange(other.ptr_, nullptr)));
        return *this;
    }

    T* get() const noexcept { return ptr_; }
    T* operator->() const noexcept
    {
        assert(ptr_);
        return ptr_;
    }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }

    // Gives up the reference to the caller.
    [[nodiscard]] T* detach() noexcept { return std::exchange(ptr_, nullptr); }

    void reset() noexcept { releaseKeepingError(std::exchange(ptr_, nullptr)); }

    // Frees the current reference and returns the address for an out-parameter.
    T** put() noexcept
    {
        reset();
        return &ptr_;
    }
    void** putVoid() noexcept { return reinterpret_cast<void**>(put()); }

    template <typename U> HRESULT as(ComPtr<U>& out) const noexcept
    {
        if (!ptr_)
            return E_POINTER;
        return ptr_->QueryInterface(__uuidof(U), out.putVoid());
    }
    HRESULT queryInterface(REFIID iid, void** out) const noexcept
    {
        if (!ptr_)
            return E_POINTER;
        return ptr_->QueryInterface(iid, out);
    }

private:
    static void releaseKeepingError(T* p) noexcept
    {
        if (!p)
            return;
        DWORD lastError = GetLastError();
        p->Release();
        SetLastError(lastError);
    }

    T* ptr_ = nullptr;
};

// A BSTR owned for one scope. Null is a valid, empty BSTR.
class BString {
public:
    BString() noexcept = default;
    // Adopts a BSTR the caller already owns.
    explicit BString(BSTR owned) noexcept
        : value_(owned)
    {
    }
    // A new BSTR holding a copy of text (null when out of memory).
    static BString copy(std::wstring_view text) noexcept
    {
        return BString(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
    }
    ~BString() { reset(); }
    BString(const BString&) = delete;
    BString& operator=(const BString&) = delete;
    BString(BString&& other) noexcept
        : value_(other.release())
    {
    }
    BString& operator=(BString&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    BSTR get() const noexcept { return value_; }
    UINT length() const noexcept { return ::SysStringLen(value_); }
    std::wstring_view view() const noexcept { return {value_ ? value_ : L"", length()}; }

    // Gives up ownership; the caller now owns the BSTR.
    [[nodiscard]] BSTR release() noexcept { return std::exchange(value_, nullptr); }
    void reset(BSTR value = nullptr) noexcept
    {
        if (BSTR old = std::exchange(value_, value))
            ::SysFreeString(old);
    }
    // Frees the current value and returns the address for an out-parameter.
    BSTR* put() noexcept
    {
        reset();
        return &value_;
    }

private:
    BSTR value_ = nullptr;
};

// A VARIANT cleared on scope exit (and before it is filled again through
// put()). Starts as VT_EMPTY.
class Variant {
public:
    Variant() noexcept { ::VariantInit(&value_); }
    ~Variant() { ::VariantClear(&value_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    Variant(Variant&& other) noexcept
        : value_(other.value_)
    {
        ::VariantInit(&other.value_);
    }
    Variant& operator=(Variant&& other) noexcept
    {
        if (this != &other) {
            ::VariantClear(&value_);
            value_ = other.value_;
            ::VariantInit(&other.value_);
        }
        return *this;
    }

    // A VT_BSTR variant holding a copy of text.
    static Variant text(std::wstring_view value) noexcept
    {
        Variant v;
        v.value_.vt = VT_BSTR;
        v.value_.bstrVal = BString::copy(value).release();
        return v;
    }

    VARIANT& get() noexcept { return value_; }
    const VARIANT& get() const noexcept { return value_; }
    // Back to VT_EMPTY, freeing what the value held.
    void clear() noexcept { ::VariantClear(&value_); }
    // Clears the current value and returns the address for an out-parameter.
    VARIANT* put() noexcept
    {
        ::VariantClear(&value_);
        return &value_;
    }
    // Gives the value up to the caller, who now clears it; this is VT_EMPTY.
    [[nodiscard]] VARIANT release() noexcept
    {
        VARIANT out = value_;
        ::VariantInit(&value_);
        return out;
    }

private:
    VARIANT value_;
};

// CoInitialize / CoUninitialize for one scope, balanced only when it worked.
class ComApartment {
public:
    ComApartment() noexcept
        : hr_(::CoInitialize(nullptr))
    {
    }
    ~ComApartment()
    {
        if (SUCCEEDED(hr_))
            ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    HRESULT result() const noexcept { return hr_; }

private:
    HRESULT hr_;
};

} // namespace tarn::win
