/*
 * Turns a picture of a dot grid into a corrected table. prepare must come first: it allocates the
 * buffers for one picture size. process then fills the colour and grey pictures, and detect
 * searches the grey one for dots, compares them with an ideal grid and subtracts the outcome from
 * the given table. process and detect can be repeated on the same buffers, and markedPreview
 * paints the marks over the last processed colours.
 */
#include "gridScan.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_gfx.h"
#include "drvx/drvx_prcg.h"

namespace tarvisk {

namespace {

// Frees the engine's point arrays on each early return of detect as well.
struct DotsRelease {
    void operator()(drvx_point *p) const { drvx_geom_release(p); }
};
using Dots = std::unique_ptr<drvx_point, DotsRelease>;

void writeImageHeader(ruvoBinHead *block, int width, int height) {
    ruvo_util_put_be32(&block->param1, uint32_t(width));
    ruvo_util_put_be32(&block->param2, uint32_t(height));
    ruvo_util_put_be32(&block->param3, 8);
}

}  // namespace

gridScan::~gridScan() { release(); }

// Clears the pointers too, since process, detect and markedPreview test them to see whether there
// is anything to work on.
void gridScan::release() {
    ruvo_util_release_bin_data(grey_);
    ruvo_util_release_bin_data(marked_);
    grey_ = marked_ = nullptr;
    processed_.Destroy();
    width_ = height_ = 0;
}

bool gridScan::fits(int width, int height) {
    // Multiplied in 64 bits: 100,000 x 100,000 is 10,000,000,000, which a 32-bit product could not
    // hold.
    return width > 0 && height > 0 && uint64_t(width) * uint64_t(height) <= GRID_SCAN_MAX_PIXELS;
}

int gridScan::prepare(const wxImage &source) {
    release();
    if (!source.IsOk()) return RUVO_ERROR_INVALID_INPUT;
    const int w = source.GetWidth(), h = source.GetHeight();
    // A picture over the pixel limit is answered like a failed allocation, before anything is
    // allocated.
    if (!fits(w, h)) return RUVO_ERROR_NO_MEMORY;
    const uint64_t pixels = uint64_t(w) * uint64_t(h);
    if (!processed_.Create(w, h, true) || !processed_.IsOk()) {
        release();
        return RUVO_ERROR_NO_MEMORY;
    }
    grey_ = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_IMAGE, 17, 0, int32_t(pixels));
    marked_ = ruvo_util_alloc_bin_data(RUVO_BIN_TYPE_IMAGE, 17, 0, int32_t(pixels));
    if (!grey_ || !marked_) {
        release();
        return RUVO_ERROR_NO_MEMORY;
    }
    writeImageHeader(grey_, w, h);
    writeImageHeader(marked_, w, h);
    width_ = w;
    height_ = h;
    return RUVO_OK;
}

void gridScan::process(const wxImage &source, int brightness, int contrast, int gamma) {
    // The loop below runs on the prepared size, so a picture of another size is ignored and the
    // previous result stays.
    if (!grey_ || source.GetWidth() != width_ || source.GetHeight() != height_) return;
    uint8_t *rgb = processed_.GetData();
    drvx_gfx_process_colours(rgb, source.GetData(), uint32_t(width_), uint32_t(height_), brightness, contrast, gamma, 0,
                             0, 0);
    uint8_t *out = RUVO_BIN_DATA(grey_);
    const size_t pixels = size_t(width_) * size_t(height_);
    for (size_t i = 0; i < pixels; ++i, rgb += 3) {
        const float r = rgb[0], g = rgb[1], b = rgb[2];
        const float grey = float(double(g) * 0.587 + double(r) * 0.299 + double(b) * 0.114);
        // Above 200 becomes white, below 25 black, and the rest loses its fraction: r 120, g 90, b
        // 60 gives 95.55 and is stored as 95.
        out[i] = grey > 200.0f ? 255 : grey < 25.0f ? 0 : uint8_t(grey);
    }
}

scanResult gridScan::detect(double snr, const corrTable65 &table, bool swapXY, corrTable65 &work) {
    scanResult result;
    if (!grey_) return result;
    uint32_t count = 0;
    // Undoes 20 * ln(ratio), the natural logarithm: an snr of about 31.37 hands the search a ratio
    // of 4.8.
    Dots dots(drvx_prcg_find_dots(grey_, &count, marked_, std::exp(snr / 20.0)));
    if (!dots) count = 0;
    result.dots = count;
    if (count < GRID_SCAN_MIN_DOTS) return result;
    // The root is cut to a whole number and squared again as the test: 1,089 dots give 33 and
    // pass, 1,088 give 32, and 1,024 does not match.
    const uint32_t n = uint32_t(std::sqrt(double(count)));
    result.side = n;
    if (n * n != count) {
        result.outcome = scanOutcome::notSquare;
        return result;
    }
    // The outcome is set before the step it stands for, so an early return already reports where
    // the work stopped.
    result.outcome = scanOutcome::scalingFailed;
    if (drvx_prcg_scale_dots(dots.get(), count, 100, 100, true) != RUVO_OK) return result;
    // A grid whose corners disagree stays as it was found.
    drvx_prcg_unrotate_dots(dots.get(), n);
    result.outcome = scanOutcome::noTable;
    Dots nominal(drvx_geom_realloc(nullptr, count));
    if (!nominal) return result;
    // The ideal grid runs column by column from (-50, 50), x rising and y falling. With n = 33 the
    // step is 3.125, so point 34 (j = 1, i = 1) is (-46.875, 46.875).
    const double u = 100.0 / double(n - 1);
    double x = -50;
    for (uint32_t j = 0; j < n; ++j, x += u) {
        double y = 50;
        for (uint32_t i = 0; i < n; ++i, y -= u) {
            drvx_point &p = nominal.get()[j * n + i];
            p.x = x;
            p.y = y;
        }
    }
    std::unique_ptr<corrTable65> measured(new (std::nothrow) corrTable65);
    std::unique_ptr<corrTable65> neutral(new (std::nothrow) corrTable65);
    if (!measured || !neutral) return result;
    if (drvx_corr_interpolate(int(n), dots.get(), nominal.get(), 100, measured.get()) != RUVO_OK) return result;
    drvx_corr_set_neutral(neutral.get());
    // work is first written here, so a detection that fails earlier leaves it as it was.
    work = table;
    // The interpolation's columns run the other way round from the table's.
    for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c) {
            // Only the measured column is mirrored: c = 0 takes measured column 64 but neutral
            // column 0, and c = 32 meets itself.
            const corrNode &t = measured->node[r][64 - c];
            const double sx = t.x + neutral->node[r][c].x, sy = t.y + neutral->node[r][c].y;
            corrNode &w = work.node[r][c];
            // With sx = 12 and sy = -5, a node at (100, 200) becomes (88, 205), or (105, 188) when
            // the axes are swapped.
            if (swapXY) {
                w.x -= sy;
                w.y -= sx;
            } else {
                w.x -= sx;
                w.y -= sy;
            }
        }
    result.outcome = scanOutcome::tableReady;
    return result;
}

wxImage gridScan::markedPreview() const {
    // A deep copy keeps the green marks out of processed_, so marks of an earlier search do not
    // pile up in later previews.
    wxImage preview = processed_.Copy();
    if (!preview.IsOk() || !marked_) return preview;
    uint8_t *rgb = preview.GetData();
    const uint8_t *mark = RUVO_BIN_DATA(marked_);
    const size_t pixels = size_t(width_) * size_t(height_);
    for (size_t i = 0; i < pixels; ++i, rgb += 3)
        if (mark[i] > 128) {
            rgb[0] = 0;
            rgb[1] = 255;
            rgb[2] = 0;
        }
    return preview;
}

}  // namespace tarvisk
