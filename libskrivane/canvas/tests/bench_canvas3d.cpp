// Frames per second of the 3-D view on the software renderer at 1000 x 800:
// a mesh of 1,000,000 triangles in render modes 1, 2 and 3, and 100,000
// segments as 100 spirals of short ones and as one element of long random
// ones. The first frame uploads; the timed frames must upload nothing (the
// "uploads" counter). Needs a display; without one it stops with a message.
// Run it on a private Xvfb server with
//   cmake/run-with-display.sh build/bench/skrivane_canvas3d_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "canvas/DrawCanvas3D.h"
#include "canvas/DrawGLContext.h"
#include "canvas/tests/bench_wx_start.h"
#include "drvx/drvx_geom_array.h"
#include "model/elements/entitySliceMesh.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "model/shellIds.h"

namespace {

constexpr int kWidth = 1000, kHeight = 800;

void startWx() { startWxForBenchmark("skrivane_canvas3d_bench"); }

void pump() {
    for (int i = 0; i < 50 && wxTheApp->Pending(); ++i) wxTheApp->Dispatch();
    wxTheApp->ProcessIdle();
}

projectData *newProject() {
    startWx();
    projectData *p = allocProjectData();
    initProjectData(nullptr, p);
    resetProjectData(p, false, nullptr);
    p->settings.gridSizeX = p->settings.gridSizeY = 1000;
    return p;
}

// A wavy sheet of n x n quads (2 n^2 triangles) over 90 x 90 mm, each
// triangle a closed polyline of four points, with its normal.
void addMesh(projectData *p, int n) {
    auto *m = new entitySliceMesh(nullptr, p, p->rootGroup);
    const uint32_t points = static_cast<uint32_t>(n) * n * 2 * 4;
    m->geometry = drvx_geom_realloc(nullptr, points);
    m->pointCount = points;  // the normal list is sized by it
    auto z = [](double x, double y) { return 5 * std::sin(x * 0.2) * std::cos(y * 0.2); };
    uint32_t k = 0;
    const double step = 90.0 / n;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double x0 = -45 + i * step, y0 = -45 + j * step, x1 = x0 + step, y1 = y0 + step;
            const double c[4][3] = {{x0, y0, z(x0, y0)}, {x1, y0, z(x1, y0)}, {x1, y1, z(x1, y1)}, {x0, y1, z(x0, y1)}};
            static const int halves[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (const auto &idx : halves) {
                for (int v = 0; v < 4; ++v) {
                    const double *q = c[idx[v % 3]];
                    m->geometry[k++] = {q[0], q[1], q[2], v == 3 ? DRVX_POINT_LAST : 0u};
                }
                const double ux = c[idx[1]][0] - c[idx[0]][0], uy = c[idx[1]][1] - c[idx[0]][1],
                             uz = c[idx[1]][2] - c[idx[0]][2];
                const double vx = c[idx[2]][0] - c[idx[0]][0], vy = c[idx[2]][1] - c[idx[0]][1],
                             vz = c[idx[2]][2] - c[idx[0]][2];
                double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
                const double l = std::sqrt(nx * nx + ny * ny + nz * nz);
                m->appendNormal(nx / l, ny / l, nz / l);
            }
        }
    m->pointCount = points;
    p->rootGroup->addChild(m, nullptr, false, false);
    m->refreshOutput(true, false);
}

// 100,000 segments: spirals of short ones, or one element of long random ones.
void addSegments(projectData *p, int elements, bool random) {
    const int per = 100000 / elements;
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
}

void frames(benchmark::State &state, projectData *p, int renderMode) {
    auto *frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxDefaultSize);
    frame->SetClientSize(kWidth, kHeight);
    frame->Show();
    pump();
    auto *view = new DrawCanvas3D(p, frame, nullptr, VIEW_3D, nullptr, 0, wxNO_BORDER, 0, nullptr, nullptr);
    view->SetSize(0, 0, kWidth, kHeight);
    pump();
    if (!view->isGLActive()) {
        state.SkipWithError("no OpenGL");
        frame->Destroy();
        return;
    }
    while (view->getRenderMode() != renderMode) view->cycleRenderMode();
    view->setZoom(0.012);
    // The first frame uploads; the timed ones only draw.
    const auto t0 = std::chrono::steady_clock::now();
    view->renderFrame();
    const double firstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const uint64_t uploads = DrawGLContext::uploadCount();
    for (auto _ : state) view->renderFrame();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The walk of the tree and the hand-over of the draw calls, without
    // waiting for the renderer to finish them (a software renderer does its
    // vertex work inside the draw calls, so this includes it).
    view->getGLCanvas()->SetCurrent(*view->getGLContext());
    double submitMs = 0;
    for (int i = 0; i < 5; ++i) {
        const auto s0 = std::chrono::steady_clock::now();
        view->getGLContext()->renderScene(
            static_cast<float>(view->getRotationX()), static_cast<float>(view->getRotationY()), view->storedRotationZ(),
            static_cast<float>(view->getPanX()), static_cast<float>(view->getPanY()), view->getZoom(), kWidth, kHeight);
        submitMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s0).count();
        glFinish();
    }
    state.counters["submit_ms"] = submitMs / 5;
    state.counters["first_ms"] = firstMs;
    state.counters["uploads"] = static_cast<double>(DrawGLContext::uploadCount() - uploads);
    frame->Destroy();
    pump();
}

void BM_Mesh(benchmark::State &state) {
    static projectData *p = nullptr;
    if (!p) {
        p = newProject();
        addMesh(p, 708);  // 2 x 708^2 = 1,002,528 triangles
    }
    frames(state, p, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_Mesh)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_ShortSegments(benchmark::State &state) {
    static projectData *p = nullptr;
    if (!p) {
        p = newProject();
        addSegments(p, 100, false);
    }
    frames(state, p, 1);
}
BENCHMARK(BM_ShortSegments)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_LongSegments(benchmark::State &state) {
    static projectData *p = nullptr;
    if (!p) {
        p = newProject();
        addSegments(p, 1, true);
    }
    frames(state, p, 1);
}
BENCHMARK(BM_LongSegments)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
