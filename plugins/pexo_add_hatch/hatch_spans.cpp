// One scan line made into its hatch points: its crossings collected
// (hatch_crossings.cpp), put in order along the line, close pairs removed,
// a retry where an odd count is left, and the rest flagged as the starts
// and ends of the line's spans. Lines over many rings go through the lane
// form in hatch_spans_lanes.cpp where it keeps every point.
#include "hatch_scan_worker.h"

namespace {

double dist2d(const drvx_point &a, const drvx_point &b) { return std::hypot(b.x - a.x, b.y - a.y); }

}  // namespace

namespace hatchScan {

const drvx_point *scanWorker::processLine(const lineState &line, uint32_t *count) {
    // Nudges move this line only: the next one starts again from the
    // raster, so lines never drift off it.
    lineStart_ = line.start;
    lineEnd_ = line.end;
    cut_.set(lineStart_, lineEnd_);
    // Its first candidates are looked up afresh (most lines over a
    // sparse outline ask only once, and the check would be wasted).
    lastListed_ = false;
    uint32_t n = 0;
    for (int retries = 0;;) {
        collect();
        sortCrossings(line.ascending);
        n = uint32_t(cross_.size());
#ifdef HATCH_QUAD_LANES
        // Close crossings go in pairs, so an even count stays even: the
        // points of a line over many rings with none close go out at
        // once, without a walk of their own to look for close ones.
        if (__builtin_expect(n >= kFlagIntoFewest, 0) && !(n & 1) && into_) {
            const int put = flagOut(n, *into_);
            if (put != 0) {
                full_ |= put < 0;
                n = 0;
                break;
            }
        }
#endif
        n = removeCloseCrossings(cross_.data(), n, minStep_);
        if ((n & 1) && n != 1) {
            if (++retries <= kMaxRetries) {
                nudge(kRetryStep);
                continue;
            }
            n = 0;
        }
        break;
    }
    *count = n >= 2 && !(n & 1) ? finishLine(n) : 0;
    return cross_.data();
}

__attribute__((noinline)) bool scanWorker::sortedByRuns(size_t n, bool ascending) {
    size_t first;
    if (order_.oneRun(cross_.data(), n, sh_.su.stepY, ascending, cross_.spare(2 * n), &first, lanes().quad)) {
        cross_.takeSpare(first);
        return true;
    }
    if (order_.byRuns(cross_.data(), n, sh_.su.stepY, ascending, cross_.spare(n))) {
        cross_.takeSpare(0);
        return true;
    }
    return false;
}

void scanWorker::sortCrossings(bool ascending) {
    const size_t n = cross_.size();
    // A line over a ring or two (most outlines) has too few crossings
    // for their runs to pay: not even a look at them.
    if (n >= crossingOrder::kFewest && sortedByRuns(n, ascending)) return;
    drvx_point *b = cross_.begin(), *e = cross_.end();
    if (sh_.su.stepY) {
        if (ascending)
            std::sort(b, e, [](const drvx_point &p, const drvx_point &q) { return p.x < q.x; });
        else
            std::sort(b, e, [](const drvx_point &p, const drvx_point &q) { return p.x > q.x; });
    } else {
        if (ascending)
            std::sort(b, e, [](const drvx_point &p, const drvx_point &q) { return p.y < q.y; });
        else
            std::sort(b, e, [](const drvx_point &p, const drvx_point &q) { return p.y > q.y; });
    }
}

uint32_t scanWorker::finishLine(uint32_t n) {
    drvx_point *c = cross_.data();
    const bool boxEnds = this->boxEnds(n);
    if (!boxEnds && minStep_ >= 0 && n > 0 && flagInPlace(c, n)) return endLine(c, n);
    if (boxEnds) {
        c[2] = c[n - 2];
        c[3] = c[n - 1];
        n = 4;
    }
    uint32_t w = 0;
    bool startNext = !sh_.invert;
    for (uint32_t i = 0; i < n; ++i) {
        drvx_point pt = c[i];
        if (w > 0) {
            const drvx_point &last = c[w - 1];
            if (last.x == pt.x && last.y == pt.y && last.z == pt.z) continue;
        }
        pt.flags &= DRVX_POINT_PROPAGATE;
        if (w == 0) pt.flags |= DRVX_POINT_SCANLINE_START;
        pt.flags |= startNext ? DRVX_POINT_LINE_START : (DRVX_POINT_LINE_END | DRVX_POINT_LAST);
        startNext = !startNext;
        c[w++] = pt;
    }
    return endLine(c, w);
}

bool scanWorker::flagInPlace(drvx_point *c, uint32_t n) const {
    const uint32_t on = sh_.invert ? DRVX_POINT_LINE_END | DRVX_POINT_LAST : DRVX_POINT_LINE_START;
    const uint32_t off = sh_.invert ? DRVX_POINT_LINE_START : DRVX_POINT_LINE_END | DRVX_POINT_LAST;
    doublePair odd = {0, 0};
    // A pointer walk: 32-bit places took an extension each.
    drvx_point *q = c, *const pairsEnd = c + (n & ~1u);
    for (; q != pairsEnd; q += 2) {
        doublePair a, b;
        std::memcpy(&a, &q[0].x, sizeof a);
        std::memcpy(&b, &q[1].x, sizeof b);
        odd += a + b;
        q[0].flags |= on;
        q[1].flags |= off;
    }
    if (n & 1) {
        doublePair a;
        std::memcpy(&a, &q->x, sizeof a);
        odd += a;
        q->flags |= on;
    }
    c[0].flags |= DRVX_POINT_SCANLINE_START;
    odd -= odd;
    return odd[0] == 0 && odd[1] == 0;
}

}  // namespace hatchScan

using namespace hatchScan;

uint32_t removeCloseCrossings(drvx_point *c, uint32_t n, double minStep) {
    // Removing a close pair only brings its two outer neighbours together,
    // so a walk that restarts from the first pair finds its next close pair
    // at the kept point before the removed one: a stack gives the same.
    // Until the first removal every crossing stays where it is and the
    // stack top is the one before: a walk over neighbours finds it, most
    // of it four points a step where the processor has the lanes.
    uint32_t i = 1;
    for (;;) {
        uint32_t stop = n;
#ifdef HATCH_QUAD_LANES
        // A whole step or none: the few crossings of a line over one ring
        // are not worth the call.
        if (n >= 5 && lanes().quad) {
            i = nearStep(c, i, n, minStep);
            stop = uint32_t(std::min<uint64_t>(n, uint64_t(i) + 4));
        }
#endif
        for (; i < stop; ++i)
            if (std::fabs(c[i].x - c[i - 1].x) <= minStep && std::fabs(c[i].y - c[i - 1].y) <= minStep &&
                dist2d(c[i - 1], c[i]) <= minStep)
                break;
        if (i < stop || i >= n) break;
    }
    if (i >= n) return n;
    uint32_t top = i - 1;  // the pair at i - 1 and i removed
    for (++i; i < n; ++i) {
        // The distance is never below either of its components: most
        // neighbours are told apart without it.
        if (top > 0 && std::fabs(c[i].x - c[top - 1].x) <= minStep && std::fabs(c[i].y - c[top - 1].y) <= minStep &&
            dist2d(c[top - 1], c[i]) <= minStep) {
            --top;
            continue;
        }
        c[top] = c[i];
        ++top;
    }
    return top;
}
