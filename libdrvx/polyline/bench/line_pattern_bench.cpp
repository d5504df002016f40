// Dots along a polyline of many segments shorter than the dot distance: a
// circle of 100,000 segments with one long segment behind it. The short
// segments place no dot; each must cost a step or two, not one for every
// dot the polyline so far had room for.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_line_pattern.h"

namespace {

std::vector<drvx_point> shortSegmentsThenALongOne(int segments) {
    const double radius = 1000;
    std::vector<drvx_point> pts;
    for (int i = 0; i <= segments; ++i) {
        const double a = 2 * M_PI * i / segments;
        pts.push_back({radius * std::cos(a), radius * std::sin(a), 0, 0});
    }
    pts.push_back({radius + 3, 0, 0, DRVX_POINT_LAST});
    return pts;
}

void BM_DotsAfterManyShortSegments(benchmark::State &state) {
    const std::vector<drvx_point> line = shortSegmentsThenALongOne(int(state.range(0)));
    uint32_t dots = 0;
    for (auto _ : state) {
        state.PauseTiming();
        drvx_point *in = drvx_geom_realloc(nullptr, uint32_t(line.size()));
        for (size_t i = 0; i < line.size(); ++i) in[i] = line[i];
        state.ResumeTiming();
        dots = uint32_t(line.size());
        drvx_geom_release(drvx_line_to_pattern2(in, &dots, 1, 0, DRVX_PATTERN_DOTS, nullptr));
    }
    state.counters["dots"] = dots;
}

}  // namespace

BENCHMARK(BM_DotsAfterManyShortSegments)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
