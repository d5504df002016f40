// The processor's paired and 256-bit lanes, for the passes over a ring's
// points that take several points a step. DRVX_CLIP2_QUAD_LANES says the
// 256-bit code is compiled (chosen at run time by wideIntegerLanes(), the
// same values either way).
#pragma once

#include <cstddef>
#include <cstdint>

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

}  // namespace drvxclip2
