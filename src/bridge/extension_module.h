// Extension-module instances as runtime modules: the host side of the C
// interface in include/tarn/module.h. An ExtensionHost checks what a module
// library hands out, wraps each instance as an ExtensionInstance (a
// RuntimeModule the dispatcher calls like a built-in class), registers it
// with the bridge, and serves the host table the instances call back into.
// Loading the library itself is Windows' business (bridge/win32/
// extension_loader.h); everything here is portable and tested natively with
// modules made of plain C functions.
//
// Two choices worth knowing:
//  - Nothing the module hands over is trusted: the instance struct is copied
//    no further than its declared size allows, every text is checked against
//    its limit before it is read, and results are copied, never kept.
//  - A method's result is set through the host table with a reply token that
//    the host looks up among the calls running on the calling thread, so a
//    stale or forged token is refused instead of writing through a pointer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/runtime_module.h"
#include "tarn/module.h"

namespace tarn {

class Bridge;
class ExtensionHost;
class FormBase;

// Where calls into a movie made by a module go: the main thread, which owns
// the players. Windows supplies a window that runs queued work; tests run it
// at once or keep it.
class MainThreadRunner {
public:
    virtual ~MainThreadRunner() = default;
    virtual bool onMainThread() const = 0;
    // Queues work for the main thread; false when it cannot (the queue is
    // full or gone). Any thread.
    virtual bool post(std::function<void()> work) = 0;
};

// The two exports of a module library.
struct ModuleExports {
    TarnGetNumPlugins getNumPlugins = nullptr;
    TarnGetPluginInstance getPluginInstance = nullptr;
};

// How the host reads an instance struct; the layout every interface version
// 1.x starts with (size, major, minor) never changes.
namespace module_abi {
inline constexpr uint16_t kMajor = TARN_MODULE_ABI_MAJOR;
inline constexpr uint16_t kMinor = TARN_MODULE_ABI_MINOR;
// The size of the 1.0 struct: anything smaller is malformed.
inline constexpr uint32_t kMinimumSize = sizeof(TarnModule);
// A declared size beyond this is malformed, whatever the minor version.
inline constexpr uint32_t kLargestSize = 4096;
} // namespace module_abi

// Copies the instance at raw as far as the declared size and this host's
// struct allow (fields the module's older minor version lacks read as zero),
// or gives the reason it cannot be used: null, another major version, or a
// declared size out of range.
std::optional<std::u16string> readInstance(const TarnModule* raw, TarnModule& copy);

// Whether text is UTF-16 as the movie can take it: no zero code unit (the
// Windows boundary would end the text there) and no unpaired surrogate.
bool wellFormedText(std::u16string_view text);

// Copies a text handed over by a module into out: TARN_OK, TARN_E_TOO_LARGE
// when it is longer than limit (nothing is read), or TARN_E_INVALID when it
// is null with a length or not wellFormedText. An empty text is allowed
// here; callers that need a name check for it.
int32_t readText(const TarnText& text, uint32_t limit, std::u16string& out);

class ExtensionInstance final : public RuntimeModule {
public:
    // copy: the struct as readInstance read it; raw: the module's own, kept
    // for the callbacks (the library owns it).
    ExtensionInstance(ExtensionHost& host, const TarnModule* raw, const TarnModule& copy, std::u16string name,
                      std::u16string author, std::u16string version);
    ~ExtensionInstance() override;

    // The module's registerMethods, then its method table, read once and
    // checked. False, with the reason kept, when the module refuses or its
    // table is malformed.
    bool registerMethods() override;
    // The module's clearMethods (once, and only after its registerMethods
    // succeeded), then the method table is emptied.
    void clearMethods() override;
    void onTick() override;

    const TarnModule* raw() const { return raw_; }
    // Why registerMethods failed; empty after success.
    const std::u16string& refusal() const { return refusal_; }

private:
    bool readMethods();

    ExtensionHost& host_;
    const TarnModule* raw_;
    TarnModule copy_;
    // Whether the module's registerMethods succeeded and its clearMethods is
    // still due; read by the command thread.
    std::atomic<bool> moduleRegistered_ {false};
    std::u16string refusal_;
};

class ExtensionHost {
public:
    // bridge: where instances register and whose forms, message boxes and
    // trace the host table serves; runner: where calls into movies go (null:
    // calls made off the main thread are refused). Create it on the main
    // thread.
    ExtensionHost(Bridge& bridge, std::unique_ptr<MainThreadRunner> runner);
    ~ExtensionHost();
    ExtensionHost(const ExtensionHost&) = delete;
    ExtensionHost& operator=(const ExtensionHost&) = delete;

    // The table handed to every instance; valid while this object lives.
    const TarnHost* table() const { return &table_; }
    Bridge& bridge() const { return bridge_; }

    // Takes the instances that exports hand out, checks each, calls its
    // registerMethods and registers it with the bridge under its name (a name
    // already taken keeps its module; the newcomer is then not reachable).
    // label names the library in the trace. On success instances holds every
    // instance in index order. On the first failure the reason is traced,
    // the instances this call registered leave the bridge again, those whose
    // registerMethods succeeded get their clearMethods, and false is returned
    // with instances empty.
    bool registerInstances(const ModuleExports& exports, std::u16string_view label,
                           std::vector<std::unique_ptr<ExtensionInstance>>& instances);

    // Writes one line (a "\n" is added) to the bridge's trace, if it has one.
    void trace(std::u16string_view line) const;

    // Runs call on form formIndex's movie: at once on the main thread,
    // otherwise queued for it (the form is looked up again when it runs).
    // TARN_OK, TARN_E_NO_FORM, TARN_E_BUSY when the queue refuses.
    int32_t intoMovie(int32_t formIndex, std::function<void(FormBase&)> call);

private:
    Bridge& bridge_;
    std::unique_ptr<MainThreadRunner> runner_;
    TarnHost table_;
};

} // namespace tarn
