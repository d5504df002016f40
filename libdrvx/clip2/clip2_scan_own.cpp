// The whole scan in bands of its own, for edges seldom near others (about
// ten or fewer to one of the library's bands): equal bands a few edges
// high, each pair of touching boxes looked at once, taking the other's
// ends that lie in its box, and the crossings tested after against the
// edges of their band.
#include "clip2_scan_whole.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "clip2_lanes.h"
#include "clip2_sort.h"
#include "clip2_unset.h"

namespace drvxclip2 {

using namespace scandetail;

namespace {

// SquareTest's near-line bound for a point p of the box of the slanted
// edge e (its lesser end first, its step in x not negative, its box
// narrow), without setting up the whole test: whether the edge misses p's
// square by it, p's turn about the edge left in at. (An upright or level
// edge, every point of its box on its line, misses none by it.)
inline __attribute__((always_inline)) bool farFromLine(const ReadyEdge &e, const Point &p, int64_t &at) {
    const Point &a = e.he.first, &b = e.he.second;
    const int64_t dx = int64_t(b.x()) - a.x(), dy = int64_t(b.y()) - a.y();
    at = dx * (int64_t(p.y()) - a.y()) - dy * (int64_t(p.x()) - a.x());
    return at > 0 ? at + std::min<int64_t>(0, -dy) > 0 : at < 0 && at + dx + std::max<int64_t>(0, -dy) < 0;
}

// Adds to the points of e the point p of its box (not one of its ends)
// where e passes through p's unit square (see SquareTest); narrow where the
// scan's box is, boundTaken where the near-line bound has been taken
// already, giving p's turn about the edge (at): most points tested lie on
// the edge's line, and then pay no other step.
template <bool narrow, bool boundTaken = false>
__attribute__((noinline)) void takeIfThrough(EdgePoints &points, const ReadyEdge &e, const Point &p, int64_t at = 0) {
    const Point &a = e.he.first, &b = e.he.second;
    if (narrow) {
        // (An upright or level edge has every point of its box on its line,
        // which the bound passes.)
        if (boundTaken) {
            if (at == 0 || slantedThroughSquareAt<int64_t>(p, a, b, e.box.x1, e.box.y1, int64_t(b.x()) - a.x(),
                                                           int64_t(b.y()) - a.y(), at))
                addPoint(points, p);
            return;
        }
        if (farFromLine(e, p, at)) return;
        if (slantedThroughSquareAt<int64_t>(p, a, b, e.box.x1, e.box.y1, int64_t(b.x()) - a.x(),
                                            int64_t(b.y()) - a.y(), at))
            addPoint(points, p);
        return;
    }
    if (a.x() == b.x() || a.y() == b.y()) {
        addPoint(points, p);
        return;
    }
    if (!narrowBox(e.box)) {
        if (slantedThroughSquare<__int128>(p, a, b, e.box.x1, e.box.y1)) addPoint(points, p);
        return;
    }
    if (farFromLine(e, p, at)) return;
    if (slantedThroughSquareAt<int64_t>(p, a, b, e.box.x1, e.box.y1, int64_t(b.x()) - a.x(), int64_t(b.y()) - a.y(),
                                        at))
        addPoint(points, p);
}

// takeIfThrough, its near-line bound taken here first where the set is
// narrow: about half the points tested fail there, and then pay no call.
template <bool narrow>
inline __attribute__((always_inline)) void takeIfNear(std::vector<EdgePoints> &points, const ReadyEdge &e,
                                                      const Point &p) {
    // (An upright or level edge passes the bound.)
    int64_t at = 0;
    if (narrow && farFromLine(e, p, at)) return;
    takeIfThrough<narrow, narrow>(points[size_t(e.id)], e, p, at);
}

inline bool inSpanOfY(const Box &b, const Point &p) { return p.y() >= b.y0 && p.y() <= b.y1; }

// The pairs and the crossings of the scan in its own bands (see
// scanInOwnBands): m bands from lowY, 2^shift high, their edges listed in
// w.index from w.at; narrow where the set's box is, the steps of each made
// apart at compile time. (Out of line: set up in the same function, its
// pair loop keeps less of the edges in registers.)
template <bool narrow>
__attribute__((noinline)) void pairsInOwnBands(WholeScratch &w, std::vector<EdgePoints> &points, uint32_t m,
                                               int64_t lowY, int shift) {
    using Found = WholeScratch::Found;
    const size_t n = w.edges.size();
    // (Room for a crossing in eight edges, at once: a ring's buffers are
    // seldom kept, and grown step by step they are copied a dozen times.
    // Written by a count: a vector's own growth is not put in line in the
    // pair loop.)
    w.found.resize(n / 8 + 1);
    w.foundCount = 0;
    Scan::compute_intersection_pack pack;
    const ReadyEdge *const *const index = w.index.data();
    for (uint32_t k = 0; k < m; ++k) {
        const ReadyEdge *const *const end = index + w.at[k + 1];
        for (const ReadyEdge *const *o = index + w.at[k]; o != end; ++o) {
            const ReadyEdge &outer = **o;
            // Most edges lie in one band: first here.
            const bool outerFirst = outer.first == k;
            for (const ReadyEdge *const *in = o + 1; in != end; ++in) {
                const ReadyEdge &inner = **in;
                if (inner.box.x0 >= outer.box.x1) {
                    if (inner.box.x0 > outer.box.x1) break;
                    // The next edge of a ring going on rightwards: the pair
                    // shares that end and nothing else (neither is upright),
                    // and each end lies outside the other's box or is shared.
                    if (inner.lo == outer.hi && inner.box.x1 != outer.box.x1 && outer.box.x0 != outer.box.x1) continue;
                }
                if (inner.box.y1 < outer.box.y0 || inner.box.y0 > outer.box.y1) continue;
                if (!outerFirst && inner.first != k) continue;
                if (inner.box.x0 < outer.box.x1 && outer.lo != inner.lo && outer.hi != inner.hi &&
                    !(outer.below && inner.below)) {
                    Point crossing;
                    bool inSquares;
                    if (meets(outer.he, outer.box, inner.he, inner.box, narrow) &&
                        crossingOf(pack, crossing, outer.he, inner.he, inSquares)) {
                        if (!onBothSquares(crossing, inSquares)) {
                            addPoint(points[size_t(inner.id)], crossing);
                            addPoint(points[size_t(outer.id)], crossing);
                        }
                        const uint64_t key = wordKey(crossing);
                        if (!atAnEnd(key, outer, inner)) {
                            if (w.foundCount == w.found.size()) w.found.resize(2 * w.foundCount);
                            w.found[w.foundCount++] = {key, outer.id, inner.id};
                        }
                    }
                }
                // Inner's lesser end lies within outer's span of x (inner
                // comes later in order, and starts at or left of outer's
                // highest x): of the ends' tests of x, only those that can
                // fail are made.
                if (inner.testLo && inner.lo != outer.lo && inner.lo != outer.hi && inSpanOfY(outer.box, inner.he.first))
                    takeIfNear<narrow>(points, outer, inner.he.first);
                if (inner.testHi && inner.box.x1 <= outer.box.x1 && inner.hi != outer.lo && inner.hi != outer.hi &&
                    inSpanOfY(outer.box, inner.he.second))
                    takeIfNear<narrow>(points, outer, inner.he.second);
                if (outer.box.x0 == inner.box.x0 && outer.testLo && outer.lo != inner.lo && outer.lo != inner.hi &&
                    inSpanOfY(inner.box, outer.he.first))
                    takeIfNear<narrow>(points, inner, outer.he.first);
                if (outer.testHi && outer.box.x1 <= inner.box.x1 && outer.hi != inner.lo && outer.hi != inner.hi &&
                    inSpanOfY(inner.box, outer.he.second))
                    takeIfNear<narrow>(points, inner, outer.he.second);
            }
        }
    }
    const size_t found = w.foundCount;
    if (found == 0) return;
    // Each crossing against the edges of its band whose box holds it: the
    // crossings placed by band (few to a band, each band's then sorted),
    // where sorting them all as pairs costs more. The edges of the pair that
    // found it take it without the test, which it passes on both (see
    // onBothSquares) where they have it not yet. (One found by several pairs
    // is kept once, with the first pair: the others' edges are tested.)
    auto bandOf = [&](uint64_t key) {
        return uint32_t((int64_t(int(uint32_t(key) ^ 0x80000000u)) - lowY) >> shift);
    };
    uint32_t *const count = w.fill.data();
    std::fill(count, count + m, 0u);
    const Found *const all = w.found.data();
    for (size_t i = 0; i < found; ++i) ++count[bandOf(all[i].key)];
    for (uint32_t k = 1; k < m; ++k) count[k] += count[k - 1];
    w.foundByBand.resize(found);
    Found *const byBand = w.foundByBand.data();
    for (size_t i = found; i != 0; --i) byBand[--count[bandOf(all[i - 1].key)]] = all[i - 1];
    for (uint32_t k = 0; k < m; ++k) {
        // Band k's crossings start at count[k].
        Found *const first = byBand + count[k];
        Found *last = byBand + (k + 1 < m ? count[k + 1] : uint32_t(found));
        if (first == last) continue;
        // (Few to a band: the sort's insertion pass alone, in line, where
        // there are.)
        sortByKeyLikeStd(first, last, [](const Found &f) { return f.key; });
        last = std::unique(first, last, [](const Found &a, const Found &b) { return a.key == b.key; });
        const Found *finger = first, *const keysEnd = last;
        for (const ReadyEdge *const *j = index + w.at[k], *const *const end = index + w.at[k + 1]; j != end; ++j) {
            const ReadyEdge &e = **j;
            // Most edges of the band end left of the crossings left: passed
            // over first (the finger, which only rises, would pass none).
            const uint64_t to = firstKeyAtX(e.box.x1) | 0xffffffffu;
            if (finger->key > to) continue;
            const uint64_t from = firstKeyAtX(e.box.x0);
            while (finger != keysEnd && finger->key < from) ++finger;
            if (finger == keysEnd) break;
            for (const Found *it = finger; it != keysEnd && it->key <= to; ++it) {
                const uint64_t key = it->key;
                // (The box read again for each key: held in registers, it
                // would have the loop's others kept on the stack.)
                const int y = int(uint32_t(key) ^ 0x80000000u);
                if (y >= e.box.y0 && y <= e.box.y1 && key != e.lo && key != e.hi) {
                    if (it->outer == e.id || it->inner == e.id)
                        addPoint(points[size_t(e.id)], keyPoint(key));
                    else
                        takeIfNear<narrow>(points, e, keyPoint(key));
                }
            }
        }
    }
}

}  // namespace

namespace scandetail {

// The scan of a whole set, for bands as the library cuts them and edges in
// the library's order with no points yet (see scanBands), in bands of its
// own: of equal height, a few edges high, so that most edges lie in one.
// Every pair of edges whose boxes share a point is looked at once, in the
// first band both lie in: a pair the library looks at (the later one
// starting before the earlier one's highest x) is tested for a crossing,
// and each takes the other's ends that lie in its box. An end lying in an
// edge's box lies in the other edge's box too, so every end meets every
// edge whose box holds it there; the crossings, found on the way, are
// tested after against the edges of the band their y lies in.
void scanInOwnBands(WholeScratch &w, std::vector<EdgePoints> &points, EndsSeen &table, const Gathered &g) {
    const size_t n = w.edges.size();
    if (n == 0) return;
    ReadyEdge *const edges = w.edges.data();
    // Each end tested from one edge: the first (in order) of those it is the
    // lower end of, else the first of those it is the upper end of. The
    // lower ends come in order; the upper ones are looked up in a table of
    // the ends seen (an end with the key of none, which the table never
    // finds, is kept apart). The lower ends went in as the edges were made
    // ready. (Held here: the lists written could be the table for all the
    // compiler knows.)
    constexpr uint64_t kEmpty = EndsSeen::kEmpty;
    EndsSeen seen = table;
    const Box &all = g.all;
    const int64_t heights = g.heights;
    // (The lower ends rise: one with the key of none comes last.)
    bool emptySeen = edges[n - 1].lo == kEmpty;
    // Turns of points within a unit of all edges fit in 64 bits.
    const bool narrow = n != 0 && narrowBox(all);
    // Bands a power of two high, some times the edges' mean height, and
    // not many more than the edges. (A dozen times: in lower bands more
    // edges lie in two, and are set up and looked at twice, which costs
    // more than the few more pairs apart in y that taller ones hold.)
    const int64_t span = int64_t(all.y1) - all.y0;
    int shift = 0;
    int64_t lowY = all.y0;
    size_t entries = 0;
    uint32_t m = 0;
    // The bands counted as the edges were made ready, where they hold not
    // too many edges in all.
    bool counted = false;
    if (g.bands != 0) {
        m = g.bands;
        uint32_t *const at = w.at.data();
        for (uint32_t k = 0; k < m; ++k) at[k + 1] = uint32_t(entries += at[k + 1]);
        if (entries <= 4 * n) {
            counted = true;
            shift = g.shift;
            lowY = g.lowY;
            w.at.resize(m + 1);
        }
    }
    if (!counted) {
        while ((int64_t(1) << shift) < 12 * (heights / int64_t(n)) + 1) ++shift;
        while ((span >> shift) > int64_t(2 * n)) ++shift;
        // Each edge's bands and the count of each band's edges in one pass,
        // again with higher bands where the edges would lie in too many (their
        // number summed with the counts: not edge by edge).
        for (;;) {
            m = uint32_t(span >> shift) + 1;
            w.at.assign(m + 1, 0);
            uint32_t *const at = w.at.data(), *const count = at + 1;
            for (size_t i = 0; i < n; ++i) {
                ReadyEdge &e = edges[i];
                const uint32_t f = uint32_t((int64_t(e.box.y0) - all.y0) >> shift);
                const uint32_t l = uint32_t((int64_t(e.box.y1) - all.y0) >> shift);
                e.first = f;
                e.last = l;
                // Most lie in one band.
                ++count[f];
                for (uint32_t k = f + 1; k <= l; ++k) ++count[k];
            }
            // (Each count fits in 32 bits, their sum before a retry may not.)
            entries = 0;
            for (uint32_t k = 0; k < m; ++k) at[k + 1] = uint32_t(entries += count[k]);
            if (entries <= 4 * n || (span >> shift) == 0) break;
            ++shift;
        }
    }
    w.index.resize(entries);
    w.fill.assign(w.at.begin(), w.at.end() - 1);
    // The edges in their bands, and their upper ends looked up on the way.
    {
        // (Two edges past the last for the look-ahead below, in room
        // reserved where the edges were made ready: they stay in place.)
        w.edges.resize(n + 2);
        assert(w.edges.data() == edges);
        edges[n].lo = edges[n + 1].lo = edges[n - 1].lo;
        uint32_t *const fill = w.fill.data();
        const ReadyEdge **const slot = w.index.data();
        for (uint32_t i = 0; i < uint32_t(n); ++i) {
            ReadyEdge &e = edges[i];
            // (Its ends are in its points already: see readyEdges.)
            const uint32_t f = e.first, l = e.last;
            slot[fill[f]++] = &e;
            // (Most lie in one band: no loop set up for them.)
            if (l != f)
                for (uint32_t k = f + 1; k <= l; ++k) slot[fill[k]++] = &e;
            // Every lower end is in the table: an upper end that is the
            // lower end of the edge two on (as most are, a ring's edges in
            // this order) is seen without a look-up. The edges past the last
            // hold a lower end too, and one with the key of none is a lower
            // end only when it has been seen already. (Marked unlikely,
            // though it is the more common, the look-up laid out in line
            // keeps its hash shift in a register: a shorter loop.)
            const uint64_t hi = e.hi;
            if (__builtin_expect(hi == (&e)[2].lo, 0) || seen.seenOrPut(hi)) {
                e.testHi = false;
                continue;
            }
            // (An end with the key of none, never found, is kept apart.)
            if (hi == kEmpty) {
                e.testHi = !emptySeen;
                emptySeen = true;
                continue;
            }
            e.testHi = true;
        }
    }

    w.edges.resize(n);
    if (narrow)
        pairsInOwnBands<true>(w, points, m, lowY, shift);
    else
        pairsInOwnBands<false>(w, points, m, lowY, shift);
}

}  // namespace scandetail

}  // namespace drvxclip2
