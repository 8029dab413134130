// The Library class's side of the running program: the embedded files of the
// settings record, the working directory, and a file writer that never
// leaves a half-written file: it writes a temporary file beside the target
// and renames it over the target, or removes it when anything fails.
#pragma once

#include <span>
#include <string_view>

#include "classes/library_module.h"
#include "settings/project_settings.h"

namespace tarn {

// Writes bytes as the whole file at path (see LibraryFiles::writeFile).
bool writeWholeFile(std::u16string_view path, std::span<const uint8_t> bytes);

class SettingsLibraryFiles final : public LibraryFiles {
public:
    // settings must outlive this object; it is read-only after start-up.
    explicit SettingsLibraryFiles(const ProjectSettings& settings)
        : settings_(settings)
    {
    }

    std::vector<std::u16string> fileNames() const override;
    std::optional<std::vector<uint8_t>> fileContent(std::u16string_view name) const override;
    std::u16string workingDirectory() const override;
    bool writeFile(std::u16string_view path, std::span<const uint8_t> bytes) override
    {
        return writeWholeFile(path, bytes);
    }

private:
    const ProjectSettings& settings_;
};

} // namespace tarn
