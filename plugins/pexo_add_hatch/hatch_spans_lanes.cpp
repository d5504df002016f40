// The lane forms of one line's last steps (hatch_spans.cpp): nearStep()
// looks for the first close pair four crossings a step for
// removeCloseCrossings(), and flagOut() with flagInto() copies the
// crossings of a line over many rings into the hatch flagged as
// flagInPlace() flags them, where none lies within the minimum step of its
// neighbour. The same comparisons on the same differences, so the same
// points: HatchCore.CloseCrossingRemovalMatchesTheRestartingWalk and
// HatchCore.CloseCrossingRemovalAtTheMinimumStep hold the removal to the
// plain walk; HatchCore.ThreadsGiveTheSameLinesAsOneThread holds the lines
// that one thread flags on their way into the hatch to those that several
// threads flag in place, and HatchCore.LinesOverManyRingsLoseTheirCloseCrossings
// checks that close crossings still go.
#include "hatch_scan_worker.h"

#ifdef HATCH_QUAD_LANES

namespace hatchScan {

namespace {

// The n crossings from c (at least two) copied to dst with the flags that
// flagInPlace() sets where it keeps every point, and whether it would and
// no two neighbours lie within minStep in x and in y (the test by which
// removeCloseCrossings() passes over them): a point a lane step, its flags
// or'd in with the copy. False (dst then holding anything) where not.
__attribute__((target("avx"), noinline)) bool flagInto(const drvx_point *c, uint32_t n, drvx_point *dst, bool invert,
                                                       double minStep) {
    static_assert(sizeof(drvx_point) == 4 * sizeof(double) && offsetof(drvx_point, flags) == 3 * sizeof(double),
                  "a point fills four lanes, its flags the low half of the last");
    const uint32_t on = invert ? DRVX_POINT_LINE_END | DRVX_POINT_LAST : DRVX_POINT_LINE_START;
    const uint32_t off = invert ? DRVX_POINT_LINE_START : DRVX_POINT_LINE_END | DRVX_POINT_LAST;
    const __m256d onBits = _mm256_castsi256_pd(_mm256_setr_epi32(0, 0, 0, 0, 0, 0, int32_t(on), 0));
    const __m256d offBits = _mm256_castsi256_pd(_mm256_setr_epi32(0, 0, 0, 0, 0, 0, int32_t(off), 0));
    const __m256d step = _mm256_set1_pd(minStep);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
    // The least of the greater of x's and y's distance over the pairs of
    // neighbours: within minStep where some pair lies within it in both.
    // A distance that is not a number is passed over or taken for one
    // within (the greater of a pair then being its other): a pair the
    // removal would pass over is never missed, and one taken wrongly
    // only leaves the points to the usual path.
    __m256d least = _mm256_set1_pd(HUGE_VAL);
    // The differences from the points before (x and y of two points in
    // the lanes of here and before) into least.
    auto near = [&](__m256d here, __m256d before) __attribute__((target("avx"), always_inline)) {
        const __m256d apart = _mm256_and_pd(_mm256_sub_pd(here, before), magnitude);
        least = _mm256_min_pd(_mm256_max_pd(apart, _mm256_permute_pd(apart, 5)), least);
    };
    const drvx_point *q = c, *const pairsEnd = c + (n & ~1u), *const roundsEnd = c + (n & ~3u);
    drvx_point *d = dst;
    // The last pair of points (x and y of each) in its upper half; before
    // the first point there, one infinitely far off.
    const __m128d far = _mm_sub_pd(_mm_loadu_pd(&c[0].x), _mm_set1_pd(HUGE_VAL));
    __m256d last = _mm256_set_m128d(far, far);
    // The sums of x and of y in both halves, one addition a pair: they
    // only tell whether every point is finite (as flagInPlace()'s sums do,
    // in any order; a sum that overflows only leaves the points to the
    // usual path).
    __m256d odds = _mm256_setzero_pd();
    // The pair from p copied to to, its points (x and y of each) returned,
    // before being the pair in front of it.
    auto pair = [&](const drvx_point *p, drvx_point *to, __m256d before) __attribute__((target("avx"), always_inline)) {
        const __m256d a = _mm256_loadu_pd(&p[0].x), b = _mm256_loadu_pd(&p[1].x);
        const __m256d here = _mm256_insertf128_pd(a, _mm256_castpd256_pd128(b), 1);
        odds = _mm256_add_pd(odds, here);
        near(here, _mm256_permute2f128_pd(before, here, 0x21));
        _mm256_storeu_pd(&to[0].x, _mm256_or_pd(a, onBits));
        _mm256_storeu_pd(&to[1].x, _mm256_or_pd(b, offBits));
        return here;
    };
    // Two pairs a round, the first's points passed on to the second as
    // they are: the loop's count and branch, and a copy of the last pair
    // per round, were a fifth of each pair. The rounds end at a place of
    // their own: the room left, worked out each round, took two
    // instructions more.
    for (; q != roundsEnd; q += 4, d += 4) last = pair(q + 2, d + 2, pair(q, d, last));
    if (q != pairsEnd) {
        last = pair(q, d, last);
        q += 2;
        d += 2;
    }
    __m128d odd = _mm_add_pd(_mm256_castpd256_pd128(odds), _mm256_extractf128_pd(odds, 1));
    if (n & 1) {
        const __m256d a = _mm256_loadu_pd(&q->x);
        const __m128d ab = _mm256_castpd256_pd128(a);
        odd = _mm_add_pd(odd, ab);
        near(_mm256_set_m128d(ab, ab), _mm256_permute2f128_pd(last, last, 0x11));
        _mm256_storeu_pd(&d->x, _mm256_or_pd(a, onBits));
    }
    dst[0].flags |= DRVX_POINT_SCANLINE_START;
    odd = _mm_sub_pd(odd, odd);
    return _mm_movemask_pd(_mm_cmpeq_pd(odd, _mm_setzero_pd())) == 3 &&
           _mm256_movemask_pd(_mm256_cmp_pd(least, step, _CMP_LE_OQ)) == 0;
}

}  // namespace

__attribute__((noinline)) int scanWorker::flagOut(uint32_t n, hatchGeometry &out) {
    if (!lanes().quad || boxEnds(n) || !(minStep_ >= 0)) return 0;
    const uint32_t at = out.count();
    drvx_point *dst = out.openGap(at, n);
    if (!dst) return -1;
    if (flagInto(cross_.data(), n, dst, sh_.invert, minStep_)) {
        out.truncate(at + endLine(dst, n));
        return 1;
    }
    out.truncate(at);
    return 0;
}

// From point i on (at least 1), four points a step: the first step with a
// point whose x and y both lie within minStep of the point before it (the
// same differences and comparisons as the walk below), else where whole
// steps end.
__attribute__((target("avx"), noinline)) uint32_t nearStep(const drvx_point *c, uint32_t i, uint32_t n,
                                                           double minStep) {
    const __m256d step = _mm256_set1_pd(minStep);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
    // A pointer and a 64-bit count: 32-bit places took an extension each.
    size_t k = i;
    // Two steps a round: the loop's count and branch were a sixth of each.
#pragma GCC unroll 2
    for (const drvx_point *q = c + i; k + 4 <= n; k += 4, q += 4) {
        // Points k - 1 and k + 1, k and k + 2, k + 1 and k + 3.
        const __m256d p0 = _mm256_loadu2_m128d(&q[1].x, &q[-1].x);
        const __m256d p1 = _mm256_loadu2_m128d(&q[2].x, &q[0].x);
        const __m256d p2 = _mm256_loadu2_m128d(&q[3].x, &q[1].x);
        const __m256d d1 = _mm256_and_pd(_mm256_sub_pd(p1, p0), magnitude);
        const __m256d d2 = _mm256_and_pd(_mm256_sub_pd(p2, p1), magnitude);
        const int m1 = _mm256_movemask_pd(_mm256_cmp_pd(d1, step, _CMP_LE_OQ));
        const int m2 = _mm256_movemask_pd(_mm256_cmp_pd(d2, step, _CMP_LE_OQ));
        // x in the even bits, y in the odd ones.
        if (((m1 & (m1 >> 1)) | (m2 & (m2 >> 1))) & 5) break;
    }
    return uint32_t(k);
}

}  // namespace hatchScan

#endif
