/*
 * Holds a loaded picture and makes from it a rendering at the element's size, angle and
 * resolution. setImage stores the picture and lays out four points: points 2 and 3 span the
 * unturned picture, points 0 and 1 the box around the turned one. renderPicture derives that box,
 * has updateOutput carry it into the output, and reads the pixel size from there before
 * scalePicture makes the pixels. A finished rendering is replaced, not altered, so a reader that
 * holds the shared pointer can go on using it. Picture, rendering and margins are guarded by
 * imageMutex.
 */
#include "elements/entityImage.h"

#include <wx/bitmap.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_matrix.h"
#include "model/outputMatrix.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_thread.h"
#include "ruvo_util.h"

namespace {

// Set by setImage on points 2 and 3, the unturned corners; points 0 and 1 carry no flags after a
// rendering.
constexpr uint32_t kPictureCornerFlag = 0x20;
// 268,435,456 pixels, about 805 MB at three bytes each. The default side limit of 8192 gives at
// most 67,108,864, so this bound matters where getMaxImageSize is overridden with a larger value.
constexpr int64_t kMaxRenderedPixels = int64_t(1) << 28;

// Tree icons are shared by pointer with every copy of an element's UI
// record (clones included), so an icon must outlive the element that made
// it: the icons stay for the life of the process, one per element that ever
// had one (15 pixels a side); a new icon of the same element replaces its
// old one in place.
wxBitmap *keepTreeIcon(wxBitmap *slot, const wxImage &icon) {
    static std::mutex lock;
    // A deque keeps the addresses of its elements when it grows at the end, which a vector would
    // not, and the icons are handed out as pointers. The deque itself is never deleted, so no icon
    // is destroyed during static destruction at exit.
    static auto *icons = new std::deque<wxBitmap>();
    std::lock_guard<std::mutex> guard(lock);
    // Assigning into the slot keeps its address, so the records that share the pointer see the new
    // icon.
    if (slot) {
        *slot = wxBitmap(icon);
        return slot;
    }
    icons->emplace_back(icon);
    return &icons->back();
}

}  // namespace

// NaN and infinities give 0 and values beyond the int range are clamped, because casting them
// would be undefined. 2.5 gives 3 and -2.5 gives -3.
int roundPixels(double v) {
    if (!std::isfinite(v)) return 0;
    const double r = v >= 0.0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
    if (r >= 2147483647.0) return 2147483647;
    if (r <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(r);
}

entityImage::entityImage(engineInitData *engine, projectData *project, entityBase *parent)
    : entityBase(engine, project, parent), imageMutex(ruvo_thread_mutex_create()) {
    type = ENTITY_TYPE_IMAGE;
}

// The tree icon is not deleted here, since keepTreeIcon owns it and clones may still point to it.
// Resetting the rendering drops only this element's reference. The mutex goes last.
entityImage::~entityImage() {
    delete displayBitmap;
    delete sourceImage;
    sourceImage = nullptr;
    renderedImage.reset();
    ruvo_thread_mutex_release(imageMutex);
}

void entityImage::clearRendering() {
    ruvoMutexLocker lock(imageMutex);
    outputValid = 0;
    renderedImage.reset();
}

int entityImage::updateRendering(bool showBusy, bool update) {
    const int result = render(showBusy);
    if (result != RUVO_OK) {
        outputValid = 0;
        return result;
    }
    return update ? updateOutput(true, false, false) : RUVO_OK;
}

int entityImage::render(bool showBusyCursor) {
    (void)showBusyCursor;  // a rendering of a few megapixels takes well under a second
    return renderPicture();
}

// Reuses the current rendering if angle and pixel size still fit, otherwise sets points 0 and 1,
// regenerates the output and scales the picture to it. RUVO_OK does not prove that a rendering
// exists: it is also returned without a picture or with fewer than four points.
int entityImage::renderPicture(bool *fresh) {
    if (fresh) *fresh = false;
    // Whole turns show nothing: 370 degrees render as 10. The camera
    // picture is never turned by the output correction: the correction moves
    // the marks, not the camera, and a fiducial searched in a turned picture
    // would find the correction's own turn again.
    drvx_matrix outMatrix;
    const bool turnsWithOutput = type != ENTITY_TYPE_LIVE_IMAGE && copyOutMtx(&outMatrix);
    double angle = std::fmod(getRotationAngle(turnsWithOutput ? &outMatrix : nullptr), 360.0);
    // NaN must not be stored as the angle: it never equals itself, so the reuse check below would
    // fail on every call.
    if (!std::isfinite(angle) || angle == 0.0) angle = 0.0;  // no negative zero
    // The reuse check measures the output, so a missing one is made first.
    if (!output && geometry) updateOutput(true, false, false);
    const double p = pixelsPerMm;
    {
        ruvoMutexLocker lock(imageMutex);
        // Only angle and pixel size are compared. Whatever else changes the pixels, such as a new
        // picture or new margins, has to drop the rendering itself. An output of 10 x 5 mm at 30
        // pixels per mm needs 300 x 150.
        if (renderedImage && output && pointCount >= 2 && lastRenderAngle == angle &&
            renderedImage->GetWidth() == roundPixels((output[1].x - output[0].x) * p) &&
            renderedImage->GetHeight() == roundPixels((output[0].y - output[1].y) * p))
            return RUVO_OK;
    }
    ruvoMutexLocker lock(imageMutex);
    if (!sourceImage || !sourceImage->IsOk() || !geometry || pointCount < 4) return RUVO_OK;
    lastRenderAngle = angle;
    const int limit = getMaxImageSize();
    wxImage turned;
    const wxImage *picture = sourceImage;
    // Without a turn the box is the picture's own rectangle again, which undoes the growth left by
    // an earlier turned rendering.
    if (angle == 0.0) {
        geometry[0] = geometry[2];
        geometry[1] = geometry[3];
        geometry[0].flags = geometry[1].flags = 0;
    } else {
        // Uncovered corners show as unmarked: white when the output is inverted.
        const unsigned char fill = (imageFlags & ENTITY_IMAGE_FLAG_INVERT) ? 255 : 0;
        // This copy shares its pixels with sourceImage until it is changed; setting the mask
        // colour separates the two, so the stored picture gets no mask.
        wxImage source = *sourceImage;
        source.SetMaskColour(fill, fill, fill);
        turned =
            source.Rotate(angle * 2.0 * M_PI / 360.0, wxPoint(source.GetWidth() / 2, source.GetHeight() / 2), true);
        if (!turned.IsOk()) return RUVO_ERROR_NO_MEMORY;
        // The mask served only to give Rotate its fill colour. Left on, it would make picture
        // pixels of that same colour count as transparent.
        turned.SetMask(false);
        // Half the growth in mm goes to each side, so the centre stays: 300 pixels turned into 420
        // at 30 per mm add 2 mm left and right. The value is negative where the turned picture is
        // narrower. As y points up, the top edge gains gy and the bottom edge loses it.
        const double gx = (turned.GetWidth() - source.GetWidth()) * 0.5 / p;
        const double gy = (turned.GetHeight() - source.GetHeight()) * 0.5 / p;
        geometry[0] = drvx_point{geometry[2].x - gx, geometry[2].y + gy, geometry[2].z, 0};
        geometry[1] = drvx_point{geometry[3].x + gx, geometry[3].y - gy, geometry[3].z, 0};
        picture = &turned;
    }
    updateOutput(true, false, false);
    if (!output) return RUVO_ERROR_NO_MEMORY;
    // Must follow updateOutput, as the size comes from the new points. Each side is limited on its
    // own: 20000 x 4000 with a limit of 8192 becomes 8192 x 4000.
    const int width = std::min(limit, roundPixels((output[1].x - output[0].x) * p));
    const int height = std::min(limit, roundPixels((output[0].y - output[1].y) * p));
    // Both sides at their limit would still be gigabytes: the pixel count
    // has a limit of its own.
    if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxRenderedPixels) return RUVO_ERROR_NO_MEMORY;
    std::shared_ptr<wxImage> scaled;
    const int rc = scalePicture(*picture, width, height, &scaled);
    if (rc != RUVO_OK) return rc;
    // Reached only after success, so a failed scaling leaves the previous rendering in place.
    renderedImage = std::move(scaled);
    if (fresh) *fresh = true;
    return RUVO_OK;
}

int entityImage::scalePicture(const wxImage &picture, int width, int height, std::shared_ptr<wxImage> *out) {
    std::shared_ptr<wxImage> scaled;
    // A camera frame is replaced many times a second and rendered in the
    // paint: it takes the fast resampling, other pictures the best.
    const wxImageResizeQuality quality = type == ENTITY_TYPE_LIVE_IMAGE ? wxIMAGE_QUALITY_NEAREST : wxIMAGE_QUALITY_HIGH;
    // Memory can run out in two ways, by an exception or by an invalid image; both end as the same
    // error code.
    try {
        // At the picture's own size scaling only costs time.
        scaled = std::make_shared<wxImage>(picture.GetWidth() == width && picture.GetHeight() == height
                                               ? picture.Copy()
                                               : picture.Scale(width, height, quality));
    } catch (const std::bad_alloc &) {
        return RUVO_ERROR_NO_MEMORY;
    }
    if (!scaled->IsOk()) return RUVO_ERROR_NO_MEMORY;
    if (cropLeft || cropRight || cropTop || cropBottom) {
        // The margins zoom into the picture; the rendering keeps its size.
        // Margins as wide as the rendering would leave nothing: one pixel
        // row and column stay.
        const int left = std::min<int>(cropLeft, width - 1);
        // The left margin is served first and the right one gets what remains: at width 100,
        // margins of 150 and 30 become 99 and 0, which leaves one column.
        const int right = std::min<int>(cropRight, width - 1 - left);
        const int top = std::min<int>(cropTop, height - 1);
        const int bottom = std::min<int>(cropBottom, height - 1 - top);
        wxImage cut = scaled->GetSubImage(wxRect(left, top, width - left - right, height - top - bottom));
        if (!cut.IsOk()) return RUVO_ERROR_NO_MEMORY;
        *scaled = cut.Scale(width, height, quality);
        if (!scaled->IsOk()) return RUVO_ERROR_NO_MEMORY;
    }
    *out = std::move(scaled);
    return RUVO_OK;
}

int entityImage::setImage(wxImage *picture, bool keepGeometry) {
    if (!picture || !picture->IsOk() || picture->GetWidth() <= 0 || picture->GetHeight() <= 0) {
        delete picture;
        return RUVO_ERROR_INVALID_INPUT;
    }
    ruvoMutexLocker lock(imageMutex);
    delete sourceImage;
    sourceImage = picture;
    renderedImage.reset();
    if (glCache.texture) glCache.release();
    // Has to be read before the points are reallocated and pointCount is overwritten.
    const bool hadPoints = geometry && pointCount >= 2;
    // The element already owns the picture at this point, so the caller must not delete it even
    // when this allocation fails. Pointer and count are then cleared together, so that later
    // checks find no points.
    drvx_point *points = drvx_geom_realloc(geometry, 4);
    if (!points) {
        geometry = nullptr;
        pointCount = 0;
        return RUVO_ERROR_NO_MEMORY;
    }
    geometry = points;
    if (!hadPoints) {
        geometry[0] = geometry[1] = drvx_point{0.0, 0.0, 0.0, 0};
    }
    pointCount = 4;
    // 600 x 300 pixels at 30 per mm give 20 x 10 mm, with point 0 at the origin as the top left
    // corner and point 1 at 20/-10.
    const double w = picture->GetWidth() / pixelsPerMm, h = picture->GetHeight() / pixelsPerMm;
    if (!keepGeometry || !hadPoints) {
        if (matrix) drvx_matrix_unify(matrix);
        geometry[0] = drvx_point{0.0, 0.0, 0.0, 0};
        geometry[1] = drvx_point{w, -h, 0.0, 0};
    } else if (imageFlags & ENTITY_IMAGE_FLAG_KEEP_WIDTH) {
        // With a width of 40 kept and a picture of 20 x 10 mm, y becomes -(10 * 40) / 20 = -20.
        geometry[1].y = -(h * geometry[1].x) / w;
    } else if (imageFlags & ENTITY_IMAGE_FLAG_KEEP_HEIGHT) {
        geometry[1].x = w * (-geometry[1].y) / h;
    }
    // renderPicture starts from these two points each time it turns the picture. Starting from
    // points 0 and 1 instead would enlarge the box with every turned rendering.
    geometry[2] = geometry[0];
    geometry[3] = geometry[1];
    geometry[2].flags = geometry[3].flags = kPictureCornerFlag;
    outputValid = 0;
    imageChanged = true;
    return RUVO_OK;
}

wxImage *entityImage::copyOriginalImage() const {
    ruvoMutexLocker lock(imageMutex);
    if (!sourceImage || !sourceImage->IsOk()) return nullptr;
    // Copy duplicates the pixels. A plain wxImage copy would share them through a reference count
    // that is not thread-safe, and the result is used after the lock is gone.
    wxImage *copy = new (std::nothrow) wxImage(sourceImage->Copy());
    if (copy && !copy->IsOk()) {
        delete copy;
        return nullptr;
    }
    return copy;
}

bool entityImage::copyImageFrom(const entityImage *source) {
    if (!source) return false;
    wxImage *copy = nullptr;
    {
        // The source's lock ends with this block, before setImage takes this element's own. The
        // two are not held together, so elements copying from each other cannot deadlock.
        ruvoMutexLocker lock(source->imageMutex);
        if (source->sourceImage && source->sourceImage->IsOk()) {
            copy = new (std::nothrow) wxImage(source->sourceImage->Copy());
            if (!copy || !copy->IsOk()) {
                delete copy;
                return false;
            }
        }
    }
    // The resolution has to be in place before setImage, which sizes the rectangle by it.
    pixelsPerMm = source->pixelsPerMm;
    imageFlags = source->imageFlags;
    brightness = source->brightness;
    contrast = source->contrast;
    gamma = source->gamma;
    redFactor = source->redFactor;
    greenFactor = source->greenFactor;
    blueFactor = source->blueFactor;
    // A source without a picture still counts as success: its settings are taken over and this
    // element's picture stays.
    return !copy || setImage(copy, false) == RUVO_OK;
}

int entityImage::createTreeIcon() {
    wxImage icon;
    {
        ruvoMutexLocker lock(imageMutex);
        if (!sourceImage || !sourceImage->IsOk()) return RUVO_ERROR_UNDEFINED;
        const int w = sourceImage->GetWidth(), h = sourceImage->GetHeight();
        double factor = 1.0;
        if (w > 15 || h > 15) factor = h < w ? 15.0 / w : 15.0 / h;
        // The longer side becomes 15 and smaller pictures keep their size: 300 x 100 gives 15 x 5.
        // For 3000 x 20 the height would truncate to 0, so it is raised to 1.
        const int iw = std::max(1, static_cast<int>(w * factor)), ih = std::max(1, static_cast<int>(h * factor));
        icon = sourceImage->Scale(iw, ih, wxIMAGE_QUALITY_HIGH);
    }
    if (!icon.IsOk()) return RUVO_ERROR_NO_MEMORY;
    pluginUiParameters *ui = uiParameters ? uiParameters : newUiParameters();
    treeIcon = keepTreeIcon(treeIcon, icon);
    ui->smallIcon = treeIcon;
    return RUVO_OK;
}

void entityImage::mirrorX() {
    ruvoMutexLocker lock(imageMutex);
    if (!sourceImage || !sourceImage->IsOk()) return;
    *sourceImage = sourceImage->Mirror(true);
    // Readers may hold the rendering: the mirrored one replaces it.
    if (renderedImage) renderedImage = std::make_shared<wxImage>(renderedImage->Mirror(true));
    imageChanged = true;
}

void entityImage::mirrorY() {
    ruvoMutexLocker lock(imageMutex);
    if (!sourceImage || !sourceImage->IsOk()) return;
    *sourceImage = sourceImage->Mirror(false);
    if (renderedImage) renderedImage = std::make_shared<wxImage>(renderedImage->Mirror(false));
    imageChanged = true;
}

void entityImage::rotate(const drvx_point *centre, double ax, double ay, double az) {
    // An infinite angle would keep the loops below from ending. Without a picture the whole angle
    // goes to the matrix.
    if (std::isfinite(az) && (az > 45.0 || az < -45.0)) {
        wxImage *turned = copyOriginalImage();
        if (turned) {
            bool swapped = false;
            // 100 degrees make one quarter turn and leave 10; 200 make two and leave 20, with the
            // sides not swapped.
            while (az > 45.0) {
                *turned = turned->Rotate90(true);
                az -= 90.0;
                swapped = !swapped;
            }
            while (az < -45.0) {
                *turned = turned->Rotate90(false);
                az += 90.0;
                swapped = !swapped;
            }
            if (swapped && geometry && pointCount >= 4) {
                // The picture's rectangle swaps its sides about its first
                // corner, exactly: 10.5 x 5 mm become 5 x 10.5.
                const drvx_point first = geometry[2], last = geometry[3];
                geometry[0] = geometry[2] = first;
                // Height becomes width and width becomes height: corners 0/0 and 10.5/-5 give
                // 5/-10.5. Points 2 and 3 are the source because points 0 and 1 may hold the
                // larger box of a turned rendering.
                geometry[1] = drvx_point{first.x + (first.y - last.y), first.y + (first.x - last.x), last.z, 0};
                geometry[3] = geometry[1];
            }
            if (turned->IsOk()) {
                // Ownership passes to the element. Keeping the geometry preserves the matrix and
                // the rectangle swapped above, which setImage would otherwise reset.
                setImage(turned, true);
            } else {
                delete turned;
            }
        }
    }
    entityBase::rotate(centre, ax, ay, az);
}

void entityImage::setCropMargins(uint16_t left, uint16_t right, uint16_t top, uint16_t bottom) {
    ruvoMutexLocker lock(imageMutex);
    // Unchanged margins keep the rendering, which saves making it again.
    if (left == cropLeft && right == cropRight && top == cropTop && bottom == cropBottom) return;
    cropLeft = left;
    cropRight = right;
    cropTop = top;
    cropBottom = bottom;
    // The reuse check in renderPicture does not look at margins, so the old rendering would
    // otherwise be taken as current.
    renderedImage.reset();
    // A live picture's points are its capture area, which margins leave as
    // it is; its margins change on the camera thread, while the window reads
    // the element.
    if (type != ENTITY_TYPE_LIVE_IMAGE) outputValid = 0;
}

wxBitmap entityImage::getDisplayBitmap(int w, int h) {
    // Holding a reference of its own lets the scaling below run without the lock.
    std::shared_ptr<const wxImage> rendered = getRenderedImage();
    if (!rendered || !rendered->IsOk() || w <= 0 || h <= 0) return wxBitmap();
    // Comparing pointers is enough because displaySource keeps the shown rendering alive: a new
    // one cannot appear at the same address.
    if (!displayBitmap || displaySource != rendered || displayBitmap->GetWidth() != w ||
        displayBitmap->GetHeight() != h) {
        const wxImage scaled = rendered->Scale(w, h, wxIMAGE_QUALITY_NORMAL);
        if (!scaled.IsOk()) return wxBitmap();
        // The old bitmap goes only once the scaled image is known to be valid.
        delete displayBitmap;
        displayBitmap = new wxBitmap(scaled);
        displaySource = rendered;
    }
    return *displayBitmap;
}

ruvoBinHead *entityImage::getRenderedBinData() const {
    std::shared_ptr<const wxImage> rendered = getRenderedImage();
    if (!rendered || !rendered->IsOk()) return nullptr;
    const int64_t size = int64_t(rendered->GetWidth()) * rendered->GetHeight() * 3;
    // The block size is passed as int32_t. 30000 x 30000 pixels would need 2,700,000,000 bytes, so
    // the product is formed in 64 bits and refused here.
    if (size > INT32_MAX) return nullptr;
    ruvoBinHead *block = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_IMAGE, 1, 0, int32_t(size));
    if (!block) return nullptr;
    ruvo_util_put_be32(reinterpret_cast<uint8_t *>(&block->param1), uint32_t(rendered->GetWidth()));
    ruvo_util_put_be32(reinterpret_cast<uint8_t *>(&block->param2), uint32_t(rendered->GetHeight()));
    std::memcpy(RUVO_BIN_DATA(block), rendered->GetData(), size_t(size));
    return block;
}

std::shared_ptr<const wxImage> entityImage::getRenderedImage() const {
    // The lock covers the copying of the pointer, which another thread may be replacing. The image
    // itself needs no lock afterwards.
    ruvoMutexLocker lock(imageMutex);
    return renderedImage;
}

void entityImage::setRenderedImage(const wxImage &picture) {
    auto copy = std::make_shared<wxImage>(picture);
    // The new image is made before locking, so that readers wait only for the exchange of the
    // pointer.
    ruvoMutexLocker lock(imageMutex);
    renderedImage = std::move(copy);
}

bool entityImage::hasPicture() const {
    ruvoMutexLocker lock(imageMutex);
    return sourceImage && sourceImage->IsOk();
}

wxSize entityImage::getPictureSize() const {
    ruvoMutexLocker lock(imageMutex);
    return sourceImage && sourceImage->IsOk() ? sourceImage->GetSize() : wxSize(0, 0);
}
