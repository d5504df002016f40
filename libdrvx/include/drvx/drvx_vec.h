/* 2-D and 3-D vector arithmetic. drvx_vector3d shares its leading fields
 * with drvx_point, so a point may be passed where a vector is expected.
 * Angles: drvx_vector2d_angle* return radians, drvx_vector3d_angle returns
 * degrees, drvx_vector3d_rotate_z takes degrees. */
#ifndef DRVX_VEC_H
#define DRVX_VEC_H

#include "drvx_types.h"

/* Returns the length; v is divided by it when it exceeds 1e-7. */
DRVX_API double drvx_vector2d_normalise(drvx_vector2d *v);

/* sqrt(x^2 + y^2). */
DRVX_API double drvx_vector2d_length(const drvx_vector2d *v);

/* a.x*b.x + a.y*b.y. */
DRVX_API double drvx_vector2d_dotproduct(const drvx_vector2d *a, const drvx_vector2d *b);

/* The same value as drvx_vector2d_dotproduct. */
DRVX_API double drvx_vector2d_scalar(const drvx_vector2d *a, const drvx_vector2d *b);

/* Cosine of the angle between a and b; 0 when either has length 0. */
DRVX_API double drvx_vector2d_angle_cos(const drvx_vector2d *a, const drvx_vector2d *b);

/* Angle between a and b in radians (0..pi). */
DRVX_API double drvx_vector2d_angle(const drvx_vector2d *a, const drvx_vector2d *b);

/* Normalises a and b in place, returns the clockwise angle from b to a in
 * radians, in [0, 2 pi). */
DRVX_API double drvx_vector2d_angle_directed(drvx_vector2d *a, drvx_vector2d *b);

/* a.x*b.y - a.y*b.x: positive when b turns counter-clockwise from a. */
DRVX_API double drvx_vector2d_is_ccw(const drvx_vector2d *a, const drvx_vector2d *b);

/* sqrt(x^2 + y^2 + z^2). */
DRVX_API double drvx_vector3d_length(const drvx_vector3d *v);

/* Returns the length; v is divided by it when it exceeds 1e-7. */
DRVX_API double drvx_vector3d_normalise(drvx_vector3d *v);

/* out = a x b; out may be a or b. */
DRVX_API void drvx_vector3d_crossproduct(const drvx_vector3d *a, const drvx_vector3d *b, drvx_vector3d *out);

/* Turns v counter-clockwise about the z axis by angleDeg; z unchanged. */
DRVX_API void drvx_vector3d_rotate_z(drvx_vector3d *v, double angleDeg);

/* Angle between a and b in degrees (0..180); 0 when either has length 0. */
DRVX_API double drvx_vector3d_angle(const drvx_vector3d *a, const drvx_vector3d *b);

/* True when a point of segment a-b lies within distance of p, by a bisection
 * of depth 10; axes bit 0x1 counts x, 0x2 y, 0x4 z in the distances. */
DRVX_API bool drvx_vec_line_to_dot_is_dist(const drvx_vector3d *a, const drvx_vector3d *b, const drvx_vector3d *p,
                                           double distance, int axes);

#endif
