/*
 * Collects the points of an outline in one growing libdrvx array, then can replace them with a dot
 * or dash pattern or move them into another plane. The geometry owns the array until take() hands
 * it out; adopt() brings one back in. A failure is remembered and blocks further appends, so a
 * drawing routine can add points without checking each call and ask failed() once at the end.
 */
#include "standin_geometry.h"

#include <algorithm>
#include <cmath>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_line.h"
#include "drvx/drvx_line_pattern.h"
#include "ruvo_error.h"

standinGeometry::~standinGeometry() { drvx_geom_release(points_); }

bool standinGeometry::add(double x, double y, double z, uint32_t flags) {
    const drvx_point p{x, y, z, flags};
    return append(&p, 1);
}

bool standinGeometry::append(const drvx_point *points, uint32_t count) {
    if (failed_) return false;
    if (count == 0) return true;
    // Subtracting cannot wrap, since count_ exceeds the limit only after adopt() has set failed_,
    // whereas count_ + count could overflow. Points gathered before the refusal stay in place.
    if (count > STANDIN_MAX_POINTS - count_) {
        failed_ = tooLarge_ = true;
        return false;
    }
    drvx_point *grown = drvx_geom_append_fast(points_, count_, points, count, &capacity_);
    if (!grown) {
        // Freed on failure by libdrvx.
        points_ = nullptr;
        count_ = capacity_ = 0;
        failed_ = true;
        return false;
    }
    points_ = grown;
    count_ += count;
    return true;
}

// The mark separates polylines that share the array: the next point added starts a new one, and
// standinApplyLineMode does not count the gap between them as length.
void standinGeometry::endPolyline() {
    if (count_) points_[count_ - 1].flags |= DRVX_POINT_LAST;
}

// Clears every end mark in the reversed range, so endPolyline() has to be called again once the
// polyline is complete.
void standinGeometry::reverseFrom(uint32_t first) {
    if (first >= count_) return;
    std::reverse(points_ + first, points_ + count_);
    // The end flag travels with the position in the list, not with the point.
    for (uint32_t i = first; i < count_; ++i) points_[i].flags &= ~DRVX_POINT_LAST;
}

// The caller owns the returned array and releases it with drvx_geom_release. Null with a count of
// 0 also results from an empty geometry, so null alone does not mean failure.
drvx_point *standinGeometry::take(uint32_t *count) {
    drvx_point *p = points_;
    *count = count_;
    if (!count_) {
        drvx_geom_release(p);
        p = nullptr;
    } else if (capacity_ > count_) {
        // The element keeps its points for its whole life: the growth room
        // (a hundred points and more) would be most of a small shape's
        // memory, element after element. Freed on failure by libdrvx.
        p = drvx_geom_realloc(p, count_);
        if (!p) {
            *count = 0;
            failed_ = true;
        }
    }
    points_ = nullptr;
    count_ = capacity_ = 0;
    return p;
}

// Takes ownership of points, which must not be the array already held, as that one is released
// first. An array over the limit is still kept and later freed, but marks the geometry as failed.
void standinGeometry::adopt(drvx_point *points, uint32_t count) {
    drvx_geom_release(points_);
    points_ = points;
    count_ = points ? count : 0;
    capacity_ = count_;
    if (count_ > STANDIN_MAX_POINTS) failed_ = tooLarge_ = true;
}

// Arc numbering has two dashed entries, so the numbers shift after 2: a stored 3 is dashed for
// arcs but dotted otherwise. An out-of-range value leaves *mode untouched.
bool standinLineModeOf(int32_t stored, bool arcNumbering, standinLineMode *mode) {
    static const standinLineMode plain[] = {standinLineMode::continuous, standinLineMode::points,
                                            standinLineMode::dashed, standinLineMode::dotted, standinLineMode::custom};
    static const standinLineMode arcs[] = {standinLineMode::continuous, standinLineMode::points,
                                           standinLineMode::dashed,     standinLineMode::dashed,
                                           standinLineMode::dotted,     standinLineMode::custom};
    const int32_t count = arcNumbering ? 6 : 5;
    if (stored < 0 || stored >= count) return false;
    *mode = arcNumbering ? arcs[stored] : plain[stored];
    return true;
}

int standinApplyLineMode(standinGeometry &geometry, standinLineMode mode, double distance,
                         const drvx_dot_shape *shape) {
    // Written as a negation so that a NaN distance also leaves the outline unchanged.
    if (mode == standinLineMode::continuous || !(distance > 0) || geometry.count() == 0) return RUVO_OK;
    int kind = DRVX_PATTERN_POINTS;
    switch (mode) {
        case standinLineMode::points:
            kind = DRVX_PATTERN_POINTS | DRVX_PATTERN_KEEP_ENDS;
            break;
        case standinLineMode::dashed:
            kind = DRVX_PATTERN_DASHES;
            break;
        case standinLineMode::dotted:
            kind = DRVX_PATTERN_DOTS;
            break;
        case standinLineMode::custom:
            kind = shape ? DRVX_PATTERN_SHAPES : DRVX_PATTERN_DOTS;
            break;
        case standinLineMode::continuous:
            break;
    }
    // The pattern places one dot per spacing; a record with a tiny spacing
    // on a long outline must be refused before anything is allocated.
    double length = 0;
    const drvx_point *p = geometry.points();
    for (uint32_t i = 1; i < geometry.count(); ++i)
        if (!(p[i - 1].flags & DRVX_POINT_LAST)) length += drvx_line_get_length(&p[i - 1], &p[i], false);
    double perDot = 1.0;
    if (kind == DRVX_PATTERN_SHAPES && shape) {
        // A circle has one turn; a spiral one per pitch between its radii.
        double turns = 1.0;
        // For example, radius 2, inner radius 1 and pitch 0.5 give 3 turns; with 36 segments
        // perDot becomes 37 * 4 = 148.
        if (shape->spiral && shape->pitch > 0 && shape->radius > shape->inner_radius)
            turns += double(shape->radius - shape->inner_radius) / shape->pitch;
        perDot = (double(shape->segments) + 1.0) * (turns + 1.0);
    }
    const double estimate = (length / distance + geometry.count() + 2) * perDot;
    // Refusing here, before take(), leaves the outline intact; the negated test also refuses NaN.
    if (!(estimate < double(STANDIN_MAX_POINTS))) return RUVO_ERROR_OUT_OF_RANGE;

    // Kept apart from dummyCount, which take() sets to 0 when trimming fails; a null array with a
    // nonzero count therefore means out of memory.
    uint32_t count = geometry.count();
    uint32_t dummyCount = 0;
    drvx_point *arr = geometry.take(&dummyCount);
    if (!arr && count) return RUVO_ERROR_NO_MEMORY;
    drvx_point *out = drvx_line_to_pattern2(arr, &count, distance, 0.0, kind, shape);
    if (!out && count != 0) {
        // Out of memory: the input stays the caller's.
        drvx_geom_release(arr);
        return RUVO_ERROR_NO_MEMORY;
    }
    geometry.adopt(out, count);
    return RUVO_OK;
}

void standinPlaceInPlane(drvx_point *points, uint32_t count, standinPlane plane, const drvx_vector3d &centre) {
    for (uint32_t i = 0; i < count; ++i) {
        drvx_point &p = points[i];
        // Copied first because the assignments below overwrite the coordinates they read. With
        // centre (10, 20, 30), the point (1, 2, 3) becomes (11, 22, 33) in top, (11, 23, 32) in
        // front and (13, 21, 32) in right.
        const double u = p.x, v = p.y, w = p.z;
        switch (plane) {
            case standinPlane::top:
                p.x = centre.x + u;
                p.y = centre.y + v;
                p.z = centre.z + w;
                break;
            case standinPlane::front:
                p.x = centre.x + u;
                p.y = centre.y + w;
                p.z = centre.z + v;
                break;
            case standinPlane::right:
                p.x = centre.x + w;
                p.y = centre.y + u;
                p.z = centre.z + v;
                break;
        }
    }
}
