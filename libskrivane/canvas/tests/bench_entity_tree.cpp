// Time to list a whole project in the element tree, as after a load or an
// undo: groups of primary elements, each primary with an attached element.
// The listing should stay within 0.5 s at 10,000 elements and grow no worse
// than linearly (compare the 10,000 and 100,000 figures). Needs a display;
// without one it stops with a message. Run it on a private Xvfb server with
//   cmake/run-with-display.sh build/bench/skrivane_entity_tree_bench
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <cstdio>
#include <cstdlib>

#include "canvas/EntityPanel.h"
#include "canvas/tests/bench_wx_start.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/projectData.h"

namespace {

EntityPanel *tree = nullptr;

projectData *makeProject(int elements) {
    startWxForBenchmark("skrivane_entity_tree_bench");
    projectData *p = allocProjectData();
    initProjectData(nullptr, p);
    resetProjectData(p, false, nullptr);
    pluginUiParameters ui;
    ui.name = "Element";
    // Groups of ten primaries; every primary carries one attached element.
    for (int made = 0; made < elements;) {
        auto *group = new entityGroup(nullptr, p, p->rootGroup, true);
        p->rootGroup->addChild(group, &ui, false, false);
        made++;
        for (int i = 0; i < 10 && made < elements; i++) {
            auto *primary = new entityPrimary(nullptr, p, group);
            primary->name = "primary";
            group->addChild(primary, &ui, false, false);
            made++;
            if (made < elements) {
                entityGroup *sub = primary->ensureSubElements();
                auto *hatch = new entityPrimary(nullptr, p, sub);
                hatch->name = "hatch";
                if (sub) sub->addChild(hatch, &ui, false, false);
                made++;
            }
        }
    }
    return p;
}

void BM_ListProject(benchmark::State &state) {
    projectData *p = makeProject(static_cast<int>(state.range(0)));
    auto *frame = new wxFrame(nullptr, wxID_ANY, "tree");
    tree = new EntityPanel(frame, p, nullptr);
    for (auto _ : state) {
        tree->clear();
        tree->Freeze();
        tree->addElementItems(p->rootGroup);
        tree->Thaw();
        benchmark::DoNotOptimize(tree->GetCount());
    }
    state.counters["items"] = static_cast<double>(tree->GetCount());
    tree->clear();
    frame->Destroy();
    wxTheApp->ProcessIdle();
}
BENCHMARK(BM_ListProject)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
