/* Joining polylines whose ends meet and ordering polylines by nearest ends.
 * The merge returns a new array; the close functions work in place. */
#ifndef DRVX_GEOM_JOIN_H
#define DRVX_GEOM_JOIN_H

#include "drvx_types.h"

/* New array in which polylines whose ends lie nearer than tolerance
 * (|dx| + |dy| + |dz|) are joined, reversed where needed, and one-point
 * polylines on a joint are dropped; src is not changed. Caller frees the
 * result with drvx_geom_release. NULL with *outCount = count when nothing was
 * joined or dropped, with *outCount 0 for count 0, NULL on allocation
 * failure. */
DRVX_API drvx_point *drvx_geom_merge_lines2(uint32_t *outCount, const drvx_point *src, uint32_t count,
                                            double tolerance);

/* drvx_geom_merge_lines2 with tolerance 0.0001 mm. */
DRVX_API drvx_point *drvx_geom_merge_lines(uint32_t *outCount, const drvx_point *src, uint32_t count);

/* Reorders the polylines so that each starts at the free end nearest to
 * where the previous one ended (3-D distance), joining them when that end
 * lies within tolerance; with close, a copy of the first point ends the array
 * when its last point lies within tolerance of it. Returns the array holding
 * *outCount points: arr itself, or a larger array (arr then freed) when the
 * closing point does not fit. *err = RUVO_OK; on allocation failure NULL with
 * *err = RUVO_ERROR_NO_MEMORY and arr untouched. Points flagged
 * DRVX_POINT_REMOVED count as used: a polyline with both ends so flagged is
 * left out. */
DRVX_API drvx_point *drvx_geom_close_polygons(drvx_point *arr, uint32_t count, uint32_t *outCount, double tolerance,
                                              int *err, bool close);

/* drvx_geom_close_polygons with distances in x/y only. */
DRVX_API drvx_point *drvx_geom_close_polygons_2d(drvx_point *arr, uint32_t count, uint32_t *outCount, double tolerance,
                                                 int *err, bool close);

#endif
