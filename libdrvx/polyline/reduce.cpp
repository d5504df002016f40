#include <algorithm>
#include <cmath>

#include "../linalg/angle_units.h"
#include "drvx/drvx_geom_reduce.h"
#include "drvx/drvx_line.h"

namespace {

constexpr uint32_t kEndFlags = DRVX_POINT_LAST | DRVX_POINT_GROUP_END;

inline bool isLast(const drvx_point &p) { return (p.flags & DRVX_POINT_LAST) != 0; }

inline double distance(const drvx_point &a, const drvx_point &b, bool twoD) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = twoD ? 0.0 : a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

drvx_point *smoothen(drvx_point *arr, uint32_t count, double limit, int *err, bool twoD) {
    if (err) *err = RUVO_OK;
    if (!arr) return arr;
    for (uint32_t i = 0; i + 2 < count; ++i) {
        const drvx_point &a = arr[i], &c = arr[i + 2];
        drvx_point &b = arr[i + 1];
        if (isLast(a) || isLast(b) || isLast(c)) continue;
        if (distance(a, b, twoD) < limit && distance(c, b, twoD) < limit) {
            b.x = (a.x + b.x + c.x) / 3.0;
            b.y = (a.y + b.y + c.y) / 3.0;
        }
    }
    return arr;
}

drvx_point *reduceByLength(drvx_point *arr, uint32_t *count, double tolerance, bool twoD) {
    if (!arr || !count || *count == 0) return arr;
    const uint32_t n = *count;
    uint32_t ref = 0;
    while (ref + 1 < n && (arr[ref].flags & DRVX_POINT_REMOVED)) ++ref;
    for (uint32_t i = ref + 1; i < n; ++i) {
        drvx_point &p = arr[i];
        // A point already flagged is gone: it is neither measured nor a
        // reference, so a segment end flagged for joining hands over to the
        // start of the next segment instead of taking it away with it.
        if (p.flags & DRVX_POINT_REMOVED) continue;
        if (isLast(p)) {
            ref = i;
        } else if (distance(arr[ref], p, twoD) < tolerance) {
            // Too near the kept point; when that point ended a polyline and
            // this one starts the next, the two become one.
            p.flags |= DRVX_POINT_REMOVED;
            arr[ref].flags &= ~kEndFlags;
        } else {
            ref = i;
        }
    }
    drvx_line_rem_unused_vertices(arr, count);

    // Two-point polylines shorter than the tolerance go, except the first.
    for (uint32_t k = 2; k < *count; ++k) {
        if (isLast(arr[k - 2]) && !isLast(arr[k - 1]) && isLast(arr[k]) &&
            distance(arr[k - 1], arr[k], twoD) < tolerance) {
            arr[k - 1].flags |= DRVX_POINT_REMOVED;
            arr[k].flags |= DRVX_POINT_REMOVED;
        }
    }
    return drvx_line_rem_unused_vertices(arr, count);
}

// Turn at m between the directions p->m and m->n, in degrees.
double turnDegrees(const drvx_point &p, const drvx_point &m, const drvx_point &n) {
    const double ax = m.x - p.x, ay = m.y - p.y, az = m.z - p.z;
    const double bx = n.x - m.x, by = n.y - m.y, bz = n.z - m.z;
    const double lengths = std::sqrt(ax * ax + ay * ay + az * az) * std::sqrt(bx * bx + by * by + bz * bz);
    const double c = (ax * bx + ay * by + az * bz) / lengths;
    if (std::isnan(c)) return c;
    return drvx::radToDeg(std::acos(std::min(1.0, c)));
}

// Turn at m in x/y, in radians; steps shorter than 1e-7 per axis count as 0.
double turnRadians2d(const drvx_point &p, const drvx_point &m, const drvx_point &n) {
    auto snap = [](double v) { return std::fabs(v) < 1e-7 ? 0.0 : v; };
    const double ax = snap(m.x - p.x), ay = snap(m.y - p.y);
    const double bx = snap(n.x - m.x), by = snap(n.y - m.y);
    const double lengths = std::sqrt(ax * ax + ay * ay) * std::sqrt(bx * bx + by * by);
    if (lengths == 0.0) return drvx::kPiF / 2;
    const double c = (ax * bx + ay * by) / lengths;
    if (c == -1.0) return drvx::kPiF;
    return std::acos(c);
}

template <typename Turn>
drvx_point *reduceByAngle(drvx_point *arr, uint32_t *count, double limit, Turn turn) {
    if (!arr || !count || *count < 3) return arr;
    const uint32_t n = *count;
    uint32_t p = 0;
    for (uint32_t m = 1; m + 1 < n; ++m) {
        // Polyline ends and starts are always kept.
        if (isLast(arr[p]) || isLast(arr[m])) {
            p = m;
            continue;
        }
        const double angle = turn(arr[p], arr[m], arr[m + 1]);
        // A perfectly straight continuation (0) and an undefined turn keep
        // the point.
        if (angle > 0.0 && angle < limit)
            arr[m].flags |= DRVX_POINT_REMOVED;
        else
            p = m;
    }
    return drvx_line_rem_unused_vertices(arr, count);
}

}  // namespace

drvx_point *drvx_geom_smoothen(drvx_point *arr, uint32_t count, double distance, int *err) {
    return smoothen(arr, count, distance, err, false);
}

drvx_point *drvx_geom_smoothen_2d(drvx_point *arr, uint32_t count, double distance, int *err) {
    return smoothen(arr, count, distance, err, true);
}

drvx_point *drvx_geom_reduce(drvx_point *arr, uint32_t *count, double tolerance) {
    return reduceByLength(arr, count, tolerance, false);
}

drvx_point *drvx_geom_reduce_2d(drvx_point *arr, uint32_t *count, double tolerance) {
    return reduceByLength(arr, count, tolerance, true);
}

drvx_point *drvx_geom_reduce_by_angle(drvx_point *arr, uint32_t *count, double angleDeg) {
    return reduceByAngle(arr, count, angleDeg, turnDegrees);
}

drvx_point *drvx_geom_reduce_by_angle_2d(drvx_point *arr, uint32_t *count, double angleRad) {
    return reduceByAngle(arr, count, angleRad, turnRadians2d);
}
