// The lane forms of the crossing walks of hatch_crossings.cpp, four list
// entries a step: certifyQuads() for the certifying walk of
// movesToHalfOpen(), halfOpenQuads() for the walk of collectHalfOpen().
// Every lane does the plain walk's operations in its order, none of them
// fused, so the same numbers; an entry the lanes cannot settle goes back
// to the plain walk. HatchCore.QuickCollectionFindsWhatTheFullCollectionFinds
// holds lines that take the certifying walk and the half-open rule
// (flat_tip_among_spikes, dense_circle, snapped_nested_circles) to the
// full collection, which moves them one place at a time; the half-open
// walk itself runs in lanes in both, and its crossings are held to the
// recorded hatches of pexo_add_hatch_results_tests.
#include "hatch_scan_worker.h"

#ifdef HATCH_QUAD_LANES

namespace hatchScan {

template <bool Vertical, bool Level>
__attribute__((target("avx"), noinline)) bool scanWorker::certifyQuads(const certifyInput &in, size_t &kAt,
                                                                       uint32_t &openAt) {
#define HATCH_AVX __attribute__((target("avx"), always_inline))
    const uint32_t *const cand = in.cand;
    const size_t n = in.n;
    const drvx_point *const one = in.one;
    projection *const known = in.known;
    int8_t *const settled = in.settled;
    constexpr bool vertical = Vertical;
    const lineCut *const *const cuts = in.cuts;
    // The places, the first four in lanes.
    static_assert(kMaxRestarts + 1 == 5, "five places: four in lanes and one more");
    const __m256d places = _mm256_loadu_pd(in.at);
    const double lastPlace = in.at[4];
    // The bounds of every step kept in memory, each read as an operand
    // where used: held in registers they were all saved and restored
    // around the steps with entries to test.
    enum { kAbove, kBelow, kMiddle, kHalfBand, kSlope, kLow, kHigh, kHeld };
    __m256d held[kHeld];
    const __m256d normal = _mm256_setr_pd(in.nx, in.ny, in.nx, in.ny);
    held[kAbove] = _mm256_set1_pd(in.above);
    held[kBelow] = _mm256_set1_pd(in.below);
    const __m256d &above = held[kAbove], &below = held[kBelow];
    // The band from nearLo to nearHi as its middle and half its width,
    // widened by more than the rounding of both and of an end's
    // distance from the middle: it only picks the entries whose reach
    // is then tested exactly, so it may take a few more, never fewer.
    const double bandMiddle = in.nearLo + (in.nearHi - in.nearLo) / 2;
    held[kMiddle] = _mm256_set1_pd(bandMiddle);
    held[kHalfBand] = _mm256_set1_pd((in.nearHi - in.nearLo) / 2 * (1 + 1e-9) + 1e-12 +
                                     1e-15 * (std::fabs(bandMiddle) + std::fabs(in.nearLo) + std::fabs(in.nearHi)));
    const __m256d &middle = held[kMiddle], &halfBand = held[kHalfBand];
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX)), zero = _mm256_setzero_pd();
    held[kSlope] = _mm256_set1_pd(vertical ? 0.0 : in.cuts[0]->slope());
    const __m256d &slope = held[kSlope], rise = _mm256_set1_pd(2e-4);
    // lineCut::settled() of the four segments with ends apart by d
    // (two a vector, x and y in lanes 0, 1 and 2, 3), in interleaved
    // bits: the x of all four in one vector and the y in another. Its
    // test of equal x is left out: where the x are equal (and finite)
    // the slanted test holds as well, and where it does not the entry
    // only goes to the walk one by one, which asks settled() itself.
    auto settledOf = [&](__m256d d01, __m256d d23) HATCH_AVX {
        const __m256d dx = _mm256_unpacklo_pd(d01, d23);
        // |dx| > 0 as dx != 0 (neither holds for not a number).
        if (vertical) return unsigned(_mm256_movemask_pd(_mm256_cmp_pd(dx, zero, _CMP_NEQ_OQ)));
        const __m256d adx = _mm256_and_pd(dx, magnitude);
        const __m256d dy = _mm256_unpackhi_pd(d01, d23);
        // On a level line the slope's product is a zero, which leaves
        // dy as it is: a list holds no segment with an end that is not
        // finite (its projection would not be finite either), and its
        // margin, which grows with the largest coordinate, keeps lists
        // to coordinates far too small for a difference to overflow.
        const __m256d off = _mm256_and_pd(Level ? dy : _mm256_sub_pd(dy, _mm256_mul_pd(slope, dx)), magnitude);
        return unsigned(_mm256_movemask_pd(_mm256_cmp_pd(off, _mm256_mul_pd(rise, adx), _CMP_GE_OQ)));
    };
    // The interleaved bits of the entries (their first ends in lanes
    // pa, the second in pb, in the interleaved order) lying wholly
    // above or wholly below the bounds: the lesser end above or the
    // greater below, as both are. The ends' projections are numbers
    // (sums of the products of finite coordinates, at worst infinite),
    // which the least and greatest take as the comparisons do.
    auto farOf = [&](__m256d pa, __m256d pb) HATCH_AVX {
        return unsigned(_mm256_movemask_pd(_mm256_or_pd(_mm256_cmp_pd(_mm256_min_pd(pa, pb), above, _CMP_GT_OQ),
                                                        _mm256_cmp_pd(_mm256_max_pd(pa, pb), below, _CMP_LT_OQ))));
    };
    // Whether an end of each entry (the ends in lanes pa and pb) lies in
    // the band: the nearer of them to its middle.
    auto inBand = [&](__m256d pa, __m256d pb) HATCH_AVX {
        const __m256d fromA = _mm256_and_pd(_mm256_sub_pd(pa, middle), magnitude);
        const __m256d fromB = _mm256_and_pd(_mm256_sub_pd(pb, middle), magnitude);
        return unsigned(_mm256_movemask_pd(_mm256_cmp_pd(_mm256_min_pd(fromA, fromB), halfBand, _CMP_LT_OQ)));
    };
    // certifyNear()'s reach r of two entries (each in the lanes of its
    // ends) with their projections p and the differences d of their
    // ends, and whether an end lies within r of the places (bits 2 e
    // and 2 e + 1).
    held[kLow] = _mm256_set1_pd(in.lo);
    held[kHigh] = _mm256_set1_pd(in.hi);
    const __m256d &low = held[kLow], &high = held[kHigh];
    const __m256d reachOfRise = _mm256_set1_pd(kReach);
    auto reach = [&](__m256d p, __m256d d) HATCH_AVX {
        const __m256d square = _mm256_mul_pd(d, d);
        const __m256d spread = _mm256_and_pd(_mm256_sub_pd(_mm256_permute_pd(p, 5), p), magnitude);
        return _mm256_div_pd(_mm256_mul_pd(reachOfRise, spread), _mm256_sqrt_pd(_mm256_hadd_pd(square, square)));
    };
    auto within = [&](__m256d p, __m256d r) HATCH_AVX {
        return unsigned(_mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(p, _mm256_sub_pd(low, r), _CMP_GT_OQ),
                                                         _mm256_cmp_pd(p, _mm256_add_pd(high, r), _CMP_LT_OQ))));
    };
    // The settledness bytes and bits in the frame, read from where the
    // frame's own values are: from the table, its place took an
    // instruction a step (the register that held it being needed
    // elsewhere).
    uint32_t settledBytesOf[16];
    std::memcpy(settledBytesOf, kSettledBytes.of, sizeof settledBytesOf);
    uint8_t spreadOf[16];
    std::memcpy(spreadOf, kSettledBytes.spread, sizeof spreadOf);
    uint32_t open = openAt;
    // The step's entries, projections and settledness as pointers
    // stepped along: a place from k took a shift per step, and k with
    // the lists' starts took registers saved around the tested entries.
    // The steps end where fewer than four entries are left (tested as
    // equality: a count left per step took a copy and a subtraction).
    const uint32_t *ck = cand + kAt, *const end = open && n > kAt ? ck + (n - kAt) / 4 * 4 : ck;
    projection *kn = known + kAt;
    int8_t *sk = settled + kAt;
    for (; ck != end; ck += 4, kn += 4, sk += 4) {
        asm("" : "+m"(held));
        // A line list (the only kind walked here) is followed by more
        // ids, read past its end without a test.
        static_assert(kPrefetchAhead + 4 <= lineLists::kTail, "the entries asked for ahead are readable");
        for (size_t e = 0; e < 4; ++e) fetchSegment(one, ck[kPrefetchAhead + e]);
        const drvx_point *a0 = atPlace(one, ck[0]), *a1 = atPlace(one, ck[1]), *a2 = atPlace(one, ck[2]),
                         *a3 = atPlace(one, ck[3]);
        // The first and the second ends of entries k, k + 1 and of
        // k + 2, k + 3; their products summed pairwise give (pa, pb,
        // pa', pb'), each as nx * x + ny * y.
        const __m256d s01 = _mm256_loadu2_m128d(&a1[0].x, &a0[0].x), e01 = _mm256_loadu2_m128d(&a1[1].x, &a0[1].x);
        const __m256d s23 = _mm256_loadu2_m128d(&a3[0].x, &a2[0].x), e23 = _mm256_loadu2_m128d(&a3[1].x, &a2[1].x);
        const __m256d d01 = _mm256_sub_pd(e01, s01), d23 = _mm256_sub_pd(e23, s23);
        const __m256d p01 = _mm256_hadd_pd(_mm256_mul_pd(s01, normal), _mm256_mul_pd(e01, normal));
        const __m256d p23 = _mm256_hadd_pd(_mm256_mul_pd(s23, normal), _mm256_mul_pd(e23, normal));
        // The first ends of the four in the interleaved order, and the second.
        const __m256d pa = _mm256_shuffle_pd(p01, p23, 0), pb = _mm256_shuffle_pd(p01, p23, 15);
        const unsigned far = farOf(pa, pb);
        const unsigned steady = settledOf(d01, d23);
        if (~(far | steady) & 15) break;
        _mm256_storeu_pd(&kn[0].pa, p01);
        _mm256_storeu_pd(&kn[2].pa, p23);
        std::memcpy(sk, &settledBytesOf[far], 4);
        const unsigned band = inBand(pa, pb);
        if (!(band & ~far)) continue;
        const unsigned near = spreadOf[band & ~far];
        const __m256d r01 = reach(p01, d01), r23 = reach(p23, d23);
        const unsigned in01 = within(p01, r01) | within(p23, r23) << 4;
        unsigned tested = (in01 | in01 >> 1) & near;
        if (!tested) continue;
        double r[8];
        _mm256_storeu_pd(r, r01);
        _mm256_storeu_pd(r + 4, r23);
        for (; tested; tested &= tested - 1) {
            const unsigned b = unsigned(__builtin_ctz(tested));
            const size_t e = b / 2;
            // certifyNear()'s places where an end lies within the
            // reach, the first four in lanes.
            const double pa = kn[e].pa, pb = kn[e].pb, re = r[b];
            const __m256d reachOf = _mm256_set1_pd(re);
            const unsigned lanesNear = unsigned(_mm256_movemask_pd(
                _mm256_or_pd(_mm256_cmp_pd(_mm256_and_pd(_mm256_sub_pd(_mm256_set1_pd(pa), places), magnitude),
                                           reachOf, _CMP_LT_OQ),
                             _mm256_cmp_pd(_mm256_and_pd(_mm256_sub_pd(_mm256_set1_pd(pb), places), magnitude),
                                           reachOf, _CMP_LT_OQ))));
            const unsigned lastNear = std::fabs(pa - lastPlace) < re || std::fabs(pb - lastPlace) < re;
            if (!cutPlaces<Level>(atPlace(one, ck[e]), (lanesNear | lastNear << 4) & open, cuts, open)) {
                kAt = size_t(ck - in.cand) + e + 1;
                return false;
            }
            if (!open) {
                kAt = size_t(ck - in.cand) + e + 1;
                openAt = 0;
                return true;
            }
        }
    }
    kAt = size_t(ck - in.cand);
    openAt = open;
    return true;
#undef HATCH_AVX
}

template bool scanWorker::certifyQuads<true, false>(const certifyInput &, size_t &, uint32_t &);
template bool scanWorker::certifyQuads<false, true>(const certifyInput &, size_t &, uint32_t &);
template bool scanWorker::certifyQuads<false, false>(const certifyInput &, size_t &, uint32_t &);

template <bool One>
__attribute__((target("avx"), noinline)) size_t scanWorker::halfOpenQuads(const projection *known, size_t have,
                                                                          const uint32_t *cand, size_t n, places pl,
                                                                          double nx, double ny, double c0,
                                                                          uint32_t propagate, drvx_point *xs,
                                                                          size_t count) {
    static_assert(sizeof(drvx_point) == 4 * sizeof(double) && sizeof(projection) == 2 * sizeof(double),
                  "a point fills four lanes, two entries' projections four");
    const __m256d zero = _mm256_setzero_pd(), at = _mm256_set1_pd(c0);
    // The line's flags in the low half of the last lane, where a point
    // holds its flags (the half behind them cleared).
    const __m256d flagsOf = _mm256_castsi256_pd(_mm256_setr_epi32(0, 0, 0, 0, 0, 0, int32_t(propagate), 0));
    // The next crossing's place as a pointer: a count took a copy and a
    // shift per crossing to become one.
    drvx_point *out = xs + count;
    // Lambdas take no target of their own from the function's.
#define HATCH_AVX __attribute__((target("avx"), always_inline))
    auto seg = [&](uint32_t id) HATCH_AVX {
        return One ? atPlace(pl.one, id) : segmentStart(pl.a, pl.countA, pl.b, id);
    };
    auto fetch = [&](uint32_t id) HATCH_AVX {
        if (One) {
            fetchSegment(pl.one, id);
        } else {
            const drvx_point *q = seg(id);
            __builtin_prefetch(q);
            __builtin_prefetch(q + 1);
        }
    };
    // The crossing of the segment from a at t (sa / (sa - sb), worked
    // out in lanes for all the entries of a step at once), its flags
    // those of both ends and the line, and'ed in their lane.
    auto put = [&](const drvx_point *a, const double *t) HATCH_AVX {
        const __m256d pa = _mm256_loadu_pd(&a[0].x), pb = _mm256_loadu_pd(&a[1].x);
        const __m256d xyz = _mm256_add_pd(pa, _mm256_mul_pd(_mm256_broadcast_sd(t), _mm256_sub_pd(pb, pa)));
        const __m256d flags = _mm256_and_pd(_mm256_and_pd(pa, pb), flagsOf);
        _mm256_storeu_pd(&out->x, _mm256_blend_pd(xyz, flags, 8));
        ++out;
    };
    auto putOne = [&](const drvx_point *a, double sa, double sb) HATCH_AVX {
        const double t = sa / (sa - sb);
        put(a, &t);
    };
    // The crossings of entries k to k + 3 from their sides s01 (lanes
    // pa, pb of k and of k + 1) and s23.
    // segOf(e): the segment of entry e of the step.
    auto step = [&](auto segOf, __m256d s01, __m256d s23) HATCH_AVX {
        // The sides of the first ends and of the second, in the lanes
        // of entries 0, 2, 1 and 3: a crossing where they differ (the
        // bits of one mask, where two took as many instructions again
        // to be merged).
        const __m256d sa = _mm256_unpacklo_pd(s01, s23), sb = _mm256_unpackhi_pd(s01, s23);
        const unsigned crossing = unsigned(_mm256_movemask_pd(
            _mm256_xor_pd(_mm256_cmp_pd(sa, zero, _CMP_GE_OQ), _mm256_cmp_pd(sb, zero, _CMP_GE_OQ))));
        if (!crossing) return;
        // t of the four in the same lanes: one division where the sides
        // in their entries' pairs took two.
        double t[4];
        _mm256_storeu_pd(t, _mm256_div_pd(sa, _mm256_sub_pd(sa, sb)));
        // Each entry of the step in turn, in the order of the bits: most
        // of them cross, and a walk over the bits took more per crossing
        // than a test of each.
#pragma GCC unroll 4
        for (unsigned e = 0; e < 4; ++e) {
            const unsigned b = (e & 1) * 2 + (e >> 1);
            if (crossing & (1u << b)) put(segOf(e), t + b);
        }
    };
    // The sides of entries ck, ck + 1 (lanes pa, pb each) and ck + 2,
    // ck + 3. The steps walk pointers to an end worked out before: a
    // count tested against its bound took a copy and an addition more.
    const uint32_t *ck = cand;
    const projection *kn = known;
    for (const uint32_t *const knownEnd = cand + have / 4 * 4; ck != knownEnd; ck += 4, kn += 4)
        step([&](unsigned e) HATCH_AVX { return seg(ck[e]); }, _mm256_sub_pd(_mm256_loadu_pd(&kn[0].pa), at),
             _mm256_sub_pd(_mm256_loadu_pd(&kn[2].pa), at));
    size_t k = size_t(ck - cand);
    for (; k < have; ++k) {
        const double sa = known[k].pa - c0, sb = known[k].pb - c0;
        if ((sa >= 0) != (sb >= 0)) putOne(seg(cand[k]), sa, sb);
    }
    // The last two entries of a list not a multiple of four: their
    // ends' products summed pairwise give (pa, pa', pb, pb'), each as
    // nx * x + ny * y.
    const __m256d normal = _mm256_setr_pd(nx, ny, nx, ny);
    auto sides = [&](const drvx_point *a, const drvx_point *b) HATCH_AVX {
        const __m256d pa = _mm256_mul_pd(_mm256_loadu2_m128d(&a[1].x, &a[0].x), normal);
        const __m256d pb = _mm256_mul_pd(_mm256_loadu2_m128d(&b[1].x, &b[0].x), normal);
        return _mm256_sub_pd(_mm256_hadd_pd(pa, pb), at);
    };
    auto pair = [&](const drvx_point *a, const drvx_point *b) HATCH_AVX {
        const __m256d s = sides(a, b);
        const unsigned ge = unsigned(_mm256_movemask_pd(_mm256_cmp_pd(s, zero, _CMP_GE_OQ)));
        const unsigned crossing = (ge ^ (ge >> 2)) & 3;
        if (!crossing) return;
        // t in the lanes of pa and pa'.
        double t[4];
        _mm256_storeu_pd(t, _mm256_div_pd(s, _mm256_sub_pd(s, _mm256_permute2f128_pd(s, s, 1))));
        if (crossing & 1) put(a, t);
        if (crossing & 2) put(b, t + 1);
    };
    // Four a step: the ends of entries k, k + 1 (each x, y in lanes)
    // give (pa, pb, pa', pb') summed pairwise, as the known entries hold them.
    auto ends = [&](const drvx_point *a, const drvx_point *b) HATCH_AVX {
        const __m256d s = _mm256_mul_pd(_mm256_loadu2_m128d(&b[0].x, &a[0].x), normal);
        const __m256d e = _mm256_mul_pd(_mm256_loadu2_m128d(&b[1].x, &a[1].x), normal);
        return _mm256_sub_pd(_mm256_hadd_pd(s, e), at);
    };
    // The segments read for the sides are the ones a crossing is made
    // from: found once (their ids read and placed again took three
    // instructions per crossing).
    auto stepOfFour = [&](const uint32_t *c) HATCH_AVX {
        const drvx_point *const s0 = seg(c[0]), *const s1 = seg(c[1]), *const s2 = seg(c[2]), *const s3 = seg(c[3]);
        step([&](unsigned e) HATCH_AVX { return e == 0 ? s0 : e == 1 ? s1 : e == 2 ? s2 : s3; }, ends(s0, s1),
             ends(s2, s3));
    };
    ck = cand + k;
    if (n > k + 3 + kPrefetchAhead)
        for (const uint32_t *const fetchEnd = ck + (n - kPrefetchAhead - k) / 4 * 4; ck != fetchEnd; ck += 4) {
            for (size_t e = 0; e < 4; ++e) fetch(ck[kPrefetchAhead + e]);
            stepOfFour(ck);
        }
    for (const uint32_t *const fourEnd = ck + (n - size_t(ck - cand)) / 4 * 4; ck != fourEnd; ck += 4)
        stepOfFour(ck);
    k = size_t(ck - cand);
    for (; k + 1 < n; k += 2) pair(seg(cand[k]), seg(cand[k + 1]));
    if (k < n) {
        const drvx_point *a = seg(cand[k]);
        const double sa = nx * a[0].x + ny * a[0].y - c0, sb = nx * a[1].x + ny * a[1].y - c0;
        if ((sa >= 0) != (sb >= 0)) putOne(a, sa, sb);
    }
    return size_t(out - xs);
#undef HATCH_AVX
}

template size_t scanWorker::halfOpenQuads<true>(const projection *, size_t, const uint32_t *, size_t, places, double,
                                                double, double, uint32_t, drvx_point *, size_t);
template size_t scanWorker::halfOpenQuads<false>(const projection *, size_t, const uint32_t *, size_t, places, double,
                                                 double, double, uint32_t, drvx_point *, size_t);

}  // namespace hatchScan

#endif
