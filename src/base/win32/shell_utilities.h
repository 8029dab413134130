// Small services for talking to the Windows shell: message boxes with the
// program's own type and result codes, the working, temporary and special
// folders, a file search and deletion through the shell.
//
// The Abort/Ignore box is the system's OK/Cancel box with its two buttons
// relabelled by a CBT hook on the calling thread while the box opens. The hook
// relabels only the first dialog it sees activated, so the owner window (or a
// box opened from a nested message loop) keeps its own labels when it is
// activated while the hook is still installed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/win32/handles.h"

namespace tarn {

// The message box's type code: one icon code plus one button code.
namespace message_box {
inline constexpr uint32_t kIconQuestion = 0x01;
inline constexpr uint32_t kIconStop = 0x02;
inline constexpr uint32_t kIconInformation = 0x04;
inline constexpr uint32_t kIconExclamation = 0x08;

inline constexpr uint32_t kOkCancel = 0x0200;
inline constexpr uint32_t kRetryCancel = 0x0400;
inline constexpr uint32_t kYesNo = 0x0800;
inline constexpr uint32_t kYesNoCancel = 0x1000;
inline constexpr uint32_t kAbortIgnore = 0x2000; // anything else: OK alone

// Result codes: the button pressed.
inline constexpr uint32_t kAbort = 1;
inline constexpr uint32_t kCancel = 2;
inline constexpr uint32_t kIgnore = 4;
inline constexpr uint32_t kNo = 8;
inline constexpr uint32_t kOk = 16;
inline constexpr uint32_t kRetry = 32;
inline constexpr uint32_t kYes = 64;
inline constexpr uint32_t kOther = 128; // also a box that could not be shown
} // namespace message_box

class ShellUtilities {
public:
    // Created on first use, destroyed at process exit.
    static ShellUtilities& instance();

    ShellUtilities(const ShellUtilities&) = delete;
    ShellUtilities& operator=(const ShellUtilities&) = delete;

    // Shows a modal box owned by owner (the desktop window when null) and
    // returns the result code of the button pressed. Only the low 16 bits of
    // type are read.
    uint32_t showMessage(std::u16string_view text, std::u16string_view caption, uint32_t type, HWND owner = nullptr);

    // The process's working directory; empty when it cannot be read.
    std::u16string currentDirectory() const;
    // The system's temporary path with its trailing backslash; empty on failure.
    std::u16string temporaryPath() const;
    // The path of a shell folder (a CSIDL value) without a trailing backslash;
    // empty when the shell does not know the folder.
    std::u16string specialFolder(int csidl) const;

    // Appends the bare names of the files (not directories) that pattern
    // matches, in the order the file system lists them. False when the pattern
    // matches nothing at all or is invalid; a pattern that matches only
    // directories returns true and appends nothing.
    bool findFiles(std::u16string_view pattern, std::vector<std::u16string>& list) const;

    // Deletes a file or a whole folder tree through the shell, silently and
    // without undo. An empty path, or one holding a zero character (which the
    // shell would read as the end of one path and the start of another), is
    // refused. True when the shell reports success.
    bool deletePath(std::u16string_view path) const;

    // The C library's conversions in the current locale; nullopt when the
    // locale rejects the input.
    std::optional<std::u16string> multibyteToWide(const char* bytes) const;
    std::optional<std::string> wideToMultibyte(std::u16string_view text) const;

private:
    ShellUtilities() = default;
    ~ShellUtilities() = default;

    uint32_t showAbortIgnore(const wchar_t* text, const wchar_t* caption, UINT style, HWND owner);

    // The hook of the open Abort/Ignore box. A box opened on another thread
    // while this one is held keeps its hook to itself, so neither box loses or
    // frees the other's.
    std::mutex hookLock_;
    win::HookHandle hook_;
};

} // namespace tarn
