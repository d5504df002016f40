// Straight resizes that skip the library's first clean, against the
// library's own straight resize: forty concentric rings of 2,500 vertices
// shrunk by 2 micrometres, directly and through drvx_clip2_outline. The
// skip is worth it while it stays several times quicker than the library.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "clip2_miter.h"
#include "clip2_test_polygons.h"
#include "drvx/drvx_clip2.h"
#include "drvx/drvx_geom_array.h"

using namespace drvxclip2;
using namespace clip2test;

namespace {

Pts circle(double r, int n) {
    Pts out;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        out.emplace_back(int(std::lround(r * std::cos(a))), int(std::lround(r * std::sin(a))));
    }
    return out;
}

const Shapes &concentricRings() {
    static const Shapes polys = [] {
        Shapes out;
        for (int k = 0; k < 40; k += 2) {
            const double r = 100000.0 * (41 - k) / 41, rh = 100000.0 * (40 - k) / 41;
            out.push_back(polygon(circle(r, 2500), {circle(rh, 2500)}));
        }
        return out;
    }();
    return polys;
}

// The rings as the engine's interface takes them, in mm.
const std::vector<drvx_point> &concentricRingPoints() {
    static const std::vector<drvx_point> pts = [] {
        std::vector<drvx_point> out;
        for (const Polygon &p : concentricRings())
            for (const Ring *r : {&p.self_, &*p.begin_holes()}) {
                for (const Point &q : *r) out.push_back({q.x() / 10000.0, q.y() / 10000.0, 0, 0});
                out.push_back(out[out.size() - r->size()]);
                out.back().flags = DRVX_POINT_LAST;
            }
        return out;
    }();
    return pts;
}

void concentricRingsMiter_skipClean(benchmark::State &state) {
    for (auto _ : state) {
        PolygonSet out;
        if (!resizeSeparateRings(concentricRings(), -20, out)) state.SkipWithError("rings not separate");
        benchmark::DoNotOptimize(out);
    }
}

void concentricRingsMiter_library(benchmark::State &state) {
    for (auto _ : state) {
        PolygonSet set;
        set.insert(concentricRings().begin(), concentricRings().end());
        set.resize(-20, false, 0);
        benchmark::DoNotOptimize(set);
    }
}

void concentricRingsMiter_engine(benchmark::State &state) {
    const std::vector<drvx_point> &pts = concentricRingPoints();
    for (auto _ : state) {
        drvx_clip2 *h = drvx_clip2_create(pts.data(), uint32_t(pts.size()));
        if (drvx_clip2_outline(h, DRVX_OUTLINE_MITER, -0.002) != RUVO_OK) state.SkipWithError("outline failed");
        drvx_clip2_release(h);
    }
}

}  // namespace

BENCHMARK(concentricRingsMiter_skipClean)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(concentricRingsMiter_library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(concentricRingsMiter_engine)->Unit(benchmark::kMillisecond)->UseRealTime();
