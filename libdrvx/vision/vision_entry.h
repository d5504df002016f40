// The vision library's one entry point. The picture work (OpenCV and the
// dozen libraries it brings) lives in libdrvx_vision.so, which libdrvx loads
// the first time a caller needs it, so that a process that never looks at a
// picture never pays for loading OpenCV. libdrvx's drvx_calib_* and
// drvx_prcg_* functions forward through this table.
#pragma once

#include <cstdint>

#include "drvx/drvx_calib.h"
#include "drvx/drvx_prcg.h"

#define DRVX_VISION_LIBRARY "libdrvx_vision.so"
#define DRVX_VISION_ENTRY "drvx_vision_functions"

// What the vision library takes from libdrvx, handed over when it is
// loaded: it does not link libdrvx, so that libdrvx can be built with it as
// a dependency. Arrays it hands out come from libdrvx's own allocators, so
// that callers free them as any other array of libdrvx.
struct drvxVisionHost {
    drvx_point *(*geomRealloc)(drvx_point *mem, uint32_t count);
    prcgKeypoint *(*allocKeypoints)(uint32_t count);
    void (*matrixGetRotation)(const drvx_matrix *m, double *ax, double *ay, double *az);
};

// Grows only at its end; size lets libdrvx refuse an older library.
struct drvxVisionFunctions {
    uint32_t size;
    calibCorner *(*genCorrection)(const ruvoBinHead *picture, int32_t cornersX, int32_t cornersY, void *calibRecord,
                                  uint32_t *found);
    int (*findCorners)(const ruvoBinHead *picture, int32_t cornersX, int32_t cornersY, drvx_vector2d *corners,
                       uint32_t capacity, uint32_t *found);
    cameraCalibrator *(*createCalibrator)(const void *calibRecord);
    int (*startCalibrator)(cameraCalibrator *calibrator, ruvoBinHead *frame);
    void (*releaseCalibrator)(cameraCalibrator *calibrator);
    prcgKeypoint *(*genKeypoints)(const ruvoBinHead *image, int32_t *count, int32_t *flags, int32_t xMin, int32_t yMin,
                                  int32_t xMax, int32_t yMax);
    prcgRecogniser *(*createRecogniser)(const prcgKeypoint *keypoints, int32_t count, int32_t flags,
                                        const ruvoBinHead *templateImage, int32_t offsetX, int32_t offsetY);
    void (*startRecogniser)(prcgRecogniser *recogniser, const ruvoBinHead *frame, prcgResult *result);
    void (*releaseRecogniser)(prcgRecogniser *recogniser);
    drvx_point *(*findDots)(const ruvoBinHead *picture, uint32_t *count, ruvoBinHead *marked, double noiseRatio);
};

// Exported by libdrvx_vision.so: keeps host (which outlives it) and returns
// the table, never NULL.
DRVX_API const drvxVisionFunctions *drvx_vision_functions(const drvxVisionHost *host);

namespace drvx_vision {

// The host handed to drvx_vision_functions.
const drvxVisionHost &host();

// The implementations behind the table, with the contracts of the public
// functions of the same names in drvx_calib.h and drvx_prcg.h.
calibCorner *genCorrection(const ruvoBinHead *picture, int32_t cornersX, int32_t cornersY, void *calibRecord,
                           uint32_t *found);
int findCorners(const ruvoBinHead *picture, int32_t cornersX, int32_t cornersY, drvx_vector2d *corners,
                uint32_t capacity, uint32_t *found);
cameraCalibrator *createCalibrator(const void *calibRecord);
int startCalibrator(cameraCalibrator *calibrator, ruvoBinHead *frame);
void releaseCalibrator(cameraCalibrator *calibrator);
prcgKeypoint *genKeypoints(const ruvoBinHead *image, int32_t *count, int32_t *flags, int32_t xMin, int32_t yMin,
                           int32_t xMax, int32_t yMax);
prcgRecogniser *createRecogniser(const prcgKeypoint *keypoints, int32_t count, int32_t flags,
                                 const ruvoBinHead *templateImage, int32_t offsetX, int32_t offsetY);
void startRecogniser(prcgRecogniser *recogniser, const ruvoBinHead *frame, prcgResult *result);
void releaseRecogniser(prcgRecogniser *recogniser);
drvx_point *findDots(const ruvoBinHead *picture, uint32_t *count, ruvoBinHead *marked, double noiseRatio);

}  // namespace drvx_vision
