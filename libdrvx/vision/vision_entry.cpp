/*
 * Keeps the host pointer that libdrvx passes in and returns the table of implementations, so
 * host() may be called only after drvx_vision_functions has run.
 */
#include "vision_entry.h"

namespace {
const drvxVisionHost *theHost = nullptr;
}

const drvxVisionHost &drvx_vision::host() { return *theHost; }

const drvxVisionFunctions *drvx_vision_functions(const drvxVisionHost *host) {
    using namespace drvx_vision;
    theHost = host;
    // Filled by position, so the order must follow the fields of drvxVisionFunctions; the leading
    // size is what loadVision compares before it uses any pointer.
    static const drvxVisionFunctions table = {sizeof(drvxVisionFunctions),
                                              genCorrection,
                                              findCorners,
                                              createCalibrator,
                                              startCalibrator,
                                              releaseCalibrator,
                                              genKeypoints,
                                              createRecogniser,
                                              startRecogniser,
                                              releaseRecogniser,
                                              findDots};
    return &table;
}
