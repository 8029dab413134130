/*
 * Asks for the start-up password in a modal dialog. askPassword passes a PasswordRequest through
 * DialogBoxParamW's lParam. The dialog procedure stores it in the window's DWLP_USER slot at
 * WM_INITDIALOG, sets the caption from it, and copies the edit text into it when OK or Cancel ends
 * the dialog. checkStartupPassword then compares that text, converted back to UTF-16, with the
 * password in the settings.
 */
#include "app/win32/password_dialog.h"

#include "base/win32/wide.h"
#include "bridge/platform.h"
#include "settings/project_settings.h"

namespace tarn {

namespace {

struct PasswordRequest {
    std::wstring title;
    std::wstring typed;
};

// The whole text of the edit control, however long.
std::wstring editText(HWND dialog)
{
    HWND edit = ::GetDlgItem(dialog, kPasswordEdit);
    const int length = edit ? ::GetWindowTextLengthW(edit) : 0;
    if (length <= 0)
        return {};
    // One extra character makes room for the terminator that GetWindowTextW writes; the string is
    // then cut to the count actually read.
    std::wstring text(size_t(length) + 1, L'\0');
    const int read = ::GetWindowTextW(edit, text.data(), length + 1);
    text.resize(size_t(read > 0 ? read : 0));
    return text;
}

INT_PTR CALLBACK passwordProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        auto* request = reinterpret_cast<PasswordRequest*>(lParam);
        ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        ::SetWindowTextW(dialog, request->title.c_str());
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id != IDOK && id != IDCANCEL)
            return FALSE;
        auto* request = reinterpret_cast<PasswordRequest*>(::GetWindowLongPtrW(dialog, DWLP_USER));
        // Null until WM_INITDIALOG has stored the request, so an earlier command ends the dialog
        // without recording any text.
        if (request)
            request->typed = editText(dialog);
        ::EndDialog(dialog, id);
        return TRUE;
    }
    }
    return FALSE;
}

} // namespace

std::optional<std::u16string> askPassword(HINSTANCE instance, std::u16string_view title)
{
    PasswordRequest request;
    request.title = win::toWstring(title);
    const INT_PTR result = ::DialogBoxParamW(instance, MAKEINTRESOURCEW(kPasswordDialog), ::GetDesktopWindow(),
                                             passwordProcedure, reinterpret_cast<LPARAM>(&request));
    if (result != IDOK)
        return std::nullopt;
    // The text is also captured on Cancel but is dropped above; only an OK result is converted and
    // returned.
    return win::fromWide(request.typed.c_str(), request.typed.size());
}

bool checkStartupPassword(HINSTANCE instance, const ProjectSettings& settings, MessageBoxes& boxes)
{
    if (!settings.passwordRequired)
        return true;
    const std::optional<std::u16string> typed = askPassword(instance, settings.title);
    if (!typed)
        return false;
    if (*typed == settings.password)
        return true;
    boxes.showMessage(u"Password is incorrect!", settings.title, MessageBoxes::kButtonOk);
    return false;
}

} // namespace tarn
