/* The small records of the geometry interface. Every point array of the
 * system is a flat array of drvx_point; DRVX_POINT_LAST ends a polyline. */
#ifndef DRVX_TYPES_H
#define DRVX_TYPES_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "drvx_export.h"
#include "ruvo_error.h"

#define DRVX_POINT_LAST 0x1u
#define DRVX_POINT_REMOVED 0x2u
#define DRVX_POINT_GROUP_END 0x4u
#define DRVX_POINT_LINE_START 0x8u
#define DRVX_POINT_LINE_END 0x10u
#define DRVX_POINT_PROPAGATE 0x40u
#define DRVX_POINT_SCANLINE_START 0x400u
#define DRVX_POINT_PHASE 0x800u
#define DRVX_POINT_REPEAT_MARK 0x1000u
#define DRVX_POINT_TAB 0x2000u /* a milling tab: the contour stays open around it */

typedef struct drvx_point {
    double x; /* millimetres */
    double y;
    double z;
    uint32_t flags; /* DRVX_POINT_* */
} drvx_point;

typedef struct drvx_vector2d {
    double x;
    double y;
} drvx_vector2d;

typedef struct drvx_vector3d {
    double x;
    double y;
    double z;
} drvx_vector3d;

/* A rectangle with y up: inside when left <= x <= right and bottom <= y <= top.
 * The two z values are carried but not read. */
typedef struct drvx_rect {
    double left, top, z1;
    double right, bottom, z2;
} drvx_rect;

typedef struct drvx_point_pair {
    drvx_vector3d a;
    drvx_vector3d b;
    uint8_t kind;
    uint8_t flag;
} drvx_point_pair;

/* A dot shape in host byte order; a 288-byte custom dot record of the project
 * settings carries the same six fields packed at bytes 258-279 (u16 at 258,
 * the five u32 at 260-279), read by drvx_geom_get_custom_dot_shape. */
typedef struct drvx_dot_shape {
    uint16_t spiral;       /* 0: circle, otherwise spiral */
    uint32_t flags;        /* bit 0 reverse, bit 1 spiral runs outward */
    uint32_t segments;     /* segments per turn */
    uint32_t radius;       /* outer radius, micrometres */
    uint32_t inner_radius; /* micrometres */
    uint32_t pitch;        /* radius change per turn, micrometres */
} drvx_dot_shape;

#define DRVX_DOT_SHAPE_REVERSE 0x1u /* drvx_dot_shape.flags: run the other way round */
#define DRVX_DOT_SHAPE_OUTWARD 0x2u /* drvx_dot_shape.flags: spiral from inside to outside */

#define DRVX_CUSTOM_DOT_SIZE 288         /* bytes of one custom dot record */
#define DRVX_CUSTOM_DOT_SHAPE_OFFSET 258 /* where its shape fields begin */

/* A 4 x 4 transform, row-major (element index = 4 * row + column), with the
 * translation in e[3], e[7] and e[11]. Heap matrices come from
 * drvx_matrix_create; a caller's own drvx_matrix on the stack works as well
 * for every function that only fills or modifies one. */
typedef struct drvx_matrix {
    double e[16];
} drvx_matrix;

#endif
