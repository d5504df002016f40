/* Whole point arrays: moving, scaling, cutting to a rectangle, tests of
 * points against rectangles, polygons and triangles, and covering a polygon
 * with holes by triangles. Arrays returned are released with
 * drvx_geom_release. */
#ifndef DRVX_GEOM_POLY_H
#define DRVX_GEOM_POLY_H

#include "drvx_types.h"

/* Planes of drvx_geom_cover_polygon. */
#define DRVX_PLANE_XY 0
#define DRVX_PLANE_YZ 1
#define DRVX_PLANE_XZ 2

/* Results of drvx_geom_point_in_rect. */
#define DRVX_RECT_OUTSIDE 0
#define DRVX_RECT_INSIDE 1
#define DRVX_RECT_ON_EDGE 2

/* New array with the parts of the polylines of arr, moved by dx, dy, dz,
 * that lie inside rect; *outCount set. NULL (count 0) when nothing lies
 * inside, for NULL arr or count 0, or on allocation failure. */
DRVX_API drvx_point *drvx_geom_get_inner_part(const drvx_point *arr, uint32_t count, const drvx_rect *rect,
                                              uint32_t *outCount, double dx, double dy, double dz);

/* Adds the offsets to every point in place; nothing for NULL or count 0. */
DRVX_API void drvx_geom_translate(drvx_point *arr, uint32_t count, double dx, double dy, double dz);

/* Scales every point about the origin in place, flags kept; nothing for NULL or count 0. */
DRVX_API void drvx_geom_scale(drvx_point *arr, uint32_t count, double sx, double sy, double sz);

/* DRVX_RECT_INSIDE strictly inside, DRVX_RECT_ON_EDGE on the boundary
 * (corners included), else DRVX_RECT_OUTSIDE. */
DRVX_API int drvx_geom_point_in_rect(const drvx_vector2d *p, double top, double left, double bottom, double right);

/* True when p lies inside the ring of the first n points (x/y, even-odd
 * rule, flags ignored); false for n < 3. */
DRVX_API bool drvx_geom_point_in_polygon(const drvx_vector2d *p, const drvx_point *polygon, int n);

/* *z = height of the triangle's plane at p's x/y (a vertex's z near a
 * vertex or for a triangle without area: the nearest vertex's z). Returns 1. */
DRVX_API int drvx_geom_point_height(const drvx_point *p, const drvx_point triangle[3], double *z);

/* New array of triangles covering the polygon (first ring the outline, the
 * others holes, rings ended by DRVX_POINT_LAST) in plane DRVX_PLANE_*: four
 * points per triangle (copies of input points a, b, c, then a again flagged
 * DRVX_POINT_LAST); *outCount set. NULL when no triangle results; on failure
 * NULL with *err set (RUVO_ERROR_NO_MEMORY). */
DRVX_API drvx_point *drvx_geom_cover_polygon(const drvx_point *rings, uint32_t count, int plane, uint32_t *outCount,
                                             int *err);

#endif
