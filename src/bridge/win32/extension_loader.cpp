/*
 * Loads the .mdd libraries in a folder, numbered names first, turning each into runtime modules
 * entered in the bridge, and then starts the command thread. The bridge's extension host, made on
 * first load, traces failures and holds a runner that queues work for the thread that created it:
 * one message to a message-only window runs the whole queue there. The first library that fails
 * ends the loading and no command thread starts.
 */
#include "bridge/win32/extension_loader.h"

#include <algorithm>
#include <cwctype>
#include <utility>

#include "base/win32/shell_utilities.h"
#include "base/win32/wide.h"
#include "bridge/handler_contract.h"
#include "bridge/win32/command_thread.h"

namespace tarn {

namespace {

constexpr wchar_t kRunnerClass[] = L"TarnModuleCallsWindow";
constexpr UINT kRunQueuedMessage = WM_APP + 0x4D;

// E.g. 5 gives "error 5".
std::u16string errorText(DWORD error)
{
    return u"error " + numberResult(error);
}

// The extension host of bridge, made on first use.
ExtensionHost& hostOf(Bridge& bridge)
{
    // The first call creates the host and stores it in the bridge; later calls get the same one.
    if (ExtensionHost* host = bridge.extensionHost())
        return *host;
    // Without a runner (no window) calls into movies from other threads are
    // refused rather than made on the wrong thread.
    std::unique_ptr<MainThreadRunner> runner = WindowMainThreadRunner::create();
    if (!runner) {
        if (DebugTrace* trace = bridge.platform().trace)
            trace->write(u"Extension modules: no window for queued calls; calls into movies from onTick are "
                         u"refused\n");
    }
    bridge.setExtensionHost(std::make_unique<ExtensionHost>(bridge, std::move(runner)));
    return *bridge.extensionHost();
}

// Whether name is digits followed by ".mdd" (as the run folder's files are
// named); its number then.
bool numberedName(const std::u16string& name, unsigned long long& number)
{
    constexpr std::u16string_view kSuffix = u".mdd";
    // At least one digit and at most 18, so the number stays below 10^18 and fits in 64 bits;
    // "12.mdd" gives 12.
    if (name.size() <= kSuffix.size() || name.size() > kSuffix.size() + 18)
        return false;
    number = 0;
    for (std::size_t i = 0; i < name.size() - kSuffix.size(); ++i) {
        if (name[i] < u'0' || name[i] > u'9')
            return false;
        number = number * 10 + static_cast<unsigned>(name[i] - u'0');
    }
    // Compared in lower case, so "7.MDD" counts too.
    std::u16string suffix = name.substr(name.size() - kSuffix.size());
    for (char16_t& c : suffix)
        c = static_cast<char16_t>(std::towlower(c));
    return suffix == kSuffix;
}

} // namespace

// --- ExtensionModule

std::unique_ptr<ExtensionModule> ExtensionModule::load(Bridge& bridge, const std::u16string& path)
{
    ExtensionHost& host = hostOf(bridge);
    std::unique_ptr<ExtensionModule> module(new ExtensionModule);
    // An embedded null would cut the path short for the system call, so such paths and empty ones
    // are refused before any load.
    if (path.empty() || path.find(u'\0') != std::u16string::npos) {
        host.trace(u"Extension module " + path + u": not a usable path; the library is not loaded");
        return nullptr;
    }
    {
        // No system box for a library that lacks a dependency or is no
        // image: the trace says why, and start-up goes on.
        DWORD oldMode = 0;
        // The old mode comes back right after the load, so only this call runs without error
        // boxes.
        const bool modeSet = ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
        // The module's own folder first for its dependencies.
        HMODULE loaded = ::LoadLibraryExW(win::toWstring(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        // Read before SetThreadErrorMode runs again and can change the last error.
        const DWORD error = ::GetLastError();
        if (modeSet)
            ::SetThreadErrorMode(oldMode, nullptr);
        if (!loaded) {
            host.trace(u"Extension module " + path + u": the library does not load (" + errorText(error) +
                       u"); the library is not loaded");
            return nullptr;
        }
        // From here module owns the library object; returning null below destroys both.
        module->library_ = DynamicLibrary::adopt(loaded);
    }
    ModuleExports exports;
    // A missing export gives a null symbol; registerInstances receives both as found and fills
    // instances_ or refuses the library.
    exports.getNumPlugins =
        reinterpret_cast<TarnGetNumPlugins>(reinterpret_cast<void*>(module->library_.symbol(TARN_GET_NUM_PLUGINS)));
    exports.getPluginInstance = reinterpret_cast<TarnGetPluginInstance>(
        reinterpret_cast<void*>(module->library_.symbol(TARN_GET_PLUGIN_INSTANCE)));
    if (!host.registerInstances(exports, path, module->instances_))
        return nullptr;
    return module;
}

ExtensionModule::~ExtensionModule()
{
    // The instances (and their clearMethods) before the library they live in.
    instances_.clear();
}

std::vector<RuntimeModule*> ExtensionModule::instances() const
{
    std::vector<RuntimeModule*> all;
    all.reserve(instances_.size());
    for (const auto& instance : instances_)
        all.push_back(instance.get());
    return all;
}

// --- WindowMainThreadRunner

std::unique_ptr<WindowMainThreadRunner> WindowMainThreadRunner::create()
{
    // Registered once per process; a class that already exists counts as success.
    static const bool registered = [] {
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &WindowMainThreadRunner::windowProcedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kRunnerClass;
        return ::RegisterClassExW(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registered)
        return nullptr;
    std::unique_ptr<WindowMainThreadRunner> runner(new WindowMainThreadRunner);
    // Queued work runs on this thread, since a window's messages are dispatched on the thread that
    // created it.
    runner->threadId_ = ::GetCurrentThreadId();
    runner->window_.reset(::CreateWindowExW(0, kRunnerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                            ::GetModuleHandleW(nullptr), nullptr));
    if (!runner->window_)
        return nullptr;
    ::SetWindowLongPtrW(runner->window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(runner.get()));
    return runner;
}

WindowMainThreadRunner::~WindowMainThreadRunner()
{
    // With the pointer cleared, a wake-up message still pending finds no runner in
    // windowProcedure.
    if (window_)
        ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
    window_.reset();
    // Whatever still waits is dropped unrun.
    std::lock_guard<std::mutex> guard(lock_);
    queue_.clear();
}

bool WindowMainThreadRunner::onMainThread() const
{
    return ::GetCurrentThreadId() == threadId_;
}

bool WindowMainThreadRunner::post(std::function<void()> work)
{
    if (!work)
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    // A full queue (kCapacity items) or no window refuses the work.
    if (queue_.size() >= kCapacity || !window_)
        return false;
    const bool wake = queue_.empty();
    queue_.push_back(std::move(work));
    // One message wakes the main thread for everything queued until it runs.
    if (wake && !::PostMessageW(window_.get(), kRunQueuedMessage, 0, 0)) {
        // If no wake-up can be posted the item is taken back, so nothing waits without a message
        // to run it.
        queue_.pop_back();
        return false;
    }
    return true;
}

void WindowMainThreadRunner::runQueued()
{
    std::deque<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Running outside the lock lets work call post again; that post finds the queue empty and
        // sends a fresh message.
        work.swap(queue_);
    }
    for (auto& piece : work)
        piece();
}

LRESULT CALLBACK WindowMainThreadRunner::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kRunQueuedMessage) {
        if (auto* runner = reinterpret_cast<WindowMainThreadRunner*>(::GetWindowLongPtrW(window, GWLP_USERDATA)))
            runner->runQueued();
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// --- Loading

bool loadExtensionModule(Bridge& bridge, const std::u16string& path)
{
    std::unique_ptr<ExtensionModule> module = ExtensionModule::load(bridge, path);
    if (!module)
        return false;
    bridge.addExtensionLibrary(std::move(module));
    return true;
}

void sortModuleNames(std::vector<std::u16string>& names)
{
    // Numbered names first by number, then the rest by code-unit order; equal numbers such as
    // "01.mdd" and "1.mdd" also fall back to it. "10.mdd", "b.mdd", "2.mdd" sort to "2.mdd",
    // "10.mdd", "b.mdd".
    std::stable_sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
        unsigned long long na = 0, nb = 0;
        const bool numberedA = numberedName(a, na), numberedB = numberedName(b, nb);
        if (numberedA != numberedB)
            return numberedA;
        if (numberedA && na != nb)
            return na < nb;
        return a < b;
    });
}

bool loadExtensionModules(Bridge& bridge, const std::u16string& folder)
{
    if (folder.empty())
        return false;
    std::u16string base = folder;
    // "mods" becomes "mods\", so the search is "mods\*.mdd".
    if (base.back() != u'\\' && base.back() != u'/')
        base += u'\\';
    std::vector<std::u16string> names;
    if (!ShellUtilities::instance().findFiles(base + u"*.mdd", names) || names.empty())
        return false;
    sortModuleNames(names);
    for (const std::u16string& name : names) {
        // Libraries already loaded stay in the bridge when a later one fails.
        if (!loadExtensionModule(bridge, base + name))
            return false;
    }
    // Ticking begins only once every library is in the bridge.
    return startCommandThread(bridge);
}

} // namespace tarn
