// The shell services against the real system. Message boxes are shown for
// real on a worker thread while the test thread plays the user: it finds the
// box among the worker's windows, reads its buttons, labels and icon, and
// answers it with a click or the Escape key. Every wait has a deadline, and a
// box still open at the end is closed, so a failing case never hangs.
#include "base/win32/shell_utilities.h"

#include "base/win32/dynamic_library.h"
#include "base/win32/wide.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tarn {
namespace {

namespace mb = message_box;
using win::fromWide;
using win::toWstring;

// Every test and TempFolder's destructor reach the services through ShellUtilities::instance().
ShellUtilities& shell()
{
    return ShellUtilities::instance();
}

// The length is passed explicitly. The cases that put a zero inside a pattern or path rely on this
// to hand over the whole string, not only the part before the zero.
std::u16string u16(const std::wstring& text)
{
    return fromWide(text.c_str(), text.size());
}

// --- playing the user -------------------------------------------------------

using Clock = std::chrono::steady_clock;
// The deadline for every wait on a box opening or closing, and for the forced closing in
// BoxThread::finish. This is what keeps a failing case from hanging the run.
constexpr auto kPatience = std::chrono::seconds(10);

// Reads into a 64-character buffer. A failed call leaves the zeroed buffer, so the result is an
// empty string that matches no class compared here.
std::wstring className(HWND window)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

// Captions longer than 255 characters come back cut, so they would no longer equal the caption a
// search asks for.
std::wstring windowText(HWND window)
{
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    return text;
}

// Travels through the LPARAM of EnumThreadWindows, so matchBox can read the wanted caption and
// hand back the window it picked.
struct BoxSearch {
    std::wstring caption; // empty: any box
    HWND found = nullptr;
};

// Accepts a visible window of the system dialog class "#32770" whose text equals the caption, or
// any such window when the caption is empty. Returning FALSE stops the enumeration at the first
// match, so when several boxes qualify the earliest enumerated one wins.
BOOL CALLBACK matchBox(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<BoxSearch*>(parameter);
    if (::IsWindowVisible(window) && className(window) == L"#32770" &&
        (search->caption.empty() || windowText(window) == search->caption)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Only the given thread's top-level windows are searched, so a box with the same caption on
// another worker is never picked up. Returns null while nothing matches yet.
HWND findBox(DWORD thread, const std::wstring& caption)
{
    BoxSearch search {caption};
    ::EnumThreadWindows(thread, matchBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Gives null when GetGUIThreadInfo fails, which awaitBox treats like a box that is not active yet.
HWND activeWindowOf(DWORD thread)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return ::GetGUIThreadInfo(thread, &info) ? info.hwndActive : nullptr;
}

// Waits until the thread shows a box with this caption and has activated it
// (the Abort/Ignore labels are set on activation). Null after the deadline.
HWND awaitBox(DWORD thread, const std::wstring& caption)
{
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
        HWND box = findBox(thread, caption);
        if (box && activeWindowOf(thread) == box)
            return box;
        ::Sleep(10);
    }
    // ADD_FAILURE records the failure but lets the caller go on, so callers must check for null.
    // The caption is narrowed character by character, which is enough for the plain ASCII captions
    // used here.
    ADD_FAILURE() << "no active box captioned \"" << std::string(caption.begin(), caption.end()) << "\"";
    return nullptr;
}

// Polls IsWindow every 10 ms until the handle no longer names a window. Returns false after
// kPatience, which the tests report as a box that ignored its answer.
bool awaitClosed(HWND box)
{
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
        if (!::IsWindow(box))
            return true;
        ::Sleep(10);
    }
    return false;
}

// What inspect reads off an open box: the ids of its visible buttons, the texts of controls 1 and
// 2, and an icon handle.
struct BoxView {
    // Ids come from GetDlgCtrlID. A set makes the on-screen order of the buttons irrelevant to the
    // comparisons.
    std::set<int> buttons;
    std::wstring label1, label2; // controls 1 (OK) and 2 (Cancel)
    HICON icon = nullptr; // of a visible icon control, if any
};

// Hidden children are skipped, so controls a dialog keeps but hides never count. A button adds its
// id. A static control with the icon style stores what STM_GETICON returns, and with several the
// last one enumerated wins. Returning TRUE every time visits all children.
BOOL CALLBACK noteChild(HWND child, LPARAM parameter)
{
    auto* view = reinterpret_cast<BoxView*>(parameter);
    if (!::IsWindowVisible(child))
        return TRUE;
    const std::wstring name = className(child);
    if (name == L"Button")
        view->buttons.insert(::GetDlgCtrlID(child));
    if (name == L"Static" && (::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
        view->icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
    return TRUE;
}

// The 64-character buffer is zeroed, so a missing control or a failed read yields an empty string,
// and a longer label is cut at 63 characters.
std::wstring controlText(HWND window, int id)
{
    wchar_t text[64] = {};
    ::GetDlgItemTextW(window, id, text, 64);
    return text;
}

// The labels are read by id after the enumeration, whatever the controls' visibility. label1 and
// label2 are therefore filled even when those controls are hidden and absent from buttons.
BoxView inspect(HWND box)
{
    BoxView view;
    ::EnumChildWindows(box, noteChild, reinterpret_cast<LPARAM>(&view));
    view.label1 = controlText(box, IDOK);
    view.label2 = controlText(box, IDCANCEL);
    return view;
}

// Posts BM_CLICK instead of sending it, so the test thread never blocks inside the box's message
// handling; the worker's modal loop acts on it. A failed ASSERT here returns only from this
// helper, and the test carries on to its own checks.
void click(HWND box, int id)
{
    HWND button = ::GetDlgItem(box, id);
    ASSERT_NE(button, nullptr) << "the box has no button " << id;
    ::PostMessageW(button, BM_CLICK, 0, 0);
}

// A key press as the keyboard delivers it when the box is in the foreground;
// otherwise posted to the box's focused control, which is where the keyboard
// would have sent it. Either way the dialog's own Escape handling decides.
void pressEscape(HWND box, DWORD thread)
{
    // SendInput delivers to whichever window holds the foreground, so it is used only when that
    // window is the box.
    if (::GetForegroundWindow() == box) {
        INPUT keys[2] = {};
        keys[0].type = INPUT_KEYBOARD;
        keys[0].ki.wVk = VK_ESCAPE;
        keys[1] = keys[0];
        keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
        // SendInput returns the number of events it inserted. Anything short of both means the
        // keys are posted instead.
        if (::SendInput(2, keys, sizeof(INPUT)) == 2)
            return;
    }
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    // The box itself is the fallback when GetGUIThreadInfo fails or the thread reports no focused
    // control.
    HWND target = ::GetGUIThreadInfo(thread, &info) && info.hwndFocus ? info.hwndFocus : box;
    ::PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    ::PostMessageW(target, WM_KEYUP, VK_ESCAPE, 0xC0010001);
}

// A thread that shows boxes. finish() waits for it and closes any box it
// still shows; it reports whether none had to be closed that way.
class BoxThread {
public:
    // Blocks until the worker has reported its own thread id through the promise. id() is
    // therefore valid once construction returns, and the test can start looking for the worker's
    // windows at once; the id has to be taken inside the thread, since GetCurrentThreadId is what
    // EnumThreadWindows and GetGUIThreadInfo take.
    explicit BoxThread(std::function<void()> body)
    {
        std::promise<DWORD> started;
        std::future<DWORD> id = started.get_future();
        // done_ is set only after body returns, so finish can tell a worker still inside a box
        // from one that has ended.
        worker_ = std::thread([this, body = std::move(body), started = std::move(started)]() mutable {
            started.set_value(::GetCurrentThreadId());
            body();
            done_ = true;
        });
        id_ = id.get();
    }
    // Calling finish here means a test that leaves early through a failed ASSERT still closes the
    // worker's boxes and joins it. Otherwise std::thread's destructor would terminate the program
    // on a joinable thread.
    ~BoxThread() { finish(); }
    BoxThread(const BoxThread&) = delete;
    BoxThread& operator=(const BoxThread&) = delete;

    DWORD id() const { return id_; }

    // After the first call the thread is joined, so later calls, including the destructor's,
    // return true at once.
    bool finish()
    {
        if (!worker_.joinable())
            return true;
        // The worker gets two seconds to end by itself. Only a box still open after that counts
        // against the result.
        const auto grace = Clock::now() + std::chrono::seconds(2);
        while (!done_ && Clock::now() < grace)
            ::Sleep(10);
        bool unaided = done_;
        const auto deadline = Clock::now() + kPatience;
        while (!done_) {
            // The first of Cancel, No and OK that the box has gets a WM_COMMAND, as a click on it
            // would send. One button per round, every 50 ms, until the worker ends.
            if (HWND box = findBox(id_, L"")) {
                unaided = false;
                for (int id : {IDCANCEL, IDNO, IDOK}) {
                    if (HWND button = ::GetDlgItem(box, id)) {
                        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
                        break;
                    }
                }
            }
            // Past the deadline, WM_QUIT is posted on every round. The loop has no bound of its
            // own and keeps trying until done_ is set, so the join below only happens once the
            // worker has ended.
            if (Clock::now() > deadline) {
                unaided = false;
                ::PostThreadMessageW(id_, WM_QUIT, 0, 0); // ends any modal loop
            }
            ::Sleep(50);
        }
        worker_.join();
        return unaided;
    }

private:
    std::thread worker_;
    DWORD id_ = 0;
    // Atomic because the worker writes it while the test thread polls it in finish.
    std::atomic<bool> done_ {false};
};

// Every box shows the same text. Only the caption, type and owner change, and the caption is what
// awaitBox matches on.
uint32_t show(const std::wstring& caption, uint32_t type, HWND owner = nullptr)
{
    return shell().showMessage(u"Message text", u16(caption), type, owner);
}

// Both controls must carry the new labels; the ampersands mark their keyboard accelerators.
bool relabelled(const BoxView& view)
{
    return view.label1 == L"&Abort" && view.label2 == L"&Ignore";
}
// True if either label changed. This is stricter than the negation of relabelled: a box counts as
// untouched only when neither label shows Abort or Ignore.
bool showsAbortOrIgnore(const BoxView& view)
{
    return view.label1 == L"&Abort" || view.label2 == L"&Ignore";
}

// --- message boxes ----------------------------------------------------------

enum class Answer { Click, Escape };

struct BoxCase {
    const wchar_t* name; // also the caption
    uint32_t type;
    // The Abort/Ignore cases expect the OK and Cancel ids, because those boxes keep controls 1 and
    // 2 and only change their labels.
    std::set<int> buttons;
    LPCWSTR icon; // a system icon, or null for none
    Answer answer;
    // Unused for Escape, and those cases put 0 here.
    int button; // for Click
    // For Abort/Ignore boxes, control 1 maps to kAbort and control 2 to kIgnore, as the cases
    // below spell out.
    uint32_t expected;
};

// Each case runs on its own worker thread, one after another, and its name says what the type
// gives and how the box is answered. Escape on an OK-only box yields kOk, and on an Abort/Ignore
// box kIgnore.
const BoxCase kBoxCases[] = {
    {L"info ok-cancel, cancel", 0x0204, {IDOK, IDCANCEL}, IDI_INFORMATION, Answer::Click, IDCANCEL, mb::kCancel},
    {L"info ok-cancel, ok", 0x0204, {IDOK, IDCANCEL}, IDI_INFORMATION, Answer::Click, IDOK, mb::kOk},
    {L"info ok-cancel, escape", 0x0204, {IDOK, IDCANCEL}, IDI_INFORMATION, Answer::Escape, 0, mb::kCancel},
    {L"high bits ignored", 0x10204, {IDOK, IDCANCEL}, IDI_INFORMATION, Answer::Click, IDOK, mb::kOk},
    {L"0x100 is ok only", 0x0100, {IDOK}, nullptr, Answer::Click, IDOK, mb::kOk},
    {L"0x900 is ok only", 0x0900, {IDOK}, nullptr, Answer::Click, IDOK, mb::kOk},
    {L"ok only, escape counts as ok", 0x0000, {IDOK}, nullptr, Answer::Escape, 0, mb::kOk},
    {L"question yes-no, yes", 0x0801, {IDYES, IDNO}, IDI_QUESTION, Answer::Click, IDYES, mb::kYes},
    {L"stop yes-no, no", 0x0802, {IDYES, IDNO}, IDI_HAND, Answer::Click, IDNO, mb::kNo},
    {L"exclamation retry-cancel, retry",
     0x0408,
     {IDRETRY, IDCANCEL},
     IDI_EXCLAMATION,
     Answer::Click,
     IDRETRY,
     mb::kRetry},
    {L"yes-no-cancel, cancel", 0x1000, {IDYES, IDNO, IDCANCEL}, nullptr, Answer::Click, IDCANCEL, mb::kCancel},
    {L"icon code 3 shows none", 0x0203, {IDOK, IDCANCEL}, nullptr, Answer::Click, IDOK, mb::kOk},
    {L"abort-ignore, abort", 0x2000, {IDOK, IDCANCEL}, nullptr, Answer::Click, IDOK, mb::kAbort},
    {L"abort-ignore, ignore", 0x2008, {IDOK, IDCANCEL}, IDI_EXCLAMATION, Answer::Click, IDCANCEL, mb::kIgnore},
    {L"abort-ignore, escape", 0x2000, {IDOK, IDCANCEL}, nullptr, Answer::Escape, 0, mb::kIgnore},
};

TEST(ShowMessage, ButtonsIconsAndResults)
{
    for (const BoxCase& c : kBoxCases) {
        const std::wstring caption = c.name;
        SCOPED_TRACE(std::string(caption.begin(), caption.end()));

        uint32_t result = 0;
        // result is written by the worker and read only after finish has joined it.
        BoxThread worker([&] { result = show(caption, c.type); });
        HWND box = awaitBox(worker.id(), caption);
        // awaitBox has already recorded the failure. The worker is closed by BoxThread's
        // destructor as the iteration ends.
        if (!box)
            continue;

        const BoxView view = inspect(box);
        EXPECT_EQ(view.buttons, c.buttons);
        // The exact handle LoadIconW gives for the system icon is expected, so the box must show
        // the shared system icon itself.
        EXPECT_EQ(view.icon, c.icon ? ::LoadIconW(nullptr, c.icon) : nullptr);
        // Only the bits under 0xFF00 decide. For example 0x2008 masks to 0x2000 like the plain
        // abort-ignore cases, and 0x10204 masks to 0x0200, so the high-bits case falls to the else
        // branch.
        if ((c.type & 0xFF00) == mb::kAbortIgnore) {
            EXPECT_TRUE(relabelled(view)) << "labels: " << std::string(view.label1.begin(), view.label1.end()) << ", "
                                          << std::string(view.label2.begin(), view.label2.end());
        } else {
            EXPECT_FALSE(showsAbortOrIgnore(view));
        }

        if (c.answer == Answer::Click)
            click(box, c.button);
        else
            pressEscape(box, worker.id());
        // This is checked before finish, so a box that stays open is reported here and then closed
        // by finish, which then returns false.
        EXPECT_TRUE(awaitClosed(box)) << "the box ignored the answer";
        EXPECT_TRUE(worker.finish());
        EXPECT_EQ(result, c.expected);
    }
}

TEST(ShowMessage, BoxThatCannotBeShownReportsOther)
{
    // A window handle that names no window: the system refuses the box.
    HWND noWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFFFF0));
    // Guards the premise. If the number happened to name a window, the case would test nothing.
    ASSERT_FALSE(::IsWindow(noWindow));
    uint32_t result = 0;
    BoxThread worker([&] { result = show(L"unowned", 0x0204, noWindow); });
    // finish returns false only when it had to close a box or post WM_QUIT, which means a box was
    // shown. Otherwise result holds what showMessage returned.
    if (!worker.finish())
        GTEST_SKIP() << "this system shows a box for an owner that is not a window";
    EXPECT_EQ(result, mb::kOther);
}

// A window with its own controls 1 and 2, as a dialog owning the box has.
struct OwnerWindow {
    win::WindowHandle window;
    OwnerWindow()
    {
        // Built on the dialog class, with its own controls 1 and 2 labelled Save and Discard, the
        // same ids the Abort/Ignore box relabels.
        window.reset(::CreateWindowExW(0, L"#32770", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200,
                                       nullptr, nullptr, nullptr, nullptr));
        // The id sets both the control id, passed through the HMENU argument as child windows take
        // it, and the position: y is 40 for id 1 and 70 for id 2.
        for (int id : {IDOK, IDCANCEL})
            ::CreateWindowExW(0, L"BUTTON", id == IDOK ? L"Save" : L"Discard", WS_CHILD | WS_VISIBLE, 10, 10 + 30 * id,
                              80, 24, window.get(), reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr,
                              nullptr);
        ::SetForegroundWindow(window.get());
    }
};

TEST(ShowMessage, AbortIgnoreLeavesTheOwnersButtonsAlone)
{
    // The owner is activated again as the box closes, while the hook is still
    // in place; only the box may be relabelled.
    uint32_t result = 0;
    // Written by the worker after showMessage has returned, and read only after finish has joined
    // it.
    std::wstring ownerLabels[2];
    BoxThread worker([&] {
        // The owner is created, activated and destroyed on the worker, the same thread that shows
        // the box.
        OwnerWindow owner;
        result = show(L"owned abort-ignore", 0x2000, owner.window.get());
        ownerLabels[0] = controlText(owner.window.get(), IDOK);
        ownerLabels[1] = controlText(owner.window.get(), IDCANCEL);
    });
    HWND box = awaitBox(worker.id(), L"owned abort-ignore");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(relabelled(inspect(box)));
    click(box, IDOK);
    EXPECT_TRUE(awaitClosed(box));
    EXPECT_TRUE(worker.finish());
    EXPECT_EQ(result, mb::kAbort);
    // Read after the box closed and the owner became active again. A relabelling of the owner at
    // that moment would show up here.
    EXPECT_EQ(ownerLabels[0], L"Save");
    EXPECT_EQ(ownerLabels[1], L"Discard");
}

// Shows an OK/Cancel box from inside the Abort/Ignore box's message loop, as
// a timer firing while the box is open would.
void CALLBACK showNestedBox(HWND, UINT, UINT_PTR timer, DWORD)
{
    ::KillTimer(nullptr, timer);
    // Killing the timer first makes it fire only once. show then blocks inside the callback until
    // the nested box is answered, and the outer box stays open beneath it all that time.
    show(L"nested ok-cancel", 0x0204);
}

TEST(ShowMessage, BoxOpenedWhileAbortIgnoreIsOpenKeepsItsLabels)
{
    uint32_t outer = 0;
    // A thread timer with a 1 ms period and no window. Its callback can only run from a message
    // loop, and the first one the worker enters is the outer box's.
    BoxThread worker([&] {
        ::SetTimer(nullptr, 0, 1, showNestedBox);
        outer = show(L"outer abort-ignore", 0x2000);
    });
    // The nested box is awaited first. The outer box is looked for only after the nested one has
    // closed and the outer one is active again.
    HWND nested = awaitBox(worker.id(), L"nested ok-cancel");
    ASSERT_NE(nested, nullptr);
    EXPECT_FALSE(showsAbortOrIgnore(inspect(nested)));
    click(nested, IDOK);
    ASSERT_TRUE(awaitClosed(nested));

    HWND box = awaitBox(worker.id(), L"outer abort-ignore");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(relabelled(inspect(box)));
    click(box, IDCANCEL);
    EXPECT_TRUE(awaitClosed(box));
    EXPECT_TRUE(worker.finish());
    EXPECT_EQ(outer, mb::kIgnore);
}

TEST(ShowMessage, AbortIgnoreBoxesOnTwoThreadsKeepTheirOwnHooks)
{
    // Each thread shows an Abort/Ignore box, then a plain OK/Cancel box. The
    // second thread's box opens while the first's is open and closes first.
    // A hook left behind on either thread would relabel its OK/Cancel box.
    uint32_t a[2] = {}, b[2] = {};
    BoxThread first([&] {
        a[0] = show(L"A abort-ignore", 0x2000);
        a[1] = show(L"A ok-cancel", 0x0204);
    });
    // The second worker starts only once A's box is up and active, which guarantees the overlap
    // the test is about.
    HWND boxA = awaitBox(first.id(), L"A abort-ignore");
    ASSERT_NE(boxA, nullptr);

    BoxThread second([&] {
        b[0] = show(L"B abort-ignore", 0x2000);
        b[1] = show(L"B ok-cancel", 0x0204);
    });
    HWND boxB = awaitBox(second.id(), L"B abort-ignore");
    ASSERT_NE(boxB, nullptr);
    EXPECT_TRUE(relabelled(inspect(boxA)));
    EXPECT_TRUE(relabelled(inspect(boxB)));

    click(boxB, IDOK);
    ASSERT_TRUE(awaitClosed(boxB));
    HWND plainB = awaitBox(second.id(), L"B ok-cancel");
    ASSERT_NE(plainB, nullptr);
    EXPECT_FALSE(showsAbortOrIgnore(inspect(plainB)));
    click(plainB, IDCANCEL);
    EXPECT_TRUE(awaitClosed(plainB));
    // B's thread has ended before A's box is answered, so everything B set up and tore down
    // happened while A's box was open.
    EXPECT_TRUE(second.finish());

    click(boxA, IDCANCEL);
    ASSERT_TRUE(awaitClosed(boxA));
    HWND plainA = awaitBox(first.id(), L"A ok-cancel");
    ASSERT_NE(plainA, nullptr);
    EXPECT_FALSE(showsAbortOrIgnore(inspect(plainA)));
    click(plainA, IDOK);
    EXPECT_TRUE(awaitClosed(plainA));
    EXPECT_TRUE(first.finish());

    // Traced from the clicks: Cancel on A's Abort/Ignore box gives kIgnore, and OK on B's gives
    // kAbort.
    EXPECT_EQ(a[0], mb::kIgnore);
    EXPECT_EQ(a[1], mb::kOk);
    EXPECT_EQ(b[0], mb::kAbort);
    EXPECT_EQ(b[1], mb::kCancel);
}

// --- folders ----------------------------------------------------------------

std::wstring environment(const wchar_t* name)
{
    // The call returns the required size, at least 1024, when the value does not fit, and 0 when
    // the variable is unset. Both give an empty string here, so an unset variable and a very long
    // one look the same.
    wchar_t value[1024] = {};
    DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    return length < 1024 ? std::wstring(value, length) : std::wstring();
}

bool isDirectory(const std::wstring& path)
{
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
public:
    // The name joins the process id and a per-process counter, so the folders of one run differ
    // from each other and from those of another process.
    TempFolder()
    {
        wchar_t base[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, base);
        path_ = std::wstring(base) + L"tarn-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(counter_++);
        ::CreateDirectoryW(path_.c_str(), nullptr);
    }
    // Removed with the service's own deletePath, which takes everything the test put inside along
    // with the folder.
    ~TempFolder() { shell().deletePath(u16(path_)); }
    const std::wstring& path() const { return path_; }
    // folder / L"a.txt" gives path_ followed by a backslash and a.txt.
    std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    // Counts every TempFolder made in this process, starting from 0.
    static inline int counter_ = 0;
    std::wstring path_;
};

void makeFile(const std::wstring& path)
{
    // CREATE_NEW fails if the file already exists, so every test file has to be new. The single
    // byte written keeps the file non-empty.
    win::FileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(file.valid()) << "cannot create a test file";
    DWORD written = 0;
    ::WriteFile(file.get(), "x", 1, &written, nullptr);
}

TEST(Folders, TemporaryPathIsTheSystemsWithItsBackslash)
{
    TempFolder folder;
    const std::wstring saved = environment(L"TMP");
    // GetTempPathW consults TMP first, so the service must report the fresh folder.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"TMP", folder.path().c_str()));
    // Read at once, and TMP is restored on the next line before any check that could end the test.
    // It is removed if it was unset before.
    const std::u16string path = shell().temporaryPath();
    ::SetEnvironmentVariableW(L"TMP", saved.empty() ? nullptr : saved.c_str());

    // folder.path() has no trailing backslash, because the system's temporary path already ends in
    // one. The service must add exactly one.
    EXPECT_EQ(path, u16(folder.path() + L"\\"));
    // With TMP restored, the ordinary answer must still end in a backslash.
    const std::u16string standard = shell().temporaryPath();
    ASSERT_FALSE(standard.empty());
    EXPECT_EQ(standard.back(), u'\\');
}

TEST(Folders, CurrentDirectoryFollowsTheProcess)
{
    TempFolder folder;
    const std::u16string before = shell().currentDirectory();
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.path().c_str()));
    const std::u16string inside = shell().currentDirectory();
    ::SetCurrentDirectoryW(toWstring(before).c_str());
    // The folder has no trailing backslash, so currentDirectory must not add one for a folder that
    // is not a root.
    EXPECT_EQ(inside, u16(folder.path()));
    EXPECT_EQ(shell().currentDirectory(), before);
}

// A failed call leaves the zeroed buffer, so the expected path is then empty.
std::wstring windowsDirectory()
{
    wchar_t path[MAX_PATH] = {};
    ::GetWindowsDirectoryW(path, MAX_PATH);
    return path;
}

std::wstring systemDirectory()
{
    wchar_t path[MAX_PATH] = {};
    ::GetSystemDirectoryW(path, MAX_PATH);
    return path;
}

TEST(Folders, SpecialFolders)
{
    struct Case {
        const char* name;
        int csidl;
        std::wstring expected;
    };
    // Identifiers are passed as raw numbers. A virtual folder with no file system path, an unknown
    // id and a negative one must all give an empty string.
    const Case cases[] = {
        {"Windows folder", 0x24, windowsDirectory()},
        {"system folder", 0x25, systemDirectory()},
        {"program files", 0x26, environment(L"ProgramFiles")},
        {"application data", 0x1A, environment(L"APPDATA")},
        {"virtual folder without a path (control panel)", 0x03, L""},
        {"unknown identifier", 0x7F, L""},
        {"negative identifier", -1, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shell().specialFolder(c.csidl), u16(c.expected));
    }
    // Each of these ids must give a path, and none may end in a backslash.
    for (int csidl : {0x00, 0x05, 0x1A, 0x23, 0x24}) {
        const std::u16string folder = shell().specialFolder(csidl);
        ASSERT_FALSE(folder.empty()) << "CSIDL " << csidl;
        EXPECT_NE(folder.back(), u'\\') << "CSIDL " << csidl;
    }
}

TEST(Folders, FindFilesListsFilesOnly)
{
    TempFolder folder;
    for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.dat"})
        makeFile(folder / name);
    // A folder named d.txt with a file inside. It checks that a folder matching the pattern is
    // skipped and that its contents are not listed.
    ASSERT_TRUE(::CreateDirectoryW((folder / L"d.txt").c_str(), nullptr));
    makeFile(folder / L"d.txt\\inner.txt");

    struct Case {
        const char* name;
        std::wstring pattern;
        bool found;
        std::multiset<std::wstring> added;
    };
    // The last pattern is 11 characters long with a zero inside. The service must report no match
    // instead of searching for the part before the zero.
    const Case cases[] = {
        {"extension, skipping a folder that matches", folder / L"*.txt", true, {L"a.txt", L"b.txt"}},
        {"everything", folder / L"*", true, {L"a.txt", L"b.txt", L"c.dat"}},
        {"one name", folder / L"c.dat", true, {L"c.dat"}},
        {"a folder alone matches but adds nothing", folder / L"d.txt", true, {}},
        {"no match", folder / L"*.none", false, {}},
        {"missing folder", folder / L"missing\\*", false, {}},
        {"empty pattern", L"", false, {}},
        {"pattern cut by a zero", folder / std::wstring(L"*.txt\0.none", 11), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list starts with a sentinel, so findFiles must append after it and never clear it.
        std::vector<std::u16string> list = {u"kept"};
        EXPECT_EQ(shell().findFiles(u16(c.pattern), list), c.found);
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.front(), u"kept") << "names are appended";
        // A multiset lets the names come in any order, but a name listed twice still fails.
        std::multiset<std::wstring> added;
        for (size_t i = 1; i < list.size(); ++i)
            added.insert(toWstring(list[i]));
        EXPECT_EQ(added, c.added);
    }
}

TEST(Folders, DeletePathRemovesATree)
{
    TempFolder folder;
    const std::wstring tree = folder / L"tree";
    ASSERT_TRUE(::CreateDirectoryW(tree.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW((tree + L"\\sub").c_str(), nullptr));
    makeFile(tree + L"\\sub\\x.txt");
    makeFile(tree + L"\\y.txt");
    const std::wstring file = folder / L"single.txt";
    makeFile(file);

    EXPECT_TRUE(shell().deletePath(u16(tree)));
    EXPECT_FALSE(exists(tree));
    EXPECT_TRUE(shell().deletePath(u16(file)));
    EXPECT_FALSE(exists(file));
    // The parent survives, so deletePath removed only what it was given.
    EXPECT_TRUE(isDirectory(folder.path()));
    // A path that does not exist is reported as a failure.
    EXPECT_FALSE(shell().deletePath(u16(folder / L"missing")));
}

TEST(Folders, DeletePathRefusesPathsTheShellWouldMisread)
{
    TempFolder folder;
    const std::wstring kept = folder / L"kept";
    const std::wstring victim = folder / L"victim.txt";
    ASSERT_TRUE(::CreateDirectoryW(kept.c_str(), nullptr));
    makeFile(victim);

    // The shell takes a list of paths separated by zeros.
    EXPECT_FALSE(shell().deletePath(u16(kept + std::wstring(1, L'\0') + victim)));
    // Neither path was touched, so the refusal came before any deletion.
    EXPECT_TRUE(exists(kept));
    EXPECT_TRUE(exists(victim));

    // With kept as the current directory, an empty path must be refused, leaving that folder in
    // place.
    const std::u16string before = shell().currentDirectory();
    ASSERT_TRUE(::SetCurrentDirectoryW(kept.c_str()));
    EXPECT_FALSE(shell().deletePath(u""));
    ::SetCurrentDirectoryW(toWstring(before).c_str());
    EXPECT_TRUE(exists(kept));
}

// --- loaded libraries -------------------------------------------------------

// A system library the test program does not import, so that loading and
// freeing it shows in GetModuleHandle.
constexpr wchar_t kSpareLibrary[] = L"cabinet.dll";

// GetModuleHandleW takes no reference of its own, so it only tells whether some reference still
// holds the library in this process.
bool spareLoaded()
{
    return ::GetModuleHandleW(kSpareLibrary) != nullptr;
}

class DynamicLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test must start with the library absent, so a test that leaks a reference makes the
        // following ones fail here.
        ASSERT_FALSE(spareLoaded());
        // Loading and freeing once shows whether the last FreeLibrary really unloads it here. If
        // it does not, the spareLoaded checks would mean nothing, and GTEST_SKIP in SetUp skips
        // the test.
        win::ModuleHandle probe(::LoadLibraryW(kSpareLibrary));
        ASSERT_TRUE(probe.valid());
        probe.reset();
        if (spareLoaded())
            GTEST_SKIP() << "this system keeps cabinet.dll loaded after its last FreeLibrary";
    }
};

TEST_F(DynamicLibraryTest, LoadLooksUpAndFrees)
{
    DynamicLibrary library;
    // A wrapper with nothing loaded finds no symbol.
    EXPECT_EQ(library.symbol("GetTickCount"), nullptr);
    ASSERT_TRUE(library.load(u"kernel32.dll"));
    // The address must equal what GetProcAddress gives directly for the same module.
    EXPECT_EQ(library.symbol("GetTickCount"), ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTickCount"));
    EXPECT_EQ(library.symbol("NoSuchExport"), nullptr);
    EXPECT_EQ(library.symbol(nullptr), nullptr);

    ASSERT_TRUE(library.load(u"cabinet.dll"));
    EXPECT_TRUE(spareLoaded());
    EXPECT_NE(library.symbol("FCICreate"), nullptr);
    EXPECT_TRUE(library.free());
    EXPECT_FALSE(spareLoaded());
    // The wrapper's boolean conversion is false once it holds nothing.
    EXPECT_FALSE(library);
    EXPECT_TRUE(library.free()) << "nothing loaded";

    ASSERT_TRUE(library.load(u"cabinet.dll"));
    EXPECT_TRUE(library.load(u"user32.dll"));
    EXPECT_FALSE(spareLoaded()) << "loading another library frees the first";
    EXPECT_NE(library.symbol("MessageBoxW"), nullptr);
}

TEST_F(DynamicLibraryTest, FailedLoadsLeaveNothingLoaded)
{
    struct Case {
        const char* name;
        std::u16string path;
    };
    // The zero and the x stay in the path, 13 characters in all. The part before the zero names
    // the spare library, yet the load must fail.
    const Case cases[] = {
        {"missing library", u"tarn-no-such-library.dll"},
        {"empty path", u""},
        {"path cut by a zero", std::u16string(u"cabinet.dll\0x", 13)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DynamicLibrary library;
        // Each case first loads the spare library, so a failed load is shown to also drop what the
        // wrapper held.
        ASSERT_TRUE(library.load(u"cabinet.dll"));
        EXPECT_FALSE(library.load(c.path));
        EXPECT_FALSE(library);
        EXPECT_FALSE(spareLoaded()) << "the previous library was freed";
    }
}

TEST_F(DynamicLibraryTest, DestructionFreesAndMoveTransfers)
{
    {
        DynamicLibrary outer;
        {
            DynamicLibrary inner;
            ASSERT_TRUE(inner.load(u"cabinet.dll"));
            // Move assignment hands the reference to outer and leaves inner empty, so inner's
            // destruction frees nothing.
            outer = std::move(inner);
            EXPECT_FALSE(inner);
        }
        EXPECT_TRUE(spareLoaded()) << "the moved-from wrapper freed nothing";
        // Move construction passes the same reference on again; only the destruction of
        // constructed at the end of the block unloads the library.
        DynamicLibrary constructed(std::move(outer));
        EXPECT_TRUE(spareLoaded());
    }
    EXPECT_FALSE(spareLoaded());
}

TEST_F(DynamicLibraryTest, BorrowedModuleIsNeverFreed)
{
    // The test's own reference, which keeps the library loaded throughout and is released only at
    // the end.
    win::ModuleHandle owner(::LoadLibraryW(kSpareLibrary));
    ASSERT_TRUE(owner.valid());
    {
        // A wrapper built from an existing handle borrows it. It can look up symbols, but free
        // only lets go of it.
        DynamicLibrary borrowed(owner.get());
        EXPECT_TRUE(borrowed.borrowed());
        EXPECT_NE(borrowed.symbol("FCICreate"), nullptr);
        EXPECT_TRUE(borrowed.free());
        EXPECT_TRUE(spareLoaded());
        EXPECT_EQ(borrowed.get(), owner.get()) << "free() leaves a borrowed module in place";
    }
    EXPECT_TRUE(spareLoaded()) << "destruction leaves a borrowed module loaded";

    {
        DynamicLibrary replaced(owner.get());
        // load replaces a borrowed handle without freeing it. The library it brings in belongs to
        // the wrapper.
        ASSERT_TRUE(replaced.load(u"imagehlp.dll"));
        EXPECT_TRUE(spareLoaded()) << "load lets a borrowed module go without freeing it";
        EXPECT_FALSE(replaced.borrowed()) << "what load brought in is the wrapper's own";
    }
    EXPECT_EQ(::GetModuleHandleW(L"imagehlp.dll"), nullptr) << "and is freed with the wrapper";
    // Releasing the test's reference is what finally unloads the spare library.
    owner.reset();
    EXPECT_FALSE(spareLoaded());
}

TEST(DynamicLibrary, FailingFreeIsReported)
{
    // The address of a static int is no module, so FreeLibrary on it fails. adopt takes it as a
    // handle the wrapper owns.
    static int notAModule = 0;
    DynamicLibrary library = DynamicLibrary::adopt(reinterpret_cast<HMODULE>(&notAModule));
    // load first frees the old handle and fails as a whole when that fails, leaving the wrapper
    // empty.
    EXPECT_FALSE(library.load(u"kernel32.dll")) << "the old library could not be freed";
    EXPECT_FALSE(library);

    DynamicLibrary again = DynamicLibrary::adopt(reinterpret_cast<HMODULE>(&notAModule));
    EXPECT_FALSE(again.free());
    EXPECT_FALSE(again) << "the handle is forgotten whatever the outcome";
}

} // namespace
} // namespace tarn
