#include "clip2_loops.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "clip2_formed.h"
#include "clip2_miter.h"

namespace drvxclip2 {

namespace {

using Wide = __int128;
using Scan = boost::polygon::scanline_base<int>;

// The edge as the library's scan holds it: its lesser end first.
HalfEdge held(const Point &p, const Point &q) { return q < p ? HalfEdge(q, p) : HalfEdge(p, q); }

// Whether a-b and c-d cross at a point inside both, no end on the other's
// line.
bool crossProperly(const Point &a, const Point &b, const Point &c, const Point &d) {
    const int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    return o1 * o2 < 0 && o3 * o4 < 0;
}

// A direction from a point, compared by angle from +x counter-clockwise.
struct Dir {
    int64_t x, y;
    int half() const { return y > 0 || (y == 0 && x > 0) ? 0 : 1; }
};
Wide crossOf(const Dir &u, const Dir &v) { return Wide(u.x) * v.y - Wide(u.y) * v.x; }
bool angleLess(const Dir &u, const Dir &v) {
    if (u.half() != v.half()) return u.half() < v.half();
    return crossOf(u, v) > 0;
}
bool sameAngle(const Dir &u, const Dir &v) { return u.half() == v.half() && crossOf(u, v) == 0; }
Dir dirOf(const Point &from, const Point &to) { return {int64_t(to.x()) - from.x(), int64_t(to.y()) - from.y()}; }

// One swallowtail: edges a and b (a before b along the ring) cross at x
// (on whole units); the edges after a up to before b form the loop.
struct Loop {
    uint32_t a, b;
    Point x;
};

}  // namespace

bool cleanSmallLoops(const std::vector<Point> &r, bool enclosed, std::vector<Point> &out) {
    const size_t n = r.size();
    if (n < 4 || n >= (size_t(1) << 31)) return false;
    auto at = [&](size_t i) -> const Point & { return r[i % n]; };

    // A ring that runs back along itself at a vertex, or passes a vertex
    // within the unit square of the next edge but one, does more than loop
    // in swallowtails (as staircases moved by more than their steps do at
    // thousands of places): told in one pass, before the search for
    // touches.
    for (size_t i = 0; i < n; ++i) {
        const Point &prev = r[i == 0 ? n - 1 : i - 1], &cur = r[i], &next = r[i + 1 == n ? 0 : i + 1];
        const int turn = orient(prev, cur, next);
        if (turn == 0 && Wide(int64_t(cur.x()) - prev.x()) * (int64_t(next.x()) - cur.x()) +
                                 Wide(int64_t(cur.y()) - prev.y()) * (int64_t(next.y()) - cur.y()) <
                             0)
            return false;
        if (Scan::intersects_grid(prev, held(cur, next)) || Scan::intersects_grid(next, held(prev, cur))) return false;
    }
    // The filled side lies left of the ring: an outline counter-clockwise,
    // or a hole inside the frame. (Told after the pass above, which turns
    // most rings away sooner.)
    const Wide area = twiceArea(r);
    if (area == 0 || (area > 0) == enclosed) return false;

    // Every pair of edges that touch or come within a unit square.
    const Rings one{r};
    std::vector<std::pair<RingEdge, RingEdge>> touches;
    if (!findTouches(one, &touches, true)) return false;
    if (touches.empty()) return false;  // nothing to clean: the caller's case
    std::vector<Loop> loops;
    loops.reserve(touches.size());
    for (const auto &t : touches) {
        uint32_t a = t.first.index, b = t.second.index;
        const Point &p0 = at(a), &p1 = at(a + 1), &q0 = at(b), &q1 = at(b + 1);
        if (!crossProperly(p0, p1, q0, q1)) return false;
        // The loop is the shorter way round between them.
        if (a > b) std::swap(a, b);
        if (b - a - 1 > n - (b - a) - 1) std::swap(a, b);
        const size_t inner = (b + n - a) % n - 1;
        if (inner == 0 || inner > n / 4) return false;
        loops.push_back({a, b, Point()});
    }
    std::sort(loops.begin(), loops.end(), [](const Loop &l, const Loop &m) { return l.a < m.a; });
    loops.erase(
        std::unique(loops.begin(), loops.end(), [](const Loop &l, const Loop &m) { return l.a == m.a && l.b == m.b; }),
        loops.end());
    // Each edge in one swallowtail at most, the swallowtails apart: edges
    // a .. b of each (around the ring) are no other's.
    std::vector<uint32_t> owner(n, UINT32_MAX);
    for (uint32_t k = 0; k < loops.size(); ++k) {
        const size_t span = (loops[k].b + n - loops[k].a) % n;
        for (size_t i = 0; i <= span; ++i) {
            uint32_t &o = owner[(loops[k].a + i) % n];
            if (o != UINT32_MAX) return false;
            o = k;
        }
    }

    Scan::compute_intersection_pack pack;
    for (Loop &l : loops) {
        const Point &p0 = at(l.a), &p1 = at(l.a + 1), &q0 = at(l.b), &q1 = at(l.b + 1);
        // The library tests the pair in the order of its scan and rounds
        // the crossing down to whole units.
        HalfEdge e1 = held(p0, p1), e2 = held(q0, q1);
        if (e2 < e1) std::swap(e1, e2);
        if (!pack.compute_intersection(l.x, e1, e2)) return false;
        // The ends of each edge must stay out of the other's reach: the
        // library would split there too.
        const HalfEdge ea = held(p0, p1), eb = held(q0, q1);
        if (Scan::intersects_grid(p0, eb) || Scan::intersects_grid(p1, eb) || Scan::intersects_grid(q0, ea) ||
            Scan::intersects_grid(q1, ea))
            return false;
        const size_t span = (l.b + n - l.a) % n;
        for (size_t i = 0; i <= span + 1; ++i)
            if (at(l.a + i) == l.x) return false;
    }

    // The ring through the crossings, and each loop as a ring of its own
    // starting at its crossing (pieces[1 + w] for the w-th loop the walk
    // meets; the ring's edge into its crossing is intoCrossing[w], the one
    // out of it the next).
    std::vector<Point> ring;
    ring.reserve(n);
    Rings pieces(1);
    pieces.reserve(loops.size() + 1);
    std::vector<uint32_t> walkOrder, intoCrossing;
    walkOrder.reserve(loops.size());
    intoCrossing.reserve(loops.size());
    // A vertex that no loop takes away to start from.
    size_t s = 0;
    while (s < n && owner[s] != UINT32_MAX && s != loops[owner[s]].a) ++s;
    if (s == n) return false;
    for (size_t step = 0; step < n;) {
        const size_t i = (s + step) % n;
        ring.push_back(r[i]);
        const uint32_t k = owner[i];
        if (k == UINT32_MAX || loops[k].a != i) {
            ++step;
            continue;
        }
        const Loop &l = loops[k];
        const size_t span = (l.b + n - l.a) % n;
        walkOrder.push_back(k);
        intoCrossing.push_back(uint32_t(ring.size() - 1));
        ring.push_back(l.x);
        std::vector<Point> loop{l.x};
        for (size_t j = 1; j <= span; ++j) loop.push_back(at(l.a + j));
        pieces.push_back(std::move(loop));
        step += span + 1;
    }
    if (walkOrder.size() != loops.size()) return false;

    const Wide mainArea = twiceArea(ring);
    if (ring.size() < 3 || mainArea == 0 || (mainArea > 0) != (area > 0)) return false;
    const Wide mainSize = mainArea < 0 ? -mainArea : mainArea;
    for (size_t w = 0; w < walkOrder.size(); ++w) {
        const Loop &l = loops[walkOrder[w]];
        const std::vector<Point> &loop = pieces[1 + w];
        const Wide loopArea = twiceArea(loop);
        if (loopArea == 0 || (loopArea < 0 ? -loopArea : loopArea) >= mainSize) return false;
        // Around the crossing the four split edges alternate between the
        // two edges they come from, as the unsplit edges did.
        const Dir u1 = dirOf(l.x, at(l.a)), l1 = dirOf(l.x, at(l.a + 1)), l2 = dirOf(l.x, at(l.b)),
                  u2 = dirOf(l.x, at(l.b + 1));
        Dir d[4] = {u1, l1, u2, l2};  // first edge's: 0, 1; second's: 2, 3
        int order[4] = {0, 1, 2, 3};
        std::sort(order, order + 4, [&](int i, int j) { return angleLess(d[i], d[j]); });
        for (int i = 0; i < 4; ++i)
            if (sameAngle(d[order[i]], d[order[(i + 1) % 4]]) || (order[i] < 2) == (order[(i + 1) % 4] < 2))
                return false;
        // The loop lies left of the ring where turning counter-clockwise
        // from the way out (u2) meets a loop edge before the way in (u1).
        int from = 0;
        while (order[from] != 2) ++from;
        const bool loopLeft = order[(from + 1) % 4] != 0;
        // Left of the ring the count is one: the loop must add one there;
        // right of it, zero: the loop must take one away.
        if ((loopArea > 0) != loopLeft) return false;
    }

    // The split edges meet only at the crossings: any other touch, or a
    // vertex (a crossing among them) within the unit square of an edge,
    // leaves the ring to the library.
    pieces[0] = ring;
    std::vector<std::pair<RingEdge, RingEdge>> meets;
    if (!findTouches(pieces, &meets, true)) return false;
    // The four split edges at the w-th crossing: the ring's into and out
    // of it, the loop's first and last.
    std::vector<uint32_t> ringEdgeLoop(ring.size(), UINT32_MAX);
    for (size_t w = 0; w < walkOrder.size(); ++w) {
        ringEdgeLoop[intoCrossing[w]] = uint32_t(w);
        ringEdgeLoop[intoCrossing[w] + 1] = uint32_t(w);
    }
    auto splitAt = [&](const RingEdge &e, uint32_t &w) {
        if (e.ring == 0) {
            w = ringEdgeLoop[e.index];
            return w != UINT32_MAX;
        }
        w = e.ring - 1;
        return e.index == 0 || e.index + 1 == pieces[e.ring].size();
    };
    for (const auto &m : meets) {
        uint32_t w1, w2;
        if (!splitAt(m.first, w1) || !splitAt(m.second, w2) || w1 != w2) return false;
    }

    // No crossing may lie within the reach of an edge split at another one:
    // such edges are neither in the ring nor in the loops as they were.
    {
        std::vector<std::pair<Point, Point>> split;
        split.reserve(2 * loops.size());
        int64_t reach = 0;
        for (const Loop &l : loops) {
            split.push_back({at(l.a), at(l.a + 1)});
            split.push_back({at(l.b), at(l.b + 1)});
        }
        for (const auto &e : split)
            reach = std::max<int64_t>(
                {reach, std::abs(int64_t(e.first.x()) - e.second.x()), std::abs(int64_t(e.first.y()) - e.second.y())});
        int shift = 0;
        while ((int64_t(1) << shift) < reach + 2) ++shift;
        auto key = [](int64_t cx, int64_t cy) { return uint64_t(cx) * 0x9E3779B97F4A7C15ull ^ uint64_t(cy); };
        std::unordered_map<uint64_t, std::vector<uint32_t>> cells;
        cells.reserve(split.size() * 2);
        for (uint32_t i = 0; i < split.size(); ++i) {
            const auto &e = split[i];
            // A crossing reaches the edge only from within its box widened
            // by a unit down and left.
            const int64_t cx0 = (int64_t(std::min(e.first.x(), e.second.x())) - 1) >> shift,
                          cx1 = int64_t(std::max(e.first.x(), e.second.x())) >> shift;
            const int64_t cy0 = (int64_t(std::min(e.first.y(), e.second.y())) - 1) >> shift,
                          cy1 = int64_t(std::max(e.first.y(), e.second.y())) >> shift;
            for (int64_t cx = cx0; cx <= cx1; ++cx)
                for (int64_t cy = cy0; cy <= cy1; ++cy) cells[key(cx, cy)].push_back(i);
        }
        uint64_t tests = 0;
        for (uint32_t k = 0; k < loops.size(); ++k) {
            const Point &x = loops[k].x;
            auto it = cells.find(key(int64_t(x.x()) >> shift, int64_t(x.y()) >> shift));
            if (it == cells.end()) continue;
            for (const uint32_t i : it->second) {
                if (i / 2 == k) continue;
                if (++tests > 64 * uint64_t(loops.size()) + 100000) return false;
                if (Scan::intersects_grid(x, held(split[i].first, split[i].second))) return false;
            }
        }
    }

    // The library's edges chain from the least point.
    const auto least = std::min_element(ring.begin(), ring.end());
    std::rotate(ring.begin(), least, ring.end());
    out.swap(ring);
    return true;
}

}  // namespace drvxclip2
