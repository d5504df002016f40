// How fast the text readers bring a large file into the project: a
// 1,000,000-row XYZ point file, a 1,000,000-pair HPGL file, a 20 MB
// Gerber file (1,000,000 draws, 100,000 flashes of macro apertures, regions
// with arcs), a generated SVG drawing and a DXF drawing written by ezdxf,
// each imported
// silently through the dispatcher (file read, content and suffix tests,
// reader, element placed under the root group). Reports megabytes per
// second of file, the peak memory of the process, what it held when the
// first import began (libraries, project) and the import's own peak above
// that, the peaks also as multiples of the file size; the DXF drawing is
// also read and walked by ezdxf in a child process, as a yardstick.
//
// The DXF drawing comes from SKRV_BENCH_DXF when that names a file (make it
// once with dxf_bench_drawing.py: it takes ezdxf about a minute), else it is
// written here by that script.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "import/bench/benchFiles.h"
#include "import/importDispatcher.h"
#include "import/importTypes.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityServices.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "model/bench/benchProject.h"

namespace fs = std::filesystem;

namespace {

// The generated files go when the program ends: they are large and cheap to make again.
struct generatedFiles {
    std::vector<fs::path> paths;
    ~generatedFiles() {
        std::error_code ignored;
        for (const fs::path &p : paths) fs::remove(p, ignored);
    }
} generated;

fs::path benchFile(const char *name, const std::function<void(std::ofstream &)> &fill) {
    const fs::path path = fs::temp_directory_path() / (std::to_string(getpid()) + name);
    if (!fs::exists(path)) {
        generated.paths.push_back(path);
        std::ofstream out(path, std::ios::trunc);
        fill(out);
    }
    return path;
}

// Resident memory now, in MiB: before an import it is what the process
// holds already (libraries, project), so that the peak shows the import's own share.
double residentMemoryMb() {
    long pages = 0, resident = 0;
    if (FILE *f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void importOnce(benchmark::State &state, const fs::path &path) {
    const double startMb = residentMemoryMb();
    const wxString name = wxString::FromUTF8(path.c_str());
    const int64_t bytes = int64_t(fs::file_size(path));
    for (auto _ : state) {
        int code = 0;
        entityBase *e =
            importFile("bench", name, benchProject(), false, true, false, nullptr, true, &code, nullptr, nullptr);
        if (code != RUVO_OK || !e) {
            state.SkipWithError("import failed");
            break;
        }
        state.PauseTiming();
        benchProject()->rootGroup->removeChild(e, true, false);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    const double peakMb = peakMemoryMb();
    const double fileMb = double(bytes) / (1024.0 * 1024.0);
    state.counters["peak_MB"] = peakMb;
    state.counters["start_MB"] = startMb;
    // The import's own share, and both as multiples of the file.
    state.counters["import_MB"] = peakMb - startMb;
    state.counters["peak_x_file"] = peakMb / fileMb;
    state.counters["import_x_file"] = (peakMb - startMb) / fileMb;
}

void BM_ImportXYZ(benchmark::State &state) {
    const fs::path path = benchFile("_skrivane_bench_1m.xyz", importBench::writeXYZ);
    importOptions().csvFormat = 5;
    importOptions().csvSeparator = ' ';
    importOptions().csvScale = 1.0;
    importOnce(state, path);
}

void BM_ImportHPGL(benchmark::State &state) {
    const fs::path path = benchFile("_skrivane_bench_1m.plt", importBench::writeHPGL);
    importOnce(state, path);
}

void BM_ImportGerber(benchmark::State &state) {
    const fs::path path = benchFile("_skrivane_bench_20m.gbr", importBench::writeGerber);
    importOnce(state, path);
}

// 1,000,000 path segments (lines, cubics, arcs) in paths of 100 segments,
// eight stroke colours, imported silently with colour separation.
void BM_ImportSVG(benchmark::State &state) {
    const fs::path path = benchFile("_skrivane_bench_1m.svg", [](std::ofstream &out) { importBench::writeSVG(out); });
    importOnce(state, path);
}

const char *const DEBIAN_PYTHON = "/usr/bin/python3";

// The DXF drawing: the file SKRV_BENCH_DXF names, or one written by the
// script beside this source; empty when neither is there.
fs::path dxfDrawing() {
    static const fs::path path = [] {
        if (const char *given = getenv("SKRV_BENCH_DXF"); given && fs::exists(given)) return fs::path(given);
        const fs::path made = fs::temp_directory_path() / (std::to_string(getpid()) + "_skrivane_bench.dxf");
        const std::string command = std::string(DEBIAN_PYTHON) + " '" + std::string(SKRV_IMPORT_BENCH_DIR) + "/dxf_bench_drawing.py' '" +
                                    made.string() + "'";
        generated.paths.push_back(made);
        if (system(command.c_str()) != 0 || !fs::exists(made)) return fs::path();
        return made;
    }();
    return path;
}

void BM_ImportDXF(benchmark::State &state) {
    const fs::path path = dxfDrawing();
    if (path.empty()) {
        state.SkipWithError("no drawing: python3-ezdxf missing?");
        return;
    }
    importOnce(state, path);
}

// ezdxf reads the same drawing and walks its model space, inserts exploded.
void BM_EzdxfWalkDXF(benchmark::State &state) {
    const fs::path path = dxfDrawing();
    if (path.empty()) {
        state.SkipWithError("no drawing: python3-ezdxf missing?");
        return;
    }
    const std::string command = std::string(DEBIAN_PYTHON) + " '" + std::string(SKRV_IMPORT_BENCH_DIR) + "/dxf_bench_walk.py' '" +
                                path.string() + "' > /dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (system(command.c_str()) != 0) {
            state.SkipWithError("ezdxf failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(fs::file_size(path)));
}

}  // namespace

BENCHMARK(BM_ImportDXF)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EzdxfWalkDXF)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ImportGerber)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ImportSVG)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ImportXYZ)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ImportHPGL)->Unit(benchmark::kMillisecond)->MinTime(2.0);
