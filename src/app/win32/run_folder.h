// The per-run folder under the user's temporary directory. Start-up creates
// it before anything is written there; extension modules, the forms' movie
// files and the tray picture pass through it; shutdown deletes it with
// everything inside. A folder of the same name that already exists is not
// reused: the run takes the next free value instead, so one run never works
// in another's files and never fails for a name another run holds. A marker
// file, held open without delete sharing, shows that the folder's run is
// alive; a run killed before it could clean up leaves a folder whose marker
// can be deleted, and the next run removes it.
#pragma once

#include <string>
#include <vector>

#include "base/win32/handles.h"
#include "settings/project_settings.h"

namespace tarn {

class RunFolder {
public:
    RunFolder() = default;
    // Removes the folder if it still exists.
    ~RunFolder() { remove(); }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // Creates temporary path + "wrd%x.~lk", passing over names that exist.
    // False when the temporary path is unknown or no folder can be created;
    // path() then stays empty.
    bool create();
    // Deletes every file inside, then the folder and whatever is left in it
    // through the shell. Failures are ignored; afterwards path() is empty.
    void remove();

    // Full path without a trailing backslash; empty when there is none.
    const std::u16string& path() const { return path_; }

private:
    std::u16string path_;
    // The marker, open for as long as the folder is this run's.
    win::FileHandle marker_;
};

// Removes the run folders under temporary that belong to no running
// projector: those whose marker can be deleted (its owner is gone). Only
// their known files go, and the folder only when that empties it. A folder
// without a marker, or whose name is not a run folder's, is never touched;
// nor is own. Returns how many folders were removed.
int removeStaleRunFolders(const std::u16string& temporary, const std::u16string& own);

// Writes each module, unscrambled, to folder\<index>.mdd and appends the
// paths written to `written`. False at the first module that cannot be
// unscrambled or written in full; the file of that module is not left behind.
bool writeEmbeddedModules(const std::u16string& folder, const std::vector<SettingBlob>& modules,
                          std::vector<std::u16string>& written);

} // namespace tarn
