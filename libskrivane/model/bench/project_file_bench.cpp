// Loading project files that once took time growing with the square of
// their size: an element naming the last pen a list may hold (every list
// grows to 10,000 pens, none of which carries the default mark, so the pen
// new ones copy must be found), and a header followed by 16 MiB of zeros
// (no chunk anywhere, passed without a resynchronisation per byte).
#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <vector>

#include "drvx/drvx_geom_array.h"
#include "model/bench/benchProject.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityPrimary.h"
#include "model/files/drvxProject.h"
#include "model/penData.h"
#include "ruvo_error.h"

namespace {

using bytes = std::vector<uint8_t>;

projectData *newProject() {
    projectData *p = allocProjectData();
    initProjectData(nullptr, p);
    resetProjectData(p, false, nullptr);
    return p;
}

void deleteProject(projectData *p) {
    releaseProjectData(p);
    freeProjectData(p);
}

// Loads with the switches of the menu's "Open project".
int open(projectData *p, const bytes &file) {
    drvxProject reader(nullptr);
    return reader.readProjectFile(file.data(), file.size(), "memory", p, p->rootGroup, false, false, false, true, false,
                                  true);
}

bytes lastPenFile() {
    benchProject();  // the element services of a project without a window
    projectData *p = newProject();
    for (penList *list : p->penLists)
        for (penData *pen : *list) pen->flags &= ~PEN_FLAG_DEFAULT;
    auto *e = new entityPrimary(nullptr, p, p->rootGroup);
    e->geometry = drvx_geom_realloc(nullptr, 2);
    e->geometry[0] = {0, 0, 0, 0};
    e->geometry[1] = {10, 0, 0, DRVX_POINT_LAST};
    e->pointCount = 2;
    e->updateOutput(true, false, false);
    e->record.pens[0] = static_cast<uint16_t>(PROJECT_MAX_PENS_PER_LIST - 1);
    p->rootGroup->addChild(e, nullptr, false, false);
    drvxProject writer(nullptr);
    bytes out;
    writer.writeProjectFile(p, PROJECT_SAVE_ALL, &out);
    deleteProject(p);
    return out;
}

void loadEach(benchmark::State &state, const bytes &file, int expected) {
    static wxInitializer wx;
    for (auto _ : state) {
        state.PauseTiming();
        projectData *p = newProject();
        state.ResumeTiming();
        const int rc = open(p, file);
        state.PauseTiming();
        if (rc == RUVO_OK) state.counters["pens_per_list"] = double(p->penLists[0]->size());
        deleteProject(p);
        state.ResumeTiming();
        if (rc != expected) return state.SkipWithError("unexpected load result");
    }
    state.counters["file_MB"] = file.size() / 1048576.0;
}

void BM_LoadAnElementNamingTheLastPen(benchmark::State &state) {
    static const bytes file = lastPenFile();
    loadEach(state, file, RUVO_OK);
}

void BM_OpenZerosBehindTheHeader(benchmark::State &state) {
    static const bytes file = [] {
        bytes f = {'F', 'O', 'R', 'M', 0xFF, 0xFF, 0xFF, 0xFF, 'S', 'K', 'R', 'V'};
        f.resize(f.size() + (size_t(16) << 20), 0);
        return f;
    }();
    loadEach(state, file, RUVO_ERROR_READ_FILE);
}

}  // namespace

BENCHMARK(BM_LoadAnElementNamingTheLastPen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenZerosBehindTheHeader)->Unit(benchmark::kMillisecond)->UseRealTime();
