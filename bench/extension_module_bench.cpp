// A call into an extension module through the C interface against the same
// call into a built-in class: both echo their first argument as a string.
// The module is the C interface's own (a const struct of function pointers,
// the result set through the host table and copied); the built-in class is
// a RuntimeModule with a handler. "x_builtin" is the module's time per call
// over the built-in class's, both measured in the same run:
//  - BM_ModuleRequest: the whole request (handleRequest: parse, decode,
//    dispatch, encode);
//  - BM_ModuleInvoke: the method call alone, as the dispatcher makes it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench_fixtures.h"
#include "bridge/bridge.h"
#include "bridge/extension_module.h"
#include "bridge/form_base.h"
#include "bridge/handler_contract.h"
#include "bridge/runtime_module.h"
#include "tarn/module.h"

namespace tarn {
namespace {

// --- The module, as a C module would write it.
const TarnHost* moduleHost = nullptr;

int32_t TARN_CALL moduleEcho(const TarnModule*, int32_t, const TarnText* arguments, uint32_t count, TarnReply reply)
{
    if (count < 1)
        return TARN_OK;
    // The module's own buffer; the host copies the result out of it.
    thread_local std::u16string buffer;
    buffer.assign(1, u'"');
    buffer.append(arguments[0].chars, arguments[0].length);
    buffer.push_back(u'"');
    return moduleHost->setResult(moduleHost, reply, buffer.data(), static_cast<uint32_t>(buffer.size()));
}

int32_t TARN_CALL moduleRegister(const TarnModule*, const TarnHost* host)
{
    moduleHost = host;
    return TARN_OK;
}

const TarnMethod kModuleMethods[] = {{{u"echo", 4}, &moduleEcho}};
const TarnModule kModule = {sizeof(TarnModule),
                            TARN_MODULE_ABI_MAJOR,
                            TARN_MODULE_ABI_MINOR,
                            {u"ovk.Extensions.Bench", 20},
                            {u"bench", 5},
                            {u"1.0.0", 5},
                            kModuleMethods,
                            1,
                            &moduleRegister,
                            nullptr,
                            nullptr,
                            nullptr};

int32_t TARN_CALL numPlugins()
{
    return 1;
}

const TarnModule* TARN_CALL pluginInstance(int32_t index)
{
    return index == 0 ? &kModule : nullptr;
}

// Both classes registered with one bridge.
struct Setup {
    Setup()
    {
        builtIn.registerMethods();
        bridge.registerModule(builtIn.name(), &builtIn);
        bridge.registerForm(0, &form);
        bridge.setExtensionHost(std::make_unique<ExtensionHost>(bridge, nullptr));
        ok = bridge.extensionHost()->registerInstances({&numPlugins, &pluginInstance}, u"bench", instances);
    }
    ~Setup() { instances.clear(); }

    bench::BenchForm form;
    bench::EchoModule builtIn;
    Bridge bridge;
    std::vector<std::unique_ptr<ExtensionInstance>> instances;
    bool ok = false;
};

// Nanoseconds per call of f, the best of three rounds.
template <typename F> double bestNanoseconds(F&& f)
{
    constexpr int kCalls = 20000;
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i)
            f();
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / kCalls);
    }
    return best;
}

// Both measured the same way, one round of each in turn, the best round of
// each kept: a busy machine slows both alike.
template <typename Call, typename Baseline> void measure(benchmark::State& state, Call&& call, Baseline&& baseline)
{
    for (auto _ : state)
        call();
    double builtInNs = 1e30, moduleNs = 1e30;
    for (int round = 0; round < 5; ++round) {
        builtInNs = std::min(builtInNs, bestNanoseconds(baseline));
        moduleNs = std::min(moduleNs, bestNanoseconds(call));
    }
    state.counters["ns_builtin"] = builtInNs;
    state.counters["ns_module"] = moduleNs;
    state.counters["x_builtin"] = moduleNs / builtInNs;
}

void BM_ModuleRequest(benchmark::State& state)
{
    Setup setup;
    const std::u16string toModule = bench::echoRequest(
                             u"ovk.Extensions.Bench",
                             u"&lt;{tarn}&gt;&quot;C:\\Users\\demo\\notes.txt&quot;,&quot;42&quot;,&quot;true&quot;"),
                         toBuiltIn = bench::echoRequest(
                             u"ovk.Bench",
                             u"&lt;{tarn}&gt;&quot;C:\\Users\\demo\\notes.txt&quot;,&quot;42&quot;,&quot;true&quot;");
    const std::u16string expected = u"@q@C:\\\\Users\\\\demo\\\\notes.txt@q@";
    if (!setup.ok || setup.bridge.handleRequest(toModule) != expected ||
        setup.bridge.handleRequest(toBuiltIn) != expected) {
        state.SkipWithError("unexpected answer");
        return;
    }
    measure(
        state,
        [&] {
            std::u16string answer = setup.bridge.handleRequest(toModule);
            benchmark::DoNotOptimize(answer.data());
        },
        [&] {
            std::u16string answer = setup.bridge.handleRequest(toBuiltIn);
            benchmark::DoNotOptimize(answer.data());
        });
}
BENCHMARK(BM_ModuleRequest);

void BM_ModuleInvoke(benchmark::State& state)
{
    Setup setup;
    const Arguments arguments = {u"C:\\Users\\demo\\notes.txt", u"42", u"true"};
    ModuleMethod* module = setup.ok ? setup.instances[0]->findMethod(u"echo") : nullptr;
    ModuleMethod* builtIn = setup.builtIn.findMethod(u"echo");
    if (!module || !builtIn || module->invoke(setup.form, arguments) != builtIn->invoke(setup.form, arguments)) {
        state.SkipWithError("unexpected answer");
        return;
    }
    measure(
        state,
        [&] {
            std::u16string answer = module->invoke(setup.form, arguments);
            benchmark::DoNotOptimize(answer.data());
        },
        [&] {
            std::u16string answer = builtIn->invoke(setup.form, arguments);
            benchmark::DoNotOptimize(answer.data());
        });
}
BENCHMARK(BM_ModuleInvoke);

} // namespace
} // namespace tarn
