// Dot grids: the arrangement of found dots into a square grid and its
// straightening. Plain arithmetic, kept apart from the picture work so that
// scaling a grid never needs the vision library loaded.
#include <algorithm>
#include <cmath>
#include <limits>

#include "drvx/drvx_matrix.h"
#include "drvx/drvx_prcg.h"
#include "vision_rules.h"

using namespace drvx_vision;

namespace {

// A sort key that orders NaN behind every number, so that hostile
// coordinates cannot break the sort's ordering.
double sortKey(double v) { return std::isnan(v) ? std::numeric_limits<double>::infinity() : v; }

void sortIntoColumns(drvx_point *dots, uint32_t count, uint32_t side) {
    std::sort(dots, dots + count, [](const drvx_point &a, const drvx_point &b) { return sortKey(a.x) < sortKey(b.x); });
    for (uint32_t k = 0; k < side; ++k)
        std::sort(dots + size_t(k) * side, dots + size_t(k + 1) * side,
                  [](const drvx_point &a, const drvx_point &b) { return sortKey(a.y) < sortKey(b.y); });
}

// Straightens a side x side grid stored column by column: the mean tilt of
// its four corner edges is turned back about their centre, when the edges
// agree. RUVO_OK or RUVO_ERROR_INVALID_INPUT.
int unrotateGrid(drvx_point *dots, uint32_t side) {
    const drvx_point &p = dots[0];
    const drvx_point &q = dots[side - 1];
    const drvx_point &s = dots[size_t(side) * (side - 1)];
    const drvx_point &r = dots[size_t(side) * side - 1];
    const double left = edgeAngle(p.x - q.x, p.y - q.y);
    const double bottom = edgeAngle(r.y - q.y, q.x - r.x);
    const double right = edgeAngle(r.x - s.x, r.y - s.y);
    const double top = edgeAngle(s.y - p.y, p.x - s.x);
    if (!edgeAnglesAgree(top, right, bottom, left)) return RUVO_ERROR_INVALID_INPUT;
    const double a = (bottom + left + right + top) * 0.25;
    if (a >= -0.0001 && a <= 0.0001) return RUVO_OK;
    const drvx_vector3d centre = {(p.x + r.x + q.x + s.x) * 0.25, (p.y + r.y + q.y + s.y) * 0.25, 0.0};
    drvx_matrix m;
    drvx_matrix_unify(&m);
    drvx_matrix_rotate(&m, &centre, 0.0, 0.0, -a);
    const size_t n = size_t(side) * side;
    for (size_t i = 0; i < n; ++i) {
        drvx_point out;
        drvx_matrix_multiply_point(&m, &dots[i], &out);
        dots[i] = out;
    }
    return RUVO_OK;
}

bool usableSide(uint32_t side) { return side >= 1 && side <= 65535; }

}  // namespace

int drvx_prcg_scale_dots(drvx_point *dots, uint32_t count, double width, double height, bool grid) {
    if (count == 0) return RUVO_OK;
    if (!dots) return RUVO_ERROR_INVALID_INPUT;
    const uint32_t side = uint32_t(std::sqrt(double(count)));
    const bool square = uint64_t(side) * side == count;

    // A grid is straightened in its own pixels, before the two axes are
    // scaled apart: a tilted grid would otherwise be sheared by unequal
    // scales and framed by a bounding box that its corners do not span.
    // Positive scales keep the column order, so the sort may come first.
    if (grid && square) {
        sortIntoColumns(dots, count, side);
        unrotateGrid(dots, side);  // corners that disagree leave it tilted
    }

    double minX = 1000000, minY = 1000000, maxX = -1000000, maxY = -1000000;
    for (uint32_t i = 0; i < count; ++i) {
        minX = std::min(minX, dots[i].x);
        minY = std::min(minY, dots[i].y);
        maxX = std::max(maxX, dots[i].x);
        maxY = std::max(maxY, dots[i].y);
    }
    // A zero extent has no scale: such dots sit on the field's middle line.
    for (uint32_t i = 0; i < count; ++i) {
        dots[i].x = maxX > minX ? width / (maxX - minX) * (dots[i].x - minX) : width / 2;
        dots[i].y = maxY > minY ? height / (maxY - minY) * (dots[i].y - minY) : height / 2;
    }
    if (!grid) return RUVO_OK;
    if (!square) return RUVO_ERROR_INVALID_INPUT;
    for (uint32_t i = 0; i < count; ++i) {
        dots[i].x = dots[i].x - width / 2;
        dots[i].y = height / 2 - dots[i].y;
    }
    return RUVO_OK;
}

int drvx_prcg_unrotate_dots(drvx_point *dots, uint32_t side) {
    if (!dots || !usableSide(side)) return RUVO_ERROR_INVALID_INPUT;
    try {
        return unrotateGrid(dots, side);
    } catch (...) {
        return RUVO_ERROR_UNDEFINED;
    }
}
