// Union and offset of 10,000 random polygons through drvx_clip_* and through
// Clipper directly, with the same conversions on both sides, and the dense
// circle that round offsets used to choke on.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <polyclipping/clipper.hpp>
#include <random>
#include <vector>

#include "drvx/drvx_clip.h"
#include "drvx/drvx_geom_array.h"

namespace {

using Pts = std::vector<drvx_point>;

constexpr int kPolygons = 10000;
constexpr int kVertices = 50;
constexpr double kOffset = 0.1;  // mm

// Star-shaped polygons of about 50 vertices, radii 1-3 mm, scattered over
// 400 x 400 mm so that neighbours overlap now and then.
Pts randomPolygons(unsigned seed, int count) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pos(0, 400), radius(1, 3), jitter(0.85, 1.0);
    std::uniform_int_distribution<int> vertices(kVertices - 5, kVertices + 5);
    Pts out;
    for (int k = 0; k < count; ++k) {
        double cx = pos(rng), cy = pos(rng), r = radius(rng);
        int n = vertices(rng);
        for (int i = 0; i < n; ++i) {
            double a = 2 * M_PI * i / n, rr = r * jitter(rng);
            out.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a), 0, i + 1 == n ? DRVX_POINT_LAST : 0u});
        }
    }
    return out;
}

const Pts &subjectPolygons() {
    static const Pts p = randomPolygons(1, kPolygons / 2);
    return p;
}
const Pts &clipPolygons() {
    static const Pts p = randomPolygons(2, kPolygons / 2);
    return p;
}

uint32_t viaWrapper() {
    const Pts &s = subjectPolygons(), &c = clipPolygons();
    drvx_clip *h = drvx_clip_create(s.data(), uint32_t(s.size()), DRVX_CLIP_2D);
    drvx_clip_bool(h, c.data(), uint32_t(c.size()), DRVX_CLIP_UNION);
    drvx_clip_set_solution(h);
    drvx_clip_outline(h, DRVX_OUTLINE_ROUND, kOffset);
    uint32_t n = 0;
    drvx_point *out = drvx_clip_get_result(h, &n);
    drvx_geom_release(out);
    drvx_clip_release(h);
    return n;
}

ClipperLib::Paths toPaths(const Pts &pts) {
    ClipperLib::Paths paths(1);
    for (const drvx_point &p : pts) {
        paths.back().emplace_back(ClipperLib::cInt(p.x * 1000), ClipperLib::cInt(p.y * 1000));
        if (p.flags & DRVX_POINT_LAST) paths.emplace_back();
    }
    if (paths.back().empty()) paths.pop_back();
    return paths;
}

uint32_t viaClipper() {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(toPaths(subjectPolygons()), ClipperLib::ptSubject, true);
    clipper.AddPaths(toPaths(clipPolygons()), ClipperLib::ptClip, true);
    ClipperLib::Paths united, offset;
    clipper.Execute(ClipperLib::ctUnion, united, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    ClipperLib::ClipperOffset offsetter(2.0, 0.25);
    offsetter.AddPaths(united, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
    offsetter.Execute(offset, kOffset * 1000);
    uint32_t n = 0, capacity = 0;
    drvx_point *out = nullptr;
    for (const auto &path : offset) {
        out = drvx_geom_realloc_fast(out, n + uint32_t(path.size()) + 1, &capacity);
        for (const auto &q : path) out[n++] = {q.X / 1000.0, q.Y / 1000.0, 0, 0};
        out[n++] = {path[0].X / 1000.0, path[0].Y / 1000.0, 0, DRVX_POINT_LAST};
    }
    drvx_geom_release(out);
    return n;
}

void BM_UnionOffset_Wrapper(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(viaWrapper());
}
void BM_UnionOffset_Clipper(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(viaClipper());
}

// Both ways in each iteration, alternating which goes first, with the two
// times and their ratio as counters.
void BM_UnionOffset_Ratio(benchmark::State &state) {
    using clock = std::chrono::steady_clock;
    double wrapper = 0, direct = 0;
    bool wrapperFirst = true;
    for (auto _ : state) {
        auto t0 = clock::now();
        if (wrapperFirst) benchmark::DoNotOptimize(viaWrapper());
        auto t1 = clock::now();
        benchmark::DoNotOptimize(viaClipper());
        auto t2 = clock::now();
        if (!wrapperFirst) benchmark::DoNotOptimize(viaWrapper());
        auto t3 = clock::now();
        wrapper += std::chrono::duration<double>((t1 - t0) + (t3 - t2)).count();
        direct += std::chrono::duration<double>(t2 - t1).count();
        wrapperFirst = !wrapperFirst;
        state.SetIterationTime(std::chrono::duration<double>(t3 - t0).count());
    }
    const double n = double(state.iterations());
    state.counters["wrapper_ms"] = wrapper / n * 1e3;
    state.counters["clipper_ms"] = direct / n * 1e3;
    state.counters["ratio"] = wrapper / direct;
    state.counters["result_points"] = viaWrapper();
}

// One run of either way takes seconds (the offsetter's union of about a
// million points dominates), so few iterations suffice.
BENCHMARK(BM_UnionOffset_Wrapper)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_UnionOffset_Clipper)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_UnionOffset_Ratio)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

// n vertices (36,000 by default: edges of 9 um) on a circle of 51.6 mm.
Pts denseCircle(int n = 36000) {
    const double r = 36000 * 0.009 / (2 * M_PI);
    Pts out;
    for (int i = 0; i < n; ++i) {
        double a = 2 * M_PI * i / n;
        out.push_back({r * std::cos(a), r * std::sin(a), 0, i + 1 == n ? DRVX_POINT_LAST : 0u});
    }
    return out;
}

void BM_DenseCircleRoundOffset_Wrapper(benchmark::State &state) {
    const Pts circle = denseCircle();
    for (auto _ : state) {
        drvx_clip *h = drvx_clip_create(circle.data(), uint32_t(circle.size()), DRVX_CLIP_2D);
        drvx_clip_outline(h, DRVX_OUTLINE_ROUND, double(state.range(0)));
        uint32_t n = 0;
        drvx_geom_release(drvx_clip_get_result(h, &n));
        drvx_clip_release(h);
    }
}

// The same offset given to Clipper unthinned, for comparison.
void BM_DenseCircleRoundOffset_Clipper(benchmark::State &state) {
    const ClipperLib::Paths circle = toPaths(denseCircle());
    for (auto _ : state) {
        ClipperLib::ClipperOffset offsetter(2.0, 0.25);
        offsetter.AddPaths(circle, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
        ClipperLib::Paths out;
        offsetter.Execute(out, double(state.range(0)) * 1000);
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_DenseCircleRoundOffset_Wrapper)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseCircleRoundOffset_Clipper)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// The other dense offsets the thinning keeps quick: shrinking, straight
// joins, and ten times the vertices (edges of 0.9 um). Arguments: vertices,
// distance in mm, join.
void BM_DenseCircleOffset_Wrapper(benchmark::State &state) {
    const Pts circle = denseCircle(int(state.range(0)));
    for (auto _ : state) {
        drvx_clip *h = drvx_clip_create(circle.data(), uint32_t(circle.size()), DRVX_CLIP_2D);
        drvx_clip_outline(h, int(state.range(2)), double(state.range(1)));
        uint32_t n = 0;
        drvx_geom_release(drvx_clip_get_result(h, &n));
        drvx_clip_release(h);
    }
}

BENCHMARK(BM_DenseCircleOffset_Wrapper)
    ->Args({36000, -10, DRVX_OUTLINE_ROUND})
    ->Args({36000, 10, DRVX_OUTLINE_MITER})
    ->Args({36000, 10, DRVX_OUTLINE_SQUARE})
    ->Args({360000, 1, DRVX_OUTLINE_ROUND})
    ->ArgNames({"vertices", "mm", "join"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
