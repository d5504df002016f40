// The crossings of one scan line with the box edges and the contour: the
// candidates it tests (its line list, else a bucket index), the full
// collection (every crossing tested where it is met; a crossing near a
// vertex or a segment along the line moves the line and starts again),
// the half-open rule that a line takes after too many moves, and the
// certifying walk that finds at once that a line would move all the way
// to that rule. The quick collection that spares most of the full one's
// work is in hatch_quick_collection.cpp; the lane forms of the half-open
// walk and of the certifying walk in hatch_crossings_lanes.cpp.
#include "hatch_scan_worker.h"

namespace {

using hatchScan::kVertexDistance;

// Whether a and b lie closer than d in x/y.
bool closer(const drvx_point &a, const drvx_point &b, double d) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy < d * d;
}

}  // namespace

namespace hatchScan {

const uint32_t *scanWorker::listed(double nx, double ny, double c, size_t *n) {
    if (lastListed_ && sameBits(nx, lastNx_) && sameBits(ny, lastNy_))
        if (const uint32_t *ids = sh_.lists[0].again(lastAt_, c, n)) return ids;
    for (int d = 0; d < sh_.directions; ++d) {
        size_t at;
        if (const uint32_t *ids = sh_.lists[d].lookup(nx, ny, c, n, &at)) {
            // Only the first direction's: lookup() asks it first.
            lastListed_ = d == 0;
            lastNx_ = nx;
            lastNy_ = ny;
            lastAt_ = at;
            return ids;
        }
    }
    return nullptr;
}

const uint32_t *scanWorker::candidates(double nx, double ny, double c, size_t *n) {
    if (sh_.ctx.everySegment) {
        if (near_.empty())
            for (uint32_t id = 0; id < sh_.src.size(); ++id)
                if (sh_.src.isSegment(id)) near_.push_back(sh_.src.entryOf(id));
        *n = near_.size();
        return near_.data();
    }
    listedCand_ = false;
    if (const uint32_t *ids = listed(nx, ny, c, n)) {
        listedCand_ = true;
        return ids;
    }
    const int slot = sh_.slotFor(nx, ny);
    const segmentIndex *ix;
    if (slot >= 0) {
        ix = &sh_.bucketIndex(slot, 1);
    } else {
        if (!own_.matches(nx, ny))
            own_.build(sh_.src, nx, ny, sh_.su.s, sh_.box.left, sh_.box.right, sh_.box.bottom, sh_.box.top, 1);
        ix = &own_;
    }
    size_t m;
    const indexEntry *e = ix->lookup(c, &m);
    near_.clear();
    for (size_t k = 0; k < m; ++k)
        if (ix->near(e[k], c)) near_.push_back(sh_.src.entryOf(e[k].id));
    *n = near_.size();
    return near_.data();
}

void scanWorker::collectBoxEdges() {
    if (sh_.boxEdges) {
        const drvx_point c[4] = {{sh_.box.left, sh_.box.top, 0, 0},
                                 {sh_.box.right, sh_.box.top, 0, 0},
                                 {sh_.box.right, sh_.box.bottom, 0, 0},
                                 {sh_.box.left, sh_.box.bottom, 0, 0}};
        for (int e = 0; e < 4; ++e) {
            drvx_point x;
            if (drvx_line_get_crossing(&c[e], &c[(e + 1) % 4], false, &lineStart_, &lineEnd_, true, &x) ==
                DRVX_CROSSING_INSIDE)
                cross_.push_back(x);
        }
    }
}

void scanWorker::collectHalfOpen() {
    tryAhead_ = true;
    cross_.clear();
    collectBoxEdges();
    double nx, ny, c0;
    normal(nx, ny, c0);
    const uint32_t propagate = lineStart_.flags & lineEnd_.flags & DRVX_POINT_PROPAGATE;
    size_t n;
    const uint32_t *cand = candidates(nx, ny, c0, &n);
    cross_.reserve(n);
    const size_t have = listedCand_ && projectionsKnown(cand, n, nx, ny) ? std::min(knownCount_, n) : 0;
    drvx_point *const xs = cross_.data();
    size_t count = cross_.size();
    // The crossing of the segment from a, whose ends lie sa and sb off
    // the line on different sides.
    // x and y as a pair: the same operations in each lane.
    auto put = [&](const drvx_point *a, double sa, double sb) {
        const drvx_point *b = a + 1;
        const double t = sa / (sa - sb);
        doublePair pa, pb;
        std::memcpy(&pa, &a->x, sizeof pa);
        std::memcpy(&pb, &b->x, sizeof pb);
        const doublePair xy = pa + t * (pb - pa);
        drvx_point &x = xs[count++];
        std::memcpy(&x.x, &xy, sizeof xy);
        x.z = a->z + t * (b->z - a->z);
        x.flags = propagate & a->flags & b->flags & DRVX_POINT_PROPAGATE;
    };
    const projection *const known = known_.data();
    const places pl = placesNow();
#ifdef HATCH_QUAD_LANES
    if (lanes().quad) {
        cross_.setSize(pl.one ? halfOpenQuads<true>(known, have, cand, n, pl, nx, ny, c0, propagate, xs, count)
                               : halfOpenQuads<false>(known, have, cand, n, pl, nx, ny, c0, propagate, xs, count));
        return;
    }
#endif
    size_t k = 0;
    // Unrolled, as the other short loops here: their count and branch
    // were a good part of each round.
#pragma GCC unroll 4
    for (; k < have; ++k) {
        const double sa = known[k].pa - c0, sb = known[k].pb - c0;
        if ((sa >= 0) != (sb >= 0)) put(pl.at(cand[k]), sa, sb);
    }
    auto walk = [&](size_t k) {
        const drvx_point *a = pl.at(cand[k]);
        const double sa = nx * a[0].x + ny * a[0].y - c0, sb = nx * a[1].x + ny * a[1].y - c0;
        if ((sa >= 0) != (sb >= 0)) put(a, sa, sb);
    };
#pragma GCC unroll 2
    for (; k + kPrefetchAhead < n; ++k) {
        pl.fetch(cand[k + kPrefetchAhead]);
        walk(k);
    }
    for (; k < n; ++k) walk(k);
    cross_.setSize(count);
}

__attribute__((noinline)) bool scanWorker::halfOpenAhead(int *moves) {
    tryAhead_ = false;
    if (sh_.ctx.fullCollection) return false;
    double nx, ny, c0;
    normal(nx, ny, c0);
    size_t n;
    const uint32_t *cand = candidates(nx, ny, c0, &n);
    if (!listedCand_ || !movesToHalfOpen(nx, ny, c0, cand, n, moves)) return false;
    collectHalfOpen();
    return true;
}

HATCH_WALK_CLONES bool scanWorker::movesToHalfOpen(double nx, double ny, double c0, const uint32_t *cand, size_t n,
                                                   int *moves) {
    constexpr int kPlaces = kMaxRestarts + 1;
    knownFor(cand, n, nx, ny);
    if (knownCount_ != 0) return false;
    const drvx_point start = lineStart_, end = lineEnd_;
    const lineCut first = cut_;
    // Entries read are kept for the quick walks, as the first of them
    // would have kept them.
    size_t k = 0;
    auto fail = [&] {
        lineStart_ = start;
        lineEnd_ = end;
        cut_ = first;
        listedCand_ = true;
        knownCount_ = k;
        watchAt_ = c0;
        watchCount_ = watchEnd_ = 0;
        return false;
    };
    // Each place's line copied into room of its own: an array of lines
    // was cleared first, every time.
    static_assert(std::is_trivially_copyable<lineCut>::value && std::is_trivially_destructible<lineCut>::value,
                  "lines are copied into raw room");
    alignas(lineCut) unsigned char room[kPlaces][sizeof(lineCut)];
    const lineCut *cuts[kPlaces];
    double at[kPlaces];
    cuts[0] = new (room[0]) lineCut(cut_);
    at[0] = c0;
    double lo = c0, hi = c0;
    for (int i = 1; i < kPlaces; ++i) {
        nudge(kNudge);
        double x, y;
        size_t m;
        normal(x, y, at[i]);
        if (!sameBits(x, nx) || !sameBits(y, ny) || !cut_.settlesAs(first)) return fail();
        // The list found last asked again first, as candidates() asks
        // it (with the same bits of the normal, which it checks again).
        const uint32_t *ids = lastListed_ ? sh_.lists[0].again(lastAt_, at[i], &m) : nullptr;
        if (!ids) ids = candidates(x, y, at[i], &m);
        if (ids != cand || m != n) return fail();
        cuts[i] = new (room[i]) lineCut(cut_);
        lo = lesser(lo, at[i]);
        hi = greater(hi, at[i]);
    }
    const double slack = 1e-9 + 1e-15 * greater(std::fabs(lo), std::fabs(hi));
    const double below = lo - kCandidateMargin - slack, above = hi + kCandidateMargin + slack;
    const double nearLo = lo - kReach - slack, nearHi = hi + kReach + slack;
    const places pl = placesNow();
    projection *const known = known_.data();
    int8_t *const settled = knownSettled_.data();
    uint32_t open = (1u << kPlaces) - 1;
    // Whether entry k leaves the places certified so far (false: it
    // makes the walk unsure, and k is then past it). Settledness asked
    // through the first place's copy: all places share their slope, and
    // the copy, unlike the worker's, stays in place across the byte
    // stores.
    auto walk = [&](size_t &k) __attribute__((always_inline)) {
        const drvx_point *a = pl.at(cand[k]);
        const double pa = nx * a[0].x + ny * a[0].y, pb = nx * a[1].x + ny * a[1].y;
        known[k] = {pa, pb};
        if ((pa > above && pb > above) || (pa < below && pb < below)) {
            settled[k] = -1;
            return true;
        }
        if (!cuts[0]->settled(a, a + 1)) {
            settled[k++] = 0;
            return false;
        }
        settled[k] = 1;
        if (!((pa > nearLo && pa < nearHi) || (pb > nearLo && pb < nearHi))) return true;
        if (!certifyNear(a, pa, pb, lo, hi, at, cuts, open)) {
            ++k;
            return false;
        }
        return true;
    };
#ifdef HATCH_QUAD_LANES
    // Four entries a step while none of them makes the walk unsure
    // before its end (most lists); the walk below takes over from the
    // step where one may, and for the last few entries.
    if (pl.one && lanes().quad) {
        const certifyInput in{cand,   n,  pl.one, nx, ny,   above, below,  nearLo,
                              nearHi, lo, hi,     at, cuts, known, settled};
        if (!(cuts[0]->vertical() ? certifyQuads<true>(in, k, open)
              : level_            ? certifyQuads<false, true>(in, k, open)
                                  : certifyQuads<false>(in, k, open)))
            return fail();
    }
#endif
    // The segments kPrefetchAhead entries on asked for, without a test
    // of the list's end at every entry.
    for (; k + kPrefetchAhead < n && open; ++k) {
        pl.fetch(cand[k + kPrefetchAhead]);
        if (!walk(k)) return fail();
    }
    for (; k < n && open; ++k)
        if (!walk(k)) return fail();
    if (open) {
        fail();
        *moves = __builtin_ctz(open);
        tryAhead_ = *moves > 0;
        for (int i = 0; i < *moves; ++i) nudge(kNudge);
        // The line stays at that place (every entry settled and none
        // near an end there): no watched entry can stop its walk, and
        // none is looked for.
        watchAt_ = std::numeric_limits<double>::quiet_NaN();
        return false;
    }
    knownCount_ = k;
    nudge(kNudge);
    return true;
}

void scanWorker::collect() {
    int restarts = 0;
    // One test on most lines, which follow no line that took the rule.
    if (__builtin_expect(tryAhead_, 0) && halfOpenAhead(&restarts)) return;
restart:
    cross_.clear();
    collectBoxEdges();
    double nx, ny, c0;
    normal(nx, ny, c0);
    size_t n;
    const uint32_t *cand = candidates(nx, ny, c0, &n);
    if (!sh_.ctx.fullCollection) {
        // A line over a ring or two has too few crossings for the lanes
        // to pay.
        const bool wide = n >= kWaitingQuadsFewest;
        switch (wide ? quickCollect<true>(nx, ny, c0, cand, n) : quickCollect<false>(nx, ny, c0, cand, n)) {
            case quickDone:
                return;
            case quickMoved:
                nudge(kNudge);
                if (++restarts > kMaxRestarts) return collectHalfOpen();
                goto restart;
            case quickUnsure:
                cross_.clear();
                collectBoxEdges();
                break;
        }
    }
    const places pl = placesNow();
    for (size_t k = 0; k < n; ++k) {
        if (k + kPrefetchAhead < n) pl.fetch(cand[k + kPrefetchAhead]);
        const uint32_t id = cand[k];
        const drvx_point *a = segment(id), *b = a + 1;
        // Both ends well on one side: no crossing, no collinear segment.
        const double sa = nx * a->x + ny * a->y - c0, sb = nx * b->x + ny * b->y - c0;
        if ((sa > kCandidateMargin && sb > kCandidateMargin) || (sa < -kCandidateMargin && sb < -kCandidateMargin))
            continue;
        for (;;) {
            drvx_point &x = *cross_.next();
            int r = cut_.cross(a, b, &x);
            if (r == DRVX_CROSSING_INSIDE) {
                if (closer(x, *a, kVertexDistance) || closer(x, *b, kVertexDistance)) {
                    nudge(kNudge);
                    if (++restarts > kMaxRestarts) return collectHalfOpen();
                    goto restart;
                }
                cross_.push();
            } else if (r == DRVX_CROSSING_COLLINEAR) {
                nudge(kNudge);
                if (++restarts > kMaxRestarts) return collectHalfOpen();
                double c1;
                normal(nx, ny, c1);
                if (std::fabs(c1 - c0) > kCandidateMargin / 4) {
                    // The line drifted: continue with the segments near
                    // its new place, behind this one.
                    c0 = c1;
                    cand = candidates(nx, ny, c0, &n);
                    // The loop's next round takes the first one behind
                    // this segment (k wraps to the start when there is
                    // none before it).
                    k = size_t(std::upper_bound(cand, cand + n, id) - cand) - 1;
                }
                continue;
            }
            break;
        }
    }
}

}  // namespace hatchScan
