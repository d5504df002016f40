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

namespace {

using hatchScan::kVertexDistance;


// Whether a and b lie closer than d in x/y.
bool closer(const drvx_point &a, const drvx_point &b, double d) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy < d * d;
}

}  // namespace

namespace hatchScan {

const uint32_t *scanWorker::listed(double nx, double ny, double c, size_t *n) {
    if (lastListed_ && sameBits(nx, lastNx_) && sameBits(ny, lastNy_))
        if (const uint32_t *ids = sh_.lists[0].again(lastAt_, c, n)) return ids;
    for (int d = 0; d < sh_.directions; ++d) {
        size_t at;
        if (const uint32_t *ids = sh_.lists[d].lookup(nx, ny, c, n, &at)) {
            // Only the first direction's: lookup() asks it first.
            lastListed_ = d == 0;
            lastNx_ = nx;
            lastNy_ = ny;
            lastAt_ = at;
            return ids;
        }
    }
    return nullptr;
}

const uint32_t *scanWorker::candidates(double nx, double ny, double c, size_t *n) {
    if (sh_.ctx.everySegment) {
        if (near_.empty())
            for (uint32_t id = 0; id < sh_.src.size(); ++id)
                if (sh_.src.isSegment(id)) near_.push_back(sh_.src.entryOf(id));
        *n = near_.size();
        return near_.data();
    }
    listedCand_ = false;
    if (const uint32_t *ids = listed(nx, ny, c, n)) {
        listedCand_ = true;
        return ids;
    }
    const int slot = sh_.slotFor(nx, ny);
    const segmentIndex *ix;
    if (slot >= 0) {
        ix = &sh_.bucketIndex(slot, 1);
    } else {
        if (!own_.matches(nx, ny))
            own_.build(sh_.src, nx, ny, sh_.su.s, sh_.box.left, sh_.box.right, sh_.box.bottom, sh_.box.top, 1);
        ix = &own_;
    }
    size_t m;
    const indexEntry *e = ix->lookup(c, &m);
    near_.clear();
    for (size_t k = 0; k < m; ++k)
        if (ix->near(e[k], c)) near_.push_back(sh_.src.entryOf(e[k].id));
    *n = near_.size();
    return near_.data();
}

void scanWorker::collectBoxEdges() {
    if (sh_.boxEdges) {
        const drvx_point c[4] = {{sh_.box.left, sh_.box.top, 0, 0},
                                 {sh_.box.right, sh_.box.top, 0, 0},
                                 {sh_.box.right, sh_.box.bottom, 0, 0},
                                 {sh_.box.left, sh_.box.bottom, 0, 0}};
        for (int e = 0; e < 4; ++e) {
            drvx_point x;
            if (drvx_line_get_crossing(&c[e], &c[(e + 1) % 4], false, &lineStart_, &lineEnd_, true, &x) ==
                DRVX_CROSSING_INSIDE)
                cross_.push_back(x);
        }
    }
}

void scanWorker::collectHalfOpen() {
    tryAhead_ = true;
    cross_.clear();
    collectBoxEdges();
    double nx, ny, c0;
    normal(nx, ny, c0);
    const uint32_t propagate = lineStart_.flags & lineEnd_.flags & DRVX_POINT_PROPAGATE;
    size_t n;
    const uint32_t *cand = candidates(nx, ny, c0, &n);
    cross_.reserve(n);
    const size_t have = listedCand_ && projectionsKnown(cand, n, nx, ny) ? std::min(knownCount_, n) : 0;
    drvx_point *const xs = cross_.data();
    size_t count = cross_.size();
    // The crossing of the segment from a, whose ends lie sa and sb off
    // the line on different sides.
    // x and y as a pair: the same operations in each lane.
    auto put = [&](const drvx_point *a, double sa, double sb) {
        const drvx_point *b = a + 1;
        const double t = sa / (sa - sb);
        doublePair pa, pb;
        std::memcpy(&pa, &a->x, sizeof pa);
        std::memcpy(&pb, &b->x, sizeof pb);
        const doublePair xy = pa + t * (pb - pa);
        drvx_point &x = xs[count++];
        std::memcpy(&x.x, &xy, sizeof xy);
        x.z = a->z + t * (b->z - a->z);
        x.flags = propagate & a->flags & b->flags & DRVX_POINT_PROPAGATE;
    };
    const projection *const known = known_.data();
    const places pl = placesNow();
#ifdef HATCH_QUAD_LANES
    if (lanes().quad) {
        cross_.setSize(pl.one ? halfOpenQuads<true>(known, have, cand, n, pl, nx, ny, c0, propagate, xs, count)
                               : halfOpenQuads<false>(known, have, cand, n, pl, nx, ny, c0, propagate, xs, count));
        return;
    }
#endif
    size_t k = 0;
    // Unrolled, as the other short loops here: their count and branch
    // were a good part of each round.
#pragma GCC unroll 4
    for (; k < have; ++k) {
        const double sa = known[k].pa - c0, sb = known[k].pb - c0;
        if ((sa >= 0) != (sb >= 0)) put(pl.at(cand[k]), sa, sb);
    }
    auto walk = [&](size_t k) {
        const drvx_point *a = pl.at(cand[k]);
        const double sa = nx * a[0].x + ny * a[0].y - c0, sb = nx * a[1].x + ny * a[1].y - c0;
        if ((sa >= 0) != (sb >= 0)) put(a, sa, sb);
    };
#pragma GCC unroll 2
    for (; k + kPrefetchAhead < n; ++k) {
        pl.fetch(cand[k + kPrefetchAhead]);
        walk(k);
    }
    for (; k < n; ++k) walk(k);
    cross_.setSize(count);
}

__attribute__((noinline)) bool scanWorker::halfOpenAhead(int *moves) {
    tryAhead_ = false;
    if (sh_.ctx.fullCollection) return false;
    double nx, ny, c0;
    normal(nx, ny, c0);
    size_t n;
    const uint32_t *cand = candidates(nx, ny, c0, &n);
    if (!listedCand_ || !movesToHalfOpen(nx, ny, c0, cand, n, moves)) return false;
    collectHalfOpen();
    return true;
}

HATCH_WALK_CLONES bool scanWorker::movesToHalfOpen(double nx, double ny, double c0, const uint32_t *cand, size_t n,
                                                int *moves) {
    constexpr int kPlaces = kMaxRestarts + 1;
    knownFor(cand, n, nx, ny);
    if (knownCount_ != 0) return false;
    const drvx_point start = lineStart_, end = lineEnd_;
    const lineCut first = cut_;
    // Entries read are kept for the quick walks, as the first of them
    // would have kept them.
    size_t k = 0;
    auto fail = [&] {
        lineStart_ = start;
        lineEnd_ = end;
        cut_ = first;
        listedCand_ = true;
        knownCount_ = k;
        watchAt_ = c0;
        watchCount_ = watchEnd_ = 0;
        return false;
    };
    // Each place's line copied into room of its own: an array of lines
    // was cleared first, every time.
    static_assert(std::is_trivially_copyable<lineCut>::value && std::is_trivially_destructible<lineCut>::value,
                  "lines are copied into raw room");
    alignas(lineCut) unsigned char room[kPlaces][sizeof(lineCut)];
    const lineCut *cuts[kPlaces];
    double at[kPlaces];
    cuts[0] = new (room[0]) lineCut(cut_);
    at[0] = c0;
    double lo = c0, hi = c0;
    for (int i = 1; i < kPlaces; ++i) {
        nudge(kNudge);
        double x, y;
        size_t m;
        normal(x, y, at[i]);
        if (!sameBits(x, nx) || !sameBits(y, ny) || !cut_.settlesAs(first)) return fail();
        // The list found last asked again first, as candidates() asks
        // it (with the same bits of the normal, which it checks again).
        const uint32_t *ids = lastListed_ ? sh_.lists[0].again(lastAt_, at[i], &m) : nullptr;
        if (!ids) ids = candidates(x, y, at[i], &m);
        if (ids != cand || m != n) return fail();
        cuts[i] = new (room[i]) lineCut(cut_);
        lo = lesser(lo, at[i]);
        hi = greater(hi, at[i]);
    }
    const double slack = 1e-9 + 1e-15 * greater(std::fabs(lo), std::fabs(hi));
    const double below = lo - kCandidateMargin - slack, above = hi + kCandidateMargin + slack;
    const double nearLo = lo - kReach - slack, nearHi = hi + kReach + slack;
    const places pl = placesNow();
    projection *const known = known_.data();
    int8_t *const settled = knownSettled_.data();
    uint32_t open = (1u << kPlaces) - 1;
    // Whether entry k leaves the places certified so far (false: it
    // makes the walk unsure, and k is then past it). Settledness asked
    // through the first place's copy: all places share their slope, and
    // the copy, unlike the worker's, stays in place across the byte
    // stores.
    auto walk = [&](size_t &k) __attribute__((always_inline)) {
        const drvx_point *a = pl.at(cand[k]);
        const double pa = nx * a[0].x + ny * a[0].y, pb = nx * a[1].x + ny * a[1].y;
        known[k] = {pa, pb};
        if ((pa > above && pb > above) || (pa < below && pb < below)) {
            settled[k] = -1;
            return true;
        }
        if (!cuts[0]->settled(a, a + 1)) {
            settled[k++] = 0;
            return false;
        }
        settled[k] = 1;
        if (!((pa > nearLo && pa < nearHi) || (pb > nearLo && pb < nearHi))) return true;
        if (!certifyNear(a, pa, pb, lo, hi, at, cuts, open)) {
            ++k;
            return false;
        }
        return true;
    };
#ifdef HATCH_QUAD_LANES
    // Four entries a step while none of them makes the walk unsure
    // before its end (most lists); the walk below takes over from the
    // step where one may, and for the last few entries.
    if (pl.one && lanes().quad) {
        const certifyInput in{cand,   n,  pl.one, nx, ny,   above, below,  nearLo,
                              nearHi, lo, hi,     at, cuts, known, settled};
        if (!(cuts[0]->vertical() ? certifyQuads<true>(in, k, open)
              : level_            ? certifyQuads<false, true>(in, k, open)
                                  : certifyQuads<false>(in, k, open)))
            return fail();
    }
#endif
    // The segments kPrefetchAhead entries on asked for, without a test
    // of the list's end at every entry.
    for (; k + kPrefetchAhead < n && open; ++k) {
        pl.fetch(cand[k + kPrefetchAhead]);
        if (!walk(k)) return fail();
    }
    for (; k < n && open; ++k)
        if (!walk(k)) return fail();
    if (open) {
        fail();
        *moves = __builtin_ctz(open);
        tryAhead_ = *moves > 0;
        for (int i = 0; i < *moves; ++i) nudge(kNudge);
        // The line stays at that place (every entry settled and none
        // near an end there): no watched entry can stop its walk, and
        // none is looked for.
        watchAt_ = std::numeric_limits<double>::quiet_NaN();
        return false;
    }
    knownCount_ = k;
    nudge(kNudge);
    return true;
}

void scanWorker::collect() {
    int restarts = 0;
    // One test on most lines, which follow no line that took the rule.
    if (__builtin_expect(tryAhead_, 0) && halfOpenAhead(&restarts)) return;
restart:
    cross_.clear();
    collectBoxEdges();
    double nx, ny, c0;
    normal(nx, ny, c0);
    size_t n;
    const uint32_t *cand = candidates(nx, ny, c0, &n);
    if (!sh_.ctx.fullCollection) {
        // A line over a ring or two has too few crossings for the lanes
        // to pay.
        const bool wide = n >= kWaitingQuadsFewest;
        switch (wide ? quickCollect<true>(nx, ny, c0, cand, n) : quickCollect<false>(nx, ny, c0, cand, n)) {
            case quickDone:
                return;
            case quickMoved:
                nudge(kNudge);
                if (++restarts > kMaxRestarts) return collectHalfOpen();
                goto restart;
            case quickUnsure:
                cross_.clear();
                collectBoxEdges();
                break;
        }
    }
    const places pl = placesNow();
    for (size_t k = 0; k < n; ++k) {
        if (k + kPrefetchAhead < n) pl.fetch(cand[k + kPrefetchAhead]);
        const uint32_t id = cand[k];
        const drvx_point *a = segment(id), *b = a + 1;
        // Both ends well on one side: no crossing, no collinear segment.
        const double sa = nx * a->x + ny * a->y - c0, sb = nx * b->x + ny * b->y - c0;
        if ((sa > kCandidateMargin && sb > kCandidateMargin) || (sa < -kCandidateMargin && sb < -kCandidateMargin))
            continue;
        for (;;) {
            drvx_point &x = *cross_.next();
            int r = cut_.cross(a, b, &x);
            if (r == DRVX_CROSSING_INSIDE) {
                if (closer(x, *a, kVertexDistance) || closer(x, *b, kVertexDistance)) {
                    nudge(kNudge);
                    if (++restarts > kMaxRestarts) return collectHalfOpen();
                    goto restart;
                }
                cross_.push();
            } else if (r == DRVX_CROSSING_COLLINEAR) {
                nudge(kNudge);
                if (++restarts > kMaxRestarts) return collectHalfOpen();
                double c1;
                normal(nx, ny, c1);
                if (std::fabs(c1 - c0) > kCandidateMargin / 4) {
                    // The line drifted: continue with the segments near
                    // its new place, behind this one.
                    c0 = c1;
                    cand = candidates(nx, ny, c0, &n);
                    // The loop's next round takes the first one behind
                    // this segment (k wraps to the start when there is
                    // none before it).
                    k = size_t(std::upper_bound(cand, cand + n, id) - cand) - 1;
                }
                continue;
            }
            break;
        }
    }
}

}  // namespace hatchScan

#ifdef HATCH_QUAD_LANES

namespace hatchScan {

template <bool Vertical, bool Level>
__attribute__((target("avx"), noinline)) bool scanWorker::certifyQuads(const certifyInput &in, size_t &kAt,
                                                                       uint32_t &openAt) {
#define HATCH_AVX __attribute__((target("avx"), always_inline))
    const uint32_t *const cand = in.cand;
    const size_t n = in.n;
    const drvx_point *const one = in.one;
    projection *const known = in.known;
    int8_t *const settled = in.settled;
    constexpr bool vertical = Vertical;
    const lineCut *const *const cuts = in.cuts;
    // The places, the first four in lanes.
    static_assert(kMaxRestarts + 1 == 5, "five places: four in lanes and one more");
    const __m256d places = _mm256_loadu_pd(in.at);
    const double lastPlace = in.at[4];
    // The bounds of every step kept in memory, each read as an operand
    // where used: held in registers they were all saved and restored
    // around the steps with entries to test.
    enum { kAbove, kBelow, kMiddle, kHalfBand, kSlope, kLow, kHigh, kHeld };
    __m256d held[kHeld];
    const __m256d normal = _mm256_setr_pd(in.nx, in.ny, in.nx, in.ny);
    held[kAbove] = _mm256_set1_pd(in.above);
    held[kBelow] = _mm256_set1_pd(in.below);
    const __m256d &above = held[kAbove], &below = held[kBelow];
    // The band from nearLo to nearHi as its middle and half its width,
    // widened by more than the rounding of both and of an end's
    // distance from the middle: it only picks the entries whose reach
    // is then tested exactly, so it may take a few more, never fewer.
    const double bandMiddle = in.nearLo + (in.nearHi - in.nearLo) / 2;
    held[kMiddle] = _mm256_set1_pd(bandMiddle);
    held[kHalfBand] = _mm256_set1_pd((in.nearHi - in.nearLo) / 2 * (1 + 1e-9) + 1e-12 +
                                     1e-15 * (std::fabs(bandMiddle) + std::fabs(in.nearLo) + std::fabs(in.nearHi)));
    const __m256d &middle = held[kMiddle], &halfBand = held[kHalfBand];
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX)), zero = _mm256_setzero_pd();
    held[kSlope] = _mm256_set1_pd(vertical ? 0.0 : in.cuts[0]->slope());
    const __m256d &slope = held[kSlope], rise = _mm256_set1_pd(2e-4);
    // lineCut::settled() of the four segments with ends apart by d
    // (two a vector, x and y in lanes 0, 1 and 2, 3), in interleaved
    // bits: the x of all four in one vector and the y in another. Its
    // test of equal x is left out: where the x are equal (and finite)
    // the slanted test holds as well, and where it does not the entry
    // only goes to the walk one by one, which asks settled() itself.
    auto settledOf = [&](__m256d d01, __m256d d23) HATCH_AVX {
        const __m256d dx = _mm256_unpacklo_pd(d01, d23);
        // |dx| > 0 as dx != 0 (neither holds for not a number).
        if (vertical) return unsigned(_mm256_movemask_pd(_mm256_cmp_pd(dx, zero, _CMP_NEQ_OQ)));
        const __m256d adx = _mm256_and_pd(dx, magnitude);
        const __m256d dy = _mm256_unpackhi_pd(d01, d23);
        // On a level line the slope's product is a zero, which leaves
        // dy as it is: a list holds no segment with an end that is not
        // finite (its projection would not be finite either), and its
        // margin, which grows with the largest coordinate, keeps lists
        // to coordinates far too small for a difference to overflow.
        const __m256d off = _mm256_and_pd(Level ? dy : _mm256_sub_pd(dy, _mm256_mul_pd(slope, dx)), magnitude);
        return unsigned(_mm256_movemask_pd(_mm256_cmp_pd(off, _mm256_mul_pd(rise, adx), _CMP_GE_OQ)));
    };
    // The interleaved bits of the entries (their first ends in lanes
    // pa, the second in pb, in the interleaved order) lying wholly
    // above or wholly below the bounds: the lesser end above or the
    // greater below, as both are. The ends' projections are numbers
    // (sums of the products of finite coordinates, at worst infinite),
    // which the least and greatest take as the comparisons do.
    auto farOf = [&](__m256d pa, __m256d pb) HATCH_AVX {
        return unsigned(_mm256_movemask_pd(_mm256_or_pd(_mm256_cmp_pd(_mm256_min_pd(pa, pb), above, _CMP_GT_OQ),
                                                        _mm256_cmp_pd(_mm256_max_pd(pa, pb), below, _CMP_LT_OQ))));
    };
    // Whether an end of each entry (the ends in lanes pa and pb) lies in
    // the band: the nearer of them to its middle.
    auto inBand = [&](__m256d pa, __m256d pb) HATCH_AVX {
        const __m256d fromA = _mm256_and_pd(_mm256_sub_pd(pa, middle), magnitude);
        const __m256d fromB = _mm256_and_pd(_mm256_sub_pd(pb, middle), magnitude);
        return unsigned(_mm256_movemask_pd(_mm256_cmp_pd(_mm256_min_pd(fromA, fromB), halfBand, _CMP_LT_OQ)));
    };
    // certifyNear()'s reach r of two entries (each in the lanes of its
    // ends) with their projections p and the differences d of their
    // ends, and whether an end lies within r of the places (bits 2 e
    // and 2 e + 1).
    held[kLow] = _mm256_set1_pd(in.lo);
    held[kHigh] = _mm256_set1_pd(in.hi);
    const __m256d &low = held[kLow], &high = held[kHigh];
    const __m256d reachOfRise = _mm256_set1_pd(kReach);
    auto reach = [&](__m256d p, __m256d d) HATCH_AVX {
        const __m256d square = _mm256_mul_pd(d, d);
        const __m256d spread = _mm256_and_pd(_mm256_sub_pd(_mm256_permute_pd(p, 5), p), magnitude);
        return _mm256_div_pd(_mm256_mul_pd(reachOfRise, spread), _mm256_sqrt_pd(_mm256_hadd_pd(square, square)));
    };
    auto within = [&](__m256d p, __m256d r) HATCH_AVX {
        return unsigned(_mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(p, _mm256_sub_pd(low, r), _CMP_GT_OQ),
                                                         _mm256_cmp_pd(p, _mm256_add_pd(high, r), _CMP_LT_OQ))));
    };
    // The settledness bytes and bits in the frame, read from where the
    // frame's own values are: from the table, its place took an
    // instruction a step (the register that held it being needed
    // elsewhere).
    uint32_t settledBytesOf[16];
    std::memcpy(settledBytesOf, kSettledBytes.of, sizeof settledBytesOf);
    uint8_t spreadOf[16];
    std::memcpy(spreadOf, kSettledBytes.spread, sizeof spreadOf);
    uint32_t open = openAt;
    // The step's entries, projections and settledness as pointers
    // stepped along: a place from k took a shift per step, and k with
    // the lists' starts took registers saved around the tested entries.
    // The steps end where fewer than four entries are left (tested as
    // equality: a count left per step took a copy and a subtraction).
    const uint32_t *ck = cand + kAt, *const end = open && n > kAt ? ck + (n - kAt) / 4 * 4 : ck;
    projection *kn = known + kAt;
    int8_t *sk = settled + kAt;
    for (; ck != end; ck += 4, kn += 4, sk += 4) {
        asm("" : "+m"(held));
        // A line list (the only kind walked here) is followed by more
        // ids, read past its end without a test.
        static_assert(kPrefetchAhead + 4 <= lineLists::kTail, "the entries asked for ahead are readable");
        for (size_t e = 0; e < 4; ++e) fetchSegment(one, ck[kPrefetchAhead + e]);
        const drvx_point *a0 = atPlace(one, ck[0]), *a1 = atPlace(one, ck[1]), *a2 = atPlace(one, ck[2]),
                         *a3 = atPlace(one, ck[3]);
        // The first and the second ends of entries k, k + 1 and of
        // k + 2, k + 3; their products summed pairwise give (pa, pb,
        // pa', pb'), each as nx * x + ny * y.
        const __m256d s01 = _mm256_loadu2_m128d(&a1[0].x, &a0[0].x), e01 = _mm256_loadu2_m128d(&a1[1].x, &a0[1].x);
        const __m256d s23 = _mm256_loadu2_m128d(&a3[0].x, &a2[0].x), e23 = _mm256_loadu2_m128d(&a3[1].x, &a2[1].x);
        const __m256d d01 = _mm256_sub_pd(e01, s01), d23 = _mm256_sub_pd(e23, s23);
        const __m256d p01 = _mm256_hadd_pd(_mm256_mul_pd(s01, normal), _mm256_mul_pd(e01, normal));
        const __m256d p23 = _mm256_hadd_pd(_mm256_mul_pd(s23, normal), _mm256_mul_pd(e23, normal));
        // The first ends of the four in the interleaved order, and the second.
        const __m256d pa = _mm256_shuffle_pd(p01, p23, 0), pb = _mm256_shuffle_pd(p01, p23, 15);
        const unsigned far = farOf(pa, pb);
        const unsigned steady = settledOf(d01, d23);
        if (~(far | steady) & 15) break;
        _mm256_storeu_pd(&kn[0].pa, p01);
        _mm256_storeu_pd(&kn[2].pa, p23);
        std::memcpy(sk, &settledBytesOf[far], 4);
        const unsigned band = inBand(pa, pb);
        if (!(band & ~far)) continue;
        const unsigned near = spreadOf[band & ~far];
        const __m256d r01 = reach(p01, d01), r23 = reach(p23, d23);
        const unsigned in01 = within(p01, r01) | within(p23, r23) << 4;
        unsigned tested = (in01 | in01 >> 1) & near;
        if (!tested) continue;
        double r[8];
        _mm256_storeu_pd(r, r01);
        _mm256_storeu_pd(r + 4, r23);
        for (; tested; tested &= tested - 1) {
            const unsigned b = unsigned(__builtin_ctz(tested));
            const size_t e = b / 2;
            // certifyNear()'s places where an end lies within the
            // reach, the first four in lanes.
            const double pa = kn[e].pa, pb = kn[e].pb, re = r[b];
            const __m256d reachOf = _mm256_set1_pd(re);
            const unsigned lanesNear = unsigned(_mm256_movemask_pd(
                _mm256_or_pd(_mm256_cmp_pd(_mm256_and_pd(_mm256_sub_pd(_mm256_set1_pd(pa), places), magnitude),
                                           reachOf, _CMP_LT_OQ),
                             _mm256_cmp_pd(_mm256_and_pd(_mm256_sub_pd(_mm256_set1_pd(pb), places), magnitude),
                                           reachOf, _CMP_LT_OQ))));
            const unsigned lastNear = std::fabs(pa - lastPlace) < re || std::fabs(pb - lastPlace) < re;
            if (!cutPlaces<Level>(atPlace(one, ck[e]), (lanesNear | lastNear << 4) & open, cuts, open)) {
                kAt = size_t(ck - in.cand) + e + 1;
                return false;
            }
            if (!open) {
                kAt = size_t(ck - in.cand) + e + 1;
                openAt = 0;
                return true;
            }
        }
    }
    kAt = size_t(ck - in.cand);
    openAt = open;
    return true;
#undef HATCH_AVX
}

template bool scanWorker::certifyQuads<true, false>(const certifyInput &, size_t &, uint32_t &);
template bool scanWorker::certifyQuads<false, true>(const certifyInput &, size_t &, uint32_t &);
template bool scanWorker::certifyQuads<false, false>(const certifyInput &, size_t &, uint32_t &);

template <bool One>
__attribute__((target("avx"), noinline)) size_t scanWorker::halfOpenQuads(const projection *known, size_t have,
                                                                          const uint32_t *cand, size_t n, places pl,
                                                                          double nx, double ny, double c0,
                                                                          uint32_t propagate, drvx_point *xs,
                                                                          size_t count) {
    static_assert(sizeof(drvx_point) == 4 * sizeof(double) && sizeof(projection) == 2 * sizeof(double),
                  "a point fills four lanes, two entries' projections four");
    const __m256d zero = _mm256_setzero_pd(), at = _mm256_set1_pd(c0);
    // The line's flags in the low half of the last lane, where a point
    // holds its flags (the half behind them cleared).
    const __m256d flagsOf = _mm256_castsi256_pd(_mm256_setr_epi32(0, 0, 0, 0, 0, 0, int32_t(propagate), 0));
    // The next crossing's place as a pointer: a count took a copy and a
    // shift per crossing to become one.
    drvx_point *out = xs + count;
    // Lambdas take no target of their own from the function's.
#define HATCH_AVX __attribute__((target("avx"), always_inline))
    auto seg = [&](uint32_t id) HATCH_AVX {
        return One ? atPlace(pl.one, id) : segmentStart(pl.a, pl.countA, pl.b, id);
    };
    auto fetch = [&](uint32_t id) HATCH_AVX {
        if (One) {
            fetchSegment(pl.one, id);
        } else {
            const drvx_point *q = seg(id);
            __builtin_prefetch(q);
            __builtin_prefetch(q + 1);
        }
    };
    // The crossing of the segment from a at t (sa / (sa - sb), worked
    // out in lanes for all the entries of a step at once), its flags
    // those of both ends and the line, and'ed in their lane.
    auto put = [&](const drvx_point *a, const double *t) HATCH_AVX {
        const __m256d pa = _mm256_loadu_pd(&a[0].x), pb = _mm256_loadu_pd(&a[1].x);
        const __m256d xyz = _mm256_add_pd(pa, _mm256_mul_pd(_mm256_broadcast_sd(t), _mm256_sub_pd(pb, pa)));
        const __m256d flags = _mm256_and_pd(_mm256_and_pd(pa, pb), flagsOf);
        _mm256_storeu_pd(&out->x, _mm256_blend_pd(xyz, flags, 8));
        ++out;
    };
    auto putOne = [&](const drvx_point *a, double sa, double sb) HATCH_AVX {
        const double t = sa / (sa - sb);
        put(a, &t);
    };
    // The crossings of entries k to k + 3 from their sides s01 (lanes
    // pa, pb of k and of k + 1) and s23.
    // segOf(e): the segment of entry e of the step.
    auto step = [&](auto segOf, __m256d s01, __m256d s23) HATCH_AVX {
        // The sides of the first ends and of the second, in the lanes
        // of entries 0, 2, 1 and 3: a crossing where they differ (the
        // bits of one mask, where two took as many instructions again
        // to be merged).
        const __m256d sa = _mm256_unpacklo_pd(s01, s23), sb = _mm256_unpackhi_pd(s01, s23);
        const unsigned crossing = unsigned(_mm256_movemask_pd(
            _mm256_xor_pd(_mm256_cmp_pd(sa, zero, _CMP_GE_OQ), _mm256_cmp_pd(sb, zero, _CMP_GE_OQ))));
        if (!crossing) return;
        // t of the four in the same lanes: one division where the sides
        // in their entries' pairs took two.
        double t[4];
        _mm256_storeu_pd(t, _mm256_div_pd(sa, _mm256_sub_pd(sa, sb)));
        // Each entry of the step in turn, in the order of the bits: most
        // of them cross, and a walk over the bits took more per crossing
        // than a test of each.
#pragma GCC unroll 4
        for (unsigned e = 0; e < 4; ++e) {
            const unsigned b = (e & 1) * 2 + (e >> 1);
            if (crossing & (1u << b)) put(segOf(e), t + b);
        }
    };
    // The sides of entries ck, ck + 1 (lanes pa, pb each) and ck + 2,
    // ck + 3. The steps walk pointers to an end worked out before: a
    // count tested against its bound took a copy and an addition more.
    const uint32_t *ck = cand;
    const projection *kn = known;
    for (const uint32_t *const knownEnd = cand + have / 4 * 4; ck != knownEnd; ck += 4, kn += 4)
        step([&](unsigned e) HATCH_AVX { return seg(ck[e]); }, _mm256_sub_pd(_mm256_loadu_pd(&kn[0].pa), at),
             _mm256_sub_pd(_mm256_loadu_pd(&kn[2].pa), at));
    size_t k = size_t(ck - cand);
    for (; k < have; ++k) {
        const double sa = known[k].pa - c0, sb = known[k].pb - c0;
        if ((sa >= 0) != (sb >= 0)) putOne(seg(cand[k]), sa, sb);
    }
    // The last two entries of a list not a multiple of four: their
    // ends' products summed pairwise give (pa, pa', pb, pb'), each as
    // nx * x + ny * y.
    const __m256d normal = _mm256_setr_pd(nx, ny, nx, ny);
    auto sides = [&](const drvx_point *a, const drvx_point *b) HATCH_AVX {
        const __m256d pa = _mm256_mul_pd(_mm256_loadu2_m128d(&a[1].x, &a[0].x), normal);
        const __m256d pb = _mm256_mul_pd(_mm256_loadu2_m128d(&b[1].x, &b[0].x), normal);
        return _mm256_sub_pd(_mm256_hadd_pd(pa, pb), at);
    };
    auto pair = [&](const drvx_point *a, const drvx_point *b) HATCH_AVX {
        const __m256d s = sides(a, b);
        const unsigned ge = unsigned(_mm256_movemask_pd(_mm256_cmp_pd(s, zero, _CMP_GE_OQ)));
        const unsigned crossing = (ge ^ (ge >> 2)) & 3;
        if (!crossing) return;
        // t in the lanes of pa and pa'.
        double t[4];
        _mm256_storeu_pd(t, _mm256_div_pd(s, _mm256_sub_pd(s, _mm256_permute2f128_pd(s, s, 1))));
        if (crossing & 1) put(a, t);
        if (crossing & 2) put(b, t + 1);
    };
    // Four a step: the ends of entries k, k + 1 (each x, y in lanes)
    // give (pa, pb, pa', pb') summed pairwise, as the known entries hold them.
    auto ends = [&](const drvx_point *a, const drvx_point *b) HATCH_AVX {
        const __m256d s = _mm256_mul_pd(_mm256_loadu2_m128d(&b[0].x, &a[0].x), normal);
        const __m256d e = _mm256_mul_pd(_mm256_loadu2_m128d(&b[1].x, &a[1].x), normal);
        return _mm256_sub_pd(_mm256_hadd_pd(s, e), at);
    };
    // The segments read for the sides are the ones a crossing is made
    // from: found once (their ids read and placed again took three
    // instructions per crossing).
    auto stepOfFour = [&](const uint32_t *c) HATCH_AVX {
        const drvx_point *const s0 = seg(c[0]), *const s1 = seg(c[1]), *const s2 = seg(c[2]), *const s3 = seg(c[3]);
        step([&](unsigned e) HATCH_AVX { return e == 0 ? s0 : e == 1 ? s1 : e == 2 ? s2 : s3; }, ends(s0, s1),
             ends(s2, s3));
    };
    ck = cand + k;
    if (n > k + 3 + kPrefetchAhead)
        for (const uint32_t *const fetchEnd = ck + (n - kPrefetchAhead - k) / 4 * 4; ck != fetchEnd; ck += 4) {
            for (size_t e = 0; e < 4; ++e) fetch(ck[kPrefetchAhead + e]);
            stepOfFour(ck);
        }
    for (const uint32_t *const fourEnd = ck + (n - size_t(ck - cand)) / 4 * 4; ck != fourEnd; ck += 4)
        stepOfFour(ck);
    k = size_t(ck - cand);
    for (; k + 1 < n; k += 2) pair(seg(cand[k]), seg(cand[k + 1]));
    if (k < n) {
        const drvx_point *a = seg(cand[k]);
        const double sa = nx * a[0].x + ny * a[0].y - c0, sb = nx * a[1].x + ny * a[1].y - c0;
        if ((sa >= 0) != (sb >= 0)) putOne(a, sa, sb);
    }
    return size_t(out - xs);
#undef HATCH_AVX
}

template size_t scanWorker::halfOpenQuads<true>(const projection *, size_t, const uint32_t *, size_t, places, double,
                                                double, double, uint32_t, drvx_point *, size_t);
template size_t scanWorker::halfOpenQuads<false>(const projection *, size_t, const uint32_t *, size_t, places, double,
                                                 double, double, uint32_t, drvx_point *, size_t);

}  // namespace hatchScan

#endif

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
