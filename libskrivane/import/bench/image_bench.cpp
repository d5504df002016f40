// How fast pictures become marking data, on one core: error diffusion of a
// 4,000 x 4,000 grey picture (megapixels per second), a 10,000 x 10,000-
// pixel scanner bitmap rendered with its corrections and diffusion, and a
// 4,000 x 4,000 picture imported as a point cloud of three brightness layers.
#include <benchmark/benchmark.h>

#include <cstring>

#include "elements/entityScannerBitmap.h"
#include "elements/imageRoutines.h"
#include "import/importHelpers.h"
#include "import/raster/rasterImport.h"
#include "model/elements/entityGroup.h"
#include "model/elements/entityServices.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/bench/benchProject.h"

namespace {

// A diagonal grey ramp: every grey level, no flat areas.
wxImage ramp(int w, int h) {
    wxImage image(w, h, false);
    unsigned char *d = image.GetData();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memset(d + (size_t(y) * w + x) * 3, (x + y) & 0xFF, 3);
    return image;
}

void FloydSteinberg4000(benchmark::State &state) {
    const wxImage source = ramp(4000, 4000);
    for (auto _ : state) {
        state.PauseTiming();
        wxImage work = source.Copy();
        state.ResumeTiming();
        wxImage result = ditherFloydSteinberg(work, 0);
        benchmark::DoNotOptimize(result.GetData());
    }
    state.counters["Mpx/s"] = benchmark::Counter(16.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(FloydSteinberg4000)->Unit(benchmark::kMillisecond)->UseRealTime();

void ScannerBitmap10000(benchmark::State &state) {
    projectData *p = benchProject();
    (*p->penLists[0])[0]->spotSize = 1000;  // 10 px/mm: 1000 x 1000 mm at the picture's own pitch
    for (auto _ : state) {
        state.PauseTiming();
        auto *e = new entityScannerBitmap(nullptr, p, p->rootGroup);
        e->record.pens[0] = 0;
        e->pixelsPerMm = 10.0;
        e->brightness = 10;
        e->contrast = 5;
        e->imageFlags = ENTITY_IMAGE_MODE_FLOYD_STEINBERG;
        e->setImage(new wxImage(ramp(10000, 10000)), false);
        state.ResumeTiming();
        if (e->updateRendering(false, true) != 1) state.SkipWithError("rendering failed");
        state.PauseTiming();
        delete e;
        state.ResumeTiming();
    }
}
BENCHMARK(ScannerBitmap10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void PointCloud4000ThreeLayers(benchmark::State &state) {
    projectData *p = benchProject();
    (*p->penLists[0])[0]->spotSize = 1000;
    imageImportSettings &s = currentImageImportSettings();
    s.flags = IMAGE_IMPORT_AS_POINT_CLOUD;
    s.penIndex = 0;
    s.cloudWidth = s.cloudHeight = 400.0;  // 4000 x 4000 dots at 0.1 mm
    s.layerCount = 3;
    const wxImage source = ramp(4000, 4000);
    importContext ctx;
    ctx.project = p;
    ctx.silent = true;
    for (auto _ : state) {
        state.PauseTiming();
        wxImage picture = source.Copy();
        importElementList list;
        appendPenElement(list, -1, p, nullptr);
        state.ResumeTiming();
        if (importImage(ctx, picture, list) != 1) state.SkipWithError("import failed");
        state.PauseTiming();
        list.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(PointCloud4000ThreeLayers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
