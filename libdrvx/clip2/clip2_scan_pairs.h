// The tests of the band scans that stand in for the library's: whether two
// edges meet, whether an edge passes through a point's unit square, and
// the crossing point of two edges, with the box of an edge and the keys
// of points that the scans walk. Shared by the band scan (clip2_scan.cpp)
// and the whole scans (clip2_scan_given.cpp, clip2_scan_own.cpp,
// clip2_scan_whole.cpp), and kept in line: the scans call them in their
// innermost loops.
#ifndef DRVX_CLIP2_SCAN_PAIRS_H
#define DRVX_CLIP2_SCAN_PAIRS_H

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "clip2_scan.h"

namespace drvxclip2 {
namespace scandetail {

using Scan = boost::polygon::scanline_base<int>;

// The sign of the turn p -> q -> r, exact: in 64 bits where every
// coordinate difference of the points concerned is below 2^31 (each
// product is then below 2^62), in 128 bits otherwise.
template <typename T>
int turn(const Point &p, const Point &q, const Point &r) {
    const T v = (T(q.x()) - p.x()) * (T(r.y()) - p.y()) - (T(q.y()) - p.y()) * (T(r.x()) - p.x());
    return (v > 0) - (v < 0);
}

// Whether p and q are the same point, as one comparison of their 64 bits.
inline bool same(const Point &p, const Point &q) {
    static_assert(sizeof(Point) == 8, "a point is two 32-bit coordinates");
    uint64_t u, v;
    std::memcpy(&u, &p, 8);
    std::memcpy(&v, &q, 8);
    return u == v;
}

// Whether p lies strictly between a and b in the order of x, then y.
inline bool between(const Point &p, const Point &a, const Point &b) {
    return a < b ? (a < p && p < b) : (b < p && p < a);
}

// The library's test of two edges whose boxes overlap with an area (so
// neither is vertical nor horizontal). Its side of a point against an edge
// a -> b is the turn a -> b -> point, times -1 where b comes before a:
// zero where the point is an end of the edge or on its line, and, for
// either edge, the same factor for both points tested against it, so that
// the library's comparisons of two sides are comparisons of turns.
//
// Most pairs tested have both ends of one edge strictly on one side of the
// other's line: they share no end (a shared end turns by zero), and miss.
// Of the rest, most have a and b strictly on two sides of the line of
// c - d (crossesLineApart); the others, a or b on that line, need the steps
// of slantedMeetNear, given the turns s1 and s2 of a and b against c -> d.
// The last steps of the pair test: c or d on a - b, or c and d on two
// sides of its line.
template <typename T>
inline bool crossesLine(const Point &a, const Point &b, const Point &c, const Point &d) {
    // The turns a -> b -> c and a -> b -> d, from one step of a -> b.
    const T dx = T(b.x()) - a.x(), dy = T(b.y()) - a.y();
    const T v3 = dx * (T(c.y()) - a.y()) - dy * (T(c.x()) - a.x());
    if (v3 == 0 && between(c, a, b)) return true;
    const T v4 = dx * (T(d.y()) - a.y()) - dy * (T(d.x()) - a.x());
    if (v4 == 0 && between(d, a, b)) return true;
    return (v3 > 0) != (v4 > 0) || (v3 < 0) != (v4 < 0);
}

// The same where a and b lie strictly on two sides of the line of c - d
// (so neither is an end of it): in line, where the pair loops call the
// crossing's steps out of line instead.
template <typename T>
inline __attribute__((always_inline)) bool crossesLineApart(const Point &a, const Point &b, const Point &c,
                                                            const Point &d) {
    return crossesLine<T>(a, b, c, d);
}

template <typename T>
__attribute__((noinline)) bool slantedMeetNear(const Point &a, const Point &b, const Point &c, const Point &d, int s1,
                                               int s2) {
    // (a or b lies on the line of c - d.)
    if (same(a, c)) return !same(b, d) && turn<T>(a, b, d) == 0;
    if (same(a, d)) return !same(b, c) && turn<T>(a, b, c) == 0;
    if (same(b, c)) return !same(a, d) && turn<T>(b, a, d) == 0;
    if (same(b, d)) return !same(a, c) && turn<T>(b, a, c) == 0;
    if (s1 == 0 && between(a, c, d)) return true;
    if (s2 == 0 && between(b, c, d)) return true;
    return crossesLine<T>(a, b, c, d);
}

template <typename T>
inline bool slantedMeet(const Point &a, const Point &b, const Point &c, const Point &d) {
    // The turns c -> d -> a and c -> d -> b, from one step of c -> d.
    const T dx = T(d.x()) - c.x(), dy = T(d.y()) - c.y();
    const T v1 = dx * (T(a.y()) - c.y()) - dy * (T(a.x()) - c.x());
    const T v2 = dx * (T(b.y()) - c.y()) - dy * (T(b.x()) - c.x());
    if ((v1 > 0 && v2 > 0) || (v1 < 0 && v2 < 0)) return false;
    if (v1 != 0 && v2 != 0) return crossesLineApart<T>(a, b, c, d);
    return slantedMeetNear<T>(a, b, c, d, (v1 > 0) - (v1 < 0), (v2 > 0) - (v2 < 0));
}

// The library's unit-square test of a slanted edge a -> b and a square whose
// lowest corner p lies in the edge's box and is not an end of it. Its
// steps: p on the edge; else the square's diagonal p - p11 meets the edge
// (by the pair test) and p11 is off its line; else the other diagonal
// p01 - p10 meets it and neither corner is on its line. A diagonal shares
// the edge's box with an area only where p lies below the box's highest x
// and y, and then meets the edge where its ends lie on two sides of the
// edge and the edge's ends on two sides of its line or one on that line
// beside the square (no whole point lies strictly inside a diagonal). The
// turn a -> b -> q changes with q by b - a crossed with the step from p.
// (slantedThroughSquareAt: with the edge's steps and p's turn, at, given.)
template <typename T>
inline __attribute__((always_inline)) bool slantedThroughSquareAt(const Point &p, const Point &a, const Point &b,
                                                                  int x1, int y1, T dx, T dy, T at) {
    if (at == 0) return true;
    if (p.x() == x1 || p.y() == y1) return false;
    // Whether the ends of the edge turn differently about the line of a
    // diagonal, the ends' values along it u and v, the diagonal's t (the
    // turns' signs those of u - t and v - t): where u and v differ and t
    // lies between them, ends included.
    auto apart = [](int64_t u, int64_t v, int64_t t) { return u != v && std::min(u, v) <= t && t <= std::max(u, v); };
    // The corners of a diagonal on two sides of the edge's line: turns of
    // opposite signs, neither zero (p's is not).
    const T at11 = at + dx - dy;
    if ((at > 0 ? at11 < 0 : at11 > 0) && apart(int64_t(a.y()) - a.x(), int64_t(b.y()) - b.x(), int64_t(p.y()) - p.x()))
        return true;
    const T at01 = at + dx, at10 = at - dy;
    return at01 != 0 && at10 != 0 && (at01 > 0) != (at10 > 0) &&
           apart(int64_t(a.y()) + a.x(), int64_t(b.y()) + b.x(), int64_t(p.y()) + p.x() + 1);
}

template <typename T>
inline __attribute__((always_inline)) bool slantedThroughSquare(const Point &p, const Point &a, const Point &b, int x1,
                                                                int y1) {
    const T dx = T(b.x()) - a.x(), dy = T(b.y()) - a.y();
    const T at = dx * (T(p.y()) - a.y()) - dy * (T(p.x()) - a.x());
    return slantedThroughSquareAt<T>(p, a, b, x1, y1, dx, dy, at);
}

constexpr int64_t kNarrow = int64_t(1) << 31;

// The box of an edge.
struct Box {
    int x0, x1, y0, y1;
};

inline Box boxOf(const HalfEdge &e) {
    return {std::min(e.first.x(), e.second.x()), std::max(e.first.x(), e.second.x()),
            std::min(e.first.y(), e.second.y()), std::max(e.first.y(), e.second.y())};
}

// Whether a box spans less than 2^31 - 1 units each way: turns of points
// within one unit of it then fit in 64 bits.
inline bool narrowBox(const Box &b) {
    return int64_t(b.x1) - b.x0 + 1 < kNarrow && int64_t(b.y1) - b.y0 + 1 < kNarrow;
}

// The pair test, the boxes of the two edges given (and known to lie in a
// narrow box where narrow is true).
inline __attribute__((always_inline)) bool meets(const HalfEdge &e1, const Box &p, const HalfEdge &e2, const Box &q,
                                                 bool narrow = false) {
    const Point &a = e1.first, &b = e1.second, &c = e2.first, &d = e2.second;
    if (p.x0 < q.x1 && p.x1 > q.x0 && p.y0 < q.y1 && p.y1 > q.y0) {
        narrow = narrow || (int64_t(std::max(p.x1, q.x1)) - std::min(p.x0, q.x0) < kNarrow &&
                            int64_t(std::max(p.y1, q.y1)) - std::min(p.y0, q.y0) < kNarrow);
        return narrow ? slantedMeet<int64_t>(a, b, c, d) : slantedMeet<__int128>(a, b, c, d);
    }
    // Otherwise only edges along one vertical or horizontal line, overlapping
    // over a length and not the same, meet.
    if (a.x() == b.x() && c.x() == d.x() && a.x() == c.x())
        return p.y0 < q.y1 && p.y1 > q.y0 && !(p.y0 == q.y0 && p.y1 == q.y1);
    if (a.y() == b.y() && c.y() == d.y() && a.y() == c.y())
        return p.x0 < q.x1 && p.x1 > q.x0 && !(p.x0 == q.x0 && p.x1 == q.x1);
    return false;
}

inline __attribute__((always_inline)) void addPoint(EdgePoints &points, const Point &p);

// The unit-square test of one edge, made for many points in turn.
class SquareTest {
public:
    explicit SquareTest(const HalfEdge &e) : SquareTest(e, boxOf(e), narrowBox(boxOf(e))) {}

    // The edge's box given, and whether it is narrow (the turns reach one
    // unit beyond it).
    SquareTest(const HalfEdge &e, const Box &box, bool narrow)
        : a_(e.first), b_(e.second), box_(box), slanted_(a_.x() != b_.x() && a_.y() != b_.y()), narrow_(narrow),
          dx_(int64_t(b_.x()) - a_.x()), dy_(int64_t(b_.y()) - a_.y()),
          low_(std::min<int64_t>(0, dx_) + std::min<int64_t>(0, -dy_)),
          high_(std::max<int64_t>(0, dx_) + std::max<int64_t>(0, -dy_)) {}

    bool operator()(const Point &p) const {
        if (same(p, b_) || same(p, a_)) return true;
        if (p.x() < box_.x0 || p.x() > box_.x1 || p.y() < box_.y0 || p.y() > box_.y1) return false;
        return !slanted_ || slantedInBox(p);
    }

    // Whether the edge is slanted (a vertical or horizontal edge passes
    // through the square of every point of its box).
    bool slanted() const { return slanted_; }

    // The test of a point of the box of a slanted edge, other than its ends.
    bool slantedInBox(const Point &p) const {
        if (!narrow_) return slantedThroughSquare<__int128>(p, a_, b_, box_.x1, box_.y1);
        // The turn a -> b -> q at the square's corners q ranges over
        // at + [low, high]: where all four lie strictly on one side of the
        // edge's line, the edge misses the square. Most points of the box
        // are that far from the line; only the others need the full test.
        const int64_t at = dx_ * (int64_t(p.y()) - a_.y()) - dy_ * (int64_t(p.x()) - a_.x());
        if (at > 0 ? at + low_ > 0 : at < 0 && at + high_ < 0) return false;
        return slantedThroughSquare<int64_t>(p, a_, b_, box_.x1, box_.y1);
    }

private:
    Point a_, b_;
    Box box_;
    bool slanted_, narrow_;
    int64_t dx_, dy_, low_, high_;
};

// Adds p where it belongs, unless there already.
inline __attribute__((always_inline)) void addPoint(EdgePoints &points, const Point &p) { points.addSorted(p); }

// The quotient rounded down.
inline int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return q - (a % b != 0 && (a < 0) != (b < 0));
}

// The most difference of coordinates along an edge for which crossingOf
// computes the crossing in whole numbers.
constexpr int64_t kShortEdge = (int64_t(1) << 14) - 1;

// The library's compute_intersection(crossing, he1, he2) for two edges known
// to meet where one of them, up, is vertical and the other short (see
// crossingOf). The library takes the y of the other edge at up's x, q: first
// rounded towards zero in long doubles, and that point where it lies on up
// and both edges pass through its unit square; else q rounded down, where
// it lies on up. For a short edge both roundings give those of the true q
// (its whole numbers are exact in long doubles, and a q that is not whole
// lies at least 1 / 2^14 from a whole number), and they differ only where q
// is negative and not whole.
inline bool crossingOfUpright(Point &crossing, const HalfEdge &up, const HalfEdge &he1, const HalfEdge &he2) {
    const HalfEdge &other = &up == &he1 ? he2 : he1;
    const int64_t x = up.first.x(), ox = other.first.x(), oy = other.first.y();
    const int64_t odx = int64_t(other.second.x()) - ox, ody = int64_t(other.second.y()) - oy;
    const int64_t lowY = std::min(up.first.y(), up.second.y()), highY = std::max(up.first.y(), up.second.y());
    const int64_t num = (x - ox) * ody;
    const int64_t y = oy + floorDiv(num, odx);
    if (y < 0 && num % odx != 0 && y + 1 >= lowY && y + 1 <= highY) {
        const Point towardZero(int(x), int(y + 1));
        if (passesUnitSquare(towardZero, he1) && passesUnitSquare(towardZero, he2)) {
            crossing = towardZero;
            return true;
        }
    }
    if (y < lowY || y > highY) return false;
    crossing = Point(int(x), int(y));
    return true;
}

// The library's compute_intersection(crossing, he1, he2) for two edges known
// to meet: its steps without its own (costly) test that they meet, and with
// our unit-square test in place of its own. Where neither edge is vertical
// the library computes the crossing in long doubles, where its exact step
// repeats its first one: the same point either way. For edges less than
// 2^14 units long each way every product and sum of that computation is a
// whole number below 2^61, which a long double holds exactly, and the
// denominator is below 2^29: the rounded quotient then rounds down to the
// same whole number as the true one (which lies at least 1 / 2^29 from any
// other), so that whole numbers give the library's point.
//
// inSquares tells whether the point found lies in the unit squares of both
// edges (by our test): always where they are short (the whole numbers at or
// below a point of an edge are the lowest corner of a square it passes
// through), but not always where the library's exact step finds it.
inline bool shortEdge(int64_t dx, int64_t dy) {
    return dx >= -kShortEdge && dx <= kShortEdge && dy >= -kShortEdge && dy <= kShortEdge;
}

// crossingOf for the edges that are not both short and slanted: kept out
// of line, so that the steps of the short ones, which nearly every
// crossing takes, need not set up what the library's long doubles use.
inline __attribute__((noinline)) bool crossingOfOthers(Scan::compute_intersection_pack &pack, Point &crossing,
                                                const HalfEdge &he1, const HalfEdge &he2, bool &inSquares) {
    const int64_t dx1 = int64_t(he1.second.x()) - he1.first.x(), dy1 = int64_t(he1.second.y()) - he1.first.y();
    const int64_t dx2 = int64_t(he2.second.x()) - he2.first.x(), dy2 = int64_t(he2.second.y()) - he2.first.y();
    if ((dx1 == 0) != (dx2 == 0) && (dx1 == 0 ? shortEdge(dx2, dy2) : shortEdge(dx1, dy1)))
        return crossingOfUpright(crossing, dx1 == 0 ? he1 : he2, he1, he2);
    if (Scan::compute_intersection_pack::compute_lazy_intersection(crossing, he1, he2) &&
        passesUnitSquare(crossing, he1) && passesUnitSquare(crossing, he2))
        return true;
    inSquares = false;
    return pack.compute_exact_intersection(crossing, he1, he2);
}

// (In line: the scan calls it for every pair that meets.)
inline __attribute__((always_inline)) bool crossingOf(Scan::compute_intersection_pack &pack, Point &crossing,
                                                      const HalfEdge &he1, const HalfEdge &he2, bool &inSquares) {
    inSquares = true;
    const int64_t x11 = he1.first.x(), y11 = he1.first.y(), x21 = he2.first.x(), y21 = he2.first.y();
    const int64_t dx1 = he1.second.x() - x11, dy1 = he1.second.y() - y11;
    const int64_t dx2 = he2.second.x() - x21, dy2 = he2.second.y() - y21;
    if (dx1 != 0 && dx2 != 0 && shortEdge(dx1, dy1) && shortEdge(dx2, dy2)) {
        const int64_t den = dy1 * dx2 - dy2 * dx1;
        if (den == 0) return false;
        // The library's numerators are x11 den and -y11 den more than
        // these, taken from he1's first end: its quotients rounded down
        // are x11 and y11 more.
        const int64_t across = (x21 - x11) * dy2 - (y21 - y11) * dx2;
        const int64_t x = x11 + floorDiv(-dx1 * across, den);
        int64_t y = y11 + floorDiv(dy1 * across, -den);
        if (dy1 == 0) y = y11;
        if (dy2 == 0) y = y21;
        // (The library keeps the point within both boxes, which it always
        // is: the crossing lies on both edges, and the whole numbers at or
        // below it within their boxes, whose corners are whole.)
        crossing = Point(int(x), int(y));
        return true;
    }
    return crossingOfOthers(pack, crossing, he1, he2, inSquares);
}

// The keys (pointKey) of all points whose x is x, from the lowest.
// (Made from x alone: through a point, it takes a trip through memory.)
inline uint64_t firstKeyAtX(int x) { return uint64_t(uint32_t(x) ^ 0x80000000u) << 32; }
static_assert(sizeof(int) == 4 && INT_MIN == -2147483647 - 1, "the lowest y's key half is zero");

// Grows the box by another.
inline void widen(Box &all, const Box &b) {
    all = {std::min(all.x0, b.x0), std::max(all.x1, b.x1), std::min(all.y0, b.y0), std::max(all.y1, b.y1)};
}

}  // namespace scandetail
}  // namespace drvxclip2

#endif
