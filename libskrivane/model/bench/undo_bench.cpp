// How long one undo step and one undo take on a large project: 10,000 and
// 100,000 stand-in rectangles bound to the rectangle plug-in, every tenth
// hatched by the hatch plug-in. A step writes the whole project as a
// snapshot; an undo reads and checks the snapshot, writes the present state
// as the redo snapshot, empties the project and loads the snapshot (every
// element bound to its plug-in again). Prints both times, the snapshot size
// (the same bytes a project save writes) and the peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <wx/init.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "model/elements/entityAttached.h"
#include "model/elements/entityGroup.h"
#include "model/files/undoSnapshots.h"
#include "model/plugins/drvxExternalIOLib.h"
#include "model/plugins/drvxExternalIOLibs.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "ruvo_util.h"
#include "model/engine_init_data.h"
#include "model/bench/benchProject.h"

namespace {

engineInitData init;

// The plug-in's own record of a rectangle, with its corners in micrometres.
std::vector<uint8_t> rectangleRecord(const std::vector<uint8_t> &defaults, int32_t x, int32_t y) {
    std::vector<uint8_t> r = defaults;
    const int32_t corners[6] = {x, y, 0, x + 2000, y + 1500, 0};
    for (int i = 0; i < 6; ++i) ruvo_util_put_be32(&r[12 + 4 * i], uint32_t(corners[i]));
    return r;
}

// One project for both sizes: the plug-in libraries belong to the project
// they were loaded for, as in the engine.
projectData *buildProject(int elements) {
    static projectData *project = nullptr;
    if (!project) {
        project = allocProjectData();
        initProjectData(&init, project);
        resetProjectData(project, false, &init);
        createElementPluginLists(project, &init, wxString::FromUTF8(SKRV_LIB_DIR));
    }
    project->rootGroup->removeAllChildren(true);
    // Default records from a first element of each kind.
    auto *probe = new entityPrimary(&init, project, project->rootGroup);
    probe->attachPlugin(nullptr, "pexo_pri_rectangle", 0, nullptr, false, false, false);
    std::vector<uint8_t> rectangle;
    if (probe->library) probe->library->getSaveData(probe, &rectangle);
    delete probe;
    if (rectangle.size() < 36) return nullptr;
    publishedListSession appending(project);
    for (int i = 0; i < elements; ++i) {
        auto *e = new entityPrimary(&init, project, project->rootGroup);
        const std::vector<uint8_t> record = rectangleRecord(rectangle, (i % 300) * 2500 - 375000, (i / 300) * 2000 - 400000);
        if (e->attachPlugin(project->rootGroup, "pexo_pri_rectangle", uint32_t(record.size()), record.data(), false,
                            false, false) != RUVO_OK) {
            delete e;
            return nullptr;
        }
        if (i % 10 == 0) {
            auto *hatch = new entityAdditional(&init, project, e);
            if (hatch->attachPlugin(nullptr, "pexo_add_hatch", 0, nullptr, false, false, true) != RUVO_OK) delete hatch;
        }
    }
    return project;
}

projectData *projectOf(int elements) {
    static wxInitializer wx;
    static int built = 0;
    static projectData *p = nullptr;
    if (built != elements) {
        p = buildProject(elements);
        built = elements;
    }
    return p;
}

double fileMb(const wxString &path) {
    struct stat info;
    return stat(path.utf8_str(), &info) == 0 ? double(info.st_size) / 1048576.0 : 0.0;
}

void BM_UndoStep(benchmark::State &state) {
    projectData *project = projectOf(int(state.range(0)));
    if (!project) return state.SkipWithError("the stand-in plug-ins did not bind");
    const wxString path = undoSnapshotPath(undoSnapshotBasePath(), 0, false);
    for (auto _ : state)
        if (writeUndoSnapshot(project, path) != RUVO_OK) return state.SkipWithError("the step failed");
    state.counters["snapshot_MB"] = fileMb(path);
    state.counters["peak_rss_MB"] = peakMemoryMb();
}

// An undo as the designer takes it: the snapshot read and checked, the
// present state written as the redo snapshot and read back as what a failed
// load puts back, the project emptied and the snapshot loaded.
void BM_Undo(benchmark::State &state) {
    projectData *project = projectOf(int(state.range(0)));
    if (!project) return state.SkipWithError("the stand-in plug-ins did not bind");
    const wxString base = undoSnapshotBasePath();
    const wxString undoPath = undoSnapshotPath(base, 0, false), redoPath = undoSnapshotPath(base, 1, true);
    double readMs = 0, redoMs = 0, replaceMs = 0;
    auto ms = [](std::chrono::steady_clock::time_point a) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
    };
    for (auto _ : state) {
        state.PauseTiming();
        writeUndoSnapshot(project, undoPath);
        state.ResumeTiming();
        snapshotContents snapshot, current;
        auto t = std::chrono::steady_clock::now();
        if (readUndoSnapshot(undoPath, &snapshot) != RUVO_OK) return state.SkipWithError("the read failed");
        readMs += ms(t);
        t = std::chrono::steady_clock::now();
        if (writeUndoSnapshot(project, redoPath) != RUVO_OK || readUndoSnapshot(redoPath, &current) != RUVO_OK)
            return state.SkipWithError("the redo step failed");
        redoMs += ms(t);
        t = std::chrono::steady_clock::now();
        if (replaceProjectWithSnapshot(project, &init, snapshot, undoPath, &current, nullptr) != RUVO_OK)
            return state.SkipWithError("the load failed");
        replaceMs += ms(t);
    }
    // Where an undo's time goes, per undo.
    const double n = double(state.iterations());
    state.counters["read_ms"] = readMs / n;
    state.counters["redo_write_ms"] = redoMs / n;
    state.counters["empty_load_ms"] = replaceMs / n;
    state.counters["elements"] = double(project->rootGroup->getChildCount());
    state.counters["peak_rss_MB"] = peakMemoryMb();
}

BENCHMARK(BM_UndoStep)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Undo)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
