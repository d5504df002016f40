// The processor's paired and 256-bit lanes, for the passes over a ring's
// points that take several points a step. DRVX_CLIP2_QUAD_LANES says the
// 256-bit code is compiled (chosen at run time by wideIntegerLanes(), the
// same values either way).
#pragma once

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

}  // namespace drvxclip2
