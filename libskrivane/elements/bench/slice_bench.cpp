// How fast a large mesh becomes a sliced group: a sphere of 1,000,000
// triangles (made here, 50 mm across) cut into 1,000 layers of 0.05 mm with
// reduction and closing of the outlines, each layer a slice followed by a
// process step, by one worker. Reports the peak memory of the process; the
// group goes again at the end, so that repetitions each start from an empty
// project and their peaks compare.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "elements/entitySliceGroup.h"
#include "model/elements/entitySliceMesh.h"
#include "elements/sliceWorkers.h"
#include "model/elements/entityServices.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "model/bench/benchProject.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int RINGS = 501, SEGMENTS = 1000;  // 2 x 1000 x 499 + 2 x 1000 triangles
constexpr double RADIUS = 25.0;

void triangle(drvx_point *&out, const drvx_point &a, const drvx_point &b, const drvx_point &c) {
    *out++ = a;
    *out++ = b;
    *out++ = c;
    *out = a;
    (out++)->flags = DRVX_POINT_LAST;
}

// A latitude-longitude sphere standing on z = 0.
entitySliceMesh *sphere(entitySliceGroup *group) {
    auto at = [](int ring, int segment) {
        const double theta = PI * ring / RINGS, phi = 2 * PI * segment / SEGMENTS;
        return drvx_point{RADIUS * std::sin(theta) * std::cos(phi), RADIUS * std::sin(theta) * std::sin(phi),
                          RADIUS + RADIUS * std::cos(theta), 0};
    };
    const uint32_t triangles = 2u * SEGMENTS * (RINGS - 2) + 2u * SEGMENTS;
    auto *mesh = new entitySliceMesh(nullptr, benchProject(), group);
    mesh->geometry = drvx_geom_realloc(nullptr, triangles * 4);
    drvx_point *out = mesh->geometry;
    const drvx_point top = at(0, 0), bottom = at(RINGS, 0);
    for (int s = 0; s < SEGMENTS; ++s) {
        triangle(out, top, at(1, s), at(1, s + 1));
        for (int r = 1; r < RINGS - 1; ++r) {
            triangle(out, at(r, s), at(r + 1, s), at(r + 1, s + 1));
            triangle(out, at(r, s), at(r + 1, s + 1), at(r, s + 1));
        }
        triangle(out, at(RINGS - 1, s), bottom, at(RINGS - 1, s + 1));
    }
    mesh->pointCount = uint32_t(out - mesh->geometry);
    mesh->updateOutput(true, false, false);
    return mesh;
}

void BM_SliceMillionTriangles(benchmark::State &state) {
    setSliceWorkerLimit(1);
    projectData *p = benchProject();
    auto *group = new entitySliceGroup(nullptr, p, p->rootGroup);
    p->rootGroup->addChild(group, nullptr, false, false);
    group->params.sliceDistance = 5000;  // 0.05 mm
    group->params.reduction = 1500;      // 0.0015 mm
    group->params.closeDistance = 1000;  // 0.001 mm
    group->ensureSubElements()->addChild(sphere(group), nullptr, false, false);
    for (auto _ : state) {
        group->rebuild(1, 0);
        if (group->lastSliceResult != RUVO_OK || group->params.sliceCount != 1000) {
            state.SkipWithError("the sphere did not give 1,000 layers");
            break;
        }
    }
    state.counters["layers"] = double(group->params.sliceCount);
    state.counters["children"] = double(group->children.size());
    state.counters["peak_MB"] = peakMemoryMb();
    p->rootGroup->removeChild(group, true, false);
}
BENCHMARK(BM_SliceMillionTriangles)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
