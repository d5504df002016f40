// Building the bucket index of the contour segments (hatch_segment_index.h).
#include "hatch_segment_index.h"

namespace hatchScan {

void segmentIndex::build(const segmentSource &src, double nx, double ny, double spacing, double left, double right,
                         double bottom, double top, unsigned threads) {
    built = true;
    nx_ = nx;
    ny_ = ny;
    const uint32_t n = src.size();
    offsets.assign(1, 0);
    entries.reset();
    const double c1 = nx * left + ny * bottom, c2 = nx * left + ny * top, c3 = nx * right + ny * bottom,
                 c4 = nx * right + ny * top;
    lowest = lesser(lesser(c1, c2), lesser(c3, c4)) - 2 * kCandidateMargin;
    highest = greater(greater(c1, c2), greater(c3, c4)) + 2 * kCandidateMargin;
    if (n == 0 || !(highest > lowest) || !std::isfinite(highest - lowest)) return;
    const double range = highest - lowest;
    // The float extents are exact to a few units of range * 2^-24.
    slack = range * 1e-6;

    // About one bucket per line, fewer when long segments would be
    // listed in too many of them.
    const double step = greater(spacing, 4 * kCandidateMargin);
    size_t buckets = size_t(std::min(std::ceil(range / step), double(4 * size_t(n) + 64)));
    if (buckets < 1) buckets = 1;
    const size_t budget = 32 * size_t(n) + 4096;
    // Each segment's extent, from one read of the points: the counts
    // (again for every try at a bucket count) and the fill read these
    // 8 bytes instead of the segment's points.
    extent_.reset(new span[n]);
    size_t chunks = threads > 1 ? size_t(threads) * 2 : 1;
    const uint32_t per = uint32_t((uint64_t(n) + chunks - 1) / chunks);
    parallelChunks(chunks, threads, [&](size_t c) {
        const uint32_t from = uint32_t(std::min<uint64_t>(uint64_t(c) * per, n)),
                       to = uint32_t(std::min<uint64_t>(uint64_t(c + 1) * per, n));
        for (uint32_t i = from; i < to; ++i) {
            extent_[i] = {1, 0};
            if (!src.isSegment(i)) continue;
            const drvx_point *p = src.start(i);
            const double pa = nx * p[0].x + ny * p[0].y - lowest, pb = nx * p[1].x + ny * p[1].y - lowest;
            if (!(pa == pa) || !(pb == pb)) continue;
            extent_[i] = {float(lesser(pa, pb) - kCandidateMargin), float(greater(pa, pb) + kCandidateMargin)};
        }
    });
    // The ids in contiguous chunks, each counted into its own row of
    // bucket counts; filled in chunk order, so every bucket lists its
    // segments in contour order whatever the number of threads. A
    // segment goes into every bucket where near() may hold for it.
    for (;;) {
        if (chunks * buckets > (size_t(1) << 24)) chunks = 1;
        count = buckets;
        scale = double(buckets) / range;
        counts.assign(chunks * buckets, 0);
        std::vector<size_t> totals(chunks, 0);
        const uint32_t each = uint32_t((uint64_t(n) + chunks - 1) / chunks);
        parallelChunks(chunks, threads, [&](size_t c) {
            uint32_t *row = counts.data() + c * buckets;
            const uint32_t from = uint32_t(std::min<uint64_t>(uint64_t(c) * each, n)),
                           to = uint32_t(std::min<uint64_t>(uint64_t(c + 1) * each, n));
            size_t total = 0;
            for (uint32_t i = from; i < to; ++i) {
                const span e = extent_[i];
                if (!(e.lo <= e.hi)) continue;
                const uint32_t f = firstBucket(e), l = lastBucket(e);
                total += l - f + 1;
                for (uint32_t k = f; k <= l; ++k) ++row[k];
            }
            totals[c] = total;
        });
        size_t total = 0;
        for (size_t t : totals) total += t;
        if (total <= budget || buckets == 1) {
            chunkSize = each;
            chunkCount = chunks;
            break;
        }
        buckets = (buckets + 1) / 2;
    }
    offsets.assign(buckets + 1, 0);
    for (size_t k = 0; k < buckets; ++k) {
        uint32_t at = offsets[k];
        for (size_t c = 0; c < chunkCount; ++c) {
            const uint32_t here = counts[c * buckets + k];
            counts[c * buckets + k] = at;  // where chunk c writes into bucket k
            at += here;
        }
        offsets[k + 1] = at;
    }
    // Every entry is written below: no zeroing first.
    entries.reset(new indexEntry[offsets[buckets]]);
    parallelChunks(chunkCount, threads, [&](size_t c) {
        uint32_t *fill = counts.data() + c * buckets;
        const uint32_t from = uint32_t(std::min<uint64_t>(uint64_t(c) * chunkSize, n)),
                       to = uint32_t(std::min<uint64_t>(uint64_t(c + 1) * chunkSize, n));
        for (uint32_t i = from; i < to; ++i) {
            const span s = extent_[i];
            if (!(s.lo <= s.hi)) continue;
            const indexEntry e{i, s.lo, s.hi};
            const uint32_t l = lastBucket(s);
            for (uint32_t k = firstBucket(s); k <= l; ++k) entries[fill[k]++] = e;
        }
    });
    counts = std::vector<uint32_t>();
    extent_.reset();
}

}  // namespace hatchScan
