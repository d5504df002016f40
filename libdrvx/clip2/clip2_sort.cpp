#include "clip2_sort.h"

#include <cstdint>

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
    const int64_t lo = *mm.first;
    for (int64_t &k : keys) k = int64_t(uint64_t(k) - uint64_t(lo));
    radixSort(keys, scratch, 0, bitsOf(uint64_t(*mm.second) - uint64_t(lo)));
    for (int64_t &k : keys) k = int64_t(uint64_t(k) + uint64_t(lo));
}

namespace sortdetail {

int keyLayout(int64_t x0, int64_t y0, int64_t x1, int64_t y1, size_t n, int &shift, uint64_t &height) {
    height = uint64_t(y1 - y0) + 1;
    shift = bitsOf(n - 1);
    const int placeBits = bitsOf((unsigned __int128)(uint64_t(x1 - x0) + 1) * height - 1);
    return placeBits + shift > 63 ? -1 : placeBits;
}

// The keys are in the order of their indices already, and all differ: any
// sort of the whole keys is the stable sort by the places. The keys are
// dealt into a quarter to a half as many buckets as there are keys by their
// leading bits (one pass to count, one to deal), and each bucket, most of
// them holding a few keys, is sorted on its own: by insertion, or where the
// places crowd (about the ends of a ring's span in x) by a comparison sort.
// (More buckets cost more in counting and walking them than they save.)
// Three passes of 12-bit digits over every key cost more.
void sortPlaces(PointSortBuffers &b, int shift, int placeBits) {
    const size_t n = b.keys.size();
    if (n < 2 || placeBits == 0) return;
    if (n > UINT32_MAX) return radixSort(b.keys, b.scratch, shift, shift + placeBits);
    const int bucketBits = std::min(placeBits, std::max(1, bitsOf(n) - 2));
    const int low = shift + placeBits - bucketBits;
    const size_t buckets = size_t(1) << bucketBits;
    // next[k]: the next free place of bucket k, which ends where bucket k + 1
    // starts once the keys are dealt.
    std::vector<uint32_t> &next = b.buckets;
    next.assign(buckets, 0);
    const int64_t *const keys = b.keys.data();
    for (size_t i = 0; i < n; ++i) ++next[size_t(uint64_t(keys[i]) >> low)];
    uint32_t sum = 0;
    for (uint32_t &c : next) {
        const uint32_t here = c;
        c = sum;
        sum += here;
    }
    b.scratch.resize(n);
    int64_t *const dealt = b.scratch.data();
    for (size_t i = 0; i < n; ++i) dealt[next[size_t(uint64_t(keys[i]) >> low)]++] = keys[i];
    for (size_t k = 0; k < buckets; ++k) {
        int64_t *const first = dealt + (k == 0 ? 0 : next[k - 1]), *const last = dealt + next[k];
        if (last - first < 2) continue;
        if (last - first > 24) {
            std::sort(first, last);
            continue;
        }
        for (int64_t *it = first + 1; it != last; ++it) {
            const int64_t v = *it;
            int64_t *to = it;
            for (; to != first && *(to - 1) > v; --to) *to = *(to - 1);
            *to = v;
        }
    }
    b.keys.swap(b.scratch);
}

}  // namespace sortdetail

}  // namespace drvxclip2
