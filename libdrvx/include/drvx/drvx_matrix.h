/* 4 x 4 transforms (drvx_matrix, row-major, translation in e[3], e[7],
 * e[11]). Every builder computes its step S and replaces m by S x m, so the
 * steps apply to points in the order they were called. Angles in degrees. */
#ifndef DRVX_MATRIX_H
#define DRVX_MATRIX_H

#include "drvx_types.h"

/* New identity matrix; NULL when out of memory. Caller frees with drvx_matrix_release. */
DRVX_API drvx_matrix *drvx_matrix_create(void);

/* Frees a matrix from drvx_matrix_create; NULL is ignored. */
DRVX_API void drvx_matrix_release(drvx_matrix *m);

/* m := identity; NULL is ignored. */
DRVX_API void drvx_matrix_unify(drvx_matrix *m);

/* True when all 16 elements compare equal (NaN never does). */
DRVX_API bool drvx_matrix_equal(const drvx_matrix *a, const drvx_matrix *b);

/* out = m applied to (in.x, in.y, in.z, 1), flags copied; m NULL copies the point. */
DRVX_API void drvx_matrix_multiply_point(const drvx_matrix *m, const drvx_point *in, drvx_point *out);

/* (ox, oy) = rows 0 and 1 of m applied to (x, y, 0, 1), z column ignored. */
DRVX_API void drvx_matrix_multiply_2Dcoord(const drvx_matrix *m, double x, double y, double *ox, double *oy);

/* m := a x m; a may be m. */
DRVX_API void drvx_matrix_multiply_matrix(const drvx_matrix *a, drvx_matrix *m);

/* Inverts m in place; a determinant of exactly 0 leaves m unchanged. */
DRVX_API void drvx_matrix_invert(drvx_matrix *m);

/* m := T x m; nothing happens when all three offsets are 0. */
DRVX_API void drvx_matrix_translate(drvx_matrix *m, double dx, double dy, double dz);

/* m := diag(sx, sy, sz, 1) x m. */
DRVX_API void drvx_matrix_scale(drvx_matrix *m, double sx, double sy, double sz);

/* m := H x m with x' = x + xByY*y + xByZ*z, y' = yByX*x + y + yByZ*z, z' = zByX*x + zByY*y + z. */
DRVX_API void drvx_matrix_slant(drvx_matrix *m, double yByX, double zByX, double xByY, double zByY, double xByZ,
                                double yByZ);

/* Rotation about x, then y, then z, about centre when given (NULL: the
 * origin); a positive angle turns clockwise seen with y up. */
DRVX_API void drvx_matrix_rotate(drvx_matrix *m, const drvx_vector3d *centre, double ax, double ay, double az);

/* m := R x m, R turning counter-clockwise about axis (right-hand rule); the
 * axis is not changed. Returns RUVO_OK or RUVO_ERROR_NO_MEMORY. */
DRVX_API int drvx_matrix_rotate_vector3d(drvx_matrix *m, const drvx_vector3d *axis, double angleDeg);

/* m := F x m, F the perspective projection of the given frustum. */
DRVX_API void drvx_matrix_frustum(drvx_matrix *m, double left, double right, double bottom, double top, double near,
                                  double far);

/* Translation e[3], e[7], e[11]; a NULL output is skipped. */
DRVX_API void drvx_matrix_get_translation(const drvx_matrix *m, double *x, double *y, double *z);

/* Lengths of rows 0-2 (first three columns), exactly 1 when within 1e-7 of 1;
 * a NULL output is skipped. */
DRVX_API void drvx_matrix_get_scaling(const drvx_matrix *m, double *sx, double *sy, double *sz);

/* Rotation angles in degrees, the opposite sign to drvx_matrix_rotate; a NULL
 * output is skipped. */
DRVX_API void drvx_matrix_get_rotation(const drvx_matrix *m, double *ax, double *ay, double *az);

/* out[i] = (float)m->e[i], same order. */
DRVX_API void drvx_matrix_convert_tof(const drvx_matrix *m, float out[16]);

#endif
