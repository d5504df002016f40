// The contour splitter.
//
// A contour runs up to a point with DRVX_POINT_LAST, unless the next point
// repeats that point (x, y and z on the 0.1 micrometre grid), in which case a
// polyline that starts where the previous one ended continues the contour;
// the array's last point ends the last contour.
//
// Contours are then nested even-odd: a contour inside an even number of
// others is an outer ring, one inside an odd number is a hole of the
// innermost contour around it. So disjoint outlines stay separate polygons,
// holes may come before their outline, and an island inside a hole is a
// polygon of its own.
#include "clip2_contours.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>

#include "drvx/drvx_clip2.h"

namespace drvxclip2 {

namespace {

struct Box {
    int minX, minY, maxX, maxY;
    bool contains(const Box &o) const { return minX <= o.minX && minY <= o.minY && maxX >= o.maxX && maxY >= o.maxY; }
    int64_t area() const { return int64_t(maxX - minX) * int64_t(maxY - minY); }
};

struct Contour {
    std::vector<Point> pts;
    Box box;
    int depth = 0;
    int parent = -1;  // innermost contour around this one
};

// 1 inside, 0 outside, -1 on the ring's boundary. Coordinates are bounded by
// kMaxUnits, so every product fits 64 bits.
int locate(const Point &p, const std::vector<Point> &ring) {
    bool inside = false;
    const size_t n = ring.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const int64_t ax = ring[j].x(), ay = ring[j].y(), bx = ring[i].x(), by = ring[i].y();
        const int64_t px = p.x(), py = p.y();
        if ((bx - ax) * (py - ay) == (by - ay) * (px - ax) && std::min(ax, bx) <= px && px <= std::max(ax, bx) &&
            std::min(ay, by) <= py && py <= std::max(ay, by))
            return -1;
        if ((ay > py) != (by > py)) {
            // Crossing of the ray to +x: p lies left of the edge.
            int64_t lhs = (px - ax) * (by - ay), rhs = (bx - ax) * (py - ay);
            if (by > ay ? lhs < rhs : lhs > rhs) inside = !inside;
        }
    }
    return inside ? 1 : 0;
}

// Whether contour c lies inside contour j: decided by c's first vertex that
// is not on j's boundary; a contour lying wholly on another's boundary counts
// as inside the earlier of the two.
bool inside(const std::vector<Contour> &cs, size_t c, size_t j) {
    if (!cs[j].box.contains(cs[c].box)) return false;
    for (const Point &p : cs[c].pts) {
        int where = locate(p, cs[j].pts);
        if (where >= 0) return where == 1;
    }
    return j < c;
}

// toUnits without a library call, for every point of an array: rounding
// half away from zero leaves the range exactly from kMaxUnits + 0.5 on (NaN
// fails the comparison too); below it the truncated value and the fraction
// v - trunc(v) are both exact.
inline bool unitsOf(double mm, int &out) {
    const double v = mm * DRVX_CLIP2_SCALE;
    if (!(std::fabs(v) < kMaxUnits + 0.5)) return false;
    int i = int(v);
    const double f = v - double(i);
    if (f >= 0.5)
        ++i;
    else if (f <= -0.5)
        --i;
    out = i;
    return true;
}

// Up to this many contours, which contains which is told by one ray per
// contour through all edges at once (a table of contour pairs); beyond it
// by the sweep below, pair by pair.
constexpr size_t kMaxRayContours = 2048;

// Whether the first vertex of each contour lies inside each other one, as
// inside() tells it, from one pass over all edges: the ray to +x from that
// vertex crosses the edges of a containing contour an odd number of times.
// Where the vertex lies on the other's boundary inside() itself decides.
std::vector<uint8_t> containment(const std::vector<Contour> &cs) {
    const size_t n = cs.size();
    struct Ray {
        int64_t x, y;
        uint32_t contour;
    };
    std::vector<Ray> rays(n);
    for (size_t c = 0; c < n; ++c) rays[c] = {cs[c].pts[0].x(), cs[c].pts[0].y(), uint32_t(c)};
    std::sort(rays.begin(), rays.end(), [](const Ray &a, const Ray &b) { return a.y < b.y; });
    // Bit 0: crossings odd; bit 1: the vertex lies on the boundary.
    std::vector<uint8_t> in(n * n, 0);
    size_t at = 0;
    for (size_t j = 0; j < n; ++j) {
        const auto &ring = cs[j].pts;
        const size_t m = ring.size();
        for (size_t i = 0, k = m - 1; i < m; k = i++) {
            const int64_t ax = ring[k].x(), ay = ring[k].y(), bx = ring[i].x(), by = ring[i].y();
            const int64_t lo = std::min(ay, by), hi = std::max(ay, by);
            // The first ray at or above the edge's lower end, found by
            // moving on from the previous edge's (which shares a vertex with
            // this one, so every ray passed lies within one of the two edges'
            // heights and is looked at below anyway).
            if (i == 0) {
                at = size_t(std::lower_bound(rays.begin(), rays.end(), lo,
                                             [](const Ray &r, int64_t y) { return r.y < y; }) -
                            rays.begin());
            } else {
                while (at > 0 && rays[at - 1].y >= lo) --at;
                while (at < n && rays[at].y < lo) ++at;
            }
            for (auto it = rays.begin() + std::ptrdiff_t(at); it != rays.end() && it->y <= hi; ++it) {
                if (it->contour == j) continue;
                const int64_t px = it->x, py = it->y;
                uint8_t &cell = in[size_t(it->contour) * n + j];
                if ((bx - ax) * (py - ay) == (by - ay) * (px - ax) && std::min(ax, bx) <= px && px <= std::max(ax, bx))
                    cell |= 2;
                if ((ay > py) != (by > py)) {
                    const int64_t lhs = (px - ax) * (by - ay), rhs = (bx - ax) * (py - ay);
                    if (by > ay ? lhs < rhs : lhs > rhs) cell ^= 1;
                }
            }
        }
    }
    for (size_t c = 0; c < n; ++c)
        for (size_t j = 0; j < n; ++j) {
            uint8_t &cell = in[c * n + j];
            if (c == j || !cs[j].box.contains(cs[c].box))
                cell = 0;
            else if (cell & 2)
                cell = inside(cs, c, j) ? 1 : 0;
        }
    return in;
}

void nest(std::vector<Contour> &cs) {
    if (cs.size() <= kMaxRayContours) {
        const size_t n = cs.size();
        const std::vector<uint8_t> in = containment(cs);
        for (size_t c = 0; c < n; ++c) {
            int64_t innermost = INT64_MAX;
            for (size_t j = 0; j < n; ++j) {
                if (!in[c * n + j]) continue;
                ++cs[c].depth;
                // Containers nest, so the innermost has the smallest box.
                const int64_t area = cs[j].box.area();
                if (area < innermost || (area == innermost && int(j) > cs[c].parent)) {
                    innermost = area;
                    cs[c].parent = int(j);
                }
            }
        }
        return;
    }
    // Sweep in x: a contour's containers start at or left of it, so only the
    // contours whose x range still reaches it are looked at.
    std::vector<size_t> order(cs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cs[a].box.minX < cs[b].box.minX; });
    std::vector<size_t> active;
    for (size_t g = 0; g < order.size();) {
        const int x = cs[order[g]].box.minX;
        size_t end = g;
        while (end < order.size() && cs[order[end]].box.minX == x) active.push_back(order[end++]);
        active.erase(std::remove_if(active.begin(), active.end(), [&](size_t j) { return cs[j].box.maxX < x; }),
                     active.end());
        for (; g < end; ++g) {
            const size_t c = order[g];
            int64_t innermost = INT64_MAX;
            for (size_t j : active) {
                if (j == c || !inside(cs, c, j)) continue;
                ++cs[c].depth;
                // Containers nest, so the innermost has the smallest box.
                int64_t area = cs[j].box.area();
                if (area < innermost || (area == innermost && int(j) > cs[c].parent)) {
                    innermost = area;
                    cs[c].parent = int(j);
                }
            }
        }
    }
}

}  // namespace

bool toUnits(double mm, int &out) { return unitsOf(mm, out); }

int splitContours(const drvx_point *pts, uint32_t count, Shapes &out) {
    out.clear();
    try {
        std::vector<Contour> cs(1);
        // Room for a contour up to the next point that may end it, taken
        // when it starts: grown point by point, a contour of 10,000
        // points would be copied a dozen times.
        auto reserveFrom = [&](uint32_t from) {
            uint32_t end = from;
            while (end < count && !(pts[end].flags & DRVX_POINT_LAST)) ++end;
            cs.back().pts.reserve(std::min(end, count - 1) - from + 1);
        };
        reserveFrom(0);
        // The contour's box, taken point by point.
        const Box none{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        Box box = none;
        for (uint32_t i = 0; i < count; ++i) {
            int x, y;
            if (!unitsOf(pts[i].x, x) || !unitsOf(pts[i].y, y)) return RUVO_ERROR_INVALID_INPUT;
            cs.back().pts.emplace_back(x, y);
            box.minX = std::min(box.minX, x), box.maxX = std::max(box.maxX, x);
            box.minY = std::min(box.minY, y), box.maxY = std::max(box.maxY, y);
            if (!(pts[i].flags & DRVX_POINT_LAST) || i + 1 == count) continue;
            const drvx_point &a = pts[i], &b = pts[i + 1];
            int bx, by;
            bool repeats = unitsOf(b.x, bx) && unitsOf(b.y, by) && bx == x && by == y &&
                           std::round(a.z * DRVX_CLIP2_SCALE) == std::round(b.z * DRVX_CLIP2_SCALE);
            if (!repeats) {
                cs.back().box = box;
                box = none;
                cs.emplace_back();
                reserveFrom(i + 1);
            }
        }
        if (cs.back().pts.empty())
            cs.pop_back();
        else
            cs.back().box = box;
        if (cs.size() > 1) nest(cs);

        // An odd contour belongs to the nearest even contour around it; one
        // with none (contours that cross each other) stands as an outline.
        auto isOuter = [&](size_t i) { return cs[i].depth % 2 == 0; };
        std::vector<int> owner(cs.size(), -1);
        for (size_t i = 0; i < cs.size(); ++i) {
            if (isOuter(i)) continue;
            int p = cs[i].parent;
            // Crossing contours can contain each other; the bound ends such loops.
            for (size_t steps = 0; p >= 0 && !isOuter(size_t(p)); ++steps) p = steps < cs.size() ? cs[p].parent : -1;
            owner[i] = p;
        }
        // The contours' points are handed over, not copied; the polygons
        // are placed once (growing their array would copy every one).
        std::vector<int> slot(cs.size(), -1);
        size_t outlines = 0;
        for (size_t i = 0; i < cs.size(); ++i) outlines += isOuter(i) || owner[i] < 0;
        out.reserve(outlines);
        for (size_t i = 0; i < cs.size(); ++i) {
            if (isOuter(i) || owner[i] < 0) {
                slot[i] = int(out.size());
                out.emplace_back();
                out.back().self_.coords_.swap(cs[i].pts);
            }
        }
        for (size_t i = 0; i < cs.size(); ++i) {
            if (slot[i] >= 0) continue;
            auto &holes = out[size_t(slot[owner[i]])].holes_;
            holes.emplace_back();
            holes.back().coords_.swap(cs[i].pts);
        }
        return RUVO_OK;
    } catch (const std::bad_alloc &) {
        out.clear();
        return RUVO_ERROR_NO_MEMORY;
    }
}

}  // namespace drvxclip2
