// Optimise of a hatch of a 100 mm square (100,000 two-point polylines,
// 0.001 mm apart, alternately reversed) should stay within 1 s; projecting
// 100 m of lines onto a ground shape of 200,000 triangles at 0.3 mm within 2 s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "canvas/edit/DrawCanvasEdit.h"
#include "drvx/drvx_geom_array.h"
#include "model/elements/entityGroundShape.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/projectData.h"

namespace {

projectData *freshProject() {
    // One project is allocated on the first call and handed out again by each later one, so at
    // most one iteration's project is in use at a time.
    static projectData *p = nullptr;
    if (!p) {
        p = allocProjectData();
        initProjectData(nullptr, p);
    }
    resetProjectData(p, false, nullptr);
    return p;
}

entityPrimary *withPoints(projectData *p, entityGroup *parent, const std::vector<drvx_point> &points) {
    auto *e = new entityPrimary(nullptr, p, parent);
    // The array comes from the kernel's allocator because the edits later free or replace it with
    // the drvx_geom functions; a vector's own memory could not be handed over.
    e->geometry = drvx_geom_realloc(nullptr, uint32_t(points.size()));
    std::memcpy(e->geometry, points.data(), points.size() * sizeof(drvx_point));
    e->pointCount = uint32_t(points.size());
    e->newUiParameters();
    parent->addChild(e, nullptr, false, false);
    e->updateOutput(true, false, false);
    return e;
}

void BM_OptimiseHatch(benchmark::State &state) {
    const int lines = int(state.range(0));
    std::vector<drvx_point> hatch;
    for (int i = 0; i < lines; i++) {
        const double y = 100.0 * i / lines;
        const bool back = i % 2;
        hatch.push_back(drvx_point{back ? 100.0 : 0.0, y, 0, 0});
        hatch.push_back(drvx_point{back ? 0.0 : 100.0, y, 0, DRVX_POINT_LAST});
    }
    for (auto _ : state) {
        state.PauseTiming();
        projectData *p = freshProject();
        entityPrimary *e = withPoints(p, p->rootGroup, hatch);
        // optimiseElement merges what the selection group holds, so the element has to be selected
        // as well as being in the tree.
        p->selectionGroup->addChild(e, nullptr, false, false);
        // Without a switcher and a progress dialog the timed call does no window work.
        DrawCanvasEdit edit(p, nullptr, nullptr);
        state.ResumeTiming();
        edit.optimiseElement(e, nullptr, false);
    }
}
BENCHMARK(BM_OptimiseHatch)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ProjectOntoGround(benchmark::State &state) {
    // A ground of 200,000 triangles over 100 x 100 mm (a gentle wave) and
    // 100 m of lines: 1,000 lines of 100 mm across it.
    const int side = 316;
    // 316 x 316 cells with two triangles each give 199,712 triangles, stored as 798,848 points.
    std::vector<drvx_point> triangles;
    auto height = [](double x, double y) { return 1.0 + std::sin(x / 10) * std::cos(y / 10); };
    const double cell = 100.0 / side;
    for (int j = 0; j < side; j++)
        for (int i = 0; i < side; i++) {
            const double x = i * cell, y = j * cell;
            const drvx_point a{x, y, height(x, y), 0}, b{x + cell, y, height(x + cell, y), 0},
                c{x + cell, y + cell, height(x + cell, y + cell), 0}, d{x, y + cell, height(x, y + cell), 0};
            // Each triangle is a closed polyline of four points: a, b, c, a and a, c, d, a. The
            // repeated corner a2 carries the end flag, and both triangles share the diagonal from
            // a to c.
            drvx_point a2 = a;
            a2.flags = DRVX_POINT_LAST;
            for (const drvx_point &q : {a, b, c, a2, a, c, d, a2}) triangles.push_back(q);
        }
    std::vector<drvx_point> lines;
    for (int k = 0; k < 1000; k++) {
        // The lines lie at y 0.05 to 99.95, inside the ground's square.
        const double y = 0.05 + k * 0.1;
        lines.push_back(drvx_point{0, y, 0, 0});
        lines.push_back(drvx_point{100, y, 0, DRVX_POINT_LAST});
    }
    for (auto _ : state) {
        state.PauseTiming();
        projectData *p = freshProject();
        auto *ground = new entityGroundShape(nullptr, p, p->rootGroup);
        ground->geometry = drvx_geom_realloc(nullptr, uint32_t(triangles.size()));
        std::memcpy(ground->geometry, triangles.data(), triangles.size() * sizeof(drvx_point));
        ground->pointCount = uint32_t(triangles.size());
        p->rootGroup->addChild(ground, nullptr, false, false);
        ground->updateOutput(true, false, false);
        entityPrimary *e = withPoints(p, p->rootGroup, lines);
        entityGroup grounds(nullptr, p, nullptr, false);
        // The shape is put straight into the list, without addChild, because it already is a child
        // of the root group; this local group just lends it to the call.
        grounds.children.push_back(ground);
        state.ResumeTiming();
        projectElementOntoGround(&grounds, e, 0.3);
        state.PauseTiming();
        // Emptied before the local group is destroyed at the end of the iteration, so that its
        // destructor finds no shape that the root group still holds.
        grounds.children.clear();
        state.counters["points"] = e->pointCount;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProjectOntoGround)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
