/*
 * Turns camera frames into a wxImage, in their own colours or through a false-colour table, and
 * resamples that picture to the size a rendering asks for. setFrame checks a raw block, converts
 * its pixels without holding imageMutex, then takes the mutex to put the new picture in
 * sourceImage. scalePicture picks pixels through a map that is kept while sizes and margins stay
 * the same. Both recycle memory: setFrame passes the old picture on through spareFrame,
 * scalePicture rewrites lastRendering once nobody else holds it. The palette and pause switches
 * are global atomics that setFrame reads once per frame.
 */
#include "elements/entityLiveImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_matrix.h"
#include "elements/imageFile.h"
#include "model/debug_log.h"
#include "model/ruvoMutexLocker.h"
#include "ruvo_thread.h"
#include "ruvo_util.h"

std::atomic<const uint8_t *> g_falseColourPalette{nullptr};
std::atomic<uint8_t> g_cameraPaused{0};

namespace {

// A colour at a table index. A list of stops must rise in at and run from 0 to 255, or part of the
// table is left unfilled.
struct stop {
    int at;
    uint8_t r, g, b;
};

// A table through the given stops, linear between them.
template <size_t N>
void fillTable(uint8_t *table, const stop (&stops)[N]) {
    for (size_t s = 0; s + 1 < N; ++s) {
        const stop &a = stops[s], &b = stops[s + 1];
        for (int i = a.at; i <= b.at; ++i) {
            // Halfway between the rainbow's stops at 0 and 32, entry 16 gets t = 0.5 and becomes
            // 94, 20, 244. Two stops at one index would divide by zero, so t is 0 there.
            // Neighbouring segments both write the stop they share, with the same colour.
            const double t = b.at == a.at ? 0.0 : double(i - a.at) / (b.at - a.at);
            table[i * 3] = uint8_t(std::lround(a.r + (b.r - a.r) * t));
            table[i * 3 + 1] = uint8_t(std::lround(a.g + (b.g - a.g) * t));
            table[i * 3 + 2] = uint8_t(std::lround(a.b + (b.b - a.b) * t));
        }
    }
}

// bands bands of 256 / bands entries; band b holds every bands-th base
// entry from b, scaled by (b + offset) / divisor, rounded half up.
void interference(uint8_t *out, const uint8_t *base, int bands, int offset, int divisor) {
    // With 4 bands, offset 2 and divisor 5 a band has 64 entries: band 0 takes base entries 0, 4,
    // 8 up to 252 at 2/5 brightness, band 3 takes 3, 7 up to 255 at full brightness. A component
    // of 131 in band 0 gives (131 * 2 * 2 + 5) / 10 = 52. bands must divide 256 to fill the table,
    // and b + offset must not exceed divisor, or a byte could overflow.
    const int per = 256 / bands;
    for (int b = 0; b < bands; ++b)
        for (int k = 0; k < per; ++k)
            for (int c = 0; c < 3; ++c)
                out[(b * per + k) * 3 + c] =
                    uint8_t((base[(b + bands * k) * 3 + c] * (b + offset) * 2 + divisor) / (2 * divisor));
}

}  // namespace

const uint8_t *rainbowPalette() {
    // The table is filled once, during the first call, by the initialiser of made; C++ makes
    // concurrent first callers wait for it. Its static storage lets g_falseColourPalette point
    // here for the rest of the program.
    static uint8_t table[768];
    static const bool made = [] {
        const stop stops[] = {{0, 131, 0, 255},   {32, 56, 39, 232},  {64, 9, 130, 175},
                              {96, 2, 218, 102},  {128, 37, 253, 37}, {160, 102, 214, 2},
                              {192, 175, 123, 9}, {224, 232, 35, 56}, {255, 254, 0, 125}};
        fillTable(table, stops);
        return true;
    }();
    (void)made;
    return table;
}

const uint8_t *wbgyrPalette() {
    static uint8_t table[768];
    static const bool made = [] {
        const stop stops[] = {{0, 255, 255, 255}, {50, 0, 0, 255},  {99, 8, 179, 15}, {149, 255, 255, 0},
                              {198, 255, 0, 0},   {199, 255, 0, 0}, {255, 28, 0, 0}};
        fillTable(table, stops);
        return true;
    }();
    (void)made;
    return table;
}

// Palettes 2 and 5 have four bands, 3 and 6 have eight; those below 4 are derived from the
// rainbow, the others from the white-to-red table. A banded palette without a buffer leaves the
// current selection as it is.
void setFalseColour(uint8_t *buffer, uint32_t palette) {
    writeLog(3, "Menu setFalseColour %d", int(palette));
    switch (palette) {
        case 0:
            g_falseColourPalette = nullptr;
            break;
        case 1:
            g_falseColourPalette = rainbowPalette();
            break;
        case 4:
            g_falseColourPalette = wbgyrPalette();
            break;
        case 2:
        case 3:
        case 5:
        case 6: {
            if (!buffer) break;
            const uint8_t *base = palette < 4 ? rainbowPalette() : wbgyrPalette();
            // The shown table must stay whole: bands are computed aside first.
            uint8_t fresh[768];
            if (palette == 2 || palette == 5)
                interference(fresh, base, 4, 2, 5);
            else
                interference(fresh, base, 8, 4, 11);
            // When buffer is the palette in use, the pointer moves to the unbanded base table
            // while buffer is overwritten, and comes back after the copy. A frame that starts in
            // between is painted with the base colours.
            if (g_falseColourPalette == buffer) g_falseColourPalette = base;
            std::memcpy(buffer, fresh, sizeof fresh);
            g_falseColourPalette = buffer;
            break;
        }
        default:
            break;
    }
}

entityLiveImage::entityLiveImage(engineInitData *engine, projectData *project, entityBase *parent)
    : entityImage(engine, project, parent), frameMutex(ruvo_thread_mutex_create()) {
    type = ENTITY_TYPE_LIVE_IMAGE;
}

entityLiveImage::~entityLiveImage() {
    // A banded palette lives in this image: the next live image must not
    // paint from freed memory.
    const uint8_t *own = paletteBuffer;
    // The exchange clears the global pointer only if it still names this image's buffer, so a
    // fixed table or another image's palette stays selected.
    g_falseColourPalette.compare_exchange_strong(own, nullptr);
    delete spareFrame;
    ruvo_thread_mutex_release(frameMutex);
}

void entityLiveImage::lock() { ruvo_thread_mutex_lock(frameMutex); }
void entityLiveImage::unlock() { ruvo_thread_mutex_unlock(frameMutex); }

// Stores the area as two opposite corners and marks picture and output for renewal. If memory for
// the points runs out it returns silently with the flags unchanged, which is why setFrame
// allocates them itself beforehand.
void entityLiveImage::setAreaUnlocked(double x, double y, double width, double height) {
    if (!geometry || pointCount < 4) {
        drvx_point *points = drvx_geom_realloc(geometry, 4);
        if (!points) return;
        geometry = points;
        pointCount = 4;
    }
    std::memset(geometry, 0, sizeof(drvx_point) * 4);
    // The two corners are stored twice to make four points. An area at (10, 50) of 30 by 20 mm
    // gives (10, 50), (40, 30), (10, 50), (40, 30).
    geometry[0] = geometry[2] = drvx_point{x, y, 0.0, 0};
    geometry[1] = geometry[3] = drvx_point{x + width, y - height, 0.0, 0};
    imageChanged = true;
    outputValid = 0;
}

void entityLiveImage::setArea(double x, double y, double width, double height) {
    ruvoMutexLocker guard(imageMutex);
    setAreaUnlocked(x, y, width, height);
}

// Works in three stages: check the block and fit the margins, convert the pixels into a picture of
// its own, then swap that picture in. imageMutex is free during the conversion, so readers wait
// only for the short stages. A failure before the swap leaves sourceImage alone, though margins
// and pixelsPerMm may already be updated.
int entityLiveImage::setFrame(const ruvoBinHead *block, double x, double y, double width, double height) {
    if (!block) return RUVO_ERROR_NO_MEMORY;
    if (block->type != RUVO_BIN_TYPE_IMAGE) return RUVO_ERROR_UNDEFINED;
    const uint32_t w = ruvo_util_get_be32(&block->param1), h = ruvo_util_get_be32(&block->param2);
    const int subtype = block->subtype;
    if (subtype != 1 && subtype != 17) return RUVO_ERROR_UNKNOWN_INPUT;
    // The block comes from a video plug-in: its sizes are checked against
    // its data before a pixel is read, and an area without width has no
    // resolution.
    if (w == 0 || h == 0 || !(width > 0.0) || !std::isfinite(width) || !std::isfinite(height))
        return RUVO_ERROR_INVALID_INPUT;
    // Dividing the limit by h, already known to be above zero, avoids multiplying two unchecked
    // 32-bit sizes.
    if (int64_t(w) > IMAGE_FILE_MAX_PIXELS / int64_t(h)) return RUVO_ERROR_OUT_OF_RANGE;
    const int64_t bytes = int64_t(w) * h * (subtype == 1 ? 3 : 1);
    if (block->dataSize < 0 || block->dataSize < bytes) return RUVO_ERROR_INVALID_INPUT;

    {
        ruvoMutexLocker guard(imageMutex);
        // Margins that leave less than ten pixels are split evenly; frames
        // under 20 pixels keep all of theirs.
        if (int64_t(cropLeft) + cropRight >= int64_t(w) - 10)
            cropLeft = cropRight = uint16_t(std::max<int64_t>(0, (int64_t(w) - 20) / 2));
        // For 100 rows, margins of 60 and 35 leave 5, so both become (100 - 20) / 2 = 40 and 20
        // rows stay visible.
        if (int64_t(cropTop) + cropBottom >= int64_t(h) - 10)
            cropTop = cropBottom = uint16_t(std::max<int64_t>(0, (int64_t(h) - 20) / 2));
        // Counts the columns left between the margins: 640 columns with 20 cut on either side,
        // over 100 mm, give 6 pixels per mm.
        pixelsPerMm = (double(w) - cropLeft - cropRight) / width;
    }

    const bool paused = g_cameraPaused != 0;
    wxImage *picture = nullptr;
    if (!paused) {
        // The last frame's memory takes this one when it has the size and
        // nobody shares it: fresh memory costs more than the copy itself.
        {
            // Taking the spare out under the mutex makes this call its sole owner, so it can be
            // filled after the mutex is released.
            ruvoMutexLocker guard(imageMutex);
            std::swap(picture, spareFrame);
        }
        // wxImage copies share their pixels by reference count, and writing through GetData would
        // change the other copies too. A count of 1 rules that out.
        if (picture && !(picture->IsOk() && picture->GetWidth() == int(w) && picture->GetHeight() == int(h) &&
                         !picture->HasAlpha() && picture->GetRefData()->GetRefCount() == 1)) {
            delete picture;
            picture = nullptr;
        }
        // The memory is not cleared (false), because every conversion below writes all its bytes.
        if (!picture) picture = new (std::nothrow) wxImage(int(w), int(h), false);
        if (!picture || !picture->IsOk()) {
            delete picture;
            return RUVO_ERROR_NO_MEMORY;
        }
        const uint8_t *in = reinterpret_cast<const uint8_t *>(block) + RUVO_BIN_HEAD_SIZE;
        uint8_t *out = picture->GetData();
        // The pointer is read once, so the null tests and the lookups below agree even if the
        // palette is switched during the frame.
        const uint8_t *palette = g_falseColourPalette;
        const size_t n = size_t(w) * h;
        if (subtype == 1 && !palette) {
            std::memcpy(out, in, n * 3);
        } else if (subtype == 1) {
            for (size_t i = 0; i < n; ++i) {
                // The mean of the three components is the brightness: 30, 60, 90 gives 60, whose
                // colour starts at byte 180. The largest index, 255, reaches the last triple of
                // the table.
                const int v = (int(in[i * 3]) + in[i * 3 + 1] + in[i * 3 + 2]) / 3;
                std::memcpy(out + i * 3, palette + v * 3, 3);
            }
        } else {
            for (size_t i = 0; i < n; ++i) {
                if (palette)
                    std::memcpy(out + i * 3, palette + in[i] * 3, 3);
                else
                    out[i * 3] = out[i * 3 + 1] = out[i * 3 + 2] = in[i];
            }
        }
    }

    ruvoMutexLocker guard(imageMutex);
    // The element's points, output and matrix change only when the area or
    // the matrix does: the window reads them while frames keep coming, and
    // a frame over the same area leaves them as they are.
    if (!geometry || pointCount < 4) {
        // Allocated here because setAreaUnlocked cannot report a failure; the new picture would
        // then be freed and the old one kept.
        drvx_point *points = drvx_geom_realloc(geometry, 4);
        if (!points) {
            delete picture;
            return RUVO_ERROR_NO_MEMORY;
        }
        geometry = points;
        pointCount = 4;
        setAreaUnlocked(x, y, width, height);
    } else {
        const drvx_point corner{x, y, 0.0, 0}, opposite{x + width, y - height, 0.0, 0};
        const drvx_point area[4] = {corner, opposite, corner, opposite};
        if (std::memcmp(geometry, area, sizeof area) != 0) setAreaUnlocked(x, y, width, height);
    }
    imageChanged = true;
    // The previous picture becomes the spare for the next frame. Anything still in the spare slot
    // is freed first, as happens on the second of two paused frames.
    delete spareFrame;
    spareFrame = sourceImage;
    sourceImage = picture;  // null while paused: the frame is dropped
    renderedImage.reset();
    if (matrix) {
        // The corners are already given in the working area's coordinates, so a leftover move or
        // scale would shift the picture away from its area.
        drvx_matrix unit;
        drvx_matrix_unify(&unit);
        if (std::memcmp(matrix->e, unit.e, sizeof unit.e) != 0) {
            *matrix = unit;
            outputValid = 0;
        }
    }
    return RUVO_OK;
}

namespace {

// The source pixel of each of count pixels when size pixels are resampled
// to count by picking: the 16.16 fixed-point steps of wxImage's nearest
// resampling, which keeps a picture of the same size as it is.
std::vector<uint32_t> pickedIndices(int size, int count) {
    // count must be above zero. Picking 3 pixels from 2 gives a step of 43690, and so the indices
    // 0, 0, 1. The step is rounded down, which keeps the last index below size.
    std::vector<uint32_t> picked(static_cast<size_t>(count));
    const uint64_t step = (uint64_t(size) << 16) / uint64_t(count);
    for (int i = 0; i < count; ++i)
        picked[size_t(i)] = size == count ? uint32_t(i) : uint32_t((uint64_t(i) * step) >> 16);
    return picked;
}

// wxImage's Scale averages blocks of pixels when a side shrinks by a whole
// number in both directions, instead of picking.
bool shrinksByWholeNumbers(int sourceWidth, int sourceHeight, int width, int height) {
    if (sourceWidth == width && sourceHeight == height) return false;
    return sourceWidth % width == 0 && sourceWidth >= width && sourceHeight % height == 0 && sourceHeight >= height;
}

}  // namespace

bool entityLiveImage::preparePixelMap(int sourceWidth, int sourceHeight, int width, int height, int left, int right,
                                      int top, int bottom) {
    // A refused size is remembered as well: picks stays false and the caller goes straight to the
    // base scaling. It turns true only after both tables are filled.
    if (map.sourceWidth == sourceWidth && map.sourceHeight == sourceHeight && map.width == width &&
        map.height == height && map.left == left && map.right == right && map.top == top && map.bottom == bottom)
        return map.picks;
    map = pixelMap{sourceWidth, sourceHeight, width, height, left, right, top, bottom, false, {}, {}};
    if (shrinksByWholeNumbers(sourceWidth, sourceHeight, width, height)) return false;
    // The picture scaled to the rendering's size, then the margins cut off
    // and the rest stretched back: two picks, one table per side.
    const std::vector<uint32_t> scaledColumns = pickedIndices(sourceWidth, width);
    const std::vector<uint32_t> scaledRows = pickedIndices(sourceHeight, height);
    const int keptWidth = width - left - right, keptHeight = height - top - bottom;
    const std::vector<uint32_t> cutColumns = pickedIndices(keptWidth, width);
    const std::vector<uint32_t> cutRows = pickedIndices(keptHeight, height);
    map.columns.resize(size_t(width));
    map.rows.resize(size_t(height));
    // Chains the two picks into one byte offset. A source of 6 columns rendered at 4 picks 0, 1,
    // 3, 4; with a margin of 1 on either side the cut picks 0, 0, 1, 1, giving offsets 3, 3, 9, 9.
    for (int i = 0; i < width; ++i) map.columns[size_t(i)] = 3 * scaledColumns[left + cutColumns[size_t(i)]];
    for (int j = 0; j < height; ++j) map.rows[size_t(j)] = scaledRows[top + cutRows[size_t(j)]];
    map.picks = true;
    return true;
}

int entityLiveImage::scalePicture(const wxImage &picture, int width, int height, std::shared_ptr<wxImage> *scaled) {
    int left = 0, right = 0, top = 0, bottom = 0;
    if (cropLeft || cropRight || cropTop || cropBottom) {
        // As the plain rendering clamps them: one pixel row and column stay.
        left = std::min<int>(cropLeft, width - 1);
        // The right margin gets what the left one leaves: at width 100, margins of 80 and 50
        // become 80 and 19. One kept column is the least pickedIndices can work with here.
        right = std::min<int>(cropRight, width - 1 - left);
        top = std::min<int>(cropTop, height - 1);
        bottom = std::min<int>(cropBottom, height - 1 - top);
    }
    if (!picture.IsOk() || picture.HasAlpha() ||
        !preparePixelMap(picture.GetWidth(), picture.GetHeight(), width, height, left, right, top, bottom))
        return entityImage::scalePicture(picture, width, height, scaled);

    std::shared_ptr<wxImage> target;
    // The old rendering is overwritten only if no other shared_ptr holds it and no wxImage copy
    // shares its pixels; otherwise someone still showing it would see it change.
    if (lastRendering && lastRendering.use_count() == 1 && lastRendering->IsOk() &&
        lastRendering->GetWidth() == width && lastRendering->GetHeight() == height && !lastRendering->HasAlpha() &&
        lastRendering->GetRefData()->GetRefCount() == 1) {
        target = lastRendering;
    } else {
        lastRendering.reset();
        try {
            target = std::make_shared<wxImage>(width, height, false);
        } catch (const std::bad_alloc &) {
            return RUVO_ERROR_NO_MEMORY;
        }
        if (!target->IsOk()) return RUVO_ERROR_NO_MEMORY;
    }
    const uint8_t *source = picture.GetData();
    uint8_t *out = target->GetData();
    const size_t sourceRow = size_t(picture.GetWidth()) * 3, row = size_t(width) * 3;
    bool plainColumns = true;
    // True when the columns are neighbouring source pixels, as at equal width without side
    // margins; a row is then a single copy.
    for (int i = 0; i < width && plainColumns; ++i) plainColumns = map.columns[size_t(i)] == map.columns[0] + 3u * i;
    for (int j = 0; j < height; ++j) {
        uint8_t *to = out + size_t(j) * row;
        if (j > 0 && map.rows[size_t(j)] == map.rows[size_t(j) - 1]) {
            std::memcpy(to, to - row, row);  // a repeated source row
            continue;
        }
        const uint8_t *from = source + size_t(map.rows[size_t(j)]) * sourceRow;
        if (plainColumns) {
            std::memcpy(to, from + map.columns[0], row);
            continue;
        }
        for (int i = 0; i < width; ++i, to += 3) {
            const uint8_t *pixel = from + map.columns[size_t(i)];
            to[0] = pixel[0];
            to[1] = pixel[1];
            to[2] = pixel[2];
        }
    }
    // Keeping a reference beside the caller's lets the next call tell from the use count whether
    // the caller has let go.
    lastRendering = target;
    *scaled = std::move(target);
    return RUVO_OK;
}

int entityLiveImage::loadImageFile(const wxString &path, double x, double y, double width, double height) {
    wxImage picture;
    // The leading :: selects the free function; without it the name would mean this method. Any
    // failure to load is reported as a read error.
    if (::loadImageFile(path, picture) != RUVO_OK) return RUVO_ERROR_READ_FILE;
    const int64_t size = int64_t(picture.GetWidth()) * picture.GetHeight() * 3;
    ruvoBinHead *block = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_IMAGE, 1, 0, int32_t(size));
    if (!block) return RUVO_ERROR_NO_MEMORY;
    ruvo_util_put_be32(&block->param1, uint32_t(picture.GetWidth()));
    ruvo_util_put_be32(&block->param2, uint32_t(picture.GetHeight()));
    ruvo_util_put_be32(&block->param3, 24u);
    std::memcpy(RUVO_BIN_DATA(block), picture.GetData(), size_t(size));
    // setFrame copies the pixels, so the block is released whatever it returns. While the camera
    // is paused it returns RUVO_OK without showing the file.
    const int rc = setFrame(block, x, y, width, height);
    ruvo_util_release_bin_data(block);
    return rc;
}
