/* Joining polylines whose ends meet and ordering polylines by nearest ends.
 *
 * The merge joins polylines whose ends lie nearer than the tolerance
 * (|dx| + |dy| + |dz|), appending them reversed where needed, drops one-point
 * polylines lying on a joint and ends an open final run with
 * DRVX_POINT_LAST | DRVX_POINT_GROUP_END.
 *
 * The close functions reorder in place: after each polyline comes the one
 * with the free end nearest to where it ended (earliest on ties), reversed
 * when that end is its last point, and joined (its first point replacing the
 * chain end) when it lies within the tolerance; with close, a copy of the
 * first point ends the array when the last point lies within the tolerance
 * of it. Points flagged DRVX_POINT_REMOVED on entry count as used. */
#ifndef DRVX_GEOM_JOIN_H
#define DRVX_GEOM_JOIN_H

#include "drvx_types.h"

/* New array (caller frees); NULL with *outCount = count when nothing merged, 0 for count 0, NULL on no memory. */
DRVX_API drvx_point *drvx_geom_merge_lines2(uint32_t *outCount, const drvx_point *src, uint32_t count,
                                            double tolerance);

/* drvx_geom_merge_lines2 with tolerance 0.0001 mm. */
DRVX_API drvx_point *drvx_geom_merge_lines(uint32_t *outCount, const drvx_point *src, uint32_t count);

/* In place by 3-D distance; returns arr or a larger array (arr freed); *err RUVO_OK, or RUVO_ERROR_NO_MEMORY with
 * NULL and arr untouched. */
DRVX_API drvx_point *drvx_geom_close_polygons(drvx_point *arr, uint32_t count, uint32_t *outCount, double tolerance,
                                              int *err, bool close);

/* drvx_geom_close_polygons with distances in x/y only. */
DRVX_API drvx_point *drvx_geom_close_polygons_2d(drvx_point *arr, uint32_t count, uint32_t *outCount, double tolerance,
                                                 int *err, bool close);

#endif
