/* Curve evaluators: Bezier curves of up to 32 control points in 3-D (evenly
 * spaced parameter, the last point landing on the last control point) and
 * the natural cubic spline through 2-D knots sorted by ascending x (points
 * outside the knots extrapolated by the end pieces). Both write into the
 * caller's memory and allocate no result. */
#ifndef DRVX_CURVE_H
#define DRVX_CURVE_H

#include "drvx_types.h"

/* Result of drvx_spline_get_curve2d when a point falls between two knots of equal x. */
#define DRVX_ERR_SPLINE_KNOTS (-2)

/* Most control points a Bezier curve may have. */
#define DRVX_BEZIER_MAX_CONTROL 32

/* Fills out[0..outCount-1] (flags 0); RUVO_OK, or RUVO_ERROR_INVALID_INPUT (nothing written) for >32 or <0 points. */
DRVX_API int drvx_bezier_get_curve3d(const drvx_vector3d *ctrl, int ctrlCount, drvx_point *out, uint32_t outCount);

/* Sets each point's y from its x; RUVO_OK, RUVO_ERROR_NO_MEMORY, RUVO_ERROR_INVALID_INPUT (<2 knots), or
 * DRVX_ERR_SPLINE_KNOTS (that y set to 0, later points left). */
DRVX_API int drvx_spline_get_curve2d(const drvx_vector2d *knots, int knotCount, drvx_point *pts, int ptCount);

#endif
