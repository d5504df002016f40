// Parts per second of the mark dialog's loop with "Mark repeatedly": a
// small job (a 10 mm square) marked into a quiet simulated scanner head, in
// normal mode (one complete run per part) and in fast repeat (passes queued
// into one prepared run). Fast repeat must never be slower.
#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <cstdlib>
#include <cstring>

#include "drvx/drvx_geom_array.h"
#include "marking/ExternalIOLib.h"
#include "marking/dataProcessing.h"
#include "markui/mark/markLoops.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "ruvo_device.h"
#include "model/engine_init_data.h"

namespace {

constexpr int kParts = 40;

void BM_MarkRepeatedly(benchmark::State &state) {
    const bool fast = state.range(0) != 0;
    unsetenv("SKRV_SIM_DIR");  // nothing goes to disk
    static wxInitializer wx;
    static bool loaded = false;
    if (!loaded) {
        loadDevicePluginsFrom(wxString::FromUTF8(SIM_PLUGIN_DIR), nullptr);
        loaded = true;
    }
    engineInitData init;
    projectData *project = allocProjectData();
    initProjectData(nullptr, project);
    resetProjectData(project, false, &init);
    writeTextField(project->settings.scannerControllerName[0], SKRV_NAME_FIELD_BYTES, "sim_scanner");
    project->cardState[0] = DEVICE_PLUGIN_SCANNER;
    const uint32_t caps = RUVO_SCANNER_CAP_FAST_REPEAT | RUVO_SCANNER_CAP_HALT;
    std::memcpy(&project->cardInfo[0][RUVO_SCANNER_INFO_CAPS], &caps, 4);
    const char config[] = "quiet=1;busyms=1";
    project->deviceBlocks[DEVICE_BLOCK_SCANNER] = std::malloc(sizeof config - 1);
    std::memcpy(project->deviceBlocks[DEVICE_BLOCK_SCANNER], config, sizeof config - 1);
    project->deviceBlockSizes[DEVICE_BLOCK_SCANNER] = sizeof config - 1;
    auto *e = new entityPrimary(nullptr, project, project->rootGroup);
    e->geometry = drvx_geom_realloc(nullptr, 5);
    const double xy[5][2] = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}, {-5, -5}};
    for (uint32_t i = 0; i < 5; ++i) e->geometry[i] = drvx_point{xy[i][0], xy[i][1], 0.0, i == 4 ? DRVX_POINT_LAST : 0u};
    e->pointCount = 5;
    project->rootGroup->addChild(e, nullptr, false, false);
    e->updateOutput(true, false, false);

    auto *engine = new dataProcessing(project, nullptr, &init);
    if (!engine->openDevices(nullptr, 0, wxT("Opening"), wxString(), wxString(), 0xFFFFFFFFu, &init)) {
        state.SkipWithError("the simulated scanner did not open");
        delete engine;
        return;
    }
    markLoopRunner loop(project, &init, false);
    loop.options.markRepeatedly = true;
    loop.options.fastRepeat = fast;
    loop.options.partsLimit = kParts;
    project->settings.partsCounterLimit = kParts;  // a target: the loop ends there
    long long parts = 0;
    for (auto _ : state) {
        project->machine.partsCounter = 0;
        engine->clearStopFlag();
        loop.markLoop();
        parts += project->machine.partsCounter;
    }
    state.counters["parts_per_s"] = benchmark::Counter(double(parts), benchmark::Counter::kIsRate);
    engine->closeDevices(nullptr, true, false);
    delete engine;
    releaseProjectData(project);
    freeProjectData(project);
}

BENCHMARK(BM_MarkRepeatedly)->Arg(0)->Arg(1)->ArgNames({"fast"})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
