// How fast mesh files become a mesh with its normals: 1,000,000 triangles
// as binary STL, as binary PLY (a grid of shared vertices) and as ASCII STL,
// each read silently by its reader the way the dispatcher runs it (file
// read, lower-cased text, reader, normals), slicing excluded. The files are
// written when first needed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "elements/entitySliceGroup.h"
#include "import/bench/benchFiles.h"
#include "import/importDispatcher.h"
#include "import/importHelpers.h"
#include "import/mesh/mesh.h"
#include "model/elements/entityServices.h"
#include "model/projectData.h"
#include "ruvo_error.h"
#include "model/bench/benchProject.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t TRIANGLES = 1000000;
constexpr uint32_t GRID = 708;  // 707 x 707 squares of two triangles: just over 10^6

// SKRV_MESH_BENCH_DIR names a folder that keeps the files between runs
// (so that a timing of whole runs counts the import, not the writing);
// otherwise they go to a folder of this run, removed at its end. Made anew
// at every call: the cleaner runs when statics are already gone.
fs::path runDir() { return fs::temp_directory_path() / ("skrv_mesh_bench_" + std::to_string(getpid())); }
fs::path dir() {
    const char *keep = getenv("SKRV_MESH_BENCH_DIR");
    fs::path p = keep && *keep ? fs::path(keep) : runDir();
    fs::create_directories(p);
    return p;
}
struct cleanup {
    ~cleanup() {
        std::error_code ignored;
        fs::remove_all(runDir(), ignored);
    }
} removeFiles;

fs::path binarySTL() {
    const fs::path p = dir() / "grid.stl";
    if (fs::exists(p)) return p;
    importBench::writeBinarySTL(p.string(), TRIANGLES);
    return p;
}

fs::path asciiSTL() {
    const fs::path p = dir() / "grid_ascii.stl";
    if (fs::exists(p)) return p;
    FILE *f = fopen(p.c_str(), "wb");
    fputs("solid grid\n", f);
    for (uint32_t i = 0; i < TRIANGLES; ++i) {
        fputs(" facet normal 0 0 1\n  outer loop\n", f);
        for (int k = 0; k < 3; ++k) {
            float v[3];
            importBench::stlCorner(i, k, v);
            fprintf(f, "   vertex %g %g %g\n", v[0], v[1], v[2]);
        }
        fputs("  endloop\n endfacet\n", f);
    }
    fputs("endsolid grid\n", f);
    fclose(f);
    return p;
}

fs::path binaryPLY() {
    const fs::path p = dir() / "grid.ply";
    if (fs::exists(p)) return p;
    FILE *f = fopen(p.c_str(), "wb");
    const uint32_t vertices = GRID * GRID, faces = 2 * (GRID - 1) * (GRID - 1);
    fprintf(f,
            "ply\nformat binary_little_endian 1.0\nelement vertex %u\nproperty float x\nproperty float y\n"
            "property float z\nelement face %u\nproperty list uchar int vertex_indices\nend_header\n",
            vertices, faces);
    for (uint32_t y = 0; y < GRID; ++y)
        for (uint32_t x = 0; x < GRID; ++x) {
            const float v[3] = {float(x), float(y), float((x * 7 + y) % 13) * 0.25f};
            fwrite(v, 4, 3, f);
        }
    for (uint32_t y = 0; y + 1 < GRID; ++y)
        for (uint32_t x = 0; x + 1 < GRID; ++x) {
            const int32_t a = int32_t(y * GRID + x), b = a + 1, c = a + int32_t(GRID), d = c + 1;
            const int32_t t[2][3] = {{a, b, d}, {a, d, c}};
            for (const auto &tri : t) {
                const uint8_t n = 3;
                fwrite(&n, 1, 1, f);
                fwrite(tri, 4, 3, f);
            }
        }
    fclose(f);
    return p;
}

void readMesh(benchmark::State &state, importFormat format, const fs::path &path) {
    uint64_t triangles = 0;
    for (auto _ : state) {
        importRequest r;
        r.ctx.project = benchProject();
        r.ctx.silent = true;
        r.ctx.name = "bench";
        r.path = wxString::FromUTF8(path.c_str());
        int code = 0;
        r.text = r.ownedText = readFileLowerCase(r.path, &r.size, &code);
        importElementList list;
        appendPenElement(list, -1, benchProject(), nullptr);
        code = getImportFormat(format).read(r, list);
        free(r.ownedText);
        if (code != RUVO_OK) {
            state.SkipWithError("import failed");
            break;
        }
        auto *group = dynamic_cast<entitySliceGroup *>(list.first());
        const entityBase *mesh = group ? group->meshList()->children.back() : nullptr;
        triangles = mesh ? mesh->pointCount / 4 : 0;
        if (!mesh || static_cast<const entityPrimary *>(mesh)->meshCount != triangles) {
            state.SkipWithError("normals missing");
            break;
        }
    }
    state.counters["triangles"] = double(triangles);
    state.counters["MB"] = double(fs::file_size(path)) / 1e6;
}

void BM_BinarySTL(benchmark::State &state) { readMesh(state, IMPORT_FORMAT_STL, binarySTL()); }
void BM_BinaryPLY(benchmark::State &state) { readMesh(state, IMPORT_FORMAT_PLY, binaryPLY()); }
void BM_AsciiSTL(benchmark::State &state) { readMesh(state, IMPORT_FORMAT_STL, asciiSTL()); }

BENCHMARK(BM_BinarySTL)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BinaryPLY)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AsciiSTL)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
