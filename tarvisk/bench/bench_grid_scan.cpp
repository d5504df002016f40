// The scanned-grid dialog's work on a large scan: a 6000 x 6000 picture of
// a 33 x 33 dot grid through the colour settings, the cut into dots and
// ground, the dot search, the grid check and straightening and the
// interpolated table. Reports the time of one run and the peak memory the
// run adds (resident set, read from the kernel after resetting its mark).
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "gridScan.h"
#include "scanFixture.h"

namespace {

long peakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The grey picture the main window hands over, drawn once.
const wxImage &largeScan() {
    static const wxImage picture = [] {
        scanfixture::Scan s;
        s.n = 33;
        s.size = 6000;
        s.turnDegrees = 1.2;
        s.ax = 1.5;
        s.ay = -1;
        return scanfixture::draw(s);
    }();
    return picture;
}

// Drawing the scan alone: run beside the scan's benchmark (filter
// "BM_DrawScanOnly") it gives the part of a whole-process time that is not
// the dialog's work.
void BM_DrawScanOnly(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(largeScan().GetWidth());
}
BENCHMARK(BM_DrawScanOnly)->Iterations(1);

void BM_GridScan6000(benchmark::State &state) {
    const wxImage &source = largeScan();
    auto table = std::make_unique<corrTable65>();
    auto work = std::make_unique<corrTable65>();
    drvx_corr_set_neutral(table.get());
    long before = 0, peak = 0;
    bool found = true;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeak();
        before = residentKilobytes();
        state.ResumeTiming();
        tarvisk::gridScan scan;
        if (scan.prepare(source) != RUVO_OK) {
            state.SkipWithError("no memory for the scan");
            break;
        }
        scan.process(source, 0, 0, 0);
        const tarvisk::scanResult r = scan.detect(20.0 * std::log(4.8), *table, false, *work);
        found = found && r.outcome == tarvisk::scanOutcome::tableReady && r.dots == 33 * 33;
        state.PauseTiming();
        peak = peakKilobytes();
        state.ResumeTiming();
    }
    if (!found) state.SkipWithError("the grid was not found");
    state.counters["peak_added_MB"] = double(peak - before) / 1024.0;
    state.counters["peak_total_MB"] = double(peak) / 1024.0;
}
BENCHMARK(BM_GridScan6000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
