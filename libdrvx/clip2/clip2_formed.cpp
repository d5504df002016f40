#include "clip2_formed.h"

#include <algorithm>
#include <cstdint>

#include "clip2_miter.h"

namespace drvxclip2 {

namespace {

using Wide = __int128;

Wide twiceArea(const std::vector<Point> &r) {
    Wide a = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        const Point &p = r[i], &q = r[(i + 1) % r.size()];
        a += Wide(p.x()) * q.y() - Wide(q.x()) * p.y();
    }
    return a;
}

bool greaterPoint(const Point &a, const Point &b) { return a.x() != b.x() ? a.x() > b.x() : a.y() > b.y(); }

size_t greatestIndex(const std::vector<Point> &r) {
    size_t best = 0;
    for (size_t i = 1; i < r.size(); ++i)
        if (greaterPoint(r[i], r[best])) best = i;
    return best;
}

// Side of p to the edge a -> b: > 0 left.
Wide side(const Point &a, const Point &b, const Point &p) {
    return Wide(int64_t(b.x()) - a.x()) * (int64_t(p.y()) - a.y()) -
           Wide(int64_t(p.x()) - a.x()) * (int64_t(b.y()) - a.y());
}

// The winding number beside each ring's greatest point, on its outer side,
// from the other rings: a ray to +x from each of these points, the points
// sorted by y so that an edge meets only the rays across its span. The
// rings touch no other ring.
std::vector<int64_t> outerWinding(const Rings &rings) {
    struct Ray {
        int y, x;
        uint32_t ring;
    };
    std::vector<Ray> rays(rings.size());
    for (uint32_t k = 0; k < rings.size(); ++k) {
        const Point &p = rings[k][greatestIndex(rings[k])];
        rays[k] = {p.y(), p.x(), k};
    }
    std::sort(rays.begin(), rays.end(), [](const Ray &a, const Ray &b) { return a.y < b.y; });
    std::vector<int64_t> winding(rings.size(), 0);
    for (uint32_t k = 0; k < rings.size(); ++k) {
        const auto &r = rings[k];
        for (size_t i = 0; i < r.size(); ++i) {
            const Point &a = r[i], &b = r[(i + 1) % r.size()];
            if (a.y() == b.y()) continue;
            const bool up = a.y() < b.y();
            const int lo = up ? a.y() : b.y(), hi = up ? b.y() : a.y();
            // Rays with lo <= y < hi cross the edge's span.
            auto it = std::lower_bound(rays.begin(), rays.end(), lo, [](const Ray &q, int y) { return q.y < y; });
            for (; it != rays.end() && it->y < hi; ++it) {
                if (it->ring == k) continue;
                const Wide s = side(a, b, Point(it->x, it->y));
                if (up && s > 0) ++winding[it->ring];
                if (!up && s < 0) --winding[it->ring];
            }
        }
    }
    return winding;
}

}  // namespace

bool ringsClean(const Rings &rings, const std::vector<bool> &ccw) {
    if (rings.empty() || ccw.size() != rings.size()) return false;
    for (size_t k = 0; k < rings.size(); ++k) {
        if (rings[k].size() < 3) return false;
        const Wide a = twiceArea(rings[k]);
        if (a == 0 || (a > 0) != ccw[k]) return false;
    }
    if (!ringsSeparate(rings)) return false;

    const std::vector<int64_t> winding = outerWinding(rings);
    for (size_t k = 0; k < rings.size(); ++k)
        if (winding[k] != (ccw[k] ? 0 : 1)) return false;
    return true;
}

void formRings(const Rings &rings, Shapes &out) {
    out.clear();
    bool holes = false;
    for (const auto &r : rings)
        if (twiceArea(r) < 0) holes = true;
    if (!holes) {
        // Forming closes each outline at its greatest point, and the
        // outlines in the order the sweep reaches those points.
        std::vector<std::pair<Point, size_t>> order;
        order.reserve(rings.size());
        for (size_t k = 0; k < rings.size(); ++k) order.push_back({rings[k][greatestIndex(rings[k])], k});
        std::sort(order.begin(), order.end(), [](const std::pair<Point, size_t> &a, const std::pair<Point, size_t> &b) {
            return greaterPoint(b.first, a.first);
        });
        out.reserve(order.size());
        std::vector<Point> ring;
        for (const auto &o : order) {
            const auto &r = rings[o.second];
            const size_t s = greatestIndex(r);
            ring.assign(r.begin() + long(s), r.end());
            ring.insert(ring.end(), r.begin(), r.begin() + long(s) + 1);
            out.emplace_back();
            out.back().self_.coords_.swap(ring);
            ring.clear();
        }
        return;
    }
    // With holes the library's forming nests them; only its clean is left out,
    // which would hand back the same edges and counts.
    using Formation = boost::polygon::polygon_arbitrary_formation<int>;
    using HalfEdge = Formation::vertex_half_edge;
    std::vector<HalfEdge> data;
    size_t edges = 0;
    for (const auto &r : rings) edges += r.size();
    data.reserve(2 * edges);
    for (const auto &r : rings)
        for (size_t i = 0; i < r.size(); ++i) {
            Point p0 = r[i], p1 = r[(i + 1) % r.size()];
            // The count of an edge as the library's insertion gives it for a
            // ring taken in its own direction.
            int count = p0.x() == p1.x() ? -1 : 1;
            if (p1 < p0) {
                std::swap(p0, p1);
                count = -count;
            }
            data.push_back(HalfEdge(p0, p1, count));
            data.push_back(HalfEdge(p1, p0, -count));
        }
    boost::polygon::polygon_sort(data.begin(), data.end());
    Formation pf(false);
    pf.scan(out, data.begin(), data.end());
}

}  // namespace drvxclip2

namespace drvxclip2 {

namespace {

// How close another ring may come to one that crosses itself: the library
// moves the crossings it finds to whole units, and what moves is checked
// against the edges nearby only.
constexpr int kLooseMargin = 4;
// Room between a crossing ring and the frame that stands for what encloses it.
constexpr int kFrameMargin = 8;

}  // namespace

bool cleanRingsApart(Rings &rings, std::vector<bool> &ccw) {
    if (rings.empty() || ccw.size() != rings.size()) return false;
    std::vector<bool> loose;
    if (!ringsApart(rings, nullptr, 0, &loose)) return false;
    bool anyLoose = false;
    for (size_t k = 0; k < rings.size(); ++k) {
        if ((twiceArea(rings[k]) > 0) != ccw[k]) loose[k] = true;
        anyLoose = anyLoose || loose[k];
    }
    if (anyLoose && !ringsApart(rings, &loose, kLooseMargin, nullptr)) return false;
    const std::vector<int64_t> winding = outerWinding(rings);

    Rings out;
    std::vector<bool> outCcw;
    auto keep = [&](const std::vector<Point> &r) {
        std::vector<Point> d(r.begin(), r.end());
        while (d.size() > 1 && d.back() == d.front()) d.pop_back();
        outCcw.push_back(twiceArea(d) > 0);
        out.push_back(std::move(d));
    };
    for (size_t k = 0; k < rings.size(); ++k) {
        if (!loose[k]) {
            if (winding[k] != (ccw[k] ? 0 : 1)) return false;
            out.push_back(rings[k]);
            outCcw.push_back(ccw[k]);
            continue;
        }
        // A ring that crosses itself is cleaned on its own: nothing else
        // comes near it, so what encloses it only adds its winding number,
        // which a frame around it stands for.
        const int64_t w = winding[k];
        if (w != 0 && w != 1) return false;
        PolygonSet set;
        set.insert_vertex_sequence(rings[k].begin(), rings[k].end(), boost::polygon::COUNTERCLOCKWISE, false);
        int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        for (const Point &p : rings[k]) {
            x0 = std::min(x0, p.x()), x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y()), y1 = std::max(y1, p.y());
        }
        if (int64_t(x1) + kFrameMargin > INT32_MAX || int64_t(x0) - kFrameMargin < INT32_MIN ||
            int64_t(y1) + kFrameMargin > INT32_MAX || int64_t(y0) - kFrameMargin < INT32_MIN)
            return false;
        x0 -= kFrameMargin, y0 -= kFrameMargin, x1 += kFrameMargin, y1 += kFrameMargin;
        if (w == 1) {
            const std::vector<Point> frame{Point(x0, y0), Point(x1, y0), Point(x1, y1), Point(x0, y1)};
            set.insert_vertex_sequence(frame.begin(), frame.end(), boost::polygon::COUNTERCLOCKWISE, false);
        }
        Shapes polys;
        set.get(polys);
        for (const Polygon &poly : polys) {
            bool isFrame = false;
            if (w == 1) {
                int fx0 = INT32_MAX, fy0 = INT32_MAX, fx1 = INT32_MIN, fy1 = INT32_MIN;
                for (const Point &p : poly.self_) {
                    fx0 = std::min(fx0, p.x()), fx1 = std::max(fx1, p.x());
                    fy0 = std::min(fy0, p.y()), fy1 = std::max(fy1, p.y());
                }
                isFrame = fx0 == x0 && fy0 == y0 && fx1 == x1 && fy1 == y1;
            }
            if (!isFrame) keep(poly.self_.coords_);
            for (auto hole = poly.begin_holes(); hole != poly.end_holes(); ++hole) keep(hole->coords_);
        }
    }
    if (out.empty()) return false;
    rings.swap(out);
    ccw.swap(outCcw);
    return true;
}

}  // namespace drvxclip2
