/*
 * Teaches a fiducial from a picture, looks for it in later pictures and stores it in chunks and
 * files. addKeypoints makes the grey template and the keypoints; recognise builds a recogniser
 * from both when a request comes and none exists, and changes to the keypoints or template drop it
 * again. getResult raises m_recognitionRequested, recognise takes it and writes m_result under
 * visionRecordMutex, and m_requestSignal then wakes the waiting thread. saveFile wraps the chunk
 * of writeChunk in a FORM, and loadFile parses into separate definitions before it replaces this
 * one through takeFrom.
 */
#include "marking/vision/fiducialDef.h"

#include <sys/stat.h>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "marking/vision/visionLock.h"
#include "model/files/projectChunkIO.h"
#include "model/files/safeFile.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_error.h"
#include "ruvo_thread.h"
#include "ruvo_util.h"

namespace {

constexpr uint32_t kChunkVersion = 1;
// Seven 32-bit words, in the order in which writeChunk puts them and readChunk takes them.
constexpr size_t kKeypointBytes = 28;
// Fixed part of a chunk body: version, flags, N, two reserved words, W, H.
constexpr size_t kFixedBodyBytes = 28;
constexpr int kErrorNoVisionForm = 1005;
// A fiducial file holds one template of at most 8192 x 8192 and its
// keypoints; anything much larger is no fiducial file.
constexpr long long kMaxFileBytes = 128ll << 20;
constexpr uint8_t kSubtypeGrey = 17;

// The product is formed in 64 bits because the block's size is an int32_t: 40000 x 60000 is
// 2400000000 and gives null. The caller fills in the pixels.
ruvoBinHead *newGreyBlock(uint32_t width, uint32_t height) {
    const unsigned long long size = static_cast<unsigned long long>(width) * height;
    if (size > 0x7fffffffull) return nullptr;
    ruvoBinHead *block = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_IMAGE, kSubtypeGrey, 0, static_cast<int32_t>(size));
    if (!block) return nullptr;
    ruvo_util_put_be32(&block->param1, width);
    ruvo_util_put_be32(&block->param2, height);
    ruvo_util_put_be32(&block->param3, 8);
    return block;
}

uint8_t *pixelsOf(ruvoBinHead *block) { return reinterpret_cast<uint8_t *>(block) + sizeof(ruvoBinHead); }

}  // namespace

fiducialDef::fiducialDef()
    : m_keypoints(nullptr),
      m_keypointCount(0),
      m_lastDeletedIndex(-1),
      m_templateImage(nullptr),
      m_flags(0),
      m_recogniser(nullptr),
      m_requestSignal(ruvo_thread_signal_create()),
      m_recognitionRequested(0),
      m_result{0.f, 0.f, 0.f, 0},
      m_capacity(0) {}

// The signal is released here and not in clear, because clear also runs on definitions that stay
// in use and may still have to signal a result.
fiducialDef::~fiducialDef() {
    clear();
    ruvo_thread_signal_release(m_requestSignal);
}

// Nothing is lost by this but time: the next served request builds a new recogniser from the
// keypoints, flags and template held then.
void fiducialDef::releaseRecogniser() {
    drvx_prcg_release_recogniser(m_recogniser);
    m_recogniser = nullptr;
}

// Mode and correction bits, the last result and a pending request survive. The keypoint array is
// freed with free here and grown with realloc in addKeypoints, so whatever is stored in
// m_keypoints must come from the C heap.
void fiducialDef::clear() {
    releaseRecogniser();
    std::free(m_keypoints);
    m_keypoints = nullptr;
    m_capacity = 0;
    ruvo_util_release_bin_data(m_templateImage);
    m_templateImage = nullptr;
    m_flags &= ~uint32_t(PRCG_DETECTOR_MASK);
    m_keypointCount = 0;
    m_lastDeletedIndex = -1;
}

// The detector bits belong to the keypoints already held, so a caller cannot change them here.
// With 0x201 held, passing 0x502 gives 0x202: the 0x200 stays, the 0x500 is dropped and the low
// bits are replaced.
void fiducialDef::setFlags(uint32_t flags) {
    m_flags = (m_flags & uint32_t(PRCG_DETECTOR_MASK)) | (flags & ~uint32_t(PRCG_DETECTOR_MASK));
}

int fiducialDef::addKeypoints(const wxBitmap &image, int xMin, int yMin, int xMax, int yMax) {
    if (!image.IsOk()) return RUVO_ERROR_NO_MEMORY;
    return addKeypoints(image.ConvertToImage(), xMin, yMin, xMax, yMax);
}

// The old template goes first, whatever happens later. Keypoints from earlier calls stay and new
// ones are appended, so a fiducial can be taught from several rectangles, but the template is that
// of the last call.
int fiducialDef::addKeypoints(const wxImage &image, int xMin, int yMin, int xMax, int yMax) {
    ruvo_util_release_bin_data(m_templateImage);
    m_templateImage = nullptr;
    releaseRecogniser();
    if (!image.IsOk() || image.GetWidth() <= 0 || image.GetHeight() <= 0) return RUVO_ERROR_NO_MEMORY;
    const uint32_t width = static_cast<uint32_t>(image.GetWidth());
    const uint32_t height = static_cast<uint32_t>(image.GetHeight());
    m_templateImage = newGreyBlock(width, height);
    if (!m_templateImage) return RUVO_ERROR_NO_MEMORY;
    {
        wxBusyCursor busy;
        const uint8_t *rgb = image.GetData();
        uint8_t *grey = pixelsOf(m_templateImage);
        const size_t count = size_t(width) * height;
        for (size_t i = 0; i < count; ++i, rgb += 3) grey[i] = fiducialGrey(rgb[0], rgb[1], rgb[2]);
    }
    // With no keypoints held, the detector bits are left over from nothing and are cleared before
    // the generator sees the flags. With some held, the bits are passed on, and the flags it hands
    // back are stored once its keypoints have been appended.
    if (m_keypointCount <= 0) m_flags &= ~uint32_t(PRCG_DETECTOR_MASK);
    int32_t found = 0;
    int32_t flags = static_cast<int32_t>(m_flags);
    prcgKeypoint *made = drvx_prcg_gen_keypoints(m_templateImage, &found, &flags, xMin, yMin, xMax, yMax);
    if (made && found > 0) {
        // With 10 keypoints held and 5 found, need is 15 and the array gets 16 slots.
        const size_t need = size_t(m_keypointCount) + size_t(found);
        // One spare slot keeps room for a parked keypoint after a deletion.
        void *grown = std::realloc(m_keypoints, (need + 1) * sizeof(prcgKeypoint));
        // realloc leaves the old array valid when it fails, so the result is kept apart until it
        // is known to be good. On failure the earlier keypoints and flags remain as they were.
        if (grown) {
            m_keypoints = static_cast<prcgKeypoint *>(grown);
            m_capacity = need + 1;
            std::memcpy(m_keypoints + m_keypointCount, made, size_t(found) * sizeof(prcgKeypoint));
            m_keypointCount = static_cast<int32_t>(need);
            // The copy above starts in the slot where a deleted keypoint may be parked and
            // overwrites it, so that deletion can no longer be undone.
            m_lastDeletedIndex = -1;
            m_flags = static_cast<uint32_t>(flags);
        }
    }
    drvx_prcg_release_keypoints(made);
    // Judged by the keypoints held, not by those just found: a rectangle that yields nothing still
    // returns RUVO_OK when earlier calls left some.
    return m_keypointCount > 0 ? RUVO_OK : RUVO_ERROR_NO_MEMORY;
}

void fiducialDef::deleteKeypoint(int index) {
    if (!m_keypoints || index < 0 || index >= m_keypointCount) return;
    const prcgKeypoint parked = m_keypoints[index];
    // Closes the gap, and the parked copy then goes into the slot freed at the end. Deleting index
    // 1 of A B C D moves two entries and leaves A C D live with B in slot 3 and a count of 3.
    std::memmove(m_keypoints + index, m_keypoints + index + 1,
                 size_t(m_keypointCount - index - 1) * sizeof(prcgKeypoint));
    --m_keypointCount;
    m_keypoints[m_keypointCount] = parked;
    m_lastDeletedIndex = index;
    releaseRecogniser();
}

// The parked keypoint lies directly behind the live ones, so raising the count brings it back: A C
// D becomes A C D B. The stored index merely says that an undo is possible; it is not used as a
// position.
bool fiducialDef::undoDeleteKeypoint() {
    if (m_lastDeletedIndex < 0) return false;
    ++m_keypointCount;
    m_lastDeletedIndex = -1;
    releaseRecogniser();
    return true;
}

// The mutex is held from the test of the request to the sending of the signal. getResult relies on
// this: when it holds the mutex, a request is either untouched or completely served.
int fiducialDef::recognise(const ruvoBinHead *image) {
    ruvoMutexLocker lock(visionRecordMutex());
    if (!m_recognitionRequested) return RUVO_ERROR_UNDEFINED;
    if (!image) return RUVO_ERROR_NO_MEMORY;
    // Cleared after the image test, so a call without a picture leaves the request for the next
    // frame.
    m_recognitionRequested = 0;
    // Built at the first request after teaching, loading or editing, then reused. Without a
    // template or keypoints it stays null and the request is answered with an error status.
    if (!m_recogniser && m_keypoints && m_keypointCount > 0 && m_templateImage)
        m_recogniser = drvx_prcg_create_recogniser(m_keypoints, m_keypointCount, static_cast<int32_t>(m_flags),
                                                   m_templateImage, 0, 0);
    if (m_recogniser) {
        drvx_prcg_start_recogniser(m_recogniser, image, &m_result);
    } else {
        m_result = prcgResult{0.f, 0.f, 0.f, RUVO_ERROR_NO_MEMORY};
    }
    // Sent after m_result is written, and on the failure path too, so a waiting thread wakes at
    // once with the error and does not sit out its timeout.
    ruvo_thread_signal_send(m_requestSignal);
    return m_result.status;
}

// The return value says nothing about the recognition; success, failure and timeout are told apart
// by the status in out.
int fiducialDef::getResult(prcgResult *out, const ruvoBinHead *image, int waitMs) {
    if (image) {
        m_recognitionRequested = 1;
        recognise(image);
    } else {
        // Swallows a signal left by an earlier recognition in the caller's
        // own thread, so that the wait below is for this request.
        ruvo_thread_signal_wait(m_requestSignal, 1);
        // Raised after the old signal is swallowed. The other way round, a quick answer from the
        // camera thread could be swallowed with it, and the wait below would miss it.
        m_recognitionRequested = 1;
        if (ruvo_thread_signal_wait(m_requestSignal, waitMs) != 1) {
            // No frame came: withdraw the request unless the camera thread
            // took it just now, in which case its result is waited for.
            ruvoMutexLocker lock(visionRecordMutex());
            if (m_recognitionRequested) {
                m_recognitionRequested = 0;
                m_result = prcgResult{0.f, 0.f, 0.f, RUVO_ERROR_NO_MEMORY};
            } else {
                // recognise clears the request and sends its signal under the mutex held here, so
                // by now the signal has been sent. Taking it keeps it from ending the wait of a
                // later request, and waiting with the mutex held cannot block the sender.
                ruvo_thread_signal_wait(m_requestSignal, 0);
            }
        }
    }
    if (out) {
        // Copied under the mutex, so a recognition running at the same moment cannot leave out
        // with half of an old result and half of a new one.
        ruvoMutexLocker lock(visionRecordMutex());
        *out = m_result;
    }
    return RUVO_OK;
}

prcgResult fiducialDef::lastResult() const {
    ruvoMutexLocker lock(visionRecordMutex());
    return m_result;
}

bool fiducialDef::writeChunk(std::vector<uint8_t> *out) const {
    if (!out) return false;
    chunkWriter w(out);
    const bool withTemplate = m_templateImage != nullptr;
    // Keypoints are of use only with the template they go with, so the count is 0 without one.
    // With 2 keypoints and a 100 x 50 template the body is 28 + 56 + 5000 = 5084 bytes.
    const uint32_t count = withTemplate && m_keypoints && m_keypointCount > 0 ? uint32_t(m_keypointCount) : 0;
    const uint32_t width = withTemplate ? ruvo_util_get_be32(&m_templateImage->param1) : 0;
    const uint32_t height = withTemplate ? ruvo_util_get_be32(&m_templateImage->param2) : 0;
    const size_t mark = w.beginChunk("FIDD");
    w.putBe32(kChunkVersion);
    w.putBe32(m_flags);
    w.putBe32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const prcgKeypoint &k = m_keypoints[i];
        // The order must match the fields array in readChunk; the words carry no names that would
        // show a swap.
        for (int32_t v : {k.x, k.y, k.size, k.angle, k.response, k.octave, k.classId})
            w.putBe32(static_cast<uint32_t>(v));
    }
    w.putBe32(0);
    w.putBe32(0);
    w.putBe32(width);
    w.putBe32(height);
    if (withTemplate) w.put(reinterpret_cast<const uint8_t *>(m_templateImage) + sizeof(ruvoBinHead), size_t(width) * height);
    w.endChunk(mark);
    return w.ok();
}

long fiducialDef::readChunk(const uint8_t *body, size_t length) {
    clear();
    // Twelve bytes cover version, flags and count, the words read before the full size can be
    // worked out.
    if (!body || length < 12) return -1;
    m_flags = ruvo_util_get_be32(body + 4);
    const uint64_t count = ruvo_util_get_be32(body + 8);
    // Every size is checked in 64 bits against the body before anything is
    // taken, so a hostile count or template can never overflow a buffer.
    const uint64_t keypointBytes = count * kKeypointBytes;
    if (keypointBytes + kFixedBodyBytes > length) return -1;
    // Skips the keypoints and the two reserved words. With 2 keypoints this is 12 + 56 + 8 = 76,
    // so the width is at 76, the height at 80 and the pixels start at 84.
    const uint8_t *at = body + 12 + keypointBytes + 8;
    const uint32_t width = ruvo_util_get_be32(at);
    const uint32_t height = ruvo_util_get_be32(at + 4);
    // Bounds the template to 8192 x 8192 = 67108864 pixels, well inside the int32_t size that
    // newGreyBlock can allocate.
    if (width > FIDUCIAL_MAX_TEMPLATE_SIDE || height > FIDUCIAL_MAX_TEMPLATE_SIDE) return -1;
    const uint64_t pixelBytes = uint64_t(width) * height;
    if (kFixedBodyBytes + keypointBytes + pixelBytes > length) return -1;
    if (count > 0) {
        m_keypoints = drvx_prcg_alloc_keypoints(static_cast<uint32_t>(count + 1));
        if (!m_keypoints) return 12;
        m_capacity = size_t(count) + 1;
        const uint8_t *k = body + 12;
        for (uint64_t i = 0; i < count; ++i, k += kKeypointBytes) {
            prcgKeypoint &p = m_keypoints[i];
            int32_t *fields[] = {&p.x, &p.y, &p.size, &p.angle, &p.response, &p.octave, &p.classId};
            for (int f = 0; f < 7; ++f) *fields[f] = static_cast<int32_t>(ruvo_util_get_be32(k + 4 * f));
        }
        // Set after the loop, so the count never covers entries that have not been filled in.
        m_keypointCount = static_cast<int32_t>(count);
    }
    const long consumed = static_cast<long>(kFixedBodyBytes + keypointBytes);
    // A 0 x 0 template is what writeChunk stores for a definition without one, so this is a normal
    // end and not damage.
    if (width == 0 || height == 0) return consumed;
    m_templateImage = newGreyBlock(width, height);
    if (!m_templateImage) return consumed;
    std::memcpy(pixelsOf(m_templateImage), at + 8, size_t(pixelBytes));
    return consumed + static_cast<long>(pixelBytes);
}

int fiducialDef::saveFile(const wxString &path) const {
    std::vector<uint8_t> bytes;
    try {
        chunkWriter w(&bytes);
        w.putTag("FORM");
        w.putBe32(0);
        w.putTag("SVIS");
        if (!w.ok() || !writeChunk(&bytes)) return RUVO_ERROR_CANNOT_OPEN_PROJECT;
        // The zero put at offset 4 is replaced once the length is known. It counts what follows
        // the 12-byte header: a 5084-byte body makes a 5092-byte chunk and a 5104-byte file, and
        // 5092 is written. loadFile goes by the real file length.
        w.patchBe32(4, static_cast<uint32_t>(bytes.size() - 12));
    } catch (...) {
        return RUVO_ERROR_CANNOT_OPEN_PROJECT;
    }
    // The whole file is built in memory first, so a failure up to here leaves an existing file
    // untouched.
    const int rc = replaceFileContents(path, bytes.data(), bytes.size(), 0644);
    return rc == RUVO_OK ? RUVO_OK : RUVO_ERROR_CANNOT_OPEN_PROJECT;
}

int fiducialDef::loadFile(const wxString &path) {
    const std::string native(path.utf8_str());
    FILE *file = ruvo_util_open_regular_file(native.c_str());
    if (!file) return RUVO_ERROR_CANNOT_OPEN_PROJECT;
    std::vector<uint8_t> bytes;
    int rc = RUVO_OK;
    struct stat info;
    // The size is tested before the buffer is allocated, so a huge file is refused without taking
    // memory for it.
    if (fstat(fileno(file), &info) != 0 || info.st_size > kMaxFileBytes) {
        rc = RUVO_ERROR_READ_FILE;
    } else {
        try {
            bytes.resize(static_cast<size_t>(info.st_size));
            if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) rc = RUVO_ERROR_READ_FILE;
        } catch (...) {
            rc = RUVO_ERROR_NO_MEMORY;
        }
    }
    std::fclose(file);
    if (rc != RUVO_OK) return rc;
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "FORM", 4) != 0) return RUVO_ERROR_NO_IFF_FILE;
    // A file of 4 to 11 bytes that begins with FORM also ends here, since its form type is not
    // complete.
    if (bytes.size() < 12 || std::memcmp(bytes.data() + 8, "SVIS", 4) != 0) return kErrorNoVisionForm;

    // Read into a fresh definition; this one changes only when a chunk read
    // whole. Several "FIDD" chunks leave the last one.
    fiducialDef loaded;
    bool found = false;
    chunkCursor cursor(bytes.data() + 12, bytes.size() - 12);
    uint8_t tag[4];
    uint32_t length = 0;
    while (cursor.readHeader(tag, &length)) {
        // Zero, or a length with the top bit set, has no body taken; the next header is read
        // directly behind this one.
        if (static_cast<int32_t>(length) <= 0) continue;
        const uint8_t *body = cursor.take(length);
        if (!body) break;  // a chunk cut short ends the file
        // Tested after take, which has already moved the cursor past the body, so chunks of other
        // kinds are stepped over.
        if (!isTag(tag, "FIDD")) continue;
        // A new one for each chunk, so a damaged chunk after a good one is dropped without harming
        // what loaded already holds.
        fiducialDef candidate;
        if (candidate.readChunk(body, length) < 0) continue;
        loaded.takeFrom(candidate);
        found = true;
    }
    if (!found) return RUVO_ERROR_READ_FILE;
    // Reading and parsing are done, so the lock covers just the exchange. recognise holds the same
    // mutex and therefore cannot build a recogniser from a half-replaced definition.
    ruvoMutexLocker lock(visionRecordMutex());
    takeFrom(loaded);
    return RUVO_OK;
}

// Moves ownership: this definition frees its own data first, then takes the pointers, and other is
// emptied so that its destructor does not free them again. other must be a different object,
// because clear would otherwise destroy what is to be taken. The signal, request and last result
// stay with each object, so a thread waiting in getResult is not disturbed. The recogniser is not
// moved but built again on demand.
void fiducialDef::takeFrom(fiducialDef &other) {
    clear();
    m_keypoints = other.m_keypoints;
    m_keypointCount = other.m_keypointCount;
    m_capacity = other.m_capacity;
    m_templateImage = other.m_templateImage;
    m_flags = other.m_flags;
    other.m_keypoints = nullptr;
    other.m_keypointCount = 0;
    other.m_capacity = 0;
    other.m_templateImage = nullptr;
    other.m_lastDeletedIndex = -1;
}
