// A plain host ends the engine and starts it again at once, as hosts do
// between jobs: the time until the engine says it is no longer active, and
// the time of the new start (the engine's own GUI thread, no window shown).
//
// Figures per repetition: inactive_ms and start_ms; run with
// --benchmark_repetitions and read the medians. The engine needs a display:
//   cmake/run-with-display.sh build/bench/skrivane_engine_restart_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "plain_host.h"

namespace {

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_EndAndStartAgain(benchmark::State &state) {
    if (!plainHost::hasDisplay()) {
        state.SkipWithError("no display: run it as cmake/run-with-display.sh build/bench/skrivane_engine_restart_bench");
        return;
    }
    plainHost host;
    int count = 0;
    if (!host.load("skrv_engine_restart_bench") || host.init(&count, "InitShowUI", 0, NULL) != 1) {
        state.SkipWithError("the engine did not start");
        return;
    }
    double inactiveMs = 0, startMs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        host.exit();
        while (host.isActive() != 0) std::this_thread::yield();
        inactiveMs = msSince(t0);
        const auto t1 = std::chrono::steady_clock::now();
        if (host.init(&count, "InitShowUI", 0, NULL) != 1) {
            state.SkipWithError("the new start failed");
            return;
        }
        startMs = msSince(t1);
        state.SetIterationTime((inactiveMs + startMs) / 1000.0);
    }
    state.counters["inactive_ms"] = inactiveMs;
    state.counters["start_ms"] = startMs;
    host.exit();
}

BENCHMARK(BM_EndAndStartAgain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
