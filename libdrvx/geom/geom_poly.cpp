/*
 * Cuts point arrays to a rectangle, moves and scales them in place, and tells how a point lies to
 * a rectangle, a polygon or a triangle's plane. An array holds polylines back to back, and
 * DRVX_POINT_LAST in a point's flags ends one. The cut passes each segment to drvx::lineInnerPart
 * and gathers the pieces in a growing array, which the caller then owns. The other functions hand
 * out no memory.
 */
#include <cmath>

#include "../linalg/line_internal.h"
#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_poly.h"
#include "drvx/drvx_matrix.h"

namespace {

bool insideRect(const drvx_point &p, const drvx_rect &r) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.bottom && p.y <= r.top;
}

// Appends pts[0..n) by the growth rule; false (array freed) when memory runs out.
bool push(drvx_point *&out, uint32_t &count, uint32_t &capacity, const drvx_point *pts, uint32_t n) {
    out = drvx_geom_append_fast(out, count, pts, n, &capacity);
    if (!out) return false;
    count += n;
    return true;
}

}  // namespace

// Shifts copies of the points before testing them, so the input stays as it was and the result is
// in shifted coordinates. Null with a count of 0 can mean bad arguments, nothing inside or no
// memory; the caller can't tell which.
drvx_point *drvx_geom_get_inner_part(const drvx_point *arr, uint32_t count, const drvx_rect *rect, uint32_t *outCount,
                                     double dx, double dy, double dz) {
    if (outCount) *outCount = 0;
    if (!arr || count == 0 || !rect) return nullptr;
    drvx_point *out = nullptr;
    uint32_t n = 0, capacity = 0;
    for (uint32_t i = 0; i < count; ++i) {
        drvx_point p = arr[i];
        p.x += dx;
        p.y += dy;
        p.z += dz;
        if (p.flags & DRVX_POINT_LAST) {
            // An end point starts no segment and was already handled as the far end of the one
            // before, unless it stands alone as a dot. With flags LAST, 0, LAST, point 0 is a dot,
            // point 1 starts a segment and point 2 is skipped.
            bool single = i == 0 || (arr[i - 1].flags & DRVX_POINT_LAST);
            if (single && insideRect(p, *rect) && !push(out, n, capacity, &p, 1)) return nullptr;
            continue;
        }
        if (i + 1 >= count) break;  // a final run without an end flag has no further segment
        drvx_point q = arr[i + 1];
        q.x += dx;
        q.y += dy;
        q.z += dz;
        drvx_point part[2];
        if (!drvx::lineInnerPart(p, q, *rect, part)) continue;
        // A part that starts where the result ends continues that polyline.
        if (n > 0 && out[n - 1].x == part[0].x && out[n - 1].y == part[0].y && out[n - 1].z == part[0].z) {
            // The joint is no longer an end, so its flag is overwritten; otherwise the polyline
            // would break at each inner corner.
            out[n - 1].flags = part[0].flags;
            if (!push(out, n, capacity, &part[1], 1)) return nullptr;
        } else if (!push(out, n, capacity, part, 2)) {
            return nullptr;
        }
    }
    if (n == 0) {
        drvx_geom_release(out);
        return nullptr;
    }
    // An input whose last run lacks its end flag still gives a result whose
    // last polyline ends.
    out[n - 1].flags |= DRVX_POINT_LAST;
    if (outCount) *outCount = n;
    return out;
}

void drvx_geom_translate(drvx_point *arr, uint32_t count, double dx, double dy, double dz) {
    if (!arr) return;
    for (uint32_t i = 0; i < count; ++i) {
        arr[i].x += dx;
        arr[i].y += dy;
        arr[i].z += dz;
    }
}

void drvx_geom_scale(drvx_point *arr, uint32_t count, double sx, double sy, double sz) {
    if (!arr || count == 0) return;
    drvx_matrix m;
    drvx_matrix_unify(&m);
    drvx_matrix_scale(&m, sx, sy, sz);
    for (uint32_t i = 0; i < count; ++i) {
        // Working from a copy keeps the write to arr[i] from disturbing the coordinates being
        // read.
        drvx_point in = arr[i];
        drvx_matrix_multiply_point(&m, &in, &arr[i]);
    }
}

int drvx_geom_point_in_rect(const drvx_vector2d *p, double top, double left, double bottom, double right) {
    double x = p->x, y = p->y;
    if (x > left && x < right && y > bottom && y < top) return DRVX_RECT_INSIDE;
    // On an edge only when on the boundary itself: a point far outside that
    // merely lines up with an edge is outside.
    double xLo = std::fmin(left, right), xHi = std::fmax(left, right);
    double yLo = std::fmin(bottom, top), yHi = std::fmax(bottom, top);
    bool onVertical = (x == left || x == right) && y >= yLo && y <= yHi;
    bool onHorizontal = (y == top || y == bottom) && x >= xLo && x <= xHi;
    return onVertical || onHorizontal ? DRVX_RECT_ON_EDGE : DRVX_RECT_OUTSIDE;
}

bool drvx_geom_point_in_polygon(const drvx_vector2d *p, const drvx_point *polygon, int n) {
    if (!polygon || n < 3) return false;
    bool inside = false;
    for (int k = 0, j = n - 1; k < n; j = k++) {
        const drvx_point &pk = polygon[k], &pj = polygon[j];
        // The first test rules out level edges, so the division is never by zero. In the unit
        // square, (0, 0.5) has only the edge x = 1 to its right and is inside; (1, 0.5) has none
        // and is outside.
        if ((p->y < pk.y) != (p->y < pj.y) && p->x < (p->y - pk.y) * (pj.x - pk.x) / (pj.y - pk.y) + pk.x)
            inside = !inside;
    }
    return inside;
}

int drvx_geom_point_height(const drvx_point *p, const drvx_point triangle[3], double *z) {
    const drvx_point &a = triangle[0], &b = triangle[1], &c = triangle[2];
    if (a.z == b.z && b.z == c.z) {
        *z = a.z;
        return 1;
    }
    for (int i = 0; i < 3; ++i) {
        const drvx_point &v = triangle[i];
        double dx = p->x - v.x, dy = p->y - v.y, dzz = p->z - v.z;
        if (std::sqrt(dx * dx + dy * dy + dzz * dzz) < 0.0001) {
            *z = v.z;
            return 1;
        }
    }
    double abx = b.x - a.x, aby = b.y - a.y, acx = c.x - a.x, acy = c.y - a.y, apx = p->x - a.x, apy = p->y - a.y;
    double abab = abx * abx + aby * aby, acac = acx * acx + acy * acy, abac = abx * acx + aby * acy;
    double apab = apx * abx + apy * aby, apac = apx * acx + apy * acy;
    // Equals the square of twice the x/y area, so it vanishes when the corners line up.
    double denom = acac * abab - abac * abac;
    // A triangle without area in x/y has no plane to read; the nearest
    // corner's height is the best defined answer there.
    if (!(std::fabs(denom) > 1e-12 * acac * abab) || denom == 0) {
        int best = 0;
        double bestD = INFINITY;
        for (int i = 0; i < 3; ++i) {
            double d = std::hypot(p->x - triangle[i].x, p->y - triangle[i].y);
            if (d < bestD) {
                bestD = d;
                best = i;
            }
        }
        *z = triangle[best].z;
        return 1;
    }
    // u and w are the weights of b and c, unclamped, so the plane continues outside the triangle.
    // For corners (0,0,0), (10,0,10), (0,10,20) and p at (2,3), u = 0.2 and w = 0.3, giving z = 2
    // + 6 = 8.
    double u = (apab * acac - apac * abac) / denom;
    double w = (apac * abab - apab * abac) / denom;
    *z = a.z * (1 - u - w) + b.z * u + c.z * w;
    return 1;
}
