/*
 * Builds, combines and reads back 4 x 4 transforms that act on points as column vectors. The
 * modifying calls make an elementary matrix from the identity and multiply it onto the left of the
 * caller's matrix, so each new step takes effect after those already in it, and the order of calls
 * matters. The reading functions recover scale and angles from row and column lengths of the upper
 * 3 x 3 part.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "angle_units.h"
#include "drvx/drvx_matrix.h"
#include "drvx/drvx_vec.h"

namespace {

const drvx_matrix kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// m := s x m, through a temporary so that s may be m itself.
void preMultiply(const drvx_matrix &s, drvx_matrix *m) {
    drvx_matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            // With s on the left, m acts first: moving by 1 and then scaling by 2 takes x = 0 to
            // 2.
            for (int k = 0; k < 4; ++k) sum += s.e[4 * i + k] * m->e[4 * k + j];
            r.e[4 * i + j] = sum;
        }
    *m = r;
}

// Determinant of the 3 x 3 minor of m without row `row` and column `col`.
double minorDet(const drvx_matrix &m, int row, int col) {
    // The nine remaining elements are packed row by row, then expanded along the first row.
    double a[9];
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        if (i == row) continue;
        for (int j = 0; j < 4; ++j)
            if (j != col) a[n++] = m.e[4 * i + j];
    }
    return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
}

// Length of a matrix row. Values within 1e-7 of 1 become exactly 1, so that rounding in a rotation
// does not read as a scale.
double unitSnapped(double a, double b, double c) {
    double sq = a * a + b * b + c * c;
    if (sq == 0) return 0;
    double len = std::sqrt(sq);
    return std::fabs(len - 1.0) < 1e-7 ? 1.0 : len;
}

// One reading angle of the rotation: +-acos of the element over the larger
// of two norms (the first wins only when strictly larger).
double readAngle(double p, double q, double firstNum, bool negFirst, double secondNum, bool negSecond) {
    double rad;
    if (p > q) {
        rad = drvx::acosClamped(firstNum / p);
        if (negFirst) rad = -rad;
    } else {
        // This branch has p <= q, so q == 0 means that both norms vanish; a quarter turn is
        // returned instead of dividing by zero.
        rad = q == 0 ? std::acos(0.0) : drvx::acosClamped(secondNum / q);
        if (negSecond) rad = -rad;
    }
    return drvx::radToDeg(rad);
}

}  // namespace

drvx_matrix *drvx_matrix_create(void) {
    drvx_matrix *m = static_cast<drvx_matrix *>(std::malloc(sizeof(drvx_matrix)));
    if (m) *m = kIdentity;
    return m;
}

void drvx_matrix_release(drvx_matrix *m) { std::free(m); }

void drvx_matrix_unify(drvx_matrix *m) {
    if (m) *m = kIdentity;
}

// The comparison is exact, without tolerance, and a NaN element makes a matrix unequal even to
// itself.
bool drvx_matrix_equal(const drvx_matrix *a, const drvx_matrix *b) {
    for (int i = 0; i < 16; ++i)
        if (!(a->e[i] == b->e[i])) return false;
    return true;
}

// A null matrix acts as the identity. The flags pass through, and the bottom row is not read, so
// there is no perspective division.
void drvx_matrix_multiply_point(const drvx_matrix *m, const drvx_point *in, drvx_point *out) {
    if (!m) {
        *out = *in;
        return;
    }
    const double *e = m->e;
    drvx_point r{e[0] * in->x + e[1] * in->y + e[2] * in->z + e[3], e[4] * in->x + e[5] * in->y + e[6] * in->z + e[7],
                 e[8] * in->x + e[9] * in->y + e[10] * in->z + e[11], in->flags};
    *out = r;
}

// Treats z as 0, which is why the third column is left out. The results are held in locals first,
// so ox and oy may point at any elements of m.
void drvx_matrix_multiply_2Dcoord(const drvx_matrix *m, double x, double y, double *ox, double *oy) {
    const double *e = m->e;
    double rx = e[0] * x + e[1] * y + e[3];
    double ry = e[4] * x + e[5] * y + e[7];
    *ox = rx;
    *oy = ry;
}

void drvx_matrix_multiply_matrix(const drvx_matrix *a, drvx_matrix *m) { preMultiply(*a, m); }

void drvx_matrix_invert(drvx_matrix *m) {
    // The minors are read from a copy because m is overwritten element by element.
    const drvx_matrix in = *m;
    double det = 0;
    for (int c = 0; c < 4; ++c) det += ((c & 1) ? -1.0 : 1.0) * in.e[c] * minorDet(in, 0, c);
    // A singular matrix stays as it was, and the caller gets no sign of it.
    if (det == 0) return;
    // Row and column are swapped in the minor, since the inverse is the transposed cofactor matrix
    // over the determinant.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m->e[4 * i + j] = (((i + j) & 1) ? -1.0 : 1.0) * minorDet(in, j, i) / det;
}

void drvx_matrix_translate(drvx_matrix *m, double dx, double dy, double dz) {
    if (dx == 0 && dy == 0 && dz == 0) return;
    drvx_matrix t = kIdentity;
    t.e[3] = dx;
    t.e[7] = dy;
    t.e[11] = dz;
    preMultiply(t, m);
}

// Scales about the origin, so a translation already in m grows too: an x shift of 3 scaled by 2
// becomes 6.
void drvx_matrix_scale(drvx_matrix *m, double sx, double sy, double sz) {
    drvx_matrix s = kIdentity;
    s.e[0] = sx;
    s.e[5] = sy;
    s.e[10] = sz;
    preMultiply(s, m);
}

// Each factor is what the first axis gains per unit of the second: yByX = 0.5 lifts a point at x =
// 4 by 2 in y.
void drvx_matrix_slant(drvx_matrix *m, double yByX, double zByX, double xByY, double zByY, double xByZ, double yByZ) {
    drvx_matrix h = kIdentity;
    h.e[1] = xByY;
    h.e[2] = xByZ;
    h.e[4] = yByX;
    h.e[6] = yByZ;
    h.e[8] = zByX;
    h.e[9] = zByY;
    preMultiply(h, m);
}

// Turns about x, then y, then z, with the centre moved to the origin before and back afterwards.
// Positive angles run clockwise seen from the positive end of the axis: az = 90 takes (1,0) to
// (0,-1).
void drvx_matrix_rotate(drvx_matrix *m, const drvx_vector3d *centre, double ax, double ay, double az) {
    if (centre) drvx_matrix_translate(m, -centre->x, -centre->y, -centre->z);
    if (ax != 0) {
        double c = std::cos(drvx::degToRad(ax)), s = std::sin(drvx::degToRad(ax));
        drvx_matrix r = kIdentity;
        r.e[5] = c;
        r.e[6] = s;
        r.e[9] = -s;
        r.e[10] = c;
        preMultiply(r, m);
    }
    if (ay != 0) {
        double c = std::cos(drvx::degToRad(ay)), s = std::sin(drvx::degToRad(ay));
        drvx_matrix r = kIdentity;
        r.e[0] = c;
        r.e[2] = -s;
        r.e[8] = s;
        r.e[10] = c;
        preMultiply(r, m);
    }
    if (az != 0) {
        double c = std::cos(drvx::degToRad(az)), s = std::sin(drvx::degToRad(az));
        drvx_matrix r = kIdentity;
        r.e[0] = c;
        r.e[1] = s;
        r.e[4] = -s;
        r.e[5] = c;
        preMultiply(r, m);
    }
    if (centre) drvx_matrix_translate(m, centre->x, centre->y, centre->z);
}

// Turns about an axis through the origin, counter-clockwise for positive angles and so opposite to
// drvx_matrix_rotate: 90 degrees about z takes (1,0) to (0,1). The axis must be longer than 1e-7,
// because a shorter one is not normalised and the formula needs a unit vector.
int drvx_matrix_rotate_vector3d(drvx_matrix *m, const drvx_vector3d *axis, double angleDeg) {
    drvx_vector3d n = *axis;
    drvx_vector3d_normalise(&n);
    double theta = drvx::degToRad(-angleDeg);
    double c = std::cos(theta), s = std::sin(theta), t = 1 - c;
    double x = n.x, y = n.y, z = n.z;
    drvx_matrix r = {{x * x * t + c, x * y * t + z * s, x * z * t - y * s, 0,  //
                      x * y * t - z * s, y * y * t + c, y * z * t + x * s, 0,  //
                      x * z * t + y * s, y * z * t - x * s, z * z * t + c, 0,  //
                      0, 0, 0, 1}};
    preMultiply(r, m);
    return RUVO_OK;
}

// The opposite planes of each pair must differ, as their distances are divisors.
void drvx_matrix_frustum(drvx_matrix *m, double left, double right, double bottom, double top, double near,
                         double far) {
    drvx_matrix f;
    std::memset(&f, 0, sizeof f);
    f.e[0] = 2 * near / (right - left);
    f.e[5] = 2 * near / (top - bottom);
    f.e[8] = (right + left) / (right - left);
    f.e[9] = (top + bottom) / (top - bottom);
    f.e[10] = -(far + near) / (far - near);
    f.e[11] = -1;
    f.e[14] = -2 * far * near / (far - near);
    preMultiply(f, m);
}

void drvx_matrix_get_translation(const drvx_matrix *m, double *x, double *y, double *z) {
    if (x) *x = m->e[3];
    if (y) *y = m->e[7];
    if (z) *z = m->e[11];
}

// A scale applied last multiplies whole rows, so the row lengths return its factors even after a
// rotation. Signs are lost.
void drvx_matrix_get_scaling(const drvx_matrix *m, double *sx, double *sy, double *sz) {
    const double *e = m->e;
    if (sx) *sx = unitSnapped(e[0], e[1], e[2]);
    if (sy) *sy = unitSnapped(e[4], e[5], e[6]);
    if (sz) *sz = unitSnapped(e[8], e[9], e[10]);
}

// Each angle is read as if the matrix turned about that axis alone. Counter-clockwise counts as
// positive, so a matrix made by drvx_matrix_rotate with az = 30 reads back as about -30.
void drvx_matrix_get_rotation(const drvx_matrix *m, double *ax, double *ay, double *az) {
    const double *e = m->e;
    if (ax)
        *ax = readAngle(std::sqrt(e[5] * e[5] + e[9] * e[9]), std::sqrt(e[6] * e[6] + e[10] * e[10]), e[5],
                        e[9]<0, e[10], e[6]> 0);
    if (ay)
        *ay = readAngle(std::sqrt(e[0] * e[0] + e[8] * e[8]), std::sqrt(e[2] * e[2] + e[10] * e[10]), e[0], e[8] > 0,
                        e[10], e[2] < 0);
    if (az)
        *az = readAngle(std::sqrt(e[0] * e[0] + e[4] * e[4]), std::sqrt(e[1] * e[1] + e[5] * e[5]), e[0],
                        e[4]<0, e[5], e[1]> 0);
}

void drvx_matrix_convert_tof(const drvx_matrix *m, float out[16]) {
    for (int i = 0; i < 16; ++i) out[i] = float(m->e[i]);
}
