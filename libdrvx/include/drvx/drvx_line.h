/* Functions on single segments: vectors, lengths, crossings, clipping a
 * segment to a rectangle, dots along a segment and compaction of removed
 * points. */
#ifndef DRVX_LINE_H
#define DRVX_LINE_H

#include <math.h>

#include "drvx_types.h"

/* Results of drvx_line_get_crossing. */
#define DRVX_CROSSING_INSIDE 1    /* within both segments, as far as they are bounded */
#define DRVX_CROSSING_OUTSIDE 2   /* the lines cross beyond a bounded segment */
#define DRVX_CROSSING_PARALLEL 3  /* parallel, no crossing */
#define DRVX_CROSSING_COLLINEAR 4 /* on one line */

/* Drops every point flagged DRVX_POINT_REMOVED in place, keeping the order;
 * *count updated. Returns arr (nothing is allocated or freed). */
DRVX_API drvx_point *drvx_line_rem_unused_vertices(drvx_point *arr, uint32_t *count);

/* out = b - a; a component below 1e-7 in magnitude becomes 0. */
DRVX_API void drvx_line_to_vector2d(const drvx_vector2d *a, const drvx_vector2d *b, drvx_vector2d *out);

/* out = b - a. */
DRVX_API void drvx_line_to_vector3d(const drvx_vector3d *a, const drvx_vector3d *b, drvx_vector3d *out);

/* Distance a-b, in x/y only when twoD. */
DRVX_API double drvx_line_get_length(const drvx_point *a, const drvx_point *b, bool twoD);

/* ceil((length + extra) / distance), the length 0 when a or b is NULL; 0 for
 * a distance that is not positive, clamped to the int32 range. */
DRVX_API int32_t drvx_line_get_dot_num(const drvx_point *a, const drvx_point *b, double distance, double extra);

/* *out = a + u * (distance * index + offset), u the unit vector a->b, flags 0;
 * true when out lies within the box of a and b (bounds included). */
DRVX_API bool drvx_line_get_dot(const drvx_point *a, const drvx_point *b, double distance, int index, drvx_point *out,
                                double offset);

/* Crossing of line a with line b in x/y, z interpolated along a, flags the
 * common DRVX_POINT_PROPAGATE of all four points; returns DRVX_CROSSING_*. */
DRVX_API int drvx_line_get_crossing(const drvx_point *a1, const drvx_point *a2, bool aUnbounded, const drvx_point *b1,
                                    const drvx_point *b2, bool bUnbounded, drvx_point *out);

/* Height of a crossing on a segment that lies flat, without the two
 * square roots of the interpolation drvx_line_get_crossing uses otherwise:
 * true and *z set when a1 and a2 share a finite height and have finite x/y.
 * A height of -0 comes out as +0 as the interpolation gives it, except on a
 * segment of one point. Scan-line code calls it to stay equal to the library
 * to the last bit. */
static inline bool drvx_line_flat_height(const drvx_point *a1, const drvx_point *a2, double *z) {
    if (!(a2->z == a1->z && isfinite(a1->z) && isfinite(a1->x) && isfinite(a1->y) && isfinite(a2->x) &&
          isfinite(a2->y)))
        return false;
    *z = (a1->x != a2->x || a1->y != a2->y) ? a1->z + 0.0 : a1->z;
    return true;
}

/* New two-point array with the part of a-b inside rect, in a-to-b order, the
 * second point flagged DRVX_POINT_LAST; NULL when nothing lies inside or on
 * allocation failure. Caller frees with drvx_geom_release. */
DRVX_API drvx_point *drvx_line_get_inner_part(const drvx_point *a, const drvx_point *b, const drvx_rect *rect);

#endif
