// ovk.Application.Library: the files embedded in the projector, written to
// disk or handed to the movie as text. The class reaches the embedded files
// and the file system only through LibraryFiles, so that it stays portable
// and runs against a fake.
//
// Two choices worth knowing:
//  - An embedded file's name becomes part of a path only when it stays inside
//    the target folder and names a file: a name with a ".." part, a drive, a
//    leading separator, a device name or a zero character is refused (the
//    settings block is untrusted input).
//  - Every write is whole or nothing (see LibraryFiles::writeFile); a failed
//    file is skipped silently and the next one is written.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/runtime_module.h"

namespace tarn {

inline constexpr std::u16string_view kLibraryClassName = u"ovk.Application.Library";

// What the Library class needs of the program: its embedded files, its
// working directory and a file writer.
class LibraryFiles {
public:
    virtual ~LibraryFiles() = default;
    // The embedded files' names, in ascending order.
    virtual std::vector<std::u16string> fileNames() const = 0;
    // An embedded file's content; nullopt when no file has that name or its
    // content cannot be read.
    virtual std::optional<std::vector<uint8_t>> fileContent(std::u16string_view name) const = 0;
    // The process's working directory; empty when it cannot be read.
    virtual std::u16string workingDirectory() const = 0;
    // Writes bytes as the whole content of the file at path, replacing one
    // that is there. False when it could not; the target is then as it was
    // and nothing else is left behind. A path holding a zero character is
    // refused.
    virtual bool writeFile(std::u16string_view path, std::span<const uint8_t> bytes) = 0;
};

// Whether an embedded file's name can be put after a folder without the
// path leaving that folder: not empty, no zero character, no drive or stream
// (":"), no leading separator, no part made only of dots and blanks (which
// Windows reads as ".." or as the folder itself), and no part that names a
// device (CON, NUL, COM1, "lpt1.txt", …).
bool isContainedFileName(std::u16string_view name);

class LibraryModule final : public RuntimeModule {
public:
    // files must outlive the module's methods.
    explicit LibraryModule(LibraryFiles& files);

    // extractAllToDir, extractAllToExecPath, extractToExecPath,
    // extractToFile, extractToVar.
    bool registerMethods() override;

private:
    // The embedded file name written to path; false when there is no such
    // file or it could not be written.
    bool extractToFile(std::u16string_view name, std::u16string_view path);
    // Every embedded file written into folder; nothing for an empty folder.
    void extractAllTo(std::u16string_view folder);
    std::u16string contentAsText(std::u16string_view name) const;

    LibraryFiles& files_;
};

} // namespace tarn
