// Polygons for the tests of the polygon-set engine's internals.
#pragma once

#include <cmath>
#include <vector>

#include "clip2_contours.h"

namespace clip2test {

using drvxclip2::Point;
using drvxclip2::Polygon;
using drvxclip2::Ring;
using drvxclip2::Shapes;
using Pts = std::vector<Point>;

inline Pts box(int x0, int y0, int x1, int y1) {
    return {Point(x0, y0), Point(x1, y0), Point(x1, y1), Point(x0, y1)};
}

inline Polygon polygon(const Pts &outer, const std::vector<Pts> &holes = {}) {
    Polygon p;
    p.set(outer.begin(), outer.end());
    std::vector<Ring> rings;
    for (const Pts &h : holes) rings.emplace_back(h.begin(), h.end());
    p.set_holes(rings.begin(), rings.end());
    return p;
}

// Polygons compared vertex by vertex, holes in order.
inline bool same(const Shapes &a, const Shapes &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!(a[i].self_.coords_ == b[i].self_.coords_) || a[i].holes_.size() != b[i].holes_.size()) return false;
        auto h = b[i].holes_.begin();
        for (const Ring &r : a[i].holes_)
            if (!(r.coords_ == (h++)->coords_)) return false;
    }
    return true;
}

// A circle of n vertices on whole units (a staircase where n exceeds the
// radius), counter-clockwise or clockwise.
inline Pts snappedCircle(double cx, double cy, double r, int n, bool clockwise) {
    Pts out;
    for (int i = 0; i < n; ++i) {
        const double t = (clockwise ? -2 : 2) * M_PI * i / n;
        const Point p(int(std::lround(cx + r * std::cos(t))), int(std::lround(cy + r * std::sin(t))));
        if (out.empty() || !(out.back() == p)) out.push_back(p);
    }
    while (out.size() > 1 && out.back() == out.front()) out.pop_back();
    return out;
}

// The hatch benchmark's outline: 101 concentric circles of 10,000 vertices
// from 10 mm down to 0.1 mm, snapped to units, as polygons (none where
// they cannot be split).
inline Shapes benchPlate() {
    std::vector<drvx_point> pts;
    for (int h = 0; h <= 100; ++h) {
        const double r = 10.0 * (101 - h) / 101;
        for (int i = 0; i <= 10000; ++i) {
            const double t = 2 * M_PI * (i % 10000) / 10000;
            pts.push_back({std::round(r * std::cos(t) * 1e4) / 1e4, std::round(r * std::sin(t) * 1e4) / 1e4, 0,
                           i == 10000 ? DRVX_POINT_LAST : 0});
        }
    }
    Shapes plate;
    if (drvxclip2::splitContours(pts.data(), uint32_t(pts.size()), plate) != RUVO_OK) plate.clear();
    return plate;
}

}  // namespace clip2test
