#include "clip2_loops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "clip2_miter.h"

namespace drvxclip2 {

namespace {

using Wide = __int128;
using Scan = boost::polygon::scanline_base<int>;
using HalfEdge = Scan::half_edge;

// The edge as the library's scan holds it: its lesser end first.
HalfEdge held(const Point &p, const Point &q) { return q < p ? HalfEdge(q, p) : HalfEdge(p, q); }

// Whether a-b and c-d cross at a point inside both, no end on the other's
// line.
bool crossProperly(const Point &a, const Point &b, const Point &c, const Point &d) {
    const int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    return o1 * o2 < 0 && o3 * o4 < 0;
}

Wide twiceArea(const std::vector<Point> &r) {
    Wide s = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        const Point &p = r[i], &q = r[i + 1 == r.size() ? 0 : i + 1];
        s += Wide(p.x()) * q.y() - Wide(q.x()) * p.y();
    }
    return s;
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
    const Wide area = twiceArea(r);
    // The filled side lies left of the ring: an outline counter-clockwise,
    // or a hole inside the frame.
    if (area == 0 || (area > 0) == enclosed) return false;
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
    loops.erase(std::unique(loops.begin(), loops.end(),
                            [](const Loop &l, const Loop &m) { return l.a == m.a && l.b == m.b; }),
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
            reach = std::max<int64_t>({reach, std::abs(int64_t(e.first.x()) - e.second.x()),
                                       std::abs(int64_t(e.first.y()) - e.second.y())});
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

namespace drvxclip2 {

namespace {

// Segments binned into a grid of cells a power of two wide by their boxes
// (widened by slack), to find the ones near a point or near each other.
struct SegmentGrid {
    int64_t x0 = 0, y0 = 0, gx = 0, gy = 0;
    int shift = 0;
    std::vector<uint32_t> start, items;

    template <typename Seg>
    bool build(const std::vector<Seg> &segs, int slack) {
        if (segs.empty()) return false;
        int64_t x1 = INT64_MIN, y1 = INT64_MIN;
        x0 = INT64_MAX, y0 = INT64_MAX;
        for (const Seg &s : segs)
            for (const Point &p : {s.lo, s.hi}) {
                x0 = std::min<int64_t>(x0, p.x()), x1 = std::max<int64_t>(x1, p.x());
                y0 = std::min<int64_t>(y0, p.y()), y1 = std::max<int64_t>(y1, p.y());
            }
        const double count = double(segs.size());
        const double wanted = std::ceil(std::sqrt((double(x1 - x0) + 1) * (double(y1 - y0) + 1) / (2.0 * count)));
        while (shift < 40 && double(int64_t(1) << shift) < wanted) ++shift;
        for (;;) {
            gx = ((x1 - x0) >> shift) + 1, gy = ((y1 - y0) >> shift) + 1;
            if (double(gx) * double(gy) <= 4.0 * count + 1024) break;
            ++shift;
        }
        start.assign(size_t(gx * gy) + 1, 0);
        const size_t maxEntries = 16 * segs.size() + 4096;
        size_t entries = 0;
        auto cells = [&](const Seg &s, int64_t &cx0, int64_t &cx1, int64_t &cy0, int64_t &cy1) {
            cx0 = std::max<int64_t>(0, (std::min<int64_t>(s.lo.x(), s.hi.x()) - slack - x0) >> shift);
            cx1 = std::min<int64_t>(gx - 1, (std::max<int64_t>(s.lo.x(), s.hi.x()) + slack - x0) >> shift);
            cy0 = std::max<int64_t>(0, (std::min<int64_t>(s.lo.y(), s.hi.y()) - slack - y0) >> shift);
            cy1 = std::min<int64_t>(gy - 1, (std::max<int64_t>(s.lo.y(), s.hi.y()) + slack - y0) >> shift);
        };
        for (const Seg &s : segs) {
            int64_t cx0, cx1, cy0, cy1;
            cells(s, cx0, cx1, cy0, cy1);
            entries += size_t((cx1 - cx0 + 1) * (cy1 - cy0 + 1));
            if (entries > maxEntries) return false;
            for (int64_t cy = cy0; cy <= cy1; ++cy)
                for (int64_t cx = cx0; cx <= cx1; ++cx) ++start[size_t(cy * gx + cx)];
        }
        for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
        items.resize(entries);
        for (uint32_t i = uint32_t(segs.size()); i-- > 0;) {
            int64_t cx0, cx1, cy0, cy1;
            cells(segs[i], cx0, cx1, cy0, cy1);
            for (int64_t cy = cy0; cy <= cy1; ++cy)
                for (int64_t cx = cx0; cx <= cx1; ++cx) items[--start[size_t(cy * gx + cx)]] = i;
        }
        return true;
    }
    // The cell of p (none outside the grid): items[b] up to items[e].
    bool cellOf(const Point &p, uint32_t &b, uint32_t &e) const {
        const int64_t cx = (int64_t(p.x()) - x0) >> shift, cy = (int64_t(p.y()) - y0) >> shift;
        if (cx < 0 || cy < 0 || cx >= gx || cy >= gy) return false;
        b = start[size_t(cy * gx + cx)], e = start[size_t(cy * gx + cx) + 1];
        return true;
    }
};

// An edge of the ring (lo, hi: its ends in the library's order).
struct Seg {
    Point lo, hi;
};

// A piece of a split edge, its ends in the library's order, with the sum of
// the counts laid on it (+1 for each time the ring runs from lo to hi).
struct Piece {
    Point lo, hi;
    int count;
};

}  // namespace

bool cleanRingByPieces(const std::vector<Point> &r, const std::vector<Point> &frame, PolygonSet &cleaned) {
    const bool enclosed = !frame.empty();
    const size_t n = r.size();
    if (n < 3 || n >= (size_t(1) << 30)) return false;
    auto at = [&](size_t i) -> const Point & { return r[i % n]; };
    const Rings one{r};
    std::vector<std::pair<RingEdge, RingEdge>> touches;
    if (!findTouches(one, &touches, true)) return false;

    // Where the library splits each edge: its ends, the crossings its scan
    // computes, and every vertex and crossing within the edge's reach.
    std::vector<std::pair<uint32_t, Point>> splits;
    splits.reserve(2 * n + 4 * touches.size());
    for (uint32_t i = 0; i < n; ++i) {
        splits.push_back({i, at(i)});
        splits.push_back({i, at(i + 1)});
    }
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    pairs.reserve(touches.size());
    for (const auto &t : touches) {
        const uint32_t a = t.first.index, b = t.second.index;
        if (a != b) pairs.push_back({std::min(a, b), std::max(a, b)});
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    std::vector<Point> crossings;
    Scan::compute_intersection_pack pack;
    for (const auto &pr : pairs) {
        const uint32_t a = pr.first, b = pr.second;
        const HalfEdge ea = held(at(a), at(a + 1)), eb = held(at(b), at(b + 1));
        for (const Point &p : {ea.first, ea.second})
            if (Scan::intersects_grid(p, eb)) splits.push_back({b, p});
        for (const Point &p : {eb.first, eb.second})
            if (Scan::intersects_grid(p, ea)) splits.push_back({a, p});
        // The scan tests a pair in its order, not when the later edge
        // starts at or right of the earlier one's end, nor when they start
        // or end at the same point.
        HalfEdge e1 = ea, e2 = eb;
        if (e2 < e1) std::swap(e1, e2);
        if (e1 == e2 || e2.first.x() >= std::max(e1.first.x(), e1.second.x())) continue;
        if (e1.first == e2.first || e1.second == e2.second) continue;
        Point x;
        if (pack.compute_intersection(x, e1, e2)) {
            splits.push_back({a, x});
            splits.push_back({b, x});
            crossings.push_back(x);
        }
    }
    if (!crossings.empty()) {
        std::vector<Seg> edges(n);
        for (uint32_t i = 0; i < n; ++i) edges[i] = {at(i), at(i + 1)};
        SegmentGrid grid;
        if (!grid.build(edges, 0)) return false;
        for (const Point &x : crossings) {
            uint32_t b, e;
            if (!grid.cellOf(x, b, e)) continue;
            for (uint32_t j = b; j < e; ++j) {
                const uint32_t i = grid.items[j];
                if (Scan::intersects_grid(x, held(edges[i].lo, edges[i].hi))) splits.push_back({i, x});
            }
        }
    }
    std::sort(splits.begin(), splits.end(), [](const std::pair<uint32_t, Point> &l, const std::pair<uint32_t, Point> &m) {
        return l.first != m.first ? l.first < m.first : l.second < m.second;
    });
    splits.erase(std::unique(splits.begin(), splits.end()), splits.end());

    // The pieces, in the order the library cuts each edge, their counts
    // summed where the ring runs over a piece more than once.
    std::vector<Piece> pieces;
    pieces.reserve(splits.size());
    std::vector<Point> along;
    for (size_t s = 0; s < splits.size();) {
        const uint32_t i = splits[s].first;
        along.clear();
        for (; s < splits.size() && splits[s].first == i; ++s) along.push_back(splits[s].second);
        const HalfEdge he = held(at(i), at(i + 1));
        if (!Scan::is_vertical(he) &&
            Scan::less_slope(he.first.x(), he.first.y(), he.second, Point(he.first.x() + 1, he.first.y())))
            std::sort(along.begin(), along.end(), [](const Point &p, const Point &q) {
                return p.x() != q.x() ? p.x() < q.x() : p.y() > q.y();
            });
        const bool forward = at(i) == he.first;
        for (size_t k = 0; k + 1 < along.size(); ++k) {
            const Point &p = along[k], &q = along[k + 1];
            const bool lo = p < q;
            pieces.push_back({lo ? p : q, lo ? q : p, lo == forward ? 1 : -1});
        }
    }
    std::sort(pieces.begin(), pieces.end(), [](const Piece &l, const Piece &m) {
        return l.lo != m.lo ? l.lo < m.lo : l.hi < m.hi;
    });
    {
        size_t w = 0;
        for (size_t k = 0; k < pieces.size();) {
            Piece sum = pieces[k++];
            for (; k < pieces.size() && pieces[k].lo == sum.lo && pieces[k].hi == sum.hi; ++k) sum.count += pieces[k].count;
            if (sum.count != 0) pieces[w++] = sum;
        }
        pieces.resize(w);
    }
    if (pieces.size() < 3) return false;

    // The pieces meet only at their ends, and never run along each other
    // from there: else the library's scan would see crossings it did not
    // split at.
    {
        SegmentGrid grid;
        if (!grid.build(pieces, 0)) return false;
        uint64_t tests = 0;
        const uint64_t maxTests = 64 * uint64_t(pieces.size()) + 1000000;
        for (size_t c = 0; c + 1 < grid.start.size(); ++c) {
            const uint32_t b = grid.start[c], e = grid.start[c + 1];
            tests += uint64_t(e - b) * (e - b) / 2;
            if (tests > maxTests) return false;
            for (uint32_t s = b; s < e; ++s)
                for (uint32_t t = s + 1; t < e; ++t) {
                    const Piece &p = pieces[grid.items[s]], &q = pieces[grid.items[t]];
                    if (std::max(p.lo.x(), p.hi.x()) < std::min(q.lo.x(), q.hi.x()) ||
                        std::max(q.lo.x(), q.hi.x()) < std::min(p.lo.x(), p.hi.x()) ||
                        std::max(p.lo.y(), p.hi.y()) < std::min(q.lo.y(), q.hi.y()) ||
                        std::max(q.lo.y(), q.hi.y()) < std::min(p.lo.y(), p.hi.y()))
                        continue;
                    const Point *shared = nullptr, *u = nullptr, *v = nullptr;
                    if (p.lo == q.lo) shared = &p.lo, u = &p.hi, v = &q.hi;
                    else if (p.lo == q.hi) shared = &p.lo, u = &p.hi, v = &q.lo;
                    else if (p.hi == q.lo) shared = &p.hi, u = &p.lo, v = &q.hi;
                    else if (p.hi == q.hi) shared = &p.hi, u = &p.lo, v = &q.lo;
                    if (shared) {
                        const Dir du = dirOf(*shared, *u), dv = dirOf(*shared, *v);
                        if (sameAngle(du, dv)) return false;
                        continue;
                    }
                    if (segmentsTouch(p.lo, p.hi, q.lo, q.hi)) return false;
                }
        }
    }

    // The faces the pieces bound, walked with each face on the left:
    // half-edge 2k runs lo to hi of piece k, 2k + 1 back.
    std::vector<Point> vertices;
    vertices.reserve(2 * pieces.size());
    for (const Piece &p : pieces) vertices.push_back(p.lo), vertices.push_back(p.hi);
    std::sort(vertices.begin(), vertices.end());
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
    auto vertexOf = [&](const Point &p) {
        return uint32_t(std::lower_bound(vertices.begin(), vertices.end(), p) - vertices.begin());
    };
    const size_t halves = 2 * pieces.size();
    std::vector<uint32_t> from(halves), to(halves);
    for (size_t k = 0; k < pieces.size(); ++k) {
        const uint32_t lo = vertexOf(pieces[k].lo), hi = vertexOf(pieces[k].hi);
        from[2 * k] = lo, to[2 * k] = hi, from[2 * k + 1] = hi, to[2 * k + 1] = lo;
    }
    // Outgoing half-edges per vertex, counter-clockwise.
    std::vector<uint32_t> order(halves);
    for (uint32_t h = 0; h < halves; ++h) order[h] = h;
    auto dirOfHalf = [&](uint32_t h) { return dirOf(vertices[from[h]], vertices[to[h]]); };
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        if (from[a] != from[b]) return from[a] < from[b];
        return angleLess(dirOfHalf(a), dirOfHalf(b));
    });
    std::vector<uint32_t> firstOut(vertices.size() + 1, 0), slot(halves);
    for (uint32_t j = 0; j < halves; ++j) {
        ++firstOut[from[order[j]] + 1];
        slot[order[j]] = j;
    }
    for (size_t v = 1; v < firstOut.size(); ++v) firstOut[v] += firstOut[v - 1];
    // The face left of h goes on, at its end, along the outgoing half-edge
    // next clockwise from h's twin.
    auto next = [&](uint32_t h) {
        const uint32_t twin = h ^ 1, v = from[twin];
        const uint32_t j = slot[twin];
        return order[j == firstOut[v] ? firstOut[v + 1] - 1 : j - 1];
    };
    std::vector<uint32_t> face(halves, UINT32_MAX);
    std::vector<Wide> faceArea;
    for (uint32_t h = 0; h < halves; ++h) {
        if (face[h] != UINT32_MAX) continue;
        const uint32_t f = uint32_t(faceArea.size());
        Wide a = 0;
        uint32_t g = h;
        size_t steps = 0;
        do {
            face[g] = f;
            const Point &p = vertices[from[g]], &q = vertices[to[g]];
            a += Wide(p.x()) * q.y() - Wide(q.x()) * p.y();
            g = next(g);
            if (++steps > halves) return false;
        } while (g != h);
        faceArea.push_back(a);
    }
    // The parts the pieces fall into (where a loop stands apart once the
    // pieces laid back along each other are gone), each with one face
    // around it, walked clockwise.
    std::vector<uint32_t> part(vertices.size());
    for (uint32_t v = 0; v < part.size(); ++v) part[v] = v;
    auto root = [&](uint32_t v) {
        while (part[v] != v) v = part[v] = part[part[v]];
        return v;
    };
    for (size_t k = 0; k < pieces.size(); ++k) {
        const uint32_t a = root(from[2 * k]), b = root(to[2 * k]);
        if (a != b) part[std::max(a, b)] = std::min(a, b);
    }
    std::vector<uint32_t> outerOf(vertices.size(), UINT32_MAX);  // per part's root
    size_t parts = 0;
    for (uint32_t v = 0; v < part.size(); ++v) parts += root(v) == v;
    // Each part walked alone has its own outer face: V - E + F = 2 per part.
    if (faceArea.size() != pieces.size() + 2 * parts - vertices.size()) return false;
    for (uint32_t h = 0; h < halves; ++h) {
        const uint32_t f = face[h];
        if (faceArea[f] >= 0) continue;
        uint32_t &o = outerOf[root(from[h])];
        if (o != UINT32_MAX && o != f) return false;
        o = f;
    }
    // Each part's outer face has the count of the place half a unit left
    // of its least vertex (which lies on no piece of it): from the frame,
    // and from the parts around it, by a ray to the right (in doubled
    // units, so that the place is whole).
    struct Ray {
        int64_t x, y;
        uint32_t root;
        int32_t count;
    };
    std::vector<Ray> rays;
    for (uint32_t v = 0; v < vertices.size(); ++v)  // vertices are sorted: a part's first is its least
        if (root(v) == v) {
            if (outerOf[v] == UINT32_MAX) return false;
            rays.push_back({2 * int64_t(vertices[v].x()) - 1, 2 * int64_t(vertices[v].y()), v, enclosed ? 1 : 0});
        }
    std::sort(rays.begin(), rays.end(), [](const Ray &a, const Ray &b) { return a.y < b.y; });
    if (rays.size() > 1)
        for (const Piece &p : pieces) {
            const int64_t ax = 2 * int64_t(p.lo.x()), ay = 2 * int64_t(p.lo.y()), bx = 2 * int64_t(p.hi.x()),
                          by = 2 * int64_t(p.hi.y());
            const int64_t ylo = std::min(ay, by), yhi = std::max(ay, by);
            auto it = std::lower_bound(rays.begin(), rays.end(), ylo, [](const Ray &q, int64_t y) { return q.y < y; });
            for (; it != rays.end() && it->y <= yhi; ++it) {
                const Wide side = Wide(bx - ax) * (it->y - ay) - Wide(it->x - ax) * (by - ay);
                if (side == 0 && std::min(ax, bx) <= it->x && it->x <= std::max(ax, bx)) return false;  // on it
                const bool up = ay <= it->y && it->y < by, down = by <= it->y && it->y < ay;
                if (up && side > 0) it->count += p.count;
                if (down && side < 0) it->count -= p.count;
            }
        }
    // Counts: each half-edge has count more on its left than on its right.
    const int32_t unknown = INT32_MIN;
    std::vector<int32_t> winding(faceArea.size(), unknown);
    std::vector<std::vector<uint32_t>> faceHalves(faceArea.size());
    for (uint32_t h = 0; h < halves; ++h) faceHalves[face[h]].push_back(h);
    std::vector<uint32_t> todo;
    for (const Ray &q : rays) {
        winding[outerOf[q.root]] = q.count;
        todo.push_back(outerOf[q.root]);
    }
    while (!todo.empty()) {
        const uint32_t f = todo.back();
        todo.pop_back();
        for (const uint32_t h : faceHalves[f]) {
            const int count = (h & 1) ? -pieces[h / 2].count : pieces[h / 2].count;
            const uint32_t g = face[h ^ 1];
            const int32_t w = winding[f] - count;
            if (winding[g] == unknown) {
                winding[g] = w;
                todo.push_back(g);
            } else if (winding[g] != w) {
                return false;
            }
        }
    }
    for (const int32_t w : winding)
        if (w == unknown) return false;

    // The pieces between filled and empty, the filled side on their left,
    // and the frame's edges; each with the count the library's union gives
    // it for that direction.
    struct Kept {
        Point lo, hi;
        int count;
    };
    std::vector<Kept> kept;
    auto keep = [&kept](const Point &from, const Point &to) {
        const bool forward = from < to;
        const Point &lo = forward ? from : to, &hi = forward ? to : from;
        const int along = lo.x() == hi.x() ? -1 : 1;
        kept.push_back({lo, hi, forward ? along : -along});
    };
    for (size_t k = 0; k < pieces.size(); ++k) {
        const bool left = winding[face[2 * k]] > 0, right = winding[face[2 * k + 1]] > 0;
        if (left == right) continue;
        if (left)
            keep(pieces[k].lo, pieces[k].hi);
        else
            keep(pieces[k].hi, pieces[k].lo);
    }
    if (kept.empty()) return false;
    // Where kept pieces meet at a vertex (a loop pinched off), the union
    // does not always keep what the counts of the faces tell: such rings
    // are left to it.
    {
        std::vector<Point> starts;
        starts.reserve(kept.size());
        for (const Kept &k : kept) starts.push_back(k.count == (k.lo.x() == k.hi.x() ? -1 : 1) ? k.lo : k.hi);
        std::sort(starts.begin(), starts.end());
        if (std::adjacent_find(starts.begin(), starts.end()) != starts.end()) return false;
    }
    for (size_t i = 0; i < frame.size(); ++i) keep(frame[i], frame[(i + 1) % frame.size()]);
    // In the order the union's scan hands its edges out: by the lesser
    // end, then by slope upwards, an upright edge last.
    std::sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) {
        if (a.lo != b.lo) return a.lo < b.lo;
        const int64_t adx = int64_t(a.hi.x()) - a.lo.x(), ady = int64_t(a.hi.y()) - a.lo.y();
        const int64_t bdx = int64_t(b.hi.x()) - b.lo.x(), bdy = int64_t(b.hi.y()) - b.lo.y();
        return Wide(ady) * bdx < Wide(bdy) * adx;
    });
    PolygonSet set;
    for (const Kept &k : kept) set.insert_clean({{k.lo, k.hi}, k.count});
    cleaned = std::move(set);
    return true;
}

}  // namespace drvxclip2
