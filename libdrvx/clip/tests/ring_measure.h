// Test helpers shared by the two polygon engines' tests: building point
// arrays, owning what the library hands out, and measuring regions given as
// closed polylines (areas by the shoelace formula, containment even-odd).
#ifndef DRVX_TEST_RING_MEASURE_H
#define DRVX_TEST_RING_MEASURE_H

#include <cmath>
#include <vector>

#include "drvx/drvx_geom_array.h"

namespace ringtest {

using Pts = std::vector<drvx_point>;
using Polylines = std::vector<Pts>;

// Owns an array from the library.
struct Owned {
    drvx_point *p = nullptr;
    uint32_t n = 0;
    Owned() = default;
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    ~Owned() { drvx_geom_release(p); }
    Pts vec() const { return p ? Pts(p, p + n) : Pts(); }
};

// Axis-parallel rectangle, counter-clockwise, last point DRVX_POINT_LAST.
inline Pts rect(double x0, double y0, double x1, double y1, double z = 0) {
    return {{x0, y0, z, 0}, {x1, y0, z, 0}, {x1, y1, z, 0}, {x0, y1, z, DRVX_POINT_LAST}};
}

// Regular polygon of n vertices on a circle, last point DRVX_POINT_LAST.
inline Pts circle(double cx, double cy, double r, int n, double z = 0) {
    Pts out;
    for (int i = 0; i < n; ++i) {
        double a = 2 * M_PI * i / n;
        out.push_back({cx + r * std::cos(a), cy + r * std::sin(a), z, 0});
    }
    out.back().flags = DRVX_POINT_LAST;
    return out;
}

inline Pts cat(std::initializer_list<Pts> parts) {
    Pts out;
    for (const Pts &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Pts reversed(Pts p) {
    Pts out(p.rbegin(), p.rend());
    for (auto &q : out) q.flags = 0;
    out.back().flags = DRVX_POINT_LAST;
    return out;
}

// Splits at DRVX_POINT_LAST; a final run without it is a polyline too.
inline Polylines polylines(const Pts &pts) {
    Polylines out(1);
    for (const drvx_point &p : pts) {
        out.back().push_back(p);
        if (p.flags & DRVX_POINT_LAST) out.emplace_back();
    }
    if (out.back().empty()) out.pop_back();
    return out;
}

// Shoelace area of a polyline closed implicitly (a repeated first point adds
// nothing); counter-clockwise is positive.
inline double signedArea(const Pts &ring) {
    double a = 0;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        a += ring[j].x * ring[i].y - ring[i].x * ring[j].y;
    return a / 2;
}

// Area of a region whose outlines run one way and holes the other.
inline double regionArea(const Pts &pts) {
    double a = 0;
    for (const Pts &r : polylines(pts)) a += signedArea(r);
    return std::fabs(a);
}

inline bool insideEvenOdd(double x, double y, const Polylines &rings) {
    bool in = false;
    for (const Pts &r : rings)
        for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++)
            if ((r[i].y > y) != (r[j].y > y) && x < r[j].x + (y - r[j].y) * (r[i].x - r[j].x) / (r[i].y - r[j].y))
                in = !in;
    return in;
}

inline bool insideEvenOdd(double x, double y, const Pts &pts) { return insideEvenOdd(x, y, polylines(pts)); }

// Area of the region by even-odd sampling on a grid of step over the box:
// an estimate independent of orientation and of the engines' own areas.
inline double sampledArea(const Pts &pts, double x0, double y0, double x1, double y1, double step) {
    const Polylines rings = polylines(pts);
    double hits = 0;
    for (double y = y0 + step / 2; y < y1; y += step)
        for (double x = x0 + step / 2; x < x1; x += step)
            if (insideEvenOdd(x, y, rings)) ++hits;
    return hits * step * step;
}

inline double distanceToSegment(double px, double py, const drvx_point &a, const drvx_point &b) {
    double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / l2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return std::hypot(px - a.x - t * dx, py - a.y - t * dy);
}

// Distance from a point to the outline of a region (closed polylines).
inline double distanceToOutline(double px, double py, const Pts &pts) {
    double best = INFINITY;
    for (const Pts &r : polylines(pts))
        for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++)
            best = std::fmin(best, distanceToSegment(px, py, r[j], r[i]));
    return best;
}

}  // namespace ringtest

#endif
