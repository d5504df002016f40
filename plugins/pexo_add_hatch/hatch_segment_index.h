// The bucket index of the contour segments across the scan lines of one
// direction: what a line asks where it has no line list of its own (lines
// too close, few segments per line, or a line that drifted off its list
// while moving off vertices).
#pragma once

#include "hatch_scan.h"

namespace hatchScan {

// A segment listed in a bucket, with its extent across the lines (margin
// included, relative to the lowest bucket, rounded outwards), so that a
// line passes over far segments without touching their points.
struct indexEntry {
    uint32_t id;
    float lo, hi;
};

// The contour segments bucketed by their extent across the scan lines of
// one direction, so that a line tests only the segments near it instead of
// all of them. Bucket lists keep the segments in contour order.
class segmentIndex {
  public:
    bool matches(double nx, double ny) const { return built && std::fabs(nx - nx_) + std::fabs(ny - ny_) < 1e-8; }

    // Buckets the segments across the lines with normal (nx, ny), spacing
    // apart; every point lies in the rectangle from (left, bottom) to
    // (right, top).
    void build(const segmentSource &src, double nx, double ny, double spacing, double left, double right, double bottom,
               double top, unsigned threads);

    // The segments listed where c lies, ascending by id.
    const indexEntry *lookup(double c, size_t *n) const {
        *n = 0;
        if (offsets.size() < 2 || !(c >= lowest && c <= highest)) return nullptr;
        const size_t k = bucketAt(c - lowest);
        *n = offsets[k + 1] - offsets[k];
        return entries.get() + offsets[k];
    }

    // Whether a listed segment's extent may hold c.
    bool near(const indexEntry &e, double c) const {
        const double r = c - lowest;
        return r >= double(e.lo) - slack && r <= double(e.hi) + slack;
    }

  private:
    // A segment's extent across the lines, relative to lowest, margin
    // included; lo > hi for none.
    struct span {
        float lo, hi;
    };
    uint32_t firstBucket(const span &e) const { return uint32_t(bucketAt(double(e.lo) - slack)); }
    uint32_t lastBucket(const span &e) const { return uint32_t(bucketAt(double(e.hi) + slack)); }
    // floor(r * scale) clamped to the buckets; from 1 on, truncation is
    // the floor, and it costs far less (it runs twice per segment).
    size_t bucketAt(double r) const {
        const double k = r * scale;
        if (!(k >= 1)) return 0;
        return k >= double(count) ? count - 1 : size_t(k);
    }

    bool built = false;
    double nx_ = 0, ny_ = 0;
    std::unique_ptr<span[]> extent_;  // while building
    double lowest = 0, highest = 0, scale = 1, slack = 0;
    size_t count = 1;
    std::vector<uint32_t> offsets;
    std::unique_ptr<indexEntry[]> entries;
    std::vector<uint32_t> counts;  // per chunk and bucket while building
    size_t chunkSize = 0, chunkCount = 1;
};

}  // namespace hatchScan
