// Cost of one camera frame with a calibrated camera and a taught fiducial:
// the frame is corrected (applyToImage) and the fiducial searched once.
// Arguments: width height frames [correct], the last one leaving out the
// search so that the correction can be timed alone. Prints ms per frame for each step; with 0
// frames it only sets up, which gives the set-up cost to subtract from an
// outside timing.
//
// The calibration board photo and the fiducial come from the test data:
// $SKRV_TEST_DATA when set, else the source tree's testdata folder, so the
// program runs from any working folder. It needs no display.
#include <wx/image.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "marking/vision/cameraCalibData.h"
#include "marking/vision/fiducialDef.h"
#include "markui/vision/tests/visionTestPictures.h"
#include "ruvo_util.h"

using namespace visiontest;
using clockType = std::chrono::steady_clock;

int main(int argc, char **argv) {
    // The photos are found wherever the program is started from.
    setenv("SKRV_TEST_DATA", SKRV_TEST_DATA_DIR, 0);
    wxInitializer wx;
    const int width = argc > 1 ? std::atoi(argv[1]) : 640;
    const int height = argc > 2 ? std::atoi(argv[2]) : 480;
    const int frames = argc > 3 ? std::atoi(argv[3]) : 50;
    const bool search = !(argc > 4 && std::string(argv[4]) == "correct");

    // Calibrated at the frame size, so no frame is scaled.
    const wxImage photo = loadPicture("opencv/left01.jpg");
    if (!photo.IsOk() || !loadPicture("opencv/box.png").IsOk()) {
        std::fprintf(stderr, "cannot read the test photos in %s (set SKRV_TEST_DATA)\n", dataPath("").c_str());
        return 1;
    }
    const wxImage board = photo.Scale(width, height, wxIMAGE_QUALITY_HIGH);
    Block boardBlock = rgbBlock(board);
    cameraCalibData calib;
    if (!calib.calibrate(boardBlock.get(), 9, 6)) {
        std::fprintf(stderr, "calibration failed\n");
        return 1;
    }
    fiducialDef def;
    def.setFlags(PRCG_MODE_PRECISE | PRCG_CORRECT_TRANSLATION | PRCG_CORRECT_ROTATION);
    const wxImage taught = fiducialScene(100, 80, 0, width, height);
    if (def.addKeypoints(taught, 95, 75, 430, 310) != 1) {
        std::fprintf(stderr, "teaching failed\n");
        return 1;
    }
    const wxImage scene = fiducialScene(112, 73, 2.0, width, height);
    double correctMs = 0, recogniseMs = 0;
    int found = 0;
    for (int i = 0; i < frames; ++i) {
        Block frame = rgbBlock(scene);
        const auto t0 = clockType::now();
        ruvoBinHead *corrected = calib.applyToImage(frame.get());
        const auto t1 = clockType::now();
        prcgResult result{};
        if (search) def.getResult(&result, frame.get());
        const auto t2 = clockType::now();
        if (result.status == 1) ++found;
        if (corrected && corrected != frame.get()) ruvo_util_release_bin_data(corrected);
        correctMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        recogniseMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    if (frames > 0)
        std::printf("%dx%d: applyToImage %.2f ms/frame, recognition %.2f ms/frame, found %d of %d\n", width, height,
                    correctMs / frames, recogniseMs / frames, found, frames);
    return 0;
}
