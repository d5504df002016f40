// Figures for the triangulation and the rectangle cut on outlines of the
// size imported drawings and hatch tiles bring.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_poly.h"
#include "drvx/drvx_geom_shape.h"

namespace {

// A wavy outline of n points with one round hole.
std::vector<drvx_point> outlineWithHole(int n) {
    std::vector<drvx_point> pts;
    for (int i = 0; i < n; ++i) {
        // The radius swings between 9 and 11 in 17 waves, which makes the outline concave. The
        // first point isn't repeated at the end.
        double a = 2 * M_PI * i / n, r = 10 + std::sin(a * 17);
        pts.push_back(drvx_point{r * std::cos(a), r * std::sin(a), 0, 0});
    }
    pts.back().flags = DRVX_POINT_LAST;
    // n must be at least 4: below that the hole gets no points and only the outline remains.
    for (int i = 0; i < n / 4; ++i) {
        double a = 2 * M_PI * i / (n / 4);
        pts.push_back(drvx_point{3 * std::cos(a), 3 * std::sin(a), 0, 0});
    }
    pts.back().flags = DRVX_POINT_LAST;
    return pts;
}

void BM_CoverPolygon(benchmark::State &state) {
    std::vector<drvx_point> pts = outlineWithHole(int(state.range(0)));
    for (auto _ : state) {
        uint32_t n = 0;
        int err = 0;
        drvx_point *t = drvx_geom_cover_polygon(pts.data(), uint32_t(pts.size()), DRVX_PLANE_XY, &n, &err);
        benchmark::DoNotOptimize(t);
        drvx_geom_release(t);
    }
    // Counts input points, hole included: 1250 per iteration for an argument of 1000.
    state.SetItemsProcessed(state.iterations() * int64_t(pts.size()));
}
BENCHMARK(BM_CoverPolygon)->Arg(100)->Arg(1000)->Arg(10000);

void BM_InnerPart(benchmark::State &state) {
    std::vector<drvx_point> pts = outlineWithHole(int(state.range(0)));
    // The square spans -5 to 5 on both axes, so the outline lies wholly outside and the hole, of
    // radius 3, wholly inside: the run measures rejecting and joining segments, not cutting them.
    drvx_rect rect{-5, 5, 0, 5, -5, 0};
    for (auto _ : state) {
        uint32_t n = 0;
        drvx_point *r = drvx_geom_get_inner_part(pts.data(), uint32_t(pts.size()), &rect, &n, 0, 0, 0);
        benchmark::DoNotOptimize(r);
        drvx_geom_release(r);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pts.size()));
}
BENCHMARK(BM_InnerPart)->Arg(1000)->Arg(100000);

void BM_DotShapes(benchmark::State &state) {
    // Without the outward flag this is an inward spiral from radius 0.31 towards 0.05, with a
    // pitch of 0.125.
    drvx_dot_shape shape{1, 0, 12, 310, 50, 125};
    for (auto _ : state) {
        drvx_point *arr = nullptr;
        uint32_t n = 0, cap = 0;
        for (int i = 0; i < 1000; ++i) {
            drvx_vector3d at{double(i), 0, 0};
            // n and cap carry over, so the 1000 dots share one array and its growth is timed too.
            arr = drvx_geom_append_dot_fast(arr, &n, &at, true, &shape, &cap);
        }
        benchmark::DoNotOptimize(arr);
        drvx_geom_release(arr);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DotShapes);

}  // namespace
