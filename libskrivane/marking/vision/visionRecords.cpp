/*
 * Swaps, loads and saves the two vision records a project points to, and applies them to camera
 * frames. A static object enters their chunk functions in projectFileLinks at start-up, so the
 * project file code reaches them through pointers. For a recognition, requestProjectFiducial
 * blocks in one thread while the camera thread notices the request through
 * projectFiducialRequested and answers it in recogniseProjectFiducial. That wait runs without the
 * lock, so a definition replaced meanwhile is parked instead of deleted. correctProjectFrame also
 * advances framesSeen, which waitForCameraFrames polls.
 */
#include "marking/vision/visionRecords.h"

#include <wx/app.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

#include "drvx/drvx_matrix.h"
#include "elements/entityImage.h"
#include "marking/vision/cameraCalibData.h"
#include "marking/vision/fiducialDef.h"
#include "marking/vision/visionLock.h"
#include "model/debug_log.h"
#include "model/files/drvxProject.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"

bool isMessageBoxEnabled(const engineInitData *rec);

namespace {

// A definition that a thread waits on is not deleted under it: dropping it
// parks it here and the last waiter deletes it.
fiducialDef *waitedDefinition = nullptr;
// Number of requestProjectFiducial calls now waiting on waitedDefinition, which is null while this
// is 0. Guarded by visionRecordMutex, as are its two neighbours.
int waiters = 0;
std::vector<fiducialDef *> retiredDefinitions;

std::atomic<bool> rawFrames{false};
// Readers compare differences of this count, so its wrap-around does no harm.
std::atomic<unsigned long> framesSeen{0};

// The caller holds visionRecordMutex, because the waiter count and the parked list are used here.
void retireFiducial(fiducialDef *fiducial) {
    if (!fiducial) return;
    if (fiducial == waitedDefinition && waiters > 0) {
        try {
            retiredDefinitions.push_back(fiducial);
            return;
        } catch (...) {
            // Without room to park it the definition leaks rather than
            // being freed under its waiter.
            return;
        }
    }
    delete fiducial;
}

// Chunk links of the project file.
bool writeFiducial(const fiducialDef *fiducial, std::vector<uint8_t> *out) {
    // An exception, such as a failed growth of out, ends here as false; out may then hold part of
    // a chunk.
    try {
        return fiducial->writeChunk(out);
    } catch (...) {
        return false;
    }
}

// Null means either no memory or a refused body; only the refused body is logged.
fiducialDef *readFiducial(const uint8_t *body, size_t length) {
    fiducialDef *fiducial = new (std::nothrow) fiducialDef;
    if (!fiducial) return nullptr;
    if (fiducial->readChunk(body, length) < 0) {
        writeLog(3, "Fiducial chunk of %lu bytes announces more than it holds, not taken",
                 static_cast<unsigned long>(length));
        delete fiducial;
        return nullptr;
    }
    return fiducial;
}

// Goes through retireFiducial because the definition released here may be the one a thread waits
// on.
void releaseFiducial(fiducialDef *fiducial) {
    ruvoMutexLocker lock(visionRecordMutex());
    retireFiducial(fiducial);
}

bool writeCalib(const cameraCalibData *calib, std::vector<uint8_t> *out) {
    try {
        return calib->writeChunk(out);
    } catch (...) {
        return false;
    }
}

cameraCalibData *readCalib(const uint8_t *body, size_t length) {
    cameraCalibData *calib = new (std::nothrow) cameraCalibData;
    if (!calib) return nullptr;
    if (calib->readChunk(body, length) < 0) {
        writeLog(3, "Camera calibration chunk of %lu bytes too short, not taken", static_cast<unsigned long>(length));
        delete calib;
        return nullptr;
    }
    return calib;
}

// Needs no parking: correctProjectFrame holds the lock for as long as it uses the record, so
// taking it here waits out a frame in work.
void releaseCalib(cameraCalibData *calib) {
    ruvoMutexLocker lock(visionRecordMutex());
    delete calib;
}

// The camera thread may not open a box of its own: the GUI thread shows it.
void showResolutionWarning() {
    if (!wxTheApp) return;
    // CallAfter only queues the lambda, so the calling thread does not wait until the user closes
    // the box.
    wxTheApp->CallAfter([] {
        ruvoMessageBox(nullptr, isMessageBoxEnabled(engineInitPtr),
                       translate("Current image resolution differs from the resolution the correction was done "
                                 "with. This may result in slow down of processing or corrupted images!"),
                       translate("Warning"), wxOK | wxICON_EXCLAMATION);
    });
}

// Fills only links that are still null, so a function entered earlier is kept.
struct visionRecordRegistration {
    visionRecordRegistration() {
        projectFileServices &links = projectFileLinks;
        if (!links.writeFiducialChunk) links.writeFiducialChunk = &writeFiducial;
        if (!links.readFiducialChunk) links.readFiducialChunk = &readFiducial;
        if (!links.releaseFiducial) links.releaseFiducial = &releaseFiducial;
        if (!links.writeCameraCalibChunk) links.writeCameraCalibChunk = &writeCalib;
        if (!links.readCameraCalibChunk) links.readCameraCalibChunk = &readCalib;
        if (!links.releaseCameraCalib) links.releaseCameraCalib = &releaseCalib;
        if (!links.replaceFiducial) links.replaceFiducial = &setProjectFiducial;
        if (!links.replaceCameraCalib) links.replaceCameraCalib = &setProjectCameraCalib;
        if (!cameraCalibData::resolutionWarning) cameraCalibData::resolutionWarning = &showResolutionWarning;
    }
} registerVisionRecords;

}  // namespace

// Takes ownership even without a project; the definition is then deleted at once.
void setProjectFiducial(projectData *project, fiducialDef *fiducial) {
    if (!project) {
        delete fiducial;
        return;
    }
    ruvoMutexLocker lock(visionRecordMutex());
    fiducialDef *old = project->fiducial;
    project->fiducial = fiducial;
    // Setting the definition the project already has must not retire it, or the project would
    // point to freed memory.
    if (old != fiducial) retireFiducial(old);
}

void dropProjectFiducial(projectData *project) { setProjectFiducial(project, nullptr); }

int loadProjectFiducial(projectData *project, const wxString &path) {
    if (!project) return RUVO_ERROR_INVALID_INPUT;
    fiducialDef *loaded = new (std::nothrow) fiducialDef;
    if (!loaded) return RUVO_ERROR_NO_MEMORY;
    // The file is read into a separate object and without the lock, so a failure leaves the
    // project untouched and frames are not held up.
    const int rc = loaded->loadFile(path);
    if (rc != RUVO_OK) {
        delete loaded;
        return rc;
    }
    setProjectFiducial(project, loaded);
    return RUVO_OK;
}

int saveProjectFiducial(projectData *project, const wxString &path) {
    if (!project) return RUVO_ERROR_INVALID_INPUT;
    // Held over the whole write, so the definition cannot be replaced half way through; a frame
    // arriving meanwhile waits.
    ruvoMutexLocker lock(visionRecordMutex());
    if (!project->fiducial) return RUVO_ERROR_INVALID_INPUT;
    return project->fiducial->saveFile(path);
}

void setProjectCameraCalib(projectData *project, cameraCalibData *calib) {
    if (!project) {
        delete calib;
        return;
    }
    ruvoMutexLocker lock(visionRecordMutex());
    cameraCalibData *old = project->cameraCalib;
    project->cameraCalib = calib;
    // Deleted at once, so a pointer got earlier from ensureProjectCameraCalib is dead after a
    // replacement.
    if (old != calib) delete old;
}

void dropProjectCameraCalib(projectData *project, entityImage *liveImage) {
    // Taken again inside setProjectCameraCalib, which the recursive mutex permits. Holding it here
    // keeps a frame from falling between the deletion and the clearing of the margins.
    ruvoMutexLocker lock(visionRecordMutex());
    setProjectCameraCalib(project, nullptr);
    if (liveImage) liveImage->setCropMargins(0, 0, 0, 0);
}

cameraCalibData *ensureProjectCameraCalib(projectData *project) {
    if (!project) return nullptr;
    ruvoMutexLocker lock(visionRecordMutex());
    if (!project->cameraCalib) project->cameraCalib = new (std::nothrow) cameraCalibData;
    return project->cameraCalib;
}

void setRawCameraFrames(bool on) { rawFrames = on; }

unsigned long cameraFramesSeen() { return framesSeen.load(); }

// Must not be called with visionRecordMutex held: the camera thread needs it to finish a frame, so
// the count would stand still until the time-out.
bool waitForCameraFrames(unsigned long seen, unsigned long count, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // With seen 100 and count 3 the loop ends once the counter reaches 103. The counter is tested
    // before the clock, so frames already there count even with a timeout of 0.
    while (framesSeen.load() - seen < count) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

ruvoBinHead *correctProjectFrame(projectData *project, entityImage *liveImage, ruvoBinHead *frame) {
    // The destructor counts the frame on each way out. Declared before the lock, it runs after the
    // unlock, when the correction is finished.
    struct counted {
        ~counted() { ++framesSeen; }
    } countThisFrame;
    if (!project) return frame;
    ruvoMutexLocker lock(visionRecordMutex());
    cameraCalibData *calib = project->cameraCalib;
    if (rawFrames) {
        if (liveImage) liveImage->setCropMargins(0, 0, 0, 0);
        return frame;
    }
    // The margins are left as they are; dropProjectCameraCalib cleared them when it deleted the
    // record.
    if (!calib) return frame;
    uint16_t left, right, top, bottom;
    calib->getCrop(&left, &right, &top, &bottom);
    if (liveImage) liveImage->setCropMargins(left, right, top, bottom);
    return calib->applyToImage(frame);
}

bool projectFiducialRequested(projectData *project) {
    if (!project) return false;
    ruvoMutexLocker lock(visionRecordMutex());
    return project->fiducial && project->fiducial->isRequested();
}

int recogniseProjectFiducial(projectData *project, const ruvoBinHead *picture) {
    if (!project) return RUVO_ERROR_UNDEFINED;
    ruvoMutexLocker lock(visionRecordMutex());
    if (!project->fiducial) return RUVO_ERROR_UNDEFINED;
    return project->fiducial->recognise(picture);
}

bool requestProjectFiducial(projectData *project, prcgResult *result) {
    if (!project) return false;
    fiducialDef *fiducial;
    {
        ruvoMutexLocker lock(visionRecordMutex());
        fiducial = project->fiducial;
        if (!fiducial) return false;
        // A second caller for the same definition joins the wait and raises the count to 2.
        if (waiters > 0 && waitedDefinition != fiducial) return false;  // one definition waited on at a time
        waitedDefinition = fiducial;
        ++waiters;
    }
    // Waits without the lock, which the camera thread takes to answer; the raised count keeps the
    // definition alive meanwhile.
    fiducial->getResult(result, nullptr);
    ruvoMutexLocker lock(visionRecordMutex());
    // The last waiter deletes what was parked; with two waiting, the first one only lowers the
    // count to 1.
    if (--waiters == 0) {
        waitedDefinition = nullptr;
        for (fiducialDef *retired : retiredDefinitions) delete retired;
        retiredDefinitions.clear();
    }
    return true;
}

void fiducialCorrectionMatrix(const prcgResult &result, double left, double top, double areaWidth,
                              double areaHeight, int width, int height, drvx_matrix *matrix) {
    if (!matrix) return;
    drvx_matrix_unify(matrix);
    // Leaves matrix as drvx_matrix_unify set it and avoids a division by zero below.
    if (width <= 0 || height <= 0) return;
    // A turn by the angle with y down is the opposite turn with y up, and
    // the matrix turns clockwise for a positive angle with y up.
    const drvx_vector3d origin{left, top, 0};
    drvx_matrix_rotate(matrix, &origin, 0, 0, -double(result.angle));
    // Pixels become mm by area over picture size: dx 50 in a picture 1000 wide over 100 mm gives 5
    // mm. dy changes its sign because y points up here.
    drvx_matrix_translate(matrix, result.dx * areaWidth / width, -result.dy * areaHeight / height, 0);
}
