// Rebuilds of split groups on one core: a design of 1,000,000 points in
// 10,000 polylines split into a 10 x 10 grid (layout, cutting, movements
// bound to the motion plug-in) should take at most 1 s; a radial split of a
// 4000 x 4000 scanner bitmap with keystone correction at most 1 s. Argument
// 0 runs the set-up alone: timing both whole processes gives the rebuild.
#include <benchmark/benchmark.h>
#include <wx/image.h>

#include <cmath>
#include <cstring>

#include "drvx/drvx_geom_array.h"
#include "elements/entityScannerBitmap.h"
#include "elements/entitySplitGroup.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/engine_init_data.h"
#include "shell/startup/elementPluginStartup.h"

namespace {

engineInitData init;

projectData *freshProject() {
    static projectData *p = nullptr;
    if (!p) {
        p = allocProjectData();
        initProjectData(nullptr, p);
        resetProjectData(p, false, &init);
        createEngineElementPlugins(p, &init, true, wxString::FromUTF8(ELEMENT_PLUGIN_BASE));
    }
    p->rootGroup->removeAllChildren(true);
    return p;
}

// 100 elements of 100 polylines of 100 points, over 200 x 200 mm.
entitySplitGroup *gridDesign(projectData *p) {
    auto *g = new entitySplitGroup(&init, p, p->rootGroup, false);
    p->rootGroup->addChild(g, nullptr, false, false);
    g->params.splitMode = SPLIT_MODE_GRID;
    g->params.splitFlags = SPLIT_FLAG_ZIGZAG_LEFT;
    g->params.splitDistanceX = g->params.splitDistanceY = 20000;
    for (int cell = 0; cell < 100; ++cell) {
        const double x0 = (cell % 10) * 20.0 + 10.0 - 0.5, y0 = (cell / 10) * 20.0 + 10.0 - 0.5;
        auto *e = new entityPrimary(&init, p, g);
        e->geometry = drvx_geom_realloc(nullptr, 10000);
        for (int line = 0; line < 100; ++line)
            for (int i = 0; i < 100; ++i) {
                const double x = x0 + i * 0.19, y = y0 + line * 0.19 + 0.05 * std::sin(i);
                e->geometry[line * 100 + i] = drvx_point{x, y, 0.0, i == 99 ? DRVX_POINT_LAST : 0u};
            }
        e->pointCount = 10000;
        g->addChild(e, nullptr, false, false);
        e->updateOutput(true, false, false);
    }
    return g;
}

void BM_GridSplitOfAMillionPoints(benchmark::State &state) {
    projectData *p = freshProject();
    entitySplitGroup *g = gridDesign(p);
    for (auto _ : state) {
        if (!state.range(0)) continue;  // the set-up alone, for timing the whole process
        g->markStale();
        g->rebuild(1, 1);
    }
    state.counters["parts"] = double(g->parts.size());
    p->rootGroup->removeAllChildren(true);
}
BENCHMARK(BM_GridSplitOfAMillionPoints)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RadialSplitOfAScannerBitmap(benchmark::State &state) {
    projectData *p = freshProject();
    (*p->penLists[0])[0]->spotSize = 1000;  // 10 pixels per mm
    auto *g = new entitySplitGroup(&init, p, p->rootGroup, true);
    p->rootGroup->addChild(g, nullptr, false, false);
    g->params.splitFlags = SPLIT_FLAG_RING_HORIZONTAL | SPLIT_FLAG_LEFT_TO_RIGHT;
    g->params.ringDiameter = 200000;
    g->params.keystone = 120000;
    auto *bitmap = new entityScannerBitmap(&init, p, g);
    bitmap->record.pens[0] = 0;
    bitmap->pixelsPerMm = 10.0;
    wxImage picture(4000, 4000);
    unsigned char *rgb = picture.GetData();
    for (size_t i = 0; i < size_t(4000) * 4000 * 3; ++i) rgb[i] = static_cast<unsigned char>((i * 7) >> 5);
    bitmap->setImage(new wxImage(picture), false);
    g->addChild(bitmap, nullptr, false, false);
    bitmap->updateRendering(false, true);
    for (auto _ : state) {
        if (!state.range(0)) continue;
        g->markStale();
        g->rebuild(1, 1);
    }
    state.counters["parts"] = double(g->parts.size());
    int pieces = 0;
    for (entityBase *c : g->children)
        if (c->uid == g->uid && c->type == ENTITY_TYPE_GROUP) pieces += int(asGroup(c)->children.size());
    state.counters["pieces"] = pieces;
    p->rootGroup->removeAllChildren(true);
}
BENCHMARK(BM_RadialSplitOfAScannerBitmap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
