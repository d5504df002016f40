// Scan-line hatches: parallel lines stepped across the contour's box, cut
// at their crossings with the contour, the inside spans kept.
// This file places the lines of one generator call (by angle, stepping
// in y or in x, for each line style), builds their segment lists and runs
// the workers over them (hatch_scan_worker.h), block by block on the
// threads or straight into the hatch on one; README.md beside it maps the
// files of the rest of the pipeline.
#include "hatch_scan_worker.h"

namespace hatchScan {

namespace {

double radians(double degrees) { return degrees / 360.0 * kTwoPi; }

double roundHalfAway(double v) { return v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5); }

// Threads worth using for a generator call over n segments and lines
// lines; the result does not depend on it.
unsigned threadsFor(uint64_t n, uint64_t lines, unsigned maxThreads) {
    if (n * lines < (uint64_t(1) << 26) && n < 200000) return 1;
    unsigned t = drvx_util_usable_processors();
    t = t < 1 ? 1 : (t > 8 ? 8 : t);
    return maxThreads && maxThreads < t ? maxThreads : t;
}

bool boxFromElement(const entityPluginRecord *e, scanBox &b) {
    if (!e) return false;
    b = {e->cornerTopLeft.x, e->cornerBottomRight.x, e->cornerTopLeft.y, e->cornerBottomRight.y};
    return std::isfinite(b.left) && std::isfinite(b.right) && std::isfinite(b.top) && std::isfinite(b.bottom) &&
           b.left <= b.right && b.bottom <= b.top;
}

void extendByPoints(scanBox &b, bool &any, const contourSet &set) {
    pointExtent e;
    if (any) e = {b.left, b.right, b.bottom, b.top};
    if (set.measured) {
        e.add(set.extent.left, set.extent.bottom);
        e.add(set.extent.right, set.extent.top);
    } else {
        e.addAll(set.pts, set.count);
    }
    if (!e.empty()) {
        b = {e.left, e.right, e.top, e.bottom};
        any = true;
    }
}

// The next line from l.
void advanceLine(const scanShared &sh, lineState &l) {
    if (sh.su.alternate) l.ascending = !l.ascending;
    if (sh.su.zigzag) {
        sh.step(l.moveStart ? l.start : l.end);
        l.moveStart = !l.moveStart;
    } else {
        sh.step(l.start);
        sh.step(l.end);
    }
}

// The line lists of each direction, from the places of its lines before
// their nudges.
void buildLineLists(scanShared &sh, uint64_t lines, unsigned threads, openWalk *open) {
    if (open && sh.directions != 1) return;
    if (lines == 0 || lines > 4 * uint64_t(sh.src.size()) + 65536) return;
    const int dirs = sh.directions;
    std::vector<double> c[2];
    for (int d = 0; d < dirs; ++d) c[d].reserve(size_t(lines / uint64_t(dirs) + 1));
    lineState l{sh.su.start, sh.su.end, sh.su.ascending, sh.su.moveStartFirst};
    bool even[2] = {true, true};
    for (uint64_t k = 0; k < lines; ++k) {
        const int d = dirs == 2 ? int(k & 1) : 0;
        double nx, ny, at;
        sh.normal(l.start, l.end, nx, ny, at);
        // A line that is not quite parallel to its direction's first would
        // need a list of its own.
        if (!(std::fabs(nx - sh.dirX[d]) + std::fabs(ny - sh.dirY[d]) < 1e-8)) even[d] = false;
        c[d].push_back(at);
        advanceLine(sh, l);
    }
    for (int d = 0; d < dirs; ++d)
        if (even[d])
            sh.lists[d].build(sh.src, sh.dirX[d], sh.dirY[d], std::move(c[d]), sh.boxMagnitude(), threads, open);
}

// All lines of one generator call: the nominal places first (cheap, in
// order), then the crossings of blocks of lines on the threads, then their
// points appended in line order.
int runLines(scanShared &sh, hatchGeometry &out, openWalk *open) {
    constexpr size_t kBlock = 64;
    std::vector<lineState> blockStarts;
    lineState line{sh.su.start, sh.su.end, sh.su.ascending, sh.su.moveStartFirst};
    lineState second = line;
    uint64_t lines = 0;
    while (sh.more(line.start, line.end)) {
        if (lines % kBlock == 0) blockStarts.push_back(line);
        ++lines;
        advanceLine(sh, line);
        if (lines == 1) second = line;
    }
    const unsigned threads = threadsFor(sh.src.size(), lines, sh.ctx.maxThreads);
    if (lines > 0) {
        double c;
        sh.normal(blockStarts[0].start, blockStarts[0].end, sh.dirX[0], sh.dirY[0], c);
        sh.directions = 1;
    }
    if (lines > 1 && sh.su.zigzag) {
        double c;
        sh.normal(second.start, second.end, sh.dirX[1], sh.dirY[1], c);
        if (sh.slotFor(sh.dirX[1], sh.dirY[1]) < 0) sh.directions = 2;
    }
    if (!sh.ctx.everySegment) buildLineLists(sh, lines, threads, open);
    if (open) {
        if (!open->fits()) return kMeasureFirst;
        sh.src.a.count = open->end;
    }
    for (int d = 0; d < sh.directions; ++d)
        if (!sh.lists[d].ready() && !sh.ctx.everySegment) sh.bucketIndex(d, threads);

    if (threads <= 1) {
        // Each line straight into the hatch: no blocks to gather and copy.
        // A line on its list crosses at most its listed segments and the
        // box, so with room for those the hatch is not copied again and
        // again as it grows (lists of long segments, which may be listed
        // for many lines, are no measure). Only into an empty hatch: room
        // made after the lines of another pass would copy those, and all
        // the room they left.
        uint64_t room = 0;
        for (int d = 0; d < sh.directions; ++d) room += sh.lists[d].entries();
        if (out.count() == 0 && room > 0 && room <= 2 * uint64_t(sh.src.size()) + 4 * lines) {
            if (sh.boxEdges) room += 4 * lines;
            if (!out.reserve(out.count() + room)) return RUVO_ERROR_NO_MEMORY;
        }
        scanWorker worker(sh);
        worker.appendTo(&out);
        lineState l = blockStarts.empty() ? lineState{} : blockStarts[0];
        for (uint64_t k = 0; k < lines; ++k) {
            uint32_t n;
            const drvx_point *line = worker.processLine(l, &n);
            if (n) {
                if (!out.append(line, n)) return RUVO_ERROR_NO_MEMORY;
            } else if (worker.full()) {
                return RUVO_ERROR_NO_MEMORY;
            }
            advanceLine(sh, l);
        }
    } else {
        std::vector<std::vector<drvx_point>> parts(blockStarts.size());
        parallelChunks(blockStarts.size(), threads, [&](size_t b) {
            scanWorker worker(sh);
            lineState l = blockStarts[b];
            const uint64_t end = std::min<uint64_t>(lines, (b + 1) * kBlock);
            for (uint64_t k = b * kBlock; k < end; ++k) {
                uint32_t n;
                const drvx_point *line = worker.processLine(l, &n);
                parts[b].insert(parts[b].end(), line, line + n);
                advanceLine(sh, l);
            }
        });
        uint64_t total = out.count();
        for (auto &part : parts) total += part.size();
        if (!out.reserve(total)) return RUVO_ERROR_NO_MEMORY;
        for (auto &part : parts)
            if (!part.empty() && !out.append(part.data(), uint32_t(part.size()))) return RUVO_ERROR_NO_MEMORY;
    }
    if (out.count() == 0) {
        out.clear();
        out.rec->outputValid = 0;
    } else {
        out.points()[out.count() - 1].flags |= DRVX_POINT_LAST;
    }
    return RUVO_OK;
}

// The box the lines cover: the element's box joined with the contour's
// extent (a stale or missing box still covers the contour), widened by m.
bool scanArea(const entityPluginRecord *boxElement, contourSet a, contourSet b, double m, scanBox &box) {
    scanBox e{0, 0, 0, 0};
    bool any = boxFromElement(boxElement, e);
    extendByPoints(e, any, a);
    extendByPoints(e, any, b);
    if (!any) return false;
    box = {e.left - m, e.right + m, e.top + m, e.bottom - m};
    return true;
}

int runScan(const hatchContext &ctx, const hatchParameters &p, hatchGeometry &out, contourSet a, contourSet b,
            const entityPluginRecord *boxElement, const scanSetup &su, const scanBox &box, bool invert,
            openWalk *open) {
    // Lines needed to cross the box; an absurd number means a broken box
    // or distance, not a hatch anyone can mark.
    const double span = su.stepY ? std::fmax(su.start.y, su.end.y) - (su.limit - su.o)
                                 : (su.limit + su.o) - std::fmin(su.start.x, su.end.x);
    if (!std::isfinite(span) || !(su.s > 0) || span / su.s * (su.zigzag ? 2 : 1) > kMaxScanLines)
        return RUVO_ERROR_INVALID_INPUT;
    if (uint64_t(a.count) + b.count > UINT32_MAX) return RUVO_ERROR_INVALID_INPUT;
    segmentSource src{a, b};
    src.keyed = b.count == 0 && a.count < segmentSource::kKeyedLimit;
    try {
        scanShared shared(ctx, p, su, box, (p.options & HATCH_OPTION_BOUNDING_BOX) && boxElement, invert, src);
        return runLines(shared, out, open);
    } catch (const std::bad_alloc &) {
        return RUVO_ERROR_NO_MEMORY;
    }
}

}  // namespace

}  // namespace hatchScan

using namespace hatchScan;

void pointExtent::addAll(const drvx_point *p, uint32_t n) {
    // Plain extremes of x and y together, and the sum of every x - x and
    // y - y, which is 0 while all points are finite and not a number after
    // any that is not: only then is the walk taken again point by point.
    doublePair low = {left, bottom}, high = {right, top}, odd = {0, 0};
    auto take = [&](const drvx_point &q) {
        doublePair a;
        std::memcpy(&a, &q.x, sizeof a);
        low = a < low ? a : low;
        high = a > high ? a : high;
        odd += a - a;
    };
    const drvx_point *e = p + n, *e4 = p + (n & ~3u);
    for (const drvx_point *q = p; q != e4; q += 4) {
        take(q[0]);
        take(q[1]);
        take(q[2]);
        take(q[3]);
    }
    for (const drvx_point *q = e4; q != e; ++q) take(*q);
    if (odd[0] == 0 && odd[1] == 0) {
        left = low[0], bottom = low[1], right = high[0], top = high[1];
        return;
    }
    for (uint32_t i = 0; i < n; ++i) add(p[i].x, p[i].y);
}

namespace {

int scanStepY(const hatchContext &ctx, const hatchParameters &p, hatchGeometry &out, contourSet a, int64_t angle,
              const entityPluginRecord *boxElement, double margin, contourSet b, bool invert, openWalk *open) {
    const double D = p.hatchDistance / 1000.0000001, bm = margin, m = 2 * bm + 1e-7;
    scanBox box;
    if (!scanArea(boxElement, a, b, m, box)) return RUVO_OK;
    scanSetup su{};
    su.stepY = true;
    su.limit = box.bottom;
    if (angle == 90000 || angle == 270000) {
        su.axisAligned = true;
        su.s = D;
        double y = (p.options & HATCH_OPTION_BOUNDING_BOX) ? box.top - 1e-7 : box.top - D - 1e-7;
        if (p.options & HATCH_OPTION_ALIGN_HATCH) y = roundHalfAway((y + D) / D) * D;
        su.start = {box.left - 1e-7, y, 0, 0};
        su.end = {box.right + 1e-7, y, 0, 0};
        su.o = 0;
    } else {
        const double rad = radians(angle / 1000.0);
        // Lines one hatch distance apart: the step along y is the distance
        // over the sine of the line's angle to the y axis.
        su.s = D / std::fabs(std::sin(rad));
        const double ux = std::cos(radians(90.0 - angle / 1000.0)), uy = std::sin(radians(90.0 - angle / 1000.0));
        const double W = box.right - box.left + 2e-7;
        if ((angle >= 45000 && angle < 90000) || (angle >= 225000 && angle < 270000)) {
            su.start = {box.left, box.top - 1e-7, 0, 0};
            su.end = {su.start.x + W * ux, su.start.y + W * uy, 0, 0};
        } else {
            su.end = {box.right, box.top - 1e-7, 0, 0};
            su.start = {su.end.x + W * ux, su.end.y + W * uy, 0, 0};
        }
        su.o = 2 * std::fabs(W * uy);
    }
    su.start.flags = su.end.flags = DRVX_POINT_PROPAGATE;
    su.zigzag = p.hatchStyle == HATCH_STYLE_ZIGZAG;
    if (su.zigzag) su.start.y += su.s / 2;
    const double lower = bm + p.hatchOffset / 1000.0;
    su.start.y -= lower;
    su.end.y -= lower;
    su.ascending = angle <= 135000;
    su.alternate = p.hatchStyle != HATCH_STYLE_LINES_FORWARD;
    su.moveStartFirst = true;
    return runScan(ctx, p, out, a, b, boxElement, su, box, invert, open);
}

int scanStepX(const hatchContext &ctx, const hatchParameters &p, hatchGeometry &out, contourSet a, int64_t angle,
              const entityPluginRecord *boxElement, double margin, contourSet b, bool invert, openWalk *open) {
    const double D = p.hatchDistance / 1000.0000001, bm = margin, m = 2 * bm + 1e-7;
    scanBox box;
    if (!scanArea(boxElement, a, b, m, box)) return RUVO_OK;
    scanSetup su{};
    su.stepY = false;
    su.limit = box.right;
    if (angle == 0 || angle == 180000) {
        su.axisAligned = true;
        su.s = D;
        double x = (p.options & HATCH_OPTION_BOUNDING_BOX) ? box.left + 1e-7 : box.left + D + 1e-7;
        if (p.options & HATCH_OPTION_ALIGN_HATCH) x = roundHalfAway((x - D) / D) * D;
        su.start = {x, box.top + 1e-7, 0, DRVX_POINT_PROPAGATE};
        su.end = {x, box.bottom - 1e-7, 0, DRVX_POINT_PROPAGATE};
        su.o = 0;
    } else {
        const double rad = radians(angle / 1000.0);
        // Lines one hatch distance apart: the step along x is the distance
        // over the cosine of the line's angle to the y axis.
        su.s = D / std::fabs(std::cos(rad));
        const double ux = std::cos(radians(90.0 - angle / 1000.0)), uy = std::sin(radians(90.0 - angle / 1000.0));
        const double W = box.right - box.left;
        if (angle < 90000 || (angle > 180000 && angle < 270000)) {
            su.end = {box.left, box.top - 1e-7, 0, 0};
            su.start = {su.end.x + W * ux, su.end.y + W * uy, 0, 0};
        } else {
            su.start = {box.left, box.bottom - 1e-7, 0, 0};
            su.end = {su.start.x + W * ux, su.start.y + W * uy, 0, 0};
        }
        su.o = 2 * std::fabs(W * ux);
    }
    su.zigzag = p.hatchStyle == HATCH_STYLE_ZIGZAG;
    if (su.zigzag) su.start.x += su.s / 2;
    const double raise = bm + p.hatchOffset / 1000.0;
    su.start.x += raise;
    su.end.x += raise;
    su.ascending = p.hatchStyle != HATCH_STYLE_LINES_FORWARD;  // forward: always top to bottom
    su.alternate = p.hatchStyle != HATCH_STYLE_LINES_FORWARD;
    su.moveStartFirst = false;
    return runScan(ctx, p, out, a, b, boxElement, su, box, invert, open);
}

}  // namespace

int hatchScanlinesStepY(const hatchContext &ctx, const hatchParameters &p, hatchGeometry &out, contourSet a,
                        int64_t angle, const entityPluginRecord *boxElement, double margin, contourSet b, bool invert) {
    return scanStepY(ctx, p, out, a, angle, boxElement, margin, b, invert, nullptr);
}

int hatchScanlinesStepX(const hatchContext &ctx, const hatchParameters &p, hatchGeometry &out, contourSet a,
                        int64_t angle, const entityPluginRecord *boxElement, double margin, contourSet b, bool invert) {
    return scanStepX(ctx, p, out, a, angle, boxElement, margin, b, invert, nullptr);
}

int hatchScanlineGroup(const hatchContext &ctx, const hatchParameters &p, hatchGeometry &out, const drvx_point *pts,
                       uint32_t count, int64_t angle, const entityPluginRecord *boxElement, bool invert,
                       uint32_t *groupCount) {
    const bool y = stepsInY(angle);
    // On one processor the group's end, its extent and the line lists come
    // from one walk over its points, the lines placed for the element's box
    // (which the group fills unless the box is stale). Several processors
    // share the walks instead.
    scanBox eb;
    const unsigned t = drvx_util_usable_processors();
    if (count >= kOpenWalkPoints && boxFromElement(boxElement, eb) && (t == 1 || ctx.maxThreads == 1)) {
        contourSet a(pts, count);
        a.measured = true;
        a.extent.add(eb.left, eb.bottom);
        a.extent.add(eb.right, eb.top);
        openWalk walk;
        walk.left = eb.left;
        walk.right = eb.right;
        walk.bottom = eb.bottom;
        walk.top = eb.top;
        const int r = y ? scanStepY(ctx, p, out, a, angle, boxElement, 0, {}, invert, &walk)
                        : scanStepX(ctx, p, out, a, angle, boxElement, 0, {}, invert, &walk);
        if (r != kMeasureFirst && walk.fits()) {
            *groupCount = walk.end;
            return r;
        }
    }
    const contourSet group = measuredContourGroup(pts, count, 0);
    *groupCount = group.count;
    return y ? scanStepY(ctx, p, out, group, angle, boxElement, 0, {}, invert, nullptr)
             : scanStepX(ctx, p, out, group, angle, boxElement, 0, {}, invert, nullptr);
}

namespace hatchScan {

HATCH_WALK_CLONES __attribute__((noinline)) scanWorker::cutResult scanWorker::cutNow(const drvx_point *a,
                                                                                   drvx_point *x) const {
    return cutHere(a, x);
}

template <bool Wide>
HATCH_WALK_CLONES scanWorker::quickResult scanWorker::quickCollect(double nx, double ny, double c0, const uint32_t *cand,
                                                                   size_t n) {
    cross_.reserve(n);
    const bool keep = listedCand_;
    if (keep) knownFor(cand, n, nx, ny);
    const size_t have = keep ? std::min(knownCount_, n) : 0;
    quickResult early;
    if (have > 0 && stopsEarly(cand, c0, &early)) return early;
    // The first walk over a list places the band of the watched entries.
    if (keep && have == 0) {
        watchAt_ = c0;
        watchCount_ = watchEnd_ = 0;
    }
    const bool watching = keep && watchEnd_ == have && std::fabs(c0 - watchAt_) <= kWatchBand;
    const walkInput in{cand, n, have, nx, ny, c0, placesNow(), known_.data(), knownSettled_.data(), cross_.data()};
    const size_t first = cross_.size();
    size_t count = first, k = 0;
    quickResult result;
    if (watching && have > 0) {
        // The look at the watched entries went through every known
        // one that may stop this walk, and none did: the known part
        // cannot stop it, so the new entries are walked first (behind
        // room for a crossing of every known entry), and the known part
        // only once the walk gets through, its crossings put in front.
        size_t after = first + have;
        k = have;
        if constexpr (Wide)
            result = walkUnknown(in, k, after);
        else
            result = walkFrom<false, true>(in, n, k, after);
        if (result == quickDone) {
            size_t known = 0;
            if constexpr (Wide)
                result = walkKnown(in, known, count);
            else
                result = walkFrom<true, true>(in, have, known, count);
            drvx_point *const c = cross_.data();
            std::memmove(c + count, c + first + have, (after - first - have) * sizeof(drvx_point));
            count += after - first - have;
        }
    } else {
        if constexpr (Wide)
            result = walkKnown(in, k, count);
        else
            result = walkFrom<true, true>(in, have, k, count);
        if (result == quickDone) {
            if (keep && Wide)
                result = walkUnknown(in, k, count);
            else if (keep)
                result = walkFrom<false, true>(in, n, k, count);
            else
                result = walkFrom<false, false>(in, n, k, count);
        }
    }
    // Every candidate up to the one the walk ended at is known now.
    if (keep) knownCount_ = std::max(have, std::min(k + 1, n));
    cross_.setSize(count);
    if (result != quickDone) return result;
    drvx_point *const c = cross_.data(), *w = c + first;
#ifdef HATCH_QUAD_LANES
    if (Wide && quad_ && cut_.vertical())
        result = takeWaitingQuads<waitingOnVertical>(cand, c + count, w, 0);
    else if (Wide && quad_ && level_)
        result = takeWaitingQuads<waitingOnLevel>(cand, c + count, w, ny * c0);
    else
#endif
    if (cut_.vertical())
        result = takeWaiting<waitingOnVertical>(cand, w, c + count, w, 0);
    else if (level_)
        result = takeWaiting<waitingOnLevel>(cand, w, c + count, w, ny * c0);
    else
        result = takeWaiting<waitingAny>(cand, w, c + count, w, 0);
    if (result != quickDone) return result;
    cross_.truncate(size_t(w - c));
    return quickDone;
}

// collect() asks for both.
template scanWorker::quickResult scanWorker::quickCollect<true>(double, double, double, const uint32_t *, size_t);
template scanWorker::quickResult scanWorker::quickCollect<false>(double, double, double, const uint32_t *, size_t);

void scanWorker::knownFor(const uint32_t *cand, size_t n, double nx, double ny) {
    if (projectionsKnown(cand, n, nx, ny) && cut_.settlesAs(knownCut_)) return;
    knownList_ = cand;
    knownSize_ = n;
    knownNx_ = nx;
    knownNy_ = ny;
    knownCut_ = cut_;
    knownCount_ = 0;
    watchEnd_ = 0;
    if (known_.size() < n) {
        const size_t room = n > 2 * known_.size() ? n : 2 * known_.size();
        known_.resize(room);
        knownSettled_.resize(room);
        watch_.resize(room);
    }
}

void scanWorker::watchKnown() {
    const double slack = 1e-9 + 1e-15 * std::fabs(watchAt_);
    const double reach = kCandidateMargin + kWatchBand + slack, end = kNearEnd + kWatchBand + slack;
    const projection *const known = known_.data();
    const int8_t *const settled = knownSettled_.data();
    uint32_t *const watch = watch_.data();
    size_t w = watchCount_;
#pragma GCC unroll 4
    for (size_t k = watchEnd_; k < knownCount_; ++k) {
        const double wa = known[k].pa - watchAt_, wb = known[k].pb - watchAt_;
        if ((wa > reach && wb > reach) || (wa < -reach && wb < -reach)) continue;
        watch[w] = uint32_t(k);
        w += std::fabs(wa) < end || std::fabs(wb) < end || settled[k] <= 0;
    }
    watchCount_ = w;
    watchEnd_ = knownCount_;
}

HATCH_WALK_CLONES bool scanWorker::stopsEarly(const uint32_t *cand, double c0, quickResult *r) {
    if (!(std::fabs(c0 - watchAt_) <= kWatchBand)) return false;
    watchKnown();
    const places pl = placesNow();
    drvx_point *const x = cross_.nextReserved();
    for (size_t i = 0; i < watchCount_; ++i) {
        const uint32_t k = watch_[i];
        const double sa = known_[k].pa - c0, sb = known_[k].pb - c0;
        if ((sa > kCandidateMargin && sb > kCandidateMargin) || (sa < -kCandidateMargin && sb < -kCandidateMargin))
            continue;
        const double da = std::fabs(sa), db = std::fabs(sb);
        auto isSettled = [&]() {
            int8_t &st = knownSettled_[k];
            if (st < 0) {
                const drvx_point *a = pl.at(cand[k]);
                st = cut_.settled(a, a + 1) ? 1 : 0;
            }
            return st > 0;
        };
        if (da < kNearEnd || db < kNearEnd) {
            if (!(da < kNearVertex || db < kNearVertex || !isSettled())) continue;
        } else if (isSettled()) {
            continue;
        } else {
            *r = quickUnsure;
            return true;
        }
        const cutResult c = cutHere(pl.at(cand[k]), x);
        if (c == cutMoves || c == cutUnsure) {
            *r = c == cutMoves ? quickMoved : quickUnsure;
            return true;
        }
    }
    return false;
}

inline __attribute__((always_inline)) scanWorker::quickResult scanWorker::walkKnown(const walkInput &in, size_t &kAt,
                                                                                  size_t &countAt) {
#ifdef HATCH_QUAD_LANES
    if (quad_) {
        const size_t lanesEnd = in.have > kPrefetchAhead ? in.have - kPrefetchAhead : 0;
        while (kAt + 4 <= lanesEnd) {
            kAt = knownQuads(in.known, in.knownSettled, kAt, lanesEnd, in.c0, in.xs, countAt);
            if (kAt + 4 > lanesEnd) break;
            const quickResult r = walkFrom<true, true>(in, std::min(kAt + 8, lanesEnd), kAt, countAt);
            if (r != quickDone) return r;
        }
    }
#endif
    return walkFrom<true, true>(in, in.have, kAt, countAt);
}

inline __attribute__((always_inline)) scanWorker::quickResult scanWorker::walkUnknown(const walkInput &in,
                                                                                    size_t &kAt, size_t &countAt) {
#ifdef HATCH_QUAD_LANES
    if (quad_ && in.pl.one) {
        const size_t lanesEnd = in.n > kPrefetchAhead ? in.n - kPrefetchAhead : 0;
        const bool vertical = cut_.vertical();
        const unknownInput u{in.cand, in.pl.one, in.nx, in.ny, in.c0, vertical ? 0.0 : cut_.slope(),
                             in.known, in.knownSettled, in.xs};
        while (kAt + 4 <= lanesEnd) {
            quickResult r = quickDone;
            kAt = vertical ? unknownQuads<true>(u, kAt, lanesEnd, countAt, r)
                  : level_ ? unknownQuads<false, true>(u, kAt, lanesEnd, countAt, r)
                           : unknownQuads<false>(u, kAt, lanesEnd, countAt, r);
            if (r != quickDone) return r;
            if (kAt + 4 > lanesEnd) break;
            r = walkFrom<false, true>(in, std::min(kAt + 8, lanesEnd), kAt, countAt);
            if (r != quickDone) return r;
        }
    }
#endif
    return walkFrom<false, true>(in, in.n, kAt, countAt);
}

// The quick walk over candidates kAt up to end (Known: their projections
// were kept by an earlier walk, those coming first; Keep: what is learnt is
// kept, the candidates being a line list's): quickDone when it gets there,
// else the reason it ended at candidate kAt. countAt places kept so far,
// some of them waiting for their crossings. Each kind is a loop of its own,
// its state in locals.
template <bool Known, bool Keep>
scanWorker::quickResult scanWorker::walkFrom(const walkInput &in, size_t end, size_t &kAt, size_t &countAt) {
    const uint32_t *const cand = in.cand;
    const size_t n = in.n, have = in.have;
    const double nx = in.nx, ny = in.ny, c0 = in.c0;
    const places pl = in.pl;
    projection *const known = in.known;
    int8_t *const knownSettled = in.knownSettled;
    drvx_point *const xs = in.xs;
    size_t k = kAt;
    // The next place kept as a pointer: a count took a shift per place to
    // become one.
    drvx_point *out = xs + countAt;
    quickResult result = quickDone;
    // The entries whose segment kPrefetchAhead places on is asked for:
    // from fetchFrom (those not known) up to fetchTo.
    const size_t fetchTo = n > kPrefetchAhead ? n - kPrefetchAhead : 0;
    const size_t fetchFrom = have > kPrefetchAhead ? have - kPrefetchAhead : 0;
    for (; k < end; ++k) {
        const drvx_point *a = nullptr;
        double pa, pb;
        if constexpr (Known) {
            pa = known[k].pa;
            pb = known[k].pb;
            if (k >= fetchFrom && k < fetchTo) pl.fetch(cand[k + kPrefetchAhead]);
        } else {
            if (k < fetchTo) pl.fetch(cand[k + kPrefetchAhead]);
            a = pl.at(cand[k]);
            pa = nx * a[0].x + ny * a[0].y;
            pb = nx * a[1].x + ny * a[1].y;
            if constexpr (Keep) {
                known[k] = {pa, pb};
                knownSettled[k] = -1;
            }
        }
        const double sa = pa - c0, sb = pb - c0;
        if ((sa > kCandidateMargin && sb > kCandidateMargin) || (sa < -kCandidateMargin && sb < -kCandidateMargin))
            continue;
        const double da = std::fabs(sa), db = std::fabs(sb);
        // Whether the segment is settled, asked once per list entry: a
        // segment read just now (its points at hand) is asked at once; one
        // known before may have been asked already.
        auto isSettled = [&]() {
            if constexpr (!Known) {
                const bool settled = cut_.settled(a, a + 1);
                if constexpr (Keep) knownSettled[k] = settled ? 1 : 0;
                return settled;
            } else {
                int8_t &s = knownSettled[k];
                if (s < 0) {
                    a = pl.at(cand[k]);
                    s = cut_.settled(a, a + 1) ? 1 : 0;
                }
                return s > 0;
            }
        };
        // An end within kNearEnd: tested here as the full collection tests
        // it, in the same order (it need not be settled), unless both ends
        // lie too far for its crossing to come near either as a rule: such a
        // segment that does not lie along the line waits like those of the
        // segments farther off.
        bool now = false;
        if (da < kNearEnd || db < kNearEnd) {
            now = da < kNearVertex || db < kNearVertex || !isSettled();
        } else if (!isSettled()) {
            result = quickUnsure;
            break;
        }
        if (now) {
            if (Known) a = pl.at(cand[k]);
            const cutResult r = cutNow(a, out);
            if (r == cutMissed) continue;
            if (r != cutKept) {
                result = r == cutMoves ? quickMoved : quickUnsure;
                break;
            }
        } else {
            const uint32_t at = uint32_t(k);
            out->flags = kWaiting;
            std::memcpy(&out->x, &at, sizeof at);
        }
        ++out;
    }
    kAt = k;
    countAt = size_t(out - xs);
    return result;
}

}  // namespace hatchScan

#ifdef HATCH_QUAD_LANES

namespace hatchScan {

inline __attribute__((target("avx"), always_inline)) __m256d scanWorker::outsideRounded(__m256d r, __m256d lo,
                                                                                        __m256d hi, __m256d between) {
    auto grid = [&](__m256d v) __attribute__((target("avx"), always_inline)) {
        // 0.5 with v's sign: -0.5 for a negative zero too, whose units
        // are a zero all the same.
        const __m256d half = _mm256_or_pd(_mm256_set1_pd(0.5), _mm256_and_pd(v, _mm256_set1_pd(-0.0)));
        return _mm256_round_pd(_mm256_add_pd(_mm256_mul_pd(v, _mm256_set1_pd(10000.0)), half),
                               _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    };
    const __m256d nearer = _mm256_max_pd(_mm256_min_pd(r, hi), lo);
    return _mm256_andnot_pd(between, _mm256_cmp_pd(grid(r), grid(nearer), _CMP_NEQ_OQ));
}

template <scanWorker::waitingLine Line>
__attribute__((target("avx"), noinline)) scanWorker::quickResult scanWorker::takeWaitingQuads(const uint32_t *cand,
                                                                                              const drvx_point *e,
                                                                                              drvx_point *&w,
                                                                                              double lineY) const {
#define HATCH_AVX __attribute__((target("avx"), always_inline))
    static_assert(Line == waitingOnVertical || Line == waitingOnLevel, "a vertical or a level line");
    static_assert(sizeof(drvx_point) == 4 * sizeof(double) && offsetof(drvx_point, flags) == 3 * sizeof(double),
                  "a point fills four lanes, its flags the low half of the last");
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
    const __m256d plain = _mm256_set1_pd(lineCut::kPlain), apartBound = _mm256_set1_pd(lineCut::kPlainApart);
    const __m256d minusPlain = _mm256_set1_pd(-lineCut::kPlain);
    const __m256d infinite = _mm256_set1_pd(HUGE_VAL), zero = _mm256_setzero_pd();
    const __m256d lineAt = _mm256_set1_pd(Line == waitingOnVertical ? cut_.lineX() : cut_.intercept());
    const __m256d lineFlags = _mm256_castsi256_pd(_mm256_set1_epi64x(int64_t(cut_.keptFlags())));
    const __m256d levelY = _mm256_set1_pd(lineY), levelSlack = _mm256_set1_pd(kLevelSlack);
    const drvx_point *const one = single_;
    const drvx_point *i = w;
    drvx_point *to = w;
    alignas(32) drvx_point found[4];
    for (;;) {
        // The next four waiting places (in the lanes of entries 0, 2, 1
        // and 3, as the loads pair them).
        // Mostly the next four places.
        const drvx_point *waiting[4];
        const bool next = e - i >= 4 && (i[0].flags & i[1].flags & i[2].flags & i[3].flags & kWaiting);
        const drvx_point *stop = i + 4;
        uint32_t at[4];
        if (next) {
            for (int g = 0; g < 4; ++g) std::memcpy(&at[g], &i[g].x, sizeof at[g]);
        } else {
            int got = 0;
            for (stop = i; stop != e && got < 4; ++stop)
                if (stop->flags & kWaiting) waiting[got++] = stop;
            if (got < 4) break;
            for (int g = 0; g < 4; ++g) std::memcpy(&at[g], &waiting[g]->x, sizeof at[g]);
        }
        auto segmentOf = [&](uint32_t place) HATCH_AVX {
            return one ? atPlace(one, cand[place]) : sh_.src.start(cand[place]);
        };
        const drvx_point *seg[4];
        for (int g = 0; g < 4; ++g) seg[g] = segmentOf(at[g]);
        const __m256d s01 = _mm256_loadu2_m128d(&seg[1][0].x, &seg[0][0].x);
        const __m256d s23 = _mm256_loadu2_m128d(&seg[3][0].x, &seg[2][0].x);
        const __m256d e01 = _mm256_loadu2_m128d(&seg[1][1].x, &seg[0][1].x);
        const __m256d e23 = _mm256_loadu2_m128d(&seg[3][1].x, &seg[2][1].x);
        const __m256d x1 = _mm256_unpacklo_pd(s01, s23), y1 = _mm256_unpackhi_pd(s01, s23);
        const __m256d x2 = _mm256_unpacklo_pd(e01, e23), y2 = _mm256_unpackhi_pd(e01, e23);
        // The segment's slope and intercept, and the crossing.
        const __m256d ka = _mm256_div_pd(_mm256_sub_pd(y2, y1), _mm256_sub_pd(x2, x1));
        const __m256d ia = _mm256_sub_pd(y1, _mm256_mul_pd(ka, x1));
        __m256d x, y, usable = _mm256_cmp_pd(x2, x1, _CMP_NEQ_UQ);  // a slanted segment
        if (Line == waitingOnVertical) {
            x = lineAt;
            y = _mm256_add_pd(_mm256_mul_pd(ka, x), ia);
        } else {
            const __m256d slope = _mm256_and_pd(ka, magnitude);
            usable = _mm256_and_pd(usable, _mm256_and_pd(_mm256_cmp_pd(slope, plain, _CMP_LT_OQ),
                                                         _mm256_cmp_pd(slope, apartBound, _CMP_GT_OQ)));
            x = _mm256_div_pd(_mm256_sub_pd(lineAt, ia), ka);
            y = _mm256_add_pd(_mm256_mul_pd(ka, x), ia);
        }
        // lineCut's place() of kWithinSmall, x and y each as there. The
        // ends below the bound from the segment's own least and greatest
        // coordinates: a NaN end, which these may pass over, already
        // makes the slope and so the crossing NaN, not small.
        const __m256d leastX = _mm256_min_pd(x1, x2), mostX = _mm256_max_pd(x2, x1);
        const __m256d leastY = _mm256_min_pd(y1, y2), mostY = _mm256_max_pd(y2, y1);
        const __m256d ends =
            _mm256_and_pd(_mm256_cmp_pd(_mm256_max_pd(mostX, mostY), plain, _CMP_LT_OQ),
                          _mm256_cmp_pd(_mm256_min_pd(leastX, leastY), minusPlain, _CMP_GT_OQ));
        const __m256d betweenX =
            _mm256_and_pd(_mm256_cmp_pd(x, leastX, _CMP_GE_OQ), _mm256_cmp_pd(x, mostX, _CMP_LE_OQ));
        const __m256d betweenY =
            _mm256_and_pd(_mm256_cmp_pd(y, leastY, _CMP_GE_OQ), _mm256_cmp_pd(y, mostY, _CMP_LE_OQ));
        // Within the segment (kWithinSmall), or off it with x and y
        // below the bound too (kSmallOnly): then outside where x or y
        // rounds outside the segment's own, as outsideRounded() tells.
        const __m256d within = _mm256_and_pd(betweenX, betweenY);
        const __m256d small = _mm256_and_pd(_mm256_cmp_pd(_mm256_and_pd(x, magnitude), plain, _CMP_LT_OQ),
                                            _mm256_cmp_pd(_mm256_and_pd(y, magnitude), plain, _CMP_LT_OQ));
        usable = _mm256_and_pd(usable, _mm256_and_pd(ends, small));
        __m256d outside = zero;
        if (_mm256_movemask_pd(_mm256_andnot_pd(within, usable)))
            outside = _mm256_or_pd(outsideRounded(x, leastX, mostX, betweenX),
                                   outsideRounded(y, leastY, mostY, betweenY));
        // The ends' heights and flags.
        const __m256d zf01 = _mm256_loadu2_m128d(&seg[1][0].z, &seg[0][0].z);
        const __m256d zf23 = _mm256_loadu2_m128d(&seg[3][0].z, &seg[2][0].z);
        const __m256d zg01 = _mm256_loadu2_m128d(&seg[1][1].z, &seg[0][1].z);
        const __m256d zg23 = _mm256_loadu2_m128d(&seg[3][1].z, &seg[2][1].z);
        const __m256d z1 = _mm256_unpacklo_pd(zf01, zf23), z2 = _mm256_unpacklo_pd(zg01, zg23);
        const __m256d flags = _mm256_and_pd(
            _mm256_and_pd(_mm256_unpackhi_pd(zf01, zf23), _mm256_unpackhi_pd(zg01, zg23)), lineFlags);
        // A crossing on the segment needs its ends at one finite height.
        usable = _mm256_and_pd(
            usable, _mm256_or_pd(outside, _mm256_and_pd(_mm256_cmp_pd(z2, z1, _CMP_EQ_OQ),
                                                        _mm256_cmp_pd(_mm256_and_pd(z1, magnitude), infinite,
                                                                      _CMP_LT_OQ))));
        const __m256d z = _mm256_add_pd(z1, zero);
        // On a level line, cutBy() keeps a crossing within its slack of
        // the line's y at once (most); one farther off (rare) is left to
        // cutBy() itself, which may find it near an end.
        if (Line == waitingOnLevel)
            usable = _mm256_and_pd(
                usable, _mm256_or_pd(outside, _mm256_cmp_pd(_mm256_and_pd(_mm256_sub_pd(y, levelY), magnitude),
                                                            levelSlack, _CMP_LT_OQ)));
        const unsigned plainLanes = unsigned(_mm256_movemask_pd(usable));
        const unsigned missed = unsigned(_mm256_movemask_pd(outside));
        // The four crossings as points: x, y, z and the flags of each.
        const __m256d xyLow = _mm256_unpacklo_pd(x, y), xyHigh = _mm256_unpackhi_pd(x, y);
        const __m256d zfLow = _mm256_unpacklo_pd(z, flags), zfHigh = _mm256_unpackhi_pd(z, flags);
        const __m256d p0 = _mm256_permute2f128_pd(xyLow, zfLow, 0x20);
        const __m256d p1 = _mm256_permute2f128_pd(xyLow, zfLow, 0x31);
        const __m256d p2 = _mm256_permute2f128_pd(xyHigh, zfHigh, 0x20);
        const __m256d p3 = _mm256_permute2f128_pd(xyHigh, zfHigh, 0x31);
        // Four places in a row, all plain (most): the crossings kept
        // written in order over the places just read, each one after
        // the other's place where that is kept.
        if (next && plainLanes == 15) {
            if (!missed) {
                _mm256_storeu_pd(&to[0].x, p0);
                _mm256_storeu_pd(&to[1].x, p1);
                _mm256_storeu_pd(&to[2].x, p2);
                _mm256_storeu_pd(&to[3].x, p3);
                to += 4;
                i = stop;
                continue;
            }
            _mm256_storeu_pd(&to->x, p0);
            to += !(missed & 1);
            _mm256_storeu_pd(&to->x, p1);
            to += !(missed & 4);
            _mm256_storeu_pd(&to->x, p2);
            to += !(missed & 2);
            _mm256_storeu_pd(&to->x, p3);
            to += !(missed & 8);
            i = stop;
            continue;
        }
        _mm256_store_pd(&found[0].x, p0);
        _mm256_store_pd(&found[1].x, p1);
        _mm256_store_pd(&found[2].x, p2);
        _mm256_store_pd(&found[3].x, p3);
        if (next)
            for (int g = 0; g < 4; ++g) waiting[g] = i + g;
        // The places up to the fourth waiting one closed up in order;
        // waiting place g's lane is bit (g & 1) * 2 + (g >> 1).
        for (int g = 0; g < 4; ++g, ++i) {
            for (; i != waiting[g]; ++i) {
                if (to != i) *to = *i;
                ++to;
            }
            const unsigned bit = 1u << ((g & 1) * 2 + (g >> 1));
            if (plainLanes & bit) {
                if (missed & bit) continue;
                *to++ = found[g];
            } else {
                // The segment again from its waiting place, not yet
                // written over (to has not passed it), so that the four
                // need not be kept through the lanes.
                uint32_t place;
                std::memcpy(&place, &waiting[g]->x, sizeof place);
                const cutResult r = cutBy<Line>(cut_, segmentOf(place), to, lineY);
                if (r != cutMissed) {
                    if (r != cutKept) {
                        w = to;
                        return r == cutMoves ? quickMoved : quickUnsure;
                    }
                    ++to;
                }
            }
        }
        i = stop;
    }
    // The last few one by one.
    w = to;
    return takeWaiting<Line>(cand, i, e, w, lineY);
#undef HATCH_AVX
}

// quickCollect() asks for both.
template scanWorker::quickResult scanWorker::takeWaitingQuads<scanWorker::waitingOnVertical>(const uint32_t *,
                                                                                            const drvx_point *,
                                                                                            drvx_point *&, double) const;
template scanWorker::quickResult scanWorker::takeWaitingQuads<scanWorker::waitingOnLevel>(const uint32_t *,
                                                                                         const drvx_point *,
                                                                                         drvx_point *&, double) const;

inline __attribute__((target("avx"), always_inline)) drvx_point *scanWorker::putWaiting(drvx_point *out, size_t k,
                                                                                         unsigned far) {
    if (!far) {
        for (unsigned e = 0; e < 4; ++e) {
            const uint32_t place = uint32_t(k + e);
            out[e].flags = kWaiting;
            std::memcpy(&out[e].x, &place, sizeof place);
        }
        return out + 4;
    }
    // The kept entries' places packed to the front, four written.
    const __m128i places = _mm_add_epi32(_mm_set1_epi32(int(uint32_t(k))),
                                         _mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(kWaitingBytes.order[far]))));
    const uint32_t place[4] = {uint32_t(_mm_cvtsi128_si32(places)), uint32_t(_mm_extract_epi32(places, 1)),
                               uint32_t(_mm_extract_epi32(places, 2)), uint32_t(_mm_extract_epi32(places, 3))};
    for (unsigned e = 0; e < 4; ++e) {
        out[e].flags = kWaiting;
        std::memcpy(&out[e].x, &place[e], sizeof place[e]);
    }
    return reinterpret_cast<drvx_point *>(reinterpret_cast<char *>(out) + kWaitingBytes.keptBytes[far]);
}

template <bool Vertical, bool Level>
__attribute__((target("avx"), noinline)) size_t scanWorker::unknownQuads(const unknownInput &in, size_t k, size_t end,
                                                                         size_t &count, quickResult &result) const {
    const __m256d normal = _mm256_setr_pd(in.nx, in.ny, in.nx, in.ny), at = _mm256_set1_pd(in.c0);
    const __m256d margin = _mm256_set1_pd(kCandidateMargin), below = _mm256_set1_pd(-kCandidateMargin);
    const __m256d nearVertex = _mm256_set1_pd(kNearVertex);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX)), zero = _mm256_setzero_pd();
    const __m256d slope = _mm256_set1_pd(in.slope), rise = _mm256_set1_pd(2e-4);
    const drvx_point *const one = in.one;
    const uint32_t *const cand = in.cand;
    drvx_point *out = in.xs + count;
    const size_t last = end - 3;
    do {
        const uint32_t *const ck = cand + k;
        for (size_t e = 0; e < 4; ++e) fetchSegment(one, ck[kPrefetchAhead + e]);
        const drvx_point *a0 = atPlace(one, ck[0]), *a1 = atPlace(one, ck[1]), *a2 = atPlace(one, ck[2]),
                         *a3 = atPlace(one, ck[3]);
        const __m256d s01 = _mm256_loadu2_m128d(&a1[0].x, &a0[0].x), e01 = _mm256_loadu2_m128d(&a1[1].x, &a0[1].x);
        const __m256d s23 = _mm256_loadu2_m128d(&a3[0].x, &a2[0].x), e23 = _mm256_loadu2_m128d(&a3[1].x, &a2[1].x);
        // (pa, pb, pa', pb') of entries k, k + 1 and of k + 2, k + 3,
        // each as nx * x + ny * y.
        const __m256d p01 = _mm256_hadd_pd(_mm256_mul_pd(s01, normal), _mm256_mul_pd(e01, normal));
        const __m256d p23 = _mm256_hadd_pd(_mm256_mul_pd(s23, normal), _mm256_mul_pd(e23, normal));
        // The sides in the interleaved order (entries 0, 2, 1, 3).
        const __m256d d01 = _mm256_sub_pd(p01, at), d23 = _mm256_sub_pd(p23, at);
        const __m256d sa = _mm256_unpacklo_pd(d01, d23), sb = _mm256_unpackhi_pd(d01, d23);
        const unsigned far = unsigned(_mm256_movemask_pd(
            _mm256_or_pd(_mm256_and_pd(_mm256_cmp_pd(sa, margin, _CMP_GT_OQ), _mm256_cmp_pd(sb, margin, _CMP_GT_OQ)),
                         _mm256_and_pd(_mm256_cmp_pd(sa, below, _CMP_LT_OQ), _mm256_cmp_pd(sb, below, _CMP_LT_OQ)))));
        // An end within kNearVertex: walkFrom() tests the crossing at
        // once (an entry with both ends farther, settled, waits there
        // whether or not an end lies within kNearEnd).
        const unsigned near = unsigned(_mm256_movemask_pd(
            _mm256_or_pd(_mm256_cmp_pd(_mm256_and_pd(sa, magnitude), nearVertex, _CMP_LT_OQ),
                         _mm256_cmp_pd(_mm256_and_pd(sb, magnitude), nearVertex, _CMP_LT_OQ))));
        // lineCut::settled() in lanes, as the certifying walk asks it
        // (its test of equal x left out: such an entry at most goes to
        // walkFrom(), which asks settled() itself).
        const __m256d g01 = _mm256_sub_pd(e01, s01), g23 = _mm256_sub_pd(e23, s23);
        const __m256d dx = _mm256_unpacklo_pd(g01, g23);
        unsigned steady;
        if (Vertical) {
            steady = unsigned(_mm256_movemask_pd(_mm256_cmp_pd(dx, zero, _CMP_NEQ_OQ)));
        } else {
            const __m256d dy = _mm256_unpackhi_pd(g01, g23);
            const __m256d off =
                _mm256_and_pd(Level ? dy : _mm256_sub_pd(dy, _mm256_mul_pd(slope, dx)), magnitude);
            steady = unsigned(_mm256_movemask_pd(
                _mm256_cmp_pd(off, _mm256_mul_pd(rise, _mm256_and_pd(dx, magnitude)), _CMP_GE_OQ)));
        }
        if ((far | near | steady) != 15) break;
        _mm256_storeu_pd(&in.known[k].pa, p01);
        _mm256_storeu_pd(&in.known[k + 2].pa, p23);
        // Settledness is not asked where the crossing is tested at once.
        std::memcpy(in.settled + k, &kSettledBytes.of[far | near], 4);
        if (const unsigned test = near & ~far) {
            // Entry by entry, in list order.
            const drvx_point *const seg[4] = {a0, a1, a2, a3};
            for (unsigned e = 0; e < 4; ++e) {
                const unsigned b = 1u << ((e & 1) * 2 + (e >> 1));
                if (far & b) continue;
                if (test & b) {
                    const cutResult r = cutNow(seg[e], out);
                    if (r == cutMissed) continue;
                    if (r != cutKept) {
                        result = r == cutMoves ? quickMoved : quickUnsure;
                        count = size_t(out - in.xs);
                        return k + e;
                    }
                } else {
                    const uint32_t place = uint32_t(k + e);
                    out->flags = kWaiting;
                    std::memcpy(&out->x, &place, sizeof place);
                }
                ++out;
            }
            continue;
        }
        out = putWaiting(out, k, far);
    } while ((k += 4) < last);
    count = size_t(out - in.xs);
    return k;
}

// walkUnknown() asks for each kind of line.
template size_t scanWorker::unknownQuads<true, false>(const unknownInput &, size_t, size_t, size_t &,
                                                      quickResult &) const;
template size_t scanWorker::unknownQuads<false, true>(const unknownInput &, size_t, size_t, size_t &,
                                                      quickResult &) const;
template size_t scanWorker::unknownQuads<false, false>(const unknownInput &, size_t, size_t, size_t &,
                                                       quickResult &) const;

__attribute__((target("avx"), noinline)) size_t scanWorker::knownQuads(const projection *known, const int8_t *settled,
                                                                       size_t k, size_t end, double c0, drvx_point *xs,
                                                                       size_t &count) {
    static_assert(sizeof(projection) == 2 * sizeof(double), "two entries' projections fill four lanes");
    const __m256d at = _mm256_set1_pd(c0), margin = _mm256_set1_pd(kCandidateMargin);
    const __m256d below = _mm256_set1_pd(-kCandidateMargin), nearEnd = _mm256_set1_pd(kNearEnd);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
    drvx_point *out = xs + count;
    const size_t last = end - 3;
    do {
        // The sides of entries k, k + 2, k + 1 and k + 3 (interleaved
        // bits, as the certifying walk's).
        const __m256d s01 = _mm256_sub_pd(_mm256_loadu_pd(&known[k].pa), at);
        const __m256d s23 = _mm256_sub_pd(_mm256_loadu_pd(&known[k + 2].pa), at);
        const __m256d sa = _mm256_unpacklo_pd(s01, s23), sb = _mm256_unpackhi_pd(s01, s23);
        const __m256d farLanes =
            _mm256_or_pd(_mm256_and_pd(_mm256_cmp_pd(sa, margin, _CMP_GT_OQ), _mm256_cmp_pd(sb, margin, _CMP_GT_OQ)),
                         _mm256_and_pd(_mm256_cmp_pd(sa, below, _CMP_LT_OQ), _mm256_cmp_pd(sb, below, _CMP_LT_OQ)));
        const __m256d nearLanes =
            _mm256_or_pd(_mm256_cmp_pd(_mm256_and_pd(sa, magnitude), nearEnd, _CMP_LT_OQ),
                         _mm256_cmp_pd(_mm256_and_pd(sb, magnitude), nearEnd, _CMP_LT_OQ));
        // An end near and not passed over (the sign bits of the near
        // lanes and not the far).
        if (!_mm256_testc_pd(farLanes, nearLanes)) break;
        const unsigned far = unsigned(_mm256_movemask_pd(farLanes));
        // Every entry not passed over known settled (1, byte e of
        // entry e), else walkFrom() asks or stops.
        uint32_t known4;
        std::memcpy(&known4, settled + k, sizeof known4);
        if ((known4 ^ 0x01010101u) & kWaitingBytes.of[far]) break;
        out = putWaiting(out, k, far);
    } while ((k += 4) < last);
    count = size_t(out - xs);
    return k;
}

}  // namespace hatchScan

#endif
