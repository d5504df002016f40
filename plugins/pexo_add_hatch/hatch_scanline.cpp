// Scan-line hatches: parallel lines stepped across the contour's box, cut
// at their crossings with the contour, the inside spans kept.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "drvx/drvx_geom_array.h"
#include "drvx/drvx_line.h"
#include "hatch_internal.h"

namespace {

// 2 pi rounded to single precision: the angle unit of stored hatches.
constexpr double kTwoPi = 6.2831854820251465;
constexpr double kNudge = 5e-5;      // a line through a contour vertex moves by this
constexpr double kRetryStep = 1e-4;  // a line with an odd crossing count moves by this
constexpr double kVertexDistance = 1e-4;
constexpr int kMaxRetries = 15;
// A segment farther than this from a scan line cannot cross it, not even
// after the rounding of the crossing test to 1e-4 mm.
constexpr double kCandidateMargin = 1e-3;
// Bounds against hostile boxes and contours: lines per hatch, restarts
// and nudges per line.
constexpr double kMaxScanLines = 2e7;
constexpr int kMaxRestarts = 100000;

double radians(double degrees) { return degrees / 360.0 * kTwoPi; }

double roundHalfAway(double v) { return v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5); }

double dist2d(const drvx_point &a, const drvx_point &b) { return std::hypot(b.x - a.x, b.y - a.y); }

struct segment {
    const drvx_point *a;
    const drvx_point *b;
};

// The contour segments bucketed by their extent across the scan lines of
// one direction, so that a line tests only the segments near it instead of
// all of them. Bucket lists keep the segments in contour order.
class segmentIndex {
  public:
    bool matches(double nx, double ny) const { return built && std::fabs(nx - nx_) + std::fabs(ny - ny_) < 1e-12; }

    void build(const std::vector<segment> &segs, double nx, double ny, double spacing) {
        built = true;
        nx_ = nx;
        ny_ = ny;
        lo_.resize(segs.size());
        hi_.resize(segs.size());
        lowest = HUGE_VAL;
        highest = -HUGE_VAL;
        for (size_t i = 0; i < segs.size(); ++i) {
            double pa = nx * segs[i].a->x + ny * segs[i].a->y, pb = nx * segs[i].b->x + ny * segs[i].b->y;
            lo_[i] = std::fmin(pa, pb) - kCandidateMargin;
            hi_[i] = std::fmax(pa, pb) + kCandidateMargin;
            lowest = std::fmin(lowest, lo_[i]);
            highest = std::fmax(highest, hi_[i]);
        }
        offsets.assign(1, 0);
        ids.clear();
        if (segs.empty() || !(highest > lowest)) return;

        // About one bucket per scan line, fewer when long segments would
        // be listed in too many buckets.
        const double range = highest - lowest;
        double want = spacing > 0 ? std::ceil(range / spacing) : 1.0;
        size_t buckets = size_t(std::min(want, double(4 * segs.size() + 64)));
        if (buckets < 1) buckets = 1;
        const size_t budget = 32 * segs.size() + 4096;
        for (;;) {
            width = range / double(buckets);
            size_t total = 0;
            for (size_t i = 0; i < segs.size() && total <= budget; ++i)
                total += bucketOf(hi_[i]) - bucketOf(lo_[i]) + 1;
            if (total <= budget || buckets == 1) break;
            buckets = (buckets + 1) / 2;
        }
        count = buckets;
        offsets.assign(buckets + 1, 0);
        for (size_t i = 0; i < segs.size(); ++i)
            for (size_t k = bucketOf(lo_[i]); k <= bucketOf(hi_[i]); ++k) ++offsets[k + 1];
        for (size_t k = 0; k < buckets; ++k) offsets[k + 1] += offsets[k];
        ids.resize(offsets[buckets]);
        std::vector<size_t> fill(offsets.begin(), offsets.end() - 1);
        for (size_t i = 0; i < segs.size(); ++i)
            for (size_t k = bucketOf(lo_[i]); k <= bucketOf(hi_[i]); ++k) ids[fill[k]++] = uint32_t(i);
    }

    // The segments whose extent holds c (and maybe some more), ascending.
    const uint32_t *lookup(double c, size_t *n) const {
        *n = 0;
        if (offsets.size() < 2 || !(c >= lowest && c <= highest)) return nullptr;
        size_t k = bucketOf(c);
        *n = offsets[k + 1] - offsets[k];
        return ids.data() + offsets[k];
    }

  private:
    size_t bucketOf(double v) const {
        double k = std::floor((v - lowest) / width);
        if (!(k > 0)) return 0;
        return k >= double(count) ? count - 1 : size_t(k);
    }

    bool built = false;
    double nx_ = 0, ny_ = 0;
    std::vector<double> lo_, hi_;
    double lowest = 0, highest = 0, width = 1;
    size_t count = 1;
    std::vector<size_t> offsets;
    std::vector<uint32_t> ids;
};

// How one generator steps its lines.
struct scanSetup {
    bool stepY;        // lines move down in y (else right in x)
    bool axisAligned;  // horizontal (stepY) or vertical lines
    double s;          // step between lines
    double o;          // overscan past the far edge
    double limit;      // bottom (stepY) or right edge of the box
    drvx_point start, end;
    bool ascending;  // sort order of the first line
    bool alternate;  // the order flips from line to line
    bool zigzag;     // only one point moves per step
    bool moveStartFirst;
};

struct scanBox {
    double left, right, top, bottom;
};

bool boxFromElement(const entityPluginRecord *e, scanBox &b) {
    if (!e) return false;
    b = {e->cornerTopLeft.x, e->cornerBottomRight.x, e->cornerTopLeft.y, e->cornerBottomRight.y};
    return std::isfinite(b.left) && std::isfinite(b.right) && std::isfinite(b.top) && std::isfinite(b.bottom) &&
           b.left <= b.right && b.bottom <= b.top;
}

void extendByPoints(scanBox &b, bool &any, contourSet set) {
    for (uint32_t i = 0; i < set.count; ++i) {
        const drvx_point &p = set.pts[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        if (!any) {
            b = {p.x, p.x, p.y, p.y};
            any = true;
            continue;
        }
        b.left = std::fmin(b.left, p.x);
        b.right = std::fmax(b.right, p.x);
        b.top = std::fmax(b.top, p.y);
        b.bottom = std::fmin(b.bottom, p.y);
    }
}

void addSegments(std::vector<segment> &segs, contourSet set) {
    for (uint32_t i = 0; i + 1 < set.count; ++i)
        if (!(set.pts[i].flags & DRVX_POINT_LAST)) segs.push_back({set.pts + i, set.pts + i + 1});
}

class scanGenerator {
  public:
    scanGenerator(const hatchContext &ctx, const hatchParameters &p, hatchGeometry &out, const scanSetup &setup,
                  const scanBox &box, bool withBoxEdges, bool invert, const std::vector<segment> &segs)
        : ctx_(ctx), p_(p), out_(out), su_(setup), box_(box), boxEdges_(withBoxEdges), invert_(invert), segs_(segs) {}

    int run() {
        drvx_point &st = su_.start, &en = su_.end;
        bool ascending = su_.ascending, moveStart = su_.moveStartFirst;
        while (more()) {
            // Nudges move this line only: the next one starts again from
            // the raster, so lines never drift off it.
            lineStart_ = st;
            lineEnd_ = en;
            uint32_t n = 0;
            for (int retries = 0;;) {
                if (!collect()) {
                    n = 0;
                    break;
                }
                sortCrossings(ascending);
                n = removeCloseCrossings(cross_.data(), uint32_t(cross_.size()), ctx_.minStep);
                if ((n & 1) && n != 1) {
                    if (++retries <= kMaxRetries) {
                        nudge(kRetryStep);
                        continue;
                    }
                    n = 0;
                }
                break;
            }
            if (n >= 2 && !(n & 1) && !appendLine(n)) return RUVO_ERROR_NO_MEMORY;

            if (su_.alternate) ascending = !ascending;
            if (su_.zigzag) {
                step(moveStart ? st : en);
                moveStart = !moveStart;
            } else {
                step(st);
                step(en);
            }
        }
        if (out_.count() == 0) {
            out_.clear();
            out_.rec->outputValid = 0;
        } else {
            out_.points()[out_.count() - 1].flags |= DRVX_POINT_LAST;
        }
        return RUVO_OK;
    }

  private:
    bool more() const {
        const drvx_point &st = su_.start, &en = su_.end;
        if (su_.stepY) {
            if (su_.axisAligned && st.y == su_.limit) return false;
            return st.y > su_.limit - su_.o || en.y > su_.limit - su_.o;
        }
        if (su_.axisAligned && st.x == su_.limit) return false;
        return st.x < su_.limit + su_.o || en.x < su_.limit + su_.o;
    }

    void step(drvx_point &pt) const {
        if (su_.stepY)
            pt.y -= su_.s;
        else
            pt.x += su_.s;
    }

    void nudge(double d) {
        if (su_.stepY) {
            lineStart_.y -= d;
            lineEnd_.y -= d;
        } else {
            lineStart_.x += d;
            lineEnd_.x += d;
        }
    }

    // Unit normal of the current line and its position along it.
    void normal(double &nx, double &ny, double &c) const {
        double dx = lineEnd_.x - lineStart_.x, dy = lineEnd_.y - lineStart_.y, len = std::hypot(dx, dy);
        if (!(len > 0)) {
            nx = su_.stepY ? 0 : 1;
            ny = su_.stepY ? 1 : 0;
        } else {
            nx = -dy / len;
            ny = dx / len;
        }
        c = nx * lineStart_.x + ny * lineStart_.y;
    }

    const segmentIndex &indexFor(double nx, double ny) {
        for (segmentIndex &ix : index_)
            if (ix.matches(nx, ny)) return ix;
        segmentIndex &ix = index_[nextIndex_];
        nextIndex_ = (nextIndex_ + 1) % 2;
        ix.build(segs_, nx, ny, su_.s * (su_.zigzag ? 0.5 : 1.0));
        return ix;
    }

    // The crossings of the current line with the box edges and the contour
    // segments. A crossing near a segment end moves the line and starts the
    // collection again; a collinear segment moves it and is tried again.
    // False when the line keeps hitting vertices (it is then left empty).
    bool collect() {
        int restarts = 0;
    restart:
        cross_.clear();
        if (boxEdges_) {
            const drvx_point c[4] = {{box_.left, box_.top, 0, 0},
                                     {box_.right, box_.top, 0, 0},
                                     {box_.right, box_.bottom, 0, 0},
                                     {box_.left, box_.bottom, 0, 0}};
            for (int e = 0; e < 4; ++e) {
                drvx_point x;
                if (drvx_line_get_crossing(&c[e], &c[(e + 1) % 4], false, &lineStart_, &lineEnd_, true, &x) ==
                    DRVX_CROSSING_INSIDE)
                    cross_.push_back(x);
            }
        }
        double nx, ny, c0;
        normal(nx, ny, c0);
        const segmentIndex *ix = &indexFor(nx, ny);
        size_t n;
        const uint32_t *cand = ix->lookup(c0, &n);
        for (size_t k = 0; k < n; ++k) {
            const uint32_t id = cand[k];
            const segment &sg = segs_[id];
            for (;;) {
                drvx_point x;
                int r = drvx_line_get_crossing(sg.a, sg.b, false, &lineStart_, &lineEnd_, true, &x);
                if (r == DRVX_CROSSING_INSIDE) {
                    if (dist2d(x, *sg.a) < kVertexDistance || dist2d(x, *sg.b) < kVertexDistance) {
                        nudge(kNudge);
                        if (++restarts > kMaxRestarts) return false;
                        goto restart;
                    }
                    cross_.push_back(x);
                } else if (r == DRVX_CROSSING_COLLINEAR) {
                    nudge(kNudge);
                    if (++restarts > kMaxRestarts) return false;
                    double c1;
                    normal(nx, ny, c1);
                    if (std::fabs(c1 - c0) > kCandidateMargin / 4) {
                        // The line drifted: continue with the segments near
                        // its new place, behind this one.
                        c0 = c1;
                        ix = &indexFor(nx, ny);
                        cand = ix->lookup(c0, &n);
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
        return true;
    }

    void sortCrossings(bool ascending) {
        const bool byX = su_.stepY;
        std::sort(cross_.begin(), cross_.end(), [byX, ascending](const drvx_point &a, const drvx_point &b) {
            double u = byX ? a.x : a.y, v = byX ? b.x : b.y;
            return ascending ? u < v : u > v;
        });
    }

    bool appendLine(uint32_t n) {
        drvx_point *c = cross_.data();
        if ((p_.options & HATCH_OPTION_BOUNDING_BOX) && n > 4) {
            c[2] = c[n - 2];
            c[3] = c[n - 1];
            n = 4;
        }
        if (!out_.reserve(uint64_t(out_.count()) + n)) return false;
        drvx_point *g = out_.points();
        uint32_t count = out_.count();
        const uint32_t lineStart = count;
        bool startNext = !invert_;
        for (uint32_t i = 0; i < n; ++i) {
            drvx_point pt = c[i];
            if (count > 0 && g[count - 1].x == pt.x && g[count - 1].y == pt.y && g[count - 1].z == pt.z) continue;
            pt.flags &= DRVX_POINT_PROPAGATE;
            if (count == lineStart) pt.flags |= DRVX_POINT_SCANLINE_START;
            pt.flags |= startNext ? DRVX_POINT_LINE_START : (DRVX_POINT_LINE_END | DRVX_POINT_LAST);
            startNext = !startNext;
            g[count++] = pt;
        }
        if (count > lineStart && (g[count - 1].flags & DRVX_POINT_LINE_START)) --count;
        if (count > lineStart) {
            g[count - 1].flags |= DRVX_POINT_PHASE;
            if (p_.hatchStyle == HATCH_STYLE_CONNECTED) g[count - 1].flags &= ~DRVX_POINT_LAST;
        }
        out_.rec->pointCount = count;
        return true;
    }

    const hatchContext &ctx_;
    const hatchParameters &p_;
    hatchGeometry &out_;
    scanSetup su_;
    scanBox box_;
    bool boxEdges_;
    bool invert_;
    const std::vector<segment> &segs_;
    std::vector<drvx_point> cross_;
    segmentIndex index_[2];
    int nextIndex_ = 0;
    drvx_point lineStart_{}, lineEnd_{};  // the current line with its nudges
};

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
            const entityPluginRecord *boxElement, const scanSetup &su, const scanBox &box, bool invert) {
    // Lines needed to cross the box; an absurd number means a broken box
    // or distance, not a hatch anyone can mark.
    const double span = su.stepY ? std::fmax(su.start.y, su.end.y) - (su.limit - su.o)
                                 : (su.limit + su.o) - std::fmin(su.start.x, su.end.x);
    if (!std::isfinite(span) || !(su.s > 0) || span / su.s * (su.zigzag ? 2 : 1) > kMaxScanLines)
        return RUVO_ERROR_INVALID_INPUT;
    std::vector<segment> segs;
    try {
        segs.reserve(a.count + b.count);
        addSegments(segs, a);
        addSegments(segs, b);
        scanGenerator gen(ctx, p, out, su, box, (p.options & HATCH_OPTION_BOUNDING_BOX) && boxElement, invert, segs);
        return gen.run();
    } catch (const std::bad_alloc &) {
        return RUVO_ERROR_NO_MEMORY;
    }
}

}  // namespace

uint32_t removeCloseCrossings(drvx_point *c, uint32_t n, double minStep) {
    // Removing a close pair only brings its two outer neighbours together,
    // so a walk that restarts from the first pair finds its next close pair
    // at the kept point before the removed one: a stack gives the same.
    uint32_t top = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (top > 0 && dist2d(c[top - 1], c[i]) <= minStep) {
            --top;
            continue;
        }
        c[top++] = c[i];
    }
    return top;
}

int hatchScanlinesStepY(const hatchContext &ctx, const hatchParameters &p, hatchGeometry &out, contourSet a,
                        int64_t angle, const entityPluginRecord *boxElement, double margin, contourSet b, bool invert) {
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
    return runScan(ctx, p, out, a, b, boxElement, su, box, invert);
}

int hatchScanlinesStepX(const hatchContext &ctx, const hatchParameters &p, hatchGeometry &out, contourSet a,
                        int64_t angle, const entityPluginRecord *boxElement, double margin, contourSet b, bool invert) {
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
    return runScan(ctx, p, out, a, b, boxElement, su, box, invert);
}
