// The per-run folder under the user's temporary directory. Start-up creates
// it before anything is written there; extension modules, the forms' movie
// files and the tray picture pass through it; shutdown deletes it with
// everything inside. A folder of the same name that already exists is not
// reused: creation fails, so one run never works in another's files.
#pragma once

#include <string>
#include <vector>

#include "settings/project_settings.h"

namespace tarn {

class RunFolder {
public:
    RunFolder() = default;
    // Removes the folder if it still exists.
    ~RunFolder() { remove(); }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // Creates temporary path + "wrd%x.~lk". False when the temporary path is
    // unknown or the folder cannot be created (or already exists); path()
    // then stays empty.
    bool create();
    // Deletes every file inside, then the folder and whatever is left in it
    // through the shell. Failures are ignored; afterwards path() is empty.
    void remove();

    // Full path without a trailing backslash; empty when there is none.
    const std::u16string& path() const { return path_; }

private:
    std::u16string path_;
};

// Writes each module, unscrambled, to folder\<index>.mdd and appends the
// paths written to `written`. False at the first module that cannot be
// unscrambled or written in full; the file of that module is not left behind.
bool writeEmbeddedModules(const std::u16string& folder, const std::vector<SettingBlob>& modules,
                          std::vector<std::u16string>& written);

} // namespace tarn
