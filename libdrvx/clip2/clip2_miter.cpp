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

using Wide = __int128;

}  // namespace

namespace {

// p, collinear with a and b, lies on the segment a-b (ends included).
bool within(const Point &p, const Point &a, const Point &b) {
    return std::min(a.x(), b.x()) <= p.x() && p.x() <= std::max(a.x(), b.x()) && std::min(a.y(), b.y()) <= p.y() &&
           p.y() <= std::max(a.y(), b.y());
}

}  // namespace

bool segmentsTouch(const Point &a, const Point &b, const Point &c, const Point &d) {
    const int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    if (o1 * o2 < 0 && o3 * o4 < 0) return true;
    return (o1 == 0 && within(c, a, b)) || (o2 == 0 && within(d, a, b)) || (o3 == 0 && within(a, c, d)) ||
           (o4 == 0 && within(b, c, d));
}

namespace {

// Touches beyond this many are not worth listing: their rings are cleaned
// whole.
constexpr size_t kMaxTouches = size_t(1) << 16;

}  // namespace

// p lies in the edge's box and is neither of its ends (see vertexNearEdge).
bool vertexNearEdgeInBox(const Point &p, const Point &a, const Point &b) {
    // The cross product of the edge with the way to a point changes by dx
    // a unit up and by -dy a unit to the right: a square whose four corners
    // all lie on one side of the edge's line, off it, meets no point of the
    // edge. Most vertices near an edge are, and are told so without the
    // library's four segment tests.
    const int64_t dx = int64_t(b.x()) - a.x(), dy = int64_t(b.y()) - a.y();
    const Wide side = Wide(dx) * (int64_t(p.y()) - a.y()) - Wide(dy) * (int64_t(p.x()) - a.x());
    const int64_t up = dx > 0 ? dx : 0, down = dx < 0 ? dx : 0, right = dy < 0 ? -dy : 0, left = dy > 0 ? -dy : 0;
    if (side + down + left > 0 || side + up + right < 0) return false;
    // Where the line runs through the square's inside off its corners (not
    // along an axis), its part in the square lies on the edge: the edge
    // ends at whole points, and off the box's upper and right sides, where
    // one of them lies, the line only leaves the box, away from a square
    // whose corner p lies in the box. The library's test finds that part
    // crossing one of the square's diagonals. The rest is left to it.
    if (dx != 0 && dy != 0 && side != 0 && side + dx != 0 && side - dy != 0 && side + dx - dy != 0) return true;
    using Scan = boost::polygon::scanline_base<int>;
    return Scan::intersects_grid(p, a < b ? Scan::half_edge(a, b) : Scan::half_edge(b, a));
}

namespace {

// Whether the path a -> b -> c runs back along itself at b.
bool turnsBack(const Point &a, const Point &b, const Point &c) {
    const Wide dot = Wide(int64_t(b.x()) - a.x()) * (int64_t(c.x()) - b.x()) +
                     Wide(int64_t(b.y()) - a.y()) * (int64_t(c.y()) - b.y());
    return orient(a, b, c) == 0 && dot < 0;
}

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

bool ringsSeparate(const std::vector<std::vector<Point>> &rings) { return findTouches(rings, nullptr, false); }

namespace {

// Whether p[0] .. p[4], the ends of four edges in a row, all lie at or
// above the height top.
inline bool fourEdgesAtOrAbove(const Point *p, int32_t top) {
#ifdef __SSE2__
    const __m128i t = _mm_set1_epi32(top);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 2));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 3));
    const __m128i below =
        _mm_or_si128(_mm_or_si128(_mm_cmplt_epi32(a, t), _mm_cmplt_epi32(b, t)), _mm_cmplt_epi32(c, t));
    return (_mm_movemask_epi8(below) & 0xf0f0) == 0;  // the y lanes
#else
    return std::min({p[0].y(), p[1].y(), p[2].y(), p[3].y(), p[4].y()}) >= top;
#endif
}

// Whether some edge of the ring touches the edge after next (a pair the
// grid tests as it tests any two edges that are not neighbours). Most
// pairs are told apart by their boxes.
bool crossesEdgeAfterNext(const std::vector<Point> &r) {
    const size_t n = r.size();
    if (n < 4) return false;  // in three the edge after next is the one before
    auto meets = [](const Point &a, const Point &b, const Point &c, const Point &d) {
        if (std::max(a.x(), b.x()) < std::min(c.x(), d.x()) || std::max(c.x(), d.x()) < std::min(a.x(), b.x()) ||
            std::max(a.y(), b.y()) < std::min(c.y(), d.y()) || std::max(c.y(), d.y()) < std::min(a.y(), b.y()))
            return false;
        return segmentsTouch(a, b, c, d);
    };
    const Point *p = r.data();
    for (size_t i = 0; i + 3 < n; ++i)
        if (meets(p[i], p[i + 1], p[i + 2], p[i + 3])) return true;
    // The three pairs that wrap round the ring's end.
    for (size_t i = n - 3; i < n; ++i)
        if (meets(p[i], p[(i + 1) % n], p[(i + 2) % n], p[(i + 3) % n])) return true;
    return false;
}

#ifdef DRVX_CLIP2_QUAD_LANES
// The cells of cellsOfOneRing of the points p[0] .. p[n - 1] (n a multiple
// of four) into cells, four a step in 256-bit integer lanes: the same
// numbers, taken in 32 bits where the grid's offsets (below 2^32 with the
// slack, see there) and the rectangle's cell numbers fit them, modulo 2^32
// along the way. spread: the number of a vertex whose cells are several.
// (x0, y0): the grid's origin, (lastX, lastY) its last cell.
__attribute__((target("avx2"))) void cellsWide(const Point *p, size_t n, uint32_t *cells, int32_t x0, int32_t y0,
                                               int32_t lastX, int32_t lastY, int slack, int shift, uint32_t rw,
                                               uint32_t first, uint32_t spread) {
    const __m256i xy0 = _mm256_setr_epi32(x0, x0, x0, x0, y0, y0, y0, y0);
    const __m256i lastXY = _mm256_setr_epi32(lastX, lastX, lastX, lastX, lastY, lastY, lastY, lastY);
    const __m256i apart = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i slackXY = _mm256_set1_epi32(slack);
    const __m128i count = _mm_cvtsi32_si128(shift), width = _mm_set1_epi32(int(rw));
    const __m128i firstCell = _mm_set1_epi32(int(first)), spreadCell = _mm_set1_epi32(int(spread));
    for (size_t i = 0; i < n; i += 4) {
        const __m256i q = _mm256_sub_epi32(
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + i)), apart), xy0);
        const __m256i c = _mm256_srl_epi32(q, count);
        const __m256i h = _mm256_min_epu32(lastXY, _mm256_srl_epi32(_mm256_add_epi32(q, slackXY), count));
        const __m256i same = _mm256_cmpeq_epi32(c, h);
        const __m128i one = _mm_and_si128(_mm256_castsi256_si128(same), _mm256_extracti128_si256(same, 1));
        const __m128i cell = _mm_sub_epi32(
            _mm_add_epi32(_mm_mullo_epi32(_mm256_extracti128_si256(c, 1), width), _mm256_castsi256_si128(c)),
            firstCell);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(cells + i), _mm_blendv_epi8(spreadCell, cell, one));
    }
}
#endif

// The cells of a grid's rectangle (rw cells across, first: the number of
// its first cell in the grid's rows) that the vertices of rings fall into,
// a vertex's cells being those of its point and of the point moved by the
// grid's slack to the upper right: most vertices have one cell, and an
// edge between two vertices of one cell lies in that cell alone (its box
// reaches no further). kSpread: a vertex whose cells are several.
class VertexCells {
public:
    static constexpr uint32_t kSpread = UINT32_MAX;

    VertexCells(const EdgeGrid &grid, int64_t rx0, int64_t ry0, int64_t rw)
        : gx0_(grid.x0), gy0_(grid.y0), lastX_(grid.gx - 1), lastY_(grid.gy - 1), slack_(grid.slack),
          shift_(grid.shift), rw_(rw), first_(ry0 * rw + rx0) {
#ifdef DRVX_CLIP2_QUAD_LANES
        // In the lanes where every offset moved by the slack stays below 2^32.
        wide_ = wideIntegerLanes() && shift_ < 32 && (uint64_t(lastX_ + 1) << shift_) + uint64_t(slack_) <= UINT32_MAX &&
                (uint64_t(lastY_ + 1) << shift_) + uint64_t(slack_) <= UINT32_MAX;
#endif
    }

    // The ring's vertices' cells into cells (n + 2 of them): the first
    // again at the end, then kSpread, which no cell equals, ending every
    // run.
    void of(const std::vector<Point> &r, std::vector<uint32_t> &cells) const {
        const size_t n = r.size();
        cells.resize(n + 2);
        uint32_t *const c = cells.data();
        size_t done = 0;
#ifdef DRVX_CLIP2_QUAD_LANES
        if (wide_) {
            done = n & ~size_t(3);
            cellsWide(r.data(), done, c, int32_t(gx0_), int32_t(gy0_), int32_t(lastX_), int32_t(lastY_), int(slack_),
                      shift_, uint32_t(rw_), uint32_t(first_), kSpread);
        }
#endif
        for (size_t i = done; i < n; ++i) c[i] = cellOf(r[i]);
        c[n] = n > 0 ? c[0] : kSpread, c[n + 1] = kSpread;
    }

private:
    uint32_t cellOf(const Point &q) const {
        const int64_t x = q.x() - gx0_, y = q.y() - gy0_;  // neither below zero
        // Mostly the slack leaves the vertex's cell whole: told from the
        // bits the slack changes, without the bound.
        if ((((x ^ (x + slack_)) | (y ^ (y + slack_))) >> shift_) == 0)
            return uint32_t((y >> shift_) * rw_ + (x >> shift_) - first_);
        const int64_t cx = x >> shift_, cy = y >> shift_;
        const int64_t hx = std::min(lastX_, (x + slack_) >> shift_), hy = std::min(lastY_, (y + slack_) >> shift_);
        return cx == hx && cy == hy ? uint32_t(cy * rw_ + cx - first_) : kSpread;
    }

    int64_t gx0_, gy0_, lastX_, lastY_, slack_;
    int shift_;
    int64_t rw_, first_;
    bool wide_ = false;
};

// For touchesInGrid where every ring binned (inGrid) is known to touch
// itself: its walk passes a cell that holds one ring's edges alone, and
// only a cell that two rings share could tell more. The edges' cells (of
// the rectangle of rw by rh cells from cell (rx0, ry0)) are counted as the
// grid counts them, for its work budget and to find such a cell: 1 where
// there is none and the budget holds (the grid's walk would pass every
// cell), 0 where the budget fails, -1 where two rings share a cell (the
// grid is needed).
__attribute__((noinline)) int cellsOfOneRing(const std::vector<std::vector<Point>> &rings,
                                             const std::vector<uint8_t> &inGrid, const EdgeGrid &grid, int64_t rx0,
                                             int64_t ry0, int64_t rw, int64_t rh, size_t maxEntries,
                                             uint64_t maxTests) {
    constexpr uint32_t kNobody = UINT32_MAX;
    std::vector<uint32_t> count(size_t(rw * rh), 0), owner(count.size(), kNobody);
    size_t entries = 0;
    // An edge's cells run from the least of its ends' own cells to the
    // greatest of the cells of its ends moved by the slack (shifts and the
    // bound keep the order): see VertexCells.
    constexpr uint32_t kSpread32 = VertexCells::kSpread;
    const int64_t gx0 = grid.x0;
    const int shift = grid.shift;
    uint32_t *const counts = count.data();
    const VertexCells vertexCells(grid, rx0, ry0, rw);
    std::vector<uint32_t> cellsOf;
    for (uint32_t k = 0; k < rings.size(); ++k) {
        if (!inGrid[k]) continue;
        const auto &r = rings[k];
        const size_t n = r.size();
        vertexCells.of(r, cellsOf);
        uint32_t *const cells = cellsOf.data();
        uint32_t from = cells[0], last = kSpread32;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t to = cells[i + 1];
            if (from == to && from != kSpread32) {
                // The run of edges in from's cell alone, counted at once
                // (the budget and the owner told as for its first edge,
                // then the budget for the run).
                if (entries + 1 > maxEntries) return 0;
                if (from != last) {
                    if (owner[from] != kNobody && owner[from] != k) return -1;
                    owner[from] = k, last = from;
                }
                const uint32_t *end = cells + i + 2;
                while (*end == from) ++end;
                const size_t run = size_t(end - (cells + i + 1));
                entries += run;
                if (entries > maxEntries) return 0;
                counts[from] += uint32_t(run);
                i += run - 1;
                continue;
            }
            const uint32_t was = from;
            from = to, last = kSpread32;
            const Point &a = r[i], &b = r[i + 1 == n ? 0 : i + 1];
            if (was != kSpread32 && to != kSpread32) {
                // Ends each in one cell, and those cells side by side (as
                // where a staircase runs along a cell's side): the edge's
                // cells are those two, taken as the loop below takes them.
                // Cells a row apart in number lie one above the other; one
                // apart, side by side where their columns are one apart too
                // (not the ends of two rows, told apart from three columns
                // on).
                const uint32_t lo = std::min(was, to), hi = std::max(was, to);
                bool apart = hi - lo == uint32_t(rw);
                if (!apart && hi - lo == 1 && rw >= 3) {
                    const int64_t ax = (a.x() - gx0) >> shift, bx = (b.x() - gx0) >> shift;
                    apart = ax - bx == 1 || bx - ax == 1;
                }
                if (apart) {
                    entries += 2;
                    if (entries > maxEntries) return 0;
                    ++counts[lo];
                    if (owner[lo] != kNobody && owner[lo] != k) return -1;
                    owner[lo] = k;
                    ++counts[hi];
                    if (owner[hi] != kNobody && owner[hi] != k) return -1;
                    owner[hi] = k;
                    continue;
                }
            }
            int64_t cx0, cx1, cy0, cy1;
            grid.cellsOf(a, b, cx0, cx1, cy0, cy1);
            entries += size_t((cx1 - cx0 + 1) * (cy1 - cy0 + 1));
            if (entries > maxEntries) return 0;
            for (int64_t cy = cy0 - ry0; cy <= cy1 - ry0; ++cy)
                for (int64_t cx = cx0 - rx0; cx <= cx1 - rx0; ++cx) {
                    const size_t c = size_t(cy * rw + cx);
                    ++counts[c];
                    if (owner[c] != kNobody && owner[c] != k) return -1;
                    owner[c] = k;
                }
        }
    }
    uint64_t tests = 0;
    for (const uint32_t n : count) tests += uint64_t(n) * n / 2;
    return tests <= maxTests ? 1 : 0;
}

// The rings' edges binned into the grid and the pairs that share a cell
// tested (findTouches). inGrid: the rings whose edges go in; the others'
// edges share no cell with theirs, so every cell of the binned rings holds
// what it holds with all rings, in the same order, and is walked as then.
// maxEntries and maxTests: the work budget. rowLo, rowHi: only the cells
// of those rows of the grid are kept, each holding what it holds in the
// whole grid, and walked as there. marks: where byRing's marks start from
// (none where not given).
bool touchesInGrid(const std::vector<std::vector<Point>> &rings, const std::vector<RingBox> &boxes,
                   const EdgeGrid &grid, const std::vector<uint8_t> &inGrid, size_t maxEntries, uint64_t maxTests,
                   std::vector<std::pair<RingEdge, RingEdge>> *touches, bool nearToo, RingTouches *byRing,
                   const std::vector<uint8_t> *marks = nullptr, int64_t rowLo = INT64_MIN,
                   int64_t rowHi = INT64_MAX) {
    const int slack = grid.slack;
    auto in = [&](size_t k) { return inGrid[k] != 0; };
    // Only the cells of the binned rings' boxes are kept: a rectangle of
    // the grid, walked in the grid's order (row by row).
    int64_t rx0 = INT64_MAX, rx1 = INT64_MIN, ry0 = INT64_MAX, ry1 = INT64_MIN;
    for (size_t k = 0; k < rings.size(); ++k) {
        if (!in(k)) continue;
        int64_t cx0, cx1, cy0, cy1;
        grid.cellsOf(boxes[k].x0, boxes[k].y0, boxes[k].x1, boxes[k].y1, cx0, cx1, cy0, cy1);
        rx0 = std::min(rx0, cx0), rx1 = std::max(rx1, cx1), ry0 = std::min(ry0, cy0), ry1 = std::max(ry1, cy1);
    }
    if (byRing) {
        if (marks)
            byRing->self = *marks;
        else
            byRing->self.assign(rings.size(), 0);
    }
    const bool windowed = rowLo > ry0 || rowHi < ry1;
    ry0 = std::max(ry0, rowLo), ry1 = std::min(ry1, rowHi);
    if (rx0 > rx1 || ry0 > ry1) return true;  // nothing binned
    const int64_t rw = rx1 - rx0 + 1;
    auto cellsOf = [&](const Point &a, const Point &b, int64_t &cx0, int64_t &cx1, int64_t &cy0, int64_t &cy1) {
        grid.cellsOf(a, b, cx0, cx1, cy0, cy1);
        cx0 -= rx0, cx1 -= rx0, cy0 -= ry0, cy1 -= ry0;
        if (windowed) cy0 = std::max<int64_t>(cy0, 0), cy1 = std::min(cy1, ry1 - ry0);
    };
    // Whether the edge a-b misses the rows kept (its rows as cellsOf tells
    // them; the bound to the grid's rows does not matter, they hold ry0).
    auto outside = [&](const Point &a, const Point &b) {
        const int64_t ly = std::min(a.y(), b.y()), hy = std::max(a.y(), b.y());
        return ((hy + slack - grid.y0) >> grid.shift) < ry0 || ((ly - grid.y0) >> grid.shift) > ry1;
    };
    const int64_t gx = rw;  // cells across the rectangle
    // Where every ring binned is known to touch itself already (marks),
    // the walk below passes each cell that holds one ring's edges alone.
    if (byRing && marks && !windowed) {
        bool allMarked = true;
        for (size_t k = 0; k < rings.size() && allMarked; ++k)
            allMarked = !inGrid[k] || ((*marks)[k] & RingTouches::TOUCHES) != 0;
        const int alone =
            allMarked ? cellsOfOneRing(rings, inGrid, grid, rx0, ry0, rw, ry1 - ry0 + 1, maxEntries, maxTests) : -1;
        if (alone >= 0) return alone != 0;  // byRing->self holds the marks
    }
    // Counting pass, then filling pass (one array instead of a list per
    // cell): each cell's count goes to start[c], the running sums then tell
    // where it ends, and the edges, filled in backwards from the ends, leave
    // start[c] where it begins, in the order of the edges. Cell c is
    // binned[start[c]] up to binned[start[c + 1]].
    std::vector<uint32_t> start(size_t(rw * (ry1 - ry0 + 1)) + 1, 0);
    size_t entries = 0;
    // Most edges fall into one cell: the counting pass keeps it for the
    // filling pass (kSeveral: find the cells again), edge by edge in the
    // order of the rings.
    constexpr uint32_t kSeveral = UINT32_MAX;
    size_t binnedEdges = 0;
    for (size_t k = 0; k < rings.size(); ++k) binnedEdges += in(k) ? rings[k].size() : 0;
    // Where only some rows are kept, the few edges in them are listed
    // instead, each with its cell, so that the filling pass goes over them
    // alone.
    struct Kept {
        RingEdge e;
        uint32_t cell;
    };
    std::vector<Kept> kept;
    std::vector<uint32_t> cellOf(windowed ? 0 : binnedEdges);
    size_t at = 0;
    // An edge reaches the kept rows only where an end lies below top (the
    // foot of the row above them): runs of four edges whose five ends all
    // lie at or above it are passed over at once (a window of a ring's
    // lowest row holds few of its edges).
    const int64_t top = grid.y0 + ((ry1 + 1) << grid.shift);
    const bool skipAbove = windowed && top <= INT32_MAX;
    // With every row kept, the edges between two vertices of one cell (see
    // VertexCells) are told so from their ends' cells, each vertex's
    // found once, four at a time: most edges of a ring of short ones.
    const VertexCells vertexCells(grid, rx0, ry0, rw);
    std::vector<uint32_t> ends;
    for (size_t k = 0; k < rings.size(); ++k) {
        if (!in(k)) continue;
        const auto &r = rings[k];
        if (!windowed) vertexCells.of(r, ends);
        for (size_t i = 0; i < r.size(); ++i, ++at) {
            if (!windowed && ends[i] == ends[i + 1] && ends[i] != VertexCells::kSpread) {
                if (++entries > maxEntries) return false;
                ++start[ends[i]];
                cellOf[at] = ends[i];
                continue;
            }
            if (skipAbove && (i & 3) == 0 && i + 5 <= r.size() && fourEdgesAtOrAbove(r.data() + i, int32_t(top))) {
                i += 3, at += 3;
                continue;
            }
            const Point &a = r[i], &b = r[i + 1 == r.size() ? 0 : i + 1];
            if (windowed && outside(a, b)) continue;
            uint32_t &one = windowed ? (kept.push_back({{uint32_t(k), uint32_t(i)}, 0}), kept.back().cell) : cellOf[at];
            int64_t cx0, cx1, cy0, cy1;
            cellsOf(a, b, cx0, cx1, cy0, cy1);
            if (cx0 == cx1 && cy0 == cy1) {
                if (++entries > maxEntries) return false;
                const uint32_t c = uint32_t(cy0 * gx + cx0);
                ++start[c];
                one = c;
                continue;
            }
            one = kSeveral;
            entries += size_t((cx1 - cx0 + 1) * (cy1 - cy0 + 1));
            if (entries > maxEntries) return false;
            for (int64_t cy = cy0; cy <= cy1; ++cy)
                for (int64_t cx = cx0; cx <= cx1; ++cx) ++start[size_t(cy * gx + cx)];
        }
    }
    for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    // Each entry carries its edge's ends: the pairs of a cell are told
    // apart by their boxes without going back to the rings (two dependent
    // loads per edge, which were most of the time of the tests).
    struct Binned {
        RingEdge e;
        Point a, b;
    };
    std::unique_ptr<Binned[]> binned(new Binned[entries]);
    std::vector<uint32_t> sizes(rings.size());
    for (size_t k = 0; k < rings.size(); ++k) sizes[k] = uint32_t(rings[k].size());
    auto place = [&](uint32_t k, uint32_t i, uint32_t one) {
        const auto &r = rings[k];
        const Point &a = r[i], &b = r[i + 1 == r.size() ? 0 : i + 1];
        if (one != kSeveral) {
            binned[--start[one]] = {{k, i}, a, b};
            return;
        }
        int64_t cx0, cx1, cy0, cy1;
        cellsOf(a, b, cx0, cx1, cy0, cy1);
        for (int64_t cy = cy0; cy <= cy1; ++cy)
            for (int64_t cx = cx0; cx <= cx1; ++cx) binned[--start[size_t(cy * gx + cx)]] = {{k, i}, a, b};
    };
    if (windowed) {
        for (size_t j = kept.size(); j-- > 0;) place(kept[j].e.ring, kept[j].e.index, kept[j].cell);
    } else {
        for (uint32_t k = uint32_t(rings.size()); k-- > 0;) {
            if (!in(k)) continue;
            for (uint32_t i = uint32_t(rings[k].size()); i-- > 0;) place(k, i, cellOf[--at]);
        }
    }

    // Keeps a touch (near: the edges only come within a unit); false when
    // the check ends with it.
    // Where a swept cell's touches wait to be put in the order of the
    // plain walk (null: put at once).
    struct Found {
        uint32_t s, t;
        bool near;
    };
    std::vector<Found> *held = nullptr;
    uint32_t heldS = 0, heldT = 0;
    auto touch = [&](const RingEdge &p, const RingEdge &q, bool near) {
        if (held) {
            held->push_back({heldS, heldT, near});
            return true;
        }
        if (byRing && p.ring == q.ring) {
            byRing->self[p.ring] |= near ? RingTouches::NEAR : RingTouches::TOUCHES;
            return true;
        }
        if (byRing && near) {
            byRing->nearOthers = true;
            return true;
        }
        if (!touches || touches->size() >= kMaxTouches) return false;
        touches->push_back({p, q});
        return true;
    };
    // Tests one pair of edges; false when the check ends with it.
    auto testPair = [&](const Binned &bp, const Binned &bq) {
        const RingEdge &p = bp.e, &q = bq.e;
        if (byRing && p.ring == q.ring && (byRing->self[p.ring] & RingTouches::TOUCHES)) return true;
        const Point &a = bp.a, &a2 = bp.b;
        const Point &c2 = bq.a, &d = bq.b;
        // Edges whose boxes lie apart cannot meet.
        if (int64_t(std::max(a.x(), a2.x())) + slack < std::min(c2.x(), d.x()) ||
            int64_t(std::max(c2.x(), d.x())) + slack < std::min(a.x(), a2.x()) ||
            int64_t(std::max(a.y(), a2.y())) + slack < std::min(c2.y(), d.y()) ||
            int64_t(std::max(c2.y(), d.y())) + slack < std::min(a.y(), a2.y()))
            return true;
        if (p.ring == q.ring) {
            if (p.index == q.index) return true;
            const uint32_t np = sizes[p.ring];
            const uint32_t pn = p.index + 1 == np ? 0 : p.index + 1, qn = q.index + 1 == np ? 0 : q.index + 1;
            // Neighbours share a vertex: only a turn back along the
            // same line makes them overlap.
            const bool qNext = pn == q.index, pNext = qn == p.index;
            if (qNext || pNext) {
                const bool met = (qNext && turnsBack(a, a2, d)) || (pNext && turnsBack(c2, d, a2));
                const bool near = !met && nearToo &&
                                  ((qNext && (vertexNearEdge(a, a2, d) || vertexNearEdge(d, a, a2))) ||
                                   (pNext && (vertexNearEdge(c2, a, a2) || vertexNearEdge(a2, c2, d))));
                return !(met || near) || touch(p, q, near);
            }
        }
        if (segmentsTouch(a, a2, c2, d)) return touch(p, q, false);
        if (nearToo && (vertexNearEdge(a, c2, d) || vertexNearEdge(a2, c2, d) || vertexNearEdge(c2, a, a2) || vertexNearEdge(d, a, a2)))
            return touch(p, q, true);
        return true;
    };
    // In a crowded cell (the fine staircase of a small ring) the edges are
    // swept in order of their low ends along the axis they spread over most
    // (a stretch of ring running up the cell has all its x ranges in
    // common), so that only pairs whose ranges overlap are looked at. That
    // changes the order in which pairs are found, so only where no list of
    // them is kept.
    struct Swept {
        int64_t lo, hi;    // along the axis swept
        int64_t olo, ohi;  // across it
        uint32_t entry;
    };
    std::vector<Swept> swept;
    std::vector<Found> found;
    constexpr uint32_t kSweepFrom = 24;
    // Where the touches are listed (and nothing hangs on the order of the
    // tests), a swept cell's touches are sorted into the plain walk's order:
    // the list comes out the same, at a few tests per edge instead of one
    // per pair of the cell's edges.
    constexpr uint32_t kSweepListedFrom = 8;
    const bool sweepListed = touches && !byRing;
    uint64_t tests = 0;
    // Whether the swept pair i, j (j later) may meet across the axis too.
    auto across = [&](const Swept &i, const Swept &j) { return j.olo <= i.ohi + slack && i.olo <= j.ohi + slack; };
    for (size_t c = 0; c + 1 < start.size(); ++c) {
        const uint32_t b = start[c], e = start[c + 1];
        tests += uint64_t(e - b) * (e - b) / 2;
        if (tests > maxTests) return false;
        // A cell's entries go by ring: where the first and the last are of
        // one ring, all are. Once that ring is known to touch itself its
        // pairs tell nothing more (testPair passes them), and a looping
        // ring does so in nearly every cell of its fine staircase.
        if (byRing && e - b >= 2 && binned[b].e.ring == binned[e - 1].e.ring &&
            (byRing->self[binned[b].e.ring] & RingTouches::TOUCHES))
            continue;
        if ((!touches && e - b >= kSweepFrom) || (sweepListed && e - b >= kSweepListedFrom)) {
            int64_t x0 = INT64_MAX, x1 = INT64_MIN, y0 = INT64_MAX, y1 = INT64_MIN;
            for (uint32_t s = b; s < e; ++s) {
                const Binned &en = binned[s];
                const int64_t ex = std::min(en.a.x(), en.b.x()), ey = std::min(en.a.y(), en.b.y());
                x0 = std::min(x0, ex), x1 = std::max(x1, ex), y0 = std::min(y0, ey), y1 = std::max(y1, ey);
            }
            const bool alongX = x1 - x0 >= y1 - y0;
            swept.clear();
            for (uint32_t s = b; s < e; ++s) {
                const Binned &en = binned[s];
                const int64_t ex0 = std::min(en.a.x(), en.b.x()), ex1 = std::max(en.a.x(), en.b.x());
                const int64_t ey0 = std::min(en.a.y(), en.b.y()), ey1 = std::max(en.a.y(), en.b.y());
                swept.push_back(alongX ? Swept{ex0, ex1, ey0, ey1, s} : Swept{ey0, ey1, ex0, ex1, s});
            }
            std::sort(swept.begin(), swept.end(), [](const Swept &l, const Swept &r) { return l.lo < r.lo; });
            if (!touches) {
                for (size_t i = 0; i < swept.size(); ++i)
                    for (size_t j = i + 1; j < swept.size() && swept[j].lo <= swept[i].hi + slack; ++j)
                        if (across(swept[i], swept[j]) && !testPair(binned[swept[i].entry], binned[swept[j].entry]))
                            return false;
                continue;
            }
            found.clear();
            held = &found;
            for (size_t i = 0; i < swept.size(); ++i)
                for (size_t j = i + 1; j < swept.size() && swept[j].lo <= swept[i].hi + slack; ++j) {
                    if (!across(swept[i], swept[j])) continue;
                    heldS = std::min(swept[i].entry, swept[j].entry);
                    heldT = std::max(swept[i].entry, swept[j].entry);
                    testPair(binned[heldS], binned[heldT]);
                }
            held = nullptr;
            std::sort(found.begin(), found.end(),
                      [](const Found &l, const Found &r) { return l.s != r.s ? l.s < r.s : l.t < r.t; });
            for (const Found &f : found)
                if (!touch(binned[f.s].e, binned[f.t].e, f.near)) return false;
            continue;
        }
        for (uint32_t s = b; s < e; ++s) {
            // Most pairs of a cell lie apart: their boxes tell it here,
            // before the call.
            const Binned &bs = binned[s];
            const int64_t sx0 = std::min(bs.a.x(), bs.b.x()) - slack, sx1 = std::max(bs.a.x(), bs.b.x()) + slack;
            const int64_t sy0 = std::min(bs.a.y(), bs.b.y()) - slack, sy1 = std::max(bs.a.y(), bs.b.y()) + slack;
            for (uint32_t t = s + 1; t < e; ++t) {
                const Binned &bt = binned[t];
                if (std::max(bt.a.x(), bt.b.x()) < sx0 || std::min(bt.a.x(), bt.b.x()) > sx1 ||
                    std::max(bt.a.y(), bt.b.y()) < sy0 || std::min(bt.a.y(), bt.b.y()) > sy1)
                    continue;
                if (!testPair(bs, bt)) return false;
            }
        }
    }
    return true;
}

// The grid of the touch check over the box from (x0, y0) to (x1, y1) for
// that many edges: about two cells per edge.
EdgeGrid gridFor(int64_t x0, int64_t y0, int64_t x1, int64_t y1, size_t edges, bool nearToo) {
    const double w = double(x1 - x0) + 1, h = double(y1 - y0) + 1;
    // Cells a power of two wide, so that binning shifts instead of dividing.
    const double wanted = std::ceil(std::sqrt(w * h / (2.0 * double(edges))));
    EdgeGrid grid;
    grid.x0 = x0, grid.y0 = y0, grid.slack = nearToo ? 1 : 0;
    int shift = 0;
    while (shift < 40 && double(int64_t(1) << shift) < wanted) ++shift;
    int64_t gx = ((x1 - x0) >> shift) + 1, gy = ((y1 - y0) >> shift) + 1;
    while (double(gx) * double(gy) > 4.0 * double(edges) + 1024) {
        ++shift;
        gx = ((x1 - x0) >> shift) + 1, gy = ((y1 - y0) >> shift) + 1;
    }
    grid.shift = shift, grid.gx = gx, grid.gy = gy;
    return grid;
}

// findTouches, with the rings proven plainly simple and alone in their
// cells first left out of the grid where prove is set. knownBoxes: the
// rings' boxes when the caller has them. turns (with prove): set per ring
// to the way it turns where its survey tells it (RingSurvey::turn), else
// 0; left empty when the check ends before the surveys. boxesOut: set to
// the boxes when the check returns true. mend (with prove): given each
// ring the survey cannot call plainly simple; true where it changed the
// ring (keeping its box), which is then surveyed again. shortest (with
// prove): set per ring to a length no edge of it is shorter than, where
// its survey tells one, else 0.
bool findRingTouches(const std::vector<std::vector<Point>> &rings, std::vector<std::pair<RingEdge, RingEdge>> *touches,
                     bool nearToo, RingTouches *byRing, bool prove, const std::vector<RingBox> *knownBoxes = nullptr,
                     std::vector<int> *turns = nullptr, std::vector<RingBox> *boxesOut = nullptr,
                     const std::function<bool(size_t)> *mend = nullptr, std::vector<double> *shortest = nullptr) {
    // Edges are binned into a grid of about two cells per edge and the edges
    // sharing a cell are tested pairwise; crowded data (long edges over many
    // cells, many edges in one cell) is given up on by a work budget.
    size_t edges = 0;
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    std::vector<RingBox> ownBoxes(knownBoxes ? 0 : rings.size());
    const std::vector<RingBox> &boxes = knownBoxes ? *knownBoxes : ownBoxes;
    for (size_t k = 0; k < rings.size(); ++k) {
        if (rings[k].size() < 3) return false;
        edges += rings[k].size();
        if (!knownBoxes) ownBoxes[k] = ringBox(rings[k]);
        const RingBox &b = boxes[k];
        x0 = std::min<int64_t>(x0, b.x0), x1 = std::max<int64_t>(x1, b.x1);
        y0 = std::min<int64_t>(y0, b.y0), y1 = std::max<int64_t>(y1, b.y1);
    }
    // The surveys come first, so that the grid is laid out for the rings as
    // mend leaves them.
    std::vector<uint8_t> binned(rings.size(), 1);
    std::vector<uint8_t> apart;  // rings that share no cell with another
    std::vector<RingSurvey> surveys(prove ? rings.size() : 0);
    bool any = false;
    if (prove) {
        // Distances from one centre tell apart rings about it (a plate and
        // its round holes, the rings resized from them).
        const double cx = (double(x0) + double(x1)) / 2, cy = (double(y0) + double(y1)) / 2;
        for (size_t k = 0; k < rings.size(); ++k) {
            surveys[k] = surveyRing(rings[k], boxes[k], nearToo, cx, cy);
            if (!surveys[k].simple && mend) {
                const size_t was = rings[k].size();
                if ((*mend)(k)) {
                    if (rings[k].size() < 3) return false;
                    edges -= was - rings[k].size();
                    surveys[k] = surveyRing(rings[k], boxes[k], nearToo, cx, cy);
                }
            }
            any |= surveys[k].simple;
        }
    }
    if (edges == 0 || edges > (size_t(1) << 26)) return false;  // cell offsets stay in 32 bits
    const EdgeGrid grid = gridFor(x0, y0, x1, y1, edges, nearToo);
    const size_t maxEntries = 16 * edges + 4096;
    const uint64_t maxTests = 64 * uint64_t(edges) + 1000000;

    if (prove) {
        if (turns) {
            turns->resize(rings.size());
            for (size_t k = 0; k < rings.size(); ++k) (*turns)[k] = surveys[k].turn;
        }
        if (shortest) {
            shortest->resize(rings.size());
            for (size_t k = 0; k < rings.size(); ++k) (*shortest)[k] = surveys[k].shortest;
        }
        if (any) {
            const std::vector<uint8_t> alone = ringsAlone(&rings, boxes, surveys, grid, byRing ? &apart : nullptr);
            for (size_t k = 0; k < rings.size(); ++k) binned[k] = !alone[k];
        }
    }
    // A ring without an area ends the check (a plainly simple one has one;
    // the survey tells most others).
    for (size_t k = 0; k < rings.size(); ++k)
        if (binned[k] && (prove && surveys[k].areaKnown ? surveys[k].areaTurn : ringTurn(rings[k])) == 0) return false;
    std::vector<RingSurvey>().swap(surveys);  // given back before the grid takes its arrays
    // Marking rings, a ring that touches itself is marked so whatever else
    // its cells hold, and its own pairs tell nothing more. The loops a
    // resize leaves where it turns short edges over mostly cross the edge
    // after next near their start, so that a walk along the ring finds the
    // first of them within a few edges: such a ring needs no cell of its
    // own walked (when no other shares them) or only the pairs with other
    // rings tested.
    std::vector<uint8_t> premarked;
    if (byRing && prove) {
        for (uint32_t k = 0; k < rings.size(); ++k) {
            if (!binned[k] || !crossesEdgeAfterNext(rings[k])) continue;
            if (premarked.empty()) premarked.assign(rings.size(), 0);
            premarked[k] = RingTouches::TOUCHES;
            if (!apart.empty() && apart[k]) binned[k] = 0;
        }
    }
    // Marking rings, a ring no other shares a cell with is marked by its own
    // cells alone, and once it is known to touch itself the rest of them
    // tell nothing more. A ring that loops mostly does so in its lowest row
    // of cells, which the walk reaches first: that row is walked alone,
    // binning only the edges in it, and where the ring touches itself there
    // it is marked so; the others go into the grid with the rest.
    std::vector<std::pair<uint32_t, uint8_t>> marked;
    if (byRing && !apart.empty()) {
        std::vector<uint8_t> one(rings.size(), 0);
        RingTouches own;
        for (uint32_t k = 0; k < rings.size(); ++k) {
            if (!binned[k] || !apart[k]) continue;
            int64_t cx0, cx1, cy0, cy1;
            grid.cellsOf(boxes[k].x0, boxes[k].y0, boxes[k].x1, boxes[k].y1, cx0, cx1, cy0, cy1);
            one[k] = 1;
            if (touchesInGrid(rings, boxes, grid, one, maxEntries, maxTests, touches, nearToo, &own, nullptr, cy0, cy0) &&
                (own.self[k] & RingTouches::TOUCHES)) {
                marked.push_back({k, own.self[k]});
                binned[k] = 0;
            }
            one[k] = 0;
        }
    }
    if (!touchesInGrid(rings, boxes, grid, binned, maxEntries, maxTests, touches, nearToo, byRing,
                       premarked.empty() ? nullptr : &premarked))
        return false;
    if (boxesOut) *boxesOut = knownBoxes ? *knownBoxes : std::move(ownBoxes);
    if (!byRing) return true;
    for (const auto &m : marked) byRing->self[m.first] = m.second;
    // Whether a ring that touches itself also comes near itself depends on
    // the order its pairs are met in: it is not told.
    for (uint8_t &f : byRing->self)
        if (f & RingTouches::TOUCHES) f = RingTouches::TOUCHES;
    return true;
}

}  // namespace

bool findTouches(const std::vector<std::vector<Point>> &rings, std::vector<std::pair<RingEdge, RingEdge>> *touches,
                 bool nearToo, RingTouches *byRing, std::vector<RingBox> *boxes,
                 const std::vector<RingBox> *knownBoxes) {
    if (knownBoxes && knownBoxes->size() != rings.size()) knownBoxes = nullptr;
    return findRingTouches(rings, touches, nearToo, byRing, true, knownBoxes, nullptr, boxes);
}

bool findTouchesInGrid(const std::vector<std::vector<Point>> &rings,
                       std::vector<std::pair<RingEdge, RingEdge>> *touches, bool nearToo, RingTouches *byRing) {
    return findRingTouches(rings, touches, nearToo, byRing, false);
}

bool edgesTouch(const std::vector<std::vector<Point>> &rings, const RingEdge &p, const RingEdge &q) {
    const auto &rp = rings[p.ring], &rq = rings[q.ring];
    const uint32_t pn = p.index + 1 == rp.size() ? 0 : p.index + 1, qn = q.index + 1 == rq.size() ? 0 : q.index + 1;
    const Point &a = rp[p.index], &a2 = rp[pn], &c2 = rq[q.index], &d = rq[qn];
    if (p.ring == q.ring) {
        if (p.index == q.index) return false;
        const bool qNext = pn == q.index, pNext = qn == p.index;
        if (qNext || pNext) return (qNext && turnsBack(a, a2, d)) || (pNext && turnsBack(c2, d, a2));
    }
    return segmentsTouch(a, a2, c2, d);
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
