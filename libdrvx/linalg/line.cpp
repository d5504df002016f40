/*
 * Measures segments, spaces dots along them, finds where two lines cross and cuts a segment to a
 * rectangle. The cut builds on the crossing: it tries the segment against the four edges, picks
 * two ends from the hits and turns them to run the way the input did. Whether a crossing lies on a
 * segment is decided on the rounded grid, while the coordinates handed back stay unrounded.
 * Nothing is kept between calls.
 */
#include <climits>
#include <cmath>
#include <cstdint>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_line.h"
#include "line_internal.h"

namespace {

// Rounds to the 0.0001 mm grid, half away from zero, so that crossings are
// decided on the grid the engine stores its geometry on.
double onGrid(double v) {
    double sign = v >= 0 ? 1.0 : -1.0;
    return std::trunc(v * 10000.0 + 0.5 * sign) / 10000.0;
}

double snapTiny(double v) { return std::fabs(v) < 1e-7 ? 0.0 : v; }

// The ends may come in either order and count as inside. With ends 0 and 10, 10.00004 rounds to 10
// and passes, while 10.00006 rounds to 10.0001 and is outside.
bool outsideOnGrid(double v, double e1, double e2) {
    double r = onGrid(v), r1 = onGrid(e1), r2 = onGrid(e2);
    double lo = r1 < r2 ? r1 : r2, hi = r1 < r2 ? r2 : r1;
    return r < lo || r > hi;
}

// Borders count as inside. The test is exact, without the grid rounding that crossings use.
bool insideRect(const drvx_point &p, const drvx_rect &r) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.bottom && p.y <= r.top;
}

double dist2d(const drvx_point &a, const drvx_point &b) { return std::hypot(b.x - a.x, b.y - a.y); }

// A zero on either side is not opposite, so an axis along which the segment does not move cannot
// cause a swap.
bool oppositeStrictSign(double a, double b) { return (a > 0 && b < 0) || (a < 0 && b > 0); }

}  // namespace

// Compacts in place: w trails r, so the survivors keep their order and no entry is overwritten
// before it has been read. The array is not shrunk.
drvx_point *drvx_line_rem_unused_vertices(drvx_point *arr, uint32_t *count) {
    if (!arr || !count || *count == 0) return arr;
    uint32_t w = 0;
    for (uint32_t r = 0; r < *count; ++r) {
        if (arr[r].flags & DRVX_POINT_REMOVED) continue;
        if (w != r) arr[w] = arr[r];
        ++w;
    }
    *count = w;
    return arr;
}

void drvx_line_to_vector2d(const drvx_vector2d *a, const drvx_vector2d *b, drvx_vector2d *out) {
    drvx_vector2d r{snapTiny(b->x - a->x), snapTiny(b->y - a->y)};
    *out = r;
}

void drvx_line_to_vector3d(const drvx_vector3d *a, const drvx_vector3d *b, drvx_vector3d *out) {
    drvx_vector3d r{b->x - a->x, b->y - a->y, b->z - a->z};
    *out = r;
}

double drvx_line_get_length(const drvx_point *a, const drvx_point *b, bool twoD) {
    double dx = b->x - a->x, dy = b->y - a->y;
    if (twoD) return std::sqrt(dx * dx + dy * dy);
    double dz = b->z - a->z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int32_t drvx_line_get_dot_num(const drvx_point *a, const drvx_point *b, double distance, double extra) {
    // Without both ends the length is 0 and extra alone decides.
    double length = (a && b) ? drvx_line_get_length(a, b, false) : 0.0;
    if (!(distance > 0)) return 0;
    double n = std::ceil((length + extra) / distance);
    // Casting a double outside the int32_t range is undefined, so NaN and both extremes are
    // handled first.
    if (std::isnan(n)) return 0;
    if (n >= double(INT32_MAX)) return INT32_MAX;
    if (n <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(n);
}

bool drvx_line_get_dot(const drvx_point *a, const drvx_point *b, double distance, int index, drvx_point *out,
                       double offset) {
    double vx = b->x - a->x, vy = b->y - a->y, vz = b->z - a->z;
    double len = std::sqrt(vx * vx + vy * vy + vz * vz);
    // A segment of almost no length keeps its raw difference, which avoids dividing by zero.
    if (len > 1e-7) {
        vx /= len;
        vy /= len;
        vz /= len;
    }
    double t = distance * index + offset;
    drvx_point p{a->x + vx * t, a->y + vy * t, a->z + vz * t, 0};
    // The box around the two ends tells whether the dot is still on the segment; the dot is
    // written either way.
    bool within = p.x >= std::fmin(a->x, b->x) && p.x <= std::fmax(a->x, b->x) && p.y >= std::fmin(a->y, b->y) &&
                  p.y <= std::fmax(a->y, b->y) && p.z >= std::fmin(a->z, b->z) && p.z <= std::fmax(a->z, b->z);
    *out = p;
    return within;
}

int drvx_line_get_crossing(const drvx_point *a1, const drvx_point *a2, bool aUnbounded, const drvx_point *b1,
                           const drvx_point *b2, bool bUnbounded, drvx_point *out) {
    // Only the propagate bit survives, and only when all four ends carry it.
    uint32_t flags = a1->flags & a2->flags & b1->flags & b2->flags & DRVX_POINT_PROPAGATE;
    bool aVertical = a2->x == a1->x, bVertical = b2->x == b1->x;
    double x, y;
    if (!aVertical && !bVertical) {
        double ka = (a2->y - a1->y) / (a2->x - a1->x), ia = a1->y - ka * a1->x;
        double kb = (b2->y - b1->y) / (b2->x - b1->x), ib = b1->y - kb * b1->x;
        // Comparing slopes on the grid also guards the division below: slopes that round
        // differently cannot be equal.
        if (onGrid(ka) == onGrid(kb)) {
            out->flags = flags;
            return onGrid(ia) == onGrid(ib) ? DRVX_CROSSING_COLLINEAR : DRVX_CROSSING_PARALLEL;
        }
        x = (ib - ia) / (ka - kb);
        y = ka * x + ia;
    } else if (!aVertical) {
        double ka = (a2->y - a1->y) / (a2->x - a1->x), ia = a1->y - ka * a1->x;
        x = b1->x;
        y = ka * x + ia;
    } else if (!bVertical) {
        double kb = (b2->y - b1->y) / (b2->x - b1->x), ib = b1->y - kb * b1->x;
        x = a1->x;
        y = kb * x + ib;
    } else {
        out->flags = flags;
        return a1->x == b1->x ? DRVX_CROSSING_COLLINEAR : DRVX_CROSSING_PARALLEL;
    }
    // Both axes are tested because an upright segment has a single x, so only y shows its extent,
    // and a level one the other way round.
    if (!aUnbounded && (outsideOnGrid(x, a1->x, a2->x) || outsideOnGrid(y, a1->y, a2->y))) {
        out->flags = flags;
        return DRVX_CROSSING_OUTSIDE;
    }
    if (!bUnbounded && (outsideOnGrid(x, b1->x, b2->x) || outsideOnGrid(y, b1->y, b2->y))) {
        out->flags = flags;
        return DRVX_CROSSING_OUTSIDE;
    }
    drvx_point r{x, y, a1->z, flags};
    // Most segments lie flat: their crossing takes the height as it is.
    if (drvx_line_flat_height(a1, a2, &r.z)) {
        *out = r;
        return DRVX_CROSSING_INSIDE;
    }
    // The height follows a alone. If a has no length in the plane, the height of a1 stays.
    double along = dist2d(*a1, *a2);
    if (along > 0) r.z = a1->z + std::hypot(x - a1->x, y - a1->y) / along * (a2->z - a1->z);
    *out = r;
    return DRVX_CROSSING_INSIDE;
}

bool drvx::lineInnerPart(const drvx_point &a, const drvx_point &b, const drvx_rect &r, drvx_point part[2]) {
    // Rejects cheaply when both ends lie beyond the same side. A segment passing outside a corner
    // gets through and is dropped later for want of crossings.
    if ((a.x < r.left && b.x < r.left) || (a.x > r.right && b.x > r.right) || (a.y > r.top && b.y > r.top) ||
        (a.y < r.bottom && b.y < r.bottom))
        return false;
    bool aIn = insideRect(a, r), bIn = insideRect(b, r);
    if (aIn && bIn) {
        part[0] = a;
        part[1] = b;
        return true;
    }

    const drvx_point corners[4] = {
        {r.left, r.top, 0, 0}, {r.right, r.top, 0, 0}, {r.right, r.bottom, 0, 0}, {r.left, r.bottom, 0, 0}};
    drvx_point found[4];
    int n = 0;
    for (int e = 0; e < 4; ++e) {
        drvx_point c;
        // The segment goes first so that the height comes from it and not from the corners, whose
        // z is 0. An edge parallel to it yields no hit; the two edges across it supply the ends.
        if (drvx_line_get_crossing(&a, &b, false, &corners[e], &corners[(e + 1) % 4], false, &c) ==
            DRVX_CROSSING_INSIDE) {
            c.flags = 0;
            found[n++] = c;
        }
    }
    if (n == 0) return false;

    // A segment through a corner meets two edges at (nearly) the same point;
    // taking the crossings farthest apart keeps the real extent of the part
    // instead of a doubled corner.
    drvx_point p1, p2;
    if (aIn || bIn) {
        p1 = aIn ? a : b;
        p2 = found[0];
        for (int i = 1; i < n; ++i)
            if (dist2d(p1, found[i]) > dist2d(p1, p2)) p2 = found[i];
    } else {
        // Starting at -1 lets the first pair win even at distance 0; a single hit gives a part of
        // no length.
        p1 = p2 = found[0];
        double best = -1;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (dist2d(found[i], found[j]) > best) {
                    best = dist2d(found[i], found[j]);
                    p1 = found[i];
                    p2 = found[j];
                }
    }

    // The pair may run backwards, for instance when only b is inside. From (5,0) to (0,0) with the
    // right edge at 1, p1 is (0,0) and p2 is (1,0); px is 1 against sx -5, so they are swapped.
    double sx = snapTiny(b.x - a.x), sy = snapTiny(b.y - a.y);
    double px = snapTiny(p2.x - p1.x), py = snapTiny(p2.y - p1.y);
    if (oppositeStrictSign(px, sx) || oppositeStrictSign(py, sy)) {
        drvx_point t = p1;
        p1 = p2;
        p2 = t;
    }
    part[0] = p1;
    part[1] = p2;
    part[0].flags &= ~DRVX_POINT_LAST;
    part[1].flags |= DRVX_POINT_LAST;
    return true;
}

// The caller owns the array. A null result means either that nothing lies inside or that memory
// ran out.
drvx_point *drvx_line_get_inner_part(const drvx_point *a, const drvx_point *b, const drvx_rect *rect) {
    drvx_point part[2];
    if (!drvx::lineInnerPart(*a, *b, *rect, part)) return nullptr;
    drvx_point *out = drvx_geom_realloc(nullptr, 2);
    if (!out) return nullptr;
    out[0] = part[0];
    out[1] = part[1];
    return out;
}
