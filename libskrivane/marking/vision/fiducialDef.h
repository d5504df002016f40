// One taught fiducial: the keypoints that describe it, the grey template they
// were made from and the recognition flags, with the recogniser built from
// them and the hand-over through which any thread asks the camera thread for
// a recognition in the next live picture.
#pragma once

#include <wx/string.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "drvx/drvx_prcg.h"

class wxBitmap;
class wxImage;
struct ruvoSignal;
typedef struct ruvoBinHead ruvoBinHead;

// Largest template side a chunk may announce; anything above is hostile.
constexpr uint32_t FIDUCIAL_MAX_TEMPLATE_SIDE = 8192;
// How long a recognition request waits for the camera thread by default.
constexpr int FIDUCIAL_RESULT_WAIT_MS = 3000;

class fiducialDef {
  public:
    fiducialDef();
    ~fiducialDef();
    fiducialDef(const fiducialDef &) = delete;
    fiducialDef &operator=(const fiducialDef &) = delete;

    // Drops the recogniser, keypoints, template and detector bits.
    void clear();
    void releaseRecogniser();

    // Makes the template from image and appends the keypoints found inside
    // the rectangle (image pixels): 1 when keypoints are held then, 11 when
    // the template cannot be made or no keypoint exists.
    int addKeypoints(const wxImage &image, int xMin, int yMin, int xMax, int yMax);
    int addKeypoints(const wxBitmap &image, int xMin, int yMin, int xMax, int yMax);
    // Parks the keypoint behind the live ones; only the last deletion can
    // be undone, and the restored keypoint comes back at the end.
    void deleteKeypoint(int index);
    bool undoDeleteKeypoint();

    int getKeypointCount() const { return m_keypointCount; }
    const prcgKeypoint *getKeypoints() const { return m_keypoints; }
    const ruvoBinHead *getTemplateImage() const { return m_templateImage; }
    uint32_t getFlags() const { return m_flags; }
    // Mode and correction bits; the detector bits 0xF00 are kept.
    void setFlags(uint32_t flags);

    // Serves a pending request on image: the result status, 9 when nothing
    // was requested, 11 without image (the request stays) or recogniser.
    int recognise(const ruvoBinHead *image);
    // With an image recognises in the caller's thread; without one asks the
    // camera thread and waits at most waitMs, answering status 11 when no
    // frame came. Copies the result to out; returns 1.
    int getResult(prcgResult *out, const ruvoBinHead *image, int waitMs = FIDUCIAL_RESULT_WAIT_MS);
    bool isRequested() const { return m_recognitionRequested != 0; }
    // The last result served, without asking for a new one.
    prcgResult lastResult() const;

    // Appends one whole "FIDD" chunk to out; false when memory runs out. A
    // definition without template is written with no keypoints and a 0 x 0
    // template.
    bool writeChunk(std::vector<uint8_t> *out) const;
    // Reads a chunk body into this definition (cleared first): the bytes
    // consumed, or -1 when the body announces more than it holds (the
    // definition is left empty then).
    long readChunk(const uint8_t *body, size_t length);

    // ".fidd" files, path in UTF-8: 1, or 1003 cannot create / open. Loading
    // replaces this definition only on success: 1001 not "FORM", 1005 not
    // "SVIS", 21 damaged or no usable "FIDD" chunk.
    int saveFile(const wxString &path) const;
    int loadFile(const wxString &path);

  private:
    void takeFrom(fiducialDef &other);

    prcgKeypoint *m_keypoints;
    int32_t m_keypointCount;
    int32_t m_lastDeletedIndex;
    ruvoBinHead *m_templateImage;
    uint32_t m_flags;
    prcgRecogniser *m_recogniser;
    ruvoSignal *m_requestSignal;
    std::atomic<uint8_t> m_recognitionRequested;
    prcgResult m_result;
    size_t m_capacity;
};

// The template's grey value of one pixel: the same unsigned mean the camera
// frames are converted with, so that template and frames are made alike.
inline uint8_t fiducialGrey(uint8_t r, uint8_t g, uint8_t b) {
    return uint8_t((unsigned(r) + unsigned(g) + unsigned(b)) / 3u);
}
