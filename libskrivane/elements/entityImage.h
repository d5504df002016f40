// Raster-image elements: the picture as loaded, its rendering at the
// element's size, rotation and resolution, and the colour settings that the
// scanner bitmaps apply. Light-table images are shown, not marked; scanner
// bitmaps (entityScannerBitmap.h) are marked from their rendering.
#pragma once

#include <wx/image.h>

#include <cstdint>
#include <memory>

#include "model/elements/entityBase.h"
#include "ruvo_error.h"

struct ruvoMutex;
struct ruvoBinHead;

// Image flags: the image mode in bits 0 to 3, then the bit flags.
enum : uint32_t {
    ENTITY_IMAGE_MODE_MASK = 0xF,
    ENTITY_IMAGE_MODE_FLOYD_STEINBERG = 1,
    ENTITY_IMAGE_MODE_BLACK_WHITE = 2,
    ENTITY_IMAGE_MODE_GREYSCALE = 3,
    ENTITY_IMAGE_FLAG_BIDIRECTIONAL = 0x10,
    ENTITY_IMAGE_FLAG_BOTTOM_TO_TOP = 0x20,
    ENTITY_IMAGE_FLAG_NO_LINE_INCREMENT = 0x40,
    ENTITY_IMAGE_FLAG_INVERT = 0x80,
    ENTITY_IMAGE_FLAG_KEEP_WIDTH = 0x100,
    ENTITY_IMAGE_FLAG_KEEP_HEIGHT = 0x200,
};

class entityImage : public entityBase {
  public:
    entityImage(engineInitData *engine, projectData *project, entityBase *parent);
    ~entityImage() override;

    // The element chunk followed by the image block: settings and the
    // picture, ZIP-packed (raw when no archive can be made); 1. The
    // resolution and the crop margins are not stored.
    int writeChunk(chunkWriter &out, const char *tag) override;
    // Reads the element chunk and the picture. ok 1 only with a picture; a
    // block that states more than its chunk holds, a picture above the
    // size limit or a damaged archive leave the element without one.
    uint32_t readChunk(chunkCursor &in, int *ok, projectData *project, entityGroup *group) override;

    // Slot 15: drops the rendering; the output is regenerated before its next use.
    virtual void clearRendering();
    // Slot 16: renders the picture to the element's size and rotation: 1
    // (also without a picture), 11 when the scaled picture cannot be made.
    virtual int render(bool showBusyCursor);
    // Slot 17: renders and, on success and with update, regenerates the
    // output; a failed rendering leaves the output stale.
    virtual int updateRendering(bool showBusy, bool update);
    // The largest rendered width or height in pixels.
    virtual int getMaxImageSize() const { return 8192; }
    // Mirror the picture (and the rendering) left-right or top-bottom; an
    // element without a picture stays as it is.
    virtual void mirrorX();
    virtual void mirrorY();

    // Quarter turns go into the picture itself (its rectangle swaps sides
    // about its first corner); the rest, between -45 and 45 degrees, goes
    // onto the matrix.
    void rotate(const drvx_point *centre, double ax, double ay, double az) override;

    // Pixels cut off each side of the rendering before it is stretched back
    // to its size; at least one pixel row and column always remain. The next
    // rendering applies them.
    void setCropMargins(uint16_t left, uint16_t right, uint16_t top, uint16_t bottom);
    // The four margins added up (0: nothing is cut off).
    int cropMarginSum() const { return cropLeft + cropRight + cropTop + cropBottom; }

    // Takes ownership of picture (null or invalid: 16, the picture is
    // deleted) and drops the rendering. Without keepGeometry the matrix is
    // reset and the rectangle sized to the picture at pixelsPerMm; with it
    // the rectangle stays, or follows the aspect ratio with the keep flags.
    // 11 when the points cannot be allocated.
    int setImage(wxImage *picture, bool keepGeometry);
    // A copy of the picture (the caller deletes it), or null without one.
    wxImage *copyOriginalImage() const;
    // Copies picture, resolution, flags and colour settings of source.
    bool copyImageFrom(const entityImage *source);
    // The element-tree icon (at most 15 pixels a side) from the picture:
    // 1, or 9 without a picture. Call it in the GUI thread.
    int createTreeIcon();

    // The current rendering, shared: it stays valid for the caller while the
    // element renders anew. Empty when there is none.
    std::shared_ptr<const wxImage> getRenderedImage() const;
    void setRenderedImage(const wxImage &picture);
    // Distorts the rendering the way a keystone correction moves points:
    // along one axis each pixel line is stretched about the working-area
    // centre by a factor running from 1 to factor across box (topLeft: the
    // factor grows towards the top or left). The warped picture replaces the
    // element's picture. 1 (also for a factor of 1 at four decimals); 11
    // when the new picture cannot be made, the element unchanged.
    int applyKeystone(const projectData *project, const drvx_rect &box, bool horizontal, bool topLeft, double factor);
    // Height of a rendered row's upper edge above the element's bottom, and
    // the x of a column's left edge from its left, in mm; pitch gets the
    // mm per rendered pixel.
    double rowPosition(int row, double *pitch) const;
    double columnPosition(int column, double *pitch) const;

    // The rendering scaled to w x h screen pixels, made again only when the
    // rendering or the size changed; invalid without a rendering. GUI thread.
    wxBitmap getDisplayBitmap(int w, int h);

    // The rendering as an image block (24-bit RGB, width and height
    // big-endian at bytes 16 and 20), or null without a rendering or memory.
    // The caller releases it with ruvo_util_release_bin_data.
    ruvoBinHead *getRenderedBinData() const;
    bool hasPicture() const;
    // Picture size in pixels (0 x 0 without one).
    wxSize getPictureSize() const;

    double pixelsPerMm = 30.0;
    uint32_t imageFlags = 0;
    int32_t brightness = 0;  // -128..127
    int32_t contrast = 0;
    int32_t gamma = 0;
    uint8_t redFactor = 0;
    uint8_t greenFactor = 0;
    uint8_t blueFactor = 0;
    bool imageChanged = false;
    double lastRenderAngle = -999999.0;

  protected:
    // The rendering shared by every image kind (under imageMutex); fresh
    // (when given) tells whether a new rendering was made, rather than the
    // current one found to fit.
    int renderPicture(bool *fresh = nullptr);
    // The rendering's pixels: picture scaled to width x height, then the
    // crop margins cut off and the rest stretched back to that size. 1, or
    // 11 when memory runs out. Called under imageMutex.
    virtual int scalePicture(const wxImage &picture, int width, int height, std::shared_ptr<wxImage> *scaled);

    mutable ruvoMutex *imageMutex;
    // Picture, rendering and margins change only under imageMutex.
    wxImage *sourceImage = nullptr;
    std::shared_ptr<const wxImage> renderedImage;
    uint16_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;

  private:
    wxBitmap *treeIcon = nullptr;  // kept by the process, see createTreeIcon
    wxBitmap *displayBitmap = nullptr;
    std::shared_ptr<const wxImage> displaySource;  // the rendering displayBitmap shows
};

// Rounds half away from zero, as every pixel size of a rendering is rounded.
int roundPixels(double v);
