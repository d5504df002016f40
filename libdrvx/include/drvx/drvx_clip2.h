/* Polygon booleans and resizing on polygon sets with integer coordinates of
 * 0.1 micrometre (DRVX_CLIP2_SCALE units per millimetre, rounded half away
 * from zero). An array given to the handle is split into contours; each
 * contour becomes an outer ring or a hole by how the contours nest, so one
 * array can hold several polygons with holes. Every point returned carries
 * the z of the first point given to drvx_clip2_create. */
#ifndef DRVX_CLIP2_H
#define DRVX_CLIP2_H

#include "drvx_clip.h" /* DRVX_OUTLINE_MITER, DRVX_OUTLINE_ROUND */
#include "drvx_types.h"

#define DRVX_CLIP2_SCALE 10000

/* Modes of drvx_clip2_bool (mode & 3; 0 acts as union). */
#define DRVX_CLIP2_UNION 1
#define DRVX_CLIP2_DIFFERENCE 2
#define DRVX_CLIP2_INTERSECTION 3

typedef struct drvx_clip2 drvx_clip2;

/* New handle with pts as the first subject; NULL for count 0, bad coordinates or no memory. Free with
 * drvx_clip2_release. */
DRVX_API drvx_clip2 *drvx_clip2_create(const drvx_point *pts, uint32_t count);

/* Adds pts as a clip and recomputes the result by mode; 1, 16 (NULL handle, count 0, bad coordinates), 11. */
DRVX_API int drvx_clip2_bool(drvx_clip2 *h, const drvx_point *pts, uint32_t count, int mode);

/* Appends every subject resized by distance mm (negative shrinks) as a further result; flags without a join add
 * nothing; 1, 16 (NULL handle, bad distance), 11. */
DRVX_API int drvx_clip2_outline(drvx_clip2 *h, int flags, double distance);

/* New point array of all results (outer rings and holes, each closed, last point DRVX_POINT_LAST); *err 1, 5 (an empty
 * result), 11, 16. Free with drvx_geom_release. */
DRVX_API drvx_point *drvx_clip2_get_result(drvx_clip2 *h, uint32_t *count, int *err);

/* Adds the current result as a further subject; 1 (also when there is no result), 16 (NULL handle), 5 (an empty
 * result), 11. */
DRVX_API int drvx_clip2_set_solution(drvx_clip2 *h);

/* New handle whose first subject is the current result; NULL when there is none, a result is empty, or no memory. Free
 * with drvx_clip2_release. */
DRVX_API drvx_clip2 *drvx_clip2_copy_solution(drvx_clip2 *h);

/* New point array of the subjects' rings (outer, then holes), last point of each ring DRVX_POINT_LAST; NULL when none.
 * Free with drvx_geom_release. */
DRVX_API drvx_point *drvx_clip2_get_subject(drvx_clip2 *h, uint32_t *count);

/* Releases the handle and all its polygons; NULL is ignored. */
DRVX_API void drvx_clip2_release(drvx_clip2 *h);

#endif
