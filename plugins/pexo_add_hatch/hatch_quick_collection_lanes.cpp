// The lane forms of the quick collection (hatch_quick_collection.cpp),
// four list entries a step: knownQuads() and unknownQuads() for walkFrom()
// over the entries known from an earlier walk and over new ones, and
// takeWaitingQuads() for takeWaiting() on a vertical or a level line. Each
// lane does the plain walk's comparisons on the same differences, none of
// them fused; an entry the lanes cannot decide goes back to the plain
// walk. HatchCore.QuickCollectionFindsWhatTheFullCollectionFinds holds the
// lines to those of the full collection, to the last bit, on lines over
// many rings (many_fine_rings, where these walks run) and on slopes so
// steep or so flat that their crossings come out far off the exact ones.
#include "hatch_scan_worker.h"

#ifdef HATCH_QUAD_LANES

namespace hatchScan {

inline __attribute__((target("avx"), always_inline)) __m256d scanWorker::outsideRounded(__m256d r, __m256d lo,
                                                                                        __m256d hi, __m256d between) {
    auto grid = [&](__m256d v) __attribute__((target("avx"), always_inline)) {
        // 0.5 with v's sign: -0.5 for a negative zero too, whose units
        // are a zero all the same.
        const __m256d half = _mm256_or_pd(_mm256_set1_pd(0.5), _mm256_and_pd(v, _mm256_set1_pd(-0.0)));
        return _mm256_round_pd(_mm256_add_pd(_mm256_mul_pd(v, _mm256_set1_pd(10000.0)), half),
                               _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    };
    const __m256d nearer = _mm256_max_pd(_mm256_min_pd(r, hi), lo);
    return _mm256_andnot_pd(between, _mm256_cmp_pd(grid(r), grid(nearer), _CMP_NEQ_OQ));
}

template <scanWorker::waitingLine Line>
__attribute__((target("avx"), noinline)) scanWorker::quickResult scanWorker::takeWaitingQuads(const uint32_t *cand,
                                                                                              const drvx_point *e,
                                                                                              drvx_point *&w,
                                                                                              double lineY) const {
#define HATCH_AVX __attribute__((target("avx"), always_inline))
    static_assert(Line == waitingOnVertical || Line == waitingOnLevel, "a vertical or a level line");
    static_assert(sizeof(drvx_point) == 4 * sizeof(double) && offsetof(drvx_point, flags) == 3 * sizeof(double),
                  "a point fills four lanes, its flags the low half of the last");
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
    const __m256d plain = _mm256_set1_pd(lineCut::kPlain), apartBound = _mm256_set1_pd(lineCut::kPlainApart);
    const __m256d minusPlain = _mm256_set1_pd(-lineCut::kPlain);
    const __m256d infinite = _mm256_set1_pd(HUGE_VAL), zero = _mm256_setzero_pd();
    const __m256d lineAt = _mm256_set1_pd(Line == waitingOnVertical ? cut_.lineX() : cut_.intercept());
    const __m256d lineFlags = _mm256_castsi256_pd(_mm256_set1_epi64x(int64_t(cut_.keptFlags())));
    const __m256d levelY = _mm256_set1_pd(lineY), levelSlack = _mm256_set1_pd(kLevelSlack);
    const drvx_point *const one = single_;
    const drvx_point *i = w;
    drvx_point *to = w;
    alignas(32) drvx_point found[4];
    for (;;) {
        // The next four waiting places (in the lanes of entries 0, 2, 1
        // and 3, as the loads pair them).
        // Mostly the next four places.
        const drvx_point *waiting[4];
        const bool next = e - i >= 4 && (i[0].flags & i[1].flags & i[2].flags & i[3].flags & kWaiting);
        const drvx_point *stop = i + 4;
        uint32_t at[4];
        if (next) {
            for (int g = 0; g < 4; ++g) std::memcpy(&at[g], &i[g].x, sizeof at[g]);
        } else {
            int got = 0;
            for (stop = i; stop != e && got < 4; ++stop)
                if (stop->flags & kWaiting) waiting[got++] = stop;
            if (got < 4) break;
            for (int g = 0; g < 4; ++g) std::memcpy(&at[g], &waiting[g]->x, sizeof at[g]);
        }
        auto segmentOf = [&](uint32_t place) HATCH_AVX {
            return one ? atPlace(one, cand[place]) : sh_.src.start(cand[place]);
        };
        const drvx_point *seg[4];
        for (int g = 0; g < 4; ++g) seg[g] = segmentOf(at[g]);
        const __m256d s01 = _mm256_loadu2_m128d(&seg[1][0].x, &seg[0][0].x);
        const __m256d s23 = _mm256_loadu2_m128d(&seg[3][0].x, &seg[2][0].x);
        const __m256d e01 = _mm256_loadu2_m128d(&seg[1][1].x, &seg[0][1].x);
        const __m256d e23 = _mm256_loadu2_m128d(&seg[3][1].x, &seg[2][1].x);
        const __m256d x1 = _mm256_unpacklo_pd(s01, s23), y1 = _mm256_unpackhi_pd(s01, s23);
        const __m256d x2 = _mm256_unpacklo_pd(e01, e23), y2 = _mm256_unpackhi_pd(e01, e23);
        // The segment's slope and intercept, and the crossing.
        const __m256d ka = _mm256_div_pd(_mm256_sub_pd(y2, y1), _mm256_sub_pd(x2, x1));
        const __m256d ia = _mm256_sub_pd(y1, _mm256_mul_pd(ka, x1));
        __m256d x, y, usable = _mm256_cmp_pd(x2, x1, _CMP_NEQ_UQ);  // a slanted segment
        if (Line == waitingOnVertical) {
            x = lineAt;
            y = _mm256_add_pd(_mm256_mul_pd(ka, x), ia);
        } else {
            const __m256d slope = _mm256_and_pd(ka, magnitude);
            usable = _mm256_and_pd(usable, _mm256_and_pd(_mm256_cmp_pd(slope, plain, _CMP_LT_OQ),
                                                         _mm256_cmp_pd(slope, apartBound, _CMP_GT_OQ)));
            x = _mm256_div_pd(_mm256_sub_pd(lineAt, ia), ka);
            y = _mm256_add_pd(_mm256_mul_pd(ka, x), ia);
        }
        // lineCut's place() of kWithinSmall, x and y each as there. The
        // ends below the bound from the segment's own least and greatest
        // coordinates: a NaN end, which these may pass over, already
        // makes the slope and so the crossing NaN, not small.
        const __m256d leastX = _mm256_min_pd(x1, x2), mostX = _mm256_max_pd(x2, x1);
        const __m256d leastY = _mm256_min_pd(y1, y2), mostY = _mm256_max_pd(y2, y1);
        const __m256d ends =
            _mm256_and_pd(_mm256_cmp_pd(_mm256_max_pd(mostX, mostY), plain, _CMP_LT_OQ),
                          _mm256_cmp_pd(_mm256_min_pd(leastX, leastY), minusPlain, _CMP_GT_OQ));
        const __m256d betweenX =
            _mm256_and_pd(_mm256_cmp_pd(x, leastX, _CMP_GE_OQ), _mm256_cmp_pd(x, mostX, _CMP_LE_OQ));
        const __m256d betweenY =
            _mm256_and_pd(_mm256_cmp_pd(y, leastY, _CMP_GE_OQ), _mm256_cmp_pd(y, mostY, _CMP_LE_OQ));
        // Within the segment (kWithinSmall), or off it with x and y
        // below the bound too (kSmallOnly): then outside where x or y
        // rounds outside the segment's own, as outsideRounded() tells.
        const __m256d within = _mm256_and_pd(betweenX, betweenY);
        const __m256d small = _mm256_and_pd(_mm256_cmp_pd(_mm256_and_pd(x, magnitude), plain, _CMP_LT_OQ),
                                            _mm256_cmp_pd(_mm256_and_pd(y, magnitude), plain, _CMP_LT_OQ));
        usable = _mm256_and_pd(usable, _mm256_and_pd(ends, small));
        __m256d outside = zero;
        if (_mm256_movemask_pd(_mm256_andnot_pd(within, usable)))
            outside = _mm256_or_pd(outsideRounded(x, leastX, mostX, betweenX),
                                   outsideRounded(y, leastY, mostY, betweenY));
        // The ends' heights and flags.
        const __m256d zf01 = _mm256_loadu2_m128d(&seg[1][0].z, &seg[0][0].z);
        const __m256d zf23 = _mm256_loadu2_m128d(&seg[3][0].z, &seg[2][0].z);
        const __m256d zg01 = _mm256_loadu2_m128d(&seg[1][1].z, &seg[0][1].z);
        const __m256d zg23 = _mm256_loadu2_m128d(&seg[3][1].z, &seg[2][1].z);
        const __m256d z1 = _mm256_unpacklo_pd(zf01, zf23), z2 = _mm256_unpacklo_pd(zg01, zg23);
        const __m256d flags = _mm256_and_pd(
            _mm256_and_pd(_mm256_unpackhi_pd(zf01, zf23), _mm256_unpackhi_pd(zg01, zg23)), lineFlags);
        // A crossing on the segment needs its ends at one finite height.
        usable = _mm256_and_pd(
            usable, _mm256_or_pd(outside, _mm256_and_pd(_mm256_cmp_pd(z2, z1, _CMP_EQ_OQ),
                                                        _mm256_cmp_pd(_mm256_and_pd(z1, magnitude), infinite,
                                                                      _CMP_LT_OQ))));
        const __m256d z = _mm256_add_pd(z1, zero);
        // On a level line, cutBy() keeps a crossing within its slack of
        // the line's y at once (most); one farther off (rare) is left to
        // cutBy() itself, which may find it near an end.
        if (Line == waitingOnLevel)
            usable = _mm256_and_pd(
                usable, _mm256_or_pd(outside, _mm256_cmp_pd(_mm256_and_pd(_mm256_sub_pd(y, levelY), magnitude),
                                                            levelSlack, _CMP_LT_OQ)));
        const unsigned plainLanes = unsigned(_mm256_movemask_pd(usable));
        const unsigned missed = unsigned(_mm256_movemask_pd(outside));
        // The four crossings as points: x, y, z and the flags of each.
        const __m256d xyLow = _mm256_unpacklo_pd(x, y), xyHigh = _mm256_unpackhi_pd(x, y);
        const __m256d zfLow = _mm256_unpacklo_pd(z, flags), zfHigh = _mm256_unpackhi_pd(z, flags);
        const __m256d p0 = _mm256_permute2f128_pd(xyLow, zfLow, 0x20);
        const __m256d p1 = _mm256_permute2f128_pd(xyLow, zfLow, 0x31);
        const __m256d p2 = _mm256_permute2f128_pd(xyHigh, zfHigh, 0x20);
        const __m256d p3 = _mm256_permute2f128_pd(xyHigh, zfHigh, 0x31);
        // Four places in a row, all plain (most): the crossings kept
        // written in order over the places just read, each one after
        // the other's place where that is kept.
        if (next && plainLanes == 15) {
            if (!missed) {
                _mm256_storeu_pd(&to[0].x, p0);
                _mm256_storeu_pd(&to[1].x, p1);
                _mm256_storeu_pd(&to[2].x, p2);
                _mm256_storeu_pd(&to[3].x, p3);
                to += 4;
                i = stop;
                continue;
            }
            _mm256_storeu_pd(&to->x, p0);
            to += !(missed & 1);
            _mm256_storeu_pd(&to->x, p1);
            to += !(missed & 4);
            _mm256_storeu_pd(&to->x, p2);
            to += !(missed & 2);
            _mm256_storeu_pd(&to->x, p3);
            to += !(missed & 8);
            i = stop;
            continue;
        }
        _mm256_store_pd(&found[0].x, p0);
        _mm256_store_pd(&found[1].x, p1);
        _mm256_store_pd(&found[2].x, p2);
        _mm256_store_pd(&found[3].x, p3);
        if (next)
            for (int g = 0; g < 4; ++g) waiting[g] = i + g;
        // The places up to the fourth waiting one closed up in order;
        // waiting place g's lane is bit (g & 1) * 2 + (g >> 1).
        for (int g = 0; g < 4; ++g, ++i) {
            for (; i != waiting[g]; ++i) {
                if (to != i) *to = *i;
                ++to;
            }
            const unsigned bit = 1u << ((g & 1) * 2 + (g >> 1));
            if (plainLanes & bit) {
                if (missed & bit) continue;
                *to++ = found[g];
            } else {
                // The segment again from its waiting place, not yet
                // written over (to has not passed it), so that the four
                // need not be kept through the lanes.
                uint32_t place;
                std::memcpy(&place, &waiting[g]->x, sizeof place);
                const cutResult r = cutBy<Line>(cut_, segmentOf(place), to, lineY);
                if (r != cutMissed) {
                    if (r != cutKept) {
                        w = to;
                        return r == cutMoves ? quickMoved : quickUnsure;
                    }
                    ++to;
                }
            }
        }
        i = stop;
    }
    // The last few one by one.
    w = to;
    return takeWaiting<Line>(cand, i, e, w, lineY);
#undef HATCH_AVX
}

// quickCollect() asks for both.
template scanWorker::quickResult scanWorker::takeWaitingQuads<scanWorker::waitingOnVertical>(const uint32_t *,
                                                                                            const drvx_point *,
                                                                                            drvx_point *&, double) const;
template scanWorker::quickResult scanWorker::takeWaitingQuads<scanWorker::waitingOnLevel>(const uint32_t *,
                                                                                         const drvx_point *,
                                                                                         drvx_point *&, double) const;

inline __attribute__((target("avx"), always_inline)) drvx_point *scanWorker::putWaiting(drvx_point *out, size_t k,
                                                                                        unsigned far) {
    if (!far) {
        for (unsigned e = 0; e < 4; ++e) {
            const uint32_t place = uint32_t(k + e);
            out[e].flags = kWaiting;
            std::memcpy(&out[e].x, &place, sizeof place);
        }
        return out + 4;
    }
    // The kept entries' places packed to the front, four written.
    const __m128i places = _mm_add_epi32(_mm_set1_epi32(int(uint32_t(k))),
                                         _mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(kWaitingBytes.order[far]))));
    const uint32_t place[4] = {uint32_t(_mm_cvtsi128_si32(places)), uint32_t(_mm_extract_epi32(places, 1)),
                               uint32_t(_mm_extract_epi32(places, 2)), uint32_t(_mm_extract_epi32(places, 3))};
    for (unsigned e = 0; e < 4; ++e) {
        out[e].flags = kWaiting;
        std::memcpy(&out[e].x, &place[e], sizeof place[e]);
    }
    return reinterpret_cast<drvx_point *>(reinterpret_cast<char *>(out) + kWaitingBytes.keptBytes[far]);
}

template <bool Vertical, bool Level>
__attribute__((target("avx"), noinline)) size_t scanWorker::unknownQuads(const unknownInput &in, size_t k, size_t end,
                                                                         size_t &count, quickResult &result) const {
    const __m256d normal = _mm256_setr_pd(in.nx, in.ny, in.nx, in.ny), at = _mm256_set1_pd(in.c0);
    const __m256d margin = _mm256_set1_pd(kCandidateMargin), below = _mm256_set1_pd(-kCandidateMargin);
    const __m256d nearVertex = _mm256_set1_pd(kNearVertex);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX)), zero = _mm256_setzero_pd();
    const __m256d slope = _mm256_set1_pd(in.slope), rise = _mm256_set1_pd(2e-4);
    const drvx_point *const one = in.one;
    const uint32_t *const cand = in.cand;
    drvx_point *out = in.xs + count;
    const size_t last = end - 3;
    do {
        const uint32_t *const ck = cand + k;
        for (size_t e = 0; e < 4; ++e) fetchSegment(one, ck[kPrefetchAhead + e]);
        const drvx_point *a0 = atPlace(one, ck[0]), *a1 = atPlace(one, ck[1]), *a2 = atPlace(one, ck[2]),
                         *a3 = atPlace(one, ck[3]);
        const __m256d s01 = _mm256_loadu2_m128d(&a1[0].x, &a0[0].x), e01 = _mm256_loadu2_m128d(&a1[1].x, &a0[1].x);
        const __m256d s23 = _mm256_loadu2_m128d(&a3[0].x, &a2[0].x), e23 = _mm256_loadu2_m128d(&a3[1].x, &a2[1].x);
        // (pa, pb, pa', pb') of entries k, k + 1 and of k + 2, k + 3,
        // each as nx * x + ny * y.
        const __m256d p01 = _mm256_hadd_pd(_mm256_mul_pd(s01, normal), _mm256_mul_pd(e01, normal));
        const __m256d p23 = _mm256_hadd_pd(_mm256_mul_pd(s23, normal), _mm256_mul_pd(e23, normal));
        // The sides in the interleaved order (entries 0, 2, 1, 3).
        const __m256d d01 = _mm256_sub_pd(p01, at), d23 = _mm256_sub_pd(p23, at);
        const __m256d sa = _mm256_unpacklo_pd(d01, d23), sb = _mm256_unpackhi_pd(d01, d23);
        const unsigned far = unsigned(_mm256_movemask_pd(
            _mm256_or_pd(_mm256_and_pd(_mm256_cmp_pd(sa, margin, _CMP_GT_OQ), _mm256_cmp_pd(sb, margin, _CMP_GT_OQ)),
                         _mm256_and_pd(_mm256_cmp_pd(sa, below, _CMP_LT_OQ), _mm256_cmp_pd(sb, below, _CMP_LT_OQ)))));
        // An end within kNearVertex: walkFrom() tests the crossing at
        // once (an entry with both ends farther, settled, waits there
        // whether or not an end lies within kNearEnd).
        const unsigned near = unsigned(_mm256_movemask_pd(
            _mm256_or_pd(_mm256_cmp_pd(_mm256_and_pd(sa, magnitude), nearVertex, _CMP_LT_OQ),
                         _mm256_cmp_pd(_mm256_and_pd(sb, magnitude), nearVertex, _CMP_LT_OQ))));
        // lineCut::settled() in lanes, as the certifying walk asks it
        // (its test of equal x left out: such an entry at most goes to
        // walkFrom(), which asks settled() itself).
        const __m256d g01 = _mm256_sub_pd(e01, s01), g23 = _mm256_sub_pd(e23, s23);
        const __m256d dx = _mm256_unpacklo_pd(g01, g23);
        unsigned steady;
        if (Vertical) {
            steady = unsigned(_mm256_movemask_pd(_mm256_cmp_pd(dx, zero, _CMP_NEQ_OQ)));
        } else {
            const __m256d dy = _mm256_unpackhi_pd(g01, g23);
            const __m256d off =
                _mm256_and_pd(Level ? dy : _mm256_sub_pd(dy, _mm256_mul_pd(slope, dx)), magnitude);
            steady = unsigned(_mm256_movemask_pd(
                _mm256_cmp_pd(off, _mm256_mul_pd(rise, _mm256_and_pd(dx, magnitude)), _CMP_GE_OQ)));
        }
        if ((far | near | steady) != 15) break;
        _mm256_storeu_pd(&in.known[k].pa, p01);
        _mm256_storeu_pd(&in.known[k + 2].pa, p23);
        // Settledness is not asked where the crossing is tested at once.
        std::memcpy(in.settled + k, &kSettledBytes.of[far | near], 4);
        if (const unsigned test = near & ~far) {
            // Entry by entry, in list order.
            const drvx_point *const seg[4] = {a0, a1, a2, a3};
            for (unsigned e = 0; e < 4; ++e) {
                const unsigned b = 1u << ((e & 1) * 2 + (e >> 1));
                if (far & b) continue;
                if (test & b) {
                    const cutResult r = cutNow(seg[e], out);
                    if (r == cutMissed) continue;
                    if (r != cutKept) {
                        result = r == cutMoves ? quickMoved : quickUnsure;
                        count = size_t(out - in.xs);
                        return k + e;
                    }
                } else {
                    const uint32_t place = uint32_t(k + e);
                    out->flags = kWaiting;
                    std::memcpy(&out->x, &place, sizeof place);
                }
                ++out;
            }
            continue;
        }
        out = putWaiting(out, k, far);
    } while ((k += 4) < last);
    count = size_t(out - in.xs);
    return k;
}

// walkUnknown() asks for each kind of line.
template size_t scanWorker::unknownQuads<true, false>(const unknownInput &, size_t, size_t, size_t &,
                                                      quickResult &) const;
template size_t scanWorker::unknownQuads<false, true>(const unknownInput &, size_t, size_t, size_t &,
                                                      quickResult &) const;
template size_t scanWorker::unknownQuads<false, false>(const unknownInput &, size_t, size_t, size_t &,
                                                       quickResult &) const;

__attribute__((target("avx"), noinline)) size_t scanWorker::knownQuads(const projection *known, const int8_t *settled,
                                                                       size_t k, size_t end, double c0, drvx_point *xs,
                                                                       size_t &count) {
    static_assert(sizeof(projection) == 2 * sizeof(double), "two entries' projections fill four lanes");
    const __m256d at = _mm256_set1_pd(c0), margin = _mm256_set1_pd(kCandidateMargin);
    const __m256d below = _mm256_set1_pd(-kCandidateMargin), nearEnd = _mm256_set1_pd(kNearEnd);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
    drvx_point *out = xs + count;
    const size_t last = end - 3;
    do {
        // The sides of entries k, k + 2, k + 1 and k + 3 (interleaved
        // bits, as the certifying walk's).
        const __m256d s01 = _mm256_sub_pd(_mm256_loadu_pd(&known[k].pa), at);
        const __m256d s23 = _mm256_sub_pd(_mm256_loadu_pd(&known[k + 2].pa), at);
        const __m256d sa = _mm256_unpacklo_pd(s01, s23), sb = _mm256_unpackhi_pd(s01, s23);
        const __m256d farLanes =
            _mm256_or_pd(_mm256_and_pd(_mm256_cmp_pd(sa, margin, _CMP_GT_OQ), _mm256_cmp_pd(sb, margin, _CMP_GT_OQ)),
                         _mm256_and_pd(_mm256_cmp_pd(sa, below, _CMP_LT_OQ), _mm256_cmp_pd(sb, below, _CMP_LT_OQ)));
        const __m256d nearLanes =
            _mm256_or_pd(_mm256_cmp_pd(_mm256_and_pd(sa, magnitude), nearEnd, _CMP_LT_OQ),
                         _mm256_cmp_pd(_mm256_and_pd(sb, magnitude), nearEnd, _CMP_LT_OQ));
        // An end near and not passed over (the sign bits of the near
        // lanes and not the far).
        if (!_mm256_testc_pd(farLanes, nearLanes)) break;
        const unsigned far = unsigned(_mm256_movemask_pd(farLanes));
        // Every entry not passed over known settled (1, byte e of
        // entry e), else walkFrom() asks or stops.
        uint32_t known4;
        std::memcpy(&known4, settled + k, sizeof known4);
        if ((known4 ^ 0x01010101u) & kWaitingBytes.of[far]) break;
        out = putWaiting(out, k, far);
    } while ((k += 4) < last);
    count = size_t(out - xs);
    return k;
}

}  // namespace hatchScan

#endif
