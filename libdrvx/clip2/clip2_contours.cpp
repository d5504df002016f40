// The contour splitter.
//
// A contour runs up to a point with DRVX_POINT_LAST, unless the next point
// repeats that point (x, y and z on the 0.1 micrometre grid), in which case a
// polyline that starts where the previous one ended continues the contour;
// the array's last point ends the last contour.
//
// Contours are then nested even-odd: a contour inside an even number of
// others is an outer ring, one inside an odd number is a hole of the
// innermost contour around it. So disjoint outlines stay separate polygons,
// holes may come before their outline, and an island inside a hole is a
// polygon of its own.
#include "clip2_contours.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "clip2_lanes.h"
#include "drvx/drvx_clip2.h"
#include "drvx/drvx_util.h"

namespace drvxclip2 {

namespace {

struct Box {
    int minX, minY, maxX, maxY;
    bool contains(const Box &o) const { return minX <= o.minX && minY <= o.minY && maxX >= o.maxX && maxY >= o.maxY; }
    int64_t area() const { return int64_t(maxX - minX) * int64_t(maxY - minY); }
};

// Points a block of a contour's heights holds (see Contour::blocks).
constexpr size_t kBlockPoints = 64;

// Room for the blocks of a splitter's contours, on the stack where they
// are few.
class BlockStore {
public:
    explicit BlockStore(size_t room) : room_(room) {
        if (room > sizeof few_ / sizeof few_[0]) many_ = std::allocator<int32_t>().allocate(room);
    }
    BlockStore(const BlockStore &) = delete;
    BlockStore &operator=(const BlockStore &) = delete;
    ~BlockStore() {
        if (many_) std::allocator<int32_t>().deallocate(many_, room_);
    }
    int32_t *data() { return many_ ? many_ : few_; }

private:
    int32_t few_[64 * 16];
    int32_t *many_ = nullptr;
    size_t room_;
};

struct Contour {
    std::vector<Point> pts;
    // Per block of kBlockPoints points from the first on, as far as the
    // splitter's four-lane pass placed them whole: the least, then the
    // greatest values of the points' x and y (x in the even 32-bit lanes,
    // y in the odd ones), eight of each. The nesting's walks pass over a
    // block whose heights all lie between two rays' heights at once.
    const int32_t *blocks = nullptr;  // in the splitter's store of blocks
    size_t blockCount = 0;
    Box box;
    int depth = 0;
    int parent = -1;  // innermost contour around this one
};

// 1 inside, 0 outside, -1 on the ring's boundary. Coordinates are bounded by
// kMaxUnits, so every product fits 64 bits.
int locate(const Point &p, const std::vector<Point> &ring) {
    bool inside = false;
    const size_t n = ring.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const int64_t ax = ring[j].x(), ay = ring[j].y(), bx = ring[i].x(), by = ring[i].y();
        const int64_t px = p.x(), py = p.y();
        if ((bx - ax) * (py - ay) == (by - ay) * (px - ax) && std::min(ax, bx) <= px && px <= std::max(ax, bx) &&
            std::min(ay, by) <= py && py <= std::max(ay, by))
            return -1;
        if ((ay > py) != (by > py)) {
            // Crossing of the ray to +x: p lies left of the edge.
            int64_t lhs = (px - ax) * (by - ay), rhs = (bx - ax) * (py - ay);
            if (by > ay ? lhs < rhs : lhs > rhs) inside = !inside;
        }
    }
    return inside ? 1 : 0;
}

// Whether contour c lies inside contour j: decided by c's first vertex that
// is not on j's boundary; a contour lying wholly on another's boundary counts
// as inside the earlier of the two.
bool inside(const std::vector<Contour> &cs, size_t c, size_t j) {
    if (!cs[j].box.contains(cs[c].box)) return false;
    for (const Point &p : cs[c].pts) {
        int where = locate(p, cs[j].pts);
        if (where >= 0) return where == 1;
    }
    return j < c;
}

// toUnits without a library call, for every point of an array: rounding
// half away from zero leaves the range exactly from kMaxUnits + 0.5 on (NaN
// fails the comparison too). Below it, |v| + kBelowHalf truncates to the
// rounded |v|: with u the spacing of doubles at |v| (a power of two, at
// most 2^-23 here), |v| and 1/2 are whole multiples of u, so where |v| + 1/2
// is a whole number N the sum lies 2^-54 below N, which rounds to N (for N
// = 1 as a tie, to the even 1.0); elsewhere |v| + 1/2 lies at least u above
// the whole number below it and at least u below the one above, and the
// sum, 2^-54 less, rounds to neither side of them.
// roundedUnits: the same rounding of a value already in units and in
// range; it never falls as the value rises, so the extremes of a contour's
// values round to the extremes of its units.
constexpr double kUnitsLimit = kMaxUnits + 0.5;
inline int roundedUnits(double v) { return int(v + std::copysign(kBelowHalf, v)); }
inline bool unitsOf(double mm, int &out) {
    const double v = mm * DRVX_CLIP2_SCALE;
    if (!(std::fabs(v) < kUnitsLimit)) return false;
    out = roundedUnits(v);
    return true;
}

// A point's x and y side by side, so that both are scaled, checked and
// rounded by the same instructions (the compiler's vector types: plain
// code on processors without such instructions).
typedef double Pair __attribute__((vector_size(16)));
typedef int64_t PairMask __attribute__((vector_size(16)));
typedef int32_t PairUnits __attribute__((vector_size(8)));

// The points from..stop (ends included) in units, as unitsOf rounds them,
// to to; lo and hi: the least and greatest of their values in units before
// rounding, taken in. False when one is out of range or not a number
// (some points may have been written then).
#ifdef __SSE2__
// Two points a step, everything held in registers. Rather than testing
// each value against the range, the test is made once at the end: every
// value lies between lo and hi unless it is not a number, and a value that
// is not a number, or 2^31 or more in magnitude, converts to INT32_MIN,
// which no value in range gives (they round to less than 2^30). Not
// inlined: in the caller lo and hi live in memory, and the loop would
// store them at every step.
#ifdef DRVX_CLIP2_QUAD_LANES
// The same four points a step in 256-bit lanes, on processors that have
// them for integers too (two points' x and y in one register, four points'
// units in one): every value is given the same operations. Where it ends
// (the points from there on not done).
// The extremes are taken of the rounded units (x, y, x, y in lo and hi):
// rounding never falls as the value rises, so they are the rounded
// extremes, and a value out of range or not a number shows in them (it
// rounds past kMaxUnits or converts to INT32_MIN), so that it needs no
// test of its own. blocks (when given): the least and greatest units of
// each block of kBlockPoints points from the first (see Contour::blocks),
// as far as it goes.
__attribute__((target("avx2"), noinline)) size_t runInQuads(const drvx_point *from, size_t n, Point *to, __m128i &lo,
                                                            __m128i &hi, int32_t *blocks) {
    const __m256d scale = _mm256_set1_pd(DRVX_CLIP2_SCALE);
    const __m256d below = _mm256_set1_pd(kBelowHalf), belowNegative = _mm256_set1_pd(-kBelowHalf);
    __m128i l = lo, h = hi;
    // Two points, x and y side by side, in units (the first in the low
    // half).
    auto two = [&](size_t i) __attribute__((target("avx2"))) {
        return _mm256_mul_pd(_mm256_loadu2_m128d(&from[i + 1].x, &from[i].x), scale);
    };
    // copysign(kBelowHalf, v) picked by v's sign bit, as copysign takes it.
    auto rounded = [&](__m256d v) __attribute__((target("avx2"))) {
        return _mm256_cvttpd_epi32(_mm256_add_pd(v, _mm256_blendv_pd(below, belowNegative, v)));
    };
    size_t i = 0;
    // A block a step where its extremes are kept, then thirty-two, sixteen
    // and eight (one count and branch for all their fours), the extremes
    // taken of four points at a time.
    __m256i l8 = _mm256_set_m128i(l, l), h8 = _mm256_set_m128i(h, h);
    // Sixteen points from i, their extremes set to bl and bh.
    auto sixteen = [&](size_t i, __m256i &bl, __m256i &bh) __attribute__((target("avx2"), always_inline)) {
        const __m256i u01 = _mm256_set_m128i(rounded(two(i + 2)), rounded(two(i)));
        const __m256i u23 = _mm256_set_m128i(rounded(two(i + 6)), rounded(two(i + 4)));
        const __m256i u45 = _mm256_set_m128i(rounded(two(i + 10)), rounded(two(i + 8)));
        const __m256i u67 = _mm256_set_m128i(rounded(two(i + 14)), rounded(two(i + 12)));
        bl = _mm256_min_epi32(_mm256_min_epi32(u01, u23), _mm256_min_epi32(u45, u67));
        bh = _mm256_max_epi32(_mm256_max_epi32(u01, u23), _mm256_max_epi32(u45, u67));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + i), u01);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + i + 4), u23);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + i + 8), u45);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + i + 12), u67);
    };
    static_assert(kBlockPoints == 64, "a block is four sixteens");
    if (blocks) {
        for (size_t k = n / kBlockPoints; k != 0; --k, i += kBlockPoints, blocks += 16) {
            __m256i l0, h0, l1, h1, l2, h2, l3, h3;
            sixteen(i, l0, h0), sixteen(i + 16, l1, h1), sixteen(i + 32, l2, h2), sixteen(i + 48, l3, h3);
            const __m256i bl = _mm256_min_epi32(_mm256_min_epi32(l0, l1), _mm256_min_epi32(l2, l3));
            const __m256i bh = _mm256_max_epi32(_mm256_max_epi32(h0, h1), _mm256_max_epi32(h2, h3));
            l8 = _mm256_min_epi32(l8, bl), h8 = _mm256_max_epi32(h8, bh);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(blocks), bl);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(blocks + 8), bh);
        }
    }
    for (; i + 32 <= n; i += 32) {
        __m256i l0, h0, l1, h1;
        sixteen(i, l0, h0), sixteen(i + 16, l1, h1);
        l8 = _mm256_min_epi32(l8, _mm256_min_epi32(l0, l1)), h8 = _mm256_max_epi32(h8, _mm256_max_epi32(h0, h1));
    }
    for (; i + 16 <= n; i += 16) {
        __m256i l0, h0;
        sixteen(i, l0, h0);
        l8 = _mm256_min_epi32(l8, l0), h8 = _mm256_max_epi32(h8, h0);
    }
    for (; i + 8 <= n; i += 8) {
        const __m256i u01 = _mm256_set_m128i(rounded(two(i + 2)), rounded(two(i)));
        const __m256i u23 = _mm256_set_m128i(rounded(two(i + 6)), rounded(two(i + 4)));
        l8 = _mm256_min_epi32(l8, _mm256_min_epi32(u01, u23));
        h8 = _mm256_max_epi32(h8, _mm256_max_epi32(u01, u23));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + i), u01);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + i + 4), u23);
    }
    l = _mm_min_epi32(_mm256_castsi256_si128(l8), _mm256_extracti128_si256(l8, 1));
    h = _mm_max_epi32(_mm256_castsi256_si128(h8), _mm256_extracti128_si256(h8, 1));
    for (; i + 4 <= n; i += 4) {
        const __m128i u0 = rounded(two(i)), u1 = rounded(two(i + 2));
        l = _mm_min_epi32(l, _mm_min_epi32(u0, u1)), h = _mm_max_epi32(h, _mm_max_epi32(u0, u1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), u0);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i + 2), u1);
    }
    lo = l, hi = h;
    return i;
}
#endif

// c (when given): its blocks set to the extremes of the run's blocks (see
// Contour::blocks) as far as the four-lane pass places them, put from
// store on, else none.
__attribute__((noinline)) bool runInUnits(const drvx_point *from, const drvx_point *stop, Point *to, Pair &lo,
                                          Pair &hi, Contour *c, int32_t *store) {
    static_assert(offsetof(drvx_point, y) == offsetof(drvx_point, x) + sizeof(double), "x and y side by side");
    static_assert(sizeof(Point) == 8, "a point is two ints");
    const __m128d scale = _mm_set1_pd(DRVX_CLIP2_SCALE), sign = _mm_set1_pd(-0.0), below = _mm_set1_pd(kBelowHalf);
    const __m128i lost = _mm_set1_epi32(INT32_MIN);
    // Plain locals, never taken by address: the stores through to may
    // alias anything.
    __m128i bad = _mm_setzero_si128();
    const size_t n = size_t(stop - from) + 1;
    size_t i = 0;
    __m128d l = lo, h = hi;
#ifdef DRVX_CLIP2_QUAD_LANES
    if (c) c->blockCount = 0;
    if (n >= 4 && wideIntegerLanes()) {
        __m128i ul = _mm_set1_epi32(INT32_MAX), uh = _mm_set1_epi32(INT32_MIN);
        int32_t *blocks = nullptr;
        if (c && n >= kBlockPoints) {
            c->blockCount = n / kBlockPoints;
            c->blocks = blocks = store;
        }
        i = runInQuads(from, n, to, ul, uh, blocks);
        // Whole units round to themselves: taken in with the values (x
        // and y side by side, of the even lanes and of the odd ones), the
        // range test at the end tells a bad one among them too.
        const __m128d ul0 = _mm_cvtepi32_pd(ul), ul1 = _mm_cvtepi32_pd(_mm_unpackhi_epi64(ul, ul));
        const __m128d uh0 = _mm_cvtepi32_pd(uh), uh1 = _mm_cvtepi32_pd(_mm_unpackhi_epi64(uh, uh));
        l = _mm_min_pd(l, _mm_min_pd(ul0, ul1)), h = _mm_max_pd(h, _mm_max_pd(uh0, uh1));
    }
#endif
    for (; i + 2 <= n; i += 2) {
        const __m128d v0 = _mm_mul_pd(_mm_loadu_pd(&from[i].x), scale);
        const __m128d v1 = _mm_mul_pd(_mm_loadu_pd(&from[i + 1].x), scale);
        l = _mm_min_pd(v0, l), h = _mm_max_pd(v0, h);
        l = _mm_min_pd(v1, l), h = _mm_max_pd(v1, h);
        // copysign(kBelowHalf, v) added, then truncated.
        const __m128i u0 = _mm_cvttpd_epi32(_mm_add_pd(v0, _mm_or_pd(_mm_and_pd(v0, sign), below)));
        const __m128i u1 = _mm_cvttpd_epi32(_mm_add_pd(v1, _mm_or_pd(_mm_and_pd(v1, sign), below)));
        const __m128i u = _mm_unpacklo_epi64(u0, u1);
        bad = _mm_or_si128(bad, _mm_cmpeq_epi32(u, lost));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), u);
    }
    if (i < n) {
        const __m128d v = _mm_mul_pd(_mm_loadu_pd(&from[i].x), scale);
        l = _mm_min_pd(v, l), h = _mm_max_pd(v, h);
        const __m128i u = _mm_cvttpd_epi32(_mm_add_pd(v, _mm_or_pd(_mm_and_pd(v, sign), below)));
        bad = _mm_or_si128(bad, _mm_cmpeq_epi32(u, lost));  // its high half is zero
        _mm_storel_epi64(reinterpret_cast<__m128i *>(to + i), u);
    }
    lo = l, hi = h;
    const __m128d limit = _mm_set1_pd(kUnitsLimit);
    const bool inRange = _mm_movemask_pd(_mm_and_pd(_mm_cmplt_pd(h, limit), _mm_cmpgt_pd(l, -limit))) == 3;
    return inRange && _mm_movemask_epi8(bad) == 0;
}
#else
bool runInUnits(const drvx_point *from, const drvx_point *stop, Point *to, Pair &lo, Pair &hi, Contour *c,
                int32_t *) {
    if (c) c->blockCount = 0;
    static_assert(offsetof(drvx_point, y) == offsetof(drvx_point, x) + sizeof(double), "x and y side by side");
    static_assert(sizeof(Point) == sizeof(PairUnits), "a point is two ints");
    const Pair scale = {DRVX_CLIP2_SCALE, DRVX_CLIP2_SCALE}, limit = {kUnitsLimit, kUnitsLimit};
    const Pair below = {kBelowHalf, kBelowHalf};
    const PairMask sign = {INT64_MIN, INT64_MIN};
    PairMask good = {-1, -1};
    Pair l = lo, h = hi;
    for (const drvx_point *p = from; p <= stop; ++p, ++to) {
        Pair v;
        std::memcpy(&v, &p->x, sizeof v);
        v *= scale;
        const PairMask bits = PairMask(v);  // the same bits
        const PairMask signOf = bits & sign;
        const PairMask magnitude = bits & ~sign;
        good &= Pair(magnitude) < limit;  // false for NaN
        l = v < l ? v : l, h = v > h ? v : h;
        const PairMask half = PairMask(below) | signOf;  // copysign(kBelowHalf, v)
        const PairUnits u = __builtin_convertvector(v + Pair(half), PairUnits);
        std::memcpy(static_cast<void *>(to), &u, sizeof u);
    }
    lo = l, hi = h;
    return (good[0] & good[1]) == -1;
}
#endif

// Up to this many contours, which contains which is told by one ray per
// contour through all edges at once (a table of contour pairs); beyond it
// by the sweep below, pair by pair.
constexpr size_t kMaxRayContours = 2048;

// The first vertex from ring[i] on that may not lie strictly between the
// heights lo and hi (the ring's size where all do; a vertex before the one
// returned may be returned too). The splitter's coordinates lie within
// 2^30 of zero, so the heights, bounded to 32 bits, order them as they
// are: the vertices are compared as 32-bit integers, four at a time.
#ifdef DRVX_CLIP2_QUAD_LANES
// pastBand sixteen vertices or more a step in 256-bit integer lanes, on
// processors that have them, their heights alone gathered from the points
// (x and y in turn) and compared; where it ends (at a vertex that may lie
// outside, or where fewer than sixteen are left). withBlocks: blocks holds
// the extremes of the ring's first nb blocks (see Contour::blocks), and a
// block that lies in the band is passed over whole.
template <bool withBlocks>
__attribute__((target("avx2"))) size_t pastBandWide(const Point *p, size_t i, size_t m, int32_t lo, int32_t hi,
                                                     const int32_t *blocks = nullptr, size_t nb = 0) {
    const __m256i lo8 = _mm256_set1_epi32(lo), hi8 = _mm256_set1_epi32(hi);
    // The heights of eight points from q on (in an order of their own).
    auto heights = [](const Point *q) __attribute__((target("avx2"))) {
        const __m256 a = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(q)));
        const __m256 b = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(q + 4)));
        return _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    };
    auto inBand = [&](__m256i y) __attribute__((target("avx2"))) {
        return _mm256_and_si256(_mm256_cmpgt_epi32(y, lo8), _mm256_cmpgt_epi32(hi8, y));
    };
    auto sixteen = [&](size_t i) __attribute__((target("avx2"))) {
        return _mm256_and_si256(inBand(heights(p + i)), inBand(heights(p + i + 8)));
    };
    auto all = [](__m256i in) __attribute__((target("avx2"))) {
        return _mm256_movemask_ps(_mm256_castsi256_ps(in)) == 0xff;
    };
    // Whether block b's heights lie in the band (the y lanes).
    auto blockIn = [&](size_t b) __attribute__((target("avx2"))) {
        const __m256i bl = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(blocks + 16 * b));
        const __m256i bh = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(blocks + 16 * b + 8));
        const __m256i in = _mm256_and_si256(_mm256_cmpgt_epi32(bl, lo8), _mm256_cmpgt_epi32(hi8, bh));
        return (_mm256_movemask_ps(_mm256_castsi256_ps(in)) & 0xaa) == 0xaa;
    };
    // Thirty-two a step where they lie in the band (a block a step from
    // the start of one that does), then sixteen.
    if (withBlocks) {
        for (;;) {
            if (i % kBlockPoints == 0 && i / kBlockPoints < nb && blockIn(i / kBlockPoints)) {
                i += kBlockPoints;
                continue;
            }
            if (i + 32 > m || !all(_mm256_and_si256(sixteen(i), sixteen(i + 16)))) break;
            // Where the step passes the start of a block, the walk goes
            // on from there (the points after it are looked at again).
            const size_t boundary = (i / kBlockPoints + 1) * kBlockPoints;
            i = i + 32 > boundary && boundary / kBlockPoints < nb ? boundary : i + 32;
        }
    } else {
        for (; i + 32 <= m; i += 32)
            if (!all(_mm256_and_si256(sixteen(i), sixteen(i + 16)))) break;
    }
    for (; i + 16 <= m; i += 16)
        if (!all(sixteen(i))) break;
    return i;
}
#endif

// blocks: the ring's blocks (see Contour::blocks), of the points from the
// first on.
size_t pastBand(const std::vector<Point> &ring, const int32_t *blocks, size_t nb, size_t i, int64_t lo, int64_t hi) {
#ifdef __SSE2__
    const size_t m = ring.size();
    const int32_t lo32 = int32_t(std::max<int64_t>(lo, INT32_MIN)), hi32 = int32_t(std::min<int64_t>(hi, INT32_MAX));
    const __m128i lo4 = _mm_set1_epi32(lo32), hi4 = _mm_set1_epi32(hi32);
    const Point *p = ring.data();
#ifdef DRVX_CLIP2_QUAD_LANES
    // Most edges of a long ring lie between two rays' heights.
    if (m >= i + 32 && wideIntegerLanes())
        i = nb == 0 ? pastBandWide<false>(p, i, m, lo32, hi32) : pastBandWide<true>(p, i, m, lo32, hi32, blocks, nb);
#endif
    auto inBand = [&](const Point *q) {
        const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
        return _mm_and_si128(_mm_cmpgt_epi32(two, lo4), _mm_cmpgt_epi32(hi4, two));
    };
    for (; i + 4 <= m; i += 4)
        if ((_mm_movemask_epi8(_mm_and_si128(inBand(p + i), inBand(p + i + 2))) & 0xf0f0) != 0xf0f0) break;
    for (; i + 2 <= m; i += 2)
        if ((_mm_movemask_epi8(inBand(p + i)) & 0xf0f0) != 0xf0f0) break;
#else
    (void)blocks, (void)nb, (void)lo, (void)hi;
#endif
    return i;
}

// A contour's first vertex as a ray to +x walked along another contour,
// with the cell of the two that it sets: bit 0 for each crossing, bit 1
// where the vertex lies on the other's boundary.
struct RayAt {
    int64_t x, y;
    uint8_t *cell;
};

// The edge from a to b taken by the rays from..to. Out of line: in the
// walk along the contour the loop would keep its values in memory.
__attribute__((noinline)) void crossRays(const RayAt *from, const RayAt *to, Point a, Point b) {
    const int64_t ax = a.x(), ay = a.y(), bx = b.x(), by = b.y();
    const int64_t left = std::min(ax, bx), right = std::max(ax, bx);
    for (const RayAt *it = from; it != to; ++it) {
        const int64_t px = it->x, py = it->y;
        if (px > right) continue;  // the edge lies left of the ray's start
        uint8_t &cell = *it->cell;
        if (px < left) {
            // The edge lies right of the ray's start, off it: where the
            // edge spans the ray's height it meets the ray there (the side
            // test below holds for every such start).
            cell ^= uint8_t((ay > py) != (by > py));
            continue;
        }
        if ((bx - ax) * (py - ay) == (by - ay) * (px - ax)) cell |= 2;  // px lies between left and right
        if ((ay > py) != (by > py)) {
            const int64_t lhs = (px - ax) * (by - ay), rhs = (bx - ax) * (py - ay);
            if (by > ay ? lhs < rhs : lhs > rhs) cell ^= 1;
        }
    }
}

// Whether the first vertex of each contour lies inside each other one, as
// inside() tells it, from one pass over all edges: the ray to +x from that
// vertex crosses the edges of a containing contour an odd number of times.
// Where the vertex lies on the other's boundary inside() itself decides.
std::vector<uint8_t> containment(const std::vector<Contour> &cs) {
    const size_t n = cs.size();
    // A contour's first vertex, with the contour's box at hand.
    struct Ray {
        int64_t x, y;
        uint32_t contour;
        Box box;
    };
    std::vector<Ray> all(n);
    for (size_t c = 0; c < n; ++c) all[c] = {cs[c].pts[0].x(), cs[c].pts[0].y(), uint32_t(c), cs[c].box};
    std::sort(all.begin(), all.end(), [](const Ray &a, const Ray &b) { return a.y < b.y; });
    std::vector<RayAt> walked(n);
    std::vector<int64_t> ys;
    ys.reserve(n + 2);
    // Bit 0: crossings odd; bit 1: the vertex lies on the boundary.
    std::vector<uint8_t> in(n * n, 0);
    for (size_t j = 0; j < n; ++j) {
        // Only a contour inside j's box can lie inside j (the others' cells
        // stay clear): a ring whose box holds no other, like each hole of a
        // plate, is not walked at all, and the fewer rays leave wider bands
        // between their heights.
        const Box &box = cs[j].box;
        auto from = std::lower_bound(all.begin(), all.end(), int64_t(box.minY),
                                     [](const Ray &r, int64_t y) { return r.y < y; });
        RayAt *put = walked.data();
        for (; from != all.end() && from->y <= box.maxY; ++from)
            if (from->contour != j && box.contains(from->box))
                *put++ = {from->x, from->y, &in[size_t(from->contour) * n + j]};
        const RayAt *const rays = walked.data();
        const size_t rayCount = size_t(put - rays);
        if (rayCount == 0) continue;
        // The rays' heights between two guards: ys[r + 1] is rays[r].y.
        ys.assign(rayCount + 2, 0);
        ys[0] = INT64_MIN, ys[rayCount + 1] = INT64_MAX;
        for (size_t r = 0; r < rayCount; ++r) ys[r + 1] = rays[r].y;
        const auto &ring = cs[j].pts;
        const size_t m = ring.size();
        // Per vertex, the rays below its height (below) and those up to it
        // (upTo), moved on from the previous vertex's: the rays at an edge's
        // heights are rays[min of below] up to before rays[max of upTo].
        // Most edges lie between the heights of two rays next to each other
        // (bandLo, bandHi, where the previous vertex lies strictly between
        // them; else an empty band): nothing changes along them.
        const int64_t y0 = ring[m - 1].y();
        size_t below = size_t(std::lower_bound(ys.begin() + 1, ys.end() - 1, y0) - ys.begin()) - 1;
        size_t upTo = size_t(std::upper_bound(ys.begin() + 1, ys.end() - 1, y0) - ys.begin()) - 1;
        int64_t bandLo = below == upTo ? ys[below] : 0, bandHi = below == upTo ? ys[below + 1] : 0;
        for (size_t i = 0; i < m; ++i) {
            i = pastBand(ring, cs[j].blocks, cs[j].blockCount, i, bandLo, bandHi);
            if (i == m) break;
            const size_t k = i == 0 ? m - 1 : i - 1;
            const int64_t by = ring[i].y();
            if (bandLo < by && by < bandHi) continue;
            size_t b = below, u = upTo;
            while (ys[b] >= by) --b;
            while (ys[b + 1] < by) ++b;
            while (ys[u] > by) --u;
            while (ys[u + 1] <= by) ++u;
            const size_t first = std::min(b, below), end = std::max(u, upTo);
            below = b, upTo = u;
            bandLo = b == u ? ys[b] : 0, bandHi = b == u ? ys[b + 1] : 0;
            if (first >= end) continue;
            crossRays(rays + first, rays + end, ring[k], ring[i]);
        }
    }
    // Only the cells of rays walked, of another contour inside j's box, were
    // set.
    for (size_t c = 0; c < n; ++c)
        for (size_t j = 0; j < n; ++j) {
            uint8_t &cell = in[c * n + j];
            if (cell & 2) cell = inside(cs, c, j) ? 1 : 0;
        }
    return in;
}

void nest(std::vector<Contour> &cs) {
    if (cs.size() <= kMaxRayContours) {
        const size_t n = cs.size();
        const std::vector<uint8_t> in = containment(cs);
        for (size_t c = 0; c < n; ++c) {
            int64_t innermost = INT64_MAX;
            for (size_t j = 0; j < n; ++j) {
                if (!in[c * n + j]) continue;
                ++cs[c].depth;
                // Containers nest, so the innermost has the smallest box.
                const int64_t area = cs[j].box.area();
                if (area < innermost || (area == innermost && int(j) > cs[c].parent)) {
                    innermost = area;
                    cs[c].parent = int(j);
                }
            }
        }
        return;
    }
    // Sweep in x: a contour's containers start at or left of it, so only the
    // contours whose x range still reaches it are looked at.
    std::vector<size_t> order(cs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cs[a].box.minX < cs[b].box.minX; });
    std::vector<size_t> active;
    for (size_t g = 0; g < order.size();) {
        const int x = cs[order[g]].box.minX;
        size_t end = g;
        while (end < order.size() && cs[order[end]].box.minX == x) active.push_back(order[end++]);
        active.erase(std::remove_if(active.begin(), active.end(), [&](size_t j) { return cs[j].box.maxX < x; }),
                     active.end());
        for (; g < end; ++g) {
            const size_t c = order[g];
            int64_t innermost = INT64_MAX;
            for (size_t j : active) {
                if (j == c || !inside(cs, c, j)) continue;
                ++cs[c].depth;
                // Containers nest, so the innermost has the smallest box.
                int64_t area = cs[j].box.area();
                if (area < innermost || (area == innermost && int(j) > cs[c].parent)) {
                    innermost = area;
                    cs[c].parent = int(j);
                }
            }
        }
    }
}

}  // namespace

bool toUnits(double mm, int &out) { return unitsOf(mm, out); }

#ifdef DRVX_CLIP2_QUAD_LANES
bool wideIntegerLanes() {
    static const bool has = (drvx_util_processor_lanes() & DRVX_LANES_AVX2) != 0;
    return has;
}

bool fusedLanes() {
    static const bool has = wideIntegerLanes() && __builtin_cpu_supports("fma");
    return has;
}
#else
bool wideIntegerLanes() { return false; }

bool fusedLanes() { return false; }
#endif

namespace {

// assignPoints in the lanes the function is compiled for: the copy loops
// of the vector's own code, inlined here, take them.
template <bool reversed>
inline void assignIn(std::vector<Point> &v, const Point *p, size_t n, size_t room) {
    v.clear();
    v.reserve(room);
    if (reversed)
        v.assign(std::reverse_iterator<const Point *>(p + n), std::reverse_iterator<const Point *>(p));
    else
        v.assign(p, p + n);
}

#ifdef DRVX_CLIP2_QUAD_LANES
template <bool reversed>
__attribute__((target("avx2"), noinline, flatten)) void assignWide(std::vector<Point> &v, const Point *p, size_t n,
                                                                   size_t room) {
    assignIn<reversed>(v, p, n, room);
}
#endif

// v holding n points whose values are yet to be written (zeros for now),
// in the lanes the function is compiled for: the vector's own filling
// loop, inlined here, takes them.
inline void sizedIn(std::vector<Point> &v, size_t n) {
    v.clear();
    v.resize(n);
}

#ifdef DRVX_CLIP2_QUAD_LANES
// Its filling loop unrolled: every point of a fresh ring passes it (twice
// in a resize, once split and once placed), at a store of four points
// each turn, which the loop's own count and branch otherwise follow.
__attribute__((target("avx2"), noinline, flatten, optimize("unroll-loops"))) void sizedWide(std::vector<Point> &v,
                                                                                             size_t n) {
    sizedIn(v, n);
}
#endif

}  // namespace

void sizePoints(std::vector<Point> &v, size_t n) {
#ifdef DRVX_CLIP2_QUAD_LANES
    if (n >= 8 && wideIntegerLanes()) return sizedWide(v, n);
#endif
    sizedIn(v, n);
}

void assignPoints(std::vector<Point> &v, const Point *p, size_t n, size_t room, bool reversed) {
    room = std::max(room, n);
#ifdef DRVX_CLIP2_QUAD_LANES
    if (n >= 8 && wideIntegerLanes())
        return reversed ? assignWide<true>(v, p, n, room) : assignWide<false>(v, p, n, room);
#endif
    return reversed ? assignIn<true>(v, p, n, room) : assignIn<false>(v, p, n, room);
}

int splitContours(const drvx_point *pts, uint32_t count, Shapes &out, std::vector<RingBox> *boxes, uint32_t *taken) {
    // A point that ends the group ends the walk too when asked for.
    const uint32_t ends = taken ? DRVX_POINT_LAST | DRVX_POINT_GROUP_END : DRVX_POINT_LAST;
    out.clear();
    if (boxes) boxes->clear();
    try {
        std::vector<Contour> cs(1);
        std::vector<Point> units;  // the run being placed
        // The contour's box, taken point by point in units before they are
        // rounded (see roundedUnits).
        const Pair none = {HUGE_VAL, HUGE_VAL};
        Pair lo = none, hi = -none;
        auto box = [&] {
            return Box{roundedUnits(lo[0]), roundedUnits(lo[1]), roundedUnits(hi[0]), roundedUnits(hi[1])};
        };
        // The blocks of all contours (a block for every kBlockPoints
        // points at most), not filled with zeros first; on the stack where
        // they are few.
        BlockStore blockStore((count / kBlockPoints + 1) * 16);
        size_t blocksUsed = 0;
        for (uint32_t i = 0; i < count;) {
            // The run up to the next point that may end the contour (the
            // array's last point ends it anyway), placed at once: grown
            // point by point, a contour of 10,000 points would be copied a
            // dozen times.
            const drvx_point *from = pts + i, *stop = pts + i, *const final = pts + (count - 1);
            // A hundred and twenty-eight flags at a time while none of them
            // ends the run (a contour has thousands of points, and the
            // loop's own count and branch cost as much as seven flags).
            for (; final - stop >= 128; stop += 128) {
                uint32_t any = 0;
#pragma GCC unroll 128
                for (int k = 0; k < 128; ++k) any |= stop[k].flags;
                if (any & ends) break;
            }
            while (stop != final && !(stop->flags & ends)) ++stop;
            const uint32_t end = uint32_t(stop - pts);
            if (taken && (stop->flags & DRVX_POINT_GROUP_END)) count = end + 1;
            // A contour's first run is placed in its array, filled with
            // zeros first (in wide lanes that takes less than copying the
            // run there from elsewhere); a run that continues a contour in a
            // buffer that outlives the runs, then appended.
            const size_t run = end - i + 1;
            // A contour's blocks are those of its first run (the runs after
            // it leave its first points where they are).
            std::vector<Point> &c = cs.back().pts;
            Contour *const fresh = c.empty() ? &cs.back() : nullptr;
            int32_t *const store = blockStore.data() + blocksUsed * 16;
            if (fresh) {
                sizePoints(c, run);
                if (!runInUnits(from, stop, c.data(), lo, hi, fresh, store)) return RUVO_ERROR_INVALID_INPUT;
            } else {
                if (units.size() < run) units.resize(run);
                if (!runInUnits(from, stop, units.data(), lo, hi, fresh, store)) return RUVO_ERROR_INVALID_INPUT;
                c.insert(c.end(), units.begin(), units.begin() + std::ptrdiff_t(run));
            }
            if (fresh) blocksUsed += fresh->blockCount;
            i = end + 1;
            if (i == count) break;
            // pts[end] ends the contour unless pts[i] repeats it.
            const drvx_point &a = pts[end], &b = pts[i];
            const Point last = c.back();
            int bx, by;
            bool repeats = unitsOf(b.x, bx) && unitsOf(b.y, by) && bx == last.x() && by == last.y() &&
                           std::round(a.z * DRVX_CLIP2_SCALE) == std::round(b.z * DRVX_CLIP2_SCALE);
            if (!repeats) {
                cs.back().box = box();
                lo = none, hi = -none;
                cs.emplace_back();
            }
        }
        if (taken) *taken = count;
        if (cs.back().pts.empty())
            cs.pop_back();
        else
            cs.back().box = box();
        if (cs.size() > 1) nest(cs);

        // An odd contour belongs to the nearest even contour around it; one
        // with none (contours that cross each other) stands as an outline.
        auto isOuter = [&](size_t i) { return cs[i].depth % 2 == 0; };
        std::vector<int> owner(cs.size(), -1);
        for (size_t i = 0; i < cs.size(); ++i) {
            if (isOuter(i)) continue;
            int p = cs[i].parent;
            // Crossing contours can contain each other; the bound ends such loops.
            for (size_t steps = 0; p >= 0 && !isOuter(size_t(p)); ++steps) p = steps < cs.size() ? cs[p].parent : -1;
            owner[i] = p;
        }
        // The contours' points are handed over, not copied; the polygons
        // are placed once (growing their array would copy every one).
        std::vector<int> slot(cs.size(), -1);
        size_t outlines = 0;
        for (size_t i = 0; i < cs.size(); ++i) outlines += isOuter(i) || owner[i] < 0;
        out.reserve(outlines);
        for (size_t i = 0; i < cs.size(); ++i) {
            if (isOuter(i) || owner[i] < 0) {
                slot[i] = int(out.size());
                out.emplace_back();
                out.back().self_.coords_.swap(cs[i].pts);
            }
        }
        for (size_t i = 0; i < cs.size(); ++i) {
            if (slot[i] >= 0) continue;
            auto &holes = out[size_t(slot[owner[i]])].holes_;
            holes.emplace_back();
            holes.back().coords_.swap(cs[i].pts);
        }
        if (boxes) {
            // A polygon's outline may come after its holes among the
            // contours: the outlines' places first, then the holes in turn.
            std::vector<size_t> next(out.size() + 1, 0);
            for (size_t s = 0; s < out.size(); ++s) next[s + 1] = next[s] + 1 + out[s].holes_.size();
            boxes->resize(next.back());
            auto put = [&](size_t at, const Box &b) { (*boxes)[at] = RingBox{b.minX, b.minY, b.maxX, b.maxY}; };
            for (size_t i = 0; i < cs.size(); ++i)
                if (slot[i] >= 0) put(next[size_t(slot[i])]++, cs[i].box);
            for (size_t i = 0; i < cs.size(); ++i)
                if (slot[i] < 0) put(next[size_t(slot[owner[i]])]++, cs[i].box);
        }
        return RUVO_OK;
    } catch (const std::bad_alloc &) {
        out.clear();
        if (boxes) boxes->clear();
        return RUVO_ERROR_NO_MEMORY;
    }
}

#ifdef DRVX_CLIP2_QUAD_LANES
// swapKeyWords eight words a step, then four where as many are left;
// returns the words done.
__attribute__((target("avx2"))) size_t swapKeyWordsWide(uint64_t *w, size_t n) {
    const __m256i signs = _mm256_set1_epi64x(int64_t(kKeySigns));
    __m256i *at = reinterpret_cast<__m256i *>(w);
    __m256i *const end = at + n / 4;
    for (; at + 2 <= end; at += 2) {
        const __m256i a = _mm256_loadu_si256(at), b = _mm256_loadu_si256(at + 1);
        _mm256_storeu_si256(at, _mm256_xor_si256(_mm256_shuffle_epi32(a, 0xb1), signs));
        _mm256_storeu_si256(at + 1, _mm256_xor_si256(_mm256_shuffle_epi32(b, 0xb1), signs));
    }
    if (at != end) _mm256_storeu_si256(at, _mm256_xor_si256(_mm256_shuffle_epi32(_mm256_loadu_si256(at), 0xb1), signs));
    return n / 4 * 4;
}
#endif

void swapKeyWords(void *w, size_t n, bool wide) {
    uint64_t *const words = static_cast<uint64_t *>(w);
    size_t i = 0;
#ifdef DRVX_CLIP2_QUAD_LANES
    if (wide) i = swapKeyWordsWide(words, n);
#else
    (void)wide;
#endif
    for (uint64_t k; i < n; ++i) {
        std::memcpy(&k, words + i, sizeof k);
        k = ((k << 32) | (k >> 32)) ^ kKeySigns;
        std::memcpy(words + i, &k, sizeof k);
    }
}

}  // namespace drvxclip2
