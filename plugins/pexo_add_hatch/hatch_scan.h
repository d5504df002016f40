// What the source files of the scan-line hatch share (README.md beside
// this file maps them): the numbers of the crossing rules, the contour
// segments as the lines read them, the worker threads, and whether the
// processor has the 256-bit lanes that the *_lanes.cpp files use.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_line.h"
#include "drvx/drvx_util.h"
#include "hatch_internal.h"

#if defined(__SSE2__) && defined(__GNUC__)
#include <immintrin.h>
#define HATCH_QUAD_LANES 1
#endif
// The line walks built once more for processors with 256-bit lanes, the
// one to run chosen when the library loads: with three-operand
// instructions they need fewer copies between registers. The same
// operations, none of them fused, so the same numbers.
#if defined(HATCH_QUAD_LANES) && defined(__ELF__)
#define HATCH_WALK_CLONES __attribute__((target_clones("avx", "default")))
#else
#define HATCH_WALK_CLONES
#endif

namespace hatchScan {

// 2 pi rounded to single precision: the angle unit of stored hatches.
constexpr double kTwoPi = 6.2831854820251465;
constexpr double kNudge = 5e-5;      // a line through a contour vertex moves by this
constexpr double kRetryStep = 1e-4;  // a line with an odd crossing count moves by this
constexpr double kVertexDistance = 1e-4;
constexpr int kMaxRetries = 15;
// A segment whose ends both lie farther than this on one side of a scan
// line cannot cross it, not even after the crossing test's rounding to the
// 1e-4 mm grid (the crossing would lie at least 2e-4 mm off the segment in
// x or y).
constexpr double kCandidateMargin = 3e-4;
// Lines per hatch beyond which a box or distance is taken as broken.
constexpr double kMaxScanLines = 2e7;
// Moves of one line off contour vertices before its crossings are taken by
// the half-open rule instead: an outline whose segments are shorter than
// twice the vertex distance would otherwise never let the line settle.
constexpr int kMaxRestarts = 4;
// A line generator's answer when the walk that was to find its group's end
// found the group outside the box its lines were placed for: nothing was
// written, and the group has to be measured first.
constexpr int kMeasureFirst = -1;
// Groups smaller than this are measured first: the walk costs little.
constexpr uint32_t kOpenWalkPoints = 1 << 16;

inline double lesser(double a, double b) { return b < a ? b : a; }
inline double greater(double a, double b) { return b > a ? b : a; }

// The first point of segment id of points a (countA of them) followed by b.
inline const drvx_point *segmentStart(const drvx_point *a, uint32_t countA, const drvx_point *b, uint32_t id) {
    return id < countA ? a + id : b + (id - countA);
}

// The point at byte place at from pts: a list entry of one set of points
// (see segmentSource::keyed) is the place itself, which then goes into
// the reads' own addresses (a number of points took a shift more to
// become one, every time it was read).
inline const drvx_point *atPlace(const drvx_point *pts, uint32_t at) {
    return reinterpret_cast<const drvx_point *>(reinterpret_cast<const char *>(pts) + at);
}

// Asks for the points of the segment at byte place at of pts ahead of
// their use.
inline void fetchSegment(const drvx_point *pts, uint32_t at) {
    __builtin_prefetch(reinterpret_cast<const char *>(pts) + at);
    __builtin_prefetch(reinterpret_cast<const char *>(pts) + size_t(at) + sizeof(drvx_point));
}

// The contour segments of sets A and B, numbered by the index of their
// first point (B's after A's): a segment runs from its point to the next,
// unless its point ends a polyline.
struct segmentSource {
    contourSet a, b;
    // Whether the candidate lists name a segment by the byte place of its
    // first point from a's (keyed: one set, few enough points for every
    // place to fit 32 bits) or by its id.
    bool keyed = false;
    static constexpr uint32_t kKeyedShift = 5;
    static_assert(sizeof(drvx_point) == uint32_t(1) << kKeyedShift, "a point's place is its number shifted");
    static constexpr uint32_t kKeyedLimit = uint32_t(1) << (32 - kKeyedShift);
    // The shift from an id to its list entry.
    uint32_t keyShift() const { return keyed ? kKeyedShift : 0; }
    uint32_t entryOf(uint32_t id) const { return id << keyShift(); }

    uint32_t size() const { return a.count + b.count; }
    const drvx_point *start(uint32_t id) const { return segmentStart(a.pts, a.count, b.pts, id); }
    bool isSegment(uint32_t id) const {
        const contourSet &set = id < a.count ? a : b;
        const uint32_t i = id < a.count ? id : id - a.count;
        return i + 1 < set.count && !(set.pts[i].flags & DRVX_POINT_LAST);
    }
};

// Runs work(chunk) for chunks 0 .. count-1 on up to threads threads; the
// first failure to get memory is passed on after all have ended.
template <typename F>
void parallelChunks(size_t count, unsigned threads, F work) {
    if (threads <= 1 || count <= 1) {
        for (size_t c = 0; c < count; ++c) work(c);
        return;
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto loop = [&] {
        try {
            for (size_t c; !failed && (c = next++) < count;) work(c);
        } catch (...) {
            failed = true;
        }
    };
    std::vector<std::thread> pool;
    try {
        for (unsigned t = 1; t < threads; ++t) pool.emplace_back(loop);
    } catch (...) {
        // Fewer threads than hoped: the ones there are do the work.
    }
    loop();
    for (std::thread &t : pool) t.join();
    if (failed) throw std::bad_alloc();
}

// Two doubles (or two whole numbers) worked on at once: the processor's
// paired instructions where it has them.
typedef double doublePair __attribute__((vector_size(16)));
typedef int32_t intPair __attribute__((vector_size(8)));

// Whether the processor has 256-bit lanes of doubles (quad) and of
// integers (wideInteger), asked once; the paired code serves where it has
// not, and both give the same numbers.
struct laneSupport {
    bool quad = false, wideInteger = false;
    laneSupport() {
#ifdef HATCH_QUAD_LANES
        const unsigned has = drvx_util_processor_lanes();
        quad = (has & DRVX_LANES_AVX) != 0;
        wideInteger = quad && (has & DRVX_LANES_AVX2) != 0;
#endif
    }
};
inline const laneSupport &lanes() {
    static const laneSupport has;
    return has;
}

}  // namespace hatchScan
