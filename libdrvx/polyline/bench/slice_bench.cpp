// Slicing a finely tessellated sphere of about a million triangles at a
// thousand heights, as the slicer of 3-D mesh elements does.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <random>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_join.h"
#include "drvx/drvx_geom_reduce.h"
#include "drvx/drvx_geom_slice.h"
#include "mesh_fixtures.h"

namespace {

constexpr double kRadius = 50.0;

const std::vector<drvx_point> &bigSphere() {
    // 2 x 1000 x 500 = 1,000,000 triangles.
    static const std::vector<drvx_point> mesh = fixtures::sphere(kRadius, 501, 1000);
    return mesh;
}

// The same sphere with its triangles in random order, as meshes from files
// often come: touching segments of a layer are then rarely neighbours.
const std::vector<drvx_point> &shuffledSphere() {
    static const std::vector<drvx_point> mesh = [] {
        const auto &ordered = bigSphere();
        std::vector<uint32_t> order(ordered.size() / 4);
        for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(42));
        std::vector<drvx_point> m;
        m.reserve(ordered.size());
        for (uint32_t t : order) m.insert(m.end(), ordered.begin() + 4 * t, ordered.begin() + 4 * t + 4);
        return m;
    }();
    return mesh;
}

std::vector<double> heights(int layers) {
    std::vector<double> h(layers);
    for (int i = 0; i < layers; ++i) h[i] = -kRadius + 2 * kRadius * (i + 0.5) / layers;
    return h;
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

struct Totals {
    uint64_t points = 0;
};

int sink(void *user, uint32_t, drvx_point *segments, uint32_t count) {
    static_cast<Totals *>(user)->points += count;
    drvx_geom_release(segments);
    return RUVO_OK;
}

void report(benchmark::State &state, double triangles, int layers, uint64_t points) {
    const double tri = triangles * double(state.iterations());
    state.counters["triangles"] = triangles;
    state.counters["layers"] = layers;
    state.counters["points_per_layer"] = double(points) / layers / double(state.iterations());
    state.counters["triangles_per_s"] = benchmark::Counter(tri, benchmark::Counter::kIsRate);
    state.counters["triangle_layers_per_s"] = benchmark::Counter(tri * layers, benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peakMegabytes();
}

// The sweep over all layers at once.
void BM_SliceLayers(benchmark::State &state) {
    const auto &mesh = bigSphere();
    const int layers = int(state.range(0));
    const auto h = heights(layers);
    Totals totals;
    for (auto _ : state) {
        int rc =
            drvx_geom_slice_layers(mesh.data(), uint32_t(mesh.size()), h.data(), uint32_t(layers), true, sink, &totals);
        if (rc != RUVO_OK) state.SkipWithError("slice failed");
    }
    report(state, double(mesh.size() / 4), layers, totals.points);
}

// What the mesh slicer does with each layer: the sweep, then reducing and
// closing the segments of every layer into outlines.
int outline(void *user, uint32_t, drvx_point *segments, uint32_t count) {
    segments = drvx_geom_reduce_2d(segments, &count, 0.0001);
    int err = RUVO_OK;
    segments = drvx_geom_close_polygons_2d(segments, count, &count, 0.001, &err, true);
    static_cast<Totals *>(user)->points += count;
    drvx_geom_release(segments);
    return err;
}

void BM_SliceAndCloseLayers(benchmark::State &state) {
    const auto &mesh = state.range(1) ? shuffledSphere() : bigSphere();
    const int layers = int(state.range(0));
    const auto h = heights(layers);
    Totals totals;
    for (auto _ : state) {
        int rc = drvx_geom_slice_layers(mesh.data(), uint32_t(mesh.size()), h.data(), uint32_t(layers), true, outline,
                                        &totals);
        if (rc != RUVO_OK) state.SkipWithError("slice failed");
    }
    report(state, double(mesh.size() / 4), layers, totals.points);
}

// One drvx_geom_slice call per layer, for comparison.
void BM_SlicePerLayer(benchmark::State &state) {
    const auto &mesh = bigSphere();
    const int layers = int(state.range(0));
    const auto h = heights(layers);
    Totals totals;
    for (auto _ : state) {
        for (double z : h) {
            uint32_t n = 0;
            drvx_point *seg = drvx_geom_slice(mesh.data(), uint32_t(mesh.size()), z, true, &n);
            totals.points += n;
            drvx_geom_release(seg);
        }
    }
    report(state, double(mesh.size() / 4), layers, totals.points);
}

}  // namespace

BENCHMARK(BM_SliceLayers)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SliceAndCloseLayers)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->ArgNames({"layers", "shuffled"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SlicePerLayer)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
