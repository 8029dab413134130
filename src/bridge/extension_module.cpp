/*
 * Loads an extension library's instances through its exported GetNumPlugins and GetPluginInstance,
 * checks each instance struct's version, size and texts, and wraps every declared method so the
 * movie can call it. A call turns the movie's arguments into TarnText views, pushes an ActiveCall
 * on a thread-local stack and runs the module's function with a fresh token. The module answers
 * through the host table, whose context points back at the ExtensionHost. setResult finds its call
 * on that stack by token and host, while callFunction and raiseEvent reach the movie through
 * intoMovie. registerInstances must build each instance, run registerMethods and only then
 * register it with the bridge; on any failure it undoes what it entered.
 */
#include "bridge/extension_module.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <utility>

#include "bridge/bridge.h"
#include "bridge/form_base.h"
#include "bridge/formats.h"
#include "bridge/handler_contract.h"

namespace tarn {

// Argument texts handed to a module point straight at char16_t buffers, so a tarn_char must be one
// 16-bit unit.
static_assert(sizeof(tarn_char) == 2, "tarn_char is one UTF-16 code unit");
// readInstance reads these three fields before it knows the struct's version, so their offsets
// must hold for every version.
static_assert(offsetof(TarnModule, size) == 0 && offsetof(TarnModule, abiMajor) == 4 &&
                  offsetof(TarnModule, abiMinor) == 6,
              "the first three fields of an instance never move");

namespace {

std::u16string number(int64_t value)
{
    return numberResult(value);
}

// A high surrogate (0xD800–0xDBFF) must be followed by a low one (0xDC00–0xDFFF); wellFormedText
// enforces the pairing.
bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// One method call running on this thread: where setResult puts the result.
struct ActiveCall {
    // Together with the token, tells apart calls of different hosts running on the same thread.
    const ExtensionHost* host;
    TarnReply token;
    std::u16string result;
    // Status of the latest setResult for this call; a later accepted result resets it to TARN_OK.
    int32_t refused = TARN_OK;
};

// The calls running on this thread, innermost last: a method may show a
// message box, whose loop lets another request run a method of its own.
thread_local std::vector<ActiveCall*> activeCalls;

// Tokens only need to differ among the calls of one thread: a reply is
// looked up on the calling thread alone.
thread_local uint32_t lastToken = 0;

// Example: after 0xFFFFFFFF the increment gives 0, which is skipped, so the next token is 1.
TarnReply newToken()
{
    if (++lastToken == 0) // wrapped; 0 is never a call
        ++lastToken;
    return lastToken;
}

// Pushes on construction and pops on destruction, so the stack always mirrors the nesting of
// running calls.
class ActiveCallScope {
public:
    explicit ActiveCallScope(ActiveCall& call) { activeCalls.push_back(&call); }
    ~ActiveCallScope() { activeCalls.pop_back(); }
    ActiveCallScope(const ActiveCallScope&) = delete;
    ActiveCallScope& operator=(const ActiveCallScope&) = delete;
};

// Words for a setResult refusal, used in the trace line when the movie gets an empty answer.
std::u16string statusText(int32_t status)
{
    switch (status) {
    case TARN_E_TOO_LARGE:
        return u"it is longer than " + number(TARN_MAX_RESULT_LENGTH) + u" code units";
    case TARN_E_INVALID:
        return u"it is malformed (a null text, a zero or an unpaired surrogate)";
    default:
        return u"status " + number(status);
    }
}

class ExtensionMethod final : public ModuleMethod {
public:
    ExtensionMethod(ExtensionHost& host, const TarnModule* module, std::u16string qualifiedName, std::u16string name,
                    TarnMethodFunction function)
        : host_(host)
        , module_(module)
        , qualifiedName_(std::move(qualifiedName))
        , name_(std::move(name))
        , function_(function)
    {
    }

    // Returns the module's result, or empty when the module's status, the result or an argument is
    // not acceptable.
    std::u16string invoke(FormBase& form, const Arguments& arguments) override
    {
        // Most calls bring a few arguments: their texts stay on the stack.
        constexpr std::size_t kOnStack = 8;
        // Example: 3 arguments use the stack array; 10 arguments resize the vector to 10 and point
        // texts at it instead.
        std::array<TarnText, kOnStack> few;
        std::vector<TarnText> many;
        TarnText* texts = few.data();
        if (arguments.size() > kOnStack) {
            many.resize(arguments.size());
            texts = many.data();
        }
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            // A TarnText length is 32 bits, so a longer argument cannot be described and the
            // module is never called.
            if (arguments[i].size() > UINT32_MAX)
                return {};
            texts[i] = {arguments[i].data(), static_cast<uint32_t>(arguments[i].size())};
        }
        // Each call gets its own token; the result stays empty unless the module calls setResult.
        ActiveCall call {&host_, newToken(), {}, TARN_OK};
        int32_t status;
        {
            // The scope closes before the status is examined, so a setResult arriving after the
            // function returned finds no call and gets TARN_E_NO_CALL.
            ActiveCallScope scope(call);
            status = function_(module_, form.formIndex(), texts, static_cast<uint32_t>(arguments.size()), call.token);
        }
        // A failing status discards any result the module had already set.
        if (status != TARN_OK) {
            host_.trace(qualifiedName_ + u": the module answered status " + number(status) +
                        u"; the movie gets an empty answer");
            return {};
        }
        if (call.refused != TARN_OK) {
            host_.trace(qualifiedName_ + u": result refused, " + statusText(call.refused) +
                        u"; the movie gets an empty answer");
            return {};
        }
        // When the module never called setResult, the movie gets an empty text.
        return std::move(call.result);
    }

    std::u16string methodName() const override { return name_; }

private:
    ExtensionHost& host_;
    const TarnModule* module_;
    std::u16string qualifiedName_;
    std::u16string name_;
    TarnMethodFunction function_;
};

} // namespace

// Rejects a 0 unit, a lone low surrogate and a high surrogate without a following low one; each
// valid pair is skipped as a unit. Example: D800 DC00 passes, D800 at the end fails.
bool wellFormedText(std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == 0 || isLowSurrogate(c))
            return false;
        if (isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !isLowSurrogate(text[i + 1]))
                return false;
            ++i;
        }
    }
    return true;
}

// The length limit is checked before the pointer, and a zero length is accepted even with null
// chars. out is cleared first, so it is empty on every failure.
int32_t readText(const TarnText& text, uint32_t limit, std::u16string& out)
{
    out.clear();
    if (text.length > limit)
        return TARN_E_TOO_LARGE;
    if (text.length == 0)
        return TARN_OK;
    if (!text.chars)
        return TARN_E_INVALID;
    const std::u16string_view view(text.chars, text.length);
    if (!wellFormedText(view))
        return TARN_E_INVALID;
    out.assign(view);
    return TARN_OK;
}

// Returns a reason when the instance is refused, nothing when copy holds it.
std::optional<std::u16string> readInstance(const TarnModule* raw, TarnModule& copy)
{
    copy = TarnModule {};
    if (!raw)
        return u"the instance is null";
    // The size and the version are read first and alone: a struct of another
    // major version may be laid out in any other way after them.
    const uint32_t size = raw->size;
    const uint16_t major = raw->abiMajor;
    const uint16_t minor = raw->abiMinor;
    if (major != module_abi::kMajor) {
        return u"it was built for interface version " + number(major) + u"." + number(minor) +
               u"; this program loads version " + number(module_abi::kMajor) + u".x only";
    }
    if (size < module_abi::kMinimumSize || size > module_abi::kLargestSize) {
        return u"its declared size " + number(size) + u" is out of range (" + number(module_abi::kMinimumSize) +
               u" to " + number(module_abi::kLargestSize) + u" bytes)";
    }
    // Copying at most the declared size keeps later fields zero: a smaller struct leaves its
    // missing callbacks null, and a larger one is cut to the fields known here.
    std::memcpy(&copy, raw, std::min<std::size_t>(size, sizeof copy));
    return std::nullopt;
}

// --- ExtensionInstance

ExtensionInstance::ExtensionInstance(ExtensionHost& host, const TarnModule* raw, const TarnModule& copy,
                                     std::u16string name, std::u16string author, std::u16string version)
    : RuntimeModule(std::move(author), std::move(version), std::move(name))
    , host_(host)
    , raw_(raw)
    , copy_(copy)
{
}

// Gives the module its clearMethods callback if its registration is still in effect.
ExtensionInstance::~ExtensionInstance()
{
    clearMethods();
}

// The module's own registerMethods is optional; without it the method table is read as the
// instance presents it.
bool ExtensionInstance::registerMethods()
{
    refusal_.clear();
    if (copy_.registerMethods) {
        const int32_t status = copy_.registerMethods(raw_, host_.table());
        if (status != TARN_OK) {
            refusal_ = u"its registerMethods answered status " + number(status);
            return false;
        }
    }
    // Set before readMethods so that clearMethods still calls the module back when the table is
    // refused.
    moduleRegistered_ = true;
    return readMethods();
}

bool ExtensionInstance::readMethods()
{
    // Read again: registerMethods may have filled the table in.
    TarnModule now;
    // Reads through raw_ rather than copy_, because copy_ was taken before registerMethods ran.
    if (std::optional<std::u16string> reason = readInstance(raw_, now)) {
        refusal_ = u"after registerMethods " + *reason;
        return false;
    }
    // Both checks come before the table is indexed.
    if (now.methodCount > TARN_MAX_METHODS) {
        refusal_ = u"it declares " + number(now.methodCount) + u" methods (at most " + number(TARN_MAX_METHODS) + u")";
        return false;
    }
    if (now.methodCount > 0 && !now.methods) {
        refusal_ = u"it declares " + number(now.methodCount) + u" methods but no method table";
        return false;
    }
    for (uint32_t i = 0; i < now.methodCount; ++i) {
        const TarnMethod entry = now.methods[i];
        std::u16string methodName;
        const int32_t status = readText(entry.name, TARN_MAX_NAME_LENGTH, methodName);
        // The qualified name joins instance and method with '.', so a '.' inside a method name is
        // refused.
        if (status != TARN_OK || methodName.empty() || methodName.find(u'.') != std::u16string::npos) {
            refusal_ = u"method " + number(i) + u" has no usable name (1 to " + number(TARN_MAX_NAME_LENGTH) +
                       u" code units, without \".\")";
            return false;
        }
        if (!entry.function) {
            refusal_ = u"method " + methodName + u" has no function";
            return false;
        }
        std::u16string qualified = name() + u'.' + methodName;
        // addMethod refuses a duplicate name; the first method is kept and the instance is still
        // accepted.
        if (!addMethod(
                std::make_unique<ExtensionMethod>(host_, raw_, std::move(qualified), methodName, entry.function)))
            host_.trace(name() + u": method " + methodName + u" is declared twice; the first is kept");
    }
    return true;
}

void ExtensionInstance::clearMethods()
{
    // The exchange makes the module's clearMethods run once per registration, though both the
    // destructor and a failed registerInstances call this.
    if (moduleRegistered_.exchange(false) && copy_.clearMethods)
        copy_.clearMethods(raw_);
    RuntimeModule::clearMethods();
}

void ExtensionInstance::onTick()
{
    // Ticks reach the module only between a successful module registerMethods and clearMethods.
    if (moduleRegistered_.load(std::memory_order_acquire) && copy_.onTick)
        copy_.onTick(raw_);
}

// --- The host table

struct HostTable {
    // Reads back the context that the ExtensionHost constructor stored.
    static ExtensionHost* from(const TarnHost* host)
    {
        return host ? static_cast<ExtensionHost*>(host->context) : nullptr;
    }

    // An optional text argument: null reads as empty.
    static int32_t optionalText(const TarnText* text, uint32_t limit, std::u16string& out)
    {
        out.clear();
        return text ? readText(*text, limit, out) : TARN_OK;
    }

    // A null or empty name is invalid; other readText failures keep their own status.
    static int32_t requiredName(const TarnText* text, std::u16string& out)
    {
        if (!text)
            return TARN_E_INVALID;
        const int32_t status = readText(*text, TARN_MAX_NAME_LENGTH, out);
        return status == TARN_OK && out.empty() ? TARN_E_INVALID : status;
    }

    // Searches innermost first, since a nested call's token sits last; reply 0 never matches a
    // running call.
    static int32_t TARN_CALL setResult(const TarnHost* host, TarnReply reply, const tarn_char* chars, uint32_t length)
    {
        ExtensionHost* self = from(host);
        ActiveCall* call = nullptr;
        for (auto it = activeCalls.rbegin(); it != activeCalls.rend(); ++it) {
            if ((*it)->token == reply && (*it)->host == self) {
                call = *it;
                break;
            }
        }
        if (!self || !call || reply == 0)
            return TARN_E_NO_CALL;
        std::u16string result;
        // A too-long or malformed result is recorded as the refusal and also erases an earlier
        // accepted result.
        const int32_t status = readText({chars, length}, TARN_MAX_RESULT_LENGTH, result);
        call->refused = status;
        call->result = status == TARN_OK ? std::move(result) : std::u16string();
        return status;
    }

    // The texts are copied into owned strings before capture, because a posted call may run after
    // the module's buffers are gone.
    static int32_t TARN_CALL callFunction(const TarnHost* host, int32_t formIndex, const TarnText* function,
                                          const TarnText* arguments, const TarnText* separator)
    {
        ExtensionHost* self = from(host);
        if (!self)
            return TARN_E_INVALID;
        std::u16string name, joined, split;
        if (int32_t status = requiredName(function, name); status != TARN_OK)
            return status;
        if (int32_t status = optionalText(arguments, TARN_MAX_CALL_LENGTH, joined); status != TARN_OK)
            return status;
        if (int32_t status = optionalText(separator, TARN_MAX_NAME_LENGTH, split); status != TARN_OK)
            return status;
        return self->intoMovie(formIndex,
                               [name = std::move(name), joined = std::move(joined),
                                split = std::move(split)](FormBase& form) { form.callFunction(name, joined, split); });
    }

    static int32_t TARN_CALL raiseEvent(const TarnHost* host, int32_t formIndex, const TarnText* event,
                                        const TarnText* className, const TarnText* instance,
                                        const TarnEventProperty* properties, uint32_t propertyCount)
    {
        ExtensionHost* self = from(host);
        if (!self)
            return TARN_E_INVALID;
        std::u16string type, klass, id;
        if (int32_t status = requiredName(event, type); status != TARN_OK)
            return status;
        if (int32_t status = optionalText(className, TARN_MAX_NAME_LENGTH, klass); status != TARN_OK)
            return status;
        if (int32_t status = optionalText(instance, TARN_MAX_NAME_LENGTH, id); status != TARN_OK)
            return status;
        if (propertyCount > 0 && !properties)
            return TARN_E_INVALID;
        // Each property is checked against the whole text's limit, and so is
        // their sum, before anything is joined.
        uint64_t total = type.size() + klass.size() + id.size();
        std::vector<std::u16string> texts;
        // The reservation is capped at 1024 pairs, so a huge propertyCount allocates little before
        // the limit check refuses it.
        texts.reserve(std::min<uint32_t>(propertyCount, 1024) * 2);
        for (uint32_t i = 0; i < propertyCount; ++i) {
            for (const TarnText* part : {&properties[i].key, &properties[i].value}) {
                std::u16string text;
                if (int32_t status = readText(*part, TARN_MAX_CALL_LENGTH, text); status != TARN_OK)
                    return status;
                total += text.size() + 12;
                if (total > TARN_MAX_CALL_LENGTH)
                    return TARN_E_TOO_LARGE;
                texts.push_back(std::move(text));
            }
        }
        std::vector<EventProperty> pairs;
        pairs.reserve(propertyCount);
        // texts holds key, value, key, value…, so consecutive entries form each pair.
        for (std::size_t i = 0; i + 1 < texts.size(); i += 2)
            pairs.emplace_back(texts[i], texts[i + 1]);
        std::u16string text = eventText(type, klass, id, pairs);
        return self->intoMovie(formIndex, [text = std::move(text)](FormBase& form) {
            // As the program's own events go: the dispatcher, the event's
            // parts as its arguments.
            form.raiseEvent(kDispatchEvent, text, delimiter::kEventPart);
        });
    }

    // *result is set to "other" first, so it holds a defined value on every early return.
    static int32_t TARN_CALL messageBox(const TarnHost* host, const TarnText* text, const TarnText* caption,
                                        uint32_t type, uint32_t* result)
    {
        ExtensionHost* self = from(host);
        if (result)
            *result = TARN_MB_RESULT_OTHER;
        if (!self)
            return TARN_E_INVALID;
        std::u16string body, title;
        if (int32_t status = optionalText(text, TARN_MAX_CALL_LENGTH, body); status != TARN_OK)
            return status;
        if (int32_t status = optionalText(caption, TARN_MAX_NAME_LENGTH, title); status != TARN_OK)
            return status;
        MessageBoxes* boxes = self->bridge().platform().messageBoxes;
        if (!boxes)
            return TARN_E_UNAVAILABLE;
        // Only the low 16 bits of type are passed on to the message box.
        const uint32_t pressed = boxes->showMessage(body, title, type & 0xFFFF);
        if (result)
            *result = pressed;
        return TARN_OK;
    }

    // A null text traces an empty line.
    static int32_t TARN_CALL trace(const TarnHost* host, const TarnText* text)
    {
        ExtensionHost* self = from(host);
        if (!self)
            return TARN_E_INVALID;
        std::u16string line;
        if (int32_t status = optionalText(text, TARN_MAX_CALL_LENGTH, line); status != TARN_OK)
            return status;
        self->trace(line);
        return TARN_OK;
    }
};

// --- ExtensionHost

ExtensionHost::ExtensionHost(Bridge& bridge, std::unique_ptr<MainThreadRunner> runner)
    : bridge_(bridge)
    , runner_(std::move(runner))
    , table_ {}
{
    // Modules read the size and version from the table; context is what HostTable::from turns back
    // into this host.
    table_.size = sizeof(TarnHost);
    table_.abiMajor = module_abi::kMajor;
    table_.abiMinor = module_abi::kMinor;
    table_.context = this;
    table_.setResult = &HostTable::setResult;
    table_.callFunction = &HostTable::callFunction;
    table_.raiseEvent = &HostTable::raiseEvent;
    table_.messageBox = &HostTable::messageBox;
    table_.trace = &HostTable::trace;
}

ExtensionHost::~ExtensionHost() = default;

// Appends a newline; nothing is written when the platform has no trace sink.
void ExtensionHost::trace(std::u16string_view line) const
{
    if (DebugTrace* trace = bridge_.platform().trace) {
        std::u16string text(line);
        text += u'\n';
        trace->write(text);
    }
}

// TARN_E_NO_FORM when the form is unknown now. Without a runner, or on the main thread, the call
// runs at once. Otherwise it is posted and the form is looked up again when it runs, and
// TARN_E_BUSY is returned when the post fails.
int32_t ExtensionHost::intoMovie(int32_t formIndex, std::function<void(FormBase&)> call)
{
    FormBase* form = bridge_.findForm(formIndex);
    if (!form)
        return TARN_E_NO_FORM;
    if (!runner_ || runner_->onMainThread()) {
        call(*form);
        return TARN_OK;
    }
    Bridge* bridge = &bridge_;
    const bool queued = runner_->post([bridge, formIndex, call = std::move(call)] {
        // The form may have gone meanwhile.
        if (FormBase* now = bridge->findForm(formIndex))
            call(*now);
    });
    return queued ? TARN_OK : TARN_E_BUSY;
}

// True only when every instance was read, registered its methods and was accepted; instances stays
// empty otherwise.
bool ExtensionHost::registerInstances(const ModuleExports& exports, std::u16string_view label,
                                      std::vector<std::unique_ptr<ExtensionInstance>>& instances)
{
    instances.clear();
    std::vector<std::unique_ptr<ExtensionInstance>> made;
    std::vector<ExtensionInstance*> entered; // registered with the bridge by this call

    // Unregisters only instances this call entered, then clears the methods of every instance it
    // made; made is destroyed on return.
    const auto fail = [&](const std::u16string& reason) {
        trace(u"Extension module " + std::u16string(label) + u": " + reason + u"; the library is not loaded");
        for (ExtensionInstance* instance : entered)
            bridge_.unregisterModule(instance->name(), instance);
        for (auto& instance : made)
            instance->clearMethods();
        return false;
    };

    if (!exports.getNumPlugins)
        return fail(u"it does not export GetNumPlugins");
    if (!exports.getPluginInstance)
        return fail(u"it does not export GetPluginInstance");
    // Any count outside 0 to TARN_MAX_INSTANCES refuses the whole library.
    const int32_t count = exports.getNumPlugins();
    if (count < 0 || count > TARN_MAX_INSTANCES) {
        return fail(u"GetNumPlugins answered " + number(count) + u" (0 to " + number(TARN_MAX_INSTANCES) +
                    u" instances are allowed)");
    }
    std::vector<const TarnModule*> raws;
    raws.reserve(static_cast<std::size_t>(count));
    // All instance pointers are fetched before any is read or registered.
    for (int32_t i = 0; i < count; ++i)
        raws.push_back(exports.getPluginInstance(i));

    for (int32_t i = 0; i < count; ++i) {
        const std::u16string which = u"instance " + number(i);
        TarnModule copy;
        if (std::optional<std::u16string> reason = readInstance(raws[i], copy))
            return fail(which + u": " + *reason);
        std::u16string name, author, version;
        if (readText(copy.name, TARN_MAX_NAME_LENGTH, name) != TARN_OK || name.empty())
            return fail(which + u" has no usable name (1 to " + number(TARN_MAX_NAME_LENGTH) + u" code units)");
        if (readText(copy.author, TARN_MAX_NAME_LENGTH, author) != TARN_OK ||
            readText(copy.version, TARN_MAX_NAME_LENGTH, version) != TARN_OK)
            return fail(which + u" (" + name + u") has a malformed author or version");

        made.push_back(std::make_unique<ExtensionInstance>(*this, raws[i], copy, name, author, version));
        ExtensionInstance& instance = *made.back();
        if (!instance.registerMethods())
            return fail(which + u" (" + name + u") was refused: " + instance.refusal());
        // An instance whose name is already taken stays owned but unreachable. It is not in
        // entered, so a later failure does not unregister the name's first owner.
        if (bridge_.registerModule(name, &instance))
            entered.push_back(&instance);
        else
            trace(u"Extension module " + std::u16string(label) + u": " + name +
                  u" is already registered; the first keeps the name and this instance is not reachable");
    }
    // The instances are handed over only after every one succeeded.
    instances = std::move(made);
    return true;
}

} // namespace tarn
