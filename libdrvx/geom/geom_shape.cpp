/*
 * Builds circles and spirals as polylines, and appends dots, either one point or such a shape, to
 * growing arrays. The exported append functions all end in drvx_geom_append_dot_fast; the two that
 * take a raw record decode it first, and a null capacity selects growth without a reserve. Angles
 * are given in degrees and run from +y towards +x, because x uses the sine and y the cosine.
 * makeCircle and makeSpiral report lost memory separately from an empty shape, since appending
 * keeps the caller's array in the second case but not in the first.
 */
#include <cmath>
#include <cstddef>
#include <cstring>

#include "../linalg/angle_units.h"
#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_geom_shape.h"
#include "shape_internal.h"

// Callers pass points where vectors are expected and hand records across
// the library boundary as raw memory; their layouts must stay as they are.
static_assert(sizeof(drvx_point) == 32, "drvx_point layout");
static_assert(offsetof(drvx_point, x) == offsetof(drvx_vector3d, x) &&
                  offsetof(drvx_point, y) == offsetof(drvx_vector3d, y) &&
                  offsetof(drvx_point, z) == offsetof(drvx_vector3d, z),
              "drvx_point begins with a drvx_vector3d");
static_assert(sizeof(drvx_dot_shape) == 24 && offsetof(drvx_dot_shape, flags) == 4, "drvx_dot_shape layout");
static_assert(sizeof(drvx_matrix) == 16 * sizeof(double), "drvx_matrix is 16 doubles");
// The last field copied from the record starts at byte 18 and takes 4 bytes, hence 22.
static_assert(DRVX_CUSTOM_DOT_SHAPE_OFFSET + 22 <= DRVX_CUSTOM_DOT_SIZE, "shape fields inside the record");

namespace {

// Brings an angle into [0, 360).
double normalisedDeg(double deg) {
    double r = std::fmod(deg, 360.0);
    if (r < 0) r += 360.0;
    // A tiny negative remainder such as -1e-20 becomes exactly 360 after the addition and must go
    // back to 0.
    if (r >= 360.0) r -= 360.0;
    return r;
}

bool sameAngle(double a, double b) {
    double d = std::fabs(a - b);
    // The second test catches neighbours across the wrap, such as 0 and 359.9999999999.
    return d < 1e-9 || std::fabs(d - 360.0) < 1e-9;
}

}  // namespace

drvx_point *drvx::makeCircle(double radius, const drvx_vector3d &centre, double startDeg, double endDeg,
                             uint32_t segments, uint32_t *count, bool *outOfMemory) {
    *count = 0;
    *outOfMemory = false;
    // Written as a negation so that NaN is replaced too; an infinite radius passes and is refused
    // below.
    if (!(radius > 0)) radius = 0.0001;
    if (!std::isfinite(radius) || !std::isfinite(startDeg) || !std::isfinite(endDeg)) return nullptr;
    uint32_t segs = segments < 3 ? 3 : segments;
    double e = std::fabs(endDeg - startDeg) / 360.0 * segs;
    // Angles given as decimal fractions rarely give a whole number exactly;
    // without this a full turn could lose its last segment to rounding.
    if (std::fabs(e - std::round(e)) < 1e-9) e = std::round(e);
    // Must come before the conversion, which is undefined for a double too large for uint32_t. It
    // also keeps n + 1 within kMaxShapePoints.
    if (!(e < double(kMaxShapePoints))) return nullptr;
    uint32_t n = uint32_t(std::trunc(e));
    if (n == 0) return nullptr;

    drvx_point *pts = drvx_geom_realloc(nullptr, n + 1);
    if (!pts) {
        *outOfMemory = true;
        return nullptr;
    }
    double step = kTwoPiF / segs;
    double start = degToRad(startDeg);
    double dir = endDeg > startDeg ? 1.0 : -1.0;
    for (uint32_t k = 0; k < n; ++k) {
        double a = start + dir * k * step;
        pts[k] = drvx_point{centre.x + radius * std::sin(a), centre.y + radius * std::cos(a), centre.z, 0};
    }
    // From 0 to 360 with 12 segments, n is 12 and a 13th point repeats the first; copying it
    // closes the ring exactly, free of rounding. From 0 to 180 with 8 segments, the points lie at
    // 0, 45, 90 and 135 degrees and the last is flagged.
    if (sameAngle(normalisedDeg(startDeg), normalisedDeg(endDeg))) {
        pts[n] = pts[0];
        pts[n].flags = DRVX_POINT_LAST;
        *count = n + 1;
    } else {
        pts[n - 1].flags = DRVX_POINT_LAST;
        *count = n;
    }
    return pts;
}

drvx_point *drvx::makeSpiral(double innerRadius, double outerRadius, const drvx_vector3d &centre, double startDeg,
                             double pitch, uint32_t segments, bool reverse, bool outward, uint32_t *count,
                             bool *outOfMemory) {
    *count = 0;
    *outOfMemory = false;
    if (!(outerRadius >= 0.0001)) outerRadius = 0.0001;
    // The loop below needs a radius step above 0 to come to an end, and segments is a divisor.
    if (!std::isfinite(innerRadius) || !std::isfinite(outerRadius) || !std::isfinite(startDeg) ||
        !std::isfinite(pitch) || !(pitch > 0) || segments == 0)
        return nullptr;

    // Each step turns by about one segment of the outer turn in arc length, so
    // the step in angle and radius grows as the radius shrinks. The radius
    // never goes below 0: an inward spiral ends at the centre, and an outward
    // one starts there at the least.
    const double angleStep = kTwoPiF / segments * outerRadius;
    // Both steps are later divided by r, so their ratio stays fixed and the radius changes by
    // pitch per full turn. With outer radius 0.31, pitch 0.125 and 12 segments, the first step is
    // 30 degrees and about 0.0104; at radius 0.155 both double.
    const double radiusStep = pitch / segments * outerRadius;
    double r = outward ? std::fmax(innerRadius, 0.0) : outerRadius;
    double angle = degToRad(startDeg);
    drvx_point *pts = nullptr;
    uint32_t n = 0, capacity = 0;
    while (outward ? r < outerRadius : (r > innerRadius && r > 0)) {
        if (n >= kMaxShapePoints) {
            drvx_geom_release(pts);
            return nullptr;
        }
        pts = drvx_geom_realloc_fast(pts, n + 1, &capacity);
        if (!pts) {
            *outOfMemory = true;
            return nullptr;
        }
        pts[n++] = drvx_point{centre.x + r * std::sin(angle), centre.y + r * std::cos(angle), centre.z, 0};
        double divisor = r > 1e-12 ? r : 1e-12;
        angle += (reverse ? -angleStep : angleStep) / divisor;
        r += (outward ? radiusStep : -radiusStep) / divisor;
    }
    if (n == 0) return nullptr;
    pts[n - 1].flags |= DRVX_POINT_LAST;
    drvx_point *exact = drvx_geom_realloc(pts, n);
    if (!exact) {
        *outOfMemory = true;
        return nullptr;
    }
    *count = n;
    return exact;
}

drvx_point *drvx_geom_create_circle(double radius, const drvx_vector3d *centre, double startDeg, double endDeg,
                                    uint32_t segments, uint32_t *count) {
    uint32_t n = 0;
    bool oom = false;
    const drvx_vector3d origin{0, 0, 0};
    drvx_point *pts = drvx::makeCircle(radius, centre ? *centre : origin, startDeg, endDeg, segments, &n, &oom);
    if (count) *count = n;
    return pts;
}

drvx_point *drvx_geom_create_spiral(double innerRadius, double outerRadius, const drvx_vector3d *centre,
                                    double startDeg, double pitch, uint32_t segments, bool reverse, bool outward,
                                    uint32_t *count) {
    uint32_t n = 0;
    bool oom = false;
    const drvx_vector3d origin{0, 0, 0};
    drvx_point *pts = drvx::makeSpiral(innerRadius, outerRadius, centre ? *centre : origin, startDeg, pitch, segments,
                                       reverse, outward, &n, &oom);
    if (count) *count = n;
    return pts;
}

void drvx_geom_get_custom_dot_shape(const void *dot, drvx_dot_shape *shape) {
    // The record packs its fields without padding, so flags lie at byte 2 there but at byte 4 in
    // the struct; copying field by field bridges that and needs no alignment.
    const unsigned char *rec = static_cast<const unsigned char *>(dot) + DRVX_CUSTOM_DOT_SHAPE_OFFSET;
    drvx_dot_shape s;
    std::memset(&s, 0, sizeof s);
    std::memcpy(&s.spiral, rec, 2);
    std::memcpy(&s.flags, rec + 2, 4);
    std::memcpy(&s.segments, rec + 6, 4);
    std::memcpy(&s.radius, rec + 10, 4);
    std::memcpy(&s.inner_radius, rec + 14, 4);
    std::memcpy(&s.pitch, rec + 18, 4);
    *shape = s;
}

// The caller must go on with the returned pointer, since growth may move the array. The count
// rises only on success, and is zeroed for a null array.
drvx_point *drvx_geom_append_dot_fast(drvx_point *arr, uint32_t *count, const drvx_vector3d *pos, bool shaped,
                                      const drvx_dot_shape *shape, uint32_t *capacity) {
    if (!count || !pos) return arr;
    if (!arr) *count = 0;  // a missing array holds no points, whatever the count says
    if (!shaped) {
        if (*count == UINT32_MAX) {
            drvx_geom_release(arr);
            return nullptr;
        }
        uint32_t n = *count + 1;
        arr = capacity ? drvx_geom_realloc_fast(arr, n, capacity) : drvx_geom_realloc(arr, n);
        if (!arr) return nullptr;
        // A lone point needs the end flag to be a polyline of its own; drvx_geom_get_inner_part
        // recognises a dot by it.
        arr[*count] = drvx_point{pos->x, pos->y, pos->z, DRVX_POINT_LAST};
        *count = n;
        return arr;
    }
    if (!shape) return arr;

    uint32_t n = 0;
    bool oom = false;
    drvx_point *gen;
    if (shape->spiral != 0) {
        // Shape sizes are stored in thousandths, so a radius of 310 becomes 0.31.
        gen = drvx::makeSpiral(shape->inner_radius / 1000.0, shape->radius / 1000.0, *pos, 0, shape->pitch / 1000.0,
                               shape->segments, shape->flags & DRVX_DOT_SHAPE_REVERSE,
                               shape->flags & DRVX_DOT_SHAPE_OUTWARD, &n, &oom);
    } else {
        bool reverse = shape->flags & DRVX_DOT_SHAPE_REVERSE;
        // Swapping start and end makes makeCircle step backwards round the same full turn.
        gen = drvx::makeCircle(shape->radius / 1000.0, *pos, reverse ? 360 : 0, reverse ? 0 : 360, shape->segments, &n,
                               &oom);
    }
    if (!gen) {
        // A shape without points, such as a spiral whose inner radius isn't below the outer,
        // leaves the array as it was.
        if (!oom) return arr;
        drvx_geom_release(arr);
        return nullptr;
    }
    // Summed in 64 bits because a 32-bit sum could wrap and pass the test.
    if (uint64_t(*count) + n > UINT32_MAX) {
        drvx_geom_release(gen);
        drvx_geom_release(arr);
        return nullptr;
    }
    arr = capacity ? drvx_geom_append_fast(arr, *count, gen, n, capacity)
                   : drvx_geom_append(arr, *count, gen, n, 0, 0, 0);
    drvx_geom_release(gen);
    if (!arr) return nullptr;
    *count += n;
    return arr;
}

drvx_point *drvx_geom_append_dot(drvx_point *arr, uint32_t *count, const drvx_vector3d *pos, bool shaped,
                                 const drvx_dot_shape *shape) {
    return drvx_geom_append_dot_fast(arr, count, pos, shaped, shape, nullptr);
}

drvx_point *drvx_geom_append_dot_fast2(drvx_point *arr, uint32_t *count, const drvx_vector3d *pos, bool shaped,
                                       const void *dot, uint32_t *capacity) {
    // A shaped dot without a record passes a null shape, which returns the array without a new
    // point.
    if (!shaped || !dot) return drvx_geom_append_dot_fast(arr, count, pos, shaped, nullptr, capacity);
    drvx_dot_shape shape;
    drvx_geom_get_custom_dot_shape(dot, &shape);
    return drvx_geom_append_dot_fast(arr, count, pos, shaped, &shape, capacity);
}

drvx_point *drvx_geom_append_dot2(drvx_point *arr, uint32_t *count, const drvx_vector3d *pos, bool shaped,
                                  const void *dot) {
    return drvx_geom_append_dot_fast2(arr, count, pos, shaped, dot, nullptr);
}
