/*
 * Corrects camera frames with a chessboard calibration and stores that calibration, together with
 * four crop margins, as a project chunk. calibrate fills m_record through libdrvx and marks it
 * calibrated; applyToImage builds a calibrator from the record when a frame first needs one and
 * keeps it until releaseHandles. A frame of another size than the calibration goes through
 * resizeImageBlock first. writeChunk and readChunk carry the same record to and from its chunk
 * form. The margin accessors and both chunk methods hold visionRecordMutex while they touch the
 * record.
 */
#include "marking/vision/cameraCalibData.h"

#include <wx/image.h>

#include <cstring>

#include "marking/vision/visionLock.h"
#include "model/files/chunkFieldCodec.h"
#include "model/files/projectChunkIO.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_util.h"

void (*cameraCalibData::resolutionWarning)() = nullptr;

namespace {

constexpr uint32_t kChunkVersion = 4;
constexpr uint8_t kSubtypeRgb = 1;
constexpr uint8_t kSubtypeGrey = 17;
// Keeps the size arithmetic below in range: 65536 x 65536 x 3 is 12884901888, which fits in 64
// bits, and a side still fits in the int that wxImage takes.
constexpr uint32_t kMaxSide = 65536;

// The calibration bytes go as they stand (doubles in their block form, the
// two sizes in host order); only the margins are big-endian in the chunk.
const chunkField kRecordFields[] = {
    {0, 208, chunkFieldType::bytes},   {208, 2, chunkFieldType::be16},    {210, 2, chunkFieldType::be16},
    {212, 2, chunkFieldType::bytes},   {214, 2, chunkFieldType::reserved}, {216, 2, chunkFieldType::be16},
    {218, 2, chunkFieldType::be16},
};
constexpr size_t kRecordFieldCount = sizeof(kRecordFields) / sizeof(kRecordFields[0]);

const uint8_t *pixelsOf(const ruvoBinHead *block) {
    return reinterpret_cast<const uint8_t *>(block) + sizeof(ruvoBinHead);
}

}  // namespace

cameraCalibData::cameraCalibData()
    : m_record{}, m_calibrator(nullptr), m_corners(nullptr), m_cornerCount(0), m_resolutionWarningShown(0) {}

cameraCalibData::~cameraCalibData() { releaseHandles(); }

// The record itself stays, so the next applyToImage can build a new calibrator from it. The
// pointers are nulled because the destructor comes through here again after an explicit call.
void cameraCalibData::releaseHandles() {
    drvx_calib_release_correction(m_corners);
    m_corners = nullptr;
    m_cornerCount = 0;
    drvx_calib_release_calibrator(m_calibrator);
    m_calibrator = nullptr;
}

bool cameraCalibData::calibrate(const ruvoBinHead *image, int cornersX, int cornersY) {
    drvx_calib_release_correction(m_corners);
    m_corners = nullptr;
    m_cornerCount = 0;
    m_corners = drvx_calib_gen_correction(image, cornersX, cornersY, &m_record, &m_cornerCount);
    // A partial find does not count: a 9 x 6 board needs 54 corners, and 53 leave calibrated at 0,
    // so that applyToImage passes frames through. The signs are tested first because -3 and -2
    // would multiply to a plausible 6.
    const bool all = cornersX > 0 && cornersY > 0 && m_cornerCount == uint32_t(cornersX) * uint32_t(cornersY);
    m_record.calibrated = all ? 1 : 0;
    return all;
}

const calibCorner *cameraCalibData::getCorners(uint32_t *count) const {
    if (count) *count = m_corners ? m_cornerCount : 0;
    return m_corners;
}

// Margins alone are enough: an uncalibrated record with one nonzero margin is set. They are read
// through getCrop, so this takes the mutex.
bool cameraCalibData::isSet() const {
    uint16_t l, r, t, b;
    getCrop(&l, &r, &t, &b);
    return m_record.calibrated || l || r || t || b;
}

// All four margins change under one lock, so getCrop and writeChunk cannot pick up a mix of old
// and new values.
void cameraCalibData::setCrop(uint16_t left, uint16_t right, uint16_t top, uint16_t bottom) {
    ruvoMutexLocker lock(visionRecordMutex());
    m_record.cropLeft = left;
    m_record.cropRight = right;
    m_record.cropTop = top;
    m_record.cropBottom = bottom;
}

// A null pointer skips that margin, so a caller may ask for some of them.
void cameraCalibData::getCrop(uint16_t *left, uint16_t *right, uint16_t *top, uint16_t *bottom) const {
    ruvoMutexLocker lock(visionRecordMutex());
    if (left) *left = m_record.cropLeft;
    if (right) *right = m_record.cropRight;
    if (top) *top = m_record.cropTop;
    if (bottom) *bottom = m_record.cropBottom;
}

ruvoBinHead *cameraCalibData::applyToImage(ruvoBinHead *frame) {
    if (!m_record.calibrated) return frame;
    if (!frame) return nullptr;
    if (!m_calibrator) m_calibrator = drvx_calib_create_calibrator(&m_record);
    if (!m_calibrator) return nullptr;
    const uint32_t width = ruvo_util_get_be32(&frame->param1);
    const uint32_t height = ruvo_util_get_be32(&frame->param2);
    // The frame's sizes are unsigned and the record's are signed. Widening both to 64 bits keeps a
    // stored -1 from matching a frame size of 4294967295.
    if (int64_t(width) == m_record.imageWidth && int64_t(height) == m_record.imageHeight)
        return drvx_calib_start_calibrator(m_calibrator, frame) == RUVO_OK ? frame : nullptr;
    if (!m_resolutionWarningShown) {
        // Set before the callback is looked at, so a mismatch that comes while no callback is
        // installed uses up the one warning too.
        m_resolutionWarningShown = 1;
        if (resolutionWarning) resolutionWarning();
    }
    // The record may come from a chunk, whose sizes readChunk does not check; a negative one would
    // turn into a huge unsigned side in the call below.
    if (m_record.imageWidth <= 0 || m_record.imageHeight <= 0) return nullptr;
    ruvoBinHead *scaled = resizeImageBlock(frame, uint32_t(m_record.imageWidth), uint32_t(m_record.imageHeight));
    if (!scaled) return nullptr;
    if (drvx_calib_start_calibrator(m_calibrator, scaled) == RUVO_OK) return scaled;
    ruvo_util_release_bin_data(scaled);
    return frame;
}

bool cameraCalibData::writeChunk(std::vector<uint8_t> *out) const {
    if (!out) return false;
    // The lock covers just the copy. Encoding and growing the output vector then run without
    // holding up other users of the mutex, and the chunk still shows the record at one moment.
    cameraCalibRecord copy;
    {
        ruvoMutexLocker lock(visionRecordMutex());
        copy = m_record;
    }
    uint8_t body[DRVX_CALIB_RECORD_SIZE];
    encodeChunkFields(kRecordFields, kRecordFieldCount, &copy, body, sizeof body);
    chunkWriter w(out);
    const size_t mark = w.beginChunk("CCDT");
    w.putBe32(kChunkVersion);
    w.put(body, sizeof body);
    w.endChunk(mark);
    return w.ok();
}

long cameraCalibData::readChunk(const uint8_t *body, size_t length) {
    if (!body || length < 4) return -1;
    uint8_t bytes[DRVX_CALIB_RECORD_SIZE] = {};
    // A short body leaves the missing tail of the record at zero, and bytes beyond the record are
    // ignored. With the 220-byte record, a body of 104 takes 100 bytes and returns 104, while a
    // body of 300 takes 220 and returns 224.
    const size_t take = length - 4 < sizeof bytes ? length - 4 : sizeof bytes;
    std::memcpy(bytes, body + 4, take);
    cameraCalibRecord loaded;
    decodeChunkFields(kRecordFields, kRecordFieldCount, bytes, &loaded, sizeof loaded);
    // Decoding is finished by now, so the lock is held for one assignment and other threads see
    // the old record or the new one.
    ruvoMutexLocker lock(visionRecordMutex());
    m_record = loaded;
    return static_cast<long>(4 + take);
}

ruvoBinHead *resizeImageBlock(const ruvoBinHead *image, uint32_t width, uint32_t height) {
    if (!image || image->type != RUVO_BIN_TYPE_IMAGE || width == 0 || height == 0 || width > kMaxSide ||
        height > kMaxSide)
        return nullptr;
    const uint32_t w = ruvo_util_get_be32(&image->param1);
    const uint32_t h = ruvo_util_get_be32(&image->param2);
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) return nullptr;
    const int bytesPerPixel = image->subtype == kSubtypeRgb ? 3 : image->subtype == kSubtypeGrey ? 1 : 0;
    if (!bytesPerPixel) return nullptr;
    // Computed in 64 bits from the sizes in the header, then compared with the block's own data
    // size, so the pixel loops below stay inside the block. A negative data size is refused before
    // the cast, which would make it look enormous.
    const uint64_t needed = uint64_t(w) * h * bytesPerPixel;
    if (image->dataSize < 0 || uint64_t(image->dataSize) < needed) return nullptr;
    const uint64_t outBytes = uint64_t(width) * height * 3;
    // The block's size is passed as an int32_t. 20000 x 20000 x 3 is 1200000000 and passes; 30000
    // x 30000 x 3 is 2700000000 and is refused.
    if (outBytes > 0x7fffffffull) return nullptr;

    wxImage source;
    if (bytesPerPixel == 3) {
        // Wraps the frame's pixels without copying; Scale makes a new image.
        source.Create(int(w), int(h), const_cast<unsigned char *>(pixelsOf(image)), true);
    } else {
        // The new image need not be cleared, because the loop writes all three channels of each
        // pixel.
        if (!source.Create(int(w), int(h), false)) return nullptr;
        const uint8_t *grey = pixelsOf(image);
        unsigned char *rgb = source.GetData();
        for (uint64_t i = 0, n = uint64_t(w) * h; i < n; ++i, rgb += 3) rgb[0] = rgb[1] = rgb[2] = grey[i];
    }
    if (!source.IsOk()) return nullptr;
    const wxImage scaled = source.Scale(int(width), int(height), wxIMAGE_QUALITY_HIGH);
    if (!scaled.IsOk()) return nullptr;
    ruvoBinHead *block = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_IMAGE, kSubtypeRgb, 0, int32_t(outBytes));
    if (!block) return nullptr;
    ruvo_util_put_be32(&block->param1, width);
    ruvo_util_put_be32(&block->param2, height);
    ruvo_util_put_be32(&block->param3, 24);
    // wxImage holds its RGB rows without padding, so the whole picture goes over in one copy of
    // width x height x 3 bytes.
    std::memcpy(reinterpret_cast<uint8_t *>(block) + sizeof(ruvoBinHead), scaled.GetData(), size_t(outBytes));
    return block;
}
