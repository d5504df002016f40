// How fast hatches are generated compared with how long the laser needs to
// mark them (the sum of the line lengths at 5 m/s): generation has to be at
// least 100 times faster. Figures: lines per second, the marking time over
// the generation time, and the peak memory of one generation (measured in a
// child process from a reset peak).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "hatch_bench_shapes.h"
#include "hatch_internal.h"

using namespace fakehost;

namespace {

constexpr double kMarkSpeed = 5000.0;  // mm/s

// A figure of the process's memory status in KiB ("VmRSS:", "VmHWM:"),
// -1 when it cannot be read.
long statusKiB(const char *key) {
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long value = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0) {
            value = std::strtol(line + n, nullptr, 10);
            break;
        }
    std::fclose(f);
    return value;
}

// How far one generation raises the resident memory (KiB), measured in a
// child process: its peak is reset after the fork, so neither what the
// parent had resident nor the free memory the parent's heap keeps counts.
// The parent element with its outline (geometry and output, two copies of
// it) is not the generation's: in the engine the element holds them before
// its hatch is generated and after. withOutline gets the raise counted from
// before the element was made, as this figure was once taken.
long peakOfChild(const std::vector<drvx_point> &pts, const hatchParameters &p, long *withOutline) {
    int fds[2];
    if (pipe(fds) != 0) return 0;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // A fixed threshold for mapping large blocks (no adjustment by what
        // the parent freed before) and no free memory at the heap's top.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        malloc_trim(0);
        long grown[2] = {-1, -1};
        FILE *clear = std::fopen("/proc/self/clear_refs", "w");
        if (clear) {
            const bool reset = std::fputs("5", clear) >= 0;  // the peak from here on
            if (std::fclose(clear) == 0 && reset) {
                const long empty = statusKiB("VmRSS:");
                hatchJob job(pts, p);
                const long before = statusKiB("VmRSS:");
                job.run();
                const long peak = statusKiB("VmHWM:");
                if (before >= 0 && peak >= before) grown[0] = peak - before;
                if (empty >= 0 && peak >= empty) grown[1] = peak - empty;
            }
        }
        const ssize_t written = write(fds[1], grown, sizeof grown);
        _exit(written == sizeof grown ? 0 : 1);
    }
    close(fds[1]);
    long grown[2] = {-1, -1};
    if (pid > 0) {
        if (read(fds[0], grown, sizeof grown) != sizeof grown) grown[0] = grown[1] = -1;
        int status = 0;
        waitpid(pid, &status, 0);
    }
    close(fds[0]);
    *withOutline = grown[1] > 0 ? grown[1] : 0;
    return grown[0] > 0 ? grown[0] : 0;
}

void hatchRun(benchmark::State &state, const std::string &key, const std::vector<drvx_point> &pts,
              const hatchParameters &p) {
    // Once per case, before its first generation in this process (the
    // library calls this again for its timing runs), so that the child starts
    // from the same heap whatever the loops leave behind.
    static std::map<std::string, std::pair<long, long>> peaks;
    auto known = peaks.find(key);
    if (known == peaks.end()) {
        long withOutline = 0;
        const long peak = peakOfChild(pts, p, &withOutline);
        known = peaks.emplace(key, std::make_pair(peak, withOutline)).first;
    }
    const long peak = known->second.first, peakWithOutline = known->second.second;
    hatchJob job(pts, p);
    uint32_t points = 0;
    for (auto _ : state) {
        if (job.run() != RUVO_OK) state.SkipWithError("hatch failed");
        points = job.hatch.pointCount;
        benchmark::DoNotOptimize(job.hatch.geometry);
    }
    // Lines and their length, from the last result.
    double length = 0, lines = 0;
    for (uint32_t i = 0; i + 1 < points; ++i) {
        const drvx_point &a = job.hatch.geometry[i], &b = job.hatch.geometry[i + 1];
        if (a.flags & DRVX_POINT_LAST) continue;
        length += std::hypot(b.x - a.x, b.y - a.y);
        ++lines;
    }
    const double perHatch = state.iterations() ? 1.0 : 0.0;
    state.counters["lines"] = lines;
    state.counters["lines_per_s"] = benchmark::Counter(lines * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["mark_s"] = length / kMarkSpeed * perHatch;
    state.counters["mark_over_gen"] =
        benchmark::Counter(length / kMarkSpeed * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = double(peak) / 1024.0;
    state.counters["peak_with_outline_MiB"] = double(peakWithOutline) / 1024.0;
}

void hatchBenchmark(benchmark::State &state, int holes, bool crossAndOffset) {
    hatchRun(state, "lines " + std::to_string(holes) + (crossAndOffset ? " cross" : ""), benchOutline(holes),
             benchLines(crossAndOffset));
}

// The removal of close crossings on a scan line, on nested pairs that a
// walk restarting from the first pair needs quadratic time for.
void removeCloseCrossings_nestedPairs(benchmark::State &state) {
    const std::vector<drvx_point> pairs = nestedCloseCrossings(int(state.range(0)));
    std::vector<drvx_point> c;
    for (auto _ : state) {
        state.PauseTiming();
        c = pairs;
        state.ResumeTiming();
        benchmark::DoNotOptimize(removeCloseCrossings(c.data(), uint32_t(c.size()), 1e-3));
    }
}

void roundedRingsBenchmark(benchmark::State &state) {
    hatchRun(state, "rings " + std::to_string(state.range(0)), circle(0, 0, 10, int(state.range(0))),
             benchRoundedRings());
}

}  // namespace

BENCHMARK_CAPTURE(hatchBenchmark, circle_10k, 0, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(hatchBenchmark, circle_10k_cross_offset, 0, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(hatchBenchmark, circle_10k_100_holes, 100, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(hatchBenchmark, circle_10k_100_holes_cross_offset, 100, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(roundedRingsBenchmark)->Arg(360)->Arg(3600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(removeCloseCrossings_nestedPairs)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();
