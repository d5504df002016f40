// The processor's paired and 256-bit lanes, for the passes over a ring's
// points that take several points a step. DRVX_CLIP2_QUAD_LANES says the
// 256-bit code is compiled (chosen at run time by wideIntegerLanes(), the
// same values either way).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
#define DRVX_CLIP2_QUAD_LANES 1
#endif

namespace drvxclip2 {

// Whether the processor has 256-bit lanes of integers (wideIntegerLanes),
// and those with fused multiply-adds (fusedLanes).
bool wideIntegerLanes();
bool fusedLanes();

#ifdef DRVX_CLIP2_QUAD_LANES
// The blocks of 128 bytes at p set to the 64-bit pattern v, one block a step
// (tables that are set anew for each ring or set: a good part of the work
// on small ones). Only where wideIntegerLanes() holds.
__attribute__((target("avx2"))) inline void fillBlocksWide(void *p, size_t blocks, uint64_t v) {
    const __m256i all = _mm256_set1_epi64x(int64_t(v));
    __m256i *q = static_cast<__m256i *>(p);
    for (__m256i *const end = q + 4 * blocks; q != end; q += 4) {
        _mm256_storeu_si256(q, all);
        _mm256_storeu_si256(q + 1, all);
        _mm256_storeu_si256(q + 2, all);
        _mm256_storeu_si256(q + 3, all);
    }
}
#endif

#ifdef DRVX_CLIP2_QUAD_LANES
// Four points' words (x in the low half of each) as signed numbers in the
// order of x, then y: the halves swapped and y's sign turned, so that y
// counts as unsigned below x (for the lanes' signed comparisons).
__attribute__((target("avx2"))) inline __m256i pointOrderWide(__m256i words) {
    return _mm256_xor_si256(_mm256_shuffle_epi32(words, 0xb1), _mm256_set1_epi64x(int64_t(0x80000000u)));
}
#endif

// The n items at p set to v, 128 bytes a step where the processor has the
// lanes and the rest one by one: tables set anew for each ring or set, and
// tables of a few megabytes.
template <typename T>
inline void fillLanes(T *p, size_t n, T v) {
    static_assert(std::is_unsigned<T>::value && 8 % sizeof(T) == 0, "a pattern of 64 bits repeats the item");
    size_t i = 0;
#ifdef DRVX_CLIP2_QUAD_LANES
    constexpr size_t perBlock = 128 / sizeof(T);
    if (n >= perBlock && wideIntegerLanes()) {
        uint64_t pattern = v;
        for (size_t bytes = sizeof(T); bytes < 8; bytes *= 2) pattern |= pattern << (8 * bytes);
        fillBlocksWide(p, n / perBlock, pattern);
        i = n / perBlock * perBlock;
    }
#endif
    std::fill(p + i, p + n, v);
}

}  // namespace drvxclip2
