// A plain host marks a project of 1,000,000 points with the user-interface
// id 3016 (mark silently without dialog): the time from the call to the first
// block the simulated scanner receives, and to the end of the run. The
// simulated scanner never answers busy and only counts its vector blocks.
//
// Figures per repetition: first_block_ms, run_ms and points_per_s; run with
// --benchmark_repetitions and read the medians.
//
// The engine needs a display although it shows no window; without one the
// benchmark stops with a message. Run it on a private Xvfb server with
//   cmake/run-with-display.sh build/bench/skrivane_ui_mark_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "plain_host.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPoints = 1000000.0;

struct engine {
    plainHost host;
    fs::path sim;
    bool started = false;

    bool start() {
        if (!host.load("skrv_ui_mark_bench")) return false;
        sim = host.home / "sim";
        fs::create_directories(sim);
        setenv("SKRV_SIM_DIR", sim.c_str(), 1);
        setenv("SKRV_SIM_CONFIG_SCANNER", "quiet=1", 1);
        int count = 0;
        started =
            host.init(&count, "InitShowUI", 0, "InitPostDefault", 1, "InitProjFilePath", MILLION_PROJECT, NULL) == 1;
        // Open the devices once: the figures are the run's, not the opening's.
        return started && host.uiCmd(3011) == 1;
    }
    ~engine() {
        if (started) host.exit();
    }
};

// The time stamp (ms since the epoch) of the first scanner block logged at
// or after offset.
long long firstScannerBlock(const fs::path &log, std::streamoff offset) {
    std::ifstream in(log);
    in.seekg(offset);
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"dev\":\"scanner\"") == std::string::npos || line.find("\"ev\":\"block\"") == std::string::npos)
            continue;
        const size_t at = line.find("\"t\":");
        if (at != std::string::npos) return std::atoll(line.c_str() + at + 4);
    }
    return -1;
}

void BM_MarkSilentlyAMillionPoints(benchmark::State &state) {
    // One engine for each repetition, ended before the next one starts.
    if (!plainHost::hasDisplay()) {
        state.SkipWithError("no display: run it as cmake/run-with-display.sh build/bench/skrivane_ui_mark_bench");
        return;
    }
    engine e;
    if (!e.start()) {
        state.SkipWithError("the engine did not start");
        return;
    }
    const fs::path log = e.sim / "sim_log.jsonl";
    double firstMs = 0, runMs = 0;
    for (auto _ : state) {
        const std::streamoff offset = fs::exists(log) ? std::streamoff(fs::file_size(log)) : 0;
        const auto wallStart = std::chrono::system_clock::now();
        const auto t0 = std::chrono::steady_clock::now();
        if (e.host.uiCmd(3016) != 1) {
            state.SkipWithError("3016 was refused");
            return;
        }
        while (e.host.finished() != 1) std::this_thread::sleep_for(std::chrono::microseconds(200));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        runMs = seconds * 1000.0;
        const long long first = firstScannerBlock(log, offset);
        const long long startMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(wallStart.time_since_epoch()).count();
        firstMs = first >= 0 ? double(first - startMs) : -1.0;
    }
    state.counters["first_block_ms"] = firstMs;
    state.counters["run_ms"] = runMs;
    state.counters["points_per_s"] = runMs > 0 ? kPoints / (runMs / 1000.0) : 0.0;
}

BENCHMARK(BM_MarkSilentlyAMillionPoints)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
