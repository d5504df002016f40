/* Generators of point arrays: single dots, dot shapes, circles and spirals.
 * Radii and pitch are millimetres, angles degrees; angle 0 lies above the
 * centre (largest y) and growing angles run clockwise seen with y up. Every
 * array returned is released with drvx_geom_release. */
#ifndef DRVX_GEOM_SHAPE_H
#define DRVX_GEOM_SHAPE_H

#include "drvx_types.h"

/* Reads the shape fields of a DRVX_CUSTOM_DOT_SIZE-byte custom dot record
 * (host byte order, packed at DRVX_CUSTOM_DOT_SHAPE_OFFSET) into *shape. */
DRVX_API void drvx_geom_get_custom_dot_shape(const void *dot, drvx_dot_shape *shape);

/* Appends one dot (a point flagged DRVX_POINT_LAST) or, when shaped, the
 * circle or spiral of *shape at pos; *count advanced. With capacity the
 * growth rule applies, without it (NULL) every growth is exact. Returns the
 * possibly moved array (unchanged when the shape yields no point); NULL on
 * allocation failure, with arr freed. */
DRVX_API drvx_point *drvx_geom_append_dot_fast(drvx_point *arr, uint32_t *count, const drvx_vector3d *pos, bool shaped,
                                               const drvx_dot_shape *shape, uint32_t *capacity);

/* drvx_geom_append_dot_fast with exact growth. Freed on failure. */
DRVX_API drvx_point *drvx_geom_append_dot(drvx_point *arr, uint32_t *count, const drvx_vector3d *pos, bool shaped,
                                          const drvx_dot_shape *shape);

/* drvx_geom_append_dot_fast with the shape read from a custom dot record
 * (see drvx_geom_get_custom_dot_shape). Freed on failure. */
DRVX_API drvx_point *drvx_geom_append_dot_fast2(drvx_point *arr, uint32_t *count, const drvx_vector3d *pos, bool shaped,
                                                const void *dot, uint32_t *capacity);

/* drvx_geom_append_dot_fast2 with exact growth. Freed on failure. */
DRVX_API drvx_point *drvx_geom_append_dot2(drvx_point *arr, uint32_t *count, const drvx_vector3d *pos, bool shaped,
                                           const void *dot);

/* New array with a full circle (normalised start equals end; the last point
 * repeats the first) or an arc from startDeg to endDeg, at least 3 segments
 * per turn, the last point flagged DRVX_POINT_LAST; *count (optional) set.
 * NULL (count 0) when no point or more than 2^22 points would result, or on
 * allocation failure. */
DRVX_API drvx_point *drvx_geom_create_circle(double radius, const drvx_vector3d *centre, double startDeg, double endDeg,
                                             uint32_t segments, uint32_t *count);

/* New array with a spiral between the two radii, pitch per turn, starting at
 * startDeg; inward from the outer radius unless outward; the last point
 * flagged DRVX_POINT_LAST. *count set (0 first). NULL when no point or more
 * than 2^22 points would result, for a pitch or segment count that is not
 * positive, or on allocation failure. An inward spiral ends at the centre. */
DRVX_API drvx_point *drvx_geom_create_spiral(double innerRadius, double outerRadius, const drvx_vector3d *centre,
                                             double startDeg, double pitch, uint32_t segments, bool reverse,
                                             bool outward, uint32_t *count);

#endif
