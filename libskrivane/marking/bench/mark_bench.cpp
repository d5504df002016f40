// How fast a project becomes vector blocks: a project of 1,000,000 points
// (1,000 elements of 50 short polylines, and one polyline of 500,000 points)
// is marked into a simulated scanner card that never answers busy and only
// counts the vector blocks it takes. Prints points per second, the peak
// memory of the process (peak_rss_MB), the peak while marking (mark_peak_MB,
// from a peak reset after the project was built) and what marking added to
// the memory the process held before it (mark_added_MB).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <wx/init.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "drvx/drvx_geom_array.h"
#include "marking/ExternalIOLib.h"
#include "marking/dataProcessing.h"
#include "model/elements/entityGroup.h"
#include "model/engine_init_data.h"
#include "model/projectData.h"

namespace {

constexpr int kElements = 1000;
constexpr int kStrokesPerElement = 50;
constexpr int kPointsPerStroke = 10;
constexpr int kLongStroke = 500000;
constexpr long long kTotalPoints = 1LL * kElements * kStrokesPerElement * kPointsPerStroke + kLongStroke;

void addElement(projectData *project, const std::vector<drvx_point> &points) {
    auto *e = new entityPrimary(nullptr, project, project->rootGroup);
    e->geometry = drvx_geom_realloc(nullptr, uint32_t(points.size()));
    std::memcpy(e->geometry, points.data(), points.size() * sizeof(drvx_point));
    e->pointCount = uint32_t(points.size());
    project->rootGroup->addChild(e, nullptr, false, false);
    e->updateOutput(true, false, false);
}

// Short zigzags spread over the field, one long spiral in its middle.
void buildProject(projectData *project) {
    std::vector<drvx_point> pts;
    for (int e = 0; e < kElements; ++e) {
        pts.clear();
        double ox = -45.0 + (e % 30) * 3.0, oy = -45.0 + (e / 30) * 2.7;
        for (int s = 0; s < kStrokesPerElement; ++s) {
            double sx = ox + (s % 10) * 0.28, sy = oy + (s / 10) * 0.5;
            for (int k = 0; k < kPointsPerStroke; ++k)
                pts.push_back(drvx_point{sx + k * 0.025, sy + (k & 1) * 0.2, 0.0,
                                         k + 1 == kPointsPerStroke ? DRVX_POINT_LAST : 0u});
        }
        addElement(project, pts);
    }
    pts.clear();
    for (int k = 0; k < kLongStroke; ++k) {
        double a = k * 0.002, r = 2.0 + k * 0.00008;
        pts.push_back(drvx_point{r * std::cos(a), r * std::sin(a), 0.0, k + 1 == kLongStroke ? DRVX_POINT_LAST : 0u});
    }
    addElement(project, pts);
}

long peakMemoryKb() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A line of /proc/self/status in kB ("VmHWM:", "VmRSS:"); -1 when missing.
long statusKb(const char *key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    return -1;
}

// The project is built once per process and marked by every run of the
// benchmark: building it anew for each run left the heap of the previous
// one behind it, and the process's peak grew by that, not by marking.
projectData *millionPointProject(engineInitData *init) {
    static projectData *project = [init] {
        projectData *p = allocProjectData();
        initProjectData(nullptr, p);
        resetProjectData(p, false, init);
        writeTextField(p->settings.scannerControllerName[0], SKRV_NAME_FIELD_BYTES, "sim_scanner");
        p->cardState[0] = DEVICE_PLUGIN_SCANNER;
        const char config[] = "quiet=1";
        p->deviceBlocks[DEVICE_BLOCK_SCANNER] = std::malloc(sizeof config - 1);
        std::memcpy(p->deviceBlocks[DEVICE_BLOCK_SCANNER], config, sizeof config - 1);
        p->deviceBlockSizes[DEVICE_BLOCK_SCANNER] = sizeof config - 1;
        buildProject(p);
        return p;
    }();
    return project;
}

void BM_MarkProject(benchmark::State &state) {
    unsetenv("SKRV_SIM_DIR");  // nothing goes to disk
    static wxInitializer wx;
    static bool loaded = false;
    if (!loaded) {
        loadDevicePluginsFrom(wxString::FromUTF8(SIM_PLUGIN_DIR), nullptr);
        loaded = true;
    }
    static engineInitData init;
    projectData *project = millionPointProject(&init);

    auto *engine = new dataProcessing(project, nullptr, &init);
    if (!engine->openDevices(nullptr, 0, wxT("Opening"), wxString(), wxString(), 0xFFFFFFFFu, &init)) {
        state.SkipWithError("the simulated scanner did not open");
        delete engine;
        return;
    }
    const long residentBefore = statusKb("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak from here on
    long long marked = 0;
    for (auto _ : state) {
        int r = engine->generateControlData(project->rootGroup, project, nullptr, true, -1, false, false, false, false,
                                            -1, false, false);
        if (r != RUVO_OK) {
            state.SkipWithError("the run failed");
            break;
        }
        marked += kTotalPoints;
    }
    pluginScannerProcessingData *head = engine->getHead(0);
    char text[32] = {};
    head->library->ruvo_get_config_value(head->instance, "quiet_points", text, sizeof text);
    state.counters["points"] = benchmark::Counter(double(marked), benchmark::Counter::kIsRate);
    state.counters["points_received"] = double(std::atoll(text));
    const long markPeak = statusKb("VmHWM:");
    state.counters["peak_rss_MB"] = double(peakMemoryKb()) / 1024.0;
    state.counters["mark_peak_MB"] = double(markPeak) / 1024.0;
    state.counters["mark_added_MB"] = double(markPeak - residentBefore) / 1024.0;
    engine->closeDevices(nullptr, true, false);
    delete engine;
}

BENCHMARK(BM_MarkProject)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
