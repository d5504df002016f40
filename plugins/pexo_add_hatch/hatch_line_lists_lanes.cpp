// The lane forms of the walks that build the line lists: lineReach::quads()
// takes four points a step for lineReach::bounds() (hatch_line_reach.h),
// listEights() eight plain segments a step for listBlock()
// (hatch_line_lists.cpp). Each lane does the plain rule's operations, none
// of them fused, so the lists are the same; the test
// HatchCore.IndexedScanLinesFindWhatAWalkOverEverySegmentFinds holds the
// lines found through these lists to those of a walk over every segment,
// and HatchCore.AGroupWithOnePointOutsideItsBoxIsMeasuredFirst puts a
// point at every place of the steps of four.
#include "hatch_line_reach.h"

#ifdef HATCH_QUAD_LANES

namespace hatchScan {

template <bool Extent, bool Flags>
__attribute__((target("avx"), noinline)) uint32_t lineReach::quads(const drvx_point *p, uint32_t n, int32_t *f,
                                                                   int32_t *l, doublePair &low, doublePair &high,
                                                                   doublePair &odd, uint32_t &any) const {
    // The normal beside each point's x and y: the products of a point
    // summed pairwise give nx * x + ny * y (one sum where the x and y
    // of four points, sorted apart first, took two shuffles more).
    const __m256d normal = _mm256_setr_pd(nx_, ny_, nx_, ny_);
    const __m256d addA = _mm256_set1_pd(addA_), addB = _mm256_set1_pd(addB_);
    const __m256d zeroAt = _mm256_set1_pd(firstZero_), topAt = _mm256_set1_pd(lastTop_);
    __m256d od = _mm256_setzero_pd();
    // x and y of the lowest and highest point in both halves.
    __m256d lw = _mm256_set_m128d(low, low), hg = _mm256_set_m128d(high, high);
    // Every point's whole 32 bytes or'd in lanes (one instruction a point
    // with the read in it): the flags are the low half of the last lane.
    __m256d flagLanes = _mm256_setzero_pd();
    // Two steps a round: the loop's count and branch were a seventh of
    // each step. The points and bounds as pointers to an end worked out
    // before: a count tested against its bound took more per step.
    const drvx_point *q = p, *const end = p + n / 4 * 4;
    int32_t *fq = f, *lq = l;
#pragma GCC unroll 2
    for (; q != end; q += 4, fq += 4, lq += 4) {
        if (Flags) {
            flagLanes = _mm256_or_pd(flagLanes, _mm256_loadu_pd(&q[0].x));
            flagLanes = _mm256_or_pd(flagLanes, _mm256_loadu_pd(&q[1].x));
            flagLanes = _mm256_or_pd(flagLanes, _mm256_loadu_pd(&q[2].x));
            flagLanes = _mm256_or_pd(flagLanes, _mm256_loadu_pd(&q[3].x));
        }
        const __m256d a = _mm256_loadu2_m128d(&q[2].x, &q[0].x), b = _mm256_loadu2_m128d(&q[3].x, &q[1].x);
        if (Extent) {
            lw = _mm256_min_pd(a, lw);
            lw = _mm256_min_pd(b, lw);
            hg = _mm256_max_pd(a, hg);
            hg = _mm256_max_pd(b, hg);
        }
        const __m256d u = _mm256_hadd_pd(_mm256_mul_pd(a, normal), _mm256_mul_pd(b, normal));
        od = _mm256_add_pd(od, u);
        // Clamped on one side only: a unit past the other (beyond the
        // lines' range) gives a bound farther off than the clamped one
        // would, even the least 32-bit number where it does not fit,
        // which lists the same (see reachShift).
        const __m256d uf = _mm256_max_pd(u, zeroAt), ul = _mm256_min_pd(u, topAt);
        const __m128i fk = _mm256_cvttpd_epi32(_mm256_sub_pd(addB, uf));
        const __m128i lk = _mm256_cvttpd_epi32(_mm256_add_pd(ul, addA));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(fq), fk);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(lq), lk);
    }
    if (Extent) {
        low = _mm_min_pd(_mm256_castpd256_pd128(lw), _mm256_extractf128_pd(lw, 1));
        high = _mm_max_pd(_mm256_castpd256_pd128(hg), _mm256_extractf128_pd(hg, 1));
    }
    // A half that is not finite leaves the sum not finite.
    odd = _mm_add_pd(_mm256_castpd256_pd128(od), _mm256_extractf128_pd(od, 1));
    static_assert(offsetof(drvx_point, flags) == 3 * sizeof(double), "the flags start the last lane");
    uint32_t flags;
    const __m128d upper = _mm256_extractf128_pd(flagLanes, 1);
    std::memcpy(&flags, reinterpret_cast<const char *>(&upper) + sizeof(double), sizeof flags);
    any |= flags;
    return n / 4 * 4;
}

// bounds() asks for each.
template uint32_t lineReach::quads<false, false>(const drvx_point *, uint32_t, int32_t *, int32_t *, doublePair &,
                                                 doublePair &, doublePair &, uint32_t &) const;
template uint32_t lineReach::quads<false, true>(const drvx_point *, uint32_t, int32_t *, int32_t *, doublePair &,
                                                doublePair &, doublePair &, uint32_t &) const;
template uint32_t lineReach::quads<true, false>(const drvx_point *, uint32_t, int32_t *, int32_t *, doublePair &,
                                                doublePair &, doublePair &, uint32_t &) const;
template uint32_t lineReach::quads<true, true>(const drvx_point *, uint32_t, int32_t *, int32_t *, doublePair &,
                                               doublePair &, doublePair &, uint32_t &) const;

namespace {

// For each set of kept lanes among eight (bit e for lane e), the 32-bit
// lanes that move them to the front in order (the rest of a row is 0).
struct alignas(32) packTable {
    int32_t lanes[256][8];
    constexpr packTable() : lanes() {
        for (int mask = 0; mask < 256; ++mask) {
            int at = 0;
            for (int e = 0; e < 8; ++e)
                if (mask & (1 << e)) lanes[mask][at++] = e;
        }
    }
};
constexpr packTable kPack;

}  // namespace

__attribute__((target("avx2,popcnt"), noinline)) uint32_t listEights(const int32_t *f, const int32_t *l, uint32_t i,
                                                                      uint32_t m, uint32_t firstId, reachShift sh,
                                                                      uint32_t keyShift, uint64_t *w, uint32_t *kept) {
    const __m256i eight = _mm256_set1_epi32(int32_t(8u << keyShift));
    // A segment reaches lines jf to jl, jf = from - fmax and jl = lmax - to
    // (the greatest shifted bounds of its ends): jl - jf is fmax + lmax -
    // (from + to), which is compared with 0 and 1 as it is (jf, which may
    // wrap where the segment reaches no line, is only kept where it does).
    const __m256i from = _mm256_set1_epi32(sh.from), both = _mm256_set1_epi32(sh.from + sh.to);
    const __m256i bothLess = _mm256_set1_epi32(sh.from + sh.to - 1);
    // The segments' list entries (ids shifted into places where keyed).
    __m256i ids = _mm256_sll_epi32(
        _mm256_add_epi32(_mm256_set1_epi32(int32_t(firstId + i)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
        _mm_cvtsi32_si128(int32_t(keyShift)));
    // 64-bit places: 32-bit ones took an extension per read and write.
    size_t at = *kept, j = i;
    // Two steps a round, as the bounds.
#pragma GCC unroll 2
    for (; j + 8 <= m; j += 8, ids = _mm256_add_epi32(ids, eight)) {
        const __m256i fa = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(f + j));
        const __m256i fb = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(f + j + 1));
        const __m256i la = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(l + j));
        const __m256i lb = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(l + j + 1));
        const __m256i fmax = _mm256_max_epi32(fa, fb);
        const __m256i span = _mm256_add_epi32(fmax, _mm256_max_epi32(la, lb));
        const uint32_t keep = uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(span, bothLess))));
        // A fifth of the steps keep nothing (segments between the lines'
        // reaches): the packing and its stores are skipped, and so is the
        // test for segments across more lines (which keep at least one).
        if (!keep) continue;
        const __m256i many = _mm256_cmpgt_epi32(span, both);
        if (!_mm256_testz_si256(many, many)) break;
        const __m256i jf = _mm256_sub_epi32(from, fmax);
        // The kept ids and lines each moved to the front by one row of all
        // eight lanes' bits, then paired up: one row and two moves, where
        // the pairs of each half moved by a row of its own took nearly twice
        // the instructions. The interleaving pairs lanes 0, 1 and 4, 5 (lo)
        // and 2, 3 and 6, 7 (hi) within the halves: the halves then go in
        // the pairs' order.
        const __m256i row = _mm256_load_si256(reinterpret_cast<const __m256i *>(kPack.lanes[keep]));
        const __m256i keptIds = _mm256_permutevar8x32_epi32(ids, row);
        const __m256i keptLines = _mm256_permutevar8x32_epi32(jf, row);
        const __m256i lo = _mm256_unpacklo_epi32(keptIds, keptLines), hi = _mm256_unpackhi_epi32(keptIds, keptLines);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(w + at), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(w + at + 4), _mm256_permute2x128_si256(lo, hi, 0x31));
        at += size_t(__builtin_popcount(keep));
    }
    *kept = uint32_t(at);
    return uint32_t(j);
}

}  // namespace hatchScan

#endif
