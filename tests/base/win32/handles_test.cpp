// The ownership wrappers, checked against the real objects they hold: kernel
// handles are probed with GetHandleInformation, COM references are counted by
// a small IUnknown of our own, GDI selections by GetCurrentObject.
#include "base/win32/handles.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace tarn::win {
namespace {

bool isOpen(HANDLE handle)
{
    DWORD flags = 0;
    // GetHandleInformation fails for a value that no longer names an open handle, so it works as
    // an open-or-closed probe.
    return ::GetHandleInformation(handle, &flags) != FALSE;
}

HANDLE newEvent()
{
    // Creates an unnamed, manual-reset event that starts unsignalled. It is only a cheap kernel
    // object to own.
    return ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

TEST(UniqueHandle, ClosesOnDestruction)
{
    HANDLE raw = nullptr;
    {
        Handle event(newEvent());
        ASSERT_TRUE(event.valid());
        raw = event.get();
        EXPECT_TRUE(isOpen(raw));
    }
    EXPECT_FALSE(isOpen(raw));
}

TEST(UniqueHandle, MoveTransfersOwnership)
{
    Handle first(newEvent());
    HANDLE raw = first.get();

    Handle second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), raw);

    Handle third(newEvent());
    HANDLE replaced = third.get();
    third = std::move(second);
    EXPECT_FALSE(isOpen(replaced)) << "move assignment closes what the target held";
    EXPECT_FALSE(second.valid());
    EXPECT_EQ(third.get(), raw);
    EXPECT_TRUE(isOpen(raw));

    // Moving through the alias makes this a self-move, which must neither close the handle nor
    // drop it.
    Handle& alias = third;
    third = std::move(alias);
    EXPECT_EQ(third.get(), raw) << "self-move keeps the handle";
    EXPECT_TRUE(isOpen(raw));
}

TEST(UniqueHandle, PutClosesTheOldValueBeforeItIsFilled)
{
    Handle source(newEvent());
    Handle target(newEvent());
    HANDLE old = target.get();

    // put() closes the old handle and nulls the slot before handing out its address. Without this,
    // filling the slot through an output parameter would leak the old handle.
    HANDLE* slot = target.put();
    EXPECT_FALSE(isOpen(old));
    EXPECT_EQ(*slot, nullptr);

    HANDLE process = ::GetCurrentProcess();
    // DuplicateHandle writes a new handle straight into the slot, and target owns it from then on.
    ASSERT_TRUE(::DuplicateHandle(process, source.get(), process, slot, 0, FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_TRUE(target.valid());
    EXPECT_TRUE(isOpen(target.get()));
}

TEST(UniqueHandle, ReleaseHandsOwnershipToTheCaller)
{
    Handle event(newEvent());
    // release() gives up ownership without closing the handle. reset(raw) takes it back, and the
    // reset() that follows closes it.
    HANDLE raw = event.release();
    EXPECT_FALSE(event.valid());
    EXPECT_TRUE(isOpen(raw));
    event.reset(raw);
    event.reset();
    EXPECT_FALSE(isOpen(raw));
}

// Closing through these traits records the value and, as a failing close
// would, overwrites the thread's last error.
struct ClobberingTraits {
    using Type = int;
    static Type invalid() noexcept { return -1; }
    static void close(Type value) noexcept
    {
        closed.push_back(value);
        ::SetLastError(ERROR_INVALID_HANDLE);
    }
    // Records every closed value, in the order the closes happen.
    static inline std::vector<int> closed;
};

TEST(UniqueHandle, FreeingKeepsTheLastError)
{
    using Clobbering = UniqueHandle<ClobberingTraits>;
    ClobberingTraits::closed.clear();
    Clobbering a(1), b(2), c(3), d(4);

    ::SetLastError(ERROR_FILE_NOT_FOUND);
    // a.reset() closes 1. The move into b closes 2 and takes 3, and c's moved-from empty value is
    // never closed. put() on d closes 4 before 5 is written. Each close sets ERROR_INVALID_HANDLE,
    // so the wrapper must save and restore the last error around every close.
    a.reset();
    b = std::move(c);
    *d.put() = 5;
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(ClobberingTraits::closed, (std::vector<int> {1, 2, 4}));
    EXPECT_EQ(b.get(), 3);
    EXPECT_EQ(d.get(), 5);
}

// An object that counts the calls made on it. "Destruction" only marks it and
// drops its child, so a test can look at it afterwards.
class Counted : public IUnknown {
public:
    // Answers only for IID_IUnknown, and on success adds the reference that the caller now holds.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (!IsEqualIID(iid, IID_IUnknown)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        ++addRefs;
        return ++refs;
    }
    // When the count reaches zero, marks the object destroyed and resets child, which releases the
    // child's reference as well.
    ULONG STDMETHODCALLTYPE Release() override
    {
        ++releases;
        EXPECT_GT(refs, 0) << "Release below zero";
        // Releasing may run arbitrary code; a real object often clobbers the
        // thread's last error on the way.
        ::SetLastError(ERROR_ACCESS_DENIED);
        if (--refs == 0) {
            destroyed = true;
            child.reset();
        }
        return static_cast<ULONG>(refs);
    }

    long refs = 1; // the reference its creator holds
    int addRefs = 0;
    int releases = 0;
    bool destroyed = false;
    ComPtr<IUnknown> child;
};

TEST(ComPtr, AdoptTakesTheCallersReferenceAndShareAddsOne)
{
    Counted object;
    {
        // adopt takes over the creator's reference without AddRef, while share adds one. Leaving
        // the scope releases both, so the count goes from 2 to 0.
        ComPtr<IUnknown> adopted = ComPtr<IUnknown>::adopt(&object);
        EXPECT_EQ(object.addRefs, 0);
        ComPtr<IUnknown> shared = ComPtr<IUnknown>::share(&object);
        EXPECT_EQ(object.addRefs, 1);
        EXPECT_EQ(object.refs, 2);
    }
    EXPECT_EQ(object.releases, 2);
    EXPECT_TRUE(object.destroyed);
}

TEST(ComPtr, CopyAddsAReferenceAndMoveDoesNot)
{
    Counted a, b;
    ComPtr<IUnknown> first = ComPtr<IUnknown>::adopt(&a);

    ComPtr<IUnknown> copy(first);
    EXPECT_EQ(a.refs, 2);
    EXPECT_EQ(copy.get(), &a);

    ComPtr<IUnknown> moved(std::move(copy));
    EXPECT_EQ(a.refs, 2);
    EXPECT_EQ(a.addRefs, 1);
    EXPECT_EQ(a.releases, 0);
    EXPECT_EQ(copy.get(), nullptr);

    ComPtr<IUnknown> other = ComPtr<IUnknown>::adopt(&b);
    // Copy assignment releases b's only reference and adds a second one on a, so a goes from 2 to
    // 3 and addRefs reaches 2.
    other = first; // b released, a shared
    EXPECT_TRUE(b.destroyed);
    EXPECT_EQ(a.refs, 3);

    // Move assignment drops other's reference to a and takes over moved's, so a goes from 3 to 2
    // with no AddRef.
    other = std::move(moved); // a released once, none added
    EXPECT_EQ(a.refs, 2);
    EXPECT_EQ(a.addRefs, 2);
    EXPECT_EQ(moved.get(), nullptr);

    ComPtr<IUnknown>& alias = other;
    other = alias;
    other = std::move(alias);
    EXPECT_EQ(other.get(), &a);
    EXPECT_EQ(a.refs, 2) << "self-assignment changes nothing";
}

TEST(ComPtr, MoveAssignFromInsideTheReleasedObject)
{
    // head -> first -> second, each holding the only reference to the next.
    Counted first, second;
    first.child = ComPtr<IUnknown>::adopt(&second);
    ComPtr<IUnknown> head = ComPtr<IUnknown>::adopt(&first);

    // Releasing first resets first.child, which is the very pointer being moved from. The
    // reference must be taken out of it before head's old object is released; otherwise second
    // would be released too and head would dangle.
    head = std::move(first.child);

    EXPECT_TRUE(first.destroyed);
    EXPECT_FALSE(second.destroyed) << "the reference moved out must survive the release of its holder";
    EXPECT_EQ(head.get(), &second);
    EXPECT_EQ(second.refs, 1);
}

TEST(ComPtr, PutReleasesTheOldReferenceFirst)
{
    Counted old, fresh;
    ComPtr<IUnknown> pointer = ComPtr<IUnknown>::adopt(&old);

    IUnknown** slot = pointer.put();
    EXPECT_TRUE(old.destroyed);
    EXPECT_EQ(*slot, nullptr);

    // putVoid supplies the void** that QueryInterface fills. The added reference brings fresh from
    // 1 to 2.
    ASSERT_EQ(fresh.QueryInterface(IID_IUnknown, pointer.putVoid()), S_OK);
    EXPECT_EQ(pointer.get(), &fresh);
    EXPECT_EQ(fresh.refs, 2);

    ComPtr<IUnknown> viaAs;
    ASSERT_EQ(pointer.as(viaAs), S_OK);
    EXPECT_EQ(fresh.refs, 3);
    // Calling as() again releases the reference viaAs already held before storing the new one, so
    // the count stays at 3.
    ASSERT_EQ(pointer.as(viaAs), S_OK);
    EXPECT_EQ(fresh.refs, 3) << "as() releases what the target held";
}

TEST(ComPtr, ResetKeepsTheLastErrorAndDetachDoesNotRelease)
{
    Counted object, other;
    ComPtr<IUnknown> pointer = ComPtr<IUnknown>::adopt(&object);
    // detach hands the pointer back without a Release, and adopt takes it over again, so no
    // release is recorded.
    pointer = ComPtr<IUnknown>::adopt(pointer.detach());
    EXPECT_EQ(object.releases, 0);

    ::SetLastError(ERROR_FILE_NOT_FOUND);
    // Counted::Release sets ERROR_ACCESS_DENIED, so the earlier error survives only if reset
    // restores it.
    pointer.reset();
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(object.destroyed);

    pointer = ComPtr<IUnknown>::adopt(&other);
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    pointer = ComPtr<IUnknown>();
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "assignment releases as reset does";
    EXPECT_TRUE(other.destroyed);
}

TEST(SelectObjectScope, RestoresThePreviousObject)
{
    // A memory DC compatible with the screen, with its default brush and pen selected, which the
    // test records as the originals.
    DcHandle dc(::CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc.valid());
    GdiObject brush(::CreateSolidBrush(RGB(1, 2, 3)));
    GdiObject pen(::CreatePen(PS_SOLID, 1, RGB(4, 5, 6)));
    HGDIOBJ originalBrush = ::GetCurrentObject(dc.get(), OBJ_BRUSH);
    HGDIOBJ originalPen = ::GetCurrentObject(dc.get(), OBJ_PEN);

    {
        SelectObjectScope selectBrush(dc.get(), brush.get());
        EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_BRUSH), brush.get());
        {
            SelectObjectScope selectPen(dc.get(), pen.get());
            EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_PEN), pen.get());
        }
        // Leaving the inner scope restores the pen while the outer brush stays selected.
        EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_PEN), originalPen);
        EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_BRUSH), brush.get());
    }
    EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_BRUSH), originalBrush);
}

// COM state is per thread, so each case runs on a thread of its own.
template <typename Body> void onFreshThread(Body body)
{
    // Each body runs on a new thread, and join waits for it, so any COM state it leaves behind
    // ends with that thread.
    std::thread(body).join();
}

TEST(ComApartment, UninitialisesOnlyWhatItInitialised)
{
    onFreshThread([] {
        {
            ComApartment outer;
            EXPECT_EQ(outer.result(), S_OK);
            ComApartment inner;
            // A second initialisation on the same thread returns S_FALSE, which still counts as a
            // success and needs its own CoUninitialize.
            EXPECT_EQ(inner.result(), S_FALSE);
        }
        // Balanced: the thread is back to no apartment at all.
        HRESULT again = ::CoInitialize(nullptr);
        // S_OK here proves both guards uninitialised, the S_FALSE one included.
        EXPECT_EQ(again, S_OK);
        if (SUCCEEDED(again))
            ::CoUninitialize();
    });
    onFreshThread([] {
        ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        {
            ComApartment wrongModel;
            // The thread already runs multithreaded, so the guard's own initialisation fails with
            // RPC_E_CHANGED_MODE, and the guard must not uninitialise what it never entered.
            EXPECT_EQ(wrongModel.result(), RPC_E_CHANGED_MODE);
        }
        // The multithreaded apartment someone else entered is still there.
        HRESULT still = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // S_FALSE shows the multithreaded apartment is still in place. The two CoUninitialize
        // calls balance the two successful initialisations.
        EXPECT_EQ(still, S_FALSE);
        if (SUCCEEDED(still))
            ::CoUninitialize();
        ::CoUninitialize();
    });
}

} // namespace
} // namespace tarn::win
