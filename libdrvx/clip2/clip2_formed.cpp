#include "clip2_formed.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "clip2_miter.h"
#include "clip2_sort.h"

namespace drvxclip2 {

namespace {

using Wide = __int128;

// The sum of the trapezoids between each edge and the x axis: one product
// per edge, and the same whole number as the cross products' sum.
Wide twiceArea(const std::vector<Point> &r) {
    if (r.empty()) return 0;
    Wide a = 0;
    Point p = r.back();
    for (const Point &q : r) {
        a += Wide(int64_t(p.x()) - q.x()) * (int64_t(p.y()) + q.y());
        p = q;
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

}  // namespace

int ringTurn(const std::vector<Point> &ring) {
    const Wide a = twiceArea(ring);
    return a > 0 ? 1 : a < 0 ? -1 : 0;
}

bool ringsClean(const Rings &rings, const std::vector<bool> &ccw, bool separate) {
    if (rings.empty() || ccw.size() != rings.size()) return false;
    for (size_t k = 0; k < rings.size(); ++k) {
        if (rings[k].size() < 3) return false;
        const Wide a = twiceArea(rings[k]);
        if (a == 0 || (a > 0) != ccw[k]) return false;
    }
    if (!separate && !ringsSeparate(rings)) return false;

    // Winding number beside each ring's greatest point, on its outer side,
    // from the other rings: a ray to +x from each of these points, the
    // points sorted by y so that an edge meets only the rays across its span.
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
    using VertexEdge = Formation::vertex_half_edge;
    std::vector<VertexEdge> data;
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
            data.push_back(VertexEdge(p0, p1, count));
            data.push_back(VertexEdge(p1, p0, -count));
        }
    boost::polygon::polygon_sort(data.begin(), data.end());
    Formation pf(false);
    pf.scan(out, data.begin(), data.end());
}

}  // namespace drvxclip2

namespace drvxclip2 {

namespace {

struct Directed {
    Point from, to;
};

bool fromBefore(const Directed &a, const Directed &b) {
    return a.from.x() != b.from.x() ? a.from.x() < b.from.x() : a.from.y() < b.from.y();
}

// Sorts the edges by their first points; false, the edges in any order,
// when unique is asked for and a vertex starts two edges. Where rings may
// meet, which of the edges from one vertex comes first is std::sort's
// (it decides which edge follows which); otherwise the order has one
// sorted form, which a radix sort of keys of 64 bits, each an edge's place
// in the points' box above its index, gives without moving the edges until
// it is known that no two start at one point.
bool sortByFrom(std::vector<Directed> &edges, bool meetingRings) {
    if (meetingRings) {
        std::sort(edges.begin(), edges.end(), fromBefore);
        return true;
    }
    const size_t n = edges.size();
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (const Directed &e : edges) {
        x0 = std::min<int64_t>(x0, e.from.x()), x1 = std::max<int64_t>(x1, e.from.x());
        y0 = std::min<int64_t>(y0, e.from.y()), y1 = std::max<int64_t>(y1, e.from.y());
    }
    int shift = 0;
    uint64_t height = 0;
    const int placeBits = sortdetail::keyLayout(x0, y0, x1, y1, n, shift, height);
    if (placeBits < 0 || n < sortdetail::kFewItems) {
        std::sort(edges.begin(), edges.end(), fromBefore);
        for (size_t i = 1; i < n; ++i)
            if (edges[i].from == edges[i - 1].from) return false;
        return true;
    }
    PointSortBuffers buffers;
    std::vector<int64_t> &keys = buffers.keys;
    keys.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const uint64_t place = uint64_t(int64_t(edges[i].from.x()) - x0) * height + uint64_t(int64_t(edges[i].from.y()) - y0);
        keys[i] = int64_t((place << shift) | i);
    }
    sortdetail::sortPlaces(buffers, shift, placeBits);
    for (size_t i = 1; i < n; ++i)
        if ((keys[i] >> shift) == (keys[i - 1] >> shift)) return false;
    const uint64_t index = (uint64_t(1) << shift) - 1;
    std::vector<Directed> sorted;
    sorted.reserve(n);
    for (const int64_t k : keys) sorted.push_back(edges[size_t(uint64_t(k) & index)]);
    edges.swap(sorted);
    return true;
}

}  // namespace

bool chainCleanEdges(const PolygonSet &set, bool meetingRings, const std::function<void(const std::vector<Point> &)> &each) {
    // Each edge in the direction its count gives (the filled side on its
    // left), as the library's insertion counts a ring taken in its own
    // direction.
    std::vector<Directed> edges;
    edges.reserve(set.size());
    for (auto it = set.begin(); it != set.end(); ++it) {
        const Point lo = it->first.first, hi = it->first.second;
        const int along = lo.x() == hi.x() ? -1 : 1;
        if (it->second == along)
            edges.push_back({lo, hi});
        else if (it->second == -along)
            edges.push_back({hi, lo});
        else
            return false;  // edges laid over each other
    }
    if (edges.empty()) return false;
    if (!sortByFrom(edges, meetingRings)) return false;
    auto before = [](const Point &a, const Point &b) { return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y(); };
    std::vector<uint8_t> used(edges.size(), 0);
    // The first unused edge from p; edges.size() when there is none. The
    // edge that ends at p mostly lies near the edges from p in the order:
    // the first of those is searched for from it (hint) outwards, by
    // doubling steps, then halving.
    auto next = [&](const Point &p, size_t hint) -> size_t {
        const size_t n = edges.size();
        size_t lo, hi;  // the first edge from p or after lies in [lo, hi]
        if (before(edges[hint].from, p)) {
            size_t step = 1;
            lo = hint + 1;
            while (lo + step - 1 < n && before(edges[lo + step - 1].from, p)) lo += step, step *= 2;
            hi = std::min(n, lo + step - 1);
        } else {
            size_t step = 1;
            hi = hint;
            while (hi >= step && !before(edges[hi - step].from, p)) hi -= step, step *= 2;
            lo = hi >= step ? hi - step + 1 : 0;
        }
        auto it = std::lower_bound(edges.begin() + long(lo), edges.begin() + long(hi), p,
                                   [&](const Directed &e, const Point &q) { return before(e.from, q); });
        for (size_t i = size_t(it - edges.begin()); i < edges.size() && edges[i].from == p; ++i)
            if (!used[i]) return i;
        return edges.size();
    };
    std::vector<Point> ring;
    for (size_t s = 0; s < edges.size(); ++s) {
        if (used[s]) continue;
        ring.clear();
        const Point start = edges[s].from;
        size_t e = s;
        for (;;) {
            used[e] = 1;
            ring.push_back(edges[e].from);
            if (edges[e].to == start) break;
            e = next(edges[e].to, e);
            if (e == edges.size()) return false;  // an open chain
        }
        each(ring);
    }
    return true;
}

bool chainCleanEdges(const PolygonSet &set, Rings &rings, bool meetingRings) {
    rings.clear();
    return chainCleanEdges(set, meetingRings, [&rings](const std::vector<Point> &r) { rings.push_back(r); });
}

}  // namespace drvxclip2
