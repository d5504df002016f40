/*
 * Turns a decoded picture into a project element of the kind the settings name. importImage asks
 * for the choices through the dialog hook, copies the settings, turns and inverts the picture and
 * then branches: a point cloud is written dot by dot into the element already in the list, while a
 * bitmap or light-table image becomes a new element that replaces the list's content at the very
 * end. Between the steps stepGoesOn reports progress and lets the user stop. The settings object
 * is shared with the dialog, so the copy has to be taken after the dialog has closed.
 */
#include "import/raster/rasterImport.h"

#include <cmath>
#include <memory>
#include <new>

#include "drvx/drvx_gfx.h"
#include "elements/entityScannerBitmap.h"
#include "elements/imageFile.h"
#include "elements/imageRoutines.h"
#include "import/importHelpers.h"
#include "model/elements/entityGroup.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_error.h"

namespace {

// Gives null for no project, no pen list or an index outside the list, so that callers have a
// single pointer to test.
const penData *penAt(const projectData *project, int index) {
    const penList *pens = project ? project->penLists[0] : nullptr;
    if (!pens || index < 0 || size_t(index) >= pens->size()) return nullptr;
    return (*pens)[size_t(index)];
}

// Source and destination are the same buffer: the corrections replace the picture's own pixels.
// The picture must be valid, as its sides are passed on unchecked.
bool correctColours(wxImage &picture, const imageImportSettings &s) {
    return drvx_gfx_process_colours(picture.GetData(), picture.GetData(), uint32_t(picture.GetWidth()),
                                    uint32_t(picture.GetHeight()), s.brightness, s.contrast, s.gamma, s.red, s.green,
                                    s.blue) == RUVO_OK;
}

wxImage toGrey(const wxImage &picture) { return picture.ConvertToGreyscale(0.299, 0.587, 0.114); }

// The toolkit's grey conversion (its weights and rounding) in the picture's
// own pixels: converting into a new picture would hold the largest picture
// twice and touch as much fresh memory again.
void makeGrey(wxImage &picture) {
    if (picture.HasMask()) {  // the toolkit leaves the mask colour as it is
        picture = toGrey(picture);
        return;
    }
    unsigned char *p = picture.GetData();
    const size_t n = size_t(picture.GetWidth()) * size_t(picture.GetHeight());
    for (size_t i = 0; i < n; ++i, p += 3) {
        // The weights add up to 1, so the rounded value fits a byte: pure red (255, 0, 0) gives
        // 76.245 and becomes 76.
        const double luma = p[0] * 0.299 + p[1] * 0.587 + p[2] * 0.114;
        p[0] = p[1] = p[2] = static_cast<unsigned char>(std::lround(luma));
    }
}

// The picture is converted in steps (turned, corrected, scaled, dithered
// layer by layer, made an element); each reports the share of the import
// done when it is over.
bool stepGoesOn(const importContext &ctx, double from, double share) {
    // The share is passed as thousandths: 0.4 becomes 400 of 1000. On false the callers end the
    // import with RUVO_ERROR_STOPPED.
    return importPassGoesOn(ctx, from, 1, uint64_t(share * 1000), 1000);
}

// Scales the picture until one pixel is one dot, then dithers it once per layer and appends the
// dark pixels to the list's first element. The pen comes first because its spot size sets the
// pitch, and the pitch sets the number of pixels.
int importPointCloud(const importContext &ctx, wxImage &picture, importElementList &list,
                     const imageImportSettings &s, double from) {
    entityBase *target = list.first();
    if (!target) return RUVO_ERROR_NO_MEMORY;
    const int penIndex = s.penIndex >= 0 ? s.penIndex : getDefaultPenIndex(ctx.project);
    const penData *pen = penAt(ctx.project, penIndex);
    // A pen without a spot size would put every dot on one spot.
    if (!pen || pen->spotSize <= 0) return RUVO_ERROR_INVALID_INPUT;
    const double spot = pen->spotSize / 10000.0;
    // A spot size of 5000 is 0.5 mm, and 25 percent overlap reduces the pitch to 0.375 mm. A
    // picture 400 pixels wide without a set width counts as 40 mm, and 40 / 0.375 = 106.7 gives
    // 106 columns.
    const double pitch = spot - spot / 100.0 * s.overlapPercent;
    const double width = s.cloudWidth > 0.0 ? s.cloudWidth : picture.GetWidth() / 10.0;
    const double height = s.cloudHeight > 0.0 ? s.cloudHeight : picture.GetHeight() / 10.0;
    const double fu = std::trunc(width / pitch), fv = std::trunc(height / pitch);
    // Tested as doubles, before the casts to int. The negated form also refuses a NaN, and the
    // limit refuses the infinite count that a pitch of 0 would give.
    if (!(fu >= 1.0 && fv >= 1.0) || fu * fv > double(IMAGE_FILE_MAX_PIXELS)) return RUVO_ERROR_OUT_OF_RANGE;
    const int u = int(fu), v = int(fv), a = u / 2, b = v / 2;
    wxImage scaled = picture.Scale(u, v, wxIMAGE_QUALITY_HIGH);
    if (!scaled.IsOk() || !correctColours(scaled, s)) return RUVO_ERROR_NO_MEMORY;
    wxImage grey = toGrey(scaled);
    if (!grey.IsOk()) return RUVO_ERROR_NO_MEMORY;
    if (!stepGoesOn(ctx, from, 0.4)) return RUVO_ERROR_STOPPED;
    // layerLevels has six entries, so a larger count would read past its end.
    const int layers = std::max(1, std::min(6, int(s.layerCount)));
    uint32_t *capacity = list.capacityOf(target);
    const bool upright = (s.flags & IMAGE_IMPORT_UPRIGHT) != 0;
    // With several layers the level sets the dither offset: 95 leaves 5 percent of 255, cut to 12,
    // and 70 gives 76. A single layer uses offset 0 and ignores its level.
    for (int i = 0; i < layers; ++i) {
        // Each layer dithers what the layers before it left in the grey picture.
        const int offset = layers > 1 ? int(std::trunc((100 - s.layerLevels[i]) / 100.0 * 255.0)) : 0;
        wxImage dots = ditherFloydSteinberg(grey, offset);
        if (!dots.IsOk()) return RUVO_ERROR_NO_MEMORY;
        if (!imageToPointCloud(ctx.project, dots, target, capacity, u, v, a, b, pitch, i * s.layerDistance, upright))
            return RUVO_ERROR_NO_MEMORY;
        if (!stepGoesOn(ctx, from, 0.4 + 0.6 * (i + 1) / layers)) return RUVO_ERROR_STOPPED;
    }
    // The dots must be marked with the pen whose spot size gave their pitch.
    target->record.pens[0] = static_cast<uint16_t>(penIndex);
    return RUVO_OK;
}

}  // namespace

imageImportSettings &currentImageImportSettings() {
    static imageImportSettings settings;
    return settings;
}

int createImageFromFile(const wxString &path, wxImage &picture, const imageDecodeWatch &watch) {
    return loadImageFile(path, picture, watch, IMAGE_IMPORT_MAX_PIXELS);
}

// Walks from the bottom row up and from right to left, so picture rows become rising coordinates.
// With u = v = 4, a = b = 2 and a pitch of 0.5, x runs 1.0, 0.5, 0, -0.5 from the right column to
// the left, and the rows run from -1.0 at the bottom to 0.5 at the top.
bool imageToPointCloud(projectData *project, const wxImage &picture, entityBase *element, uint32_t *capacity, int u,
                       int v, int a, int b, double pitch, double level, bool upright) {
    // The pixel index below is built from u and v, so they have to be the picture's real sides.
    if (!picture.IsOk() || picture.GetWidth() != u || picture.GetHeight() != v) return false;
    const unsigned char *data = picture.GetData();
    for (int r = v - 1; r >= 0; --r) {
        const int rr = v - 1 - r;
        for (int c = u - 1; c >= 0; --c) {
            if (data[(size_t(r) * size_t(u) + size_t(c)) * 3] >= 128) continue;
            const int cc = u - 1 - c;
            const double x = (a - cc) * pitch, across = (rr - b) * pitch;
            const bool ok = upright ? appendDot(element, x, level, across, false, project, capacity)
                                    : appendDot(element, x, across, level, false, project, capacity);
            if (!ok) return false;
        }
    }
    return true;
}

int importImage(const importContext &ctx, wxImage &picture, importElementList &list, double from) {
    if (!picture.IsOk()) return RUVO_ERROR_INVALID_INPUT;
    // A silent import, or one without a registered dialog, goes on with the settings as they
    // stand.
    if (!ctx.silent && importDialogs().imageImport) {
        const int asked = importDialogs().imageImport(ctx.owner, ctx.project, picture, ctx.engine);
        if (asked != RUVO_OK) return asked;
    }
    // The conversion begins (after the choices were asked).
    if (!stepGoesOn(ctx, from, 0)) return RUVO_ERROR_STOPPED;
    const imageImportSettings s = currentImageImportSettings();
    // Other angles leave the picture unturned; the dialog folds its turns into these values.
    switch (s.rotation) {
        case 90:
            picture = picture.Rotate90(true);
            break;
        case 180:
            picture = picture.Rotate180();
            break;
        case -90:
            picture = picture.Rotate90(false);
            break;
        default:
            break;
    }
    if (!picture.IsOk()) return RUVO_ERROR_NO_MEMORY;
    if (s.flags & IMAGE_IMPORT_INVERT) invertImage(picture);
    if (!stepGoesOn(ctx, from, 0.2)) return RUVO_ERROR_STOPPED;

    if (s.flags & IMAGE_IMPORT_AS_POINT_CLOUD) {
        return importPointCloud(ctx, picture, list, s, from);
    }

    std::unique_ptr<entityImage> element;
    double pixelsPerMm;
    if (s.flags & (IMAGE_IMPORT_AS_SCANNER_BITMAP | IMAGE_IMPORT_AS_COLOUR_BITMAP)) {
        const penData *pen = penAt(ctx.project, getDefaultPenIndex(ctx.project));
        if (!pen || pen->spotSize <= 0) return RUVO_ERROR_INVALID_INPUT;
        // One pixel per spot of the default pen: a spot size of 500 is 0.05 mm and gives 20 pixels
        // per mm. If both kind bits are set, the plain scanner bitmap is made.
        pixelsPerMm = 1.0 / (pen->spotSize / 10000.0);
        const bool coloured = (s.flags & IMAGE_IMPORT_AS_SCANNER_BITMAP) == 0;
        if (coloured)
            element.reset(new (std::nothrow) entityColourScannerBitmap(ctx.engine, ctx.project, ctx.project->rootGroup));
        else
            element.reset(new (std::nothrow) entityScannerBitmap(ctx.engine, ctx.project, ctx.project->rootGroup));
        if (!element) return RUVO_ERROR_NO_MEMORY;
        element->record.pens[0] = static_cast<uint16_t>(getDefaultPenIndex(ctx.project));
        if (!correctColours(picture, s)) return RUVO_ERROR_NO_MEMORY;
        if (!coloured) makeGrey(picture);
    } else {
        element.reset(new (std::nothrow) entityImage(ctx.engine, ctx.project, ctx.project->rootGroup));
        if (!element) return RUVO_ERROR_NO_MEMORY;
        element->newUiParameters();
        if (!correctColours(picture, s)) return RUVO_ERROR_NO_MEMORY;
        if (s.flags & IMAGE_IMPORT_GREYSCALE) makeGrey(picture);
        // 254 dpi gives 10 pixels per mm. The limits are applied here too because a silent import
        // does not pass through the dialog.
        pixelsPerMm = std::max(9, std::min(10000, int(s.resolutionDpi))) / 25.4;
    }
    if (!picture.IsOk() || !element->getUiParameters()) return RUVO_ERROR_NO_MEMORY;
    if (!stepGoesOn(ctx, from, 0.6)) return RUVO_ERROR_STOPPED;
    element->name = ctx.name;
    if (!(s.flags & (IMAGE_IMPORT_AS_SCANNER_BITMAP | IMAGE_IMPORT_AS_COLOUR_BITMAP)))
        element->getUiParameters()->name = ctx.name;
    element->pixelsPerMm = pixelsPerMm;
    // The corrections are now part of the picture; the element's own stay 0.
    // The element takes the picture's pixels themselves, not a copy: the
    // caller's picture is left empty, so that the element holds them alone.
    wxImage *kept = new (std::nothrow) wxImage(picture);
    if (!kept) return RUVO_ERROR_NO_MEMORY;
    picture = wxImage();
    const int rc = element->setImage(kept, false);
    if (rc != RUVO_OK) return rc;
    element->createTreeIcon();
    if (!stepGoesOn(ctx, from, 1)) return RUVO_ERROR_STOPPED;
    // Done after the last check: until here the list keeps its primary element, and an early
    // return frees the new one through the unique_ptr.
    list.clear();
    list.append(element.release());
    return RUVO_OK;
}
