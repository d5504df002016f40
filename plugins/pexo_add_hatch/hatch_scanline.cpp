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
