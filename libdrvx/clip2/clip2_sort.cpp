#include "clip2_sort.h"

#include <algorithm>
#include <memory>

#include "clip2_lanes.h"

namespace drvxclip2 {

namespace {

// Sorts the keys (none negative) by their bits from..to - 1, stably, least
// significant digits first: as few passes as digits of up to 12 bits
// allow (three for the places of a ring's vertices in its box).
template <typename Keys>
void radixSort(Keys &keys, Keys &scratch, int from, int to) {
    if (to <= from) return;
    const int passes = (to - from + 11) / 12, digit = (to - from + passes - 1) / passes;
    const uint64_t mask = (uint64_t(1) << digit) - 1;
    scratch.resize(keys.size());
    std::vector<size_t> count(size_t(mask) + 1);
    for (int shift = from; shift < to; shift += digit) {
        if (shift != from) std::fill(count.begin(), count.end(), 0);
        for (const int64_t v : keys) ++count[(uint64_t(v) >> shift) & mask];
        size_t sum = 0;
        for (size_t &c : count) {
            const size_t here = c;
            c = sum;
            sum += here;
        }
        for (const int64_t v : keys) scratch[count[(uint64_t(v) >> shift) & mask]++] = v;
        keys.swap(scratch);
    }
}

int bitsOf(unsigned __int128 v) {
    int b = 0;
    while (v != 0) ++b, v >>= 1;
    return b;
}

}  // namespace

// A comparison sort of a million keys (the vertices of rings a few
// centimetres high) takes 20 rounds, and even a few thousand sort several
// times faster by their digits.
void sortKeys(std::vector<int64_t> &keys, std::vector<int64_t> &scratch) {
    if (keys.size() < 512) return std::sort(keys.begin(), keys.end());
    const auto mm = std::minmax_element(keys.begin(), keys.end());
    // (The span taken before the keys are moved: mm points into them.)
    const int64_t lo = *mm.first;
    const uint64_t most = uint64_t(*mm.second) - uint64_t(lo);
    for (int64_t &k : keys) k = int64_t(uint64_t(k) - uint64_t(lo));
    sortKeysBelow(keys, scratch, most);
    for (int64_t &k : keys) k = int64_t(uint64_t(k) + uint64_t(lo));
}

// Keys spread over their range (a ring's vertices by height) fall about
// one to a bin of their top bits: one count and one move put them in
// their bins, and an insertion pass orders each bin, where a radix sort
// takes two or three counts and moves. Keys crowded into a few bins would
// make the insertion pass long: past a few moves a key, the radix sort
// finishes them.
void sortKeysBelow(std::vector<int64_t> &keys, std::vector<int64_t> &scratch, uint64_t most) {
    const size_t n = keys.size();
    if (n < 512) return std::sort(keys.begin(), keys.end());
    const int bits = bitsOf(most), binBits = std::min(bits, bitsOf(n - 1));
    if (n > UINT32_MAX || binBits > 24) return radixSort(keys, scratch, 0, bits);
    const int shift = bits - binBits;
    const size_t bins = size_t(1) << binBits;
    std::vector<uint32_t> start(bins + 1);
    for (const int64_t v : keys) ++start[size_t(uint64_t(v) >> shift) + 1];
    sortdetail::sumRunning(start.data(), bins + 1);
    // (Binned into a buffer left unset, and ordered on the way back: the
    // insertion pass is the copy back. Compared as unsigned: keys from
    // sortKeys may pass 2^63.)
    const std::unique_ptr<uint64_t[]> binned(new uint64_t[n]);
    for (const int64_t v : keys) binned[start[size_t(uint64_t(v) >> shift)]++] = uint64_t(v);
    uint64_t *const out = reinterpret_cast<uint64_t *>(keys.data());
    const size_t mostMoves = 8 * n;
    size_t moves = 0;
    out[0] = binned[0];
    for (size_t i = 1; i < n; ++i) {
        const uint64_t k = binned[i];
        if (!(k < out[i - 1])) {
            out[i] = k;
            continue;
        }
        size_t at = i;
        do {
            out[at] = out[at - 1];
            --at;
        } while (at != 0 && k < out[at - 1]);
        out[at] = k;
        moves += i - at;
        if (moves > mostMoves) {
            std::copy(binned.get() + i + 1, binned.get() + n, out + i + 1);
            return radixSort(keys, scratch, 0, bits);
        }
    }
}

namespace sortdetail {

int keyLayout(int64_t x0, int64_t y0, int64_t x1, int64_t y1, size_t n, int &shift, uint64_t &height) {
    height = uint64_t(y1 - y0) + 1;
    shift = bitsOf(n - 1);
    const int placeBits = bitsOf((unsigned __int128)(uint64_t(x1 - x0) + 1) * height - 1);
    return placeBits + shift > 63 ? -1 : placeBits;
}

// The keys are in the order of their indices already: a stable sort by the
// places finishes them.
void sortPlaces(PointSortBuffers &b, int shift, int placeBits) { radixSort(b.keys, b.scratch, shift, shift + placeBits); }

#ifdef DRVX_CLIP2_QUAD_LANES
namespace {

// One step of sumRunningWide: the eight counts at `at` and the sum before
// them (carry, in every lane), which it moves on past them.
__attribute__((target("avx2"))) inline void sumEight(uint32_t *at, __m256i &carry, __m256i last) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
    x = _mm256_add_epi32(x, _mm256_slli_si256(x, 4));
    x = _mm256_add_epi32(x, _mm256_slli_si256(x, 8));
    const __m256i lower = _mm256_permute2x128_si256(x, x, 0x08);  // the lower half, moved up
    x = _mm256_add_epi32(x, _mm256_shuffle_epi32(lower, 0xff));
    x = _mm256_add_epi32(x, carry);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(at), x);
    carry = _mm256_permutevar8x32_epi32(x, last);
}

// sumRunning's steps eight counts each, as far as whole steps go; returns
// the counts done. (Each half of the lanes sums as the four-count step
// does; the upper half then takes the lower half's sum.)
__attribute__((target("avx2"))) size_t sumRunningWide(uint32_t *counts, size_t n) {
    __m256i carry = _mm256_setzero_si256();
    const __m256i last = _mm256_set1_epi32(7);
    // (Two steps a round where they go: half the loop's own steps.)
    size_t i = 0;
    for (; i + 16 <= n; i += 16) sumEight(counts + i, carry, last), sumEight(counts + i + 8, carry, last);
    if (i + 8 <= n) sumEight(counts + i, carry, last), i += 8;
    return i;
}

}  // namespace
#endif

// Four counts a step (eight where the processor has the lanes): each lane
// takes the sum of those before it in the step, and all the sum of the
// steps before.
void sumRunning(uint32_t *counts, size_t n) {
    size_t i = 0;
    uint32_t sum = 0;
#ifdef DRVX_CLIP2_QUAD_LANES
    if (n >= 16 && wideIntegerLanes()) i = sumRunningWide(counts, n);
#endif
#ifdef __SSE2__
    __m128i carry = _mm_set1_epi32(int(i != 0 ? counts[i - 1] : 0));
    for (; i + 4 <= n; i += 4) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(counts + i));
        x = _mm_add_epi32(x, _mm_slli_si128(x, 4));
        x = _mm_add_epi32(x, _mm_slli_si128(x, 8));
        x = _mm_add_epi32(x, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(counts + i), x);
        carry = _mm_shuffle_epi32(x, 0xff);
    }
    if (i != 0) sum = counts[i - 1];
#endif
    for (; i < n; ++i) counts[i] = sum += counts[i];
}

#ifdef DRVX_CLIP2_QUAD_LANES
namespace {

// Bits 0 .. 3 for keys k[0 .. 3] whose place is their predecessor's.
__attribute__((target("avx2"))) inline unsigned sameOfFour(const int64_t *k, __m128i by) {
    const __m256i key = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(k));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(k - 1));
    const __m256i same = _mm256_cmpeq_epi64(_mm256_srl_epi64(_mm256_xor_si256(key, before), by), _mm256_setzero_si256());
    return unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(same)));
}

// tiesOf's steps of four or eight keys, as far as whole steps go; returns
// where they stop. (Most steps find no tie and write nothing.)
__attribute__((target("avx2"))) size_t tiesWide(const int64_t *keys, size_t n, int shift, size_t *tie,
                                                size_t &ties) {
    const __m128i by = _mm_cvtsi32_si128(shift);
    size_t i = 1, t = ties;
    // (Eight keys a round where they go: one test of the masks for both
    // halves.)
    for (; i + 8 <= n; i += 8) {
        unsigned mask = sameOfFour(keys + i, by) | sameOfFour(keys + i + 4, by) << 4;
        for (; mask != 0; mask &= mask - 1) tie[t++] = i + size_t(__builtin_ctz(mask));
    }
    for (; i + 4 <= n; i += 4) {
        unsigned mask = sameOfFour(keys + i, by);
        for (; mask != 0; mask &= mask - 1) tie[t++] = i + size_t(__builtin_ctz(mask));
    }
    ties = t;
    return i;
}

}  // namespace
#endif

size_t tiesOf(const int64_t *keys, size_t n, int shift, size_t *tie) {
    size_t i = 1, ties = 0;
#ifdef DRVX_CLIP2_QUAD_LANES
    if (n >= 8 && wideIntegerLanes()) i = tiesWide(keys, n, shift, tie, ties);
#endif
    for (; i < n; ++i) {
        tie[ties] = i;
        ties += ((keys[i] ^ keys[i - 1]) >> shift) == 0;
    }
    return ties;
}

void sortPlacesAfterRun(PointSortBuffers &b, size_t run, int shift, int placeBits) {
    radixSort(b.rest, b.scratch, shift, shift + placeBits);
    // Merged from the top down into the keys, whose run stays where it is
    // until passed.
    const size_t others = b.rest.size();
    b.keys.resize(run + others);
    int64_t *const keys = b.keys.data();
    const int64_t *const rest = b.rest.data();
    size_t i = run, j = others, out = run + others;
    while (j > 0) {
        if (i > 0 && keys[i - 1] > rest[j - 1])
            keys[--out] = keys[--i];
        else
            keys[--out] = rest[--j];
    }
}

}  // namespace sortdetail

}  // namespace drvxclip2
