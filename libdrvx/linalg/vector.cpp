/*
 * Implements the 2D and 3D vector arithmetic and a hit test for points near a segment. Angles come
 * from a dot product divided by the lengths, passed through a clamped arc cosine; the 2D functions
 * give radians and drvx_vector3d_angle gives degrees. Nothing is kept between calls, and pointers
 * are used without a null check.
 */
#include <cmath>

#include "angle_units.h"
#include "drvx/drvx_vec.h"

using drvx::acosClamped;

double drvx_vector2d_normalise(drvx_vector2d *v) {
    double len = std::sqrt(v->x * v->x + v->y * v->y);
    // Shorter vectors stay as they are, since dividing by almost nothing would blow up rounding
    // noise. The length returned is the one before scaling.
    if (len > 1e-7) {
        v->x /= len;
        v->y /= len;
    }
    return len;
}

double drvx_vector2d_length(const drvx_vector2d *v) { return std::sqrt(v->x * v->x + v->y * v->y); }

double drvx_vector2d_dotproduct(const drvx_vector2d *a, const drvx_vector2d *b) { return a->x * b->x + a->y * b->y; }

double drvx_vector2d_scalar(const drvx_vector2d *a, const drvx_vector2d *b) { return drvx_vector2d_dotproduct(a, b); }

double drvx_vector2d_angle_cos(const drvx_vector2d *a, const drvx_vector2d *b) {
    double lengths = drvx_vector2d_length(a) * drvx_vector2d_length(b);
    // Avoids 0 / 0. A cosine of 0 makes drvx_vector2d_angle report a right angle, whereas the 3D
    // version reports 0 degrees.
    if (lengths == 0.0) return 0.0;
    return drvx_vector2d_dotproduct(a, b) / lengths;
}

double drvx_vector2d_angle(const drvx_vector2d *a, const drvx_vector2d *b) {
    return acosClamped(drvx_vector2d_angle_cos(a, b));
}

double drvx_vector2d_angle_directed(drvx_vector2d *a, drvx_vector2d *b) {
    drvx_vector2d_normalise(a);
    drvx_vector2d_normalise(b);
    // Passing x before y measures each angle clockwise from the y axis. For a = (1, 0) and b = (0,
    // 1) this is pi/2 - 0.
    double angle = std::atan2(a->x, a->y) - std::atan2(b->x, b->y);
    // Each atan2 lies within half a turn of 0, so one added turn is enough to lift a negative
    // difference.
    if (angle < 0.0) angle += drvx::kTwoPiF;
    return angle;
}

// Positive when b lies counter-clockwise of a, 0 when they are parallel or opposite; the size
// grows with both lengths.
double drvx_vector2d_is_ccw(const drvx_vector2d *a, const drvx_vector2d *b) { return a->x * b->y - a->y * b->x; }

double drvx_vector3d_length(const drvx_vector3d *v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }

double drvx_vector3d_normalise(drvx_vector3d *v) {
    double len = drvx_vector3d_length(v);
    if (len > 1e-7) {
        v->x /= len;
        v->y /= len;
        v->z /= len;
    }
    return len;
}

void drvx_vector3d_crossproduct(const drvx_vector3d *a, const drvx_vector3d *b, drvx_vector3d *out) {
    // Built in a temporary because out may be a or b.
    drvx_vector3d r{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    *out = r;
}

void drvx_vector3d_rotate_z(drvx_vector3d *v, double angleDeg) {
    double rad = drvx::degToRad(angleDeg);
    double c = std::cos(rad), s = std::sin(rad);
    double x = v->x * c - v->y * s;
    // Needs the old v->x, so both results are computed before either is stored.
    double y = v->y * c + v->x * s;
    v->x = x;
    v->y = y;
}

double drvx_vector3d_angle(const drvx_vector3d *a, const drvx_vector3d *b) {
    double lengths = drvx_vector3d_length(a) * drvx_vector3d_length(b);
    if (lengths == 0.0) return 0.0;  // no direction to measure against
    double c = (a->x * b->x + a->y * b->y + a->z * b->z) / lengths;
    return drvx::radToDeg(acosClamped(c));
}

namespace {

double axesDistance(const drvx_vector3d &u, const drvx_vector3d &p, int axes) {
    // An unselected axis adds nothing; with no bit set the distance is 0 for finite input.
    double dx = (axes & 0x1) ? u.x - p.x : 0.0;
    double dy = (axes & 0x2) ? u.y - p.y : 0.0;
    double dz = (axes & 0x4) ? u.z - p.z : 0.0;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

drvx_vector3d midpoint(const drvx_vector3d &u, const drvx_vector3d &w) {
    return drvx_vector3d{(u.x + w.x) / 2, (u.y + w.y) / 2, (u.z + w.z) / 2};
}

}  // namespace

bool drvx_vec_line_to_dot_is_dist(const drvx_vector3d *a, const drvx_vector3d *b, const drvx_vector3d *p,
                                  double distance, int axes) {
    // A fixed-depth bisection towards the nearer end: cheap enough for hit
    // tests on every mouse move, and bounded whatever the segment's length.
    drvx_vector3d u = *a, w = *b;
    for (int depth = 10; depth > 0; --depth) {
        double du = axesDistance(u, *p, axes);
        double dw = axesDistance(w, *p, axes);
        if (distance >= du || distance >= dw) return true;
        drvx_vector3d m = midpoint(u, w);
        // The closest point of the segment lies in the half next to the nearer end, so that end is
        // kept and the other moves to the middle.
        if (du <= dw) {
            w = m;
        } else {
            // Must precede the next assignment, or the nearer end would be lost.
            u = w;
            w = m;
        }
    }
    // Ten halvings leave 1/1024 of the segment, about 0.01 for a length of 10; its middle is the
    // last point tried.
    return distance >= axesDistance(midpoint(u, w), *p, axes);
}
