#include "import/dxf/dxfMath.h"

#include <cmath>

void dxfMatrix::multiply(const dxfMatrix &o) {
    double r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += m[i * 4 + k] * o.m[k * 4 + j];
            r[i * 4 + j] = s;
        }
    for (int i = 0; i < 16; ++i) m[i] = r[i];
}

// The walk turns and shifts its matrix for every copy of every insert:
// with nested arrays of small blocks that cost more than placing the
// points. These do exactly what multiplying by the translation or turn
// does, without the terms that add nothing. A sum in the full product
// starts at +0, so it is never -0, and a term whose factor from the
// translation or turn is zero adds a signed zero to it, which changes no
// bit - unless the factor from this matrix is not finite (infinity times
// zero is NaN): a matrix holding one is multiplied in full.
bool dxfMatrix::finite() const {
    // Zero for finite entries, NaN as soon as one is infinite or NaN.
    double s = 0;
    for (int i = 0; i < 16; ++i) s += m[i] * 0.0;
    return s == 0;
}

void dxfMatrix::translate(double x, double y, double z) {
    if (!finite()) return multiply(translation(x, y, z));
    for (int i = 0; i < 4; ++i) {
        double *a = m + i * 4;
        const double shifted = 0.0 + a[0] * x + a[1] * y + a[2] * z + a[3];
        a[0] += 0.0;  // as the product does to -0
        a[1] += 0.0;
        a[2] += 0.0;
        a[3] = shifted;
    }
}

void dxfMatrix::rotateZ(double degrees) {
    const dxfMatrix r = rotationZ(degrees);
    if (!finite()) return multiply(r);
    for (int i = 0; i < 4; ++i) {
        double *a = m + i * 4;
        const double x = 0.0 + a[0] * r.m[0] + a[1] * r.m[4];
        const double y = 0.0 + a[0] * r.m[1] + a[1] * r.m[5];
        a[0] = x;
        a[1] = y;
        a[2] += 0.0;
        a[3] += 0.0;
    }
}

void dxfMatrix::toObject(const dxfVec3 &extrusion) {
    // The usual extrusion's system is the identity, a translation by zero.
    if (extrusion.x == 0 && extrusion.y == 0 && extrusion.z == 1) return translate(0, 0, 0);
    multiply(ocs(extrusion));
}

dxfMatrix dxfMatrix::translation(double x, double y, double z) {
    dxfMatrix r;
    r.m[3] = x;
    r.m[7] = y;
    r.m[11] = z;
    return r;
}

dxfMatrix dxfMatrix::rotationZ(double degrees) {
    const double t = degrees * M_PI / 180.0;
    dxfMatrix r;
    r.m[0] = std::cos(t);
    r.m[1] = -std::sin(t);
    r.m[4] = std::sin(t);
    r.m[5] = std::cos(t);
    return r;
}

dxfMatrix dxfMatrix::scaling(double x, double y, double z) {
    dxfMatrix r;
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

namespace {
dxfVec3 cross(const dxfVec3 &a, const dxfVec3 &b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
dxfVec3 normalised(dxfVec3 v) {
    const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (l > 0) v = {v.x / l, v.y / l, v.z / l};
    return v;
}
}  // namespace

dxfMatrix dxfMatrix::ocs(const dxfVec3 &given) {
    dxfMatrix r;
    if (given.x == 0 && given.y == 0 && given.z == 1) return r;
    const dxfVec3 n = normalised(given);
    if (n.x == 0 && n.y == 0 && n.z == 0) return r;
    const double limit = 1.0 / 64;
    const dxfVec3 ax = normalised(std::fabs(n.x) < limit && std::fabs(n.y) < limit ? cross({0, 1, 0}, n)
                                                                                    : cross({0, 0, 1}, n));
    const dxfVec3 ay = normalised(cross(n, ax));
    const dxfVec3 cols[3] = {ax, ay, n};
    for (int c = 0; c < 3; ++c) {
        r.m[c] = cols[c].x;
        r.m[4 + c] = cols[c].y;
        r.m[8 + c] = cols[c].z;
    }
    return r;
}

