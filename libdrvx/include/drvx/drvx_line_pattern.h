/* Line patterns: every polyline ending in DRVX_POINT_LAST turned into equally
 * spaced points, dashes, single dots or dot shapes, dots the distance apart
 * (half of it for the paired kinds), optionally aligned to a raster whose
 * phase advances at points flagged DRVX_POINT_PHASE.
 *
 * Ownership: kind 0, or a distance that is not a positive number, hands arr
 * back unchanged with *count unchanged. Otherwise arr is released and the
 * result (NULL with *count 0 when nothing results) belongs to the caller,
 * who frees it with drvx_geom_release; only when memory runs out is NULL
 * returned with *count unchanged and arr still the caller's. */
#ifndef DRVX_LINE_PATTERN_H
#define DRVX_LINE_PATTERN_H

#include "drvx_types.h"

/* Pattern kinds (mode & 7). */
#define DRVX_PATTERN_POINTS 1      /* points at equal distance, one polyline per input polyline */
#define DRVX_PATTERN_DASHES 2      /* every second dot ends a stroke */
#define DRVX_PATTERN_DOTS 3        /* every dot a one-point polyline */
#define DRVX_PATTERN_SHAPES 4      /* a circle or spiral at every dot */
#define DRVX_PATTERN_DOT_PAIRS 5   /* single dots in pairs */
#define DRVX_PATTERN_SHAPE_PAIRS 6 /* dot shapes in pairs */
#define DRVX_PATTERN_POINT_PAIRS 7 /* as DRVX_PATTERN_POINTS with paired spacing */
#define DRVX_PATTERN_KIND_MASK 7

/* Raster alignment of the dot positions (mode & 0x30). */
#define DRVX_PATTERN_ALIGN_X 0x10
#define DRVX_PATTERN_ALIGN_Y 0x20
#define DRVX_PATTERN_ALIGN_Z 0x30
#define DRVX_PATTERN_ALIGN_MASK 0x30

/* Also keeps the end of every segment lying more than 0.0001 mm from the
 * last output point (bit 31, 0x80000000). */
#define DRVX_PATTERN_KEEP_ENDS (-2147483647 - 1)

/* Pattern of arr (see ownership above); shape is read by kinds 4 and 6 only. */
DRVX_API drvx_point *drvx_line_to_pattern2(drvx_point *arr, uint32_t *count, double distance, double phase, int mode,
                                           const drvx_dot_shape *shape);

/* drvx_line_to_pattern2 with phase 0. */
DRVX_API drvx_point *drvx_line_to_pattern(drvx_point *arr, uint32_t *count, double distance, int mode,
                                          const drvx_dot_shape *shape);

/* As drvx_line_to_pattern2, shape from a DRVX_CUSTOM_DOT_SIZE-byte custom dot record (NULL allowed but for kinds 4
 * and 6); DRVX_PATTERN_POINTS also keeps each polyline's first point. */
DRVX_API drvx_point *drvx_line_to_pattern3(drvx_point *arr, uint32_t *count, double distance, double phase, int mode,
                                           const void *dot);

#endif
