// The public vision functions of libdrvx. The ones that look at pictures
// load libdrvx_vision.so (and with it OpenCV) on their first call, from the
// folder libdrvx itself was loaded from; the library stays loaded for the
// rest of the process. Without it they fail as they would on an unusable
// picture. Array releases and the grid arithmetic need no picture code and
// stay here.
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "drvx/drvx_calib.h"
#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_matrix.h"
#include "drvx/drvx_prcg.h"
#include "vision_entry.h"

namespace {

// Filled by position in the field order of drvxVisionHost. The vision library keeps the pointer it
// is given, so this has to be an object of static lifetime, not a local of loadVision.
const drvxVisionHost kHost = {drvx_geom_realloc, drvx_prcg_alloc_keypoints, drvx_matrix_get_rotation};

// Builds the path from the address of this very function: dladdr names the shared object that
// contains it, and the part up to the last slash is reused. With "/a/b/libdrvx.so" the slash is at
// index 4, so the first 5 characters "/a/b/" are kept and the library name is appended. Without a
// slash the bare name stays, and dlopen searches its usual places.
const drvxVisionFunctions *loadVision() {
    std::string path = DRVX_VISION_LIBRARY;
    Dl_info self;
    if (dladdr(reinterpret_cast<void *>(&loadVision), &self) && self.dli_fname) {
        const std::string here = self.dli_fname;
        const size_t slash = here.find_last_of('/');
        if (slash != std::string::npos) path = here.substr(0, slash + 1) + DRVX_VISION_LIBRARY;
    }
    // RTLD_NOW resolves the functions at once, so an unresolved one makes the load fail here,
    // where it can be handled, and not in a later call. RTLD_LOCAL keeps the library's symbols out
    // of the lookup of others.
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    auto entry =
        reinterpret_cast<const drvxVisionFunctions *(*)(const drvxVisionHost *)>(dlsym(library, DRVX_VISION_ENTRY));
    const drvxVisionFunctions *table = entry ? entry(&kHost) : nullptr;
    // A larger size passes, since the table grows only at its end; a smaller one would lack
    // entries that the callers below use.
    if (!table || table->size < sizeof(drvxVisionFunctions)) {
        dlclose(library);
        return nullptr;
    }
    // The handle is deliberately left open: the table and the functions it points to live inside
    // the library.
    return table;
}

// The table, loaded once; NULL when the library cannot be loaded.
const drvxVisionFunctions *vision() {
    static const drvxVisionFunctions *table = nullptr;
    static std::once_flag once;
    // Threads that arrive during the first load wait for it. A failed load is remembered too:
    // table stays NULL and no later call tries again.
    std::call_once(once, [] { table = loadVision(); });
    return table;
}

}  // namespace

calibCorner *drvx_calib_gen_correction(const ruvoBinHead *picture, int32_t cornersX, int32_t cornersY,
                                       void *calibRecord, uint32_t *found) {
    // Cleared before the load, so the caller reads 0 when the library is not there.
    if (found) *found = 0;
    const drvxVisionFunctions *v = vision();
    return v ? v->genCorrection(picture, cornersX, cornersY, calibRecord, found) : nullptr;
}

int drvx_calib_find_corners(const ruvoBinHead *picture, int32_t cornersX, int32_t cornersY, drvx_vector2d *corners,
                            uint32_t capacity, uint32_t *found) {
    if (found) *found = 0;
    const drvxVisionFunctions *v = vision();
    return v ? v->findCorners(picture, cornersX, cornersY, corners, capacity, found) : RUVO_ERROR_UNDEFINED;
}

void drvx_calib_release_correction(calibCorner *corners) { std::free(corners); }

cameraCalibrator *drvx_calib_create_calibrator(const void *calibRecord) {
    const drvxVisionFunctions *v = vision();
    return v ? v->createCalibrator(calibRecord) : nullptr;
}

int drvx_calib_start_calibrator(cameraCalibrator *calibrator, ruvoBinHead *frame) {
    // A calibrator exists only once the library is loaded.
    if (!calibrator) return RUVO_ERROR_UNDEFINED;
    // No check for NULL is needed: a calibrator comes from createCalibrator, so the table was
    // loaded then and stays.
    return vision()->startCalibrator(calibrator, frame);
}

void drvx_calib_release_calibrator(cameraCalibrator *calibrator) {
    // Testing the pointer first also means that releasing NULL never loads the library.
    if (calibrator) vision()->releaseCalibrator(calibrator);
}

prcgKeypoint *drvx_prcg_alloc_keypoints(uint32_t count) {
    if (count == 0) return nullptr;
    // Zeroed memory from calloc, which also refuses a count whose byte size overflows;
    // drvx_prcg_release_keypoints gives it back with free.
    return static_cast<prcgKeypoint *>(std::calloc(count, sizeof(prcgKeypoint)));
}

void drvx_prcg_release_keypoints(prcgKeypoint *keypoints) { std::free(keypoints); }

prcgKeypoint *drvx_prcg_gen_keypoints(const ruvoBinHead *image, int32_t *count, int32_t *flags, int32_t xMin,
                                      int32_t yMin, int32_t xMax, int32_t yMax) {
    // Both pointers are checked before the count is preset to -1, the value that remains if the
    // library cannot be loaded.
    if (!count || !flags) return nullptr;
    *count = -1;
    const drvxVisionFunctions *v = vision();
    return v ? v->genKeypoints(image, count, flags, xMin, yMin, xMax, yMax) : nullptr;
}

prcgRecogniser *drvx_prcg_create_recogniser(const prcgKeypoint *keypoints, int32_t count, int32_t flags,
                                            const ruvoBinHead *templateImage, int32_t offsetX, int32_t offsetY) {
    const drvxVisionFunctions *v = vision();
    return v ? v->createRecogniser(keypoints, count, flags, templateImage, offsetX, offsetY) : nullptr;
}

void drvx_prcg_start_recogniser(prcgRecogniser *recogniser, const ruvoBinHead *frame, prcgResult *result) {
    if (!result) return;
    if (!recogniser) {
        // Only status is written here; the other fields of result keep what the caller had in
        // them.
        result->status = RUVO_ERROR_UNDEFINED;
        return;
    }
    vision()->startRecogniser(recogniser, frame, result);
}

void drvx_prcg_release_recogniser(prcgRecogniser *recogniser) {
    if (recogniser) vision()->releaseRecogniser(recogniser);
}

drvx_point *drvx_prcg_find_dots(const ruvoBinHead *picture, uint32_t *count, ruvoBinHead *marked, double noiseRatio) {
    if (count) *count = 0;
    const drvxVisionFunctions *v = vision();
    return v ? v->findDots(picture, count, marked, noiseRatio) : nullptr;
}
