// Straight resizes that skip the library's first clean, against the
// library's own straight resize: forty concentric rings of 2,500 vertices
// shrunk by 2 micrometres, directly and through drvx_clip2_outline. The
// skip is worth it while it stays several times quicker than the library.
#include <benchmark/benchmark.h>

#include <array>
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

// The touch check on the hatch benchmark's plate (101 concentric snapped
// circles of 10,000 vertices, 0.1 to 10 mm) and on its rings resized by
// 0.02 mm (some loop), with the rings proven apart first and by the edge
// grid alone: plain on the plate, marking rings (with nearness) on the
// resized rings, as the resize and the clean of looping rings ask.
const Rings &plateRings(bool resized) {
    static const std::array<Rings, 2> rings = [] {
        Shapes plate;
        for (int h = 0; h <= 100; h += 2) {
            std::vector<Pts> holes;
            if (h < 100) holes.push_back(snappedCircle(0, 0, 100000.0 * (100 - h) / 101, 10000, true));
            plate.push_back(polygon(snappedCircle(0, 0, 100000.0 * (101 - h) / 101, 10000, false), holes));
        }
        Rings in, out;
        for (const Polygon &p : plate) {
            in.emplace_back(p.self_.coords_.begin(), p.self_.coords_.end());
            for (const Ring &h : p.holes_) in.emplace_back(h.coords_.begin(), h.coords_.end());
        }
        std::vector<bool> ccw;
        resizeSeparateRings(plate, -200, out, ccw);
        return std::array<Rings, 2>{in, out};
    }();
    return rings[resized];
}

void plateTouches(benchmark::State &state, bool resized, bool gridOnly) {
    const Rings &rings = plateRings(resized);
    for (auto _ : state) {
        RingTouches found;
        const bool ok = gridOnly ? findTouchesInGrid(rings, nullptr, resized, resized ? &found : nullptr)
                                 : findTouches(rings, nullptr, resized, resized ? &found : nullptr);
        if (!ok) state.SkipWithError("rings touch");
        benchmark::DoNotOptimize(found);
    }
}

}  // namespace

BENCHMARK_CAPTURE(plateTouches, plate_proof, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(plateTouches, plate_grid, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(plateTouches, resized_proof, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(plateTouches, resized_grid, true, true)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(concentricRingsMiter_skipClean)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(concentricRingsMiter_library)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(concentricRingsMiter_engine)->Unit(benchmark::kMillisecond)->UseRealTime();
