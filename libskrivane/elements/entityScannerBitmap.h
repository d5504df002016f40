// Scanner bitmaps: pictures the scanner controller marks line by line, one
// dot per pixel at the pitch of the pen's spot. A coloured scanner bitmap is
// marked as one black-and-white scanner bitmap per colour pen.
#pragma once

#include <memory>
#include <vector>

#include "elements/entityImage.h"
#include "elements/imageRoutines.h"

class entityScannerBitmap : public entityImage {
  public:
    entityScannerBitmap(engineInitData *engine, projectData *project, entityBase *parent);
    ~entityScannerBitmap() override = default;

    // The image chunk under "SCBM" unless the caller names a tag.
    int writeChunk(chunkWriter &out, const char *tag) override {
        return entityImage::writeChunk(out, tag ? tag : "SCBM");
    }

    // The resolution follows the first pen's spot size; then the corrections
    // and the image mode are applied to the rendering.
    int render(bool showBusyCursor) override;
    int getMaxImageSize() const override { return 4 * entityImage::getMaxImageSize(); }

  protected:
    // Pixels per mm from the spot size of the element's first pen (list 0).
    void takeResolutionFromPen();
    // Renders at one pixel per spot. True when a new rendering in rendered
    // still waits for the corrections; otherwise rc is the render's result.
    bool freshRendering(std::shared_ptr<const wxImage> &rendered, int &rc);
};

class entityColourScannerBitmap : public entityScannerBitmap {
  public:
    entityColourScannerBitmap(engineInitData *engine, projectData *project, entityBase *parent);
    ~entityColourScannerBitmap() override;

    // The image chunk under "CSCB"; the pen layers are not stored.
    int writeChunk(chunkWriter &out, const char *tag) override {
        return entityImage::writeChunk(out, tag ? tag : "CSCB");
    }

    void clearRendering() override;
    // Every pixel becomes the colour of the nearest colour pen.
    int render(bool showBusyCursor) override;

    // The scanner bitmap of the index-th colour pen, made from the current
    // rendering at the first call; null beyond the last one. A pen without
    // power gets a layer without rendering.
    entityScannerBitmap *getPenLayer(uint32_t index);
    void clearPenLayers();

    std::vector<penColourEntry> penColours;

  private:
    std::vector<std::unique_ptr<entityScannerBitmap>> penLayers;
};

// Pen flag: the pen's after-mark colour takes part in coloured scanner bitmaps.
constexpr uint32_t PEN_FLAG_SCANNER_BITMAP_COLOUR = 0x8;
