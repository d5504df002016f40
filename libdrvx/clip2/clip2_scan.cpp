#include "clip2_scan.h"

#include <algorithm>
#include <cstdint>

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
template <typename T>
bool slantedMeet(const Point &a, const Point &b, const Point &c, const Point &d) {
    if (a == c) return !(b == d) && turn<T>(a, b, d) == 0;
    if (a == d) return !(b == c) && turn<T>(a, b, c) == 0;
    if (b == c) return !(a == d) && turn<T>(b, a, d) == 0;
    if (b == d) return !(a == c) && turn<T>(b, a, c) == 0;
    const int s1 = turn<T>(c, d, a);
    if (s1 == 0 && between(a, c, d)) return true;
    const int s2 = turn<T>(c, d, b);
    if (s2 == 0 && between(b, c, d)) return true;
    if (s1 == s2 && s1 != 0) return false;
    const int s3 = turn<T>(a, b, c);
    if (s3 == 0 && between(c, a, b)) return true;
    const int s4 = turn<T>(a, b, d);
    if (s4 == 0 && between(d, a, b)) return true;
    return s3 != s4;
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
template <typename T>
bool slantedThroughSquare(const Point &p, const Point &a, const Point &b, int x1, int y1) {
    auto sign = [](T v) { return (v > 0) - (v < 0); };
    const T dx = T(b.x()) - a.x(), dy = T(b.y()) - a.y();
    const T at = dx * (T(p.y()) - a.y()) - dy * (T(p.x()) - a.x());
    if (at == 0) return true;
    if (p.x() == x1 || p.y() == y1) return false;
    // The turns p -> p11 -> q and p01 -> p10 -> q of an end q of the edge.
    auto byMain = [&](const Point &q) {
        const int64_t v = int64_t(q.y()) - p.y() - (int64_t(q.x()) - p.x());
        return (v > 0) - (v < 0);
    };
    auto byOther = [&](const Point &q) {
        const int64_t v = int64_t(q.y()) - p.y() - 1 + (int64_t(q.x()) - p.x());
        return (v > 0) - (v < 0);
    };
    const int s0 = sign(at), s11 = sign(at + dx - dy);
    if (s11 != 0 && s11 != s0 && byMain(a) != byMain(b)) return true;
    const int s01 = sign(at + dx), s10 = sign(at - dy);
    return s01 != 0 && s10 != 0 && s01 != s10 && byOther(a) != byOther(b);
}

constexpr int64_t kNarrow = int64_t(1) << 31;

}  // namespace

bool edgesMeet(const HalfEdge &e1, const HalfEdge &e2) {
    const Point &a = e1.first, &b = e1.second, &c = e2.first, &d = e2.second;
    const int ax0 = std::min(a.x(), b.x()), ax1 = std::max(a.x(), b.x());
    const int ay0 = std::min(a.y(), b.y()), ay1 = std::max(a.y(), b.y());
    const int cx0 = std::min(c.x(), d.x()), cx1 = std::max(c.x(), d.x());
    const int cy0 = std::min(c.y(), d.y()), cy1 = std::max(c.y(), d.y());
    if (ax0 < cx1 && ax1 > cx0 && ay0 < cy1 && ay1 > cy0) {
        const bool narrow = int64_t(std::max(ax1, cx1)) - std::min(ax0, cx0) < kNarrow &&
                            int64_t(std::max(ay1, cy1)) - std::min(ay0, cy0) < kNarrow;
        return narrow ? slantedMeet<int64_t>(a, b, c, d) : slantedMeet<__int128>(a, b, c, d);
    }
    // Otherwise only edges along one vertical or horizontal line, overlapping
    // over a length and not the same, meet.
    if (a.x() == b.x() && c.x() == d.x() && a.x() == c.x())
        return ay0 < cy1 && ay1 > cy0 && !(ay0 == cy0 && ay1 == cy1);
    if (a.y() == b.y() && c.y() == d.y() && a.y() == c.y())
        return ax0 < cx1 && ax1 > cx0 && !(ax0 == cx0 && ax1 == cx1);
    return false;
}

namespace {

// The unit-square test of one edge, made for many points in turn.
class SquareTest {
public:
    explicit SquareTest(const HalfEdge &e)
        : a_(e.first), b_(e.second), x0_(std::min(a_.x(), b_.x())), x1_(std::max(a_.x(), b_.x())),
          y0_(std::min(a_.y(), b_.y())), y1_(std::max(a_.y(), b_.y())), slanted_(a_.x() != b_.x() && a_.y() != b_.y()),
          // The turns reach one unit beyond the edge's box.
          narrow_(int64_t(x1_) - x0_ + 1 < kNarrow && int64_t(y1_) - y0_ + 1 < kNarrow) {}

    bool operator()(const Point &p) const {
        if (p == b_ || p == a_) return true;
        if (p.x() < x0_ || p.x() > x1_ || p.y() < y0_ || p.y() > y1_) return false;
        if (!slanted_) return true;
        return narrow_ ? slantedThroughSquare<int64_t>(p, a_, b_, x1_, y1_)
                       : slantedThroughSquare<__int128>(p, a_, b_, x1_, y1_);
    }

private:
    Point a_, b_;
    int x0_, x1_, y0_, y1_;
    bool slanted_, narrow_;
};

// Adds p where it belongs, unless there already.
inline void addPoint(EdgePoints &points, const Point &p) {
    auto at = points.begin();
    while (at != points.end() && *at < p) ++at;
    if (at == points.end() || !(*at == p)) points.insert(at, p);
}

}  // namespace

bool passesUnitSquare(const Point &p, const HalfEdge &e) {
    return SquareTest(e)(p);
}

namespace {

// The library's compute_intersection(crossing, he1, he2) for two edges known
// to meet: its steps without its own (costly) test that they meet, and with
// our unit-square test in place of its own.
bool crossingOf(Scan::compute_intersection_pack &pack, Point &crossing, const HalfEdge &he1, const HalfEdge &he2) {
    if (Scan::compute_intersection_pack::compute_lazy_intersection(crossing, he1, he2) &&
        passesUnitSquare(crossing, he1) && passesUnitSquare(crossing, he2))
        return true;
    return pack.compute_exact_intersection(crossing, he1, he2);
}

}  // namespace

void scanBand(std::vector<EdgePoints> &points, const std::vector<ScanEdge> &band, int minY) {
    std::vector<Point> pts;
    pts.reserve(3 * band.size());
    std::vector<ScanEdge> data(band);
    for (ScanEdge &e : data)
        if (e.first.second < e.first.first) std::swap(e.first.first, e.first.second);
    Scan::compute_intersection_pack pack;
    std::sort(data.begin(), data.end());
    // Every crossing, each pair looked at from its edge earlier in the order.
    for (auto outer = data.begin(); outer != data.end(); ++outer) {
        const HalfEdge &he1 = outer->first;
        pts.push_back(he1.first);
        pts.push_back(he1.second);
        for (const Point &p : points[size_t(outer->second)])
            if (p.y() >= minY) pts.push_back(p);
        const bool haveFirstY = he1.first.y() >= minY && he1.second.y() >= minY;
        const int he1MaxX = std::max(he1.first.x(), he1.second.x());
        const int he1MinY = std::min(he1.first.y(), he1.second.y());
        const int he1MaxY = std::max(he1.first.y(), he1.second.y());
        for (auto inner = outer; inner != data.end(); ++inner) {
            const HalfEdge &he2 = inner->first;
            // At least one of the two lies wholly in the band.
            if (!haveFirstY && !(he2.first.y() >= minY && he2.second.y() >= minY)) continue;
            if (he1 == he2) continue;
            if (std::min(he2.first.x(), he2.second.x()) >= he1MaxX) break;
            if (he1.first == he2.first || he1.second == he2.second) continue;
            // Edges whose spans of y do not even touch never meet: about a
            // third of the pairs end here, before the costlier test.
            if (std::max(he2.first.y(), he2.second.y()) < he1MinY || std::min(he2.first.y(), he2.second.y()) > he1MaxY)
                continue;
            // The library's crossing point, for the few pairs that meet.
            Point crossing;
            if (edgesMeet(he1, he2) && crossingOf(pack, crossing, he1, he2)) {
                pts.push_back(crossing);
                addPoint(points[size_t(inner->second)], crossing);
                addPoint(points[size_t(outer->second)], crossing);
            }
        }
    }
    std::sort(pts.begin(), pts.end());
    const auto newEnd = std::unique(pts.begin(), pts.end());
    // Every edge takes the points whose unit square it passes through.
    auto lfinger = pts.begin();
    for (const ScanEdge &e : data) {
        const HalfEdge &he1 = e.first;
        const Point start = std::min(he1.first, he1.second), stop = std::max(he1.first, he1.second);
        while (lfinger != newEnd && lfinger->x() < start.x()) ++lfinger;
        const SquareTest through(he1);
        for (auto it = lfinger; it != newEnd && it->x() <= stop.x(); ++it)
            if (through(*it)) addPoint(points[size_t(e.second)], *it);
    }
}

void splitEdges(std::vector<ScanEdge> &out, const std::vector<EdgePoints> &points, const std::vector<ScanEdge> &edges) {
    size_t pieces = 0;
    for (const ScanEdge &e : edges) pieces += std::max<size_t>(points[size_t(e.second)].size(), 1) - 1;
    out.reserve(out.size() + pieces);
    EdgePoints down;
    for (const ScanEdge &e : edges) {
        const HalfEdge &he = e.first;
        const EdgePoints *pts = &points[size_t(e.second)];
        const Point right(he.first.x() + 1, he.first.y());
        if (!Scan::is_vertical(he) && Scan::less_slope(he.first.x(), he.first.y(), he.second, right)) {
            // Falling: by x, then downwards.
            down.assign(pts->begin(), pts->end());
            std::sort(down.begin(), down.end(), [](const Point &l, const Point &r) {
                return l.x() < r.x() || (l.x() == r.x() && l.y() > r.y());
            });
            pts = &down;
        }
        for (size_t i = 1; i < pts->size(); ++i) out.push_back({HalfEdge((*pts)[i - 1], (*pts)[i]), e.second});
    }
}

}  // namespace drvxclip2
