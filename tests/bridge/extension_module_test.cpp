// The host side of the extension-module interface, with modules made of
// plain C functions in this file: what a library hands out is checked and
// registered (or refused, with the bridge left as it was), methods are called
// through the dispatcher and answer through the host table, and the host's
// services reach the forms.
#include "bridge/extension_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "bridge/bridge.h"
#include "bridge_fakes.h"
#include "fake_system_information.h"
#include "tarn/module.h"

namespace tarn {
namespace {

using testing::FakeForm;
using testing::RecordingMessageBoxes;
using testing::RecordingTrace;

// --- A module library made of C functions; tests set it up through `lib`.

struct FakeLibrary {
    int32_t count = 1;
    std::vector<TarnModule> instances; // handed out by index
    std::vector<bool> nullInstance; // hand out null instead
    int32_t registerStatus = TARN_OK; // what registerMethods answers
    std::vector<TarnMethod> methods; // the table every instance shows
    const TarnHost* host = nullptr; // as registerMethods got it
    std::vector<std::u16string> log; // "register NAME", "clear NAME", "tick NAME"
    std::function<void(int32_t form, const TarnText* args, uint32_t count, TarnReply reply)> body;
    int32_t methodStatus = TARN_OK;
    TarnReply lastReply = 0;
};
FakeLibrary* lib = nullptr;

std::u16string textOf(const TarnText& text)
{
    return text.chars ? std::u16string(text.chars, text.length) : std::u16string();
}

int32_t TARN_CALL numPlugins()
{
    return lib->count;
}

const TarnModule* TARN_CALL pluginInstance(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= lib->instances.size())
        return nullptr;
    if (static_cast<size_t>(index) < lib->nullInstance.size() && lib->nullInstance[index])
        return nullptr;
    return &lib->instances[index];
}

int32_t TARN_CALL registerMethods(const TarnModule* self, const TarnHost* host)
{
    lib->host = host;
    lib->log.push_back(u"register " + textOf(self->name));
    return lib->registerStatus;
}

void TARN_CALL clearMethods(const TarnModule* self)
{
    lib->log.push_back(u"clear " + textOf(self->name));
}

void TARN_CALL onTick(const TarnModule* self)
{
    lib->log.push_back(u"tick " + textOf(self->name));
}

int32_t TARN_CALL method(const TarnModule*, int32_t form, const TarnText* args, uint32_t count, TarnReply reply)
{
    lib->lastReply = reply;
    if (lib->body)
        lib->body(form, args, count, reply);
    return lib->methodStatus;
}

TarnText text(const char16_t* chars)
{
    return {chars, static_cast<uint32_t>(std::char_traits<char16_t>::length(chars))};
}

TarnModule instance(const char16_t* name)
{
    TarnModule m = {};
    m.size = sizeof(TarnModule);
    m.abiMajor = TARN_MODULE_ABI_MAJOR;
    m.abiMinor = TARN_MODULE_ABI_MINOR;
    m.name = text(name);
    m.author = text(u"Tests");
    m.version = text(u"2.1");
    m.registerMethods = &registerMethods;
    m.clearMethods = &clearMethods;
    m.onTick = &onTick;
    return m;
}

// A form with the index it is registered under.
class IndexedForm final : public FormBase {
public:
    IndexedForm(std::u16string name, int32_t index)
        : FormBase(std::move(name))
        , index_(index)
    {
    }
    int32_t formIndex() const override { return index_; }
    std::vector<std::pair<std::u16string, std::u16string>> calls; // (name, joined arguments)

protected:
    bool invokeXml(const std::u16string&) override { return true; }
    bool setCallVariable(std::u16string_view name, std::u16string_view joined) override
    {
        calls.emplace_back(name, joined);
        return true;
    }

private:
    int32_t index_;
};

// Queues work as another thread's calls would, until the test runs it.
class QueueRunner final : public MainThreadRunner {
public:
    explicit QueueRunner(bool& onMain, std::deque<std::function<void()>>& queue, size_t capacity)
        : onMain_(onMain)
        , queue_(queue)
        , capacity_(capacity)
    {
    }
    bool onMainThread() const override { return onMain_; }
    bool post(std::function<void()> work) override
    {
        if (queue_.size() >= capacity_)
            return false;
        queue_.push_back(std::move(work));
        return true;
    }

private:
    bool& onMain_;
    std::deque<std::function<void()>>& queue_;
    size_t capacity_;
};

class ExtensionModules : public ::testing::Test {
protected:
    ExtensionModules()
    {
        lib = &fake;
        bridge.setPlatform({&boxes, &trace, &info});
        bridge.registerForm(0, &main);
        bridge.registerForm(3, &third);
        bridge.setExtensionHost(
            std::make_unique<ExtensionHost>(bridge, std::make_unique<QueueRunner>(onMainThread, queued, 2)));
        fake.methods = {{text(u"echo"), &method}};
    }
    ~ExtensionModules() override
    {
        bridge.unloadAll();
        lib = nullptr;
    }

    ExtensionHost& host() { return *bridge.extensionHost(); }

    // Registers fake's instances as one library's; the instances on success.
    bool load(std::vector<std::unique_ptr<ExtensionInstance>>& out)
    {
        for (TarnModule& m : fake.instances) {
            m.methods = fake.methods.data();
            m.methodCount = static_cast<uint32_t>(fake.methods.size());
        }
        return host().registerInstances({&numPlugins, &pluginInstance}, u"test.mdd", out);
    }

    // Keeps the instances for the bridge to unload, as a loaded library does.
    class Library final : public ExtensionLibrary {
    public:
        explicit Library(std::vector<std::unique_ptr<ExtensionInstance>> instances)
            : instances_(std::move(instances))
        {
        }
        std::vector<RuntimeModule*> instances() const override
        {
            std::vector<RuntimeModule*> all;
            for (const auto& i : instances_)
                all.push_back(i.get());
            return all;
        }

    private:
        std::vector<std::unique_ptr<ExtensionInstance>> instances_;
    };
    bool loadIntoBridge()
    {
        std::vector<std::unique_ptr<ExtensionInstance>> out;
        if (!load(out))
            return false;
        bridge.addExtensionLibrary(std::make_unique<Library>(std::move(out)));
        return true;
    }

    std::u16string call(std::u16string_view name, std::u16string_view form = u"000000",
                        std::u16string_view arguments = u"")
    {
        return bridge.dispatch(name, form, arguments);
    }

    FakeLibrary fake;
    Bridge bridge;
    RecordingMessageBoxes boxes;
    RecordingTrace trace;
    testing::FakeSystemInformation info;
    IndexedForm main {u"main", 0};
    IndexedForm third {u"third", 3};
    bool onMainThread = true;
    std::deque<std::function<void()>> queued;
};

// A well-formed library: its instances are registered under their names,
// declared when under "ovk.Extensions", called with the calling form's index
// and the arguments with their lengths, and answer through the host.
TEST_F(ExtensionModules, InstancesAreRegisteredDeclaredAndCalled)
{
    fake.count = 2;
    fake.instances = {instance(u"ovk.Extensions.Sample"), instance(u"ovk.Tools")};
    std::vector<std::u16string> seen;
    int32_t seenForm = -1;
    fake.body = [&](int32_t form, const TarnText* args, uint32_t count, TarnReply reply) {
        seenForm = form;
        for (uint32_t i = 0; i < count; ++i)
            seen.push_back(textOf(args[i]));
        const std::u16string result = u"\"" + (count ? textOf(args[0]) : u"") + u"\"";
        EXPECT_EQ(lib->host->setResult(lib->host, reply, result.data(), uint32_t(result.size())), TARN_OK);
    };
    ASSERT_TRUE(loadIntoBridge());
    EXPECT_EQ(fake.log, (std::vector<std::u16string> {u"register ovk.Extensions.Sample", u"register ovk.Tools"}));
    ASSERT_NE(fake.host, nullptr);
    EXPECT_EQ(fake.host->abiMajor, TARN_MODULE_ABI_MAJOR);
    EXPECT_EQ(fake.host->size, sizeof(TarnHost));

    RuntimeModule* sample = bridge.findModule(u"ovk.Extensions.Sample");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->author(), u"Tests");
    EXPECT_EQ(sample->version(), u"2.1");

    EXPECT_EQ(
        call(u"ovk.Extensions.Sample.echo", u"000003", u"&lt;{tarn}&gt;&quot;a@co@b&quot;,&quot;&quot;,&quot;x&quot;"),
        u"@q@a,b@q@");
    EXPECT_EQ(seenForm, 3);
    EXPECT_EQ(seen, (std::vector<std::u16string> {u"a,b", u"", u"x"}));
    EXPECT_EQ(call(u"ovk.Tools.echo"), u"@q@@q@");

    const std::u16string declarations = bridge.classDeclarations();
    EXPECT_NE(declarations.find(u"Extensions.Sample<{!!z!!}><{!z!!}>"), std::u16string::npos);
    EXPECT_EQ(declarations.find(u"Tools<{!!z!!}>"), std::u16string::npos);

    // Ticks reach every instance once the bridge is ready; unloading clears
    // each once, in load order, and nothing is called afterwards.
    fake.log.clear();
    bridge.tickModules();
    EXPECT_TRUE(fake.log.empty());
    bridge.setReady(true);
    bridge.tickModules();
    EXPECT_EQ(fake.log, (std::vector<std::u16string> {u"tick ovk.Extensions.Sample", u"tick ovk.Tools"}));
    fake.log.clear();
    bridge.unloadAll();
    EXPECT_EQ(fake.log, (std::vector<std::u16string> {u"clear ovk.Extensions.Sample", u"clear ovk.Tools"}));
    EXPECT_EQ(bridge.extensionHost(), nullptr);
    EXPECT_EQ(bridge.findModule(u"ovk.Tools"), nullptr);
}

TEST_F(ExtensionModules, NoInstancesIsASuccessfulLoad)
{
    fake.count = 0;
    std::vector<std::unique_ptr<ExtensionInstance>> out;
    EXPECT_TRUE(load(out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(bridge.moduleNames().empty());
}

// Every way a library can be refused: the load fails with a trace line
// naming the reason, instances registered before the bad one leave the
// bridge again, and those whose registerMethods succeeded get clearMethods.
TEST_F(ExtensionModules, BadLibrariesAreRefusedAndUndone)
{
    struct Case {
        const char* what;
        std::function<void(FakeLibrary&, ModuleExports&)> spoil;
        const char16_t* traced; // a piece of the trace line
        std::vector<std::u16string> log; // the module's registerMethods/clearMethods calls
    };
    const std::vector<std::u16string> firstOnly = {u"register ovk.Good", u"clear ovk.Good"};
    const Case cases[] = {
        {"no GetNumPlugins",
         [](FakeLibrary&, ModuleExports& e) { e.getNumPlugins = nullptr; },
         u"does not export GetNumPlugins",
         {}},
        {"no GetPluginInstance",
         [](FakeLibrary&, ModuleExports& e) { e.getPluginInstance = nullptr; },
         u"does not export GetPluginInstance",
         {}},
        {"a negative count", [](FakeLibrary& l, ModuleExports&) { l.count = -1; }, u"GetNumPlugins answered -1", {}},
        {"too many instances",
         [](FakeLibrary& l, ModuleExports&) { l.count = TARN_MAX_INSTANCES + 1; },
         u"GetNumPlugins answered 257",
         {}},
        {"a null instance",
         [](FakeLibrary& l, ModuleExports&) {
             l.nullInstance = {false, true};
         },
         u"instance 1: the instance is null", firstOnly},
        {"a newer major version",
         [](FakeLibrary& l, ModuleExports&) {
             l.instances[1].abiMajor = TARN_MODULE_ABI_MAJOR + 1;
             l.instances[1].abiMinor = 3;
         },
         u"instance 1: it was built for interface version 2.3; this program loads version 1.x only", firstOnly},
        {"major version 0", [](FakeLibrary& l, ModuleExports&) { l.instances[1].abiMajor = 0; },
         u"interface version 0.", firstOnly},
        {"a size below the first version's",
         [](FakeLibrary& l, ModuleExports&) { l.instances[1].size = sizeof(TarnModule) - 4; }, u"declared size",
         firstOnly},
        {"an absurd size", [](FakeLibrary& l, ModuleExports&) { l.instances[1].size = 0xFFFFFFF0u; },
         u"declared size 4294967280 is out of range", firstOnly},
        {"an empty name",
         [](FakeLibrary& l, ModuleExports&) {
             l.instances[1].name = {nullptr, 0};
         },
         u"instance 1 has no usable name", firstOnly},
        {"a name far too long", [](FakeLibrary& l, ModuleExports&) { l.instances[1].name.length = 0x7FFFFFFF; },
         u"instance 1 has no usable name", firstOnly},
        {"a null author with a length",
         [](FakeLibrary& l, ModuleExports&) {
             l.instances[1].author = {nullptr, 5};
         },
         u"malformed author or version", firstOnly},
        {"registerMethods refuses",
         [](FakeLibrary& l, ModuleExports&) { l.registerStatus = TARN_E_FAILED; },
         u"instance 0 (ovk.Good) was refused: its registerMethods answered status 1",
         {u"register ovk.Good"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake = FakeLibrary {};
        fake.count = 2;
        fake.instances = {instance(u"ovk.Good"), instance(u"ovk.Bad")};
        fake.methods = {{text(u"echo"), &method}};
        trace.written.clear();
        ModuleExports exports {&numPlugins, &pluginInstance};
        c.spoil(fake, exports);
        for (TarnModule& m : fake.instances) {
            m.methods = fake.methods.data();
            m.methodCount = 1;
        }
        std::vector<std::unique_ptr<ExtensionInstance>> out;
        EXPECT_FALSE(host().registerInstances(exports, u"bad.mdd", out));
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(bridge.moduleNames().empty());
        EXPECT_NE(trace.written.find(u"Extension module bad.mdd: "), std::u16string::npos) << wideToUtf8(trace.written);
        EXPECT_NE(trace.written.find(c.traced), std::u16string::npos) << wideToUtf8(trace.written);
        EXPECT_NE(trace.written.find(u"; the library is not loaded\n"), std::u16string::npos);
        EXPECT_EQ(fake.log, c.log);
    }
}

// A method table that cannot be used refuses its instance like a refusing
// registerMethods; the module still gets its clearMethods.
TEST_F(ExtensionModules, MalformedMethodTablesAreRefused)
{
    static const TarnMethod kTooMany[1] = {};
    struct Case {
        const char* what;
        std::vector<TarnMethod> methods;
        uint32_t count;
        const char16_t* traced;
    };
    const Case cases[] = {
        {"more methods than allowed", {}, TARN_MAX_METHODS + 1, u"declares 4097 methods (at most 4096)"},
        {"a count without a table", {}, 3, u"declares 3 methods but no method table"},
        {"a method without a function", {{text(u"echo"), nullptr}}, 1, u"method echo has no function"},
        {"a dotted method name", {{text(u"a.b"), &method}}, 1, u"method 0 has no usable name"},
        {"an empty method name", {{{nullptr, 0}, &method}}, 1, u"method 0 has no usable name"},
        {"a name with a zero", {{{u"a\0b", 3}, &method}}, 1, u"method 0 has no usable name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake = FakeLibrary {};
        fake.instances = {instance(u"ovk.Extensions.Broken")};
        fake.instances[0].methods =
            c.count > TARN_MAX_METHODS ? kTooMany : (c.methods.empty() ? nullptr : c.methods.data());
        fake.instances[0].methodCount = c.count;
        trace.written.clear();
        std::vector<std::unique_ptr<ExtensionInstance>> out;
        EXPECT_FALSE(host().registerInstances({&numPlugins, &pluginInstance}, u"broken.mdd", out));
        EXPECT_NE(trace.written.find(c.traced), std::u16string::npos) << wideToUtf8(trace.written);
        EXPECT_EQ(fake.log,
                  (std::vector<std::u16string> {u"register ovk.Extensions.Broken", u"clear ovk.Extensions.Broken"}));
        EXPECT_TRUE(bridge.moduleNames().empty());
    }
}

// Minor versions: a module of this major version loads whatever its minor,
// and fields a later minor version added beyond this host's struct are
// neither read nor a reason to refuse.
TEST_F(ExtensionModules, AnyMinorVersionOfThisMajorLoads)
{
    struct Later {
        TarnModule first;
        void* addedLater[4];
    };
    static Later later;
    later.first = instance(u"ovk.Extensions.Later");
    later.first.size = sizeof(Later);
    later.first.abiMinor = TARN_MODULE_ABI_MINOR + 7;
    for (void*& p : later.addedLater)
        p = reinterpret_cast<void*>(0x1);
    later.first.methods = fake.methods.data();
    later.first.methodCount = 1;

    fake.count = 2;
    fake.instances = {instance(u"ovk.Extensions.Current"), instance(u"unused")};
    fake.instances[0].abiMinor = 0;
    std::vector<std::unique_ptr<ExtensionInstance>> out;
    // Instance 1 is the later one, handed out from its own storage.
    static const TarnModule* second = &later.first;
    struct Swap {
        static const TarnModule* TARN_CALL get(int32_t i) { return i == 1 ? second : pluginInstance(i); }
    };
    for (TarnModule& m : fake.instances) {
        m.methods = fake.methods.data();
        m.methodCount = 1;
    }
    ASSERT_TRUE(host().registerInstances({&numPlugins, &Swap::get}, u"minor.mdd", out)) << wideToUtf8(trace.written);
    EXPECT_NE(bridge.findModule(u"ovk.Extensions.Current"), nullptr);
    EXPECT_NE(bridge.findModule(u"ovk.Extensions.Later"), nullptr);
    bridge.addExtensionLibrary(std::make_unique<Library>(std::move(out)));
}

// Two libraries with an instance of the same name: the first loaded keeps
// it, the trace says so, and the second's instance is still cleared at the
// end.
TEST_F(ExtensionModules, TheFirstOfTwoSameNamedInstancesKeepsTheName)
{
    fake.instances = {instance(u"ovk.Extensions.Twin")};
    fake.body = [](int32_t, const TarnText*, uint32_t, TarnReply reply) {
        lib->host->setResult(lib->host, reply, u"1", 1);
    };
    ASSERT_TRUE(loadIntoBridge());
    RuntimeModule* first = bridge.findModule(u"ovk.Extensions.Twin");

    fake.instances = {instance(u"ovk.Extensions.Twin")};
    ASSERT_TRUE(loadIntoBridge());
    EXPECT_EQ(bridge.findModule(u"ovk.Extensions.Twin"), first);
    EXPECT_NE(trace.written.find(u"ovk.Extensions.Twin is already registered; the first keeps the name"),
              std::u16string::npos);
    EXPECT_EQ(call(u"ovk.Extensions.Twin.echo"), u"1");

    fake.log.clear();
    bridge.unloadAll();
    EXPECT_EQ(fake.log, (std::vector<std::u16string> {u"clear ovk.Extensions.Twin", u"clear ovk.Extensions.Twin"}));
}

// Results are copied and checked: too large (nothing is read), null with a
// length, holding a zero or an unpaired surrogate all give the movie an
// empty answer and a trace line; a later setResult replaces an earlier one;
// a failing status empties the answer.
TEST_F(ExtensionModules, ResultsAreCheckedBeforeTheyAreTaken)
{
    fake.instances = {instance(u"ovk.R")};
    ASSERT_TRUE(loadIntoBridge());
    static const char16_t kShort[] = u"\"x\"";
    struct Case {
        const char* what;
        const char16_t* chars;
        uint32_t length;
        int32_t status; // setResult's answer
        std::u16string answer; // what the movie gets
        const char16_t* traced; // a piece of the trace, or null for none
    };
    const Case cases[] = {
        {"a literal", kShort, 3, TARN_OK, u"@q@x@q@", nullptr},
        {"a surrogate pair", u"\"\xD83D\xDE00\"", 4, TARN_OK, u"@q@\xD83D\xDE00@q@", nullptr},
        {"empty", nullptr, 0, TARN_OK, u"", nullptr},
        {"one unit too large", kShort, TARN_MAX_RESULT_LENGTH + 1, TARN_E_TOO_LARGE, u"",
         u"ovk.R.echo: result refused, it is longer than 16777216 code units"},
        {"a huge length", kShort, 0xFFFFFFFFu, TARN_E_TOO_LARGE, u"", u"longer than"},
        {"null with a length", nullptr, 4, TARN_E_INVALID, u"", u"result refused, it is malformed"},
        {"a zero inside", u"\"a\0b\"", 5, TARN_E_INVALID, u"", u"malformed"},
        {"a lone high surrogate", u"\"\xD800\"", 3, TARN_E_INVALID, u"", u"malformed"},
        {"a lone low surrogate", u"\xDC00", 1, TARN_E_INVALID, u"", u"malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trace.written.clear();
        int32_t status = -1;
        fake.body = [&](int32_t, const TarnText*, uint32_t, TarnReply reply) {
            status = lib->host->setResult(lib->host, reply, c.chars, c.length);
        };
        EXPECT_EQ(call(u"ovk.R.echo"), c.answer);
        EXPECT_EQ(status, c.status);
        if (c.traced)
            EXPECT_NE(trace.written.find(c.traced), std::u16string::npos) << wideToUtf8(trace.written);
        else
            EXPECT_EQ(trace.written.find(u"refused"), std::u16string::npos);
    }

    fake.body = [](int32_t, const TarnText*, uint32_t, TarnReply reply) {
        lib->host->setResult(lib->host, reply, u"1", 1);
        lib->host->setResult(lib->host, reply, u"22", 2);
    };
    EXPECT_EQ(call(u"ovk.R.echo"), u"22");

    // A status other than TARN_OK empties even a result already set.
    fake.methodStatus = 42;
    trace.written.clear();
    EXPECT_EQ(call(u"ovk.R.echo"), u"");
    EXPECT_NE(trace.written.find(u"ovk.R.echo: the module answered status 42; the movie gets an empty answer"),
              std::u16string::npos);
}

// A reply is good only while its call runs, on the thread it runs on:
// kept and used later, or made up, it is refused.
TEST_F(ExtensionModules, AReplyOutsideItsCallIsRefused)
{
    fake.instances = {instance(u"ovk.R")};
    ASSERT_TRUE(loadIntoBridge());
    fake.body = [](int32_t, const TarnText*, uint32_t, TarnReply reply) {
        // Not this call's: the previous one's, and a made-up one.
        EXPECT_EQ(lib->host->setResult(lib->host, reply + 1000, u"9", 1), TARN_E_NO_CALL);
        EXPECT_EQ(lib->host->setResult(lib->host, 0, u"9", 1), TARN_E_NO_CALL);
    };
    EXPECT_EQ(call(u"ovk.R.echo"), u"");
    const TarnReply old = fake.lastReply;
    EXPECT_EQ(fake.host->setResult(fake.host, old, u"1", 1), TARN_E_NO_CALL);
    EXPECT_EQ(fake.host->setResult(nullptr, old, u"1", 1), TARN_E_NO_CALL);
}

// callFunction and raiseEvent reach the form's movie as the program's own
// calls do: at once on the main thread, queued from any other (and the
// queue's refusal is reported); an unknown form or a malformed text is
// refused. messageBox and trace go to the bridge's platform.
TEST_F(ExtensionModules, HostServicesReachTheFormsAndThePlatform)
{
    fake.instances = {instance(u"ovk.Extensions.Sample")};
    ASSERT_TRUE(loadIntoBridge());
    const TarnHost* h = fake.host;
    const TarnText function = text(u"onSample"), arguments = text(u"a|b"), separator = text(u"|");
    EXPECT_EQ(h->callFunction(h, 3, &function, &arguments, &separator), TARN_OK);
    ASSERT_EQ(third.calls.size(), 1u);
    EXPECT_EQ(third.calls[0], std::make_pair(std::u16string(u"onSample"), std::u16string(u"a!}}v{}!b")));

    const TarnText event = text(u"Ticked"), klass = text(u"Extensions.Sample");
    const TarnEventProperty properties[] = {{text(u"count"), text(u"1")}, {text(u"name"), text(u"x")}};
    EXPECT_EQ(h->raiseEvent(h, 0, &event, &klass, nullptr, properties, 2), TARN_OK);
    ASSERT_EQ(main.calls.size(), 1u);
    EXPECT_EQ(main.calls[0].first, u"ovk.__dispatchEvent");
    EXPECT_EQ(main.calls[0].second, u"Ticked!}}v{}!Extensions.Sample!}}v{}!!}}v{}!count<{z}>1<{!z!}>name<{z}>x");

    // Refusals.
    const TarnText empty = {nullptr, 0}, nullWithLength = {nullptr, 2};
    TarnText tooLong = arguments;
    tooLong.length = TARN_MAX_CALL_LENGTH + 1;
    EXPECT_EQ(h->callFunction(h, 7, &function, &arguments, &separator), TARN_E_NO_FORM);
    EXPECT_EQ(h->callFunction(h, 0, &empty, &arguments, &separator), TARN_E_INVALID);
    EXPECT_EQ(h->callFunction(h, 0, nullptr, &arguments, &separator), TARN_E_INVALID);
    EXPECT_EQ(h->callFunction(h, 0, &function, &nullWithLength, &separator), TARN_E_INVALID);
    EXPECT_EQ(h->callFunction(h, 0, &function, &tooLong, &separator), TARN_E_TOO_LARGE);
    EXPECT_EQ(h->raiseEvent(h, 0, &event, &klass, nullptr, nullptr, 1), TARN_E_INVALID);
    const TarnEventProperty huge[] = {{text(u"k"), tooLong}};
    EXPECT_EQ(h->raiseEvent(h, 0, &event, &klass, nullptr, huge, 1), TARN_E_TOO_LARGE);
    EXPECT_EQ(main.calls.size(), 1u);

    // From another thread: queued (two at most here), run on the main
    // thread later, against the form as it is then.
    onMainThread = false;
    EXPECT_EQ(h->callFunction(h, 0, &function, &arguments, nullptr), TARN_OK);
    EXPECT_EQ(h->raiseEvent(h, 3, &event, &klass, nullptr, properties, 1), TARN_OK);
    EXPECT_EQ(h->callFunction(h, 0, &function, &arguments, nullptr), TARN_E_BUSY);
    EXPECT_EQ(main.calls.size(), 1u);
    ASSERT_EQ(queued.size(), 2u);
    bridge.unregisterForm(3);
    for (auto& work : queued)
        work();
    ASSERT_EQ(main.calls.size(), 2u);
    EXPECT_EQ(main.calls[1], std::make_pair(std::u16string(u"onSample"), std::u16string(u"a|b")));
    EXPECT_EQ(third.calls.size(), 1u) << "a form that went meanwhile gets nothing";

    boxes.answer = TARN_MB_RESULT_YES;
    uint32_t pressed = 0;
    const TarnText body = text(u"Continue?"), caption = text(u"Sample");
    EXPECT_EQ(h->messageBox(h, &body, &caption, TARN_MB_YES_NO | TARN_MB_ICON_QUESTION, &pressed), TARN_OK);
    EXPECT_EQ(pressed, TARN_MB_RESULT_YES);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Continue?");
    EXPECT_EQ(boxes.shown[0].caption, u"Sample");
    EXPECT_EQ(boxes.shown[0].type, TARN_MB_YES_NO | TARN_MB_ICON_QUESTION);
    EXPECT_EQ(h->messageBox(h, &nullWithLength, &caption, TARN_MB_OK, &pressed), TARN_E_INVALID);
    EXPECT_EQ(pressed, TARN_MB_RESULT_OTHER);
    EXPECT_EQ(boxes.shown.size(), 1u);

    trace.written.clear();
    const TarnText line = text(u"hello from the module");
    EXPECT_EQ(h->trace(h, &line), TARN_OK);
    EXPECT_EQ(trace.written, u"hello from the module\n");
}

TEST(ExtensionModuleTexts, WellFormedText)
{
    struct Case {
        std::u16string text;
        bool wellFormed;
    };
    const Case cases[] = {
        {u"", true},        {u"plain", true},         {u"\xD83D\xDE00", true}, {std::u16string(u"a\0", 2), false},
        {u"\xD83D", false}, {u"\xDE00\xD83D", false}, {u"\xD83Dx", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wellFormedText(c.text), c.wellFormed) << wideToUtf8(c.text);
}

} // namespace
} // namespace tarn
