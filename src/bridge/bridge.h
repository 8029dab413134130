// The scripting bridge: the process-wide object that turns a request from a
// movie into an answer. It keeps the table of runtime modules (built-in
// classes and extension-module instances) by dotted name, and the registry of
// forms by index; it answers the handshake names itself and sends every
// other call to a module's method, run for the form whose movie called.
//
// Two choices worth knowing:
//  - One lock guards the tables, but no lookup holds it while a method runs or
//    a message box is open: methods call back into the bridge (a new form
//    registers itself), and a modal box lets the next request in on the same
//    thread.
//  - The calling form is looked up again after the method has run, to decide
//    how the answer is encoded: the method may have closed that very form.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/platform.h"

namespace tarn {

class DisplayModeSource;
class ExtensionHost;
class FormBase;
class RuntimeModule;

// Names the dispatcher answers itself.
namespace handshake {
inline constexpr std::u16string_view kHasExternalInterface = u"ovk.hasEI";
inline constexpr std::u16string_view kInitialise = u"ovk.initialise";
inline constexpr std::u16string_view kInitForms = u"ovk.initforms";
inline constexpr std::u16string_view kInitPpsv = u"ovk.initppsv";
inline constexpr std::u16string_view kFlash9Ready = u"ovk.flash9ready";
} // namespace handshake

inline constexpr std::u16string_view kRuntimeErrorCaption = u"RUNTIME ERROR";

// The bridge's periodic worker, which gives every module its tick while
// extension modules are loaded.
class CommandThread {
public:
    virtual ~CommandThread() = default;
    // Asks the thread to end and waits for it (terminating it when it does
    // not end in time).
    virtual void stop() = 0;
};

// One loaded extension-module library. Destroying it frees the library.
class ExtensionLibrary {
public:
    virtual ~ExtensionLibrary() = default;
    // The module instances the library handed out, in index order; the
    // library owns them.
    virtual std::vector<RuntimeModule*> instances() const = 0;
};

class Bridge {
public:
    // The program's bridge: created on first use, destroyed at process exit.
    // Other instances serve tests and tools.
    static Bridge& instance();

    Bridge();
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Installs the platform services (all optional, none owned). Call before
    // the first request.
    void setPlatform(const BridgePlatform& platform) { platform_ = platform; }
    const BridgePlatform& platform() const { return platform_; }

    // Enters a module under name; a name already taken keeps its module and
    // false is returned. The module is not owned and must stay alive until
    // unloadAll or the bridge's end.
    bool registerModule(std::u16string name, RuntimeModule* module);
    // Takes name out of the table when it is module's; false otherwise.
    bool unregisterModule(std::u16string_view name, const RuntimeModule* module);
    RuntimeModule* findModule(std::u16string_view name) const;
    // Every registered name, in ascending order.
    std::vector<std::u16string> moduleNames() const;

    // Enters a form under its index; an index already taken keeps its form
    // and false is returned. The form is not owned; it must unregister before
    // it is destroyed.
    bool registerForm(int32_t index, FormBase* form);
    // False when no form had that index.
    bool unregisterForm(int32_t index);
    FormBase* findForm(int32_t index) const;
    // The first form, in index order, whose name equals name exactly.
    FormBase* findFormByName(std::u16string_view name) const;

    // The transport's entry: takes the request apart and dispatches it.
    // Returns the answer already encoded for the movie (without the
    // "<string>" wrapping the transport adds). Never throws: a request that
    // cannot be served, for whatever reason, gets the empty answer.
    std::u16string handleRequest(std::u16string_view requestXml) noexcept;
    std::u16string dispatch(std::u16string_view name, std::u16string_view formIndexText,
                            std::u16string_view argumentText) noexcept;

    // The answer to "ovk.initialise", built anew on each call.
    std::u16string classDeclarations() const;
    // The answer to "ovk.initforms", the calling form marked as such.
    std::u16string formList(int32_t callingIndex) const;

    // The display modes that extension modules are offered; not owned, and
    // null until start-up hands them over.
    void setDisplayModes(const DisplayModeSource* modes) { displayModes_.store(modes, std::memory_order_release); }
    const DisplayModeSource* displayModes() const { return displayModes_.load(std::memory_order_acquire); }

    // Set as the last step of start-up; until then ticks do nothing.
    void setReady(bool ready) { ready_.store(ready, std::memory_order_release); }
    bool ready() const { return ready_.load(std::memory_order_acquire); }

    // One tick of the command thread: when ready, every module's onTick in
    // ascending name order.
    void tickModules();

    // Takes ownership of a loaded extension library (in load order).
    void addExtensionLibrary(std::unique_ptr<ExtensionLibrary> library);
    // The host side of extension modules (the table the instances call back
    // into); null until the first library is loaded. Taken over here so that
    // it outlives every library: unloadAll ends it after the last is freed.
    void setExtensionHost(std::unique_ptr<ExtensionHost> host);
    ExtensionHost* extensionHost() const;
    // Takes ownership of the running command thread.
    void setCommandThread(std::unique_ptr<CommandThread> thread);
    bool hasCommandThread() const;

    // Stops and releases the command thread, if one runs.
    void stopCommandThread();
    // Ends the bridge's useful life: stops the command thread, empties the
    // module and form tables, then clears each extension library's methods
    // and frees the libraries in load order, and last ends the extension
    // host. No call or tick can reach a library after it is freed.
    void unloadAll();

private:
    std::u16string dispatchRequest(std::u16string_view name, std::u16string_view formIndexText,
                                   std::u16string_view argumentText);
    std::u16string callModule(std::u16string_view name, int32_t formIndex, std::u16string_view argumentText);
    void showRuntimeError(const std::u16string& text);
    bool doublesBackslashesFor(int32_t formIndex) const;

    mutable std::mutex lock_;
    std::unique_ptr<ExtensionHost> extensionHost_;
    std::vector<std::unique_ptr<ExtensionLibrary>> extensionLibraries_;
    std::map<std::u16string, RuntimeModule*, std::less<>> modules_;
    std::map<int32_t, FormBase*> forms_;
    std::unique_ptr<CommandThread> commandThread_;
    std::atomic<bool> ready_ {false};
    std::atomic<const DisplayModeSource*> displayModes_ {nullptr};
    // Numbers the answers to "ovk.hasEI".
    std::atomic<uint32_t> externalInterfaceAnswers_ {0};
    BridgePlatform platform_;
};

} // namespace tarn
