// The system calls of the player control that the host answers itself.
//
// While the module loader binds the control's imports, it asks lookup() for
// each function imported by name (the DLL's name is not looked at; function
// names compare case-insensitively). The replacements serve memory movies
// (CreateURLMoniker, CreateFileA), make the control's own instance handle,
// which the system does not know, work for window classes, cursors and menus,
// pass sound through a table of open wave devices, and keep a few
// compatibility quirks. Each replacement is __stdcall and receives the real
// function and this object before the control's own arguments.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/win32/handles.h"
#include "base/win32/lock.h"
#include "player/win32/module_loader.h"

namespace tarn::player {

class MemoryMovies;

class Interception {
public:
    // movies serves the URL and file replacements; module is the loaded
    // control, for its base and its resources. Both must outlive this object.
    Interception(MemoryMovies& movies, const ModuleLoader& module);
    ~Interception();
    Interception(const Interception&) = delete;
    Interception& operator=(const Interception&) = delete;

    // The replacement for a function of the table, bound to this object.
    std::optional<Replacement> find(const char* dll, const char* function);
    ReplacementLookup lookup()
    {
        return [this](const char* dll, const char* function) { return find(dll, function); };
    }

    // Sound reaches the device scaled by volume / 0xFFFF, or as silence when
    // disabled. The program keeps the default: enabled, full volume.
    void setSound(bool enabled, WORD volume);

    // A window-class name unique within the process.
    static std::string uniqueClassName();

    // The work behind each replacement, reached from its thunk.
    struct Access;

private:
    friend struct Access;
    struct WaveDevice {
        unsigned bytesPerSample = 0;
        std::vector<uint8_t> format; // the WAVEFORMATEX as given
    };

    MemoryMovies& movies_;
    const ModuleLoader& module_;
    HINSTANCE program_;

    CriticalSection classesLock_;
    std::vector<std::pair<std::string, std::string>> classes_; // control's name -> unique name
    CriticalSection cursorsLock_;
    std::map<std::string, win::IconHandle> cursors_;
    CriticalSection soundLock_;
    std::map<HWAVEOUT, WaveDevice> devices_;
    bool soundEnabled_ = true;
    WORD volume_ = 0xFFFF;
};

} // namespace tarn::player
