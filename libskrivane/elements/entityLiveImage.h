// The live camera image shown behind the design: every frame the capture
// thread takes replaces its picture, drawn over a fixed rectangle of the
// working area, optionally in false colours by brightness. Never marked;
// written, it is a light-table image.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "elements/entityImage.h"

struct ruvoBinHead;

// The current false-colour palette (256 RGB triples, index = brightness),
// or null for the camera's own colours. Always points to a whole table.
extern std::atomic<const uint8_t *> g_falseColourPalette;
// Set by the marking engine while the camera must not show frames.
extern std::atomic<uint8_t> g_cameraPaused;

class entityLiveImage : public entityImage {
  public:
    entityLiveImage(engineInitData *engine, projectData *project, entityBase *parent);
    ~entityLiveImage() override;

    // Held by the canvas while it paints the frame and by the capture
    // thread while it takes one.
    void lock();
    void unlock();

    // The rectangle the frame covers, mm: top-left (x, y), y grows upwards.
    // The unlocked form is for callers that hold imageMutex.
    void setAreaUnlocked(double x, double y, double width, double height);
    void setArea(double x, double y, double width, double height);

    // Takes a camera frame (24-bit RGB, subtype 1, or 8-bit grey, subtype
    // 17) over the given area; the block stays the caller's. 1; 11 no block
    // or memory; 9 not an image block; 16 an area or frame without size or
    // a block shorter than its pixels; 27 a frame above the picture limit;
    // 4109 another pixel format (the old picture stays).
    int setFrame(const ruvoBinHead *block, double x, double y, double width, double height);
    // A picture file shown as a frame: 21 unreadable, 11, else setFrame's code.
    int loadImageFile(const wxString &path, double x, double y, double width, double height);

    uint8_t paletteBuffer[768] = {};

  protected:
    // Frames come at one size for a long time: the pixel each rendered
    // pixel takes is worked out once per size and margins, and the memory of
    // a rendering nobody holds any more takes the next frame's.
    int scalePicture(const wxImage &picture, int width, int height, std::shared_ptr<wxImage> *scaled) override;

  private:
    // Where each rendered pixel comes from: a byte offset into a source row
    // for every column, a source row for every row. Empty when the scaling
    // is no plain pick of pixels (a whole-number shrink averages them).
    struct pixelMap {
        int sourceWidth = 0, sourceHeight = 0, width = 0, height = 0;
        int left = 0, right = 0, top = 0, bottom = 0;
        bool picks = false;
        std::vector<uint32_t> columns, rows;
    };
    bool preparePixelMap(int sourceWidth, int sourceHeight, int width, int height, int left, int right, int top,
                         int bottom);

    ruvoMutex *frameMutex;
    pixelMap map;
    std::shared_ptr<wxImage> lastRendering;  // offered again when nobody else holds it
    wxImage *spareFrame = nullptr;           // a frame's memory, for the next frame
};

// Selects false-colour palette 0-6 (0 off; 1 rainbow; 2, 3 rainbow in 4 or
// 8 interference bands; 4 white-blue-green-yellow-red; 5, 6 its bands),
// computing the banded ones into buffer (768 bytes, kept by the caller as
// long as the palette is used). Other numbers change nothing.
void setFalseColour(uint8_t *buffer, uint32_t palette);
// The fixed tables, 256 RGB triples each.
const uint8_t *rainbowPalette();
const uint8_t *wbgyrPalette();
