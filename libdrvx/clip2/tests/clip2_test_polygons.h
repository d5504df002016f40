// Polygons for the tests of the polygon-set engine's internals.
#pragma once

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

}  // namespace clip2test
