// The resize with straight corners of rings that lie apart (see
// clip2_miter.h): each ring copied without repeated points, its vertices
// moved by the library's own rule (two or four at a time in the
// processor's lanes where that provably gives the library's point), and
// the rings proven apart by the touch check (clip2_touches.cpp) first.
#include "clip2_miter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

#include "clip2_apart.h"
#include "clip2_lanes.h"

namespace drvxclip2 {

namespace {

// Whether some point of p[0] .. p[n - 1] repeats the one before it. Most
// rings have none: a point is then compared in a couple of instructions,
// and the ring is copied or kept whole.
#ifdef DRVX_CLIP2_QUAD_LANES
// Points i .. i + 3 against the ones before them: all ones where equal.
__attribute__((target("avx2"), always_inline)) inline __m256i repeatsOfFour(const Point *p, size_t i) {
    static_assert(sizeof(Point) == 8, "a point is two ints");
    return _mm256_cmpeq_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i)),
                              _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i - 1)));
}

// repeatsAny over four pairs of neighbours a step in 256-bit integer
// lanes, from point 1 on; where it ends (the points after it not looked
// at), or 0 when it found a repeat.
// kBox: lo and hi take in the least and greatest x and y (side by side) of
// the points looked at, p[1] up to before the end, which is returned
// whether or not a repeat was found (found tells).
template <bool kBox = false>
__attribute__((target("avx2"))) size_t repeatsAnyWide(const Point *p, size_t n, __m256i *lo = nullptr,
                                                      __m256i *hi = nullptr, bool *found = nullptr) {
    __m256i any = _mm256_setzero_si256();
    size_t i = 1;
    __m256i l = kBox ? *lo : _mm256_setzero_si256(), h = kBox ? *hi : _mm256_setzero_si256();
    auto same = [p, &l, &h](size_t i) __attribute__((target("avx2"), always_inline)) {
        if (!kBox) return repeatsOfFour(p, i);
        const __m256i four = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i));
        l = _mm256_min_epi32(l, four), h = _mm256_max_epi32(h, four);
        return _mm256_cmpeq_epi64(four, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i - 1)));
    };
    // Thirty-two a step where there are, then sixteen: the loop's own count
    // and branch cost as much as a comparison of four.
    auto sixteen = [&same](size_t i) __attribute__((target("avx2"), always_inline)) {
        return _mm256_or_si256(_mm256_or_si256(same(i), same(i + 4)), _mm256_or_si256(same(i + 8), same(i + 12)));
    };
    for (size_t k = (n - i) / 32; k != 0; --k, i += 32)
        any = _mm256_or_si256(any, _mm256_or_si256(sixteen(i), sixteen(i + 16)));
    for (; i + 16 <= n; i += 16) any = _mm256_or_si256(any, sixteen(i));
    for (; i + 4 <= n; i += 4) any = _mm256_or_si256(any, same(i));
    if (kBox) {
        *lo = l, *hi = h, *found = !_mm256_testz_si256(any, any);
        return i;
    }
    return _mm256_testz_si256(any, any) ? i : 0;
}

// repeatsAnyWide, box set to the box of the points before where it ends
// (found: whether a repeat lies among them).
__attribute__((target("avx2"))) size_t repeatsAnyBoxWide(const Point *p, size_t n, RingBox &box, bool &found) {
    __m256i lo = _mm256_set1_epi32(INT32_MAX), hi = _mm256_set1_epi32(INT32_MIN);
    const size_t end = repeatsAnyWide<true>(p, n, &lo, &hi, &found);
    alignas(32) int32_t l[8], h[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(l), lo);
    _mm256_store_si256(reinterpret_cast<__m256i *>(h), hi);
    box = RingBox{p[0].x(), p[0].y(), p[0].x(), p[0].y()};
    for (int k = 0; k < 8; k += 2) {
        box.x0 = std::min(box.x0, l[k]), box.y0 = std::min(box.y0, l[k + 1]);
        box.x1 = std::max(box.x1, h[k]), box.y1 = std::max(box.y1, h[k + 1]);
    }
    return end;
}
#endif

bool repeatsAny(const Point *p, size_t n) {
    size_t i = 1;
#ifdef DRVX_CLIP2_QUAD_LANES
    if (n >= 5 && wideIntegerLanes()) {
        i = repeatsAnyWide<>(p, n);
        if (i == 0) return true;
        for (; i < n; ++i)
            if (p[i] == p[i - 1]) return true;
        return false;
    }
#endif
#ifdef __SSE2__
    static_assert(sizeof(Point) == 8, "a point is two ints");
    // Points i and i + 1 against i - 1 and i: equal where both halves are.
    __m128i any = _mm_setzero_si128();
    auto same = [p](size_t i) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i - 1));
        const __m128i eq = _mm_cmpeq_epi32(a, b);
        return _mm_and_si128(eq, _mm_shuffle_epi32(eq, 0xb1));
    };
    // Two pairs a step where there are (one count and branch for both).
    for (; i + 4 <= n; i += 4) any = _mm_or_si128(any, _mm_or_si128(same(i), same(i + 2)));
    for (; i + 2 <= n; i += 2) any = _mm_or_si128(any, same(i));
    if (_mm_movemask_epi8(any) != 0) return true;
#endif
    for (; i < n; ++i)
        if (p[i] == p[i - 1]) return true;
    return false;
}

// repeatsAny of the ring, box set to its box (the ring not empty).
bool repeatsAnyBoxed(const std::vector<Point> &r, RingBox &box) {
#ifdef DRVX_CLIP2_QUAD_LANES
    const size_t n = r.size();
    if (n >= 5 && wideIntegerLanes()) {
        const Point *const p = r.data();
        bool repeats = false;
        size_t i = repeatsAnyBoxWide(p, n, box, repeats);
        for (; i < n; ++i) {
            repeats |= p[i] == p[i - 1];
            box.x0 = std::min(box.x0, p[i].x()), box.y0 = std::min(box.y0, p[i].y());
            box.x1 = std::max(box.x1, p[i].x()), box.y1 = std::max(box.y1, p[i].y());
        }
        return repeats;
    }
#endif
    box = ringBox(r);
    return repeatsAny(r.data(), r.size());
}

#ifdef DRVX_CLIP2_QUAD_LANES
// std::unique of the n points in place, eight a step in 256-bit integer
// lanes: eight none of which repeats the point before it are moved down
// whole, others point by point; the count kept. Each point is written at
// or below its own place, after the point before it was read, so that
// every comparison is of the points as they were.
__attribute__((target("avx2"))) size_t uniqueWide(Point *p, size_t n) {
    auto load = [p](size_t i) __attribute__((target("avx2"), always_inline)) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i));
    };
    size_t out = 1, i = 1;
    for (; i + 8 <= n; i += 8) {
        const __m256i a = load(i), b = load(i + 4);
        const __m256i ea = _mm256_cmpeq_epi64(a, load(i - 1)), eb = _mm256_cmpeq_epi64(b, load(i + 3));
        const __m256i any = _mm256_or_si256(ea, eb);
        if (_mm256_testz_si256(any, any)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(p + out), a);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(p + out + 4), b);
            out += 8;
            continue;
        }
        const unsigned repeats = unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(ea))) |
                                 unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(eb))) << 4;
        for (size_t k = 0; k < 8; ++k)
            if (!(repeats >> k & 1)) p[out++] = p[i + k];
    }
    for (; i < n; ++i)
        if (!(p[i] == p[i - 1])) p[out++] = p[i];
    return out;
}
#endif

// std::unique of the points: each point that repeats the one before it is
// dropped.
void dropRepeats(std::vector<Point> &r) {
#ifdef DRVX_CLIP2_QUAD_LANES
    if (r.size() >= 8 && wideIntegerLanes()) return r.resize(uniqueWide(r.data(), r.size()));
#endif
    r.erase(std::unique(r.begin(), r.end()), r.end());
}

// The ring without its closing point (the points at its end that repeat
// its first), with room for it; reversed: in the opposite order.
std::vector<Point> copiedRing(const Ring &in, bool reversed) {
    const size_t n = in.size();
    const Point *p = in.coords_.data();
    size_t m = n;
    while (m > 1 && p[m - 1] == p[0]) --m;
    std::vector<Point> r;
    assignPoints(r, p, m, n + 1, reversed);
    return r;
}

// The ring without repeated points, without its closing point (but with
// room for it), and (findBox) the box of its points. reversed: the points
// of a ring without repeats in the opposite order (a ring is copied
// either way).
template <bool findBox>
std::vector<Point> distinctRing(const Ring &in, RingBox &box, bool reversed = false) {
    const size_t n = in.size();
    if (!findBox) {
        if (!repeatsAny(in.coords_.data(), n)) return copiedRing(in, reversed);
        // Copied whole, then its repeats dropped in place (the copy filled
        // at once, not zeroed first).
        std::vector<Point> r;
        assignPoints(r, in.coords_.data(), n, n + 1, false);
        dropRepeats(r);
        while (r.size() > 1 && r.back() == r.front()) r.pop_back();
        return r;
    }
    std::vector<Point> r(n + 1);
    RingBox b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    // Each point is written where the next distinct one goes, and kept when
    // it differs from the one before.
    const Point *src = in.coords_.data();
    Point *dst = r.data();
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
        const Point p = src[i];
        if (findBox) {
            b.x0 = std::min(b.x0, p.x()), b.x1 = std::max(b.x1, p.x());
            b.y0 = std::min(b.y0, p.y()), b.y1 = std::max(b.y1, p.y());
        }
        dst[k] = p;
        k += i == 0 || !(p == src[i - 1]);
    }
    while (k > 1 && r[k - 1] == r[0]) --k;
    r.resize(k);
    if (findBox) box = b;
    return r;
}

#ifdef DRVX_CLIP2_QUAD_LANES
// Swaps four points from the front with four from the back at a time, in
// 256-bit integer lanes, while eight or more are left between them; the
// points the two ends have not reached yet.
__attribute__((target("avx2"))) size_t reverseOuterPoints(Point *p, size_t n) {
    static_assert(sizeof(Point) == 8, "a point is two ints");
    size_t lo = 0, hi = n;
    for (; hi - lo >= 8; lo += 4, hi -= 4) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + lo));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + hi - 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p + lo), _mm256_permute4x64_epi64(b, 0x1b));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p + hi - 4), _mm256_permute4x64_epi64(a, 0x1b));
    }
    return lo;
}
#endif

// std::reverse of the points p[0] .. p[n - 1].
void reversePoints(Point *p, size_t n) {
    size_t done = 0;
#ifdef DRVX_CLIP2_QUAD_LANES
    if (n >= 8 && wideIntegerLanes()) done = reverseOuterPoints(p, n);
#endif
    std::reverse(p + done, p + (n - done));
}

// The ring as the library's polygon forming hands it out: counter-clockwise
// (or clockwise for a hole), its first point repeated at the end. turn: the
// way the ring turns when known (1 counter-clockwise, -1 clockwise), else 0.
std::vector<Point> formedRing(std::vector<Point> r, bool ccw, int turn = 0) {
    if (((turn != 0 ? turn : ringTurn(r)) > 0) != ccw) reversePoints(r.data(), r.size());
    r.push_back(r.front());
    return r;
}

// The largest magnitude of a coordinate in the box.
int64_t largestIn(const RingBox &b) {
    return std::max(
        {std::abs(int64_t(b.x0)), std::abs(int64_t(b.x1)), std::abs(int64_t(b.y0)), std::abs(int64_t(b.y1))});
}

using LPoint = boost::polygon::point_data<long double>;
using LEdge = std::pair<LPoint, LPoint>;

// The library's rule for one vertex, in its own long double arithmetic:
// cur moved to where the edges prev-cur and cur-next, each moved by
// distance to one side, meet (or towards the bisector where they would
// meet far off), rounded to whole units.
Point exactVertex(const Point &prev, const Point &cur, const Point &next, int distance, int multiplier) {
    LEdge he1, he2;
    PolygonSet::compute_offset_edge(he1.first, he1.second, LPoint(prev.x(), prev.y()), LPoint(cur.x(), cur.y()),
                                    distance, multiplier);
    PolygonSet::compute_offset_edge(he2.first, he2.second, LPoint(cur.x(), cur.y()), LPoint(next.x(), next.y()),
                                    distance, multiplier);
    using Pack = boost::polygon::scanline_base<long double>::compute_intersection_pack;
    LPoint rpt;
    const LPoint bisector((he1.second.x() + he2.first.x()) / 2, (he1.second.y() + he2.first.y()) / 2);
    const LPoint orig((long double)cur.x(), (long double)cur.y());
    if (boost::polygon::euclidean_distance(bisector, orig) < distance / 2) {
        if (!Pack::compute_lazy_intersection(rpt, he1, he2, true, false)) rpt = he1.second;
    } else {
        if (!Pack::compute_lazy_intersection(rpt, he1, LEdge(orig, bisector), true, false)) rpt = he1.second;
    }
    return Point(int(std::floor(rpt.x() + 0.5)), int(std::floor(rpt.y() + 0.5)));
}

// Where the library's rule puts a vertex. Its two edges, moved by the
// distance d along their normals n1 and n2 (|n1| = |n2| = d), meet at
// R = cur + s d^2 / q, with s = n1 + n2 and q = d^2 + n1.n2 = d^2 (1 + cos
// of the turn): R lies at distance d from both edges' lines, so on the
// bisector through cur. The library meets the first moved edge either with
// the second or with the line from cur to the bisector point cur + s / 2;
// both pass through R, and its special cases (an edge vertical or
// horizontal, lines parallel in its arithmetic) give R's own coordinate
// there. So wherever the turn is well below half a turn (q >= d^2 / 8: R
// within 3 d of cur, every pair of lines met at a sine above 1/3; asked
// here as q >= d^2 / 4 of our q, which is far closer than that), the
// library's point is R up to its rounding errors, whichever way it goes.
//
// Those errors: with W bounding every coordinate involved (the ring's
// vertices, moved points and R) and l the shorter of the vertex's two
// edges, the library's long double values (unit roundoff U = 2^-64) put
// the moved edges' ends within about 4 U (W + d) of their places, which
// turns a line by up to that over l and moves the meeting point, up to 3 d
// along the line, by some 2^5 U (W + d) (1 + d / l) at a sine above 1/3;
// its intersection formula adds below 2^7 U W. Ours (u = 2^-53): the
// normals come within 5 u d, s within 17 u d, q within 16 u d^2, which is
// 128 u of it from d^2 / 8 on, and R within u (W + 2^12 d). Both stay far
// below kErrorScale (W + 1024 d) (1 + d / l) with kErrorScale = 2^-40: a
// coordinate of ours that lies farther than that from a half unit is
// rounded as the library rounds its own.
constexpr double kErrorScale = 1.0 / 1099511627776.0;  // 2^-40

// Adding and taking away 1.5 * 2^52 rounds a double below 2^51 in
// magnitude to the nearest whole number (ties to even) without a call.
constexpr double kRoundingShift = 6755399441055744.0;

// An edge's normal to the side multiplier picks, as long as the distance
// (scaled: the distance times multiplier), and the distance over the
// edge's length.
struct EdgeNormal {
    double x, y, reach;
};
inline EdgeNormal edgeNormal(const Point &from, const Point &to, double scaled) {
    const int64_t dx = int64_t(to.x()) - from.x(), dy = int64_t(to.y()) - from.y();
    const double g = scaled / std::sqrt(double(dx) * double(dx) + double(dy) * double(dy));
    return {double(dy) * g, -double(dx) * g, std::fabs(g)};
}

#ifdef DRVX_CLIP2_QUAD_LANES
// The quantity of the edge or vertex before each of four in a row: the
// last of the previous four (in p's top lane), then the first three of q.
__attribute__((target("avx2"), always_inline)) inline __m256d before4(__m256d p, __m256d q) {
    return _mm256_shuffle_pd(_mm256_permute2f128_pd(p, q, 0x21), q, 5);
}

// The pairs of placeVertices widened to four vertices at a time, on
// processors with 256-bit integer lanes (which gather four points' x and
// y with one permutation each): every lane is given the operations of the
// pairs' lanes. From vertex i on, while four vertices in a row are
// placed whole; returns where that ends. before, n1 and reach1: as in
// placeVertices, for vertex i on entry and for the vertex returned at the
// end. shrinking: scaled is negative.
//
// The lanes keep an edge's factor g (its normal over its step) with its
// sign, which is scaled's for every edge: the greater reach of a vertex's
// two edges is then the greater g (the lesser where shrinking) times that
// sign, which goes into base. And the margin is taken from one half
// instead of being added to base: the test is the one of the pairs, up to
// the rounding of the margin, which lies far inside it (see kErrorScale).
// fixed: half less the margin of the vertex whose edges reach furthest,
// the ring's shortest edge told beforehand, tells every vertex (a margin
// no smaller than its own), without the reach of each.
// src: where the vertices are read (pt itself when placed in place, else
// fresh set: the vertex before i is read again at the end).
// backwards: vertex i is src[total - 1 - i] (see placeVertices).
template <bool intSteps, bool shrinking, bool fixed, bool fresh, bool backwards>
__attribute__((target("avx2"))) size_t placeQuads(const Point *src, Point *pt, size_t i, size_t m, size_t total,
                                                  __m128d &before, __m128d &n1, __m128d &reach1, double dd,
                                                  double quarter, double scaled, double base, double fixedHalf) {
    const __m256d negative = _mm256_set1_pd(-0.0);
    // Read backwards, the four points are gathered in the opposite order.
    const __m256i apart =
        backwards ? _mm256_setr_epi32(6, 4, 2, 0, 7, 5, 3, 1) : _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    // fixed: the offsets are compared squared (see below), with the square
    // of fixedHalf taken a hair smaller, so that no rounding of either
    // square passes an offset of fixedHalf or more.
    const __m256d halfLess =
        _mm256_set1_pd(fixed ? fixedHalf * fixedHalf * (1 - 1.0 / 1099511627776.0) : 0.5 - base);
    const __m256d dd4 = _mm256_set1_pd(dd), quarter4 = _mm256_set1_pd(quarter), scaled4 = _mm256_set1_pd(scaled);
    const __m256d shift4 = _mm256_set1_pd(kRoundingShift);
    const __m256d signedBase = _mm256_set1_pd(shrinking ? -base : base);
    // Lane 3 of these: the edge into vertex i.
    // ny holds the normals' y negated (dx g instead of -dx g): their
    // products are the same, their sums the same negated, taken away.
    __m256d nx = _mm256_set1_pd(_mm_cvtsd_f64(n1)), ny = _mm256_set1_pd(-_mm_cvtsd_f64(_mm_unpackhi_pd(n1, n1)));
    __m256d reach = _mm256_set1_pd(shrinking ? -_mm_cvtsd_f64(reach1) : _mm_cvtsd_f64(reach1));
    // The last four vertices placed, as they were (x, then y, as gathered).
    __m256i lastFour = _mm256_setzero_si256();
    const size_t from = i;
    // Places vertices i .. i + 3 when it can place them whole.
    auto quad = [&](size_t i) __attribute__((target("avx2"), always_inline)) {
        // Four points, then the four after each, their x gathered in the
        // low half and their y in the high half.
        const __m256i here = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(backwards ? src + (total - 4 - i) : src + i)), apart);
        const __m256i after = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(backwards ? src + (total - 5 - i) : src + i + 1)),
            apart);
        // The points' x and y in double, taken where first used: with
        // whole steps that is after the divisions, which so hold fewer
        // values in registers (and leave one for scaled4).
        auto xs = [&here]() __attribute__((target("avx2"), always_inline)) {
            return _mm256_cvtepi32_pd(_mm256_castsi256_si128(here));
        };
        auto ys = [&here]() __attribute__((target("avx2"), always_inline)) {
            return _mm256_cvtepi32_pd(_mm256_extracti128_si256(here, 1));
        };
        __m256d dx, dy;
        if (intSteps) {
            const __m256i step = _mm256_sub_epi32(after, here);
            dx = _mm256_cvtepi32_pd(_mm256_castsi256_si128(step));
            dy = _mm256_cvtepi32_pd(_mm256_extracti128_si256(step, 1));
        } else {
            dx = _mm256_sub_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(after)), xs());
            dy = _mm256_sub_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(after, 1)), ys());
        }
        const __m256d g =
            _mm256_div_pd(scaled4, _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy))));
        const __m256d nx2 = _mm256_mul_pd(dy, g), ny2 = _mm256_mul_pd(dx, g);
        const __m256d reach2 = g;
        const __m256d nx1 = before4(nx, nx2), ny1 = before4(ny, ny2);
        const __m256d q = _mm256_add_pd(dd4, _mm256_add_pd(_mm256_mul_pd(nx1, nx2), _mm256_mul_pd(ny1, ny2)));
        // Told with the offsets below, in one test: a lane whose q fails
        // may give any x and y.
        // Kept as the lanes that fail (not q >= quarter, NaN too), so that
        // one test of the failures of both tells the four.
        const __m256d qFails = _mm256_cmp_pd(q, quarter4, _CMP_NGE_UQ);
        const __m256d k = _mm256_div_pd(dd4, q);
        const __m256d x = _mm256_add_pd(xs(), _mm256_mul_pd(k, _mm256_add_pd(nx1, nx2)));
        const __m256d y = _mm256_sub_pd(ys(), _mm256_mul_pd(k, _mm256_add_pd(ny1, ny2)));
        // Rounded to the nearest whole number, ties to even: the values of
        // the shift by kRoundingShift in one instruction.
        const __m256d rx = _mm256_round_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m256d ry = _mm256_round_pd(y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        // The larger offset alone tells whether both pass (x and y are both
        // numbers where q passed, so that the normals are finite).
        __m256d off;
        if (fixed) {
            // Squared, which needs no sign mask in a register.
            const __m256d ex = _mm256_sub_pd(x, rx), ey = _mm256_sub_pd(y, ry);
            off = _mm256_max_pd(_mm256_mul_pd(ex, ex), _mm256_mul_pd(ey, ey));
        } else {
            off = _mm256_max_pd(_mm256_andnot_pd(negative, _mm256_sub_pd(x, rx)),
                                _mm256_andnot_pd(negative, _mm256_sub_pd(y, ry)));
            // Adding the tolerance keeps the order of the two offsets.
            const __m256d reach1s = before4(reach, reach2);
            const __m256d further = shrinking ? _mm256_min_pd(reach1s, reach2) : _mm256_max_pd(reach1s, reach2);
            off = _mm256_add_pd(off, _mm256_mul_pd(signedBase, further));
        }
        const __m256d fails = _mm256_or_pd(qFails, _mm256_cmp_pd(off, halfLess, _CMP_NLT_UQ));
        if (!_mm256_testz_pd(fails, fails)) return false;
        // Shifted by kRoundingShift, the whole numbers lie in the low 32
        // bits: x in the even lanes, y in the odd ones, the four points.
        const __m256i sx = _mm256_castpd_si256(_mm256_add_pd(rx, shift4));
        const __m256i sy = _mm256_castpd_si256(_mm256_add_pd(ry, shift4));
        const __m256i xy = _mm256_blend_epi32(sx, _mm256_slli_epi64(sy, 32), 0xaa);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(pt + i), xy);
        nx = nx2, ny = ny2;
        if (!fixed) reach = reach2;
        if (!fresh) lastFour = here;
        return true;
    };
    // Sixteen a step where there are, then four (one count and branch for
    // all four fours).
    bool stopped = false;
    // Counted down, so that each step ends in one count and branch.
    for (size_t blocks = i + 16 <= m ? (m - i) / 16 : 0; blocks != 0; --blocks, i += 16) {
        size_t placed = 0;
        while (placed < 16 && quad(i + placed)) placed += 4;
        if (placed < 16) {
            i += placed, stopped = true;
            break;
        }
    }
    while (!stopped && i + 4 <= m && quad(i)) i += 4;
    if (i != from) {
        const __m128d hx = _mm256_extractf128_pd(nx, 1), hy = _mm256_extractf128_pd(ny, 1);
        n1 = _mm_unpackhi_pd(hx, _mm_xor_pd(hy, _mm256_castpd256_pd128(negative)));
        if (fresh) {
            const Point *last = backwards ? src + (total - i) : src + (i - 1);
            before = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(last)));
        } else {
            const __m128i xy =
                _mm_unpackhi_epi32(_mm256_castsi256_si128(lastFour), _mm256_extracti128_si256(lastFour, 1));
            before = _mm_cvtepi32_pd(_mm_unpackhi_epi64(xy, xy));
        }
        if (fixed) {
            // The reach of the edge into vertex i, not kept in the lanes:
            // the same operations on its ends as they were.
            const Point *at = backwards ? src + (total - 1 - i) : src + i;
            const __m128d d =
                _mm_sub_pd(_mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(at))), before);
            const __m128d sq = _mm_mul_pd(d, d);
            const double g = scaled / _mm_cvtsd_f64(_mm_sqrt_sd(d, _mm_add_sd(sq, _mm_unpackhi_pd(sq, sq))));
            reach1 = _mm_set1_pd(std::fabs(g));
        } else {
            const __m128d hr = _mm_andnot_pd(_mm256_castpd256_pd128(negative), _mm256_extractf128_pd(reach, 1));
            reach1 = _mm_unpackhi_pd(hr, hr);
        }
    }
    return i;
}
#endif

#ifdef __SSE2__
// The double rule of moveVertices two vertices at a time: lanes hold the
// same quantity of two neighbouring vertices (or of their edges), and
// every lane is given the very operations of the scalar rule, so that the
// same values come out. A pair that the rule cannot place whole goes
// vertex by vertex, x and y side by side, a vertex the rule cannot place
// at all to the library's evaluation, outside the pairs' loop, which so
// keeps its values in registers. pt[0] .. pt[m - 1]: the vertices, pt[m]
// the first one again; prev: the vertex before pt[0]. intSteps: every
// coordinate lies within 2^30 of zero, so that the steps between
// neighbours, taken in 32-bit integers, are exact (the same values as the
// differences in double, with fewer conversions).
// fixedHalf (above 0): the test of every vertex in the quads (see
// placeQuads).
// src: where the vertices are read (pt itself in place); closed: the
// vertex after the last is read after it, src[m], else from where vertex 0
// is. backwards: vertex i is src[m - 1 - i] (the ring read backwards,
// which needs closed false). fresh: src is not pt.
template <bool intSteps, bool fresh, bool backwards>
void placeVertices(const Point *src, Point *pt, size_t m, bool closed, const Point &prev, double dd, double quarter,
                   double scaled, double base, int distance, int multiplier, bool quads, double fixedHalf) {
    auto vertex = [src, m](size_t i) { return backwards ? src + (m - 1 - i) : src + i; };
    const __m128d signY = _mm_set_pd(-0.0, 0.0), negative = _mm_set1_pd(-0.0);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX));
    const __m128d shift = _mm_set1_pd(kRoundingShift), half = _mm_set1_pd(0.5);
    const __m128d dd2 = _mm_set1_pd(dd), quarter2 = _mm_set1_pd(quarter), scaled2 = _mm_set1_pd(scaled);
    const __m128d base2 = _mm_set1_pd(base);
    auto load = [](const Point *p) { return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p))); };
    // The edge from from to to: its normal (x, y) and reach, as edgeNormal.
    auto normal = [&](__m128d from, __m128d to, __m128d &reach) {
        const __m128d d = _mm_sub_pd(to, from), sq = _mm_mul_pd(d, d);
        const double g = scaled / _mm_cvtsd_f64(_mm_sqrt_sd(d, _mm_add_sd(sq, _mm_unpackhi_pd(sq, sq))));
        const __m128d gg = _mm_set1_pd(g);
        reach = _mm_and_pd(gg, magnitude);
        return _mm_xor_pd(_mm_mul_pd(_mm_shuffle_pd(d, d, 1), gg), signY);
    };
    // The vertex at cur, with n1 and reach1 of the edge into it; before:
    // the vertex before cur, as it was.
    __m128d reach1, before = load(&prev), cur = load(vertex(0));
    __m128d n1 = normal(before, cur, reach1);
    // Vertex i alone; the vertex after it at after.
    auto single = [&](size_t i, const Point *after) {
        const __m128d next = load(after);
        __m128d reach2;
        const __m128d n2 = normal(cur, next, reach2);
        const __m128d nn = _mm_mul_pd(n1, n2);
        const double q = dd + _mm_cvtsd_f64(_mm_add_sd(nn, _mm_unpackhi_pd(nn, nn)));
        bool placed = false;
        if (q >= quarter) {
            const __m128d xy = _mm_add_pd(cur, _mm_mul_pd(_mm_set1_pd(dd / q), _mm_add_pd(n1, n2)));
            const __m128d r = _mm_sub_pd(_mm_add_pd(xy, shift), shift);
            const __m128d tolerance =
                _mm_set1_pd(base + base * std::max(_mm_cvtsd_f64(reach1), _mm_cvtsd_f64(reach2)));
            const __m128d off = _mm_add_pd(_mm_and_pd(_mm_sub_pd(xy, r), magnitude), tolerance);
            if (_mm_movemask_pd(_mm_cmplt_pd(off, half)) == 3) {
                _mm_storel_epi64(reinterpret_cast<__m128i *>(pt + i), _mm_cvttpd_epi32(r));
                placed = true;
            }
        }
        if (!placed) {
            const Point was(int(_mm_cvtsd_f64(before)), int(_mm_cvtsd_f64(_mm_unpackhi_pd(before, before))));
            const Point here = *vertex(i), then = *after;
            pt[i] = exactVertex(was, here, then, distance, multiplier);
        }
        before = cur, cur = next, n1 = n2, reach1 = reach2;
    };
    // The vertices whose next one lies after them in src.
    const size_t run = closed ? m : m - 1;
    size_t i = 0;
    while (i < run) {
        // Where four vertices go at a time, pairs take only the four the
        // quads could not place whole.
        size_t limit = run;
#ifdef DRVX_CLIP2_QUAD_LANES
        if (quads && i + 4 <= run) {
            const size_t from = i;
            if (fixedHalf > 0)
                i = scaled < 0 ? placeQuads<intSteps, true, true, fresh, backwards>(
                                     src, pt, i, run, m, before, n1, reach1, dd, quarter, scaled, base, fixedHalf)
                               : placeQuads<intSteps, false, true, fresh, backwards>(
                                     src, pt, i, run, m, before, n1, reach1, dd, quarter, scaled, base, fixedHalf);
            else
                i = scaled < 0 ? placeQuads<intSteps, true, false, fresh, backwards>(
                                     src, pt, i, run, m, before, n1, reach1, dd, quarter, scaled, base, 0)
                               : placeQuads<intSteps, false, false, fresh, backwards>(
                                     src, pt, i, run, m, before, n1, reach1, dd, quarter, scaled, base, 0);
            if (i != from) cur = load(vertex(i));
            limit = std::min(i + 4, run);
        }
#else
        (void)quads;
#endif
        if (i + 2 <= limit) {
            // Lane 1 of these: the edge into vertex i.
            __m128d nx = _mm_unpacklo_pd(n1, n1), ny = _mm_unpackhi_pd(n1, n1), reach = _mm_unpacklo_pd(reach1, reach1);
            const size_t from = i;
            // The vertex before the pair, as it was, in a register while
            // the pairs go on (before, which single() shares, lives in
            // memory).
            __m128d last = before;
            for (; i + 2 <= limit; i += 2) {
                // Vertices i and i + 1, and the vertices after them.
                // Read backwards, each two the other way round.
                auto two = [](const Point *p) {
                    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                    return backwards ? _mm_shuffle_epi32(t, 0x4e) : t;
                };
                const __m128i here = two(backwards ? src + (m - 2 - i) : src + i);
                const __m128i after = two(backwards ? src + (m - 3 - i) : src + i + 1);
                const __m128d cx = _mm_cvtepi32_pd(_mm_shuffle_epi32(here, 0x08));
                const __m128d cy = _mm_cvtepi32_pd(_mm_shuffle_epi32(here, 0x0d));
                __m128d dx, dy;
                if (intSteps) {
                    const __m128i step = _mm_sub_epi32(after, here);
                    dx = _mm_cvtepi32_pd(_mm_shuffle_epi32(step, 0x08));
                    dy = _mm_cvtepi32_pd(_mm_shuffle_epi32(step, 0x0d));
                } else {
                    dx = _mm_sub_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(after, 0x08)), cx);
                    dy = _mm_sub_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(after, 0x0d)), cy);
                }
                // The edges out of them.
                const __m128d g = _mm_div_pd(scaled2, _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy))));
                const __m128d nx2 = _mm_mul_pd(dy, g), ny2 = _mm_mul_pd(_mm_xor_pd(dx, negative), g);
                const __m128d reach2 = _mm_and_pd(g, magnitude);
                // The edges into them.
                const __m128d nx1 = _mm_shuffle_pd(nx, nx2, 1), ny1 = _mm_shuffle_pd(ny, ny2, 1);
                const __m128d reach1s = _mm_shuffle_pd(reach, reach2, 1);
                const __m128d q = _mm_add_pd(dd2, _mm_add_pd(_mm_mul_pd(nx1, nx2), _mm_mul_pd(ny1, ny2)));
                if (_mm_movemask_pd(_mm_cmpge_pd(q, quarter2)) != 3) break;
                const __m128d k = _mm_div_pd(dd2, q);
                const __m128d x = _mm_add_pd(cx, _mm_mul_pd(k, _mm_add_pd(nx1, nx2)));
                const __m128d y = _mm_add_pd(cy, _mm_mul_pd(k, _mm_add_pd(ny1, ny2)));
                const __m128d rx = _mm_sub_pd(_mm_add_pd(x, shift), shift), ry = _mm_sub_pd(_mm_add_pd(y, shift), shift);
                const __m128d tolerance = _mm_add_pd(base2, _mm_mul_pd(base2, _mm_max_pd(reach1s, reach2)));
                // The larger offset alone, as in placeQuads.
                const __m128d off = _mm_add_pd(
                    _mm_max_pd(_mm_and_pd(_mm_sub_pd(x, rx), magnitude), _mm_and_pd(_mm_sub_pd(y, ry), magnitude)),
                    tolerance);
                if (_mm_movemask_pd(_mm_cmplt_pd(off, half)) != 3) break;
                _mm_storeu_si128(reinterpret_cast<__m128i *>(pt + i),
                                 _mm_unpacklo_epi32(_mm_cvttpd_epi32(rx), _mm_cvttpd_epi32(ry)));
                nx = nx2, ny = ny2, reach = reach2;
                last = _mm_unpackhi_pd(cx, cy);
            }
            before = last;
            if (i != from) {
                n1 = _mm_unpackhi_pd(nx, ny), reach1 = _mm_unpackhi_pd(reach, reach);
                cur = load(vertex(i));
            }
        }
        // The pair the rule could not place whole, or the last vertex.
        for (const size_t stop = std::min(i + 2, run); i < stop; ++i) single(i, vertex(i + 1));
    }
    if (!closed) single(m - 1, vertex(0));
}
#endif

// The numbers of the double rule (fast false: every vertex goes to the
// library's evaluation).
struct MoveRule {
    bool fast = false;
    double base = 0, dd = 0, quarter = 0, scaled = 0, fixedHalf = 0;
};
MoveRule moveRule(int distance, int multiplier, int64_t largest, bool exact, double shortest) {
    MoveRule r;
    const double w = double(largest) + 3 * double(distance) + 1;
    if (exact || distance <= 0 || !(w < double(INT32_MAX))) return r;
    r.fast = true;
    // The margin a vertex needs from the half units is base (1 + d / l),
    // l the shorter of its edges (d / l: the larger reach of the two).
    r.base = kErrorScale * (w + 1024 * double(distance));
    r.dd = double(distance) * double(distance), r.quarter = r.dd / 4;
    r.scaled = double(distance) * multiplier;
    // A ring whose shortest edge is known gives every vertex the margin of
    // the one whose edges reach furthest (a hair more, for the rounding of
    // the quotient), where that is small enough to fail few of them.
    if (shortest > 0) {
        const double margin = r.base + r.base * (double(distance) / shortest) * (1 + 1.0 / 1048576);
        if (margin < 1.0 / 1024) r.fixedHalf = 0.5 - margin;
    }
    return r;
}

// The library's straight resize of one closed ring (its first point
// repeated at the end), vertex for vertex by the library's own rule. A
// vertex is placed in double where that provably gives the library's
// integers (see kErrorScale), else by the library's own long double
// evaluation (exact set: always). largest: no coordinate of the ring is
// larger in magnitude.
// shortest (above 0): no edge of the ring is shorter.
void moveVertices(std::vector<Point> &poly, int distance, int multiplier, int64_t largest, bool exact = false,
                  int lanes = 4, double shortest = 0) {
    if (poly.size() < 2) return;
    const size_t m = poly.size() - 1;  // distinct vertices
    Point *pt = poly.data();
    // poly[i - 1] is overwritten before vertex i is placed: its old place
    // is kept. poly[m], the closing point, keeps the first point until the
    // end.
    Point prev = pt[m - 1];
    const MoveRule rule = moveRule(distance, multiplier, largest, exact, shortest);
    if (!rule.fast) {
        for (size_t i = 0; i < m; ++i) {
            const Point cur = pt[i];
            pt[i] = exactVertex(prev, cur, pt[i + 1], distance, multiplier);
            prev = cur;
        }
        pt[m] = pt[0];
        return;
    }
    const double base = rule.base, dd = rule.dd, quarter = rule.quarter, scaled = rule.scaled;
#ifdef __SSE2__
    const bool quads = lanes >= 4 && wideIntegerLanes();
    if (largest < (int64_t(1) << 30))
        placeVertices<true, false, false>(pt, pt, m, true, prev, dd, quarter, scaled, base, distance, multiplier, quads,
                                          rule.fixedHalf);
    else
        placeVertices<false, false, false>(pt, pt, m, true, prev, dd, quarter, scaled, base, distance, multiplier,
                                           quads, rule.fixedHalf);
#else
    (void)lanes;
    // A repeated point (no length) gives NaN, which no test below passes:
    // its vertices go to the library's evaluation.
    EdgeNormal n1 = edgeNormal(prev, pt[0], scaled);
    for (size_t i = 0; i < m; ++i) {
        const Point cur = pt[i];
        const EdgeNormal n2 = edgeNormal(cur, pt[i + 1], scaled);
        const double q = dd + (n1.x * n2.x + n1.y * n2.y);
        bool placed = false;
        if (q >= quarter) {
            const double k = dd / q;
            const double x = double(cur.x()) + k * (n1.x + n2.x), y = double(cur.y()) + k * (n1.y + n2.y);
            const double rx = (x + kRoundingShift) - kRoundingShift, ry = (y + kRoundingShift) - kRoundingShift;
            const double tolerance = base + base * std::max(n1.reach, n2.reach);
            if (std::fabs(x - rx) + tolerance < 0.5 && std::fabs(y - ry) + tolerance < 0.5) {
                pt[i] = Point(int(rx), int(ry));
                placed = true;
            }
        }
        if (!placed) pt[i] = exactVertex(prev, cur, pt[i + 1], distance, multiplier);
        prev = cur;
        n1 = n2;
    }
#endif
    pt[m] = pt[0];
}

// PolygonSet::resize_poly_up with moveVertices; box: the box of the ring;
// shortest (above 0): its shortest edge.
void resizeUp(std::vector<Point> &poly, const RingBox &box, int distance, int multiplier, double shortest = 0) {
    moveVertices(poly, distance, multiplier, largestIn(box), false, 4, shortest);
}

// PolygonSet::resize_poly_down with moveVertices: false when the ring is
// no wider or no higher than twice the distance, or when every edge turned
// over (the ring shrank away).
bool resizeDown(std::vector<Point> &poly, const RingBox &box, int distance, int multiplier, std::vector<Point> &orig,
                double shortest = 0) {
    if (poly.size() < 2) return false;
    const int64_t twice = std::abs(2 * int64_t(distance));
    if (int64_t(box.x1) - box.x0 <= twice || int64_t(box.y1) - box.y0 <= twice) return false;
    using Scan = boost::polygon::scanline_base<int>;
    // The first edge mostly tells at once that the ring has not shrunk
    // away: its ends' places, by the library's rule that the move follows
    // vertex for vertex, are found first, and the ring is copied only
    // where they do not tell.
    if (poly.size() >= 3) {
        const size_t m = poly.size() - 1;
        const Point to0 = exactVertex(poly[m - 1], poly[0], poly[1], distance, multiplier);
        const Point to1 = exactVertex(poly[0], poly[1], poly[2], distance, multiplier);
        if (!Scan::intersects(Scan::half_edge(to1, poly[1]), Scan::half_edge(to0, poly[0]))) {
            moveVertices(poly, distance, multiplier, largestIn(box), false, 4, shortest);
            return true;
        }
    }
    orig = poly;
    moveVertices(poly, distance, multiplier, largestIn(box), false, 4, shortest);
    for (size_t i = 1; i < poly.size(); ++i)
        if (!Scan::intersects(Scan::half_edge(poly[i], orig[i]), Scan::half_edge(poly[i - 1], orig[i - 1]))) return true;
    return false;
}

// A ring as the library forms it, read where it lies: its m points from
// src on, forwards or (reversed) backwards. closed: src[m] repeats src[0].
struct FormedSource {
    const Point *src;
    size_t m;
    bool reversed, closed;
    // Vertex j of the formed ring (m: the closing point).
    Point at(size_t j) const { return reversed ? src[j == m ? m - 1 : m - 1 - j] : src[j == m ? 0 : j]; }
    // The formed ring itself, its first point repeated at the end.
    std::vector<Point> ring() const {
        std::vector<Point> r;
        assignPoints(r, src, m, m + 1, reversed);
        r.push_back(r.front());
        return r;
    }
};

// moveVertices of the formed ring, written into a fresh ring out instead of
// copying the points first: the vertices are read where they lie (four
// read backwards are gathered in the opposite order at no cost).
void moveFresh(const FormedSource &f, std::vector<Point> &out, int distance, int multiplier, int64_t largest,
               double shortest) {
#ifdef __SSE2__
    const MoveRule rule = moveRule(distance, multiplier, largest, false, shortest);
    if (rule.fast && f.m >= 2) {
        sizePoints(out, f.m + 1);
        Point *pt = out.data();
        const bool quads = wideIntegerLanes();
        const Point &prev = f.reversed ? f.src[0] : f.src[f.m - 1];
        auto place = [&](auto intSteps, auto backwards) {
            placeVertices<decltype(intSteps)::value, true, decltype(backwards)::value>(
                f.src, pt, f.m, f.closed && !f.reversed, prev, rule.dd, rule.quarter, rule.scaled, rule.base, distance,
                multiplier, quads, rule.fixedHalf);
        };
        using Yes = std::true_type;
        using No = std::false_type;
        if (largest < (int64_t(1) << 30))
            f.reversed ? place(Yes(), Yes()) : place(Yes(), No());
        else
            f.reversed ? place(No(), Yes()) : place(No(), No());
        pt[f.m] = pt[0];
        return;
    }
#endif
    out = f.ring();
    moveVertices(out, distance, multiplier, largest, false, 4, shortest);
}

// resizeDown of the formed ring into out, as moveFresh places it.
bool resizeDownFresh(const FormedSource &f, std::vector<Point> &out, const RingBox &box, int distance, int multiplier,
                     std::vector<Point> &orig, double shortest) {
    const int64_t twice = std::abs(2 * int64_t(distance));
    if (int64_t(box.x1) - box.x0 <= twice || int64_t(box.y1) - box.y0 <= twice) return false;
    using Scan = boost::polygon::scanline_base<int>;
    if (f.m >= 2) {
        const Point to0 = exactVertex(f.at(f.m - 1), f.at(0), f.at(1), distance, multiplier);
        const Point to1 = exactVertex(f.at(0), f.at(1), f.at(2), distance, multiplier);
        if (!Scan::intersects(Scan::half_edge(to1, f.at(1)), Scan::half_edge(to0, f.at(0)))) {
            moveFresh(f, out, distance, multiplier, largestIn(box), shortest);
            return true;
        }
    }
    out = f.ring();
    return resizeDown(out, box, distance, multiplier, orig, shortest);
}

}  // namespace

void moveRingVertices(std::vector<Point> &ring, int distance, int multiplier, bool exact, int lanes, double shortest) {
    moveVertices(ring, distance, multiplier, largestIn(ringBox(ring)), exact, lanes, shortest);
}

namespace {

// findRingTouches with prove set and without nearToo, told of the rings
// where they lie (each ring's points without its closing point) where it
// ends at once: true where every ring is plainly simple and alone in its
// cells, which leaves nothing for the grid; turns and shortest set as
// there. A ring the survey does not call simple is copied without its
// repeated points, if it has any, and surveyed again, as the check's mend
// does: rings[k] then holds the copy (kept in owned; closing[k] cleared).
// False where that is not so (the check then has to be made the usual
// way). surveyed(k) is called as soon as ring k is told simple, its turn
// and shortest edge set: the caller places it while its points are still
// in the cache, and drops what it placed where the check fails later.
template <typename Surveyed>
bool ringsApartWhereTheyLie(std::vector<RingPoints> &rings, std::vector<uint8_t> &closing, Rings &owned,
                            const std::vector<RingBox> &boxes, std::vector<int> &turns, std::vector<double> &shortest,
                            Surveyed &&surveyed) {
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (size_t k = 0; k < rings.size(); ++k) {
        if (rings[k].size() < 3) return false;
        const RingBox &b = boxes[k];
        x0 = std::min<int64_t>(x0, b.x0), x1 = std::max<int64_t>(x1, b.x1);
        y0 = std::min<int64_t>(y0, b.y0), y1 = std::max<int64_t>(y1, b.y1);
    }
    std::vector<RingSurvey> surveys(rings.size());
    const double cx = (double(x0) + double(x1)) / 2, cy = (double(y0) + double(y1)) / 2;
    size_t edges = 0;
    turns.assign(rings.size(), 0), shortest.assign(rings.size(), 0.0);
    for (size_t k = 0; k < rings.size(); ++k) {
        // Only simple is asked for: a ring that is not either has repeats
        // (and is surveyed again without them) or ends the check.
        surveys[k] = surveyRing(rings[k], boxes[k], false, cx, cy, 4, true);
        if (!surveys[k].simple && repeatsAny(rings[k].data(), rings[k].size())) {
            std::vector<Point> r;
            assignPoints(r, rings[k].data(), rings[k].size(), rings[k].size() + 1);
            dropRepeats(r);
            while (r.size() > 1 && r.back() == r.front()) r.pop_back();
            if (r.size() < 3) return false;
            owned.push_back(std::move(r));
            rings[k] = RingPoints(owned.back()), closing[k] = 0;
            surveys[k] = surveyRing(rings[k], boxes[k], false, cx, cy, 4, true);
        }
        edges += rings[k].size();
        if (!surveys[k].simple) return false;
        turns[k] = surveys[k].turn, shortest[k] = surveys[k].shortest;
        surveyed(k);
    }
    if (edges > (size_t(1) << 26)) return false;
    const std::vector<uint8_t> alone = ringsAlone(nullptr, boxes, surveys, gridFor(x0, y0, x1, y1, edges, false));
    for (const uint8_t a : alone)
        if (!a) return false;
    return true;
}

}  // namespace

bool resizeSeparateRings(const Shapes &polys, int resize, Rings &resized, std::vector<bool> &ccw,
                         const std::vector<RingBox> *knownBoxes, std::vector<RingBox> *resizedBoxes) {
    if (resize == 0) return false;
    size_t count = 0;
    for (const Polygon &poly : polys) count += 1 + poly.holes_.size();
    // Dropping repeated points keeps the box.
    const bool known = knownBoxes && knownBoxes->size() == count;
    // Rings told apart where they lie are placed from there, each into a
    // fresh ring (see moveFresh), without copies for the check.
    std::vector<RingPoints> lying;
    std::vector<uint8_t> closing;  // whether a ring lying carries its closing point
    Rings owned;                   // copies of rings lying with repeated points, without them
    std::vector<int> turns;
    std::vector<double> shortest;  // each ring's shortest edge, where told
    Rings rings;
    std::vector<RingBox> boxes(known ? *knownBoxes : std::vector<RingBox>(count));
    auto formed = [&](size_t k, bool outline) {
        return formedRing(std::move(rings[k]), outline, k < turns.size() ? turns[k] : 0);
    };

    // The library's own straight resize from here on, on the rings it would
    // have formed, into placed (handed out when the check has passed).
    // Each ring is moved from rings to resized, not copied: its points are
    // moved in place.
    // (The boxes of the resized rings are taken on the look for repeats,
    // which reads every point anyway; dropping repeats keeps the box.)
    Rings placed;
    std::vector<bool> placedCcw;
    std::vector<RingBox> placedBoxes;
    placed.reserve(count), placedCcw.reserve(count);
    if (resizedBoxes) placedBoxes.reserve(count);
    auto keep = [&](std::vector<Point> &&r, bool outline) {
        // Corners that moved onto each other leave a repeated point.
        RingBox box;
        if (resizedBoxes && !r.empty() ? repeatsAnyBoxed(r, box) : repeatsAny(r.data(), r.size())) dropRepeats(r);
        while (r.size() > 1 && r.back() == r.front()) r.pop_back();
        if (resizedBoxes) placedBoxes.push_back(r.empty() ? RingBox{} : box);
        placed.push_back(std::move(r));
        placedCcw.push_back(outline);
    };
    std::vector<Point> orig;
    auto shortestOf = [&](size_t k) { return k < shortest.size() ? shortest[k] : 0.0; };
    // Ring k resized up or down into out (down: false where it shrank
    // away), from its copy or where it lies.
    auto up = [&](size_t k, bool outline, int distance, int multiplier, std::vector<Point> &out) {
        if (lying.empty()) {
            out = formed(k, outline);
            return resizeUp(out, boxes[k], distance, multiplier, shortestOf(k));
        }
        const FormedSource f{lying[k].data(), lying[k].size(), (turns[k] > 0) != outline, closing[k] != 0};
        moveFresh(f, out, distance, multiplier, largestIn(boxes[k]), shortestOf(k));
    };
    auto down = [&](size_t k, bool outline, int distance, int multiplier, std::vector<Point> &out) {
        if (lying.empty()) {
            out = formed(k, outline);
            return resizeDown(out, boxes[k], distance, multiplier, orig, shortestOf(k));
        }
        const FormedSource f{lying[k].data(), lying[k].size(), (turns[k] > 0) != outline, closing[k] != 0};
        return resizeDownFresh(f, out, boxes[k], distance, multiplier, orig, shortestOf(k));
    };
    // Ring k of the rings in polygon order, an outline or a hole of the
    // outline placed last: a shrinking outline that shrank away takes its
    // holes with it.
    bool outlineKept = true;
    auto place = [&](size_t k, bool outline) {
        std::vector<Point> out;
        if (resize > 0) {
            if (outline) {
                up(k, true, resize, 1, out);
                keep(std::move(out), true);
            } else if (down(k, false, resize, 1, out)) {
                keep(std::move(out), false);
            }
        } else if (outline) {
            outlineKept = down(k, true, -resize, -1, out);
            if (outlineKept) keep(std::move(out), true);
        } else if (outlineKept) {
            up(k, false, -resize, -1, out);
            keep(std::move(out), false);
        }
    };
    auto handOut = [&] {
        resized.swap(placed);
        ccw.swap(placedCcw);
        if (resizedBoxes) resizedBoxes->swap(placedBoxes);
        return true;
    };

    if (known && count > 0) {
        lying.reserve(count), closing.reserve(count);
        std::vector<uint8_t> outlines;
        outlines.reserve(count);
        // Without the points at its end that repeat its first.
        auto lies = [&](const Ring &ring, bool outline) {
            const Point *p = ring.coords_.data();
            size_t m = ring.size();
            while (m > 1 && p[m - 1] == p[0]) --m;
            lying.emplace_back(p, m);
            closing.push_back(m < ring.size());
            outlines.push_back(outline);
        };
        for (const Polygon &poly : polys) {
            lies(poly.self_, true);
            for (auto hole = poly.begin_holes(); hole != poly.end_holes(); ++hole) lies(*hole, false);
        }
        // Each ring is placed right after its survey, which leaves its
        // points in the cache for the placing.
        if (ringsApartWhereTheyLie(lying, closing, owned, *knownBoxes, turns, shortest,
                                   [&](size_t k) { place(k, outlines[k] != 0); }))
            return handOut();
        lying.clear(), turns.clear(), shortest.clear();
        placed.clear(), placedCcw.clear(), placedBoxes.clear();
        outlineKept = true;
    }
    rings.reserve(count);
    std::vector<size_t> firstRing;  // of each polygon in rings
    // A ring with its box known is copied in the order it is formed in
    // where its first two vertices, seen from the box's centre, turn the
    // other way: so they do on a ring star-shaped about it (nearly every
    // ring of real work), which is then not turned round after the copy.
    // Its repeated points are looked for only where the check below needs
    // it (see there).
    auto add = [&](const Ring &ring, bool outline) {
        RingBox &box = boxes[rings.size()];
        if (!known) return rings.push_back(distinctRing<true>(ring, box));
        bool reversed = false;
        if (ring.size() >= 3) {
            const double cx = double(box.x0) + box.x1, cy = double(box.y0) + box.y1;
            const Point &a = ring.coords_[0], &b = ring.coords_[1];
            const double ax = 2.0 * a.x() - cx, ay = 2.0 * a.y() - cy, bx = 2.0 * b.x() - cx, by = 2.0 * b.y() - cy;
            const double cross = ax * by - ay * bx;
            reversed = outline ? cross < 0 : cross > 0;
        }
        rings.push_back(copiedRing(ring, reversed));
    };
    for (const Polygon &poly : polys) {
        firstRing.push_back(rings.size());
        add(poly.self_, true);
        for (auto hole = poly.begin_holes(); hole != poly.end_holes(); ++hole) add(*hole, false);
    }
    // ringsSeparate, which surveys the rings' turns on the way. A point
    // that repeats the one before it makes an edge without length, about
    // which a ring turns neither way: the survey calls no ring with one
    // plainly simple, and only those it does not are looked at for repeats
    // (and copied again without them, as they would have been from the
    // start).
    struct Copies {
        const Shapes &polys;
        const std::vector<size_t> &firstRing;
        Rings &rings;
        std::vector<RingBox> &boxes;
    } copies{polys, firstRing, rings, boxes};
    const std::function<bool(size_t)> dropRepeatsOf = [c = &copies, known](size_t k) {
        if (!known || !repeatsAny(c->rings[k].data(), c->rings[k].size())) return false;
        // The ring's polygon, and the ring among its outline and holes.
        const size_t p =
            size_t(std::upper_bound(c->firstRing.begin(), c->firstRing.end(), k) - c->firstRing.begin()) - 1;
        auto ring = c->polys[p].begin_holes();
        for (size_t h = c->firstRing[p] + 1; h < k; ++h) ++ring;
        c->rings[k] = distinctRing<false>(k == c->firstRing[p] ? c->polys[p].self_ : *ring, c->boxes[k]);
        return true;
    };
    if (rings.empty() ||
        !findRingTouches(rings, nullptr, false, nullptr, true, &boxes, &turns, nullptr, &dropRepeatsOf, &shortest))
        return false;
    for (size_t p = 0; p < polys.size(); ++p) {
        const size_t end = p + 1 < polys.size() ? firstRing[p + 1] : rings.size();
        for (size_t k = firstRing[p]; k < end; ++k) place(k, k == firstRing[p]);
    }
    return handOut();
}

void insertRings(const Rings &rings, const std::vector<bool> &ccw, PolygonSet &set) {
    using boost::polygon::CLOCKWISE;
    using boost::polygon::COUNTERCLOCKWISE;
    for (size_t k = 0; k < rings.size(); ++k)
        set.insert_vertex_sequence(rings[k].begin(), rings[k].end(), ccw[k] ? COUNTERCLOCKWISE : CLOCKWISE, !ccw[k]);
}

bool resizeSeparateRings(const Shapes &polys, int resize, PolygonSet &out) {
    Rings rings;
    std::vector<bool> ccw;
    if (!resizeSeparateRings(polys, resize, rings, ccw)) return false;
    PolygonSet sum;
    insertRings(rings, ccw, sum);
    out = std::move(sum);
    return true;
}

}  // namespace drvxclip2
