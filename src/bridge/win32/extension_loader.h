// Loading extension-module libraries ("*.mdd") on Windows: each library is
// loaded, its two exports are looked up, and its instances are checked and
// registered by the bridge's extension host (bridge/extension_module.h).
// After a folder has loaded, the command thread starts ticking.
//
// Calls into a movie that a module makes off the main thread (from onTick)
// are queued for a message-only window of the main thread, which runs them
// in order; the queue is bounded, so a module cannot flood the main thread.
#pragma once

#include <windows.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/win32/dynamic_library.h"
#include "base/win32/handles.h"
#include "bridge/bridge.h"
#include "bridge/extension_module.h"

namespace tarn {

// One loaded module library and the instances it handed out. Destroying it
// destroys the instances (each gets its clearMethods if still due), then
// frees the library.
class ExtensionModule final : public ExtensionLibrary {
public:
    // Loads the library at path and registers its instances with the
    // bridge's extension host. Null, with the reason in the trace, when the
    // library does not load or its instances are refused.
    static std::unique_ptr<ExtensionModule> load(Bridge& bridge, const std::u16string& path);

    ~ExtensionModule() override;
    std::vector<RuntimeModule*> instances() const override;
    std::size_t count() const { return instances_.size(); }

private:
    ExtensionModule() = default;

    // Declared first so that it goes last.
    DynamicLibrary library_;
    std::vector<std::unique_ptr<ExtensionInstance>> instances_;
};

// Runs work queued from other threads on the thread that made it, through a
// message-only window. At most kCapacity pieces of work wait at once.
class WindowMainThreadRunner final : public MainThreadRunner {
public:
    static constexpr std::size_t kCapacity = 4096;

    // Null when the window cannot be made. Call on the main thread.
    static std::unique_ptr<WindowMainThreadRunner> create();
    ~WindowMainThreadRunner() override;

    bool onMainThread() const override;
    bool post(std::function<void()> work) override;

private:
    WindowMainThreadRunner() = default;
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void runQueued();

    DWORD threadId_ = 0;
    std::mutex lock_;
    std::deque<std::function<void()>> queue_;
    win::WindowHandle window_;
};

// Loads one library into bridge (making its extension host first if need
// be). False when it does not load; the reason is in the trace.
bool loadExtensionModule(Bridge& bridge, const std::u16string& path);

// Loads every "*.mdd" in folder, numbered names (0.mdd, 1.mdd, ...) in
// numeric order first, then the rest by name. The first failure stops: the
// libraries loaded before it stay, the rest are not tried, no command thread
// starts, and false is returned. No file at all also returns false. After
// all have loaded the command thread starts; true when it did.
bool loadExtensionModules(Bridge& bridge, const std::u16string& folder);

// The order in which loadExtensionModules takes the names of a folder.
void sortModuleNames(std::vector<std::u16string>& names);

} // namespace tarn
