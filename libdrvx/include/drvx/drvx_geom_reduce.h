/* Thinning and smoothing polylines in place. Every function returns the
 * caller's array (nothing is allocated or freed) and works on NULL or empty
 * arrays without effect. */
#ifndef DRVX_GEOM_REDUCE_H
#define DRVX_GEOM_REDUCE_H

#include "drvx_types.h"

/* Moves each inner point whose neighbours both lie nearer than distance (3-D)
 * to the mean x/y of the three; the first, last and next-to-last point of a
 * polyline stay. *err (optional) = RUVO_OK. */
DRVX_API drvx_point *drvx_geom_smoothen(drvx_point *arr, uint32_t count, double distance, int *err);

/* drvx_geom_smoothen with distances in x/y only. */
DRVX_API drvx_point *drvx_geom_smoothen_2d(drvx_point *arr, uint32_t count, double distance, int *err);

/* Drops points nearer than tolerance (3-D) to the previous kept point,
 * joining a polyline to the next when the next starts that near its end, and
 * drops two-point polylines shorter than tolerance after the first polyline;
 * points flagged DRVX_POINT_REMOVED on entry are dropped unmeasured (so
 * touching slice segments chain); *count updated. */
DRVX_API drvx_point *drvx_geom_reduce(drvx_point *arr, uint32_t *count, double tolerance);

/* drvx_geom_reduce with distances in x/y only. */
DRVX_API drvx_point *drvx_geom_reduce_2d(drvx_point *arr, uint32_t *count, double tolerance);

/* Drops inner points where the direction turns by more than 0 and less than
 * angleDeg degrees (3-D); polyline ends stay; *count updated. */
DRVX_API drvx_point *drvx_geom_reduce_by_angle(drvx_point *arr, uint32_t *count, double angleDeg);

/* drvx_geom_reduce_by_angle in x/y with the limit in radians. */
DRVX_API drvx_point *drvx_geom_reduce_by_angle_2d(drvx_point *arr, uint32_t *count, double angleRad);

#endif
