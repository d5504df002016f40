/* Thinning and smoothing polylines in place. Every function returns the
 * caller's array (nothing allocated or freed, nothing can fail) and leaves
 * NULL or empty arrays alone.
 *
 * Smoothing moves each inner point whose neighbours both lie nearer than the
 * distance to the mean x/y of the three; a polyline's first, last and
 * next-to-last point stay. Reducing by length drops points nearer than the
 * tolerance to the last kept point (joining a polyline to the next when that
 * starts so near its end), then two-point polylines shorter than the
 * tolerance after the first; points flagged DRVX_POINT_REMOVED on entry are
 * dropped unmeasured, so touching slice segments chain. Reducing by angle
 * drops inner points where the direction turns by more than 0 and less than
 * the limit; polyline ends stay. */
#ifndef DRVX_GEOM_REDUCE_H
#define DRVX_GEOM_REDUCE_H

#include "drvx_types.h"

/* Smooths with 3-D distances; *err (optional) = RUVO_OK. */
DRVX_API drvx_point *drvx_geom_smoothen(drvx_point *arr, uint32_t count, double distance, int *err);

/* Smooths with distances in x/y; *err (optional) = RUVO_OK. */
DRVX_API drvx_point *drvx_geom_smoothen_2d(drvx_point *arr, uint32_t count, double distance, int *err);

/* Reduces by 3-D length; *count updated. */
DRVX_API drvx_point *drvx_geom_reduce(drvx_point *arr, uint32_t *count, double tolerance);

/* Reduces by length in x/y; *count updated. */
DRVX_API drvx_point *drvx_geom_reduce_2d(drvx_point *arr, uint32_t *count, double tolerance);

/* Reduces by the 3-D turn, limit in degrees; *count updated. */
DRVX_API drvx_point *drvx_geom_reduce_by_angle(drvx_point *arr, uint32_t *count, double angleDeg);

/* Reduces by the turn in x/y, limit in radians; *count updated. */
DRVX_API drvx_point *drvx_geom_reduce_by_angle_2d(drvx_point *arr, uint32_t *count, double angleRad);

#endif
