#include "clip2_scan.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "clip2_lanes.h"
#include "clip2_sort.h"
#include "clip2_unset.h"

namespace drvxclip2 {

namespace {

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
bool between(const Point &p, const Point &a, const Point &b) {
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

}  // namespace

bool edgesMeet(const HalfEdge &e1, const HalfEdge &e2) {
    return meets(e1, boxOf(e1), e2, boxOf(e2));
}

namespace {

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

}  // namespace

bool passesUnitSquare(const Point &p, const HalfEdge &e) {
    return SquareTest(e)(p);
}

namespace {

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
bool crossingOfUpright(Point &crossing, const HalfEdge &up, const HalfEdge &he1, const HalfEdge &he2) {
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
__attribute__((noinline)) bool crossingOfOthers(Scan::compute_intersection_pack &pack, Point &crossing,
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

}  // namespace

bool crossingPoint(Point &crossing, const HalfEdge &a, const HalfEdge &b) {
    Scan::compute_intersection_pack pack;
    bool inSquares;
    return crossingOf(pack, crossing, a, b, inSquares);
}

namespace {

// The keys (pointKey) of all points whose x is x, from the lowest.
// (Made from x alone: through a point, it takes a trip through memory.)
inline uint64_t firstKeyAtX(int x) { return uint64_t(uint32_t(x) ^ 0x80000000u) << 32; }
static_assert(sizeof(int) == 4 && INT_MIN == -2147483647 - 1, "the lowest y's key half is zero");

// An edge of the band, its ends in the order of x, then y, with what the
// scan asks of it again and again.
struct BandEdge {
    uint64_t lo, hi;  // the keys of its ends
    HalfEdge he;      // its ends, lo first
    Box box;
    int id;
    bool above;  // it lies wholly at or above the band's lowest y
    bool fresh;  // it was not in the band scanned just before (see scanBands)

    // The library's order of the scan's edges: by ends, then by index.
    bool operator<(const BandEdge &o) const {
        return lo != o.lo ? lo < o.lo : hi != o.hi ? hi < o.hi : id < o.id;
    }
};

inline BandEdge bandEdgeOf(const ScanEdge &e) {
    // Its ends' keys tell which comes first.
    uint64_t lo = wordKey(e.first.first), hi = wordKey(e.first.second);
    HalfEdge he = e.first;
    if (hi < lo) {
        std::swap(lo, hi);
        std::swap(he.first, he.second);
    }
    return {lo, hi, he, boxOf(he), e.second, false, true};
}

// The buffers of a band, kept between the calls of a thread: the clean
// scans many small bands, one after another.
struct BandScratch {
    std::vector<BandEdge> edges;
    // The band's points: the lower ends of its edges (rising, as the edges
    // are), the rest, and the points of its fresh edges; then all of them
    // with the crossings (keys) and the fresh ones with the crossings.
    std::vector<uint64_t> los, rest, fresh, crossings, keys, freshKeys, merged, through;
};

// The most edges whose buffers a thread keeps after a band.
constexpr size_t kKeptEdges = 4096;

// The calling thread's buffers. Kept out of line: in a shared library every
// use of a thread's variable looks its address up again, and the band scan
// uses its buffers in its innermost loops.
__attribute__((noinline)) BandScratch &threadScratch() {
    thread_local BandScratch scratch;
    return scratch;
}

// Sorts keys that come nearly in order (the upper ends of edges taken in
// the order of their lower ends, each with its few points): by insertion,
// or by the standard sort where insertion would move too much.
void sortNearlySorted(uint64_t *const begin, uint64_t *const end) {
    if (end - begin < 2) return;
    size_t moves = 0;
    const size_t budget = 8 * size_t(end - begin);
    for (uint64_t *i = begin + 1; i < end; ++i) {
        const uint64_t v = *i;
        // Most stay where they are: nothing to write or count.
        if (i[-1] <= v) continue;
        uint64_t *j = i;
        // Below the first, all before it move; else the walk down stops at
        // the first at the latest, without a test of the beginning.
        if (v < *begin) {
            for (; j != begin; --j) *j = j[-1];
        } else {
            do {
                *j = j[-1];
                --j;
            } while (j[-1] > v);
        }
        *j = v;
        moves += size_t(i - j);
        if (moves > budget) {
            std::sort(begin, end);
            return;
        }
    }
}

void sortNearlySorted(std::vector<uint64_t> &keys) { sortNearlySorted(keys.data(), keys.data() + keys.size()); }

// The keys of two rising lists in one, each once, written at out (with room
// for both): gives the end of what it wrote.
uint64_t *mergeUniqueInto(const uint64_t *i, const uint64_t *const iEnd, const uint64_t *j, const uint64_t *const jEnd,
                          uint64_t *const out) {
    uint64_t *o = out;
    // The least written first, apart: each after it is then only compared
    // with the one before.
    if (i != iEnd && (j == jEnd || *i <= *j))
        *o++ = *i++;
    else if (j != jEnd)
        *o++ = *j++;
    else
        return o;
    auto put = [&](uint64_t v) {
        if (o[-1] != v) *o++ = v;
    };
    while (i != iEnd && j != jEnd) put(*i <= *j ? *i++ : *j++);
    while (i != iEnd) put(*i++);
    while (j != jEnd) put(*j++);
    return o;
}

// The same into out, sized to them.
void mergeUnique(const std::vector<uint64_t> &a, const std::vector<uint64_t> &b, std::vector<uint64_t> &out) {
    out.resize(a.size() + b.size());
    out.resize(size_t(mergeUniqueInto(a.data(), a.data() + a.size(), b.data(), b.data() + b.size(), out.data()) -
                      out.data()));
}

// Adds the points of the keys, in order and each once, to points where
// they are not already.
void addInOrder(EdgePoints &points, const std::vector<uint64_t> &keys) {
    if (points.empty()) {
        for (uint64_t k : keys) points.push_back(keyWord(k));
        return;
    }
    size_t at = 0, n = points.size();
    for (uint64_t k : keys) {
        uint64_t here = 0;
        while (at < n && (here = wordKey(points[at])) < k) ++at;
        if (at == n || here != k) {
            points.insertAt(at, keyWord(k));
            ++n;
        }
        ++at;
    }
}

// The band's points: the ends of its edges and the points found on them in
// earlier bands (the library takes the latter as it comes to each edge: the
// crossings it has found on it by then are among the band's points anyway).
// Those of fresh edges are kept apart too where some edges are not fresh.
void gatherPoints(BandScratch &s, const std::vector<EdgePoints> &points, int minY, bool someOld) {
    s.los.clear();
    s.rest.clear();
    s.fresh.clear();
    for (const BandEdge &e : s.edges) {
        s.los.push_back(e.lo);
        const size_t from = s.rest.size();
        for (const Point &p : points[size_t(e.id)])
            if (p.y() >= minY) {
                const uint64_t k = wordKey(p);
                if (k != e.lo && k != e.hi) s.rest.push_back(k);
            }
        s.rest.push_back(e.hi);
        if (someOld && e.fresh) {
            s.fresh.push_back(e.lo);
            s.fresh.insert(s.fresh.end(), s.rest.begin() + long(from), s.rest.end());
        }
    }
}

// Every crossing, each pair looked at from its edge earlier in the order,
// added to the points of both edges and to the band's crossings. The
// library goes on past edges starting at or beyond the outer edge's highest
// x where it skips them before it looks at x (copies of the edge, or both
// edges reaching below the band); every edge after one of them starts
// there too, so none of them is ever tested.
void findCrossings(BandScratch &s, std::vector<EdgePoints> &points, bool narrow) {
    const std::vector<BandEdge> &data = s.edges;
    s.crossings.clear();
    Scan::compute_intersection_pack pack;
    for (auto outer = data.begin(); outer != data.end(); ++outer) {
        const HalfEdge &he1 = outer->he;
        const int he1MaxX = he1.second.x();
        for (auto inner = outer + 1; inner != data.end() && inner->he.first.x() < he1MaxX; ++inner) {
            // At least one of the two lies wholly in the band.
            if (!outer->above && !inner->above) continue;
            // Not the same edge, nor one from the same end or to the same end.
            if (outer->lo == inner->lo || outer->hi == inner->hi) continue;
            const HalfEdge &he2 = inner->he;
            // Edges whose spans of y do not even touch never meet: about a
            // third of the pairs end here, before the costlier test.
            if (inner->box.y1 < outer->box.y0 || inner->box.y0 > outer->box.y1) continue;
            // The library's crossing point, for the few pairs that meet.
            Point crossing;
            bool inSquares;
            if (meets(he1, outer->box, he2, inner->box, narrow) && crossingOf(pack, crossing, he1, he2, inSquares)) {
                s.crossings.push_back(wordKey(crossing));
                addPoint(points[size_t(inner->id)], crossing);
                addPoint(points[size_t(outer->id)], crossing);
            }
        }
    }
}

// The band's points with its crossings, in order and each once (keys), and
// where some edges are not fresh, the fresh edges' points with the
// crossings (freshKeys).
void sortPoints(BandScratch &s, bool someOld) {
    // The lower ends come in order, the rest nearly: sorted apart and merged.
    sortNearlySorted(s.rest);
    if (!s.crossings.empty()) std::sort(s.crossings.begin(), s.crossings.end());
    mergeUnique(s.los, s.rest, s.crossings.empty() ? s.keys : s.merged);
    if (!s.crossings.empty()) mergeUnique(s.merged, s.crossings, s.keys);
    if (!someOld) return;
    sortNearlySorted(s.fresh);
    mergeUnique(s.fresh, s.crossings, s.freshKeys);
}

// Every edge takes, of the band's points, those whose unit square it passes
// through: its ends, and points of its box that pass the test. An edge that
// is not fresh has been tested against every point of the band before, but
// those of fresh edges and the crossings (see scanBands).
void takeSquares(BandScratch &s, std::vector<EdgePoints> &points, bool narrow, bool someOld) {
    const uint64_t *allFinger = s.keys.data(), *const allEnd = allFinger + s.keys.size();
    const uint64_t *freshFinger = someOld ? s.freshKeys.data() : allFinger;
    const uint64_t *const freshEnd = someOld ? freshFinger + s.freshKeys.size() : allEnd;
    std::vector<uint64_t> &through = s.through;
    for (const BandEdge &e : s.edges) {
        const uint64_t from = firstKeyAtX(e.box.x0), to = firstKeyAtX(e.box.x1) | 0xffffffffu;
        // The keys' y in the edge's span, as one unsigned comparison.
        const uint32_t ylo = uint32_t(e.box.y0) ^ 0x80000000u, yspan = uint32_t(e.box.y1 - int64_t(e.box.y0));
        const uint64_t *&lfinger = e.fresh ? allFinger : freshFinger;
        const uint64_t *const end = e.fresh ? allEnd : freshEnd;
        while (lfinger != end && *lfinger < from) ++lfinger;
        if (lfinger == end || *lfinger > to) continue;
        const SquareTest test(e.he, e.box, narrow || narrowBox(e.box));
        through.clear();
        if (!test.slanted()) {
            for (const uint64_t *it = lfinger; it != end && *it <= to; ++it)
                if (uint32_t(*it) - ylo <= yspan) through.push_back(*it);
        } else {
            for (const uint64_t *it = lfinger; it != end && *it <= to; ++it) {
                const uint64_t k = *it;
                if (uint32_t(k) - ylo > yspan) continue;
                if (k == e.lo || k == e.hi || test.slantedInBox(keyPoint(k))) through.push_back(k);
            }
        }
        if (!through.empty()) addInOrder(points[size_t(e.id)], through);
    }
}

// The steps of a band whose edges are gathered (in the library's order),
// narrow where the band's box is.
void scanGathered(BandScratch &s, std::vector<EdgePoints> &points, int minY, bool narrow, bool someOld) {
    gatherPoints(s, points, minY, someOld);
    findCrossings(s, points, narrow);
    sortPoints(s, someOld);
    takeSquares(s, points, narrow, someOld);
    // A thread keeps the buffers of small bands only, not those of the
    // rare large one.
    if (s.edges.capacity() > kKeptEdges) s = BandScratch();
}

// Grows the box by another.
inline void widen(Box &all, const Box &b) {
    all = {std::min(all.x0, b.x0), std::max(all.x1, b.x1), std::min(all.y0, b.y0), std::max(all.y1, b.y1)};
}

}  // namespace

void scanBand(std::vector<EdgePoints> &points, const std::vector<ScanEdge> &band, int minY) {
    BandScratch &s = threadScratch();
    s.edges.clear();
    Box all{INT_MAX, INT_MIN, INT_MAX, INT_MIN};
    for (const ScanEdge &e : band) {
        s.edges.push_back(bandEdgeOf(e));
        s.edges.back().above = s.edges.back().box.y0 >= minY;
        widen(all, s.edges.back().box);
    }
    // The clean's bands come in this order already (the set's order, its
    // edges' ends in order): checking costs less than sorting.
    if (!std::is_sorted(s.edges.begin(), s.edges.end())) std::sort(s.edges.begin(), s.edges.end());
    scanGathered(s, points, minY, !band.empty() && narrowBox(all), false);
}

namespace {

// An edge of a whole scan, made ready once for all its bands.
struct ReadyEdge {
    // Left unset until made ready: the buffer of a scan's edges, grown
    // again and again, need not zero its new ones each time.
    ReadyEdge() {}
    ReadyEdge(const ReadyEdge &o) { *this = o; }
    ReadyEdge &operator=(const ReadyEdge &o) {
        std::memcpy(static_cast<void *>(this), &o, sizeof *this);
        return *this;
    }
    uint64_t lo, hi;  // the keys of its ends
    union {
        HalfEdge he;  // its ends, lo first
    };
    Box box;
    int id;
    // In the scan's own bands, its first and last band; in the bands given,
    // first is the band where its pairs are looked for, or kNoBand, and last
    // its last band.
    uint32_t first, last;
    // Whether it reaches below the lowest start of the bands given (where
    // that is not the lowest y): two such edges are never paired.
    bool below;
    // Whether its lower and its upper end are tested against the boxes of
    // other edges (see scanInOwnBands).
    bool testLo, testHi;
};
// Up to 64 bytes: the scan's innermost loops find an edge by its index,
// which then takes a shift instead of a multiplication.
static_assert(sizeof(ReadyEdge) == 64, "a ready edge is 64 bytes");

constexpr uint32_t kNoBand = UINT32_MAX;

// The buffers of a whole scan, kept between the calls of a thread.
struct WholeScratch {
    UnsetVector<ReadyEdge> edges;
    std::vector<int64_t> starts;            // of the bands, from none to none
    UnsetVector<uint32_t> first;             // the first band of each edge
    UnsetVector<uint32_t> last;              // and its last
    UnsetVector<uint32_t> loBand, hiBand;    // the band of each edge's ends
    std::vector<uint32_t> loAt, hiAt, fill;  // where each band's ends start in ends
    UnsetVector<uint64_t> ends, keys;        // keys: the band's points
    size_t keyCount = 0;                     // of keys, in use
    UnsetVector<uint64_t> crossings;
    // Crossings and their bands (the scan's own bands); in the bands given,
    // each crossing and the one before it in its band's list.
    std::vector<std::pair<uint32_t, uint64_t>> pending;
    std::vector<uint32_t> lastPending;  // the last crossing of each band given
    // In the scan's own bands, each crossing with the edges of the pair that
    // found it, as found (foundCount of found) and then by band.
    struct Found {
        uint64_t key;
        int outer, inner;
    };
    UnsetVector<Found> found, foundByBand;
    size_t foundCount;
    // The scan's own bands: where each starts in index, the edges of each.
    std::vector<uint32_t> at;
    UnsetVector<const ReadyEdge *> index;
    UnsetVector<uint64_t> slots;  // the ends seen, by their hash (see EndsSeen)
    // A band's edges and its fresh ones as its pair loops read them.
    struct Near {
        int x0, y0, y1;
        const ReadyEdge *e;  // (the pair loops then need no base of the edges)
    };
    UnsetVector<Near> near, freshNear;
    // The band's edges and their fields as crossBandEight reads them.
    UnsetVector<const ReadyEdge *> laneEdges;
    UnsetVector<int32_t> lanes;
    // An outer edge's pairs left to settle (see crossBandQuad).
    struct Hit {
        const ReadyEdge *e;
        unsigned code;
    };
    UnsetVector<Hit> hits;
    UnsetVector<uint64_t> through;  // the band's points an edge takes
    EdgeBands cut;                  // the library's bands, where scanCutBands bins the edges
    std::vector<uint32_t> below;    // the starts below steps of y (see binCut)
    std::vector<int> wider;         // the starts of wider bands (see widerStarts)
};

// The most edges whose buffers a thread keeps after a whole scan: those of
// the many small windows, not those of whole rings, which would stay
// beside what the clean goes on to allocate.
constexpr size_t kKeptWhole = kKeptEdges;

__attribute__((noinline)) WholeScratch &wholeScratch() {
    thread_local WholeScratch scratch;
    return scratch;
}

// Whether the bands are those of the library's divide and conquer for
// their lowest y values: rising lowest y values, and every edge in the
// bands from the one below the first start at or above its lowest y (the
// first band where there is none below) up to the last start at or below
// its highest y (the first band where there is none), listed once in each,
// rising. Gives each edge's first and last band.
bool bandsAsCut(WholeScratch &w, const EdgeBands &bands) {
    const size_t n = w.edges.size(), m = bands.minY.size();
    if (m == 0 || bands.at.size() != m + 1 || bands.at[0] != 0 || bands.at[m] != bands.index.size()) return false;
    // The starts, none below the first band and none past the last.
    w.starts.resize(m + 1);
    w.starts[0] = INT64_MIN;
    w.starts[m] = INT64_MAX;
    for (size_t k = 1; k < m; ++k) {
        if (bands.minY[k] <= bands.minY[k - 1]) return false;
        w.starts[k] = bands.minY[k];
    }
    w.first.assign(n, kNoBand);
    w.last.resize(n);
    uint32_t *const first = w.first.data(), *const last = w.last.data();
    const uint32_t *const index = bands.index.data();
    for (uint32_t k = 0; k < m; ++k) {
        if (bands.at[k + 1] < bands.at[k]) return false;
        // Rising: each above the one before, the first above none.
        uint32_t above = 0;
        for (const uint32_t *j = index + bands.at[k], *const end = index + bands.at[k + 1]; j != end; ++j) {
            const uint32_t i = *j;
            if (i >= n || i < above) return false;
            above = i + 1;
            if (first[i] == kNoBand)
                first[i] = k;
            else if (last[i] + 1 != k)
                return false;
            last[i] = k;
        }
    }
    const int64_t *const starts = w.starts.data();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t f = first[i], l = last[i];
        if (f == kNoBand) return false;
        const Box &b = w.edges[i].box;
        // The first band: the one below the first start at or above y0;
        // the last: the last start at or below y1.
        if (!(starts[f] < b.y0 && starts[f + 1] >= b.y0 && starts[l] <= b.y1 && starts[l + 1] > b.y1)) return false;
    }
    return true;
}

// The band of the points at y on an edge whose bands are f .. l: the last
// whose start is at or below y (the first where none is).
inline uint32_t bandAt(const int *minY, uint32_t f, uint32_t l, int y) {
    while (f < l && minY[f + 1] <= y) ++f;
    return f;
}

// Whether a crossing the scan found (inSquares: see crossingOf) is put on its
// edges by the test of the unit squares of its band's points, as both pass
// through its square: where it lies below the largest x and y, whose squares
// the test steps past. The others are put on them where found.
inline bool onBothSquares(const Point &crossing, bool inSquares) {
    return inSquares && crossing.x() < INT_MAX && crossing.y() < INT_MAX;
}

// Whether a crossing (its key) is an end of one of the two edges that found
// it: a fifth of them or more, where a vertex of one edge lies on the other
// (or the ends of both meet in a point). The scans test such a crossing
// against the other edges as that end already: its band lists it among its
// ends (its band is that of its y), and in the scan's own bands every end
// meets every edge whose box holds it, the pair's other edge too, whose
// unit-square test it passes (see onBothSquares).
inline bool atAnEnd(uint64_t key, const ReadyEdge &a, const ReadyEdge &b) {
    return key == a.lo || key == a.hi || key == b.lo || key == b.hi;
}

// The crossing of a pair of band edges that meet, looked at in band k, where
// they cross at a point: added to both edges' points (see onBothSquares)
// and, with its band, to pending where it is not an end of either (see
// atAnEnd). In line where the pairs that may meet are settled apart from the
// pair loop (see crossBandQuad).
inline __attribute__((always_inline)) void takeCrossing(WholeScratch &w, std::vector<EdgePoints> &points,
                                                        const EdgeBands &bands, uint32_t k, const ReadyEdge &outer,
                                                        const ReadyEdge &inner) {
    Scan::compute_intersection_pack pack;
    Point crossing;
    bool inSquares;
    if (!crossingOf(pack, crossing, outer.he, inner.he, inSquares)) return;
    if (!onBothSquares(crossing, inSquares)) {
        addPoint(points[size_t(inner.id)], crossing);
        addPoint(points[size_t(outer.id)], crossing);
    }
    const uint64_t key = wordKey(crossing);
    if (atAnEnd(key, outer, inner)) return;
    // (A pair is looked at in the first band both lie in: k, the later of
    // their first bands.)
    uint32_t &last = w.lastPending[bandAt(bands.minY.data(), k, std::min(outer.last, inner.last), crossing.y())];
    w.pending.push_back({last, key});
    last = uint32_t(w.pending.size() - 1);
}

// The same out of line: few pairs meet, and a pair loop that settles each
// pair as it comes stays lean without it.
__attribute__((noinline)) void takeCrossingApart(WholeScratch &w, std::vector<EdgePoints> &points,
                                                 const EdgeBands &bands, uint32_t k, const ReadyEdge &outer,
                                                 const ReadyEdge &inner) {
    takeCrossing(w, points, bands, k, outer, inner);
}

// A buffer of n items, each written anew before it is read: where it
// grows, what it held is not copied.
template <typename T>
void sizedAnew(UnsetVector<T> &items, size_t n) {
    if (items.capacity() < n) items.clear();
    items.resize(n);
}

// The edges of band k side by side, where the pair loops read them: the
// lowest x and the span of y of each, for the many pairs that end there
// (apart in y, or past the outer edge's x). An edge in an earlier band too
// has met the others from there: it pairs with the edges new here only,
// listed apart too (w.freshNear). Each list is followed by one at the
// highest x and just past the last edge, past every outer edge's reach and
// after every edge: the pair loops and the walk of the fresh list stop there
// without a test of the end too (w.near holds it).
void nearOfBand(WholeScratch &w, const EdgeBands &bands, uint32_t k) {
    using Near = WholeScratch::Near;
    const uint32_t *const begin = bands.index.data() + bands.at[k], *const end = bands.index.data() + bands.at[k + 1];
    const ReadyEdge *const edges = w.edges.data();
    const size_t count = size_t(end - begin);
    sizedAnew(w.near, count + 1);
    sizedAnew(w.freshNear, count + 1);
    Near *const all = w.near.data(), *fresh = w.freshNear.data();
    for (size_t j = 0; j < count; ++j) {
        const ReadyEdge &e = edges[begin[j]];
        all[j] = {e.he.first.x(), e.box.y0, e.box.y1, &e};
        *fresh = all[j];
        fresh += e.first == k;
    }
    all[count] = {INT_MAX, 0, 0, edges + w.edges.size()};
    *fresh = all[count];
}

// The crossings of the pairs of band k looked at there (see scanBands),
// added to both edges' points and, with their bands, to pending.
template <bool narrow>
__attribute__((noinline)) void crossBand(WholeScratch &w, std::vector<EdgePoints> &points, const EdgeBands &bands,
                                         uint32_t k) {
    using Near = WholeScratch::Near;
    nearOfBand(w, bands, k);
    const Near *const all = w.near.data(), *freshAfter = w.freshNear.data();
    // What the pair tests ask of the outer edge first, held apart: the
    // loops' calls out of line could change the edge for all the compiler
    // knows, which would have it read again for every pair.
    struct Outer {
        int y0, y1;
        uint64_t lo, hi;
    };
    auto tryPair = [&](const ReadyEdge &outer, const Outer &o, const Near &near) {
        // Most pairs are apart in y; few share an end.
        if (near.y1 < o.y0 || near.y0 > o.y1) return;
        const ReadyEdge &inner = *near.e;
        if (o.lo == inner.lo || o.hi == inner.hi) return;
        // Inner starts left of outer's highest x: where it reaches right of
        // outer's lowest x and their spans of y overlap, so do their boxes.
        const bool met =
            narrow && outer.box.x0 < inner.box.x1 && outer.box.y0 < inner.box.y1 && outer.box.y1 > inner.box.y0
                ? slantedMeet<int64_t>(outer.he.first, outer.he.second, inner.he.first, inner.he.second)
                : meets(outer.he, outer.box, inner.he, inner.box, narrow);
        if (met) takeCrossingApart(w, points, bands, k, outer, inner);
    };
    for (const Near *o = all, *const allEnd = all + w.near.size() - 1; o != allEnd; ++o) {
        const ReadyEdge &outer = *o->e;
        const int he1MaxX = outer.he.second.x();
        const Outer held{outer.box.y0, outer.box.y1, outer.lo, outer.hi};
        while (freshAfter->e <= o->e) ++freshAfter;
        if (outer.first == k) {
            for (const Near *in = o + 1; in->x0 < he1MaxX; ++in) tryPair(outer, held, *in);
        } else {
            for (const Near *in = freshAfter; in->x0 < he1MaxX; ++in) tryPair(outer, held, *in);
        }
    }
}

#ifdef DRVX_CLIP2_QUAD_LANES
// What slantedMeet<int64_t> answers from the signs of the four turns of a
// pair, of a and b about the line of c - d (a's negated) and of c and d
// about that of a - b, as bits 0 .. 3 of the positive ones and 4 .. 7 of
// the negative ones (code): 0 they miss, 1 they meet, 2 a or b lies on the
// line of c - d (the steps of slantedMeetNear), 3 c or d lies on the line of
// a - b (the steps of crossesLine). The pair loop reads the signs with the
// positive and the negative one of each turn side by side (bits 2i and
// 2i + 1 of turn i, one mask of the lanes' halves): of and code take that
// form, code giving the other.
struct QuadAnswers {
    unsigned char of[256], code[256];
    constexpr QuadAnswers() : of(), code() {
        for (unsigned paired = 0; paired < 256; ++paired) {
            unsigned c = 0;
            for (unsigned i = 0; i < 4; ++i) c |= (paired >> (2 * i) & 1) << i | (paired >> (2 * i + 1) & 1) << (i + 4);
            code[paired] = static_cast<unsigned char>(c);
            // b's turn, bits 1 and 5, negated like a's for the steps below.
            const unsigned pos = (c & 13) | (c >> 4 & 2), neg = (c >> 4 & 13) | (c & 2);
            // (The first two turns come negated: a and b on one side where
            // both have one sign.)
            if ((pos & 3) == 3 || (neg & 3) == 3)
                of[paired] = 0;
            else if (((pos | neg) & 3) != 3)
                of[paired] = 2;
            else if (((pos | neg) & 12) != 12)
                of[paired] = 3;
            else
                of[paired] = ((pos >> 2) ^ (pos >> 3)) & 1;
        }
    }
};
constexpr QuadAnswers kQuadAnswers{};

// The signs of the pairs of one outer edge, its four turns worked out at
// once (see crossBandQuad).
class QuadSigns {
public:
    __attribute__((target("avx2"), always_inline)) explicit QuadSigns(const ReadyEdge &outer) {
        const __m256i pickX = _mm256_setr_epi32(0, 0, 2, 2, 0, 0, 0, 0);
        const __m256i pickY = _mm256_setr_epi32(1, 1, 3, 3, 1, 1, 1, 1);
        // a and b (x and y) in the lanes: a, b, a, a.
        const __m256i ab = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(&outer.he)));
        ox_ = _mm256_permutevar8x32_epi32(ab, pickX);
        oy_ = _mm256_permutevar8x32_epi32(ab, pickY);
        odx_ = _mm256_set1_epi32(outer.he.second.x() - outer.he.first.x());
        ody_ = _mm256_set1_epi32(outer.he.second.y() - outer.he.first.y());
    }

    // Those of the pair with inner.
    __attribute__((target("avx2"), always_inline)) unsigned operator()(const ReadyEdge &inner) const {
        // c and d in the lanes: c, d, c, d, their x in the low halves
        // (which the products read), their y shifted there.
        const __m256i cd = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(&inner.he)));
        // d - c in the first lane and c - d in the second (which
        // negates b's turn), b - a in the others.
        const __m256i dc = _mm256_sub_epi32(_mm256_shuffle_epi32(cd, _MM_SHUFFLE(1, 0, 3, 2)), cd);
        const __m256i mx = _mm256_blend_epi32(dc, odx_, 0xf0);
        const __m256i my = _mm256_blend_epi32(_mm256_srli_epi64(dc, 32), ody_, 0xf0);
        const __m256i turns = _mm256_sub_epi64(_mm256_mul_epi32(mx, _mm256_sub_epi32(_mm256_srli_epi64(cd, 32), oy_)),
                                               _mm256_mul_epi32(my, _mm256_sub_epi32(cd, ox_)));
        // A positive turn's mask sets both its halves' top bits; a
        // negative one sets its upper half's.
        return unsigned(_mm256_movemask_ps(
            _mm256_castsi256_ps(_mm256_blend_epi32(_mm256_cmpgt_epi64(turns, _mm256_setzero_si256()), turns, 0xaa))));
    }

private:
    __m256i ox_, oy_, odx_, ody_;
};

// Of a pair that may meet, noted as a hit: no signs, the boxes meet
// without an area.
constexpr unsigned kByBoxes = 0xff;

// Settles the pairs of outer noted at hits .. end (see crossBandQuad).
__attribute__((target("avx2"), always_inline)) inline void settleHits(WholeScratch &w, std::vector<EdgePoints> &points,
                                                                     const EdgeBands &bands, uint32_t k,
                                                                     const ReadyEdge &outer,
                                                                     const WholeScratch::Hit *hits,
                                                                     const WholeScratch::Hit *const end) {
    for (const WholeScratch::Hit *h = hits; h != end; ++h) {
        const ReadyEdge &inner = *h->e;
        // Pairs that share an end are few: passed over here rather
        // than by a test of every pair.
        if (outer.lo == inner.lo || outer.hi == inner.hi) continue;
        const unsigned paired = h->code;
        const Point &a = outer.he.first, &b = outer.he.second, &c = inner.he.first, &d = inner.he.second;
        bool met = true;
        if (paired == kByBoxes) {
            met = meets(outer.he, outer.box, inner.he, inner.box, true);
        } else if (kQuadAnswers.of[paired] == 2) {
            const unsigned code = kQuadAnswers.code[paired], pos = code & 15, neg = code >> 4;
            met = slantedMeetNear<int64_t>(a, b, c, d, int(neg & 1) - int(pos & 1),
                                           int((pos >> 1) & 1) - int((neg >> 1) & 1));
        } else if (kQuadAnswers.of[paired] == 3) {
            met = crossesLine<int64_t>(a, b, c, d);
        }
        if (met) takeCrossing(w, points, bands, k, outer, inner);
    }
}

// crossBand<true> with the four turns of a pair worked out at once: of a
// about the line of c - d, negated, of b about it, and of c and d about
// that of a - b, each the product of 32-bit differences (the whole set's
// box is narrow) in 64 bits. (The turn c -> d -> b is also that of b about
// d along d - c, so that the inner edge gives c to the first lane of each
// half and d to the second as they lie in it; b's is taken along c - d,
// which negates it, so that one subtraction gives both steps.)
// The pairs of an outer edge that may meet are noted first and settled
// after: the pair loop then calls nothing, and keeps what it reads of the
// outer edge in registers.
__attribute__((target("avx2"), noinline)) void crossBandQuad(WholeScratch &w, std::vector<EdgePoints> &points,
                                                            const EdgeBands &bands, uint32_t k) {
    using Near = WholeScratch::Near;
    using Hit = WholeScratch::Hit;
    nearOfBand(w, bands, k);
    const Near *const all = w.near.data(), *freshAfter = w.freshNear.data();
    sizedAnew(w.hits, w.near.size() - 1);
    Hit *const hits = w.hits.data();
    for (const Near *o = all, *const allEnd = all + w.near.size() - 1; o != allEnd; ++o) {
        const ReadyEdge &outer = *o->e;
        while (freshAfter->e <= o->e) ++freshAfter;
        const bool own = outer.first == k;
        const Near *in = own ? o + 1 : freshAfter;
        const int he1MaxX = outer.he.second.x();
        if (in->x0 >= he1MaxX) continue;
        const int x0 = outer.box.x0, y0 = outer.box.y0, y1 = outer.box.y1;
        const QuadSigns signs(outer);
        Hit *hit = hits;
        for (; in->x0 < he1MaxX; ++in) {
            if (in->y1 < y0 || in->y0 > y1) continue;
            const ReadyEdge &inner = *in->e;
            if (!(x0 < inner.box.x1 && y0 < inner.box.y1 && y1 > inner.box.y0)) {
                *hit++ = {in->e, kByBoxes};
                continue;
            }
            const unsigned paired = signs(inner);
            // (Written whatever the answer: the pair loop then keeps the
            // signs in a register.)
            *hit = {in->e, paired};
            if (kQuadAnswers.of[paired] != 0) ++hit;
        }
        settleHits(w, points, bands, k, outer, hits, hit);
    }
}

// The fields of a band's edges that crossBandEight reads eight edges a
// step, each a run of the band's edges and kLanesPast more: an edge's
// lowest and highest x, its first end's y and its step in y to its other
// end (its first end's x is its lowest), and whether it is new to the band
// (all bits set). (Runs 0, 1, 2, 4 and 8 from the first: each read at the
// first's place and its stride times a scale, which addresses take.)
enum LaneField : size_t { kLaneX0 = 0, kLaneX1 = 1, kLaneCY = 2, kLaneDY = 4, kLaneFresh = 8, kLaneRuns = 9 };
// A step reads up to seven edges past the last it looks at: the band's last
// is followed by edges at the highest x, past every outer edge's reach.
constexpr size_t kLanesPast = 8;

// crossBandQuad where the set's box spans less than 2^15 units each way, so
// that every turn of its points fits in 32 bits: the turns of eight pairs a
// step, with their spans of y and boxes, from the band's edges laid out
// field by field. Pairs apart in y, or which QuadAnswers says miss by the
// first two turns or by the other two where the first are not zero, end
// there (the most); the others take crossBandQuad's steps. An edge in an
// earlier band too pairs with the edges new here only.
__attribute__((target("avx2"), noinline)) void crossBandEight(WholeScratch &w, std::vector<EdgePoints> &points,
                                                             const EdgeBands &bands, uint32_t k) {
    using Hit = WholeScratch::Hit;
    const uint32_t *const begin = bands.index.data() + bands.at[k], *const end = bands.index.data() + bands.at[k + 1];
    const ReadyEdge *const edges = w.edges.data();
    const size_t count = size_t(end - begin), stride = count + kLanesPast;
    if (count < 2) return;
    sizedAnew(w.laneEdges, count);
    sizedAnew(w.lanes, kLaneRuns * stride);
    const ReadyEdge **const laneEdges = w.laneEdges.data();
    int32_t *const lanes = w.lanes.data();
    for (size_t j = 0; j < count; ++j) {
        const ReadyEdge &e = edges[begin[j]];
        laneEdges[j] = &e;
        lanes[kLaneX0 * stride + j] = e.box.x0;
        lanes[kLaneX1 * stride + j] = e.box.x1;
        lanes[kLaneCY * stride + j] = e.he.first.y();
        lanes[kLaneDY * stride + j] = int32_t(uint32_t(e.he.second.y()) - uint32_t(e.he.first.y()));
        lanes[kLaneFresh * stride + j] = -int32_t(e.first == k);
    }
    for (const size_t f : {kLaneX0, kLaneX1, kLaneCY, kLaneDY, kLaneFresh})
        std::fill(lanes + f * stride + count, lanes + (f + 1) * stride, f == kLaneX0 ? INT_MAX : 0);
    sizedAnew(w.hits, count);
    Hit *const hits = w.hits.data();
    auto mask = [](__m256i v) __attribute__((target("avx2"), always_inline)) {
        return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(v)));
    };
    const __m256i zero = _mm256_setzero_si256();
    for (size_t o = 0; o + 1 < count; ++o) {
        const ReadyEdge &outer = *laneEdges[o];
        const int he1MaxX = outer.he.second.x();
        if (lanes[kLaneX0 * stride + o + 1] >= he1MaxX) continue;
        const bool own = outer.first == k;
        // Outer from its first end a (its lowest x): its step to b, and its
        // span of y.
        const __m256i ax = _mm256_set1_epi32(outer.he.first.x()), ay = _mm256_set1_epi32(outer.he.first.y());
        const int stepY = outer.he.second.y() - outer.he.first.y();
        const __m256i maxX = _mm256_set1_epi32(he1MaxX);
        const __m256i odx = _mm256_set1_epi32(he1MaxX - outer.he.first.x()), ody = _mm256_set1_epi32(stepY);
        const __m256i lowY = _mm256_set1_epi32(std::min(stepY, 0)), highY = _mm256_set1_epi32(std::max(stepY, 0));
        const QuadSigns signs(outer);
        Hit *hit = hits;
        for (size_t j = o + 1;; j += 8) {
            const int32_t *const at = lanes + j;
            auto field = [at, stride](LaneField f) __attribute__((target("avx2"), always_inline)) {
                return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + f * stride));
            };
            // The edges up to the first past outer's reach (their x rising,
            // the rest lie past it too, the band's last followed by edges at
            // the highest x), of those new to the band where outer is not.
            const __m256i x0 = field(kLaneX0);
            unsigned live = mask(_mm256_cmpgt_epi32(maxX, x0));
            const unsigned past = ~live & 0xffu;
            const bool last = past != 0;
            live &= (past & (0u - past)) - 1u;
            if (!own) live &= mask(field(kLaneFresh));
            if (live != 0) {
                // The inner edges from a: their first ends c.
                const __m256i cx = _mm256_sub_epi32(x0, ax), x1 = _mm256_sub_epi32(field(kLaneX1), ax);
                const __m256i cy = _mm256_sub_epi32(field(kLaneCY), ay), dy = field(kLaneDY);
                const __m256i dx = _mm256_sub_epi32(x1, cx), ey = _mm256_add_epi32(cy, dy);
                const __m256i y0 = _mm256_min_epi32(cy, ey), y1 = _mm256_max_epi32(cy, ey);
                const __m256i apart = _mm256_or_si256(_mm256_cmpgt_epi32(lowY, y1), _mm256_cmpgt_epi32(y0, highY));
                const __m256i area = _mm256_and_si256(_mm256_cmpgt_epi32(x1, zero),
                                                      _mm256_and_si256(_mm256_cmpgt_epi32(y1, lowY),
                                                                       _mm256_cmpgt_epi32(highY, y0)));
                // The turns of a and b about the inner edge's line (d - c
                // crossed with a - c), and of c and d about outer's: each
                // product and each turn below 2^31 in size (on the way
                // modulo 2^32, exact at the end), b's and d's from a's and
                // c's by the cross product of the two edges' steps.
                const __m256i ta = _mm256_sub_epi32(_mm256_mullo_epi32(dy, cx), _mm256_mullo_epi32(dx, cy));
                const __m256i tc = _mm256_sub_epi32(_mm256_mullo_epi32(odx, cy), _mm256_mullo_epi32(ody, cx));
                const __m256i steps = _mm256_sub_epi32(_mm256_mullo_epi32(dx, ody), _mm256_mullo_epi32(dy, odx));
                const __m256i tb = _mm256_add_epi32(ta, steps), td = _mm256_sub_epi32(tc, steps);
                // (Both above zero, or both below.)
                auto oneSide = [&](__m256i u, __m256i v) __attribute__((target("avx2"), always_inline)) {
                    return _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_min_epi32(u, v), zero),
                                           _mm256_cmpgt_epi32(zero, _mm256_max_epi32(u, v)));
                };
                const __m256i abOff = _mm256_or_si256(_mm256_cmpeq_epi32(ta, zero), _mm256_cmpeq_epi32(tb, zero));
                const __m256i miss =
                    _mm256_or_si256(oneSide(ta, tb), _mm256_andnot_si256(abOff, oneSide(tc, td)));
                const unsigned byArea = mask(area);
                for (unsigned look = live & ~mask(_mm256_or_si256(apart, _mm256_and_si256(area, miss))); look != 0;
                     look &= look - 1) {
                    const unsigned lane = unsigned(__builtin_ctz(look));
                    const ReadyEdge *const inner = laneEdges[j + lane];
                    if (!(byArea >> lane & 1)) {
                        *hit++ = {inner, kByBoxes};
                        continue;
                    }
                    const unsigned paired = signs(*inner);
                    *hit = {inner, paired};
                    hit += kQuadAnswers.of[paired] != 0;
                }
            }
            if (last) break;
        }
        settleHits(w, points, bands, k, outer, hits, hit);
    }
}
#endif

// The key after every point's: it ends a band's keys, so that the walks of
// them stop at a key beyond their last one without a test of the end too,
// four times, so that the walks four a step read four keys on from any
// key before it.
constexpr uint64_t kPastKeys = ~uint64_t(0);
constexpr size_t kPastCount = 4;

// The keys of two rising lists of ends and of the rising crossings c
// (at least one, followed by kPastKeys, which no end passes), each once,
// written at out: gives the end of what it wrote. In one pass, where the
// ends merged first were written and read again: the crossings below each
// end go in before it, and while ends are left, the crossings' end needs
// no test.
uint64_t *mergeUniqueWithCrossings(const uint64_t *i, const uint64_t *const iEnd, const uint64_t *j,
                                   const uint64_t *const jEnd, const uint64_t *c, const uint64_t *const cEnd,
                                   uint64_t *const out) {
    uint64_t *o = out;
    // The least of all written first, apart (its list brings it again, and
    // it is passed over there): each after it is then only compared with
    // the one before.
    uint64_t least = *c;
    if (i != iEnd) least = std::min(least, *i);
    if (j != jEnd) least = std::min(least, *j);
    *o++ = least;
    auto put = [&](uint64_t v) {
        if (o[-1] != v) *o++ = v;
    };
    auto withCrossingsBelow = [&](uint64_t v) {
        for (; *c < v; ++c) put(*c);
        put(v);
    };
    while (i != iEnd && j != jEnd) withCrossingsBelow(*i <= *j ? *i++ : *j++);
    for (; i != iEnd; ++i) withCrossingsBelow(*i);
    for (; j != jEnd; ++j) withCrossingsBelow(*j);
    for (; c != cEnd; ++c) put(*c);
    return o;
}

// Room for n words in a buffer whose words are written anew before they
// are read: only growing, and then not copied.
void roomFor(UnsetVector<uint64_t> &words, size_t n) {
    if (words.size() >= n) return;
    words.clear();
    words.resize(n);
}

// The points of band k, each once and in order (keys): the ends of edges
// and the crossings that lie in its span of y, followed by kPastCount of
// kPastKeys.
__attribute__((noinline)) void pointsOfBand(WholeScratch &w, uint32_t k) {
    // The lower ends come in order, the upper ones nearly.
    uint64_t *const lo = w.ends.data() + w.loAt[k], *const hi = w.ends.data() + w.hiAt[k];
    uint64_t *const hiEnd = w.ends.data() + w.loAt[k + 1];
    sortNearlySorted(hi, hiEnd);
    // The band's crossings from its list, with room for all the scan's and
    // the key past them: written by a pointer, where growing them one by one
    // had the list's end stored at each. (The room only grows, band after
    // band: cut to each band's count, it was set up again for the next.)
    roomFor(w.crossings, w.pending.size() + 1);
    uint64_t *const cross = w.crossings.data();
    size_t crossings = 0;
    {
        const std::pair<uint32_t, uint64_t> *const pending = w.pending.data();
        uint64_t *c = cross;
        for (uint32_t i = w.lastPending[k]; i != kNoBand; i = pending[i].first) *c++ = pending[i].second;
        crossings = size_t(c - cross);
    }
    const size_t room = size_t(hiEnd - lo) + crossings;
    roomFor(w.keys, room + kPastCount);
    // (The keys past the last written in the room left for them, their
    // count kept apart: the room only grows.)
    auto endAt = [&](uint64_t *end) {
        std::fill(end, end + kPastCount, kPastKeys);
        w.keyCount = size_t(end + kPastCount - w.keys.data());
    };
    if (crossings == 0) {
        endAt(mergeUniqueInto(lo, hi, hi, hiEnd, w.keys.data()));
        return;
    }
    sortByKeyLikeStd(cross, cross + crossings, [](uint64_t key) { return key; });
    cross[crossings] = kPastKeys;
    endAt(mergeUniqueWithCrossings(lo, hi, hi, hiEnd, cross, cross + crossings, w.keys.data()));
}

// The length in x from which an edge's points in a band are looked for
// where it runs in the band only.
constexpr int64_t kLongInX = 32;

// The least and the most x, rounded down and up, of the slanted edge e
// (its lesser end first, its box narrow) between y0 and y1 within its span
// of y.
void xRunOf(const HalfEdge &e, int64_t y0, int64_t y1, int64_t &x0, int64_t &x1) {
    const int64_t ax = e.first.x(), ay = e.first.y();
    const int64_t dx = int64_t(e.second.x()) - ax, dy = int64_t(e.second.y()) - ay;
    // x = ax + (y - ay) dx / dy, rising with y where the edge rises.
    const int64_t lowY = dy > 0 ? y0 : y1, highY = dy > 0 ? y1 : y0;
    x0 = ax + floorDiv((lowY - ay) * dx, dy);
    x1 = ax - floorDiv(-(highY - ay) * dx, dy);
}

#ifdef DRVX_CLIP2_QUAD_LANES
// For each mask of four word lanes, the order of 32-bit lanes that packs
// the words of its lanes to the front, keeping their order.
struct PackLanes {
    alignas(32) int32_t of[16][8];
    constexpr PackLanes() : of() {
        for (unsigned mask = 0; mask < 16; ++mask) {
            unsigned n = 0;
            for (unsigned lane = 0; lane < 4; ++lane)
                if (mask >> lane & 1) {
                    of[mask][2 * n] = int32_t(2 * lane);
                    of[mask][2 * n + 1] = int32_t(2 * lane + 1);
                    ++n;
                }
        }
    }
};
constexpr PackLanes kPackLanes{};

// The words of k's lanes in mask, packed to the front in their order.
__attribute__((target("avx2"), always_inline)) inline __m256i packedLanes(__m256i k, unsigned mask) {
    return _mm256_permutevar8x32_epi32(k, _mm256_load_si256(reinterpret_cast<const __m256i *>(kPackLanes.of[mask])));
}

// The keys from it on below hi, four a step while four more lie below it
// (the keys end in four past any hi), whose low half (their y) is row:
// written at out, left past them. Gives where the four-step ends (the
// rest, fewer than four keys, left to the caller).
__attribute__((target("avx2"), noinline)) const uint64_t *takeRowWide(const uint64_t *it, uint64_t hi, uint32_t row,
                                                                     uint64_t *&out) {
    const __m256i lowHalf = _mm256_set1_epi64x(0xffffffff), rowV = _mm256_set1_epi64x(row);
    uint64_t *o = out;
    for (; it[3] < hi; it += 4) {
        const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(it));
        const unsigned take = unsigned(
            _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(k, lowHalf), rowV))));
        if (take == 0) continue;
        // (Packed in one store: out has room for a whole step.)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), packedLanes(k, take));
        o += __builtin_popcount(take);
    }
    out = o;
    return it;
}
#endif

#ifdef DRVX_CLIP2_QUAD_LANES
// The keys from it on up to last, four a step (the keys end in four past
// any last, which the last step reads and leaves): the points of the box
// of the slanted edge e (y within ylo .. ylo + yspan, as in the keys),
// below its highest y and left of its highest x and past its lower end,
// that it passes through are written at out,
// left past them. For a narrow edge, its lesser end first (so that its step
// in x is not negative), whose x and y differences from its first end fit
// 32 bits, as those of the points of its box do: slantedInBox in the lanes.
__attribute__((target("avx2"))) void takeKeysWide(const ReadyEdge &e, const uint64_t *it, uint64_t last, uint32_t ylo,
                                                  uint32_t yspan, uint64_t *&out) {
    const Point &a = e.he.first, &b = e.he.second;
    const int64_t stepX = int64_t(b.x()) - a.x(), stepY = int64_t(b.y()) - a.y();
    // The range of the turns at a square's corners about its lowest (see
    // SquareTest).
    const int64_t low = std::min<int64_t>(0, -stepY), high = stepX + std::max<int64_t>(0, -stepY);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i yloV = _mm256_set1_epi64x(ylo), spanV = _mm256_set1_epi64x(yspan);
    // (A word's low half by a blend with zero, not a mask: a constant the
    // less held in a register.)
    auto lowHalf = [&](__m256i v) __attribute__((target("avx2"), always_inline)) {
        return _mm256_blend_epi32(v, zero, 0xaa);
    };
    // The turn at a key's point, at = dx (y - ay) - dy (x - ax): the key's
    // low half is y + 2^31, unsigned, times dx (not negative) less the same
    // of ay, and its high half x + 2^31, of which ax's is taken in 32 bits
    // (the difference fits them within the box). Taken modulo 2^64 all
    // through: at itself is exact within the box.
    const __m256i axKey = _mm256_set1_epi64x(int64_t(uint32_t(a.x()) ^ 0x80000000u));
    const __m256i dx = _mm256_set1_epi64x(stepX), dy = _mm256_set1_epi64x(stepY);
    const uint64_t ayTurn = uint64_t(stepX) * (uint64_t(uint32_t(a.y()) ^ 0x80000000u));
    const __m256i ayTurnV = _mm256_set1_epi64x(int64_t(ayTurn));
    // Near the line (slantedInBox) where -high <= at <= -low: at + high,
    // unsigned, at most high - low; compared signed with 2^63 added.
    const __m256i shiftV = _mm256_set1_epi64x(int64_t(uint64_t(high) - ayTurn + (uint64_t(1) << 63)));
    const __m256i rangeV = _mm256_set1_epi64x(int64_t((uint64_t(high) - uint64_t(low)) ^ (uint64_t(1) << 63)));
    // slantedThroughSquare's steps for the points near the line, in every
    // lane: the bounds of its tests along the diagonals, none where the
    // edge's ends have one value (nothing then lies between), those of the
    // second for y + x + 2^32 of the keys' halves.
    const int64_t u1 = int64_t(a.y()) - a.x(), v1 = int64_t(b.y()) - b.x();
    const int64_t u2 = int64_t(a.y()) + a.x(), v2 = int64_t(b.y()) + b.x();
    const int64_t lift = (int64_t(1) << 32) - 1;
    // (The lower bounds less one, so that every compare has its bound
    // second, where it is read from memory when not held in a register.)
    const __m256i below1 = _mm256_set1_epi64x(u1 != v1 ? std::min(u1, v1) - 1 : INT64_MAX);
    const __m256i hi1 = _mm256_set1_epi64x(u1 != v1 ? std::max(u1, v1) : INT64_MIN);
    const __m256i below2 = _mm256_set1_epi64x(u2 != v2 ? std::min(u2, v2) + lift - 1 : INT64_MAX);
    const __m256i hi2 = _mm256_set1_epi64x(u2 != v2 ? std::max(u2, v2) + lift : INT64_MIN);
    // The keys of a step that pass the test, of those given.
    auto through = [&](__m256i k, unsigned given) __attribute__((target("avx2"), always_inline)) {
        const __m256i yRel = lowHalf(_mm256_sub_epi64(k, yloV));
        const __m256i kx = _mm256_srli_epi64(k, 32), px = _mm256_sub_epi32(kx, axKey);
        const __m256i turn = _mm256_sub_epi64(_mm256_mul_epu32(dx, k), _mm256_mul_epi32(dy, px));
        const __m256i far = _mm256_cmpgt_epi64(_mm256_add_epi64(turn, shiftV), rangeV);
        const __m256i skip = _mm256_or_si256(_mm256_cmpgt_epi64(yRel, spanV), far);
        // (The lanes not given only in the last step: the others' mask
        // then costs nothing.)
        unsigned look = unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(skip))) ^ 0xfu;
        if (given != 0xfu) look &= given;
        if (look == 0) return 0u;
        // On the edge; else a diagonal of the square crosses the edge (none
        // lies on the box's highest x or y).
        const __m256i at = _mm256_sub_epi64(turn, ayTurnV);
        const __m256i on = _mm256_cmpeq_epi64(at, zero);
        const __m256i ky = lowHalf(k);
        const __m256i t1 = _mm256_sub_epi64(ky, kx), t2 = _mm256_add_epi64(ky, kx);
        const __m256i at01 = _mm256_add_epi64(at, dx), at10 = _mm256_sub_epi64(at, dy);
        // (From at01: a constant the less held in a register.)
        const __m256i at11 = _mm256_sub_epi64(at01, dy);
        const __m256i turns11 = _mm256_castpd_si256(_mm256_blendv_pd(
            _mm256_castsi256_pd(_mm256_cmpgt_epi64(at11, zero)), _mm256_castsi256_pd(_mm256_cmpgt_epi64(zero, at11)),
            _mm256_castsi256_pd(_mm256_cmpgt_epi64(at, zero))));
        const __m256i cross1 =
            _mm256_andnot_si256(_mm256_cmpgt_epi64(t1, hi1), _mm256_and_si256(_mm256_cmpgt_epi64(t1, below1), turns11));
        // (Of opposite signs, neither zero: their bits differ in sign.)
        const __m256i turns2 =
            _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpeq_epi64(at01, zero), _mm256_cmpeq_epi64(at10, zero)),
                                _mm256_cmpgt_epi64(zero, _mm256_xor_si256(at01, at10)));
        const __m256i cross2 =
            _mm256_andnot_si256(_mm256_cmpgt_epi64(t2, hi2), _mm256_and_si256(_mm256_cmpgt_epi64(t2, below2), turns2));
        const __m256i cross = _mm256_or_si256(cross1, cross2);
        const __m256i in = _mm256_or_si256(on, cross);
        return look & unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(in)));
    };
    uint64_t *o = out;
    // (The keys of a step that pass written four at once, packed to the
    // front: out has room for a whole step past those taken before it, as
    // it has for all the keys walked.)
    for (; it[3] <= last; it += 4) {
        const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(it));
        const unsigned take = through(k, 0xfu);
        if (take == 0) continue;
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), packedLanes(k, take));
        o += __builtin_popcount(take);
    }
    // The last few: those up to last, the keys rising.
    unsigned upTo = 0;
    while (upTo < 3 && it[upTo] <= last) ++upTo;
    // (None left, a step in four: no test.)
    if (upTo != 0) {
        for (unsigned take = through(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(it)), (1u << upTo) - 1);
             take != 0; take &= take - 1)
            *o++ = it[__builtin_ctz(take)];
    }
    out = o;
}
#endif

// Every edge of band k takes, of the band's points other than its ends,
// those whose unit square it passes through: mostly none or one, put in
// where it belongs; several, found rising, are put in together. (Narrow
// where the set's box is: the steps of each made apart at compile time.)
template <bool narrow>
__attribute__((noinline)) void squaresOfBand(WholeScratch &w, std::vector<EdgePoints> &points, const EdgeBands &bands,
                                             uint32_t k) {
    // (The walks stop at the key past the last.)
    const uint64_t *finger = w.keys.data(), *const end = finger + w.keyCount - kPastCount;
    roomFor(w.through, w.keyCount);
    uint64_t *const through = w.through.data();
    auto take = [&](EdgePoints &to, const uint64_t *taken) {
        if (taken == through + 1)
            addPoint(to, keyWord(*through));
        else if (taken != through)
            to.mergeKeys(through, size_t(taken - through));
    };
    // The span of y of the band's points.
    const size_t m = bands.minY.size();
    const int bandLow = k == 0 ? INT_MIN : bands.minY[k];
    const int bandHigh = k + 1 < m ? bands.minY[k + 1] - 1 : INT_MAX;
#ifdef DRVX_CLIP2_QUAD_LANES
    const bool wide = wideIntegerLanes();
#endif
    // (Read once: the points written on the way could be the lists for all
    // the compiler knows.)
    const ReadyEdge *const edges = w.edges.data();
    for (const uint32_t *j = bands.index.data() + bands.at[k], *const jEnd = bands.index.data() + bands.at[k + 1];
         j != jEnd; ++j) {
        const ReadyEdge &e = edges[*j];
        const uint64_t from = firstKeyAtX(e.box.x0), to = firstKeyAtX(e.box.x1) | 0xffffffffu;
        const uint32_t ylo = uint32_t(e.box.y0) ^ 0x80000000u, yspan = uint32_t(e.box.y1 - int64_t(e.box.y0));
        while (*finger < from) ++finger;
        if (finger == end) break;
        if (*finger > to) continue;
        if (e.he.first.x() == e.he.second.x() || e.he.first.y() == e.he.second.y()) {
            // The keys of its box but its ends lie strictly between them:
            // all of a vertical edge's, and of a horizontal edge's, those
            // of its y (most of those between lie above or below it). (A
            // single point's walk stops short of kPastKeys too.)
            const uint64_t *it = finger;
            for (const uint64_t lo = std::min(e.lo, kPastKeys - 1); *it <= lo;) ++it;
            uint64_t *taken = through;
#ifdef DRVX_CLIP2_QUAD_LANES
            // A horizontal edge passes over many columns of keys, nearly
            // all above or below it: four a step where it spans some.
            if (wide && e.box.y0 == e.box.y1 && e.hi - *it >= (uint64_t(8) << 32))
                it = takeRowWide(it, e.hi, ylo, taken);
#endif
            for (const uint64_t hi = e.hi; *it < hi; ++it) {
                const uint64_t key = *it;
                *taken = key;
                taken += uint32_t(key) - ylo <= yspan;
            }
            take(points[size_t(e.id)], taken);
        } else {
            const uint64_t *it = finger;
            uint64_t last = to;
            // An edge reaching beyond the band passes through the squares
            // of the band's points only where its part in the band (and a
            // unit above) runs: its x there, a unit to the left included.
            // Worth working out for edges long in x only.
            const bool narrowEdge = narrow || narrowBox(e.box);
            if (int64_t(e.box.x1) - e.box.x0 >= kLongInX && narrowEdge && (e.box.y0 < bandLow || e.box.y1 > bandHigh)) {
                const int64_t y0 = std::max<int64_t>(e.box.y0, bandLow);
                const int64_t y1 = std::min<int64_t>(e.box.y1, int64_t(bandHigh) + 1);
                int64_t x0, x1;
                xRunOf(e.he, y0, y1, x0, x1);
                const uint64_t clipFrom = firstKeyAtX(int(std::max<int64_t>(x0 - 1, e.box.x0)));
                last = firstKeyAtX(int(std::min<int64_t>(x1, e.box.x1))) | 0xffffffffu;
                while (*it < clipFrom) ++it;
            }
            // A slanted edge takes no square of its box's highest x or y
            // but where the point lies on it, which only its ends there
            // do: the walks stop short of that x (and so of its upper end
            // and of kPastKeys) and pass over that y.
            last = std::min(last, firstKeyAtX(e.box.x1) - 1);
            const uint32_t belowTop = yspan - 1;
            // Most edges have no point of their box but their ends here:
            // the test is made ready at the first other. (Those after it
            // lie past the lower end, or it below the keys' span of y.)
            for (; *it <= last; ++it) {
                const uint64_t key = *it;
                if (uint32_t(key) - ylo <= belowTop && key != e.lo) break;
            }
            if (*it > last) continue;
            uint64_t *taken = through;
#ifdef DRVX_CLIP2_QUAD_LANES
            // Four a step pays where the keys left reach over some columns
            // of x; over fewer, the step's setting up costs more than it saves.
            if (wide && narrowEdge && last - *it >= (uint64_t(4) << 32)) {
                takeKeysWide(e, it, last, ylo, belowTop, taken);
                take(points[size_t(e.id)], taken);
                continue;
            }
#endif
            const SquareTest test(e.he, e.box, narrowEdge);
            for (; *it <= last; ++it) {
                const uint64_t key = *it;
                if (uint32_t(key) - ylo > belowTop) continue;
                if (test.slantedInBox(keyPoint(key))) *taken++ = key;
            }
            take(points[size_t(e.id)], taken);
        }
    }
}

// A table of ends seen, their keys themselves (read without a turn to the
// edges), the key of no end (kEmpty) marking an empty slot: an end with that
// key is never found, and left out where put in.
class EndsSeen {
public:
    static constexpr uint64_t kEmpty = ~uint64_t(0);

    // Room for n ends, in slots (at least twice as many).
    EndsSeen(UnsetVector<uint64_t> &slots, size_t n)
        : shift_(64 - bitsFor(n)), mask_(~size_t(0) >> shift_), slots_(roomIn(slots, mask_ + 1)) {}

    // Puts in an end not there yet.
    void put(uint64_t key) {
        size_t s = slotOf(key);
        while (slots_[s] != kEmpty) s = (s + 1) & mask_;
        slots_[s] = key;
    }

    // Whether the end is there (true), else puts it in.
    bool seenOrPut(uint64_t key) {
        size_t s = slotOf(key);
        while (slots_[s] != kEmpty && slots_[s] != key) s = (s + 1) & mask_;
        if (slots_[s] != kEmpty) return true;
        slots_[s] = key;
        return false;
    }

private:
    static int bitsFor(size_t n) {
        int bits = 1;
        while ((size_t(1) << bits) < 2 * n) ++bits;
        return bits;
    }
    static uint64_t *roomIn(UnsetVector<uint64_t> &slots, size_t count) {
        slots.resize(count);
        fillLanes(slots.data(), count, kEmpty);
        return slots.data();
    }
    size_t slotOf(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> shift_); }

    const int shift_;  // 64 less the bits of a slot's index
    const size_t mask_;
    uint64_t *const slots_;
};

// What the pass that makes the edges ready (readyEdges) gathers on the way
// for the scans that take them: besides each edge's flags below and testLo,
// and its lower end put in the table of ends seen where it is not that of
// the edge before.
struct Gathered {
    Box all;          // the box of all edges
    int64_t heights;  // the sum of their heights
    // The scan's own bands where their edges were counted on the way (see
    // OwnGuess) and every edge lies in them: their number (0 where not),
    // the lowest y of the first and their height's power of two; the count
    // of band k's edges then at w.at[k + 1], and each edge's bands set.
    uint32_t bands = 0;
    int64_t lowY = 0;
    int shift = 0;
};

// Bands of the scan's own guessed before the edges are made ready, from
// the library's starts alone, so that the pass that makes them ready counts
// the edges of each: some times as high as the starts lie apart on the
// mean, from a band below the lowest start to one above the highest (where
// an edge lies beyond them, the scan counts its own). (The points do not
// depend on the bands, see scanBands.)
struct OwnGuess {
    int64_t lowY;
    int shift;
    uint32_t bands;
};

// The scan of all bands at once, for bands as the library cuts them and
// edges in the library's order with no points yet (see scanBands), in the
// bands given.
void scanInBandsGiven(WholeScratch &w, std::vector<EdgePoints> &points, const EdgeBands &bands, EndsSeen &table,
                      const Gathered &g) {
    const size_t n = w.edges.size(), m = bands.minY.size();
    const int *const minY = bands.minY.data();
    // The ends of the edges by band, the lower ones first.
    w.loBand.resize(n);
    w.hiBand.resize(n);
    w.loAt.assign(m + 1, 0);
    w.hiAt.assign(m + 1, 0);
    // (Read once: the lists written could be one another for all the
    // compiler knows.)
    ReadyEdge *const edges = w.edges.data();
    const uint32_t *const first = w.first.data(), *const last = w.last.data();
    uint32_t *const loBand = w.loBand.data(), *const hiBand = w.hiBand.data();
    uint32_t *const loCount = w.loAt.data() + 1, *const hiCount = w.hiAt.data() + 1;
    // Most upper ends are the lower end of another edge too, in the same
    // band (that of their y), or the upper end of an edge before: only the
    // others are listed, where sorting them all, taken in the order of the
    // lower ends, moved many (hiBand kNoBand for those left out). The
    // lower ends are in the table (readyEdges). (Held here: the lists written
    // could be the table for all the compiler knows.)
    EndsSeen seen = table;
    for (size_t i = 0; i < n; ++i) {
        ReadyEdge &e = edges[i];
        // (Its ends are in its points already: see readyEdges.)
        const uint32_t f = first[i], l = last[i];
        // Its pairs are looked at in the first band where it lies at or
        // above the start.
        e.first = e.box.y0 >= minY[f] ? f : kNoBand;
        e.last = l;
        const uint32_t lo = bandAt(minY, f, l, e.he.first.y());
        loBand[i] = lo;
        ++loCount[lo];
        if (seen.seenOrPut(e.hi)) {
            hiBand[i] = kNoBand;
            continue;
        }
        const uint32_t hi = bandAt(minY, f, l, e.he.second.y());
        hiBand[i] = hi;
        ++hiCount[hi];
    }
    // Band k's lower ends at loAt[k] .. hiAt[k], its upper ones listed at
    // hiAt[k] .. loAt[k + 1], one after the other in ends.
    uint32_t at = 0;
    for (size_t k = 0; k < m; ++k) {
        const uint32_t los = w.loAt[k + 1], his = w.hiAt[k + 1];
        w.loAt[k] = at;
        w.hiAt[k] = at + los;
        at += los + his;
    }
    w.loAt[m] = w.hiAt[m] = at;
    w.ends.resize(at);
    uint64_t *const ends = w.ends.data();
    // (Both ends of each edge in one pass.)
    w.fill.resize(2 * m);
    uint32_t *const fillLo = w.fill.data(), *const fillHi = fillLo + m;
    std::copy(w.loAt.begin(), w.loAt.end() - 1, fillLo);
    std::copy(w.hiAt.begin(), w.hiAt.end() - 1, fillHi);
    for (size_t i = 0; i < n; ++i) {
        ends[fillLo[loBand[i]]++] = edges[i].lo;
        if (hiBand[i] != kNoBand) ends[fillHi[hiBand[i]]++] = edges[i].hi;
    }
    // Turns of points within a unit of all edges fit in 64 bits.
    const bool narrow = n != 0 && narrowBox(g.all);
#ifdef DRVX_CLIP2_QUAD_LANES
    const bool quad = narrow && wideIntegerLanes();
    // (Coordinate differences within the set then lie below 2^15.)
    const bool tiny = n != 0 && int64_t(g.all.x1) - g.all.x0 < (int64_t(1) << 15) &&
                      int64_t(g.all.y1) - g.all.y0 < (int64_t(1) << 15);
#else
    constexpr bool quad = false, tiny = false;
#endif
    w.pending.clear();
    w.lastPending.assign(m, kNoBand);
    // (Room for a crossing in eight edges, at once: a ring's buffers are
    // seldom kept, and grown step by step they are copied a dozen times.)
    w.pending.reserve(n / 8);
    for (uint32_t k = 0; k < m; ++k) {
        if (quad && tiny)
            crossBandEight(w, points, bands, k);
        else if (quad)
            crossBandQuad(w, points, bands, k);
        else if (narrow)
            crossBand<true>(w, points, bands, k);
        else
            crossBand<false>(w, points, bands, k);
        pointsOfBand(w, k);
        if (narrow)
            squaresOfBand<true>(w, points, bands, k);
        else
            squaresOfBand<false>(w, points, bands, k);
    }
}

// SquareTest's near-line bound for a point p of the box of the slanted
// edge e (its lesser end first, its step in x not negative, its box
// narrow), without setting up the whole test: whether the edge misses p's
// square by it, p's turn about the edge left in at. (An upright or level
// edge, every point of its box on its line, misses none by it.)
inline __attribute__((always_inline)) bool farFromLine(const ReadyEdge &e, const Point &p, int64_t &at) {
    const Point &a = e.he.first, &b = e.he.second;
    const int64_t dx = int64_t(b.x()) - a.x(), dy = int64_t(b.y()) - a.y();
    at = dx * (int64_t(p.y()) - a.y()) - dy * (int64_t(p.x()) - a.x());
    return at > 0 ? at + std::min<int64_t>(0, -dy) > 0 : at < 0 && at + dx + std::max<int64_t>(0, -dy) < 0;
}

// Adds to the points of e the point p of its box (not one of its ends)
// where e passes through p's unit square (see SquareTest); narrow where the
// scan's box is, boundTaken where the near-line bound has been taken
// already, giving p's turn about the edge (at): most points tested lie on
// the edge's line, and then pay no other step.
template <bool narrow, bool boundTaken = false>
__attribute__((noinline)) void takeIfThrough(EdgePoints &points, const ReadyEdge &e, const Point &p, int64_t at = 0) {
    const Point &a = e.he.first, &b = e.he.second;
    if (narrow) {
        // (An upright or level edge has every point of its box on its line,
        // which the bound passes.)
        if (boundTaken) {
            if (at == 0 || slantedThroughSquareAt<int64_t>(p, a, b, e.box.x1, e.box.y1, int64_t(b.x()) - a.x(),
                                                           int64_t(b.y()) - a.y(), at))
                addPoint(points, p);
            return;
        }
        if (farFromLine(e, p, at)) return;
        if (slantedThroughSquareAt<int64_t>(p, a, b, e.box.x1, e.box.y1, int64_t(b.x()) - a.x(),
                                            int64_t(b.y()) - a.y(), at))
            addPoint(points, p);
        return;
    }
    if (a.x() == b.x() || a.y() == b.y()) {
        addPoint(points, p);
        return;
    }
    if (!narrowBox(e.box)) {
        if (slantedThroughSquare<__int128>(p, a, b, e.box.x1, e.box.y1)) addPoint(points, p);
        return;
    }
    if (farFromLine(e, p, at)) return;
    if (slantedThroughSquareAt<int64_t>(p, a, b, e.box.x1, e.box.y1, int64_t(b.x()) - a.x(), int64_t(b.y()) - a.y(),
                                        at))
        addPoint(points, p);
}

// takeIfThrough, its near-line bound taken here first where the set is
// narrow: about half the points tested fail there, and then pay no call.
template <bool narrow>
inline __attribute__((always_inline)) void takeIfNear(std::vector<EdgePoints> &points, const ReadyEdge &e,
                                                      const Point &p) {
    // (An upright or level edge passes the bound.)
    int64_t at = 0;
    if (narrow && farFromLine(e, p, at)) return;
    takeIfThrough<narrow, narrow>(points[size_t(e.id)], e, p, at);
}

inline bool inSpanOfY(const Box &b, const Point &p) { return p.y() >= b.y0 && p.y() <= b.y1; }

// The pairs and the crossings of the scan in its own bands (see
// scanInOwnBands): m bands from lowY, 2^shift high, their edges listed in
// w.index from w.at; narrow where the set's box is, the steps of each made
// apart at compile time. (Out of line: set up in the same function, its
// pair loop keeps less of the edges in registers.)
template <bool narrow>
__attribute__((noinline)) void pairsInOwnBands(WholeScratch &w, std::vector<EdgePoints> &points, uint32_t m,
                                               int64_t lowY, int shift) {
    using Found = WholeScratch::Found;
    const size_t n = w.edges.size();
    // (Room for a crossing in eight edges, at once: a ring's buffers are
    // seldom kept, and grown step by step they are copied a dozen times.
    // Written by a count: a vector's own growth is not put in line in the
    // pair loop.)
    w.found.resize(n / 8 + 1);
    w.foundCount = 0;
    Scan::compute_intersection_pack pack;
    const ReadyEdge *const *const index = w.index.data();
    for (uint32_t k = 0; k < m; ++k) {
        const ReadyEdge *const *const end = index + w.at[k + 1];
        for (const ReadyEdge *const *o = index + w.at[k]; o != end; ++o) {
            const ReadyEdge &outer = **o;
            // Most edges lie in one band: first here.
            const bool outerFirst = outer.first == k;
            for (const ReadyEdge *const *in = o + 1; in != end; ++in) {
                const ReadyEdge &inner = **in;
                if (inner.box.x0 >= outer.box.x1) {
                    if (inner.box.x0 > outer.box.x1) break;
                    // The next edge of a ring going on rightwards: the pair
                    // shares that end and nothing else (neither is upright),
                    // and each end lies outside the other's box or is shared.
                    if (inner.lo == outer.hi && inner.box.x1 != outer.box.x1 && outer.box.x0 != outer.box.x1) continue;
                }
                if (inner.box.y1 < outer.box.y0 || inner.box.y0 > outer.box.y1) continue;
                if (!outerFirst && inner.first != k) continue;
                if (inner.box.x0 < outer.box.x1 && outer.lo != inner.lo && outer.hi != inner.hi &&
                    !(outer.below && inner.below)) {
                    Point crossing;
                    bool inSquares;
                    if (meets(outer.he, outer.box, inner.he, inner.box, narrow) &&
                        crossingOf(pack, crossing, outer.he, inner.he, inSquares)) {
                        if (!onBothSquares(crossing, inSquares)) {
                            addPoint(points[size_t(inner.id)], crossing);
                            addPoint(points[size_t(outer.id)], crossing);
                        }
                        const uint64_t key = wordKey(crossing);
                        if (!atAnEnd(key, outer, inner)) {
                            if (w.foundCount == w.found.size()) w.found.resize(2 * w.foundCount);
                            w.found[w.foundCount++] = {key, outer.id, inner.id};
                        }
                    }
                }
                // Inner's lesser end lies within outer's span of x (inner
                // comes later in order, and starts at or left of outer's
                // highest x): of the ends' tests of x, only those that can
                // fail are made.
                if (inner.testLo && inner.lo != outer.lo && inner.lo != outer.hi && inSpanOfY(outer.box, inner.he.first))
                    takeIfNear<narrow>(points, outer, inner.he.first);
                if (inner.testHi && inner.box.x1 <= outer.box.x1 && inner.hi != outer.lo && inner.hi != outer.hi &&
                    inSpanOfY(outer.box, inner.he.second))
                    takeIfNear<narrow>(points, outer, inner.he.second);
                if (outer.box.x0 == inner.box.x0 && outer.testLo && outer.lo != inner.lo && outer.lo != inner.hi &&
                    inSpanOfY(inner.box, outer.he.first))
                    takeIfNear<narrow>(points, inner, outer.he.first);
                if (outer.testHi && outer.box.x1 <= inner.box.x1 && outer.hi != inner.lo && outer.hi != inner.hi &&
                    inSpanOfY(inner.box, outer.he.second))
                    takeIfNear<narrow>(points, inner, outer.he.second);
            }
        }
    }
    const size_t found = w.foundCount;
    if (found == 0) return;
    // Each crossing against the edges of its band whose box holds it: the
    // crossings placed by band (few to a band, each band's then sorted),
    // where sorting them all as pairs costs more. The edges of the pair that
    // found it take it without the test, which it passes on both (see
    // onBothSquares) where they have it not yet. (One found by several pairs
    // is kept once, with the first pair: the others' edges are tested.)
    auto bandOf = [&](uint64_t key) {
        return uint32_t((int64_t(int(uint32_t(key) ^ 0x80000000u)) - lowY) >> shift);
    };
    uint32_t *const count = w.fill.data();
    std::fill(count, count + m, 0u);
    const Found *const all = w.found.data();
    for (size_t i = 0; i < found; ++i) ++count[bandOf(all[i].key)];
    for (uint32_t k = 1; k < m; ++k) count[k] += count[k - 1];
    w.foundByBand.resize(found);
    Found *const byBand = w.foundByBand.data();
    for (size_t i = found; i != 0; --i) byBand[--count[bandOf(all[i - 1].key)]] = all[i - 1];
    for (uint32_t k = 0; k < m; ++k) {
        // Band k's crossings start at count[k].
        Found *const first = byBand + count[k];
        Found *last = byBand + (k + 1 < m ? count[k + 1] : uint32_t(found));
        if (first == last) continue;
        // (Few to a band: the sort's insertion pass alone, in line, where
        // there are.)
        sortByKeyLikeStd(first, last, [](const Found &f) { return f.key; });
        last = std::unique(first, last, [](const Found &a, const Found &b) { return a.key == b.key; });
        const Found *finger = first, *const keysEnd = last;
        for (const ReadyEdge *const *j = index + w.at[k], *const *const end = index + w.at[k + 1]; j != end; ++j) {
            const ReadyEdge &e = **j;
            // Most edges of the band end left of the crossings left: passed
            // over first (the finger, which only rises, would pass none).
            const uint64_t to = firstKeyAtX(e.box.x1) | 0xffffffffu;
            if (finger->key > to) continue;
            const uint64_t from = firstKeyAtX(e.box.x0);
            while (finger != keysEnd && finger->key < from) ++finger;
            if (finger == keysEnd) break;
            for (const Found *it = finger; it != keysEnd && it->key <= to; ++it) {
                const uint64_t key = it->key;
                // (The box read again for each key: held in registers, it
                // would have the loop's others kept on the stack.)
                const int y = int(uint32_t(key) ^ 0x80000000u);
                if (y >= e.box.y0 && y <= e.box.y1 && key != e.lo && key != e.hi) {
                    if (it->outer == e.id || it->inner == e.id)
                        addPoint(points[size_t(e.id)], keyPoint(key));
                    else
                        takeIfNear<narrow>(points, e, keyPoint(key));
                }
            }
        }
    }
}

// The scan of a whole set, for bands as the library cuts them and edges in
// the library's order with no points yet (see scanBands), in bands of its
// own: of equal height, a few edges high, so that most edges lie in one.
// Every pair of edges whose boxes share a point is looked at once, in the
// first band both lie in: a pair the library looks at (the later one
// starting before the earlier one's highest x) is tested for a crossing,
// and each takes the other's ends that lie in its box. An end lying in an
// edge's box lies in the other edge's box too, so every end meets every
// edge whose box holds it there; the crossings, found on the way, are
// tested after against the edges of the band their y lies in.
void scanInOwnBands(WholeScratch &w, std::vector<EdgePoints> &points, EndsSeen &table, const Gathered &g) {
    const size_t n = w.edges.size();
    if (n == 0) return;
    ReadyEdge *const edges = w.edges.data();
    // Each end tested from one edge: the first (in order) of those it is the
    // lower end of, else the first of those it is the upper end of. The
    // lower ends come in order; the upper ones are looked up in a table of
    // the ends seen (an end with the key of none, which the table never
    // finds, is kept apart). The lower ends went in as the edges were made
    // ready. (Held here: the lists written could be the table for all the
    // compiler knows.)
    constexpr uint64_t kEmpty = EndsSeen::kEmpty;
    EndsSeen seen = table;
    const Box &all = g.all;
    const int64_t heights = g.heights;
    // (The lower ends rise: one with the key of none comes last.)
    bool emptySeen = edges[n - 1].lo == kEmpty;
    // Turns of points within a unit of all edges fit in 64 bits.
    const bool narrow = n != 0 && narrowBox(all);
    // Bands a power of two high, some times the edges' mean height, and
    // not many more than the edges. (A dozen times: in lower bands more
    // edges lie in two, and are set up and looked at twice, which costs
    // more than the few more pairs apart in y that taller ones hold.)
    const int64_t span = int64_t(all.y1) - all.y0;
    int shift = 0;
    int64_t lowY = all.y0;
    size_t entries = 0;
    uint32_t m = 0;
    // The bands counted as the edges were made ready, where they hold not
    // too many edges in all.
    bool counted = false;
    if (g.bands != 0) {
        m = g.bands;
        uint32_t *const at = w.at.data();
        for (uint32_t k = 0; k < m; ++k) at[k + 1] = uint32_t(entries += at[k + 1]);
        if (entries <= 4 * n) {
            counted = true;
            shift = g.shift;
            lowY = g.lowY;
            w.at.resize(m + 1);
        }
    }
    if (!counted) {
        while ((int64_t(1) << shift) < 12 * (heights / int64_t(n)) + 1) ++shift;
        while ((span >> shift) > int64_t(2 * n)) ++shift;
        // Each edge's bands and the count of each band's edges in one pass,
        // again with higher bands where the edges would lie in too many (their
        // number summed with the counts: not edge by edge).
        for (;;) {
            m = uint32_t(span >> shift) + 1;
            w.at.assign(m + 1, 0);
            uint32_t *const at = w.at.data(), *const count = at + 1;
            for (size_t i = 0; i < n; ++i) {
                ReadyEdge &e = edges[i];
                const uint32_t f = uint32_t((int64_t(e.box.y0) - all.y0) >> shift);
                const uint32_t l = uint32_t((int64_t(e.box.y1) - all.y0) >> shift);
                e.first = f;
                e.last = l;
                // Most lie in one band.
                ++count[f];
                for (uint32_t k = f + 1; k <= l; ++k) ++count[k];
            }
            // (Each count fits in 32 bits, their sum before a retry may not.)
            entries = 0;
            for (uint32_t k = 0; k < m; ++k) at[k + 1] = uint32_t(entries += count[k]);
            if (entries <= 4 * n || (span >> shift) == 0) break;
            ++shift;
        }
    }
    w.index.resize(entries);
    w.fill.assign(w.at.begin(), w.at.end() - 1);
    // The edges in their bands, and their upper ends looked up on the way.
    {
        // (Two edges past the last for the look-ahead below, in room
        // reserved where the edges were made ready: they stay in place.)
        w.edges.resize(n + 2);
        assert(w.edges.data() == edges);
        edges[n].lo = edges[n + 1].lo = edges[n - 1].lo;
        uint32_t *const fill = w.fill.data();
        const ReadyEdge **const slot = w.index.data();
        for (uint32_t i = 0; i < uint32_t(n); ++i) {
            ReadyEdge &e = edges[i];
            // (Its ends are in its points already: see readyEdges.)
            const uint32_t f = e.first, l = e.last;
            slot[fill[f]++] = &e;
            // (Most lie in one band: no loop set up for them.)
            if (l != f)
                for (uint32_t k = f + 1; k <= l; ++k) slot[fill[k]++] = &e;
            // Every lower end is in the table: an upper end that is the
            // lower end of the edge two on (as most are, a ring's edges in
            // this order) is seen without a look-up. The edges past the last
            // hold a lower end too, and one with the key of none is a lower
            // end only when it has been seen already. (Marked unlikely,
            // though it is the more common, the look-up laid out in line
            // keeps its hash shift in a register: a shorter loop.)
            const uint64_t hi = e.hi;
            if (__builtin_expect(hi == (&e)[2].lo, 0) || seen.seenOrPut(hi)) {
                e.testHi = false;
                continue;
            }
            // (An end with the key of none, never found, is kept apart.)
            if (hi == kEmpty) {
                e.testHi = !emptySeen;
                emptySeen = true;
                continue;
            }
            e.testHi = true;
        }
    }

    w.edges.resize(n);
    if (narrow)
        pairsInOwnBands<true>(w, points, m, lowY, shift);
    else
        pairsInOwnBands<false>(w, points, m, lowY, shift);
}

}  // namespace

namespace {

// Whether an edge made ready (its keys lo and hi, its index id) whose lower
// end is not above that of the one made ready before it comes after that
// one in the library's order: a seldom asked order of two edges from one
// lower end.
inline bool readyAfter(const ReadyEdge &before, uint64_t lo, uint64_t hi, int id) {
    return lo == before.lo && (before.hi < hi || (before.hi == hi && before.id < id));
}

// Notes the size of an edge's points in sizes, and where it has none puts
// in its ends (he, its lesser end first; same where they are one point),
// which it takes in every scan: its set is then touched once here, where
// the pass that makes the edges ready reads its size anyway, not again by
// the scan (the sets of a ring's edges, taken in the order of their ends,
// lie all over a buffer larger than the cache). A scan that goes on from
// sets of points puts in an edge's ends where they are not there already.
inline __attribute__((always_inline)) void takeEnds(EdgePoints &set, const HalfEdge &he, bool same, size_t &sizes) {
    const size_t size = set.size();
    sizes |= size;
    if (size == 0) set.setEnds(he, same);
}

#ifdef DRVX_CLIP2_QUAD_LANES
static_assert(offsetof(ReadyEdge, hi) == offsetof(ReadyEdge, lo) + 8 && offsetof(ReadyEdge, box) % 4 == 0 &&
                  offsetof(ReadyEdge, last) == offsetof(ReadyEdge, first) + 4,
              "a ready edge's keys lie side by side, and its bands");
static_assert(sizeof(ScanEdge) == 20 && offsetof(ScanEdge, second) == 16, "a scan edge is its ends, then its index");

// readyEdges' pass over the n edges at e, written at out: an edge's keys,
// its ends and its box each one step in the lanes of one word pair, where
// word by word they held more registers than there are (the sets of points
// were read from memory again for every edge). The box of all edges as the
// least and the most of each lane.
template <bool guessed>
__attribute__((target("avx2"))) bool readyEdgesWide(ReadyEdge *const out, const ScanEdge *e, const size_t n,
                                                    EdgePoints *const sets, int lowest, EndsSeen &table,
                                                    bool &inOrder, Gathered &g, const OwnGuess &guess,
                                                    uint32_t *const count) {
    const __m128i flip = _mm_set1_epi64x(int64_t(0x8000000080000000ull));
    // (The heights summed in the upper word.)
    __m128i least = _mm_set1_epi32(INT_MAX), most = _mm_set1_epi32(INT_MIN), heights = _mm_setzero_si128();
    size_t sizes = 0;
    bool rising = true;
    // (Held here: the edges written could be the table for all the compiler
    // knows.)
    EndsSeen seen = table;
    const __m128i lowYs = _mm_set1_epi32(int(uint32_t(guess.lowY))), beyond = _mm_set1_epi32(int(guess.bands));
    const __m128i shiftBy = _mm_cvtsi32_si128(guess.shift);
    // The lower end of the edge before; the first's is below none, and
    // tested.
    uint64_t lastLo = n != 0 ? ~std::min(wordKey(e->first.first), wordKey(e->first.second)) : 0;
    ReadyEdge *r = out;
    for (const ScanEdge *const eEnd = e + n; e != eEnd; ++e, ++r) {
        // The ends: xa, ya, xb, yb; their keys each end's word turned
        // half about.
        __m128i he = _mm_loadu_si128(reinterpret_cast<const __m128i *>(e));
        __m128i keys = _mm_xor_si128(_mm_shuffle_epi32(he, _MM_SHUFFLE(2, 3, 0, 1)), flip);
        uint64_t lo = uint64_t(_mm_cvtsi128_si64(keys)), hi = uint64_t(_mm_extract_epi64(keys, 1));
        if (hi < lo) {
            std::swap(lo, hi);
            he = _mm_shuffle_epi32(he, _MM_SHUFFLE(1, 0, 3, 2));
            keys = _mm_shuffle_epi32(keys, _MM_SHUFFLE(1, 0, 3, 2));
        }
        const int id = e->second;
        // The box: xa, xb and the least and the most y, from xa, xb, ya, yb
        // beside xa, xb, yb, ya.
        const __m128i ys = _mm_shuffle_epi32(he, _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i sy = _mm_shuffle_epi32(he, _MM_SHUFFLE(1, 3, 2, 0));
        const __m128i box = _mm_blend_epi32(_mm_min_epi32(ys, sy), _mm_max_epi32(ys, sy), 0x8);
        char *const at = static_cast<char *>(static_cast<void *>(r));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(at + offsetof(ReadyEdge, lo)), keys);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(at + offsetof(ReadyEdge, he)), he);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(at + offsetof(ReadyEdge, box)), box);
        least = _mm_min_epi32(least, box);
        most = _mm_max_epi32(most, box);
        heights = _mm_add_epi64(heights, _mm_srli_epi64(_mm_sub_epi32(box, _mm_slli_epi64(box, 32)), 32));
        r->id = id;
        r->below = _mm_extract_epi32(box, 2) < lowest;
        if (guessed) {
            // The bands of y0 and y1 in their lanes: below the lowest, the
            // difference wraps to beyond the last, which the one past takes.
            // (In 32 bits, so wrapped from further away as well: the box of
            // all tells after whether any did.)
            const __m128i bands = _mm_min_epu32(_mm_srl_epi32(_mm_sub_epi32(box, lowYs), shiftBy), beyond);
            _mm_storeh_pi(reinterpret_cast<__m64 *>(at + offsetof(ReadyEdge, first)), _mm_castsi128_ps(bands));
            const uint32_t f = uint32_t(_mm_extract_epi32(bands, 2)), l = uint32_t(_mm_extract_epi32(bands, 3));
            ++count[f];
            // (Most lie in one band: no loop set up for them.)
            if (l != f)
                for (uint32_t k = f + 1; k <= l; ++k) ++count[k];
        }
        const bool testLo = lo != lastLo;
        r->testLo = testLo;
        // (Marked likely, as it is: so laid out, the put keeps the table's
        // hash shift in a register.)
        if (__builtin_expect(testLo, 1)) seen.put(lo);
        if (lo <= lastLo && r != out) rising &= readyAfter(r[-1], lo, hi, id);
        lastLo = lo;
        takeEnds(sets[size_t(id)], r->he, lo == hi, sizes);
    }
    g.all = {_mm_cvtsi128_si32(least), _mm_extract_epi32(most, 1), _mm_extract_epi32(least, 2),
             _mm_extract_epi32(most, 3)};
    g.heights = _mm_extract_epi64(heights, 1);
    // (The bands counted where every edge lies within them.)
    if (guessed && g.all.y0 >= guess.lowY &&
        int64_t(g.all.y1) - guess.lowY < int64_t(uint64_t(guess.bands) << guess.shift)) {
        g.bands = guess.bands;
        g.lowY = guess.lowY;
        g.shift = guess.shift;
    }
    inOrder = rising;
    return inOrder && sizes == 0;
}
#endif

// Makes the edges ready for a whole scan: whether they come in the
// library's order (inOrder) and have no points yet besides. What the scans
// ask of all edges is gathered on the way (g, seen; below: under lowest).
bool readyEdges(WholeScratch &w, std::vector<EdgePoints> &points, const std::vector<ScanEdge> &edges, int lowest,
                EndsSeen &seen, bool &inOrder, Gathered &g, const OwnGuess *guess = nullptr) {
    const size_t n = edges.size();
    // (Room for the two edges past the last that scanInOwnBands adds.)
    w.edges.reserve(n + 2);
    w.edges.resize(n);
    ReadyEdge *const out = w.edges.data();
#ifdef DRVX_CLIP2_QUAD_LANES
    if (wideIntegerLanes()) {
        if (guess == nullptr)
            return readyEdgesWide<false>(out, edges.data(), n, points.data(), lowest, seen, inOrder, g, {}, nullptr);
        // The own bands' counts, and one past the last for the edges beyond.
        w.at.assign(size_t(guess->bands) + 2, 0);
        return readyEdgesWide<true>(out, edges.data(), n, points.data(), lowest, seen, inOrder, g, *guess,
                                    w.at.data() + 1);
    }
#else
    (void)guess;
#endif
    Box all{INT_MAX, INT_MIN, INT_MAX, INT_MIN};
    int64_t heights = 0;
    // Both tallied in the one pass that makes the edges ready: they nearly
    // always come in order with no points, and the answers count only at
    // the end.
    // (The sizes of the lists gathered in one word: none has a point where
    // it stays 0.)
    size_t sizes = 0;
    bool rising = true;
    // (The lower end of the edge before: the first's is below none.)
    uint64_t lastLo = 0;
    // (Read once: the edges written could be the lists for all the
    // compiler knows.)
    EdgePoints *const sets = points.data();
    // (Walked by pointers: a count besides would hold one more register.)
    ReadyEdge *r = out;
    for (const ScanEdge *ei = edges.data(), *const eEnd = ei + n; ei != eEnd; ++ei, ++r) {
        const ScanEdge &e = *ei;
        // The ends as words (x in the low half), swapped with their keys:
        // the whole step stays in whole-word registers.
        uint64_t u, v;
        std::memcpy(&u, &e.first.first, sizeof u);
        std::memcpy(&v, &e.first.second, sizeof v);
        uint64_t lo = wordKey(e.first.first), hi = wordKey(e.first.second);
        if (hi < lo) {
            std::swap(lo, hi);
            std::swap(u, v);
        }
        const int id = e.second;
        r->lo = lo;
        r->hi = hi;
        // The box as well, x0 and x1 (the lesser end's key is the lesser:
        // its x is not the greater) straight from the ends' low halves, then
        // y0 and y1 as one word.
        const uint64_t ay = u >> 32, by = v >> 32;
        const uint32_t x0 = uint32_t(u), x1 = uint32_t(v);
        const uint64_t ys = int(ay) < int(by) ? ay | by << 32 : by | ay << 32;
        char *const he = static_cast<char *>(static_cast<void *>(&r->he));
        std::memcpy(he, &u, sizeof u);
        std::memcpy(he + sizeof u, &v, sizeof v);
        char *const box = static_cast<char *>(static_cast<void *>(&r->box));
        std::memcpy(box, &x0, sizeof x0);
        std::memcpy(box + sizeof x0, &x1, sizeof x1);
        std::memcpy(box + 2 * sizeof x0, &ys, sizeof ys);
        r->id = id;
        widen(all, r->box);
        heights += int64_t(r->box.y1) - r->box.y0;
        r->below = r->box.y0 < lowest;
        // (The first's lower end is tested too.)
        r->testLo = lo != lastLo || r == out;
        if (r->testLo) seen.put(lo);
        // (Its bands and other flags are set by the scan that takes it.)
        takeEnds(sets[size_t(id)], r->he, lo == hi, sizes);
        // The order of two edges from one lower end, seldom asked, from the
        // one before as written.
        if (lo <= lastLo && r != out) rising &= readyAfter(r[-1], lo, hi, id);
        lastLo = lo;
    }
    g.all = all;
    g.heights = heights;
    inOrder = rising;
    return inOrder && sizes == 0;
}

// Whether the library's m bands hold few of the n edges each, where bands
// of the scan's own cost less (see scanBands): up to about ten edges a
// band (each in two bands or so), by the counts of the clean's rings.
inline bool fewPerBand(size_t n, size_t m) {
    // (The table of ends seen names an edge in 32 bits.)
    return n < 11 * m && n < (size_t(1) << 30);
}

}  // namespace

void scanBands(std::vector<EdgePoints> &points, const std::vector<ScanEdge> &edges, const EdgeBands &bands) {
    WholeScratch &w = wholeScratch();
    bool inOrder;
    // (The table of ends seen sized for the scan that takes them.)
    const bool own = fewPerBand(edges.size(), bands.minY.size());
    EndsSeen seen(w.slots, own ? edges.size() : 2 * edges.size());
    Gathered g;
    const bool whole =
        readyEdges(w, points, edges, bands.minY.empty() ? INT_MIN : bands.minY[0], seen, inOrder, g);
    // The split points do not depend on the bands: an edge splits at its
    // ends, at the crossings of the pairs the scan looks at, and at every
    // end or crossing whose unit square it passes through. Of the pairs a
    // band's scan would look at (by their ends and their reach in x), those
    // are looked at that share a band with one of them at or above its
    // start; with the library's bands that is every such pair whose spans
    // of y touch but those that both reach below the first start (where
    // that is not the lowest y), and each end or crossing comes in a band
    // together with every edge whose box holds it. So in the library's
    // bands, in its order, each pair is looked at once, in the first band
    // they share, and each point is tested against the edges of the one
    // band its y lies in. Nor do they depend on which bands: where the
    // library's bands hold few edges each (the edges seldom near others),
    // bands of the scan's own are cheaper, every pair of touching boxes
    // taking the other's ends there, than the library's bands with their
    // points gathered and sorted band by band; where the edges crowd, the
    // library's bands and their points cost less than testing ends pair by
    // pair.
    if (whole && bandsAsCut(w, bands)) {
        if (own)
            scanInOwnBands(w, points, seen, g);
        else
            scanInBandsGiven(w, points, bands, seen, g);
    } else {
        std::vector<BandEdge> ready;
        ready.reserve(edges.size());
        for (const ScanEdge &e : edges) ready.push_back(bandEdgeOf(e));
        // The band each edge was last in, plus one.
        std::vector<uint32_t> last(edges.size(), 0);
        BandScratch &s = threadScratch();
        for (size_t k = 0; k + 1 < bands.at.size(); ++k) {
            s.edges.clear();
            Box all{INT_MAX, INT_MIN, INT_MAX, INT_MIN};
            bool someOld = false, rising = true;
            for (uint32_t j = bands.at[k]; j < bands.at[k + 1]; ++j) {
                const uint32_t i = bands.index[j];
                rising = rising && (j == bands.at[k] || bands.index[j - 1] < i);
                s.edges.push_back(ready[i]);
                BandEdge &e = s.edges.back();
                e.above = e.box.y0 >= bands.minY[k];
                e.fresh = last[i] != k || k == 0;
                last[i] = uint32_t(k + 1);
                someOld = someOld || !e.fresh;
                widen(all, e.box);
            }
            if (!(inOrder && rising)) std::sort(s.edges.begin(), s.edges.end());
            scanGathered(s, points, bands.minY[k], !s.edges.empty() && narrowBox(all), someOld);
        }
    }
    if (w.edges.capacity() > kKeptWhole) w = WholeScratch();
}

namespace {

// Each edge's first and last band where the library cuts its bands at minY
// (rising, at least two): the one below the first start at or above its
// lowest y (the first where there is none below) and the last whose start
// is at or below its highest y (the first where there is none), into
// w.first and w.last, and the number of edges of each band k into
// w.cut.at[k + 1]. Gives the number of bands of all edges together.
size_t binCut(WholeScratch &w, const std::vector<int> &minY) {
    const size_t n = w.edges.size(), m = minY.size();
    w.first.resize(n);
    w.last.resize(n);
    // The starts but the first (whose band holds what lies below it too):
    // the number of them below a y, from a table of the number below each
    // of a few times as many steps of y as there are starts; from there,
    // seldom a start or two on.
    const int *const starts = minY.data() + 1;
    const uint32_t count = uint32_t(m - 1);
    const int64_t lowS = starts[0], highS = starts[count - 1];
    int step = 0;
    while (((highS - lowS) >> step) >= int64_t(4 * m)) ++step;
    w.below.resize(size_t((highS - lowS) >> step) + 1);
    for (uint32_t t = 0, c = 0; t < w.below.size(); ++t) {
        const int64_t at = lowS + (int64_t(t) << step);
        while (c < count && starts[c] < at) ++c;
        w.below[t] = c;
    }
    const uint32_t *const below = w.below.data();
    w.cut.at.assign(m + 1, 0);
    uint32_t *const at = w.cut.at.data();
    size_t entries = 0;
    // (Read once: the bands written could be the edges for all the compiler
    // knows.)
    const ReadyEdge *const edges = w.edges.data();
    uint32_t *const first = w.first.data(), *const last = w.last.data();
    for (size_t i = 0; i < n; ++i) {
        const Box &b = edges[i].box;
        uint32_t f = 0;
        if (b.y0 > highS) {
            f = count;
        } else if (b.y0 > lowS) {
            f = below[size_t((int64_t(b.y0) - lowS) >> step)];
            while (starts[f] < b.y0) ++f;
        }
        // Edges are short: their last band is seldom more than a start on.
        uint32_t l = f;
        while (l < count && starts[l] <= b.y1) ++l;
        first[i] = f;
        last[i] = l;
        entries += size_t(l - f) + 1;
        ++at[f + 1];
        for (uint32_t k = f + 1; k <= l; ++k) ++at[k + 1];
    }
    return entries;
}

// The lists of the bands binCut gives, into w.cut (with minY).
void listCut(WholeScratch &w, const std::vector<int> &minY, size_t entries) {
    const size_t n = w.edges.size(), m = minY.size();
    EdgeBands &cut = w.cut;
    cut.minY.assign(minY.begin(), minY.end());
    const uint32_t *const first = w.first.data(), *const last = w.last.data();
    for (size_t k = 0; k < m; ++k) cut.at[k + 1] += cut.at[k];
    cut.index.resize(entries);
    w.fill.assign(cut.at.begin(), cut.at.end() - 1);
    uint32_t *const fill = w.fill.data(), *const index = cut.index.data();
    for (uint32_t i = 0; i < uint32_t(n); ++i) {
        const uint32_t f = first[i], l = last[i];
        index[fill[f]++] = i;
        // (Most lie in one band: no loop set up for them.)
        if (l != f)
            for (uint32_t k = f + 1; k <= l; ++k) index[fill[k]++] = i;
    }
}

// The edges a band of the scan in the bands given holds, about, by the
// counts of the clean's looping rings (see widerStarts; the more, as the
// pair loop of a small set passes over pairs apart in y eight a step).
constexpr size_t kEdgesPerBand = 448;

// The starts of wider bands than the library's minY for the scan in the
// bands given, of about kEdgesPerBand of the n edges each: every few of its
// starts, the first kept. The points do not depend on the bands (see
// scanBands); in wider bands an edge lies in fewer, and is set up fewer
// times for its pairs and points, where the few more pairs apart in y and
// points beyond its span of y that it then passes over cost less.
const std::vector<int> &widerStarts(WholeScratch &w, const std::vector<int> &minY) {
    const size_t m = minY.size(), step = kEdgesPerBand * m / std::max<size_t>(w.edges.size(), 1);
    if (step < 2) return minY;
    w.wider.clear();
    for (size_t k = 0; k < m; k += step) w.wider.push_back(minY[k]);
    return w.wider;
}

}  // namespace

void scanCutBands(std::vector<EdgePoints> &points, const std::vector<ScanEdge> &edges, const std::vector<int> &minY) {
    const size_t n = edges.size(), m = minY.size();
    const bool fits = m != 0 && m < UINT32_MAX && n < UINT32_MAX;
    WholeScratch &w = wholeScratch();
    bool inOrder = false;
    // (The table of ends seen sized for the scan that takes them.)
    const bool own = fewPerBand(n, m);
    EndsSeen seen(w.slots, !fits ? 0 : own ? n : 2 * n);
    Gathered g;
    OwnGuess guess{0, -1, 0};
    if (fits && own && m > 1 && minY[m - 1] > minY[0]) {
        // Ten times as high as the starts lie apart: about the height
        // scanInOwnBands would choose from the edges' for the clean's rings
        // (their starts lie some times closer than their edges are high).
        const int64_t low = minY[0], high = minY[m - 1], apart = (high - low) / int64_t(m - 1);
        int shift = 0;
        while ((int64_t(1) << shift) < 10 * apart + 1) ++shift;
        while (((high - low) >> shift) > int64_t(2 * n)) ++shift;
        // (Their y taken in 32 bits from the lowest band's: all of them
        // within 2^32 of it.)
        const int64_t lowY = low - (int64_t(1) << shift), bands = ((high - lowY) >> shift) + 2;
        if (shift < 31 && (bands << shift) < (int64_t(1) << 32)) guess = {lowY, shift, uint32_t(bands)};
    }
    const bool whole =
        fits && readyEdges(w, points, edges, minY[0], seen, inOrder, g, guess.shift >= 0 ? &guess : nullptr);
    // The scan's own bands take the lowest start only: the points are those
    // of one band from there, as of the library's bands (see scanBands), so
    // whether the starts rise is not asked (the clean's rings of few edges
    // a band have thousands of starts).
    bool rising = fits;
    if (!(whole && own))
        for (size_t k = 1; rising && k < m; ++k) rising = minY[k - 1] < minY[k];
    if (!rising) {
        // Not bands the library cuts: the edges in one band.
        EdgeBands one{{0, uint32_t(n)}, {}, {m == 0 ? INT_MIN : minY[0]}};
        for (uint32_t i = 0; i < uint32_t(n); ++i) one.index.push_back(i);
        scanBands(points, edges, one);
        return;
    }
    if (whole && own) {
        // No lists of the bands' edges needed.
        scanInOwnBands(w, points, seen, g);
    } else {
        const std::vector<int> &starts = whole ? widerStarts(w, minY) : minY;
        size_t entries = n;
        if (starts.size() == 1) {
            w.first.assign(n, 0);
            w.last.assign(n, 0);
            w.cut.at.assign({0, uint32_t(n)});
        } else {
            entries = binCut(w, starts);
        }
        listCut(w, starts, entries);
        if (!whole) {
            // The scan band by band, from the library's bands.
            const EdgeBands cut = w.cut;
            scanBands(points, edges, cut);
            return;
        }
        scanInBandsGiven(w, points, w.cut, seen, g);
    }
    if (w.edges.capacity() > kKeptWhole) w = WholeScratch();
}

}  // namespace drvxclip2
