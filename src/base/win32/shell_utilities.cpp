#include "base/win32/shell_utilities.h"

#include <shellapi.h>
#include <shlobj.h>

#include "base/text.h"
#include "base/win32/wide.h"

namespace tarn {

namespace {

constexpr DWORD kPathBufferLength = 2048;

// Reads a text from a call with GetCurrentDirectory's contract: the length
// written on success, the size needed when the buffer is too small, 0 on
// failure. The buffer grows when the text does not fit rather than handing
// back a cut-off path; the retries cover a value that changes in between.
template <typename Read> std::u16string readSized(Read read)
{
    std::wstring buffer(kPathBufferLength, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD length = read(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0)
            return {};
        if (length < buffer.size())
            return win::fromWide(buffer.data(), length);
        buffer.assign(length + 1, L'\0');
    }
    return {};
}

// The state of one open Abort/Ignore box, on the stack of the call showing it.
struct AbortIgnoreBox {
    HHOOK hook = nullptr;
    bool relabelled = false;
    AbortIgnoreBox* outer = nullptr; // a box further down this thread's stack
};

thread_local AbortIgnoreBox* t_openBox = nullptr;

bool isDialog(HWND window)
{
    wchar_t name[16] = {};
    return ::GetClassNameW(window, name, 16) > 0 && ::lstrcmpW(name, L"#32770") == 0;
}

LRESULT CALLBACK relabelOnActivate(int code, WPARAM wParam, LPARAM lParam)
{
    AbortIgnoreBox* box = t_openBox;
    if (code == HCBT_ACTIVATE && box && !box->relabelled) {
        HWND window = reinterpret_cast<HWND>(wParam);
        if (isDialog(window)) {
            box->relabelled = true;
            ::SetDlgItemTextW(window, IDOK, L"&Abort");
            ::SetDlgItemTextW(window, IDCANCEL, L"&Ignore");
            return 0;
        }
    }
    return ::CallNextHookEx(box ? box->hook : nullptr, code, wParam, lParam);
}

UINT iconStyle(uint32_t type)
{
    switch (type & 0xFF) {
    case message_box::kIconQuestion:
        return MB_ICONQUESTION;
    case message_box::kIconStop:
        return MB_ICONHAND;
    case message_box::kIconInformation:
        return MB_ICONINFORMATION;
    case message_box::kIconExclamation:
        return MB_ICONEXCLAMATION;
    default:
        return 0;
    }
}

UINT buttonStyle(uint32_t type)
{
    switch (type & 0xFF00) {
    case message_box::kOkCancel:
    case message_box::kAbortIgnore:
        return MB_OKCANCEL;
    case message_box::kRetryCancel:
        return MB_RETRYCANCEL;
    case message_box::kYesNo:
        return MB_YESNO;
    case message_box::kYesNoCancel:
        return MB_YESNOCANCEL;
    default:
        return MB_OK;
    }
}

uint32_t resultCode(int pressed)
{
    switch (pressed) {
    case IDOK:
        return message_box::kOk;
    case IDCANCEL:
        return message_box::kCancel;
    case IDABORT:
        return message_box::kAbort;
    case IDRETRY:
        return message_box::kRetry;
    case IDIGNORE:
        return message_box::kIgnore;
    case IDYES:
        return message_box::kYes;
    case IDNO:
        return message_box::kNo;
    default:
        return message_box::kOther;
    }
}

// A path for a call that reads up to the first zero: none when the text
// holds one, since the call would then act on a different path.
std::optional<std::wstring> zeroFreePath(std::u16string_view path)
{
    if (path.empty() || path.find(u'\0') != std::u16string_view::npos)
        return std::nullopt;
    return win::toWstring(path);
}

} // namespace

ShellUtilities& ShellUtilities::instance()
{
    static ShellUtilities utilities;
    return utilities;
}

uint32_t ShellUtilities::showMessage(std::u16string_view text, std::u16string_view caption, uint32_t type, HWND owner)
{
    type &= 0xFFFF;
    const std::wstring wideText = win::toWstring(text);
    const std::wstring wideCaption = win::toWstring(caption);
    if (!owner)
        owner = ::GetDesktopWindow();
    const UINT style = iconStyle(type) | buttonStyle(type);

    if ((type & 0xFF00) == message_box::kAbortIgnore)
        return showAbortIgnore(wideText.c_str(), wideCaption.c_str(), style, owner);
    const int pressed = ::MessageBoxW(owner, wideText.c_str(), wideCaption.c_str(), style);
    // A box with OK alone can only be answered OK. Windows reports Escape or
    // the close box there as OK, Wine as Cancel; callers see OK either way.
    if ((style & MB_TYPEMASK) == MB_OK && pressed == IDCANCEL)
        return message_box::kOk;
    return resultCode(pressed);
}

uint32_t ShellUtilities::showAbortIgnore(const wchar_t* text, const wchar_t* caption, UINT style, HWND owner)
{
    win::HookHandle hook(::SetWindowsHookExW(WH_CBT, relabelOnActivate, nullptr, ::GetCurrentThreadId()));
    // Without the hook the user would see OK and Cancel and have them read as
    // Abort and Ignore; report the box as failed instead.
    if (!hook)
        return message_box::kOther;

    AbortIgnoreBox box;
    box.hook = hook.get();
    box.outer = t_openBox;
    t_openBox = &box;

    bool heldBySingleton = false;
    {
        std::lock_guard<std::mutex> lock(hookLock_);
        if (!hook_) {
            hook_ = std::move(hook);
            heldBySingleton = true;
        }
    }

    const int pressed = ::MessageBoxW(owner, text, caption, style);

    t_openBox = box.outer;
    if (heldBySingleton) {
        std::lock_guard<std::mutex> lock(hookLock_);
        hook_.reset();
    }
    // Otherwise the local handle removes this box's hook as it goes.

    if (pressed == IDOK)
        return message_box::kAbort;
    if (pressed == IDCANCEL)
        return message_box::kIgnore;
    return resultCode(pressed);
}

std::u16string ShellUtilities::currentDirectory() const
{
    return readSized([](DWORD size, wchar_t* buffer) { return ::GetCurrentDirectoryW(size, buffer); });
}

std::u16string ShellUtilities::temporaryPath() const
{
    return readSized([](DWORD size, wchar_t* buffer) { return ::GetTempPathW(size, buffer); });
}

std::u16string ShellUtilities::specialFolder(int csidl) const
{
    wchar_t path[MAX_PATH] = {};
    if (::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
        return {};
    std::u16string folder = win::fromWide(path);
    while (!folder.empty() && folder.back() == u'\\')
        folder.pop_back();
    return folder;
}

bool ShellUtilities::findFiles(std::u16string_view pattern, std::vector<std::u16string>& list) const
{
    const std::optional<std::wstring> widePattern = zeroFreePath(pattern);
    if (!widePattern)
        return false;
    WIN32_FIND_DATAW entry = {};
    win::FindHandle find(::FindFirstFileW(widePattern->c_str(), &entry));
    if (!find)
        return false;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            list.push_back(win::fromWide(entry.cFileName));
    } while (::FindNextFileW(find.get(), &entry));
    return true;
}

bool ShellUtilities::deletePath(std::u16string_view path) const
{
    std::optional<std::wstring> from = zeroFreePath(path);
    if (!from)
        return false;
    from->push_back(L'\0'); // with the string's own terminator: the list's end

    SHFILEOPSTRUCTW operation = {};
    operation.hwnd = nullptr;
    operation.wFunc = FO_DELETE;
    operation.pFrom = from->c_str();
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    return ::SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted;
}

std::optional<std::u16string> ShellUtilities::multibyteToWide(const char* bytes) const
{
    return tarn::multibyteToWide(bytes);
}

std::optional<std::string> ShellUtilities::wideToMultibyte(std::u16string_view text) const
{
    return tarn::wideToMultibyte(text);
}

} // namespace tarn
