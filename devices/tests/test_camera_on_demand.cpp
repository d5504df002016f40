// The camera plug-in's OpenCV part is mapped only once a camera is used: a
// plain host (the engine loaded with dlopen, nothing else of it linked)
// starts the engine with the build's default settings, which name the
// OpenCV camera for manual activation, marks into the simulated scanner, and
// the process holds the camera plug-in but none of OpenCV's video and
// picture readers, nor libdrvx's vision library and OpenCV's core; started
// again without a menu bar, the engine opens the camera at once and only
// then are the readers mapped. The process must be fresh
// for this, so the test is a program of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cHostSupport.h"
#include "skrvtest/mapped.h"
#include "skrvtest/msgbox.h"
#include "skrvtest/paths.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using skrvtest::mapped;

// Machine settings of an earlier start, without the smart interface.
void writeMachineSettings(const fs::path &home) {
    std::vector<uint8_t> image(20672, 0);
    const int32_t flags = 0x1;
    std::memcpy(&image[712], &flags, 4);
    std::ofstream(home / ".skrvui", std::ios::binary)
        .write(reinterpret_cast<const char *>(image.data()), std::streamsize(image.size()));
}

TEST(CameraOnDemandTest, OpenCvReadersAreMappedOnlyOnceTheCameraIsUsed) {
    chost::engineLib lib;
    std::string why;
    ASSERT_TRUE(lib.load(SKRIVANE_LIBRARY, &why)) << why;
    ASSERT_TRUE(lib.init && lib.exit && lib.create && lib.uiCmd && lib.finished);
    fs::path home, sim;
    chost::freshFolders(fs::path(skrvtest::outDir("camera_on_demand")), &home, &sim);
    writeMachineSettings(home);
    skrvtest::MessageBoxRecorder boxes;

    // With a menu bar (and without the safety warning) the default
    // settings' camera waits for Start Video.
    int count = 0;
    ASSERT_EQ(lib.init(&count, "InitShowUI", 0x80010, "InitPostDefault", 1, NULL), 1);
    unsigned rect = 0;
    ASSERT_EQ(lib.create(&rect, "PriRectangle", 0, "X", -10000, "Y", -5000, "X", 10000, "Y", 5000, NULL), 1);
    ASSERT_EQ(lib.uiCmd(3016), 1);
    ASSERT_TRUE(chost::waitFor([&] { return lib.finished() == 1; }, 30s)) << int(lib.finished());
    EXPECT_FALSE(chost::simLogLines(sim, "scanner", "block").empty());
    // Every device plug-in was loaded, the camera's too, but not its readers.
    EXPECT_TRUE(mapped("sim_scanner.so"));
    EXPECT_TRUE(mapped("video_opencv.so"));
    for (const char *reader : {"video_opencv_capture.so", "libopencv_videoio", "libopencv_imgcodecs", "libgdal"})
        EXPECT_FALSE(mapped(reader)) << reader;
    // Nor the engine's own picture code: libdrvx loads it on first use.
    for (const char *vision : {"libdrvx_vision", "libopencv_core", "libopencv_imgproc", "libopencv_calib3d"})
        EXPECT_FALSE(mapped(vision)) << vision;
    lib.exit();

    // Without a menu bar the camera starts with the engine. The loader maps
    // the capture part before the libraries it needs, so both are waited for.
    ASSERT_EQ(lib.init(&count, "InitShowUI", 0, "InitPostDefault", 1, NULL), 1);
    EXPECT_TRUE(chost::waitFor(
        [] { return mapped("video_opencv_capture.so") && mapped("libopencv_videoio"); }, 30s))
        << "capture part " << mapped("video_opencv_capture.so") << ", videoio " << mapped("libopencv_videoio");
    lib.exit();
}

}  // namespace
