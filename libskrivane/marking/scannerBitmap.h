// Scanner bitmaps as image blocks: which part of the rendered grey image each
// head marks, the mask of pixels a later head still has to mark, and the
// blocks that carry them.
#pragma once

#include <cstdint>
#include <vector>

#include "ruvo_util.h"

struct penData;

// The element's rendered image as the walk hands it over.
struct scannerBitmapImage {
    int width = 0, height = 0;
    const uint8_t *rgb = nullptr;  // width x height x 3 bytes
    double resolution = 0.0;       // pixels per mm
    double left = 0.0, top = 0.0;  // first bounding-box corner (mm), after the output matrix
    uint32_t flags = 0;            // 0x2 the pen's grey curve, 0x80 inverted
};

class entityBase;

// Where the rendered image of a scanner-bitmap element comes from: the image
// element fills image (pixels, resolution, flags) and answers true, or
// false when it has no rendering. An empty entry: no image.
struct scannerBitmapServices {
    bool (*renderedImage)(entityBase *element, scannerBitmapImage *image);
};
extern scannerBitmapServices scannerBitmapCalls;

// A head's working area in micrometres: left, top, width, height.
struct scannerBitmapArea {
    int32_t x, y, width, height;
};

// What one head gets: the part of the image (pixels) and, for every head
// after the first served one, the packed mask of pixels still to mark.
struct scannerBitmapPart {
    int head = -1;
    int left = 0, top = 0, width = 0, height = 0;
    bool hasMask = false;
    std::vector<uint8_t> mask;  // rows of (width + 7) / 8 bytes, most significant bit first, 1 = still to mark
};

// The parts for the heads marked in served (areas per head). With one
// served head it gets the whole image. Heads whose part is empty or whose
// mask has no bit set are left out.
std::vector<scannerBitmapPart> planScannerBitmap(const scannerBitmapImage &image, const bool *served,
                                                 const scannerBitmapArea *areas, int headCount);

// The grey byte of a pixel from its red value, with the element's flags and
// the pen (its grey curve when the pen's flag 0x100 and the element's 0x2 are set).
uint8_t scannerBitmapGrey(uint8_t red, uint32_t elementFlags, const penData *pen);

// Blocks (null without memory, caller releases): the position record, the
// grey image of a part (type 2, subtype 17, 8 bits) and its mask (subtype 18, 1 bit).
ruvoBinHead *createBitmapPosBlock(const scannerBitmapImage &image, const scannerBitmapArea &area, int32_t spotSize);
ruvoBinHead *createBitmapGreyBlock(const scannerBitmapImage &image, const scannerBitmapPart &part, const penData *pen);
ruvoBinHead *createBitmapMaskBlock(const scannerBitmapPart &part);
