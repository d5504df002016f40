/*
 * Turns a picture element into the pixels the scanner marks: the first pen gives the resolution,
 * the base class renders the picture, and the result is corrected, brought to the image mode and
 * stored back as the rendering. Both render methods begin with freshRendering, which tells them
 * whether there is anything left to do. The coloured variant maps the rendering to pen colours
 * instead, and getPenLayer cuts it into one mask per colour on request. Colour list and layers are
 * kept under imageMutex until clearPenLayers empties them.
 */
#include "elements/entityScannerBitmap.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "drvx/drvx_gfx.h"
#include "model/elements/entityServices.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_device.h"
#include "ruvo_msgbox.h"
#include "model/engine_init_data.h"

namespace {

// Null covers no project, no list 0, the empty marker and an index past the end of the list.
const penData *firstPen(const projectData *project, const entityBase *element) {
    const penList *pens = project ? project->penLists[0] : nullptr;
    const uint16_t index = element->record.pens[0];
    if (!pens || index == ENTITY_PEN_EMPTY || index >= pens->size()) return nullptr;
    return (*pens)[index];
}

// Works byte by byte: 128 becomes 0 and 129 becomes 255, so a grey pixel with three equal channels
// comes out pure black or white.
void threshold(wxImage &image) {
    unsigned char *data = image.GetData();
    // Widened before multiplying: 30000 by 30000 pixels make 2700000000 bytes, more than a 32-bit
    // int holds.
    const size_t n = size_t(image.GetWidth()) * size_t(image.GetHeight()) * 3;
    for (size_t i = 0; data && i < n; ++i) data[i] = data[i] > 128 ? 255 : 0;
}

// The corrections as one new picture; false when it cannot be made.
bool correctColours(const wxImage &in, wxImage &out, int brightness, int contrast, int gamma, int red, int green,
                    int blue) {
    out = wxImage(in.GetWidth(), in.GetHeight(), false);
    if (!out.IsOk()) return false;
    return drvx_gfx_process_colours(out.GetData(), in.GetData(), uint32_t(in.GetWidth()), uint32_t(in.GetHeight()),
                                    brightness, contrast, gamma, red, green, blue) == RUVO_OK;
}

}  // namespace

entityScannerBitmap::entityScannerBitmap(engineInitData *engine, projectData *project, entityBase *parent)
    : entityImage(engine, project, parent) {
    type = ENTITY_TYPE_SCANNER_BITMAP;
    // Lasers of kinds 1 and 8 mark grey poorly; they start dithered.
    const uint8_t laserKind = project ? project->cardInfo[0][RUVO_SCANNER_INFO_DEVICE_KIND] : 0;
    imageFlags = laserKind == 1 || laserKind == 8 ? ENTITY_IMAGE_MODE_FLOYD_STEINBERG : ENTITY_IMAGE_MODE_GREYSCALE;
    newUiParameters()->name = "Scanner Bitmap";
    if (entityHost.scannerBitmapPage) panel = entityHost.scannerBitmapPage(engine, project, uiParameters->name);
}

void entityScannerBitmap::takeResolutionFromPen() {
    // One pixel per laser spot. A pen without a spot size keeps the last
    // resolution rather than asking for an endless picture.
    const penData *pen = firstPen(project, this);
    // The spot size counts ten-thousandths of a millimetre: 500 is 0.05 mm and gives 20 pixels per
    // mm.
    if (pen && pen->spotSize > 0) pixelsPerMm = 1.0 / (pen->spotSize / 10000.0);
}

// False with RUVO_OK means nothing is left to do, because there is no picture or the last
// rendering still fits. Callers return rc unchanged in either case.
bool entityScannerBitmap::freshRendering(std::shared_ptr<const wxImage> &rendered, int &rc) {
    takeResolutionFromPen();
    bool fresh = false;
    rc = renderPicture(&fresh);
    if (rc != RUVO_OK) return false;
    rendered = getRenderedImage();
    if (!rendered) {
        // Success without a rendering is an error just when there was a picture to render; an
        // empty element counts as done.
        rc = hasPicture() ? RUVO_ERROR_NO_MEMORY : RUVO_OK;
        return false;
    }
    // A rendering that still fits has had its corrections already.
    return fresh;
}

int entityScannerBitmap::render(bool showBusyCursor) {
    (void)showBusyCursor;
    std::shared_ptr<const wxImage> rendered;
    int rc = RUVO_OK;
    if (!freshRendering(rendered, rc)) return rc;
    wxImage picture;
    if (brightness || contrast || gamma) {
        if (!correctColours(*rendered, picture, brightness, contrast, gamma, 0, 0, 0)) return RUVO_ERROR_NO_MEMORY;
    } else {
        // wxImage copies share their pixels, so a deep copy is needed before threshold writes in
        // place; otherwise it would change the const rendering.
        picture = rendered->Copy();
        if (!picture.IsOk()) return RUVO_ERROR_NO_MEMORY;
    }
    switch (imageFlags & ENTITY_IMAGE_MODE_MASK) {
        case ENTITY_IMAGE_MODE_FLOYD_STEINBERG:
            picture = ditherFloydSteinberg(picture, 0);
            if (!picture.IsOk()) return RUVO_ERROR_NO_MEMORY;
            break;
        case ENTITY_IMAGE_MODE_BLACK_WHITE:
            threshold(picture);
            break;
        default:
            break;
    }
    setRenderedImage(picture);
    if (entityHost.scannerBitmapRendered) entityHost.scannerBitmapRendered(this);
    return RUVO_OK;
}

entityColourScannerBitmap::entityColourScannerBitmap(engineInitData *engine, projectData *project, entityBase *parent)
    : entityScannerBitmap(engine, project, parent) {
    type = ENTITY_TYPE_COLOUR_SCANNER_BITMAP;
    // The base constructor has made uiParameters already, so the name alone changes.
    uiParameters->name = "Coloured Scanner Bitmap";
    // Assigned in both cases, so that the page the base constructor may have set for plain scanner
    // bitmaps does not stay.
    panel = entityHost.colourScannerBitmapPage
                ? entityHost.colourScannerBitmapPage(engine, project, uiParameters->name)
                : nullptr;
}

entityColourScannerBitmap::~entityColourScannerBitmap() { clearPenLayers(); }

// The layers are cut from the rendering and would be stale without it, so they go first.
void entityColourScannerBitmap::clearRendering() {
    clearPenLayers();
    entityImage::clearRendering();
}

// Pointers handed out by getPenLayer are invalid after this.
void entityColourScannerBitmap::clearPenLayers() {
    ruvoMutexLocker lock(imageMutex);
    penLayers.clear();
    penColours.clear();
}

int entityColourScannerBitmap::render(bool showBusyCursor) {
    (void)showBusyCursor;
    std::shared_ptr<const wxImage> rendered;
    int rc = RUVO_OK;
    if (!freshRendering(rendered, rc)) return rc;
    if (brightness || contrast || gamma || redFactor || greenFactor || blueFactor) {
        wxImage corrected;
        // The casts read the colour factors as signed bytes: a stored 0xFF counts as -1.
        if (!correctColours(*rendered, corrected, brightness, contrast, gamma, int8_t(redFactor), int8_t(greenFactor),
                            int8_t(blueFactor)))
            return RUVO_ERROR_NO_MEMORY;
        setRenderedImage(corrected);
        // Fetched again, since the old pointer still holds the uncorrected picture.
        rendered = getRenderedImage();
    }
    std::vector<penColourEntry> colours;
    {
        ruvoMutexLocker lock(imageMutex);
        if (penColours.empty()) collectPenColours(project, penColours);
        // Working on a copy lets the message box and the mapping run without the lock.
        colours = penColours;
    }
    // A single colour would turn the whole picture into one flat area. The rendering then stays
    // unmapped and the result is still RUVO_OK.
    if (colours.size() < 2) {
        ruvoMessageBox(nullptr, isMessageBoxEnabled(engine),
                       ::translate("Can't generate coloured scanner bitmap, no pens defined for use as colours!"),
                       ::translate("Error"), wxOK | wxICON_ERROR);
        return RUVO_OK;
    }
    wxImage mapped = mapImageToPenColours(colours, *rendered);
    if (!mapped.IsOk()) return RUVO_ERROR_NO_MEMORY;
    setRenderedImage(mapped);
    return RUVO_OK;
}

entityScannerBitmap *entityColourScannerBitmap::getPenLayer(uint32_t index) {
    // The layers come from the rendering: a bitmap not rendered yet renders first.
    if (!getRenderedImage() && hasPicture()) render(false);
    // Locked after the render above, which takes the same mutex itself.
    ruvoMutexLocker lock(imageMutex);
    if (penLayers.empty()) {
        if (penColours.empty()) collectPenColours(project, penColours);
        std::shared_ptr<const wxImage> rendered = getRenderedImage();
        const penList *pens = project ? project->penLists[0] : nullptr;
        for (const penColourEntry &colour : penColours) {
            auto layer = std::make_unique<entityScannerBitmap>(engine, project, nullptr);
            layer->record.pens[0] = static_cast<uint16_t>(colour.pen);
            // Same corners and resolution as the whole bitmap, so that the masks lie exactly over
            // one another.
            layer->cornerTopLeft = cornerTopLeft;
            layer->cornerBottomRight = cornerBottomRight;
            layer->pixelsPerMm = pixelsPerMm;
            layer->imageFlags = imageFlags;
            const penData *pen = pens && colour.pen < pens->size() ? (*pens)[colour.pen] : nullptr;
            if (rendered && rendered->IsOk() && pen && pen->power != 0) {
                wxImage mask(rendered->GetWidth(), rendered->GetHeight(), false);
                if (mask.IsOk()) {
                    const unsigned char *in = rendered->GetData();
                    unsigned char *out = mask.GetData();
                    const size_t n = size_t(mask.GetWidth()) * size_t(mask.GetHeight());
                    for (size_t i = 0; i < n; ++i) {
                        // An exact comparison will do, because render has replaced the pixels by
                        // colours from this list.
                        const bool same =
                            in[i * 3] == colour.red && in[i * 3 + 1] == colour.green && in[i * 3 + 2] == colour.blue;
                        std::memset(out + i * 3, same ? 255 : 0, 3);
                    }
                    layer->setRenderedImage(mask);
                }
            }
            penLayers.push_back(std::move(layer));
        }
    }
    return index < penLayers.size() ? penLayers[index].get() : nullptr;
}
