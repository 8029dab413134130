// handleRequest for a typical call: a three-argument request to a registered
// module whose method echoes its first argument, from a registered
// ActionScript 2 form, with no trace installed. The baseline only copies the
// request text; "x_copy" is handleRequest's time per call over the copy's,
// both measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_fixtures.h"
#include "bridge/bridge.h"
#include "bridge/handler_contract.h"
#include "bridge/runtime_module.h"
#include "bridge/form_base.h"

namespace tarn {
namespace {

const std::u16string kRequest = bench::echoRequest(
    u"ovk.Bench", u"&lt;{tarn}&gt;&quot;C:\\Users\\demo\\notes.txt&quot;,&quot;42&quot;,&quot;true&quot;");

// Nanoseconds per copy of the request, the best of a few rounds.
double copyNanoseconds()
{
    static const double measured = [] {
        constexpr int kCopies = 200000;
        double best = 1e30;
        for (int round = 0; round < 5; ++round) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kCopies; ++i) {
                std::u16string copy = kRequest;
                benchmark::DoNotOptimize(copy.data());
                benchmark::ClobberMemory();
            }
            const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count() / kCopies);
        }
        return best;
    }();
    return measured;
}

void BM_CopyRequest(benchmark::State& state)
{
    for (auto _ : state) {
        std::u16string copy = kRequest;
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.counters["calls/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CopyRequest);

void BM_HandleRequest(benchmark::State& state)
{
    bench::BenchForm form;
    bench::EchoModule module;
    module.registerMethods();
    Bridge bridge;
    bridge.registerModule(module.name(), &module);
    bridge.registerForm(0, &form);
    if (bridge.handleRequest(kRequest) != u"@q@C:\\\\Users\\\\demo\\\\notes.txt@q@") {
        state.SkipWithError("unexpected answer");
        return;
    }

    const double baseline = copyNanoseconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::u16string answer = bridge.handleRequest(kRequest);
        benchmark::DoNotOptimize(answer.data());
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    const double perCall = took.count() / static_cast<double>(state.iterations());
    state.counters["calls/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x_copy"] = perCall / baseline;
}
BENCHMARK(BM_HandleRequest);

} // namespace
} // namespace tarn
