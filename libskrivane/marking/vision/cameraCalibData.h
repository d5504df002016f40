// What the system knows about correcting the camera's pictures: a chessboard
// calibration (camera matrix, distortion, calibration size, perspective),
// whether it succeeded, the "Mirror Y" choice and four crop margins, with the
// calibrator built from them and the corners of the last calibration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "drvx/drvx_calib.h"

typedef struct ruvoBinHead ruvoBinHead;

// The persisted bytes, in the layout the calibration functions of libdrvx
// write and read; integers in host order.
struct cameraCalibRecord {
    uint8_t cameraMatrix[72];
    uint8_t distortion[32];
    int32_t imageWidth;
    int32_t imageHeight;
    uint8_t reserved[24];
    uint8_t perspective[72];
    uint16_t cropTop;
    uint16_t cropBottom;
    uint8_t calibrated;
    uint8_t flags;  // CALIB_FLAG_MIRROR_Y
    uint16_t reserved2;
    uint16_t cropLeft;
    uint16_t cropRight;
};
static_assert(sizeof(cameraCalibRecord) == DRVX_CALIB_RECORD_SIZE, "record layout");

class cameraCalibData {
  public:
    cameraCalibData();
    ~cameraCalibData();
    cameraCalibData(const cameraCalibData &) = delete;
    cameraCalibData &operator=(const cameraCalibData &) = delete;

    // Drops the calibrator and the corners of the last calibration.
    void releaseHandles();
    // Calibrates from a chessboard picture; true when all corners were found.
    bool calibrate(const ruvoBinHead *image, int cornersX, int cornersY);
    // The last calibration's corners, owned by the record.
    const calibCorner *getCorners(uint32_t *count) const;
    bool isSet() const;
    bool isCalibrated() const { return m_record.calibrated != 0; }
    uint8_t getFlags() const { return m_record.flags; }
    void setFlags(uint8_t flags) { m_record.flags = flags; }
    // Margins in pixels; safe against the camera thread reading them.
    void setCrop(uint16_t left, uint16_t right, uint16_t top, uint16_t bottom);
    void getCrop(uint16_t *left, uint16_t *right, uint16_t *top, uint16_t *bottom) const;
    const cameraCalibRecord &record() const { return m_record; }

    // The corrected frame: frame itself (corrected in place, or passed
    // through uncalibrated), a new block the caller releases, or NULL when
    // the frame cannot be corrected. A frame of another size than the
    // calibration is scaled to it, with one warning per record.
    ruvoBinHead *applyToImage(ruvoBinHead *frame);

    // Appends the whole "CCDT" chunk (232 bytes); false when memory runs out.
    bool writeChunk(std::vector<uint8_t> *out) const;
    // Reads a chunk body: the bytes consumed, -1 when shorter than its
    // version word.
    long readChunk(const uint8_t *body, size_t length);

    // Called once per record, from the thread that corrects frames, when a
    // frame's size differs from the calibration's. The engine hands the
    // message to the GUI thread; null shows nothing.
    static void (*resolutionWarning)();

  private:
    cameraCalibRecord m_record;
    cameraCalibrator *m_calibrator;
    calibCorner *m_corners;
    uint32_t m_cornerCount;
    uint8_t m_resolutionWarningShown;
};

// A new RGB block of width x height scaled from a grey or RGB image block
// (released by the caller with ruvo_util_release_bin_data), NULL for another
// subtype or when memory runs out. The source is left untouched.
ruvoBinHead *resizeImageBlock(const ruvoBinHead *image, uint32_t width, uint32_t height);
