/* Polygon booleans and resizing on polygon sets with integer coordinates of
 * 0.1 micrometre (DRVX_CLIP2_SCALE units per millimetre, rounded half away
 * from zero). An array given to a handle is split into contours, which nest
 * even-odd into polygons with holes, so one array may hold several polygons.
 * Every point handed out carries the z of the first point given to
 * drvx_clip2_create. Coordinates and distances that are not finite or beyond
 * 107 m are invalid input. Results are outer rings and hole rings, each
 * closed by its repeated first point, which alone carries DRVX_POINT_LAST. */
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

/* Handle with pts as first subject; NULL for count 0, invalid input or no memory; free with drvx_clip2_release. */
DRVX_API drvx_clip2 *drvx_clip2_create(const drvx_point *pts, uint32_t count);
/* As drvx_clip2_create for the points up to the first with DRVX_POINT_GROUP_END (or all), read once; *taken
 * (taken may be NULL) is how many; NULL as there; free with drvx_clip2_release. */
DRVX_API drvx_clip2 *drvx_clip2_create_group(const drvx_point *pts, uint32_t count, uint32_t *taken);

/* Adds pts as a clip and recomputes the result by mode; 1, 16 (NULL, count 0, invalid input), 11. */
DRVX_API int drvx_clip2_bool(drvx_clip2 *h, const drvx_point *pts, uint32_t count, int mode);

/* Appends each subject resized by distance mm (< 0 shrinks) as a result; 1, 16 (NULL, invalid distance), 11. */
DRVX_API int drvx_clip2_outline(drvx_clip2 *h, int flags, double distance);

/* Array of all results; *err 1 (NULL when none), 5 (a result empty), 11, 16; free with drvx_geom_release. */
DRVX_API drvx_point *drvx_clip2_get_result(drvx_clip2 *h, uint32_t *count, int *err);

/* The edges of drvx_clip2_get_result closed into rings in any order, from any
 * start point, rings that meet at a point joined in any way (quicker: no
 * polygon forming); the same codes; free with drvx_geom_release. */
DRVX_API drvx_point *drvx_clip2_get_rings(drvx_clip2 *h, uint32_t *count, int *err);
/* The extent of the points the last drvx_clip2_get_result or drvx_clip2_get_rings handed out (no walk over
 * them needed); 1, 16 (NULL), 5 (that call handed out none). */
DRVX_API int drvx_clip2_get_extent(const drvx_clip2 *h, double *left, double *bottom, double *right, double *top);
/* Adds the current result as a further subject; 1 (also when there is none), 16 (NULL), 5 (a result empty), 11. */
DRVX_API int drvx_clip2_set_solution(drvx_clip2 *h);

/* Handle whose first subject is the current result; NULL when none, a result empty, or no memory. */
DRVX_API drvx_clip2 *drvx_clip2_copy_solution(drvx_clip2 *h);

/* Drops all results, keeping subjects and clips, so that one handle can be
 * resized by one distance after another (what does not depend on the
 * distance is then worked out once); 1, 16 (NULL). */
DRVX_API int drvx_clip2_clear_results(drvx_clip2 *h);
/* Array of the subjects' rings (outer, then holes); NULL with *count 0 when none; free with drvx_geom_release. */
DRVX_API drvx_point *drvx_clip2_get_subject(drvx_clip2 *h, uint32_t *count);

/* Releases the handle and all its polygons; NULL is ignored. */
DRVX_API void drvx_clip2_release(drvx_clip2 *h);

#endif
