// The quick collection of one line's crossings: the full collection
// (hatch_crossings.cpp) without most of its wasted work. Segments near
// the line are tested as the full collection tests them; the others wait
// until the line is known to stay, and what a walk learns of a list (the
// projections of its segments, whether they are settled, the entries that
// may stop the next walk) is kept for the line's next place. Its lane
// forms are in hatch_quick_collection_lanes.cpp.
#include "hatch_scan_worker.h"

namespace hatchScan {

HATCH_WALK_CLONES __attribute__((noinline)) scanWorker::cutResult scanWorker::cutNow(const drvx_point *a,
                                                                                     drvx_point *x) const {
    return cutHere(a, x);
}

template <bool Wide>
HATCH_WALK_CLONES scanWorker::quickResult scanWorker::quickCollect(double nx, double ny, double c0,
                                                                   const uint32_t *cand, size_t n) {
    cross_.reserve(n);
    const bool keep = listedCand_;
    if (keep) knownFor(cand, n, nx, ny);
    const size_t have = keep ? std::min(knownCount_, n) : 0;
    quickResult early;
    if (have > 0 && stopsEarly(cand, c0, &early)) return early;
    // The first walk over a list places the band of the watched entries.
    if (keep && have == 0) {
        watchAt_ = c0;
        watchCount_ = watchEnd_ = 0;
    }
    const bool watching = keep && watchEnd_ == have && std::fabs(c0 - watchAt_) <= kWatchBand;
    const walkInput in{cand, n, have, nx, ny, c0, placesNow(), known_.data(), knownSettled_.data(), cross_.data()};
    const size_t first = cross_.size();
    size_t count = first, k = 0;
    quickResult result;
    if (watching && have > 0) {
        // The look at the watched entries went through every known
        // one that may stop this walk, and none did: the known part
        // cannot stop it, so the new entries are walked first (behind
        // room for a crossing of every known entry), and the known part
        // only once the walk gets through, its crossings put in front.
        size_t after = first + have;
        k = have;
        if constexpr (Wide)
            result = walkUnknown(in, k, after);
        else
            result = walkFrom<false, true>(in, n, k, after);
        if (result == quickDone) {
            size_t known = 0;
            if constexpr (Wide)
                result = walkKnown(in, known, count);
            else
                result = walkFrom<true, true>(in, have, known, count);
            drvx_point *const c = cross_.data();
            std::memmove(c + count, c + first + have, (after - first - have) * sizeof(drvx_point));
            count += after - first - have;
        }
    } else {
        if constexpr (Wide)
            result = walkKnown(in, k, count);
        else
            result = walkFrom<true, true>(in, have, k, count);
        if (result == quickDone) {
            if (keep && Wide)
                result = walkUnknown(in, k, count);
            else if (keep)
                result = walkFrom<false, true>(in, n, k, count);
            else
                result = walkFrom<false, false>(in, n, k, count);
        }
    }
    // Every candidate up to the one the walk ended at is known now.
    if (keep) knownCount_ = std::max(have, std::min(k + 1, n));
    cross_.setSize(count);
    if (result != quickDone) return result;
    drvx_point *const c = cross_.data(), *w = c + first;
#ifdef HATCH_QUAD_LANES
    if (Wide && quad_ && cut_.vertical())
        result = takeWaitingQuads<waitingOnVertical>(cand, c + count, w, 0);
    else if (Wide && quad_ && level_)
        result = takeWaitingQuads<waitingOnLevel>(cand, c + count, w, ny * c0);
    else
#endif
    if (cut_.vertical())
        result = takeWaiting<waitingOnVertical>(cand, w, c + count, w, 0);
    else if (level_)
        result = takeWaiting<waitingOnLevel>(cand, w, c + count, w, ny * c0);
    else
        result = takeWaiting<waitingAny>(cand, w, c + count, w, 0);
    if (result != quickDone) return result;
    cross_.truncate(size_t(w - c));
    return quickDone;
}

// collect() asks for both.
template scanWorker::quickResult scanWorker::quickCollect<true>(double, double, double, const uint32_t *, size_t);
template scanWorker::quickResult scanWorker::quickCollect<false>(double, double, double, const uint32_t *, size_t);

void scanWorker::knownFor(const uint32_t *cand, size_t n, double nx, double ny) {
    if (projectionsKnown(cand, n, nx, ny) && cut_.settlesAs(knownCut_)) return;
    knownList_ = cand;
    knownSize_ = n;
    knownNx_ = nx;
    knownNy_ = ny;
    knownCut_ = cut_;
    knownCount_ = 0;
    watchEnd_ = 0;
    if (known_.size() < n) {
        const size_t room = n > 2 * known_.size() ? n : 2 * known_.size();
        known_.resize(room);
        knownSettled_.resize(room);
        watch_.resize(room);
    }
}

void scanWorker::watchKnown() {
    const double slack = 1e-9 + 1e-15 * std::fabs(watchAt_);
    const double reach = kCandidateMargin + kWatchBand + slack, end = kNearEnd + kWatchBand + slack;
    const projection *const known = known_.data();
    const int8_t *const settled = knownSettled_.data();
    uint32_t *const watch = watch_.data();
    size_t w = watchCount_;
#pragma GCC unroll 4
    for (size_t k = watchEnd_; k < knownCount_; ++k) {
        const double wa = known[k].pa - watchAt_, wb = known[k].pb - watchAt_;
        if ((wa > reach && wb > reach) || (wa < -reach && wb < -reach)) continue;
        watch[w] = uint32_t(k);
        w += std::fabs(wa) < end || std::fabs(wb) < end || settled[k] <= 0;
    }
    watchCount_ = w;
    watchEnd_ = knownCount_;
}

HATCH_WALK_CLONES bool scanWorker::stopsEarly(const uint32_t *cand, double c0, quickResult *r) {
    if (!(std::fabs(c0 - watchAt_) <= kWatchBand)) return false;
    watchKnown();
    const places pl = placesNow();
    drvx_point *const x = cross_.nextReserved();
    for (size_t i = 0; i < watchCount_; ++i) {
        const uint32_t k = watch_[i];
        const double sa = known_[k].pa - c0, sb = known_[k].pb - c0;
        if ((sa > kCandidateMargin && sb > kCandidateMargin) || (sa < -kCandidateMargin && sb < -kCandidateMargin))
            continue;
        const double da = std::fabs(sa), db = std::fabs(sb);
        auto isSettled = [&]() {
            int8_t &st = knownSettled_[k];
            if (st < 0) {
                const drvx_point *a = pl.at(cand[k]);
                st = cut_.settled(a, a + 1) ? 1 : 0;
            }
            return st > 0;
        };
        if (da < kNearEnd || db < kNearEnd) {
            if (!(da < kNearVertex || db < kNearVertex || !isSettled())) continue;
        } else if (isSettled()) {
            continue;
        } else {
            *r = quickUnsure;
            return true;
        }
        const cutResult c = cutHere(pl.at(cand[k]), x);
        if (c == cutMoves || c == cutUnsure) {
            *r = c == cutMoves ? quickMoved : quickUnsure;
            return true;
        }
    }
    return false;
}

inline __attribute__((always_inline)) scanWorker::quickResult scanWorker::walkKnown(const walkInput &in, size_t &kAt,
                                                                                    size_t &countAt) {
#ifdef HATCH_QUAD_LANES
    if (quad_) {
        const size_t lanesEnd = in.have > kPrefetchAhead ? in.have - kPrefetchAhead : 0;
        while (kAt + 4 <= lanesEnd) {
            kAt = knownQuads(in.known, in.knownSettled, kAt, lanesEnd, in.c0, in.xs, countAt);
            if (kAt + 4 > lanesEnd) break;
            const quickResult r = walkFrom<true, true>(in, std::min(kAt + 8, lanesEnd), kAt, countAt);
            if (r != quickDone) return r;
        }
    }
#endif
    return walkFrom<true, true>(in, in.have, kAt, countAt);
}

inline __attribute__((always_inline)) scanWorker::quickResult scanWorker::walkUnknown(const walkInput &in, size_t &kAt,
                                                                                      size_t &countAt) {
#ifdef HATCH_QUAD_LANES
    if (quad_ && in.pl.one) {
        const size_t lanesEnd = in.n > kPrefetchAhead ? in.n - kPrefetchAhead : 0;
        const bool vertical = cut_.vertical();
        const unknownInput u{in.cand, in.pl.one, in.nx, in.ny, in.c0, vertical ? 0.0 : cut_.slope(),
                             in.known, in.knownSettled, in.xs};
        while (kAt + 4 <= lanesEnd) {
            quickResult r = quickDone;
            kAt = vertical ? unknownQuads<true>(u, kAt, lanesEnd, countAt, r)
                  : level_ ? unknownQuads<false, true>(u, kAt, lanesEnd, countAt, r)
                           : unknownQuads<false>(u, kAt, lanesEnd, countAt, r);
            if (r != quickDone) return r;
            if (kAt + 4 > lanesEnd) break;
            r = walkFrom<false, true>(in, std::min(kAt + 8, lanesEnd), kAt, countAt);
            if (r != quickDone) return r;
        }
    }
#endif
    return walkFrom<false, true>(in, in.n, kAt, countAt);
}

// The quick walk over candidates kAt up to end (Known: their projections
// were kept by an earlier walk, those coming first; Keep: what is learnt is
// kept, the candidates being a line list's): quickDone when it gets there,
// else the reason it ended at candidate kAt. countAt places kept so far,
// some of them waiting for their crossings. Each kind is a loop of its own,
// its state in locals.
template <bool Known, bool Keep>
scanWorker::quickResult scanWorker::walkFrom(const walkInput &in, size_t end, size_t &kAt, size_t &countAt) {
    const uint32_t *const cand = in.cand;
    const size_t n = in.n, have = in.have;
    const double nx = in.nx, ny = in.ny, c0 = in.c0;
    const places pl = in.pl;
    projection *const known = in.known;
    int8_t *const knownSettled = in.knownSettled;
    drvx_point *const xs = in.xs;
    size_t k = kAt;
    // The next place kept as a pointer: a count took a shift per place to
    // become one.
    drvx_point *out = xs + countAt;
    quickResult result = quickDone;
    // The entries whose segment kPrefetchAhead places on is asked for:
    // from fetchFrom (those not known) up to fetchTo.
    const size_t fetchTo = n > kPrefetchAhead ? n - kPrefetchAhead : 0;
    const size_t fetchFrom = have > kPrefetchAhead ? have - kPrefetchAhead : 0;
    for (; k < end; ++k) {
        const drvx_point *a = nullptr;
        double pa, pb;
        if constexpr (Known) {
            pa = known[k].pa;
            pb = known[k].pb;
            if (k >= fetchFrom && k < fetchTo) pl.fetch(cand[k + kPrefetchAhead]);
        } else {
            if (k < fetchTo) pl.fetch(cand[k + kPrefetchAhead]);
            a = pl.at(cand[k]);
            pa = nx * a[0].x + ny * a[0].y;
            pb = nx * a[1].x + ny * a[1].y;
            if constexpr (Keep) {
                known[k] = {pa, pb};
                knownSettled[k] = -1;
            }
        }
        const double sa = pa - c0, sb = pb - c0;
        if ((sa > kCandidateMargin && sb > kCandidateMargin) || (sa < -kCandidateMargin && sb < -kCandidateMargin))
            continue;
        const double da = std::fabs(sa), db = std::fabs(sb);
        // Whether the segment is settled, asked once per list entry: a
        // segment read just now (its points at hand) is asked at once; one
        // known before may have been asked already.
        auto isSettled = [&]() {
            if constexpr (!Known) {
                const bool settled = cut_.settled(a, a + 1);
                if constexpr (Keep) knownSettled[k] = settled ? 1 : 0;
                return settled;
            } else {
                int8_t &s = knownSettled[k];
                if (s < 0) {
                    a = pl.at(cand[k]);
                    s = cut_.settled(a, a + 1) ? 1 : 0;
                }
                return s > 0;
            }
        };
        // An end within kNearEnd: tested here as the full collection tests
        // it, in the same order (it need not be settled), unless both ends
        // lie too far for its crossing to come near either as a rule: such a
        // segment that does not lie along the line waits like those of the
        // segments farther off.
        bool now = false;
        if (da < kNearEnd || db < kNearEnd) {
            now = da < kNearVertex || db < kNearVertex || !isSettled();
        } else if (!isSettled()) {
            result = quickUnsure;
            break;
        }
        if (now) {
            if (Known) a = pl.at(cand[k]);
            const cutResult r = cutNow(a, out);
            if (r == cutMissed) continue;
            if (r != cutKept) {
                result = r == cutMoves ? quickMoved : quickUnsure;
                break;
            }
        } else {
            const uint32_t at = uint32_t(k);
            out->flags = kWaiting;
            std::memcpy(&out->x, &at, sizeof at);
        }
        ++out;
    }
    kAt = k;
    countAt = size_t(out - xs);
    return result;
}

}  // namespace hatchScan
