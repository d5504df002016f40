// Round resizing through drvx_clip2_*: a finely divided circle grown by the
// distances of the hatch plug-in's rounded rings, and a plate with 20,000
// small holes that a resize shrinks or closes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "drvx/drvx_clip2.h"
#include "drvx/drvx_geom_array.h"

namespace {

using Pts = std::vector<drvx_point>;

Pts circle(double cx, double cy, double r, int n) {
    Pts out;
    for (int i = 0; i < n; ++i) {
        double a = 2 * M_PI * i / n;
        out.push_back({cx + r * std::cos(a), cy + r * std::sin(a), 0, i + 1 == n ? DRVX_POINT_LAST : 0u});
    }
    return out;
}

// A 100 x 50 mm plate with 200 x 100 square holes of 0.2 mm at a 0.5 mm pitch.
Pts plateWithHoles() {
    Pts out = {{-1, -1, 0, 0}, {101, -1, 0, 0}, {101, 51, 0, 0}, {-1, 51, 0, DRVX_POINT_LAST}};
    for (int i = 0; i < 200; ++i)
        for (int j = 0; j < 100; ++j) {
            double x = i * 0.5, y = j * 0.5;
            Pts hole = {{x, y, 0, 0}, {x + 0.2, y, 0, 0}, {x + 0.2, y + 0.2, 0, 0}, {x, y + 0.2, 0, DRVX_POINT_LAST}};
            out.insert(out.end(), hole.begin(), hole.end());
        }
    return out;
}

uint32_t roundResize(const Pts &pts, double distance) {
    drvx_clip2 *h = drvx_clip2_create(pts.data(), uint32_t(pts.size()));
    drvx_clip2_outline(h, DRVX_OUTLINE_ROUND, distance);
    uint32_t n = 0;
    int err = 0;
    drvx_geom_release(drvx_clip2_get_result(h, &n, &err));
    drvx_clip2_release(h);
    return n;
}

// The seven rings of 1 to 7 mm around a circle of 10 mm radius.
void circleRings(benchmark::State &state) {
    const Pts c = circle(0, 0, 10, int(state.range(0)));
    uint32_t points = 0;
    for (auto _ : state) {
        points = 0;
        for (int d = 1; d <= 7; ++d) points += roundResize(c, d);
    }
    state.counters["points"] = points;
}

void plateHoles(benchmark::State &state) {
    static const Pts plate = plateWithHoles();
    const double distance = double(state.range(0)) / 1000;  // µm to mm
    uint32_t points = 0;
    for (auto _ : state) points = roundResize(plate, distance);
    state.counters["points"] = points;
}

}  // namespace

BENCHMARK(circleRings)->Arg(360)->Arg(3600)->Unit(benchmark::kMillisecond)->UseRealTime();
// Holes shrunk to 0.1 mm, and closed.
BENCHMARK(plateHoles)->Arg(50)->Arg(150)->Unit(benchmark::kMillisecond)->UseRealTime();
