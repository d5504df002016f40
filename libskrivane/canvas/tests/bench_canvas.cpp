// Frames per second of a 2-D view drawing 100,000 segments into an
// off-screen image: spread over 100 elements, as long random lines across
// the view, and as one large element with and without a drag in progress
// (a large element is then thinned to its box). Every frame paints the
// whole view again from the project; nothing of the previous frame is
// reused. Hairlines may be rasterised on several threads: pin the process
// (taskset) to compare figures. Needs a display; without one it stops
// with a message. Run it on a private Xvfb server with
//   cmake/run-with-display.sh build/bench/skrivane_canvas_bench
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "canvas/tests/bench_wx_start.h"
#include "canvas/viewPainter.h"
#include "drvx/drvx_geom_array.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"

namespace {

constexpr int kSegments = 100000;
constexpr int kWidth = 1000, kHeight = 800;

// Random segments across the whole area (worst case: every segment is long),
// or spirals of short segments as text, hatch and outlines give them.
projectData *makeProject(int elements, bool random = false) {
    startWxForBenchmark("skrivane_canvas_bench");
    projectData *p = allocProjectData();
    initProjectData(nullptr, p);
    resetProjectData(p, false, nullptr);
    const int per = kSegments / elements;
    uint32_t seed = 1;
    auto rnd = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 8) & 0xFFFF) / 65535.0 * 90.0 - 45.0;
    };
    for (int e = 0; e < elements; ++e) {
        auto *el = new entityPrimary(nullptr, p, p->rootGroup);
        el->geometry = drvx_geom_realloc(nullptr, static_cast<uint32_t>(per + 1));
        const double cx = -45 + 9.0 * (e % 10) + 4.5, cy = -45 + 9.0 * ((e / 10) % 10) + 4.5;
        for (int i = 0; i <= per; ++i) {
            const double a = i * 0.05, r = 4.0 * i / per;
            el->geometry[i] =
                random ? drvx_point{rnd(), rnd(), 0, 0} : drvx_point{cx + r * std::cos(a), cy + r * std::sin(a), 0, 0};
            if (i == per) el->geometry[i].flags = DRVX_POINT_LAST;
        }
        el->pointCount = static_cast<uint32_t>(per + 1);
        p->rootGroup->addChild(el, nullptr, false, false);
        el->updateOutput(true, false, false);
    }
    p->rootGroup->updateBoundingBox(nullptr);
    return p;
}

void drawFrames(benchmark::State &state, int elements, bool dragging, bool random = false) {
    projectData *p = makeProject(elements, random);
    viewTransform t;
    t.zoom = 8.0;
    t.offsetX = kWidth / 2;
    t.offsetY = kHeight / 2;
    t.clientHeight = kHeight;
    viewPaintState s;
    s.view = &t;
    s.project = p;
    s.dragging = dragging;
    wxBitmap bitmap(kWidth, kHeight, 24);
    for (auto _ : state) {
        wxMemoryDC dc(bitmap);
        paintView(dc, s, kWidth, kHeight);
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["segments"] = kSegments;
    releaseProjectData(p);
    freeProjectData(p);
}

void BM_Draw100kSegmentsIn100Elements(benchmark::State &state) { drawFrames(state, 100, false); }
void BM_Draw100kLongRandomSegments(benchmark::State &state) { drawFrames(state, 100, false, true); }
void BM_Draw100kSegmentsOneElement(benchmark::State &state) { drawFrames(state, 1, false); }
void BM_Draw100kSegmentsOneElementDragging(benchmark::State &state) { drawFrames(state, 1, true); }

}  // namespace

BENCHMARK(BM_Draw100kSegmentsIn100Elements)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Draw100kLongRandomSegments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Draw100kSegmentsOneElement)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Draw100kSegmentsOneElementDragging)->Unit(benchmark::kMillisecond)->UseRealTime();
