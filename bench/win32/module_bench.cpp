// A call into the sample extension module (sample.mdd, loaded as the
// projector loads it) against the same call into a built-in class, under
// Wine: both echo their argument as a string, through the whole request
// (handleRequest) and through the method alone. Prints each time per call
// and the ratio module / built-in, measured in the same run.
//   scripts/wine-run.sh build/windows/bench/win32/tarn_module_bench.exe
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/win32/wide.h"
#include "bench_fixtures.h"
#include "bridge/bridge.h"
#include "bridge/form_base.h"
#include "bridge/handler_contract.h"
#include "bridge/runtime_module.h"
#include "bridge/win32/extension_loader.h"
#include "timing.h"

namespace {

using namespace tarn;

// Microseconds per call of f: the median of several rounds.
template <typename F> double perCallMicroseconds(F&& f, int calls)
{
    std::vector<double> rounds;
    for (int round = 0; round < 7; ++round) {
        const double start = bench::now();
        for (int i = 0; i < calls; ++i)
            f();
        rounds.push_back((bench::now() - start) * 1e6 / calls);
    }
    return bench::median(rounds);
}

template <typename Module, typename BuiltIn> void report(const char* what, Module&& module, BuiltIn&& builtIn)
{
    constexpr int kCalls = 20000;
    const double builtInUs = perCallMicroseconds(builtIn, kCalls);
    const double moduleUs = perCallMicroseconds(module, kCalls);
    std::printf("%-26s built-in %8.3f us   module %8.3f us   module/built-in x%.2f\n", what, builtInUs, moduleUs,
                moduleUs / builtInUs);
}

} // namespace

int wmain()
{
    Bridge bridge;
    bench::BenchForm form;
    bench::EchoModule builtIn;
    builtIn.registerMethods();
    bridge.registerModule(builtIn.name(), &builtIn);
    bridge.registerForm(0, &form);
    if (!loadExtensionModule(bridge, win::fromWide(TARN_SAMPLE_MODULE))) {
        std::printf("the sample module does not load\n");
        return 1;
    }
    const std::u16string toModule =
                             bench::echoRequest(u"ovk.Extensions.Sample",
                                                u"&lt;{tarn}&gt;&quot;C:\\Users\\demo\\notes.txt&quot;,&quot;42&quot;"),
                         toBuiltIn = bench::echoRequest(
                             u"ovk.Bench", u"&lt;{tarn}&gt;&quot;C:\\Users\\demo\\notes.txt&quot;,&quot;42&quot;");
    if (bridge.handleRequest(toModule) != bridge.handleRequest(toBuiltIn)) {
        std::printf("the two answers differ\n");
        return 1;
    }
    report(
        "whole request", [&] { bridge.handleRequest(toModule); }, [&] { bridge.handleRequest(toBuiltIn); });

    const Arguments arguments = {u"C:\\Users\\demo\\notes.txt", u"42"};
    ModuleMethod* moduleEcho = bridge.findModule(u"ovk.Extensions.Sample")->findMethod(u"echo");
    ModuleMethod* builtInEcho = builtIn.findMethod(u"echo");
    report(
        "method alone", [&] { moduleEcho->invoke(form, arguments); }, [&] { builtInEcho->invoke(form, arguments); });
    bridge.unloadAll();
    return 0;
}
