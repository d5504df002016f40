// One camera capture cycle as the capture thread and the top view run it:
// the frame fetched from the simulated video device, handed to the live
// image, the image rendered and scaled to a 960 x 720 view. The frame
// interval is at least 40 ms, so one cycle must stay well below that.
#include <benchmark/benchmark.h>
#include <wx/image.h>
#include <wx/init.h>

#include <memory>
#include <string>

#include "elements/entityLiveImage.h"
#include "marking/ExternalIOLib.h"
#include "model/projectData.h"

namespace {

void captureCycle(benchmark::State &state) {
    static wxInitializer wx;
    projectData *project = allocProjectData();
    initProjectData(nullptr, project);
    ExternalIOLib lib(wxString(SIM_PLUGIN_DIR) + "/sim_video.so", 0, nullptr);
    if (!lib.isLoaded()) {
        state.SkipWithError("no simulated video device");
        return;
    }
    void *instance = lib.ruvo_create_instance2(0);
    const std::string size = "frame=" + std::to_string(state.range(0)) + "," + std::to_string(state.range(1));
    lib.ruvo_set_config_data(instance, "sim_command", size.c_str());
    lib.ruvo_init(instance);
    auto live = std::make_unique<entityLiveImage>(nullptr, project, nullptr);
    const double area = state.range(2) / 10.0;
    for (auto _ : state) {
        ruvoBinHead *frame = nullptr;
        if (lib.ruvo_get_bin_value(instance, 0, &frame) != RUVO_OK) {
            state.SkipWithError("no frame");
            break;
        }
        live->lock();
        live->setFrame(frame, -20.0, 15.0, 40.0, area);
        live->refreshOutput(true, false);
        lib.ruvo_release_bin_data(instance, 0);
        live->clearRendering();
        live->unlock();
        // What the view's paint does with the new frame.
        live->lock();
        live->updateRendering(false, true);
        std::shared_ptr<const wxImage> rendered = live->getRenderedImage();
        const wxImage shown = rendered ? rendered->Scale(960, 720, wxIMAGE_QUALITY_NORMAL) : wxImage();
        live->unlock();
        benchmark::DoNotOptimize(shown.GetData());
    }
    live.reset();
    lib.ruvo_exit(instance);
    lib.ruvo_delete_instance(instance);
    releaseProjectData(project);
    freeProjectData(project);
}
// Frame width, height, and the height of the camera's area for a 40 mm wide
// area (tenths of a mm): the frame's own aspect, and a 4:3 area for a 16:9
// frame, whose picture the rendering must resample on every frame.
BENCHMARK(captureCycle)
    ->Args({640, 480, 300})
    ->Args({1920, 1080, 225})
    ->Args({1920, 1080, 300})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
