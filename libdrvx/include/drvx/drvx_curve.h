/* Curve evaluators: Bezier curves of up to 32 control points in 3-D and the
 * natural cubic spline through 2-D knots. Both write into the caller's
 * memory and allocate no result. */
#ifndef DRVX_CURVE_H
#define DRVX_CURVE_H

#include "drvx_types.h"

/* Result of drvx_spline_get_curve2d when a point falls between two knots of equal x. */
#define DRVX_ERR_SPLINE_KNOTS (-2)

/* Most control points a Bezier curve may have. */
#define DRVX_BEZIER_MAX_CONTROL 32

/* Fills out[0 .. outCount-1] with evenly spaced points of the Bezier curve of
 * ctrl, the last landing on the last control point; returns RUVO_OK, or
 * RUVO_ERROR_INVALID_INPUT (nothing written) for more than 32 or a negative
 * number of control points or a NULL array. Nothing is allocated. */
DRVX_API int drvx_bezier_get_curve3d(const drvx_vector3d *ctrl, int ctrlCount, drvx_point *out, uint32_t outCount);

/* Writes into the y of each of the ptCount points the natural cubic spline
 * through the knots (sorted by ascending x) at that point's x; x, z and flags
 * are untouched. Returns RUVO_OK, RUVO_ERROR_NO_MEMORY, DRVX_ERR_SPLINE_KNOTS
 * (that point's y set to 0, later points not evaluated) or
 * RUVO_ERROR_INVALID_INPUT for fewer than two knots or a NULL array. */
DRVX_API int drvx_spline_get_curve2d(const drvx_vector2d *knots, int knotCount, drvx_point *pts, int ptCount);

#endif
