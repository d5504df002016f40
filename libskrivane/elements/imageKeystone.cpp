// The keystone warp of image elements: the pixel counterpart of the split
// group's keystone correction of vector points.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "drvx/drvx_matrix.h"
#include "elements/entityImage.h"
#include "model/projectData.h"

namespace {

// One line of n RGB pixels resampled to len pixels: interpolated between
// neighbours where it grows, averaged over the pixels each output covers
// where it shrinks. Lines are stretched by a few percent at most, so this
// keeps their look while costing a fraction of a general image scaling.
void resampleLine(const unsigned char *in, int n, unsigned char *out, int len) {
    // The ratio is input pixels per output pixel. It needs len of at least 1, which applyKeystone
    // ensures by its lower bound on the lengths.
    const double ratio = double(n) / len;
    for (int j = 0; j < len; ++j) {
        unsigned char *o = out + size_t(j) * 3;
        if (len >= n) {
            // Pixel centres are matched, not edges, and the ends are held inside the line. From 2
            // to 4 pixels, x runs -0.25, 0.25, 0.75, 1.25 and is held to 0, 0.25, 0.75, 1.
            const double x = std::min(std::max((j + 0.5) * ratio - 0.5, 0.0), double(n - 1));
            const int a = int(x), b = std::min(a + 1, n - 1);
            const double f = x - a;
            for (int c = 0; c < 3; ++c)
                o[c] = static_cast<unsigned char>(std::lround(in[a * 3 + c] * (1.0 - f) + in[b * 3 + c] * f));
            continue;
        }
        const double from = j * ratio, to = (j + 1) * ratio;
        double sum[3] = {0.0, 0.0, 0.0};
        for (int i = int(from); i < n && i < to; ++i) {
            // The weight is the part of input pixel i inside the output pixel. From 3 to 2 pixels
            // the ratio is 1.5, so the first output takes pixel 0 whole and pixel 1 by half,
            // divided by 1.5.
            const double w = std::min(to, i + 1.0) - std::max(from, double(i));
            for (int c = 0; c < 3; ++c) sum[c] += in[i * 3 + c] * w;
        }
        for (int c = 0; c < 3; ++c) o[c] = static_cast<unsigned char>(std::lround(std::min(sum[c] / ratio, 255.0)));
    }
}

}  // namespace

// Height of a row's upper edge above the picture's bottom edge, since rows count downwards while y
// grows upwards. With 5 rows over a height of 10 the pitch is 2, row 0 gives 10 and row 5 gives 0.
// Without a rendered image both results are 0.
double entityImage::rowPosition(int row, double *pitch) const {
    std::shared_ptr<const wxImage> rendered = getRenderedImage();
    const int h = rendered ? rendered->GetHeight() : 0;
    const double p = h > 0 ? (cornerTopLeft.y - cornerBottomRight.y) / h : 0.0;
    if (pitch) *pitch = p;
    return (h - row) * p;
}

// Distance of a column's left edge from the picture's left edge, not an absolute x; pitch may be
// null.
double entityImage::columnPosition(int column, double *pitch) const {
    std::shared_ptr<const wxImage> rendered = getRenderedImage();
    const int w = rendered ? rendered->GetWidth() : 0;
    const double p = w > 0 ? (cornerBottomRight.x - cornerTopLeft.x) / w : 0.0;
    if (pitch) *pitch = p;
    return column * p;
}

// Stretches each pixel line about the field's centre by a factor that runs from 1 at one side of
// box to k at the other, then replaces the image with the result. Horizontal stretches rows, with
// the full factor at the top if topLeft is set, else at the bottom; otherwise columns are
// stretched, fully at the left or the right.
int entityImage::applyKeystone(const projectData *project, const drvx_rect &box, bool horizontal, bool topLeft,
                               double k) {
    // A factor that is 1 to about four decimals changes nothing, so the picture is not resampled
    // for it.
    if (!std::isfinite(k) || roundPixels(k * 10000.0) == 10000) return RUVO_OK;
    if (!getRenderedImage()) render(true);
    std::shared_ptr<const wxImage> rendered = getRenderedImage();
    if (!rendered || !rendered->IsOk()) return RUVO_OK;
    const int w = rendered->GetWidth(), h = rendered->GetHeight();
    const double left = cornerTopLeft.x, top = cornerTopLeft.y, right = cornerBottomRight.x,
                 bottom = cornerBottomRight.y;
    double cx = 0.0, cy = 0.0;
    if (project) {
        const projectSettings &s = project->settings;
        cx = (s.fieldOffsetX[0] + s.fieldSizeX[0] / 2.0) / 1000.0;
        // Y grows upwards and the offset is the field's upper edge, hence half the size is
        // subtracted here but added for x.
        cy = (s.fieldOffsetY[0] - s.fieldSizeY[0] / 2.0) / 1000.0;
    }
    const int lines = horizontal ? h : w;  // the pixel lines that are stretched
    const int along = horizontal ? w : h;  // their length in pixels
    double pitch = 0.0;
    if (horizontal)
        rowPosition(0, &pitch);
    else
        columnPosition(0, &pitch);
    const double span = horizontal ? box.top - box.bottom : box.right - box.left;
    const double lo = horizontal ? left : bottom, hi = horizontal ? right : top, centre = horizontal ? cx : cy;
    // Written as negations so that a NaN also ends here; the pitch is a divisor further down.
    if (!(pitch > 0.0) || !(hi > lo)) return RUVO_OK;
    const int stretchedLength = roundPixels(along * k);
    std::vector<double> from(static_cast<size_t>(lines)), to(static_cast<size_t>(lines));
    std::vector<int> length(static_cast<size_t>(lines));
    double minFrom = 0.0, maxTo = 0.0;
    for (int i = 0; i < lines; ++i) {
        const double at = horizontal ? top - i * pitch : left + i * pitch;
        // The position is taken within box, not within this picture, so pictures sharing a box get
        // matching parts of one warp. Lines outside box give t below 0 or above 1.
        double t = span != 0.0 ? (at - (horizontal ? box.bottom : box.left)) / span : 0.0;
        if (horizontal ? !topLeft : topLeft) t = 1.0 - t;
        // Both ends move away from the centre by the same factor, 1 + (k - 1) * t. With lo -10,
        // centre 0 and k 1.1, t = 1 gives -11 and t = 0.5 gives -10.5.
        from[size_t(i)] = lo + (lo - centre) * (k - 1.0) * t;
        to[size_t(i)] = hi + (hi - centre) * (k - 1.0) * t;
        // For 200 pixels and k 1.1 the full length is 220, and a line at t = 0.5 gets 210.
        length[size_t(i)] = std::max(1, roundPixels(along + (stretchedLength - along) * t));
        if (i == 0 || from[size_t(i)] < minFrom) minFrom = from[size_t(i)];
        if (i == 0 || to[size_t(i)] > maxTo) maxTo = to[size_t(i)];
    }
    // The picture must hold the outermost ends of all lines. If 200 pixels spanned 20 units and
    // the ends now span 22, that is 220, plus 2 spare pixels for rounding.
    const int64_t size = int64_t(roundPixels(along * (maxTo - minFrom) / (hi - lo))) + 2;
    // Checked in 64 bits before allocating, as the product of the two sides could overflow an int.
    if (size <= 0 || size > 4 * int64_t(getMaxImageSize()) || size * lines > (int64_t(1) << 28))
        return RUVO_ERROR_NO_MEMORY;
    // Cleared to black, because shorter lines leave pixels at their ends that the copy below never
    // writes.
    wxImage *warped = new (std::nothrow) wxImage(horizontal ? int(size) : w, horizontal ? h : int(size), true);
    if (!warped || !warped->IsOk()) {
        delete warped;
        return RUVO_ERROR_NO_MEMORY;
    }
    const unsigned char *in = rendered->GetData();
    unsigned char *out = warped->GetData();
    const int outWidth = warped->GetWidth();
    std::vector<unsigned char> source, line;
    try {
        source.resize(size_t(along) * 3);
        // Sized for the longest line so that one buffer serves them all.
        line.resize(size_t(*std::max_element(length.begin(), length.end())) * 3);
    } catch (const std::bad_alloc &) {
        delete warped;
        return RUVO_ERROR_NO_MEMORY;
    }
    for (int i = 0; i < lines; ++i) {
        for (int j = 0; j < along; ++j) {
            // Columns are gathered into a contiguous line too, so resampleLine needs no stride.
            const size_t src = horizontal ? size_t(i) * w + j : size_t(j) * w + i;
            std::memcpy(source.data() + size_t(j) * 3, in + src * 3, 3);
        }
        const int len = length[size_t(i)];
        resampleLine(source.data(), along, line.data(), len);
        // Horizontal lines start at their new left edge, vertical ones hang
        // from their new top edge.
        const int start =
            horizontal ? roundPixels((from[size_t(i)] - minFrom) / pitch) : roundPixels((maxTo - to[size_t(i)]) / pitch);
        for (int j = 0; j < len; ++j) {
            const int64_t pos = int64_t(start) + j;
            // Start and length are rounded separately, so a line may overrun by a pixel; what
            // falls outside is dropped.
            if (pos < 0 || pos >= size) continue;
            const size_t dst = horizontal ? size_t(i) * outWidth + size_t(pos) : size_t(pos) * outWidth + i;
            std::memcpy(out + dst * 3, line.data() + size_t(j) * 3, 3);
        }
    }
    if (setImage(warped, false) != RUVO_OK) return RUVO_ERROR_NO_MEMORY;
    // The new picture begins at the outermost line end, minFrom or maxTo, instead of the old
    // corner; the other coordinate keeps its old edge.
    if (matrix) {
        if (horizontal)
            drvx_matrix_translate(matrix, minFrom, top, 0.0);
        else
            drvx_matrix_translate(matrix, left, maxTo, 0.0);
    }
    updateRendering(true, true);
    return RUVO_OK;
}
