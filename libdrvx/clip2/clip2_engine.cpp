// The drvx_clip2_* family: booleans and resizing on Boost.Polygon sets.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <new>

#include "clip2_contours.h"
#include "clip2_formed.h"
#include "clip2_lanes.h"
#include "clip2_miter.h"
#include "clip2_resize.h"
#include "clip2_window.h"
#include "drvx/drvx_clip2.h"
#include "drvx/drvx_geom_array.h"

using namespace drvxclip2;
using namespace boost::polygon::operators;

// One result: a polygon set, or rings known to be clean (see
// clip2_formed.h), which are formed only when they are read, or rings
// whose edges are those of the clean set but which may meet at vertices
// (chained: handed out as they are; formed, as the library forms them,
// from the set of the rings they were cleaned from).
struct Result {
    mutable PolygonSet set;
    bool formed = false;
    bool chained = false;
    Rings rings;
    mutable Rings raw;  // chained: the rings before the clean, until the set is made of them
    std::vector<bool> rawCcw;
    // chained: where raw's rings left as they were are in rings (they are
    // moved there, not copied; see cleanLoopingRingsTaking).
    std::vector<uint32_t> rawKeptAt;
    // Per ring of rings (when as many), its box where the resize took it
    // (x0 > x1 where it did not): its points are then handed out without
    // their extremes being taken again.
    std::vector<RingBox> ringBoxes;

    Result() = default;
    explicit Result(PolygonSet s) : set(std::move(s)) {}
    // size() cleans first, empty() does not
    bool empty() const { return formed || chained ? rings.empty() : set.size() == 0; }
    // The set the library cleans, made on first use for a chained result.
    const PolygonSet &wholeSet() const {
        if (chained && !raw.empty()) {
            for (size_t k = 0; k < rawKeptAt.size(); ++k)
                if (rawKeptAt[k] != kNotKept) raw[k] = rings[rawKeptAt[k]];
            insertRings(raw, rawCcw, set);
            Rings().swap(raw);
        }
        return set;
    }
    void shapes(Shapes &out) const {
        out.clear();
        if (formed) return formRings(rings, out);
        const PolygonSet &whole = wholeSet();
        // A clean set whose edges close into rings that lie apart needs no
        // polygon forming either.
        whole.clean();
        Rings chained;
        if (chainCleanEdges(whole, chained, false)) {
            std::vector<bool> ccw(chained.size());
            for (size_t k = 0; k < chained.size(); ++k) ccw[k] = ringTurn(chained[k]) > 0;
            if (ringsClean(chained, ccw)) return formRings(chained, out);
        }
        whole.get(out);
    }
    // The rings in any order, without forming them; false when they do not
    // chain (some may have been put already).
    // put is given the ring's box where it is known, else null.
    bool putRings(const std::function<void(const std::vector<Point> &, const RingBox *)> &put) const {
        if (formed || chained) {
            const bool boxed = ringBoxes.size() == rings.size();
            for (size_t k = 0; k < rings.size(); ++k)
                put(rings[k], boxed && ringBoxes[k].x0 <= ringBoxes[k].x1 ? &ringBoxes[k] : nullptr);
            return true;
        }
        set.clean();
        return chainCleanEdges(set, true, [&put](const std::vector<Point> &r) { put(r, nullptr); });
    }
    void insertInto(PolygonSet &all) const {
        if (chained) return all.insert(wholeSet());
        if (!formed) return all.insert(set);
        for (const auto &r : rings)
            all.insert_vertex_sequence(r.begin(), r.end(), boost::polygon::COUNTERCLOCKWISE, false);
    }
};

struct drvx_clip2 {
    std::vector<Shapes> subjects;  // in the order they were added
    // The boxes of the subjects' rings where the splitter gave them (the
    // first subject's; see splitContours).
    std::vector<std::vector<RingBox>> subjectBoxes;
    std::vector<Shapes> clips;
    std::vector<Result> results;
    // Per subject, what growing it with arcs needs whatever the distance:
    // a handle grown by several distances checks its input once.
    std::vector<ArcInput> arcInputs;
    double z = 0;  // carried by every point handed out
    // The extent of the points last handed out (low x, low y, high x, high
    // y), taken while they were written; known false when none were.
    bool extentKnown = false;
    double extent[4] = {0, 0, 0, 0};
};

namespace {

// Arc corners of a resize use round(|distance| * 2.25) + 2 segments per turn;
// shrinking takes the same count as growing (a signed count would turn
// negative below -1.1 mm and wrap to billions of segments). The cap only
// bounds absurd distances (beyond 1.8 m).
constexpr unsigned kMaxArcSegments = 4096;

// Whether every coordinate moved by the resize, plus the margin a shrink
// puts around the polygons, stays inside 32 bits. boxes: per subject, the
// boxes of its rings where the splitter gave them (they hold the extremes,
// so the points need not be walked again).
bool resizeFits(const std::vector<Shapes> &subjects, const std::vector<std::vector<RingBox>> &boxes, int resize) {
    const int64_t limit = int64_t(INT32_MAX) - 16 - std::abs(int64_t(resize));
    // The extremes of every ring, told at the end: a few instructions a point.
    int lo = 0, hi = 0;
    auto take = [&lo, &hi](const Ring &ring) {
        for (const Point &p : ring) {
            lo = std::min({lo, p.x(), p.y()});
            hi = std::max({hi, p.x(), p.y()});
        }
    };
    for (size_t si = 0; si < subjects.size(); ++si) {
        const Shapes &shapes = subjects[si];
        size_t rings = 0;
        for (const Polygon &poly : shapes) rings += 1 + poly.holes_.size();
        if (si < boxes.size() && boxes[si].size() == rings) {
            for (const RingBox &b : boxes[si]) {
                lo = std::min({lo, b.x0, b.y0});
                hi = std::max({hi, b.x1, b.y1});
            }
            continue;
        }
        for (const Polygon &poly : shapes) {
            take(poly.self_);
            for (auto hole = poly.begin_holes(); hole != poly.end_holes(); ++hole) take(*hole);
        }
    }
    return -int64_t(lo) <= limit && int64_t(hi) <= limit;
}

PolygonSet setOf(const Shapes &shapes) {
    PolygonSet set;
    set.insert(shapes.begin(), shapes.end());
    return set;
}

bool anyResultEmpty(const drvx_clip2 *h) {
    for (const Result &r : h->results)
        if (r.empty()) return true;
    return false;
}

// All results as one set of polygons with holes; RUVO_ERROR_NO_MORE_DATA when
// one of them is empty.
int resultShapes(const drvx_clip2 *h, Shapes &out) {
    if (anyResultEmpty(h)) return RUVO_ERROR_NO_MORE_DATA;
    PolygonSet all;
    for (const Result &r : h->results) r.insertInto(all);
    out.clear();
    all.get(out);
    return RUVO_OK;
}

// Grows a point array ring by ring by the growth rule; a failed growth frees
// the array and leaves out NULL with failed set.
#ifdef DRVX_CLIP2_QUAD_LANES
// RingWriter::toMillimetres four points a step in 256-bit lanes, on
// processors that have them for integers: the same quotients, each point's
// x and y written with z and the flags in one store. The extremes are
// taken of the units, x and y in turn, and divided at the end: the
// quotient of the least is the least quotient. Where it ends (the points
// from there on not done). extremes false: the caller knows them (low and
// high are left as they are).
template <bool extremes>
__attribute__((target("avx2"))) size_t millimetresInQuads(const Point *p, size_t count, drvx_point *to, double z,
                                                           double low[2], double high[2]) {
    static_assert(sizeof(drvx_point) == 32 && offsetof(drvx_point, flags) == 24, "z, flags and padding fill 16 bytes");
    static_assert(sizeof(Point) == 8, "a point is two 32-bit coordinates");
    const __m256d scale = _mm256_set1_pd(DRVX_CLIP2_SCALE), zFlags = _mm256_set_pd(0.0, z, 0.0, z);
    __m256i lo = _mm256_set1_epi32(INT32_MAX), hi = _mm256_set1_epi32(INT32_MIN);
    // Points at[i] and at[i + 1] (x0 y0 x1 y1) in millimetres, written.
    auto two = [&](const Point *at, drvx_point *out, size_t i) __attribute__((target("avx2"), always_inline)) {
        const __m256d a = _mm256_div_pd(
            _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at + i))), scale);
        _mm256_storeu_pd(&out[i].x, _mm256_permute2f128_pd(a, zFlags, 0x20));
        _mm256_storeu_pd(&out[i + 1].x, _mm256_permute2f128_pd(a, zFlags, 0x31));
    };
    auto four = [&](const Point *at, drvx_point *out, size_t i) __attribute__((target("avx2"), always_inline)) {
        two(at, out, i), two(at, out, i + 2);
        if (!extremes) return;
        const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + i));
        lo = _mm256_min_epi32(lo, u), hi = _mm256_max_epi32(hi, u);
    };
    // Thirty-two a step where there are, by pointers (one count and branch
    // for eight fours), then four a step.
    const Point *at = p;
    drvx_point *out = to;
    for (const Point *const end32 = p + count / 32 * 32; at != end32; at += 32, out += 32)
        for (size_t k = 0; k < 32; k += 4) four(at, out, k);
    for (const Point *const end4 = p + count / 4 * 4; at != end4; at += 4, out += 4) four(at, out, 0);
    const size_t i = size_t(at - p);
    if (!extremes) return i;
    __m128i l = _mm_min_epi32(_mm256_castsi256_si128(lo), _mm256_extracti128_si256(lo, 1));
    __m128i h = _mm_max_epi32(_mm256_castsi256_si128(hi), _mm256_extracti128_si256(hi, 1));
    l = _mm_min_epi32(l, _mm_unpackhi_epi64(l, l)), h = _mm_max_epi32(h, _mm_unpackhi_epi64(h, h));
    const __m128d s2 = _mm_set1_pd(DRVX_CLIP2_SCALE);
    _mm_storeu_pd(low, _mm_min_pd(_mm_loadu_pd(low), _mm_div_pd(_mm_cvtepi32_pd(l), s2)));
    _mm_storeu_pd(high, _mm_max_pd(_mm_loadu_pd(high), _mm_div_pd(_mm_cvtepi32_pd(h), s2)));
    return i;
}
#endif

struct RingWriter {
    drvx_point *out = nullptr;
    uint32_t n = 0, capacity = 0;
    bool failed = false;
    double z = 0;
    // The least and greatest x and y written, x and y side by side.
    double low[2] = {HUGE_VAL, HUGE_VAL}, high[2] = {-HUGE_VAL, -HUGE_VAL};

    // The points a ring takes when put.
    template <typename RingT>
    static uint64_t pointsOf(const RingT &ring, bool close) {
        if (ring.size() == 0) return 0;
        const bool closed = ring.size() > 1 && *ring.begin() == *(ring.end() - 1);
        return ring.size() + (close && !closed ? 1 : 0);
    }

    // Room for total points in all, taken at once when the rings are known
    // beforehand: growing a large array step by step copies it again and
    // again.
    void reserve(uint64_t total) {
        if (failed || total <= capacity) return;
        if (total > UINT32_MAX) return fail();
        drvx_point *grown = drvx_geom_realloc(out, uint32_t(total));
        if (!grown) {
            out = nullptr;  // released by the failed growth
            return fail();
        }
        out = grown;
        capacity = uint32_t(total);
    }

    // Appends the ring's points with DRVX_POINT_LAST on the last; close
    // repeats the first point at the end when the ring does not already.
    // box (when given): the box of the ring's points.
    template <typename RingT>
    void put(const RingT &ring, bool close, const RingBox *box = nullptr) {
        if (failed || ring.size() == 0) return;
        const Point first = *ring.begin(), last = *(ring.end() - 1);
        const bool addClosing = close && !(ring.size() > 1 && first == last);
        const uint64_t needed = uint64_t(n) + ring.size() + (addClosing ? 1 : 0);
        if (needed > UINT32_MAX) return fail();
        if (needed > capacity) out = drvx_geom_realloc_fast(out, uint32_t(needed), &capacity);
        if (!out) return fail();
        toMillimetres(&*ring.begin(), ring.size(), out + n, box);
        n += uint32_t(ring.size());
        if (addClosing) {
            const double s = DRVX_CLIP2_SCALE;
            out[n++] = {first.x() / s, first.y() / s, z, 0};
        }
        out[n - 1].flags = DRVX_POINT_LAST;
    }

    // The points in millimetres, at z, without flags, their extremes taken
    // in. Nearly every point handed out passes here (the closing point
    // repeats a first one): x and y are divided as a pair (the same
    // quotients as one at a time), and z is stored with the flags. box
    // (when given): the box of the points, whose quotients are their
    // extremes (the quotient of the least is the least quotient).
    void toMillimetres(const Point *p, size_t count, drvx_point *to, const RingBox *box) {
        const double s = DRVX_CLIP2_SCALE;
        if (box && count > 0) {
            low[0] = std::min(low[0], box->x0 / s), low[1] = std::min(low[1], box->y0 / s);
            high[0] = std::max(high[0], box->x1 / s), high[1] = std::max(high[1], box->y1 / s);
        }
#if defined(__SSE2__)
        static_assert(sizeof(Point) == 8, "a point is two 32-bit coordinates");
        static_assert(sizeof(drvx_point) == 32 && offsetof(drvx_point, flags) == 24, "z, flags and padding fill 16 bytes");
        size_t i = 0;
#ifdef DRVX_CLIP2_QUAD_LANES
        if (count >= 4 && wideIntegerLanes())
            i = box ? millimetresInQuads<false>(p, count, to, z, low, high)
                    : millimetresInQuads<true>(p, count, to, z, low, high);
#endif
        const __m128d scale = _mm_set1_pd(s), zFlags = _mm_set_pd(0.0, z);
        __m128d lo = _mm_loadu_pd(low), hi = _mm_loadu_pd(high);
        for (; i + 2 <= count; i += 2) {
            // Two points in one load: x0 y0 x1 y1.
            const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            const __m128d a = _mm_div_pd(_mm_cvtepi32_pd(two), scale);
            const __m128d b = _mm_div_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(two, two)), scale);
            _mm_storeu_pd(&to[i].x, a);
            _mm_storeu_pd(&to[i].z, zFlags);
            _mm_storeu_pd(&to[i + 1].x, b);
            _mm_storeu_pd(&to[i + 1].z, zFlags);
            lo = _mm_min_pd(lo, _mm_min_pd(a, b)), hi = _mm_max_pd(hi, _mm_max_pd(a, b));
        }
        if (i < count) {
            const __m128i xy = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + i));
            const __m128d a = _mm_div_pd(_mm_cvtepi32_pd(xy), scale);
            _mm_storeu_pd(&to[i].x, a);
            _mm_storeu_pd(&to[i].z, zFlags);
            lo = _mm_min_pd(lo, a), hi = _mm_max_pd(hi, a);
        }
        _mm_storeu_pd(low, lo), _mm_storeu_pd(high, hi);
#else
        for (size_t i = 0; i < count; ++i) {
            to[i] = {p[i].x() / s, p[i].y() / s, z, 0};
            low[0] = std::min(low[0], to[i].x), low[1] = std::min(low[1], to[i].y);
            high[0] = std::max(high[0], to[i].x), high[1] = std::max(high[1], to[i].y);
        }
#endif
    }

    void putPolygon(const Polygon &poly, bool close) {
        put(poly.self_, close);
        for (auto hole = poly.begin_holes(); hole != poly.end_holes(); ++hole) put(*hole, close);
    }

    void fail() {
        drvx_geom_release(out);
        out = nullptr;
        failed = true;
    }

    // The array with *count, or NULL (and *count 0) when nothing was written.
    drvx_point *take(uint32_t *count) {
        if (failed || n == 0) {
            drvx_geom_release(out);
            return nullptr;
        }
        *count = n;
        return out;
    }
};

}  // namespace

drvx_clip2 *drvx_clip2_create(const drvx_point *pts, uint32_t count) { return drvx_clip2_create_group(pts, count, nullptr); }

drvx_clip2 *drvx_clip2_create_group(const drvx_point *pts, uint32_t count, uint32_t *taken) {
    if (!pts || count == 0) return nullptr;
    try {
        auto *h = new drvx_clip2;
        h->z = pts[0].z;
        h->subjects.emplace_back();
        h->subjectBoxes.emplace_back();
        if (splitContours(pts, count, h->subjects.back(), &h->subjectBoxes.back(), taken) != RUVO_OK) {
            delete h;
            return nullptr;
        }
        return h;
    } catch (...) {
        return nullptr;
    }
}

int drvx_clip2_bool(drvx_clip2 *h, const drvx_point *pts, uint32_t count, int mode) {
    if (!h || !pts || count == 0) return RUVO_ERROR_INVALID_INPUT;
    try {
        Shapes clip;
        int rc = splitContours(pts, count, clip);
        if (rc != RUVO_OK) return rc;
        h->clips.push_back(std::move(clip));
        h->results.clear();
        const size_t pairs = std::min(h->subjects.size(), h->clips.size());
        mode &= 3;
        if (pairs == 0) {
            if (mode != DRVX_CLIP2_DIFFERENCE) h->results.emplace_back(PolygonSet());
            return RUVO_OK;
        }
        // Each step's subject is normally the previous step's result, so the
        // accumulated set carries every clip applied so far; differences
        // accumulate like the other modes and give one result.
        PolygonSet acc;
        for (size_t i = 0; i < pairs; ++i) {
            PolygonSet s = setOf(h->subjects[i]), c = setOf(h->clips[i]);
            if (i > 0) s = acc | s;
            if (mode == DRVX_CLIP2_DIFFERENCE)
                acc = s - c;
            else if (mode == DRVX_CLIP2_INTERSECTION)
                acc = s & c;
            else
                acc = s | c;
        }
        h->results.emplace_back(std::move(acc));
        return RUVO_OK;
    } catch (...) {
        h->results.clear();
        return RUVO_ERROR_NO_MEMORY;
    }
}

int drvx_clip2_outline(drvx_clip2 *h, int flags, double distance) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    int resize;
    if (!toUnits(distance, resize)) return RUVO_ERROR_INVALID_INPUT;
    bool arc;
    if (flags & DRVX_OUTLINE_MITER)
        arc = false;
    else if (flags & DRVX_OUTLINE_ROUND)
        arc = true;
    else
        return RUVO_OK;
    if (!resizeFits(h->subjects, h->subjectBoxes, resize)) return RUVO_ERROR_INVALID_INPUT;
    double segments = std::round(std::fabs(distance) * 2.25) + 2;
    unsigned arcSegments = segments > kMaxArcSegments ? kMaxArcSegments : unsigned(segments);
    try {
        std::vector<Result> resized;
        resized.reserve(h->subjects.size());
        std::vector<bool> ccw;
        std::vector<RingBox> boxes;  // of the resized rings
        if (arc && resize > 0) h->arcInputs.resize(h->subjects.size());
        for (size_t si = 0; si < h->subjects.size(); ++si) {
            const Shapes &subject = h->subjects[si];
            resized.emplace_back();
            Result &r = resized.back();
            // Rings that lie apart usually stay apart: they need neither the
            // clean nor the polygon forming.
            if (arc) {
                ArcGrowth g = ARC_GROWTH_NONE;
                if (resize > 0) {
                    ArcInput &input = h->arcInputs[si];
                    if (!input.ready) prepareArcInput(subject, input);
                    g = growSeparateWithArcs(input, resize, arcSegments, r.rings, ccw);
                }
                if (g == ARC_GROWTH_CLEAN) {
                    r.formed = true;
                    continue;
                }
                if (g == ARC_GROWTH_CYCLES) {
                    // The sum the library cleans, without forming the
                    // outlines first.
                    for (const auto &c : r.rings)
                        r.set.insert_vertex_sequence(c.begin(), c.end(), boost::polygon::COUNTERCLOCKWISE, false);
                } else {
                    r.set = setOf(subject);
                    resizeWithArcs(r.set, resize, arcSegments);
                }
                r.rings.clear();
            } else if (resizeSeparateRings(subject, resize, r.rings, ccw,
                                           si < h->subjectBoxes.size() ? &h->subjectBoxes[si] : nullptr, &boxes)) {
                Rings cleaned;
                std::vector<bool> cleanedCcw;
                std::vector<uint32_t> keptAt;
                const LoopingClean lc = cleanLoopingRingsTaking(r.rings, ccw, cleaned, cleanedCcw, keptAt, &boxes);
                // The rings left as they were keep their boxes.
                auto keptBoxes = [&] {
                    r.ringBoxes.assign(cleaned.size(), RingBox{1, 1, 0, 0});
                    for (size_t k = 0; k < keptAt.size() && k < boxes.size(); ++k)
                        if (keptAt[k] != kNotKept && keptAt[k] < cleaned.size()) r.ringBoxes[keptAt[k]] = boxes[k];
                };
                if (lc == LOOPING_NONE || lc == LOOPING_CLEANED) {
                    if (lc == LOOPING_CLEANED) {
                        keptBoxes();
                        r.rings.swap(cleaned);
                    } else {
                        r.ringBoxes.swap(boxes);
                    }
                    r.formed = true;
                    continue;
                }
                if (lc == LOOPING_MEETING) {
                    keptBoxes();
                    r.raw.swap(r.rings);
                    r.rawCcw = ccw;
                    r.rawKeptAt.swap(keptAt);
                    r.rings.swap(cleaned);
                    r.chained = true;
                    continue;
                }
                // Rings that only come within a unit of each other.
                if (ringsClean(r.rings, ccw)) {
                    r.ringBoxes.swap(boxes);
                    r.formed = true;
                    continue;
                }
                insertRings(r.rings, ccw, r.set);
                r.rings.clear();
            } else {
                r.set = setOf(subject);
                r.set.resize(resize, false, 0);
            }
        }
        h->results.insert(h->results.end(), std::make_move_iterator(resized.begin()),
                          std::make_move_iterator(resized.end()));
        return RUVO_OK;
    } catch (...) {
        return RUVO_ERROR_NO_MEMORY;
    }
}

namespace {

// The results as rings, formed into polygons (the library's order) or, when
// anyOrder is set, clean rings as they are.
drvx_point *resultRings(drvx_clip2 *h, uint32_t *count, int *err, bool anyOrder) {
    int dummy;
    if (!err) err = &dummy;
    if (count) *count = 0;
    if (!h || !count) {
        *err = RUVO_ERROR_INVALID_INPUT;
        return nullptr;
    }
    *err = RUVO_OK;
    h->extentKnown = false;
    if (h->results.empty()) return nullptr;
    if (anyResultEmpty(h)) {
        *err = RUVO_ERROR_NO_MORE_DATA;
        return nullptr;
    }
    try {
        // Holes come back as rings of their own, never joined to their
        // outline by a slit: a slit would be marked as a stroke.
        RingWriter w;
        w.z = h->z;
        // Results kept as rings tell their size before anything is written.
        uint64_t known = 0;
        for (const Result &r : h->results) {
            if (!r.formed && !(anyOrder && r.chained)) continue;
            for (const auto &ring : r.rings) known += RingWriter::pointsOf(ring, true);
        }
        w.reserve(known);
        for (const Result &r : h->results) {
            if (anyOrder) {
                const uint32_t before = w.n;
                const double low[2] = {w.low[0], w.low[1]}, high[2] = {w.high[0], w.high[1]};
                if (r.putRings([&w](const std::vector<Point> &ring, const RingBox *box) { w.put(ring, true, box); }))
                    continue;
                if (!w.failed) {  // formed below instead, the points put so far taken back
                    w.n = before;
                    std::copy(low, low + 2, w.low), std::copy(high, high + 2, w.high);
                }
            }
            Shapes polys;
            r.shapes(polys);
            if (polys.empty()) {
                w.fail();
                *err = RUVO_ERROR_NO_MORE_DATA;
                return nullptr;
            }
            for (const Polygon &poly : polys) w.putPolygon(poly, true);
        }
        if (w.failed) {
            *err = RUVO_ERROR_NO_MEMORY;
            return nullptr;
        }
        drvx_point *out = w.take(count);
        if (!out) {
            *err = RUVO_ERROR_NO_MORE_DATA;
            return nullptr;
        }
        h->extentKnown = true;
        h->extent[0] = w.low[0], h->extent[1] = w.low[1], h->extent[2] = w.high[0], h->extent[3] = w.high[1];
        return out;
    } catch (...) {
        *err = RUVO_ERROR_NO_MEMORY;
        return nullptr;
    }
}

}  // namespace

int drvx_clip2_get_extent(const drvx_clip2 *h, double *left, double *bottom, double *right, double *top) {
    if (!h || !left || !bottom || !right || !top) return RUVO_ERROR_INVALID_INPUT;
    if (!h->extentKnown) return RUVO_ERROR_NO_MORE_DATA;
    *left = h->extent[0], *bottom = h->extent[1], *right = h->extent[2], *top = h->extent[3];
    return RUVO_OK;
}

drvx_point *drvx_clip2_get_result(drvx_clip2 *h, uint32_t *count, int *err) {
    return resultRings(h, count, err, false);
}

drvx_point *drvx_clip2_get_rings(drvx_clip2 *h, uint32_t *count, int *err) {
    return resultRings(h, count, err, true);
}

int drvx_clip2_set_solution(drvx_clip2 *h) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    if (h->results.empty()) return RUVO_OK;
    try {
        Shapes shapes;
        int rc = resultShapes(h, shapes);
        if (rc == RUVO_OK) h->subjects.push_back(std::move(shapes));
        return rc;
    } catch (...) {
        return RUVO_ERROR_NO_MEMORY;
    }
}

drvx_clip2 *drvx_clip2_copy_solution(drvx_clip2 *h) {
    if (!h || h->results.empty()) return nullptr;
    try {
        Shapes shapes;
        if (resultShapes(h, shapes) != RUVO_OK) return nullptr;
        auto *copy = new drvx_clip2;
        copy->z = h->z;
        copy->subjects.push_back(std::move(shapes));
        return copy;
    } catch (...) {
        return nullptr;
    }
}

int drvx_clip2_clear_results(drvx_clip2 *h) {
    if (!h) return RUVO_ERROR_INVALID_INPUT;
    h->results.clear();
    return RUVO_OK;
}

drvx_point *drvx_clip2_get_subject(drvx_clip2 *h, uint32_t *count) {
    if (count) *count = 0;
    if (!h || !count) return nullptr;
    try {
        RingWriter w;
        w.z = h->z;
        for (const Shapes &shapes : h->subjects)
            for (const Polygon &poly : shapes) w.putPolygon(poly, false);
        return w.take(count);
    } catch (...) {
        return nullptr;
    }
}

void drvx_clip2_release(drvx_clip2 *h) { delete h; }
