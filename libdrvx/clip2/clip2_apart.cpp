#include "clip2_apart.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "clip2_lanes.h"
#include "clip2_miter.h"

namespace drvxclip2 {

namespace {

// Whether w lies within the angle about v, seen from the centre, in which
// a point less than two units from v can lie, on v's side turn (1:
// counter-clockwise). Both are doubled vectors from the centre, v more than
// four units long: the angle is below a quarter turn, and its sine is two
// units over v's length, so w is within it when it lies on that side, ahead
// of the centre, with cross(v, w) / |w| (v's distance from the line through
// the centre and w) at most four doubled units. Past it a point is at least
// two units from v whichever way the rounding of the last step goes, so
// the test may be loose; the cross and dot products are exact (vectors
// below 2^31).
bool inReach(int64_t vx, int64_t vy, int64_t wx, int64_t wy, int turn) {
    const int64_t cross = (vx * wy - vy * wx) * turn;
    if (cross < 0 || vx * wx + vy * wy <= 0) return false;
    const double c = double(cross), w2 = double(wx) * double(wx) + double(wy) * double(wy);
    return c * c <= 16 * w2;
}

}  // namespace

namespace {

#ifdef DRVX_CLIP2_QUAD_LANES
// ringBox eight points a step in 256-bit integer lanes (x and y in turn,
// compared as they are), on processors that have them; the box of the
// points before end.
__attribute__((target("avx2"))) RingBox ringBoxWide(const Point *p, size_t n, size_t &end) {
    __m256i lo = _mm256_set1_epi32(INT32_MAX), hi = _mm256_set1_epi32(INT32_MIN);
    size_t i = 0;
    // Sixteen a step where there are, then eight.
    for (; i + 16 <= n; i += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 4));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 8));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 12));
        lo = _mm256_min_epi32(lo, _mm256_min_epi32(_mm256_min_epi32(a, b), _mm256_min_epi32(c, d)));
        hi = _mm256_max_epi32(hi, _mm256_max_epi32(_mm256_max_epi32(a, b), _mm256_max_epi32(c, d)));
    }
    for (; i + 8 <= n; i += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i + 4));
        lo = _mm256_min_epi32(lo, _mm256_min_epi32(a, c)), hi = _mm256_max_epi32(hi, _mm256_max_epi32(a, c));
    }
    for (; i + 4 <= n; i += 4) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i));
        lo = _mm256_min_epi32(lo, a), hi = _mm256_max_epi32(hi, a);
    }
    end = i;
    __m128i l = _mm_min_epi32(_mm256_castsi256_si128(lo), _mm256_extracti128_si256(lo, 1));
    __m128i h = _mm_max_epi32(_mm256_castsi256_si128(hi), _mm256_extracti128_si256(hi, 1));
    l = _mm_min_epi32(l, _mm_shuffle_epi32(l, 0x4e)), h = _mm_max_epi32(h, _mm_shuffle_epi32(h, 0x4e));
    return RingBox{_mm_cvtsi128_si32(l), _mm_cvtsi128_si32(_mm_shuffle_epi32(l, 1)), _mm_cvtsi128_si32(h),
                   _mm_cvtsi128_si32(_mm_shuffle_epi32(h, 1))};
}
#endif

}  // namespace

RingBox ringBox(const std::vector<Point> &r) {
    RingBox b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    size_t i = 0;
#ifdef DRVX_CLIP2_QUAD_LANES
    if (r.size() >= 4 && wideIntegerLanes()) b = ringBoxWide(r.data(), r.size(), i);
#endif
#ifdef __SSE2__
    // Four points a step, as doubles (which hold every int), x and y side
    // by side.
    if (r.size() >= 4 && i == 0) {
        __m128d lo = _mm_set1_pd(HUGE_VAL), hi = _mm_set1_pd(-HUGE_VAL);
        const Point *p = r.data();
        for (; i + 4 <= r.size(); i += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 2));
            const __m128d a0 = _mm_cvtepi32_pd(a), a1 = _mm_cvtepi32_pd(_mm_shuffle_epi32(a, 0x0e));
            const __m128d c0 = _mm_cvtepi32_pd(c), c1 = _mm_cvtepi32_pd(_mm_shuffle_epi32(c, 0x0e));
            lo = _mm_min_pd(lo, _mm_min_pd(_mm_min_pd(a0, a1), _mm_min_pd(c0, c1)));
            hi = _mm_max_pd(hi, _mm_max_pd(_mm_max_pd(a0, a1), _mm_max_pd(c0, c1)));
        }
        b.x0 = int32_t(_mm_cvtsd_f64(lo)), b.y0 = int32_t(_mm_cvtsd_f64(_mm_unpackhi_pd(lo, lo)));
        b.x1 = int32_t(_mm_cvtsd_f64(hi)), b.y1 = int32_t(_mm_cvtsd_f64(_mm_unpackhi_pd(hi, hi)));
    }
#endif
    for (; i < r.size(); ++i) {
        const Point &p = r[i];
        b.x0 = std::min(b.x0, p.x()), b.x1 = std::max(b.x1, p.x());
        b.y0 = std::min(b.y0, p.y()), b.y1 = std::max(b.y1, p.y());
    }
    return b;
}

namespace {

// The pass over a narrow ring (box below 2^30 units): vectors from the
// box's centre, doubled to stay whole, so that their products fit 64 bits.
// Every edge turns the same way about the centre, by less than half a
// turn (no edge runs through it): the angle grows from vertex to vertex.
// An edge that so turns counter-clockwise and goes from below the centre's
// level to on or above it crosses that level right of the centre: there is
// one such edge for one turn in all (clockwise: from on or above to below).
// turn: 1 or -1 for such a ring, else 0; d2lo, d2hi: the least and
// greatest squared length of the vectors; stepX, stepY: the largest
// magnitude of a (doubled) edge's step in x and in y, and len2 the sum of
// their squares, which no edge's squared length passes (the lanes take
// the steps with one integer maximum instead of a sum of squares per edge);
// crossLeast: where turn is set, the least magnitude of the cross product
// of an edge's two vectors.
struct StarPass {
    int turn = 0;
    // Where areaKnown: the sign of the ring's area (see RingSurvey).
    bool areaKnown = false;
    int areaTurn = 0;
    // The pass stopped where the ring turned both ways (nothing else told).
    bool left = false;
    int64_t d2lo = INT64_MAX, d2hi = 0, crossLeast = 0;
    uint64_t len2 = 0, stepX = 0, stepY = 0;
    void setLength() { len2 = stepX * stepX + stepY * stepY; }
};

// Lengths alone, for the vertices from v on of a ring that has turned
// both ways (so that its turn is 0); p: the vector of the vertex before v.
void lengthsPass(const Point *v, const Point *end, int64_t cx, int64_t cy, int64_t px, int64_t py, StarPass &s) {
    int64_t lo = s.d2lo, hi = s.d2hi;
    uint64_t sx = s.stepX, sy = s.stepY;
    for (; v != end; ++v) {
        const int64_t qx = 2 * int64_t(v->x()) - cx, qy = 2 * int64_t(v->y()) - cy;
        const int64_t d2 = qx * qx + qy * qy, ex = qx - px, ey = qy - py;
        lo = std::min(lo, d2), hi = std::max(hi, d2);
        sx = std::max(sx, uint64_t(std::abs(ex))), sy = std::max(sy, uint64_t(std::abs(ey)));
        px = qx, py = qy;
    }
    s.d2lo = lo, s.d2hi = hi, s.stepX = sx, s.stepY = sy;
    s.setLength();
}

// What the pass gathers vertex by vertex (see StarPass): the least and
// greatest cross product of an edge's vectors and squared length of a
// vector, the largest step of an edge in x and in y, and the edges
// between a vertex below the centre's level and one on or above it (going
// round, they go up and back down in turn, so there is one that goes up
// when there are two).
struct StarTally {
    int64_t crossLo = INT64_MAX, crossHi = INT64_MIN, lo = INT64_MAX, hi = 0;
    uint64_t stepX = 0, stepY = 0;
    uint32_t across = 0;

    // The vertex of vector q after the one of vector p.
    void add(int64_t px, int64_t py, int64_t qx, int64_t qy) {
        const int64_t c = px * qy - py * qx, d2 = qx * qx + qy * qy;
        crossLo = std::min(crossLo, c), crossHi = std::max(crossHi, c);
        across += uint32_t(uint64_t(py ^ qy) >> 63);
        lo = std::min(lo, d2), hi = std::max(hi, d2);
        const int64_t ex = qx - px, ey = qy - py;
        stepX = std::max(stepX, uint64_t(std::abs(ex))), stepY = std::max(stepY, uint64_t(std::abs(ey)));
    }
    bool turnsBothWays() const { return crossLo <= 0 && crossHi >= 0; }
    StarPass pass() const {
        StarPass s;
        s.d2lo = lo, s.d2hi = hi, s.stepX = stepX, s.stepY = stepY;
        s.setLength();
        if (turnsBothWays()) return s;
        s.turn = across != 2 ? 0 : crossLo > 0 ? 1 : crossHi < 0 ? -1 : 0;
        s.crossLeast = crossLo > 0 ? crossLo : -crossHi;
        return s;
    }
};

StarPass starPass(RingPoints r, int64_t cx, int64_t cy) {
    const size_t n = r.size();
    const Point *v = r.data(), *const end = v + n;
    StarTally t;
    int64_t px = 2 * int64_t(v[n - 1].x()) - cx, py = 2 * int64_t(v[n - 1].y()) - cy;
    // In runs, after each of which a ring seen turning both ways (one that
    // loops, most often from the first run on) is left to lengthsPass.
    constexpr size_t kRun = 256;
    while (v != end) {
        const Point *const stop = size_t(end - v) > kRun ? v + kRun : end;
        for (; v != stop; ++v) {
            const int64_t qx = 2 * int64_t(v->x()) - cx, qy = 2 * int64_t(v->y()) - cy;
            t.add(px, py, qx, qy);
            px = qx, py = qy;
        }
        if (t.turnsBothWays()) {
            StarPass s = t.pass();
            lengthsPass(v, end, cx, cy, px, py, s);
            return s;
        }
    }
    return t.pass();
}

#ifdef __SSE2__
// starPass for a ring whose box is less than 2^25 units across and high,
// two vertices at a time in double lanes: its vectors are then below 2^25,
// their products and squared lengths whole numbers below 2^53, which
// doubles hold exactly, so every value is the one starPass takes. The
// lanes take the vectors at half their length (the vertex less half the
// doubled centre, without doubling the vertex): quarters of the products,
// exact all the same (below 2^49, in quarter units), so four times each
// gathered value is starPass's.
constexpr int64_t kNarrow = int64_t(1) << 25;

template <bool crosses>
void starLanes(const Point *v, const Point *end, __m128d hx, __m128d hy, __m128d &px, __m128d &py, __m128d &d2lo,
               __m128d &d2hi, __m128d &crossLo, __m128d &crossHi, __m128d &stepX, __m128d &stepY,
               __m128i &across) {
    auto pair = [&](const Point *v) {
        const __m128i xy = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v));
        const __m128d x = _mm_cvtepi32_pd(_mm_shuffle_epi32(xy, 0x08)), y = _mm_cvtepi32_pd(_mm_shuffle_epi32(xy, 0x0d));
        const __m128d qx = _mm_sub_pd(x, hx), qy = _mm_sub_pd(y, hy);
        // The vectors before these two: the last of the previous pair, the
        // first of this one.
        const __m128d bx = _mm_shuffle_pd(px, qx, 1), by = _mm_shuffle_pd(py, qy, 1);
        const __m128d d2 = _mm_add_pd(_mm_mul_pd(qx, qx), _mm_mul_pd(qy, qy));
        d2lo = _mm_min_pd(d2lo, d2), d2hi = _mm_max_pd(d2hi, d2);
        const __m128d ex = _mm_sub_pd(qx, bx), ey = _mm_sub_pd(qy, by);
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX));
        stepX = _mm_max_pd(stepX, _mm_and_pd(ex, magnitude)), stepY = _mm_max_pd(stepY, _mm_and_pd(ey, magnitude));
        if (crosses) {
            const __m128d c = _mm_sub_pd(_mm_mul_pd(bx, qy), _mm_mul_pd(by, qx));
            crossLo = _mm_min_pd(crossLo, c), crossHi = _mm_max_pd(crossHi, c);
            across = _mm_add_epi64(across, _mm_srli_epi64(_mm_castpd_si128(_mm_xor_pd(by, qy)), 63));
        }
        px = qx, py = qy;
    };
    // Two pairs a step where there are.
    for (; end - v >= 4; v += 4) pair(v), pair(v + 2);
    if (v != end) pair(v);
}

#ifdef DRVX_CLIP2_QUAD_LANES
// starPassNarrow four vertices at a time in 256-bit lanes, on processors
// that have them with fused multiply-adds (fusedLanes): the same values,
// gathered in more lanes. Every product and sum of the pass is a whole
// number of quarter units below 2^53, so a fused multiply-add, rounding
// once, gives what the multiply and the add give, in one instruction.

// Each lane takes a vertex's vector q and the edge f to the next vertex,
// whose cross product q x f is the one of the two vectors (the next one
// being q + f): the edges' steps come from the points' own, taken in
// 32-bit integers (exact for a narrow ring), and no lane waits on the
// four before. v .. end: vertices whose next one lies in the ring too.
// whole: the centre (hx, hy) lies on whole units, and hxy holds it as the
// permuted points (four x, then four y): the vectors are then taken in
// the 32-bit lanes too.
//
// sums: every lane's cross product (a whole number of half units) is
// added into areaSum, its two products one at a time, each fused with the
// sum: exact while the sums stay below 2^51 (see starPassQuads).
template <bool crosses, bool whole, bool sums = false>
__attribute__((target("avx2,fma"), always_inline)) inline void starQuads(const Point *v, const Point *end, __m256d hx,
                                                                         __m256d hy, __m256i hxy, __m256d &d2lo,
                                                                         __m256d &d2hi, __m256d &crossLo,
                                                                         __m256d &crossHi, __m256i &steps,
                                                                         __m256d &sampleY, __m256i &across,
                                                                         __m256d *areaSum = nullptr) {
    // The four x then the four y of four points, in one permute.
    const __m256i apart = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    __m256d qy;
    auto quad = [&](const Point *v) __attribute__((target("avx2,fma"), always_inline)) {
        const __m256i xy = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(v)), apart);
        const __m256i next =
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(v + 1)), apart);
        const __m256i step = _mm256_sub_epi32(next, xy);
        __m256d qx;
        if (whole) {
            const __m256i q = _mm256_sub_epi32(xy, hxy);
            qx = _mm256_cvtepi32_pd(_mm256_castsi256_si128(q));
            qy = _mm256_cvtepi32_pd(_mm256_extracti128_si256(q, 1));
        } else {
            qx = _mm256_sub_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(xy)), hx);
            qy = _mm256_sub_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(xy, 1)), hy);
        }
        const __m256d fx = _mm256_cvtepi32_pd(_mm256_castsi256_si128(step));
        const __m256d fy = _mm256_cvtepi32_pd(_mm256_extracti128_si256(step, 1));
        const __m256d d2 = _mm256_fmadd_pd(qx, qx, _mm256_mul_pd(qy, qy));
        d2lo = _mm256_min_pd(d2lo, d2), d2hi = _mm256_max_pd(d2hi, d2);
        steps = _mm256_max_epi32(steps, _mm256_abs_epi32(step));
        if (crosses) {
            const __m256d c = _mm256_fmsub_pd(qx, fy, _mm256_mul_pd(qy, fx));
            crossLo = _mm256_min_pd(crossLo, c), crossHi = _mm256_max_pd(crossHi, c);
        }
        if (sums) *areaSum = _mm256_fnmadd_pd(qy, fx, _mm256_fmadd_pd(qx, fy, *areaSum));
    };
    // Each lane counts the sign changes of every fourth of its vertices
    // from the last sample on (see starPassQuads).
    auto sample = [&]() __attribute__((target("avx2,fma"), always_inline)) {
        if (!crosses) return;
        across = _mm256_add_epi64(across, _mm256_srli_epi64(_mm256_castpd_si256(_mm256_xor_pd(sampleY, qy)), 63));
        sampleY = qy;
    };
    // Thirty-two a step where there are (a run holds a whole number of
    // them), sampled every sixteen, so that the loop's own count and branch
    // come once for eight fours.
    auto sixteen = [&](const Point *v) __attribute__((target("avx2,fma"), always_inline)) {
        quad(v), quad(v + 4), quad(v + 8), quad(v + 12), sample();
    };
    // (Counted down, so that each step ends in one count and branch.)
    for (size_t k = size_t(end - v) / 32; k != 0; --k, v += 32) sixteen(v), sixteen(v + 16);
    for (; end - v >= 16; v += 16) sixteen(v);
    for (; end - v >= 4; v += 4) quad(v), sample();
}

__attribute__((target("avx2,fma"), always_inline)) inline double least4(__m256d a) {
    const __m128d h = _mm_min_pd(_mm256_castpd256_pd128(a), _mm256_extractf128_pd(a, 1));
    return _mm_cvtsd_f64(_mm_min_sd(h, _mm_unpackhi_pd(h, h)));
}
__attribute__((target("avx2,fma"), always_inline)) inline double most4(__m256d a) {
    const __m128d h = _mm_max_pd(_mm256_castpd256_pd128(a), _mm256_extractf128_pd(a, 1));
    return _mm_cvtsd_f64(_mm_max_sd(h, _mm_unpackhi_pd(h, h)));
}

// The edges of a ring (four or more points, narrow) between a vertex
// below the level cy / 2 and one on or above it, four a step in 256-bit
// integer lanes: a point is below where its y is less than the least
// whole number on or above the level, which its high half (y) tells in
// the lanes' compare, its 64-bit lane's sign.
__attribute__((target("avx2"))) uint32_t levelCrossings(RingPoints r, int64_t cy) {
    const size_t n = r.size();
    const Point *p = r.data();
    const int32_t least = int32_t((cy + 1) >> 1);
    auto below = [least](const Point &q) { return q.y() < least; };
    uint32_t across = below(p[n - 1]) != below(p[0]);
    const __m256i level = _mm256_set1_epi32(least);
    __m256i count = _mm256_setzero_si256();
    auto four = [&](size_t i) __attribute__((target("avx2"), always_inline)) {
        const __m256i here = _mm256_cmpgt_epi32(level, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i)));
        const __m256i before =
            _mm256_cmpgt_epi32(level, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i - 1)));
        count = _mm256_add_epi64(count, _mm256_srli_epi64(_mm256_xor_si256(here, before), 63));
    };
    size_t i = 1;
    for (; i + 8 <= n; i += 8) four(i), four(i + 4);
    for (; i + 4 <= n; i += 4) four(i);
    const __m128i two = _mm_add_epi64(_mm256_castsi256_si128(count), _mm256_extracti128_si256(count, 1));
    across += uint32_t(_mm_cvtsi128_si64(two) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(two, two)));
    for (; i < n; ++i) across += below(p[i - 1]) != below(p[i]);
    return across;
}

// sums: the ring's area is summed where it turns both ways (which tells
// nothing of it otherwise): its box is less than 2^21 units across and high
// and its points times the square of that below 2^60 (see below). leave:
// the pass stops where the ring is seen turning both ways.
__attribute__((target("avx2,fma"))) StarPass starPassQuads(RingPoints r, int64_t cx, int64_t cy, bool sums,
                                                           bool leave) {
    const size_t n = r.size();
    // The lanes read the vertex after each of theirs.
    const size_t quads = (n - 1) & ~size_t(3);
    if (quads == 0) return starPass(r, cx, cy);
    const Point *v = r.data(), *const quadsEnd = v + quads;
    const __m256d centreX = _mm256_set1_pd(double(cx) / 2), centreY = _mm256_set1_pd(double(cy) / 2);
    const bool whole = !((cx | cy) & 1);
    const int32_t hx = int32_t(cx / 2), hy = int32_t(cy / 2);
    const __m256i centre = _mm256_setr_epi32(hx, hx, hx, hx, hy, hy, hy, hy);
    const double inf = HUGE_VAL;
    const int64_t lastY = 2 * int64_t(v[n - 1].y()) - cy;
    __m256d d2lo = _mm256_set1_pd(inf), d2hi = _mm256_setzero_pd(), crossLo = _mm256_set1_pd(inf);
    __m256d crossHi = _mm256_set1_pd(-inf);
    __m256i steps = _mm256_setzero_si256();
    __m256i across = _mm256_setzero_si256();
    __m256d sampleY = _mm256_set1_pd(double(lastY) / 2);
    // The lanes' sums of cross products, each below 2^51 over a run (half
    // the box's width times its width, twice for each of a run's 256
    // vertices a lane), taken out after each run: twice them, whole.
    __m256d areaSum = _mm256_setzero_pd();
    int64_t areaTwice = 0;
    auto takeArea = [&areaSum, &areaTwice]() __attribute__((target("avx2,fma"), always_inline)) {
        alignas(32) double lanes[4];
        _mm256_store_pd(lanes, areaSum);
        for (const double l : lanes) areaTwice += int64_t(2 * l);
        areaSum = _mm256_setzero_pd();
    };
    bool turned = false;
    // Long runs: each run's own setup (the values moved round its loops)
    // costs some forty instructions, and a ring that turns both ways is
    // mostly told so within its first run.
    constexpr size_t kRun = 1024;
    while (v != quadsEnd) {
        const Point *const stop = size_t(quadsEnd - v) > kRun ? v + kRun : quadsEnd;
        auto run = [&](auto crosses, auto area) __attribute__((target("avx2,fma"), always_inline)) {
            constexpr bool c = decltype(crosses)::value, a = decltype(area)::value;
            if (whole)
                starQuads<c, true, a>(v, stop, centreX, centreY, centre, d2lo, d2hi, crossLo, crossHi, steps,
                                      sampleY, across, &areaSum);
            else
                starQuads<c, false, a>(v, stop, centreX, centreY, centre, d2lo, d2hi, crossLo, crossHi, steps,
                                       sampleY, across, &areaSum);
        };
        if (turned) {
            if (sums)
                run(std::false_type(), std::true_type()), takeArea();
            else
                run(std::false_type(), std::false_type());
        } else {
            run(std::true_type(), std::false_type());
            turned = _mm256_movemask_pd(_mm256_cmp_pd(crossLo, _mm256_setzero_pd(), _CMP_LE_OQ)) != 0 &&
                     _mm256_movemask_pd(_mm256_cmp_pd(crossHi, _mm256_setzero_pd(), _CMP_GE_OQ)) != 0;
            if (turned && leave) {
                StarPass s;
                s.left = true;
                return s;
            }
            // The cross products of the runs so far, summed now (the rest
            // is summed as it is passed): mostly a run's, where rings loop.
            for (const Point *from = r.data(); turned && sums && from != stop;) {
                const Point *const to = size_t(stop - from) > kRun ? from + kRun : stop;
                __m256d lo = d2lo, hi = d2hi, cLo = crossLo, cHi = crossHi, sy = sampleY;
                __m256i st = steps, ac = across;
                if (whole)
                    starQuads<false, true, true>(from, to, centreX, centreY, centre, lo, hi, cLo, cHi, st, sy, ac,
                                                 &areaSum);
                else
                    starQuads<false, false, true>(from, to, centreX, centreY, centre, lo, hi, cLo, cHi, st, sy, ac,
                                                  &areaSum);
                takeArea();
                from = to;
            }
        }
        v = stop;
    }
    StarTally t;
    t.crossLo = int64_t(4 * least4(crossLo)), t.crossHi = int64_t(4 * most4(crossHi));
    t.lo = int64_t(4 * least4(d2lo)), t.hi = int64_t(4 * most4(d2hi));
    // The steps' magnitudes, x in the low half, y in the high half.
    {
        __m256i m = _mm256_max_epi32(steps, _mm256_shuffle_epi32(steps, 0x4e));
        m = _mm256_max_epi32(m, _mm256_shuffle_epi32(m, 0xb1));
        t.stepX = 2 * uint64_t(uint32_t(_mm256_cvtsi256_si32(m)));
        t.stepY = 2 * uint64_t(uint32_t(_mm_cvtsi128_si32(_mm256_extracti128_si256(m, 1))));
    }
    // The samples close on the last vertex, the one each lane began from.
    across = _mm256_add_epi64(
        across, _mm256_srli_epi64(_mm256_castpd_si256(_mm256_xor_pd(sampleY, _mm256_set1_pd(double(lastY) / 2))), 63));
    const __m128i acrossTwo = _mm_add_epi64(_mm256_castsi256_si128(across), _mm256_extracti128_si256(across, 1));
    const uint64_t sampled =
        uint64_t(_mm_cvtsi128_si64(acrossTwo) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(acrossTwo, acrossTwo)));
    // The vertices after the lanes' and the edge that closes the ring, from
    // the lanes' last edge on (taken again: the tally keeps least and
    // greatest values, which a repeat leaves as they are).
    auto vector = [&](size_t i, int64_t &x, int64_t &y) {
        x = 2 * int64_t(r[i].x()) - cx, y = 2 * int64_t(r[i].y()) - cy;
    };
    int64_t ux, uy, qx, qy;
    vector(quads - 1, ux, uy);
    // The cross products of the edges after the lanes' (four times the
    // lanes', of vectors twice as long).
    int64_t tail = 0;
    for (size_t i = quads; i <= n; ++i) {
        vector(i == n ? 0 : i, qx, qy);
        t.add(ux, uy, qx, qy);
        if (i != quads) tail += ux * qy - uy * qx;
        ux = qx, uy = qy;
    }
    if (t.turnsBothWays()) {
        StarPass s = t.pass();  // across is not asked for
        if (turned && sums) {
            // Twice the lanes' cross products (far below 2^62: each below
            // the square of the box's width, times the points) and the
            // rest: four times the cross products of all edges about the
            // centre, twice the area.
            const int64_t total = 2 * areaTwice + tail;
            s.areaKnown = true, s.areaTurn = total > 0 ? 1 : total < 0 ? -1 : 0;
        }
        return s;
    }
    // The lanes sampled every fourth vertex of their own (every sixteenth
    // in the runs), the samples of a lane no more than sixteen vertices
    // apart. Where every edge is shorter than the nearest vertex's
    // distance d over sqrt(32), an edge turns by less than 0.177 radian
    // (its length is at least 2 d sin(a/2) for the angle a it turns),
    // sixteen edges by less than half a turn: between two samples the
    // level is crossed at most once, as the angle grows, and each lane
    // counts every crossing (the steps bound every edge's length). Else
    // they are counted edge by edge.
    t.across = 32 * (t.stepX * t.stepX + t.stepY * t.stepY) < uint64_t(t.lo) ? uint32_t(sampled / 4)
                                                                                : levelCrossings(r, cy);
    return t.pass();
}
#endif

StarPass starPassNarrow(RingPoints r, int64_t cx, int64_t cy) {
    const size_t n = r.size();
    const Point *v = r.data(), *const pairsEnd = v + (n & ~size_t(1));
    // The centre and the vectors at half their length (see above).
    const __m128d centreX = _mm_set1_pd(double(cx) / 2), centreY = _mm_set1_pd(double(cy) / 2);
    const double inf = HUGE_VAL;
    const int64_t lastX = 2 * int64_t(v[n - 1].x()) - cx, lastY = 2 * int64_t(v[n - 1].y()) - cy;
    __m128d px = _mm_set1_pd(double(lastX) / 2), py = _mm_set1_pd(double(lastY) / 2);
    __m128d d2lo = _mm_set1_pd(inf), d2hi = _mm_setzero_pd(), crossLo = _mm_set1_pd(inf), crossHi = _mm_set1_pd(-inf);
    __m128d stepX = _mm_setzero_pd(), stepY = _mm_setzero_pd();
    __m128i across = _mm_setzero_si128();
    bool turned = false;  // seen turning both ways
    constexpr size_t kRun = 256;
    while (v != pairsEnd) {
        const Point *const stop = size_t(pairsEnd - v) > kRun ? v + kRun : pairsEnd;
        if (turned) {
            starLanes<false>(v, stop, centreX, centreY, px, py, d2lo, d2hi, crossLo, crossHi, stepX, stepY, across);
        } else {
            starLanes<true>(v, stop, centreX, centreY, px, py, d2lo, d2hi, crossLo, crossHi, stepX, stepY, across);
            turned = _mm_movemask_pd(_mm_cmple_pd(crossLo, _mm_setzero_pd())) != 0 &&
                     _mm_movemask_pd(_mm_cmpge_pd(crossHi, _mm_setzero_pd())) != 0;
        }
        v = stop;
    }
    auto least = [](__m128d a) { return _mm_cvtsd_f64(_mm_min_sd(a, _mm_unpackhi_pd(a, a))); };
    auto most = [](__m128d a) { return _mm_cvtsd_f64(_mm_max_sd(a, _mm_unpackhi_pd(a, a))); };
    StarTally t;
    t.crossLo = int64_t(4 * least(crossLo)), t.crossHi = int64_t(4 * most(crossHi));
    t.lo = int64_t(4 * least(d2lo)), t.hi = int64_t(4 * most(d2hi));
    t.stepX = uint64_t(2 * most(stepX)), t.stepY = uint64_t(2 * most(stepY));
    t.across = uint32_t(_mm_cvtsi128_si64(across) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(across, across)));
    // The last vertex of an odd count, after the last pair.
    if (n & 1)
        t.add(int64_t(2 * _mm_cvtsd_f64(_mm_unpackhi_pd(px, px))), int64_t(2 * _mm_cvtsd_f64(_mm_unpackhi_pd(py, py))),
              lastX, lastY);
    return t.pass();
}
#endif

// Whether no edge of a ring has an end within reach (inReach) of the
// other, the ring's vectors as starPass takes them. s: its pass, which
// tells most rings of long edges at once: an edge's cross product is at
// least s.crossLeast, and its vectors are no longer than s.d2hi tells
// (rounding keeps both comparisons). quickOnly: that alone, false where
// it does not tell (the walks that follow find the edges in reach).
bool edgesFar(RingPoints r, int64_t cx, int64_t cy, const StarPass &s, bool quickOnly) {
    const double least = double(s.crossLeast);
    if (least * least > 16 * double(s.d2hi)) return true;
    if (quickOnly) return false;
    const size_t n = r.size();
    int64_t px = 2 * int64_t(r[n - 1].x()) - cx, py = 2 * int64_t(r[n - 1].y()) - cy;
    int64_t pd2 = px * px + py * py;
    bool allFar = true;
    for (const Point &v : r) {
        const int64_t qx = 2 * int64_t(v.x()) - cx, qy = 2 * int64_t(v.y()) - cy;
        const int64_t c = px * qy - py * qx, d2 = qx * qx + qy * qy, dot = px * qx + py * qy;
        const double cd = double(c);
        allFar &= dot <= 0 || cd * cd > 16 * double(std::max(pd2, d2));
        px = qx, py = qy, pd2 = d2;
    }
    return allFar;
}

#ifdef DRVX_CLIP2_QUAD_LANES
// The vertices of a narrow ring (see kNarrow: its doubled vectors lie
// below 2^26, so that the products and their sums below are exact in
// double, the values inReach takes) with a neighbour in reach: vertex i
// where inReach(v_i, v_i+1, turn), vertex i + 1 where inReach(v_i+1, v_i,
// -turn), four edges a step in 256-bit lanes, on processors that have
// them. Both ask the same of the edge's cross product and dot product
// (the cross product the other way round is the negated one), and
// differ only in the end whose length bounds it. Put in walks in rising
// order, each once: they are found in that order, but for the first
// vertex as the end of the edge that closes the ring.
// The quantity of the vertex after each of four in a row: the last three
// of a, then the first of b (the next four's).
__attribute__((target("avx"), always_inline)) inline __m256d after4(__m256d a, __m256d b) {
    return _mm256_shuffle_pd(a, _mm256_permute2f128_pd(a, b, 0x21), 5);
}

__attribute__((target("avx"))) void neighboursInReach(RingPoints r, int64_t cx, int64_t cy, int turn,
                                                      std::vector<uint32_t> &walks) {
    const size_t n = r.size();
    const Point *p = r.data();
    // The vectors are taken at half their length (the points less the
    // centre), which scales each product and square by a power of two and
    // changes no comparison: c^2 <= 16 w^2 of the doubled vectors is
    // c^2 <= 4 w^2 of these.
    const __m256d centreX = _mm256_set1_pd(double(cx) / 2), centreY = _mm256_set1_pd(double(cy) / 2);
    const __m256d four = _mm256_set1_pd(4.0), zero = _mm256_setzero_pd();
    // The vectors of points i .. i + 3.
    auto vectors = [&](const Point *q, __m256d &x, __m256d &y) __attribute__((target("avx"), always_inline)) {
        const __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q)));
        const __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 2)));
        x = _mm256_sub_pd(_mm256_cvtepi32_pd(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)))), centreX);
        y = _mm256_sub_pd(_mm256_cvtepi32_pd(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)))), centreY);
    };
    auto put = [&walks](uint32_t k) {
        if (walks.empty() || walks.back() != k) walks.push_back(k);
    };
    // The edges from points i .. i + 3 (vectors v) to the next (vectors
    // w); cross products taken the way round the ring turns, so that the
    // side asked for is the one at or above zero.
    const bool ccw = turn > 0;
    auto quad = [&](size_t i, __m256d vx, __m256d vy, __m256d wx, __m256d wy)
                    __attribute__((target("avx"), always_inline)) {
        const __m256d c = ccw ? _mm256_sub_pd(_mm256_mul_pd(vx, wy), _mm256_mul_pd(vy, wx))
                              : _mm256_sub_pd(_mm256_mul_pd(vy, wx), _mm256_mul_pd(vx, wy));
        const __m256d dot = _mm256_add_pd(_mm256_mul_pd(vx, wx), _mm256_mul_pd(vy, wy));
        const __m256d ok = _mm256_and_pd(_mm256_cmp_pd(c, zero, _CMP_GE_OQ), _mm256_cmp_pd(dot, zero, _CMP_GT_OQ));
        if (_mm256_movemask_pd(ok) == 0) return;
        const __m256d c2 = _mm256_mul_pd(c, c);
        const __m256d w2 = _mm256_add_pd(_mm256_mul_pd(wx, wx), _mm256_mul_pd(wy, wy));
        const __m256d v2 = _mm256_add_pd(_mm256_mul_pd(vx, vx), _mm256_mul_pd(vy, vy));
        const int ahead = _mm256_movemask_pd(_mm256_and_pd(ok, _mm256_cmp_pd(c2, _mm256_mul_pd(four, w2), _CMP_LE_OQ)));
        const int behind = _mm256_movemask_pd(_mm256_and_pd(ok, _mm256_cmp_pd(c2, _mm256_mul_pd(four, v2), _CMP_LE_OQ)));
        if ((ahead | behind) == 0) return;  // as on most edges of a ring of short ones
        for (int k = 0; k < 4; ++k) {
            if (ahead >> k & 1) put(uint32_t(i + k));
            if (behind >> k & 1) put(uint32_t(i + k + 1));
        }
    };
    size_t i = 0;
    if (n >= 8) {
        // Each four's vectors taken once: the next four's give the ends.
        __m256d vx, vy;
        vectors(p, vx, vy);
        for (; i + 8 <= n; i += 4) {
            __m256d ux, uy;
            vectors(p + i + 4, ux, uy);
            quad(i, vx, vy, after4(vx, ux), after4(vy, uy));
            vx = ux, vy = uy;
        }
    }
    for (; i + 5 <= n; i += 4) {
        __m256d vx, vy, wx, wy;
        vectors(p + i, vx, vy);
        vectors(p + i + 1, wx, wy);
        quad(i, vx, vy, wx, wy);
    }
    // The last edges, the one closing the ring among them.
    for (; i < n; ++i) {
        const size_t j = i + 1 == n ? 0 : i + 1;
        const int64_t ux = 2 * int64_t(p[i].x()) - cx, uy = 2 * int64_t(p[i].y()) - cy;
        const int64_t wx = 2 * int64_t(p[j].x()) - cx, wy = 2 * int64_t(p[j].y()) - cy;
        if (inReach(ux, uy, wx, wy, turn)) put(uint32_t(i));
        if (!inReach(wx, wy, ux, uy, -turn)) continue;
        if (j != 0)
            put(uint32_t(j));
        else if (walks.empty() || walks.front() != 0)
            walks.insert(walks.begin(), 0);
    }
}
#endif

}  // namespace

RingSurvey surveyRing(RingPoints r, const RingBox &box, bool nearFree, double ox, double oy, int lanes,
                      bool simpleOnly) {
    RingSurvey s;
    const size_t n = r.size();
    s.reachLo = 0, s.reachHi = HUGE_VAL;
    if (n < 3) return s;
    constexpr int64_t kWide = int64_t(1) << 30;
    if (int64_t(box.x1) - box.x0 >= kWide || int64_t(box.y1) - box.y0 >= kWide) {
        // Not told simple; its distances from (ox, oy) in double.
        double d2lo = HUGE_VAL, d2hi = 0, len2 = 0;
        Point prev = r[n - 1];
        for (const Point &p : r) {
            const double dx = double(p.x()) - ox, dy = double(p.y()) - oy, d2 = dx * dx + dy * dy;
            d2lo = std::min(d2lo, d2), d2hi = std::max(d2hi, d2);
            const double ex = double(int64_t(p.x()) - prev.x()), ey = double(int64_t(p.y()) - prev.y());
            len2 = std::max(len2, ex * ex + ey * ey);
            prev = p;
        }
        const double len = std::sqrt(len2) + 2;
        s.reachLo = std::sqrt(d2lo) - len - 1, s.reachHi = std::sqrt(d2hi) + len + 1;
        return s;
    }
    const int64_t cx = int64_t(box.x0) + box.x1, cy = int64_t(box.y0) + box.y1;
#ifdef __SSE2__
    const bool narrow = lanes > 1 && int64_t(box.x1) - box.x0 < kNarrow && int64_t(box.y1) - box.y0 < kNarrow;
#ifdef DRVX_CLIP2_QUAD_LANES
    const bool quads = narrow && lanes >= 4 && n >= 4 && fusedLanes();
#else
    const bool quads = false;
#endif
    // The walks below go by lanes too (see neighboursInReach).
    const bool narrow4 = quads;
    // The area is summed where each cross product of the pass stays below
    // 2^42 (the lanes' sums over a run below 2^51) and their sum below 2^60
    // however the ring winds.
    const double w = double(std::max(int64_t(box.x1) - box.x0, int64_t(box.y1) - box.y0));
    const bool sums = !simpleOnly && w < double(int64_t(1) << 21) && double(n) * w * w < std::ldexp(1.0, 60);
    const StarPass pass = quads    ? starPassQuads(r, cx, cy, sums, simpleOnly)
                          : narrow ? starPassNarrow(r, cx, cy)
                                   : starPass(r, cx, cy);
#else
    (void)lanes;
    const bool narrow4 = false;
    const StarPass pass = starPass(r, cx, cy);
#endif
    if (pass.left) return s;
    const int turn = pass.turn;
    const int64_t d2lo = pass.d2lo, d2hi = pass.d2hi, len2 = int64_t(pass.len2);
    // The edges' boxes lie within an edge's length (and the slack) of a
    // vertex, the box's centre within off of (ox, oy); a unit more for
    // rounding.
    const double off = std::hypot(double(cx) / 2 - ox, double(cy) / 2 - oy);
    const double len = std::sqrt(double(len2)) / 2 + 2 + off + 1;
    s.reachLo = std::sqrt(double(d2lo)) / 2 - len, s.reachHi = std::sqrt(double(d2hi)) / 2 + len;
    s.turn = turn;
    // A ring that turns one way about a point has an area of that sign: the
    // sum of its edges' cross products about the point.
    s.areaKnown = pass.areaKnown || turn != 0;
    s.areaTurn = turn != 0 ? turn : pass.areaTurn;
    if (turn == 0) return s;
    // An edge from vector u to vector v has |u x v| = |u x (v - u)| at
    // most |u| times its length, u no longer than sqrt(d2hi) (the vectors
    // doubled: the cross products four times, the lengths twice).
    s.shortest = double(pass.crossLeast) / (2 * std::sqrt(double(d2hi)));
    if (!nearFree) {
        s.simple = true;
        return s;
    }
    if (d2lo <= 64) return s;  // a vertex within four units of the centre
    if (edgesFar(r, cx, cy, pass, narrow4)) {
        s.simple = true;
        return s;
    }
    auto vx = [&](size_t i) { return 2 * int64_t(r[i].x()) - cx; };
    auto vy = [&](size_t i) { return 2 * int64_t(r[i].y()) - cy; };

    // A vertex's unit square lies within two units of it. Going round, the
    // edges follow each other in angle: those that can come that close to
    // a vertex are the run ahead of it up to the first vertex out of reach
    // and the run behind it back to the first such vertex (none for any
    // vertex where each edge's ends are out of each other's reach, as on
    // most rings of long edges). Spiky rings whose runs grow long are left
    // to the grid.
    size_t budget = 8 * n + 64;
    auto walk = [&](size_t i) {
        const int64_t ux = vx(i), uy = vy(i);
        // Ahead: the edges from r[j], j = i + 1 on, to the edge ending
        // before r[i - 1], each tested while its start is in reach.
        for (size_t k = 1; k + 1 < n; ++k) {
            const size_t j = i + k < n ? i + k : i + k - n;
            if (!inReach(ux, uy, vx(j), vy(j), turn)) break;
            if (budget-- == 0 || vertexNearEdge(r[i], r[j], r[j + 1 == n ? 0 : j + 1])) return false;
        }
        // Behind: the edges ending at r[e], e = i - 1 back, while their end
        // is in reach.
        for (size_t k = 1; k + 1 < n; ++k) {
            const size_t e = i >= k ? i - k : i + n - k;
            if (!inReach(ux, uy, vx(e), vy(e), -turn)) break;
            if (budget-- == 0 || vertexNearEdge(r[i], r[e == 0 ? n - 1 : e - 1], r[e])) return false;
        }
        return true;
    };
#ifdef DRVX_CLIP2_QUAD_LANES
    // A vertex whose neighbours are both out of reach walks nowhere and
    // spends nothing of the budget: on a ring of short edges (where the
    // pass above cannot tell) nearly every one, found four edges a step.
    if (narrow4) {
        std::vector<uint32_t> walks;
        neighboursInReach(r, cx, cy, turn, walks);
        for (const uint32_t i : walks)
            if (!walk(i)) return s;
        s.simple = true;
        return s;
    }
#endif
    for (size_t i = 0; i < n; ++i)
        if (!walk(i)) return s;
    s.simple = true;
    return s;
}

bool ringPlainlySimple(const std::vector<Point> &r, bool nearFree) {
    return surveyRing(r, ringBox(r), nearFree, 0, 0).simple;
}

std::vector<uint8_t> ringsAlone(const Rings *rings, const std::vector<RingBox> &boxes,
                                const std::vector<RingSurvey> &surveys, const EdgeGrid &g,
                                std::vector<uint8_t> *apart) {
    const size_t n = surveys.size();
    std::vector<uint8_t> alone(n);
    for (size_t k = 0; k < n; ++k) alone[k] = surveys[k].simple;
    if (apart) apart->assign(n, 1);
    if (n < 2) return alone;
    // The cells each ring's edges can fall into: the cells of its box.
    struct Cells {
        int64_t x0, x1, y0, y1;
        uint32_t ring;
    };
    std::vector<Cells> cells(n);
    for (uint32_t k = 0; k < n; ++k) {
        const RingBox &b = boxes[k];
        Cells &c = cells[k];
        g.cellsOf(b.x0, b.y0, b.x1, b.y1, c.x0, c.x1, c.y0, c.y1);
        c.ring = k;
    }
    // Pairs whose cells overlap by rows and columns (swept along the rows):
    // a cell (less than 1.5 cells' widths across) that two rings share lies
    // within that of the boxes of both rings' edges, so it has none when
    // their distances from the centre lie farther apart. Pairs not told
    // apart so, and all when they are too many, are binned.
    std::vector<uint8_t> unsettled(n, 0);
    const double across = 1.5 * double(int64_t(1) << g.shift);
    const size_t maxPairs = 32 * n + 4096;
    if (n * (n - 1) / 2 <= maxPairs) {
        // Too few rings for the count of pairs to end the sweep: the pairs
        // are found the other way round, swept along the distances (rings
        // about one centre, each in its own band of them, mostly have no
        // pair to look at), and their cells asked after.
        std::vector<uint32_t> byReach(n);
        for (uint32_t k = 0; k < n; ++k) byReach[k] = k;
        std::sort(byReach.begin(), byReach.end(),
                  [&surveys](uint32_t a, uint32_t b) { return surveys[a].reachLo < surveys[b].reachLo; });
        std::vector<uint32_t> active;
        for (const uint32_t k : byReach) {
            const RingSurvey &q = surveys[k];
            const Cells &c = cells[k];
            size_t kept = 0;
            for (const uint32_t j : active) {
                // Apart from this ring, and so from every ring after it.
                if (surveys[j].reachHi + across < q.reachLo) continue;
                active[kept++] = j;
                const Cells &a = cells[j];
                if (a.x1 < c.x0 || c.x1 < a.x0 || a.y1 < c.y0 || c.y1 < a.y0) continue;
                unsettled[j] = unsettled[k] = 1;
            }
            active.resize(kept);
            active.push_back(k);
        }
    } else {
        std::vector<Cells> sorted(cells);
        std::sort(sorted.begin(), sorted.end(), [](const Cells &a, const Cells &b) { return a.x0 < b.x0; });
        size_t pairs = 0;
        std::vector<const Cells *> active;
        for (const Cells &c : sorted) {
            size_t kept = 0;
            for (const Cells *a : active) {
                if (a->x1 < c.x0) continue;  // passed
                active[kept++] = a;
                if (a->y1 < c.y0 || c.y1 < a->y0) continue;
                if (++pairs > maxPairs) {
                    std::fill(unsettled.begin(), unsettled.end(), 1);
                    break;
                }
                const RingSurvey &p = surveys[a->ring], &q = surveys[c.ring];
                if (p.reachHi + across < q.reachLo || q.reachHi + across < p.reachLo) continue;
                unsettled[a->ring] = unsettled[c.ring] = 1;
            }
            if (pairs > maxPairs) break;
            active.resize(kept);
            active.push_back(&c);
        }
    }
    if (apart)
        for (size_t k = 0; k < n; ++k) (*apart)[k] = !unsettled[k];
    bool any = false;
    for (size_t k = 0; k < n; ++k) any |= unsettled[k] && alone[k];
    if (!any) return alone;
    if (!rings) {
        for (size_t k = 0; k < n; ++k) alone[k] = alone[k] && !unsettled[k];
        return alone;
    }

    // Each cell of the unsettled rings holds the ring whose edges fell into
    // it, or is marked as shared by two or more (their rings are then not
    // alone). Only the cells of those rings' boxes are kept.
    int64_t rx0 = INT64_MAX, rx1 = INT64_MIN, ry0 = INT64_MAX, ry1 = INT64_MIN;
    for (size_t k = 0; k < n; ++k)
        if (unsettled[k]) {
            rx0 = std::min(rx0, cells[k].x0), rx1 = std::max(rx1, cells[k].x1);
            ry0 = std::min(ry0, cells[k].y0), ry1 = std::max(ry1, cells[k].y1);
        }
    const int64_t rw = rx1 - rx0 + 1;
    constexpr uint32_t kEmpty = UINT32_MAX, kShared = UINT32_MAX - 1;
    std::vector<uint32_t> owner(size_t(rw * (ry1 - ry0 + 1)), kEmpty);
    for (uint32_t k = 0; k < n; ++k) {
        if (!unsettled[k]) continue;
        const auto &r = (*rings)[k];
        for (size_t i = 0; i < r.size(); ++i) {
            int64_t cx0, cx1, cy0, cy1;
            g.cellsOf(r[i], r[i + 1 == r.size() ? 0 : i + 1], cx0, cx1, cy0, cy1);
            for (int64_t cy = cy0 - ry0; cy <= cy1 - ry0; ++cy)
                for (int64_t cx = cx0 - rx0; cx <= cx1 - rx0; ++cx) {
                    uint32_t &o = owner[size_t(cy * rw + cx)];
                    if (o == k) continue;
                    if (o == kEmpty) {
                        o = k;
                        continue;
                    }
                    if (o != kShared) alone[o] = 0, o = kShared;
                    alone[k] = 0;
                }
        }
    }
    return alone;
}

}  // namespace drvxclip2
