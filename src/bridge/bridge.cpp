/*
 * Implements the bridge's tables and its request path. handleRequest filters and parses a request,
 * dispatch wraps dispatchRequest so nothing is thrown out, and dispatchRequest either answers a
 * handshake name itself or passes the call to callModule, which splits the dotted name and runs
 * the module's method for the calling form. Each table access takes lock_ only briefly and copies
 * out what it needs, so module code, ticks, message boxes and thread shutdown all run with the
 * lock free. unloadAll tears down in a fixed order: command thread, tables, extension libraries,
 * then the extension host.
 */
#include "bridge/bridge.h"

#include <utility>

#include "bridge/formats.h"
#include "bridge/catalogue.h"
#include "bridge/extension_module.h"
#include "bridge/handler_contract.h"
#include "bridge/runtime_module.h"
#include "bridge/system_information.h"
#include "bridge/form_base.h"

namespace tarn {

namespace {

// Names longer than this are cut short in an error box: a movie can send a
// name of any length, and the box is there to tell its author which name was
// wrong, not to lay out megabytes of text.
constexpr std::size_t kLongestNameShown = 256;

// Cuts a name to its first 256 characters and reports through clipped whether anything was
// dropped: a 300-character name comes back as 256 characters with clipped true, a 10-character one
// unchanged with clipped false.
std::u16string_view shown(std::u16string_view name, bool& clipped)
{
    clipped = name.size() > kLongestNameShown;
    return clipped ? name.substr(0, kLongestNameShown) : name;
}

// A clipped name ends in "..." so the reader of the error box can tell it was cut.
void appendShown(std::u16string& out, std::u16string_view name)
{
    bool clipped = false;
    out += shown(name, clipped);
    if (clipped)
        out += u"...";
}

// "%.6d" of the answer counter.
std::u16string sixDigits(uint32_t value)
{
    // Pads numberResult's digits with zeros on the left up to six, so 42 gives "000042"; a value
    // of seven or more digits is kept whole, since the insert runs only when the text is shorter.
    std::u16string digits = numberResult(value);
    if (digits.size() < 6)
        digits.insert(0, 6 - digits.size(), u'0');
    return digits;
}

// Stands in when no system information was installed: every value empty.
class NoSystemInformation final : public SystemInformation {
public:
    std::u16string executablePath() const override { return {}; }
    ScreenSize screenSize() const override { return {}; }
    std::u16string specialFolder(int) const override { return {}; }
    std::u16string temporaryPath() const override { return {}; }
};

} // namespace

Bridge& Bridge::instance()
{
    static Bridge bridge;
    return bridge;
}

Bridge::Bridge() = default;

Bridge::~Bridge()
{
    // Runs the same teardown as an explicit unloadAll, so the thread is stopped and library
    // methods cleared before anything is freed.
    unloadAll();
}

bool Bridge::registerModule(std::u16string name, RuntimeModule* module)
{
    if (!module)
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    // try_emplace inserts only when the name is new, so a second registration never replaces the
    // first; .second tells whether it went in.
    return modules_.try_emplace(std::move(name), module).second;
}

bool Bridge::unregisterModule(std::u16string_view name, const RuntimeModule* module)
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = modules_.find(name);
    // The pointer check stops a caller from removing a module that someone else registered under
    // that name.
    if (found == modules_.end() || found->second != module)
        return false;
    modules_.erase(found);
    return true;
}

RuntimeModule* Bridge::findModule(std::u16string_view name) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = modules_.find(name);
    // The pointer is handed out after the lock is released; its lifetime rests with whoever
    // registered it.
    return found == modules_.end() ? nullptr : found->second;
}

std::vector<std::u16string> Bridge::moduleNames() const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::u16string> names;
    names.reserve(modules_.size());
    // std::map walks its keys in ascending order, which is where the sorted result comes from.
    for (const auto& entry : modules_)
        names.push_back(entry.first);
    return names;
}

bool Bridge::registerForm(int32_t index, FormBase* form)
{
    if (!form)
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    return forms_.try_emplace(index, form).second;
}

bool Bridge::unregisterForm(int32_t index)
{
    std::lock_guard<std::mutex> guard(lock_);
    return forms_.erase(index) != 0;
}

FormBase* Bridge::findForm(int32_t index) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = forms_.find(index);
    return found == forms_.end() ? nullptr : found->second;
}

FormBase* Bridge::findFormByName(std::u16string_view name) const
{
    std::lock_guard<std::mutex> guard(lock_);
    // A linear scan in ascending index order, calling each form's name() while the lock is held.
    for (const auto& [index, form] : forms_) {
        if (form->name() == name)
            return form;
    }
    return nullptr;
}

std::u16string Bridge::handleRequest(std::u16string_view requestXml) noexcept
{
    // Anything that fails isOvkRequest gets the fixed kOnlyOvkCalls text rather than an encoded
    // answer.
    if (!isOvkRequest(requestXml))
        return std::u16string(kOnlyOvkCalls);
    const Request request = parseRequest(requestXml);
    return dispatch(request.name, request.form, request.arguments);
}

std::u16string Bridge::dispatch(std::u16string_view name, std::u16string_view formIndexText,
                                std::u16string_view argumentText) noexcept
{
    // The caller is a window procedure: nothing may escape from here. A
    // request too large to decode, or a method that throws, gets the empty
    // answer.
    try {
        return dispatchRequest(name, formIndexText, argumentText);
    } catch (...) {
    }
    // The trace write has its own guard so that a trace which also throws still cannot escape.
    try {
        if (platform_.trace)
            platform_.trace->write(u"\n(request failed)\n");
    } catch (...) {
    }
    return {};
}

std::u16string Bridge::dispatchRequest(std::u16string_view name, std::u16string_view formIndexText,
                                       std::u16string_view argumentText)
{
    if (platform_.trace) {
        std::u16string line;
        // The line is the name, " - ", the arguments and a newline; the 4 extra characters are the
        // separator and the newline.
        line.reserve(name.size() + argumentText.size() + 4);
        line += name;
        line += u" - ";
        line += argumentText;
        line += u'\n';
        platform_.trace->write(line);
    }

    // This one index serves the flash9ready flag, the form list, the module call and the choice of
    // encoding.
    const int32_t formIndex = readInteger(formIndexText);
    std::u16string answer;
    if (name == handshake::kHasExternalInterface) {
        // fetch_add returns the count before the increment, so the first answer is "000000" and
        // the next "000001"; relaxed order suffices because only the count matters.
        answer = sixDigits(externalInterfaceAnswers_.fetch_add(1, std::memory_order_relaxed));
    } else if (name == handshake::kInitialise) {
        answer = classDeclarations();
    } else if (name == handshake::kInitForms) {
        answer = formList(formIndex);
    } else if (name == handshake::kInitPpsv) {
        answer = u"invalid";
    } else if (name == handshake::kFlash9Ready) {
        // The flag is set under the lock; an unknown index changes nothing, and the answer stays
        // empty either way.
        std::lock_guard<std::mutex> guard(lock_);
        const auto found = forms_.find(formIndex);
        if (found != forms_.end())
            found->second->setUsesExternalInterface(true);
    } else {
        answer = callModule(name, formIndex, argumentText);
    }

    // The form is consulted only now, so a form that the call itself unregistered counts as
    // unknown here.
    std::u16string encoded = encodeResult(answer, doublesBackslashesFor(formIndex));

    if (platform_.trace) {
        std::u16string line;
        // The 24 extra characters cover the newlines, "\nsize = " and the digits of the size.
        line.reserve(encoded.size() + 24);
        line += u'\n';
        line += encoded;
        line += u"\nsize = ";
        line += numberResult(static_cast<int64_t>(encoded.size()));
        line += u'\n';
        platform_.trace->write(line);
    }
    return encoded;
}

std::u16string Bridge::callModule(std::u16string_view name, int32_t formIndex, std::u16string_view argumentText)
{
    // Splits at the last dot: "ovk.Extensions.Zip.open" gives module "ovk.Extensions.Zip" and
    // method "open". A name with no dot gets the empty answer and no error box.
    const std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos)
        return {};
    const std::u16string_view moduleName = name.substr(0, dot);
    const std::u16string_view methodName = name.substr(dot + 1);

    RuntimeModule* module = nullptr;
    ModuleMethod* method = nullptr;
    FormBase* form = nullptr;
    {
        // All three lookups happen under one lock and are copied out; the form is looked up only
        // once the module is found.
        std::lock_guard<std::mutex> guard(lock_);
        const auto foundModule = modules_.find(moduleName);
        if (foundModule != modules_.end()) {
            module = foundModule->second;
            method = module->findMethod(methodName);
            const auto foundForm = forms_.find(formIndex);
            if (foundForm != forms_.end())
                form = foundForm->second;
        }
    }

    // A missing module or method is reported before the form check, so the box appears even when
    // the calling form is unknown.
    if (!module) {
        std::u16string text = u"Error: couldn't locate runtime module: ";
        appendShown(text, moduleName);
        showRuntimeError(text);
        return {};
    }
    if (!method) {
        std::u16string text = u"Error: couldn't locate method '";
        appendShown(text, methodName);
        text += u"' in runtime module: ";
        appendShown(text, moduleName);
        showRuntimeError(text);
        return {};
    }
    // A call from a form the bridge does not know runs nothing.
    if (!form)
        return {};
    // The method runs with lock_ released, on arguments parsed from the raw text by
    // decodeArguments.
    return method->invoke(*form, decodeArguments(argumentText));
}

void Bridge::showRuntimeError(const std::u16string& text)
{
    // Without a message-box service the error is dropped and the caller still returns the empty
    // answer.
    if (platform_.messageBoxes)
        platform_.messageBoxes->showMessage(text, kRuntimeErrorCaption,
                                            MessageBoxes::kIconExclamation | MessageBoxes::kButtonOk);
}

bool Bridge::doublesBackslashesFor(int32_t formIndex) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = forms_.find(formIndex);
    // An unknown index gives false, and so does a form that has reported flash9ready.
    return found != forms_.end() && !found->second->usesExternalInterface();
}

std::u16string Bridge::classDeclarations() const
{
    static const NoSystemInformation kNoSystemInformation;
    // The fallback is a function-local static, so the reference stays valid for the whole call to
    // classCatalogue.
    const SystemInformation& info = platform_.systemInformation ? *platform_.systemInformation : kNoSystemInformation;
    // lock_ is not held here because moduleNames takes it itself, and one thread cannot take a
    // std::mutex twice.
    return classCatalogue(moduleNames(), info);
}

std::u16string Bridge::formList(int32_t callingIndex) const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<FormListEntry> entries;
    entries.reserve(forms_.size());
    for (const auto& [index, form] : forms_)
        entries.push_back({form->name(), form->transparent(), index == callingIndex});
    return formListText(entries);
}

void Bridge::tickModules()
{
    if (!ready())
        return;
    // Pointers are copied under the lock and onTick runs after it is released, so a module can
    // call into the bridge during its tick.
    std::vector<RuntimeModule*> modules;
    {
        std::lock_guard<std::mutex> guard(lock_);
        modules.reserve(modules_.size());
        for (const auto& entry : modules_)
            modules.push_back(entry.second);
    }
    for (RuntimeModule* module : modules)
        module->onTick();
}

void Bridge::addExtensionLibrary(std::unique_ptr<ExtensionLibrary> library)
{
    if (!library)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    extensionLibraries_.push_back(std::move(library));
}

void Bridge::setExtensionHost(std::unique_ptr<ExtensionHost> host)
{
    std::lock_guard<std::mutex> guard(lock_);
    extensionHost_ = std::move(host);
}

ExtensionHost* Bridge::extensionHost() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return extensionHost_.get();
}

void Bridge::setCommandThread(std::unique_ptr<CommandThread> thread)
{
    // A thread already running is stopped first rather than left running
    // unowned.
    stopCommandThread();
    // The old thread has been stopped outside the lock before the new one is stored under it.
    std::lock_guard<std::mutex> guard(lock_);
    commandThread_ = std::move(thread);
}

bool Bridge::hasCommandThread() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return commandThread_ != nullptr;
}

void Bridge::stopCommandThread()
{
    std::unique_ptr<CommandThread> thread;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The thread is moved out and stopped outside the lock: a tick in progress may be waiting
        // on lock_ in tickModules while stop waits for the thread to end.
        thread = std::move(commandThread_);
    }
    if (thread)
        thread->stop();
}

void Bridge::unloadAll()
{
    // The thread stops first so no tick can reach a module during the rest of the teardown.
    stopCommandThread();
    std::vector<std::unique_ptr<ExtensionLibrary>> libraries;
    {
        std::lock_guard<std::mutex> guard(lock_);
        libraries.swap(extensionLibraries_);
        // Once the tables are empty no later dispatch can find a module or form.
        modules_.clear();
        forms_.clear();
    }
    for (auto& library : libraries) {
        // clearMethods runs on each of a library's instances before that library is freed; null
        // instances are skipped.
        for (RuntimeModule* module : library->instances()) {
            if (module)
                module->clearMethods();
        }
        // Libraries are freed one at a time, in the order they were added.
        library.reset();
    }
    std::unique_ptr<ExtensionHost> host;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The host is destroyed when this local leaves scope, with the lock released.
        host = std::move(extensionHost_);
    }
}

} // namespace tarn
