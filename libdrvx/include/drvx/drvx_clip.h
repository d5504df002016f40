/* Polygon booleans and offsetting on integer micrometres. A handle keeps
 * subject paths and a solution; coordinates are truncated to whole
 * micrometres (DRVX_CLIP_SCALE units per millimetre), every path is a closed
 * polygon filled even-odd, and z is taken from the first subject path.
 * Results come back explicitly closed: each path's first point repeated with
 * DRVX_POINT_LAST. Coordinates that are not finite or beyond 10^9 mm are
 * invalid input, as are offsets that are not finite or beyond 10^6 mm. */
#ifndef DRVX_CLIP_H
#define DRVX_CLIP_H

#include "drvx_types.h"

#define DRVX_CLIP_SCALE 1000

/* Flags of drvx_clip_create and drvx_clip_bool. */
#define DRVX_CLIP_UNION 0x1
#define DRVX_CLIP_DIFFERENCE 0x2 /* only when DRVX_CLIP_UNION is not set */
#define DRVX_CLIP_2D 0x10        /* z stored as 0 */

/* Join flags of drvx_clip_outline and drvx_clip2_outline; the first set bit
 * in this order wins. */
#define DRVX_OUTLINE_MITER 0x1
#define DRVX_OUTLINE_ROUND 0x2
#define DRVX_OUTLINE_SQUARE 0x4

typedef struct drvx_clip drvx_clip;

/* Handle with pts as subject; NULL for count 0, invalid input or no memory; free with drvx_clip_release. */
DRVX_API drvx_clip *drvx_clip_create(const drvx_point *pts, uint32_t count, int flags);

/* solution := subject united with or minus pts; 1, 16 (NULL, count 0, invalid input, engine error), 11. */
DRVX_API int drvx_clip_bool(drvx_clip *h, const drvx_point *pts, uint32_t count, int flags);

/* solution := subject offset by distance mm (< 0 shrinks); 1, 16 (NULL, no join flag, invalid distance), 11. */
DRVX_API int drvx_clip_outline(drvx_clip *h, int flags, double distance);

/* The solution becomes the subject and is emptied; 1, or 16 when h is NULL or the solution is empty. */
DRVX_API int drvx_clip_set_solution(drvx_clip *h);

/* solution := a copy of the subject; 1, 16 when h is NULL or has no subject, 11. */
DRVX_API int drvx_clip_copy_subject(drvx_clip *h);

/* Handle with a copy of h's subject (not its solution); NULL for NULL h, empty solution or no memory. */
DRVX_API drvx_clip *drvx_clip_copy_solution(drvx_clip *h);

/* Array of the solution, *count points; NULL with *count 0 when empty or failing; free with drvx_geom_release. */
DRVX_API drvx_point *drvx_clip_get_result(drvx_clip *h, uint32_t *count);

/* Array of the subject, *count points; NULL with *count 0 when empty or failing; free with drvx_geom_release. */
DRVX_API drvx_point *drvx_clip_get_subject(drvx_clip *h, uint32_t *count);

/* Releases the handle with its subject and solution; NULL is ignored. */
DRVX_API void drvx_clip_release(drvx_clip *h);

#endif
