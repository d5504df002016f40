// Polygons for the tests of the polygon-set engine's internals.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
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

inline Pts reversed(Pts p) {
    std::reverse(p.begin(), p.end());
    return p;
}

// A jagged star: many vertices on whole units, so that small inward
// corners make straight and round resizes loop.
inline Pts jaggedStar(std::mt19937 &rng, double cx, double cy, double r, int n, bool clockwise, double depth) {
    std::uniform_real_distribution<double> radius(r * (1 - depth), r), jitter(-0.3, 0.3);
    Pts out;
    for (int i = 0; i < n; ++i) {
        const double a = (i + jitter(rng)) * 2 * M_PI / n, rr = radius(rng);
        const Point p(int(std::lround(cx + rr * std::cos(a))), int(std::lround(cy + rr * std::sin(a))));
        if (out.empty() || !(out.back() == p)) out.push_back(p);
    }
    return clockwise ? reversed(out) : out;
}

// Random outlines with holes and islands in holes, some far apart, some
// finely divided (loops when resized), some coarse.
inline Shapes randomShapes(std::mt19937 &rng) {
    Shapes s;
    const int polys = 1 + int(rng() % 3);
    for (int k = 0; k < polys; ++k) {
        const double cx = k * 30000.0, r = 9000 + double(rng() % 4000);
        const bool fine = rng() % 2;
        const int n = fine ? 200 + int(rng() % 300) : 20 + int(rng() % 30);
        std::vector<Pts> holes;
        const int h = int(rng() % 3);
        for (int j = 0; j < h; ++j) {
            const double a = j * 2 * M_PI / 3;
            holes.push_back(jaggedStar(rng, cx + 3500 * std::cos(a), 3500 * std::sin(a), 1800, 10 + int(rng() % 60),
                                       rng() % 2, 0.3));
        }
        s.push_back(polygon(jaggedStar(rng, cx, 0, r, n, rng() % 2, fine ? 0.03 : 0.3), holes));
        if (h == 1 && rng() % 2) s.push_back(polygon(box(int(cx + 3300), -200, int(cx + 3700), 200)));  // an island
    }
    return s;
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
inline Shapes hatchPlate() {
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
