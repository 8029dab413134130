/*
 * Finds the shell's windows for each hideable item by window class, hides the visible ones and
 * remembers them so they can be shown again. The searches in itemWindows and iconViews run without
 * the lock. Their results are then applied under the exclusive lock by hideInto, which records
 * each visible window once and hides it with ShowWindowAsync, so nothing waits on the shell's
 * thread. showRecorded shows what a record holds and resets it. reapplyHiddenItems searches again
 * for each active item and merges in its recorded windows, so windows the shell showed again or
 * created anew are hidden again.
 */
#include <cwchar>

#include "kiosk_state.h"

namespace tarn::kiosk {

namespace {

// LVM_GETITEMCOUNT, without the common controls' header.
constexpr UINT kListViewItemCount = 0x1004;
// Bounds how long the icon count waits on a busy or hung desktop list.
constexpr UINT kIconCountTimeoutMs = 500;

// Holds up to 16 distinct, non-null windows; further windows are dropped, and duplicates from
// overlapping searches are kept once.
struct WindowList {
    std::array<HWND, 16> windows {};
    UINT count = 0;
    void add(HWND window)
    {
        if (!window || count == windows.size())
            return;
        for (UINT i = 0; i < count; ++i)
            if (windows[i] == window)
                return;
        windows[count++] = window;
    }
};

bool hasClass(HWND window, const wchar_t* name)
{
    // Class names longer than 63 characters are cut and so never match; a failed call leaves the
    // name empty.
    wchar_t found[64] = {};
    ::GetClassNameW(window, found, 64);
    return std::wcscmp(found, name) == 0;
}

struct ClassSearch {
    const wchar_t* const* names;
    WindowList* list;
};

BOOL CALLBACK collectByClass(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<ClassSearch*>(parameter);
    // names ends with a null entry; a window that matches several names is still added only once.
    for (const wchar_t* const* name = search->names; *name; ++name)
        if (hasClass(window, *name))
            search->list->add(window);
    // TRUE keeps the enumeration going over every window.
    return TRUE;
}

void topLevelOfClass(const wchar_t* const* names, WindowList& list)
{
    ClassSearch search {names, &list};
    ::EnumWindows(collectByClass, reinterpret_cast<LPARAM>(&search));
}

// The desktop's icon view lives in Progman, or in a WorkerW window once the
// shell has moved it there (wallpaper slide shows do).
void desktopFolderViews(WindowList& views)
{
    static const wchar_t* const kHosts[] = {L"Progman", L"WorkerW", nullptr};
    WindowList hosts;
    // Each host gives at most its first SHELLDLL_DefView child; hosts without one yield null,
    // which add drops.
    topLevelOfClass(kHosts, hosts);
    for (UINT i = 0; i < hosts.count; ++i)
        views.add(::FindWindowExW(hosts.windows[i], nullptr, L"SHELLDLL_DefView", nullptr));
}

WindowList itemWindows(UINT item)
{
    WindowList found;
    static const wchar_t* const kTaskbars[] = {L"Shell_TrayWnd", L"Shell_SecondaryTrayWnd", nullptr};
    static const wchar_t* const kMainTaskbar[] = {L"Shell_TrayWnd", nullptr};
    static const wchar_t* const kOrb[] = {L"Button", nullptr};
    switch (item) {
    case kItemTaskbar:
        // Both the main and the secondary taskbars are gathered.
        topLevelOfClass(kTaskbars, found);
        break;
    case kItemStartButton: {
        // Windows 8 to 10: a child "Start" of the taskbar. Windows 7: the
        // orb, a top-level button of the taskbar's thread. Windows 11 draws
        // it inside the taskbar, with no window of its own.
        WindowList taskbars;
        topLevelOfClass(kMainTaskbar, taskbars);
        for (UINT i = 0; i < taskbars.count; ++i) {
            found.add(::FindWindowExW(taskbars.windows[i], nullptr, L"Start", nullptr));
            // Button windows on the taskbar's thread are gathered with the same callback.
            ClassSearch search {kOrb, &found};
            ::EnumThreadWindows(::GetWindowThreadProcessId(taskbars.windows[i], nullptr), collectByClass,
                                reinterpret_cast<LPARAM>(&search));
        }
        break;
    }
    case kItemDesktop: {
        static const wchar_t* const kProgman[] = {L"Progman", nullptr};
        topLevelOfClass(kProgman, found);
        // A WorkerW that took over the icons hides with the desktop.
        WindowList views;
        desktopFolderViews(views);
        // Only a WorkerW that holds the icon view is added, not every WorkerW window.
        for (UINT i = 0; i < views.count; ++i)
            if (HWND host = ::GetParent(views.windows[i]); host && hasClass(host, L"WorkerW"))
                found.add(host);
        break;
    }
    default:
        break;
    }
    return found;
}

WindowList iconViews()
{
    WindowList views, lists;
    desktopFolderViews(views);
    for (UINT i = 0; i < views.count; ++i)
        lists.add(::FindWindowExW(views.windows[i], nullptr, L"SysListView32", nullptr));
    return lists;
}

bool recorded(const HiddenItem& record, HWND window)
{
    for (UINT i = 0; i < record.count; ++i)
        if (record.windows[i] == window)
            return true;
    return false;
}

// Hides the visible ones among found and records them; the caller holds the
// exclusive lock. Nothing waits on the shell's thread.
void hideInto(HiddenItem& record, const WindowList& found)
{
    // active is set even when nothing found is visible, so reapplyHiddenItems keeps watching the
    // item.
    record.active = true;
    for (UINT i = 0; i < found.count; ++i) {
        HWND window = found.windows[i];
        if (!::IsWindowVisible(window))
            continue;
        // A window beyond the 16 recorded entries is still hidden but is not in the record that
        // showRecorded uses.
        if (!recorded(record, window) && record.count < record.windows.size())
            record.windows[record.count++] = window;
        ::ShowWindowAsync(window, SW_HIDE);
    }
}

void showRecorded(HiddenItem& record)
{
    for (UINT i = 0; i < record.count; ++i)
        if (::IsWindow(record.windows[i]))
            ::ShowWindowAsync(record.windows[i], SW_SHOWNA);
    // Resetting clears active, count and the list, so a second show finds nothing.
    record = HiddenItem();
}

} // namespace

// The desktop icons have no item code here; their record is reached only through hideDesktopIcons
// and the show-everything functions.
HiddenItem* itemRecord(UINT item)
{
    State& s = state();
    switch (item) {
    case kItemDesktop:
        return &s.desktop;
    case kItemStartButton:
        return &s.startButton;
    case kItemTaskbar:
        return &s.taskbar;
    default:
        return nullptr;
    }
}

bool hideItem(UINT item)
{
    HiddenItem* record = itemRecord(item);
    // The search runs before the lock is taken, so windows are never enumerated while the tables
    // are locked.
    const WindowList found = itemWindows(item);
    // An item with no window, such as a Start button without a window of its own, is not marked
    // active.
    if (!record || found.count == 0)
        return false;
    ExclusiveLock lock;
    hideInto(*record, found);
    return true;
}

bool showItem(UINT item)
{
    HiddenItem* record = itemRecord(item);
    if (!record)
        return false;
    ExclusiveLock lock;
    if (!record->active)
        return false;
    showRecorded(*record);
    return true;
}

void reapplyHiddenItems()
{
    for (UINT item : {kItemDesktop, kItemStartButton, kItemTaskbar}) {
        HiddenItem* record = itemRecord(item);
        {
            SharedLock lock;
            // A quick shared check skips the search for items that are not hidden.
            if (!record->active)
                continue;
        }
        // The search runs unlocked, so active is checked again once the exclusive lock is held.
        WindowList found = itemWindows(item);
        ExclusiveLock lock;
        // Released meanwhile: nothing to keep hidden.
        if (!record->active)
            continue;
        // Recorded windows are merged in, so one the shell made visible again is hidden again;
        // hideInto skips windows that are still invisible.
        for (UINT i = 0; i < record->count; ++i)
            found.add(record->windows[i]);
        hideInto(*record, found);
    }
    {
        SharedLock lock;
        if (!state().desktopIcons.active)
            return;
    }
    const WindowList views = iconViews();
    ExclusiveLock lock;
    if (state().desktopIcons.active)
        hideInto(state().desktopIcons, views);
}

bool hideDesktopIcons(bool hide)
{
    HiddenItem& record = state().desktopIcons;
    if (!hide) {
        ExclusiveLock lock;
        if (!record.active)
            return false;
        showRecorded(record);
        return true;
    }
    const WindowList views = iconViews();
    // With no icon view, nothing is marked active.
    if (views.count == 0)
        return false;
    ExclusiveLock lock;
    hideInto(record, views);
    return true;
}

int desktopIconCount()
{
    const WindowList views = iconViews();
    if (views.count == 0)
        return -1;
    DWORD_PTR count = 0;
    // Only the first list view found is asked; -1 means there is no view, or the send failed or
    // timed out.
    if (!::SendMessageTimeoutW(views.windows[0], kListViewItemCount, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                               kIconCountTimeoutMs, &count))
        return -1;
    return static_cast<int>(count);
}

void showEverything()
{
    ExclusiveLock lock;
    State& s = state();
    // The desktop icons record is included here, although itemRecord has no code for it.
    for (HiddenItem* record : {&s.desktop, &s.startButton, &s.taskbar, &s.desktopIcons})
        showRecorded(*record);
}

void showEverythingAtExit()
{
    // At process exit the lock may belong to a thread that was ended
    // holding it; the records are plain values, read as they are then.
    State& s = state();
    // Records are shown whether or not the lock was won; it is released only if it was taken.
    const bool locked = ::TryAcquireSRWLockExclusive(&s.lock) != FALSE;
    for (HiddenItem* record : {&s.desktop, &s.startButton, &s.taskbar, &s.desktopIcons})
        showRecorded(*record);
    if (locked)
        ::ReleaseSRWLockExclusive(&s.lock);
}

} // namespace tarn::kiosk
