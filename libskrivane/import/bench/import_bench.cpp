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
    const fs::path path = benchFile("_skrivane_bench_1m.xyz", [](std::ofstream &out) {
        char row[64];
        for (int i = 0; i < 1000000; ++i) {
            const int n =
                snprintf(row, sizeof row, "%.3f %.3f %.3f\n", (i % 1000) * 0.05, (i / 1000) * 0.05, (i % 7) * 0.125);
            out.write(row, n);
        }
    });
    importOptions().csvFormat = 5;
    importOptions().csvSeparator = ' ';
    importOptions().csvScale = 1.0;
    importOnce(state, path);
}

void BM_ImportHPGL(benchmark::State &state) {
    const fs::path path = benchFile("_skrivane_bench_1m.plt", [](std::ofstream &out) {
        out << "IN;SP1;";
        char pair[32];
        for (int i = 0; i < 1000000; ++i) {
            if (i % 10 == 0) out << (i ? ";\nPU" : "PU") << (i % 4000) << ',' << (i / 400) << ";PD";
            const int n = snprintf(pair, sizeof pair, "%s%d,%d", i % 10 ? "," : "", i % 4000, (i / 400) + i % 3);
            out.write(pair, n);
        }
        out << ";PU;\n";
    });
    importOnce(state, path);
}

void BM_ImportGerber(benchmark::State &state) {
    const fs::path path = benchFile("_skrivane_bench_20m.gbr", [](std::ofstream &out) {
        out << "%FSLAX36Y36*%\n%MOMM*%\n"
               "%AMTHERMAL*7,0,0,$1,$1x0.6,$1/5,45*%\n"
               "%AMBOX*21,1,$1,$2,0,0,$3*1,0,$2/2,0,0*%\n"
               "%ADD10C,0.2*%\n%ADD11THERMAL,1.5*%\n%ADD12BOX,2X1X30*%\nG75*\n";
        char cmd[256];
        int flashes = 0;
        for (int i = 0; i < 1000000; ++i) {
            const int x = (i % 1000) * 150000, y = (i / 1000) * 150000;
            if (i % 1000 == 0) {
                // A region with an arc, then the tracks of the next row.
                const int n =
                    snprintf(cmd, sizeof cmd,
                             "G36*\nX%dY%dD02*\nG01X%dY%dD01*\nG03X%dY%dI-%dJ0D01*\nG01X%dY%dD01*\nG37*\nD10*\n", x, y,
                             x + 2000000, y, x, y, 1000000, x, y);
                out.write(cmd, n);
            }
            const int n = snprintf(cmd, sizeof cmd, "X%dY%dD01*\n", x + 100000, y + (i % 3) * 1000);
            out.write(cmd, n);
            if (i % 10 == 5 && flashes < 100000) {
                const int m = snprintf(cmd, sizeof cmd, "D%d*\nX%dY%dD03*\nD10*\n", 11 + flashes % 2, x, y + 50000);
                out.write(cmd, m);
                ++flashes;
            }
        }
        out << "M02*\n";
    });
    importOnce(state, path);
}

// 1,000,000 path segments (lines, cubics, arcs) in paths of 100 segments,
// eight stroke colours, imported silently with colour separation.
void BM_ImportSVG(benchmark::State &state) {
    const fs::path path = benchFile("_skrivane_bench_1m.svg", [](std::ofstream &out) {
        static const char *const colours[] = {"#FF0000", "#00FF00", "#0000FF", "black",
                                              "#FFAA00", "teal",    "rgb(10,20,30)", "#123456"};
        out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400mm\" height=\"400mm\" "
               "viewBox=\"0 0 4000 4000\">\n";
        char seg[128];
        for (int p = 0; p < 10000; ++p) {
            out << "<path stroke=\"" << colours[p % 8] << "\" fill=\"none\" d=\"M" << (p % 100) * 40 << ','
                << (p / 100) * 40;
            for (int i = 0; i < 100; ++i) {
                const double x = (p % 100) * 40 + i * 0.4, y = (p / 100) * 40 + (i % 5);
                int n;
                if (i % 3 == 0)
                    n = snprintf(seg, sizeof seg, " L%.4f,%.4f", x, y);
                else if (i % 3 == 1)
                    n = snprintf(seg, sizeof seg, " C%.4f,%.4f %.4f,%.4f %.4f,%.4f", x, y + 1.5, x + 0.2, y - 1.5,
                                 x + 0.4, y);
                else
                    n = snprintf(seg, sizeof seg, " A%.4f,%.4f 0 0,1 %.4f,%.4f", 0.3, 0.3, x + 0.4, y + 0.1);
                out.write(seg, n);
            }
            out << "\"/>\n";
        }
        out << "</svg>\n";
    });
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
