#include "clip2_resize.h"

#include "clip2_formed.h"
#include "clip2_window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace drvxclip2 {

namespace {

using namespace boost::polygon::operators;
using Wide = __int128;

constexpr double kTwoPi = 6.283185307179586476925286766559;

struct Offset {
    int64_t x, y;
};

Wide cross(const Offset &a, const Offset &b) { return Wide(a.x) * b.y - Wide(a.y) * b.x; }
Wide dot(const Offset &a, const Offset &b) { return Wide(a.x) * b.x + Wide(a.y) * b.y; }
Offset between(const Point &from, const Point &to) { return {int64_t(to.x()) - from.x(), int64_t(to.y()) - from.y()}; }

// The convex hull, counter-clockwise, without collinear points (monotone
// chain); fewer than three points come back as they are, without repeats.
std::vector<Point> convexHull(std::vector<Point> pts) {
    std::sort(pts.begin(), pts.end(),
              [](const Point &a, const Point &b) { return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y(); });
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() < 3) return pts;
    std::vector<Point> hull(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(between(hull[k - 2], hull[k - 1]), between(hull[k - 2], pts[i])) <= 0) --k;
        hull[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, lower = k + 1; i > 0; --i) {
        while (k >= lower && cross(between(hull[k - 2], hull[k - 1]), between(hull[k - 2], pts[i - 1])) <= 0) --k;
        hull[k++] = pts[i - 1];
    }
    hull.resize(k - 1);
    return hull;
}

// The arc polygon as a convex counter-clockwise ring with the directions of
// its edges, for finding the vertex that supports an edge direction.
struct ArcPolygon {
    std::vector<Point> q;
    double base = 0;            // direction of edge 0
    std::vector<double> turns;  // direction of edge k less base, in [0, 2 pi), rising

    // Number of arc edges whose direction (counted over all turns from edge 0)
    // is at most the unwrapped direction a; modulo the vertex count it is the
    // index of the vertex that supports an edge of direction a. c: the
    // count of edges within the turn (the upper bound of its rest among
    // turns); unless search, looked for a few edges either way from c, as
    // the call before left it (the next edge's direction mostly lies within
    // an arc edge or two of the one before), and searched for only where
    // it is not there.
    int64_t steps(double a, size_t &c, bool search) const {
        double t = a - base, m = std::floor(t / kTwoPi), r = t - m * kTwoPi;
        if (r >= kTwoPi) r -= kTwoPi, m += 1;
        if (r < 0) r = 0;
        const size_t count = turns.size();
        if (!search) {
            int walked = 0;
            while (c < count && turns[c] <= r && walked++ < 4) ++c;
            while (c > 0 && turns[c - 1] > r && walked++ < 4) --c;
            search = (c < count && turns[c] <= r) || (c > 0 && turns[c - 1] > r);
        }
        if (search) c = size_t(std::upper_bound(turns.begin(), turns.end(), r) - turns.begin());
        return int64_t(m) * int64_t(q.size()) + int64_t(c);
    }
};

// The regular polygon that the library's own round resize uses: the same
// points, so the sum keeps its vertices. Made convex (by the hull of the
// rounded points) and counter-clockwise.
ArcPolygon arcPolygon(int resize, unsigned segments) {
    std::vector<Point> circle;
    const boost::polygon::point_data<double> centre(0.0, 0.0), start(0.0, double(resize));
    boost::polygon::make_arc(circle, start, start, centre, std::fabs(double(resize)), segments);
    // make_arc puts the centre first and repeats the start point at the end.
    ArcPolygon d;
    d.q = convexHull(std::vector<Point>(circle.begin() + 1, circle.end()));
    const size_t n = d.q.size();
    if (n == 0) throw std::range_error("empty arc polygon");
    for (size_t k = 0; k < n; ++k) {
        const Offset g = between(d.q[k], d.q[(k + 1) % n]);
        const double a = std::atan2(double(g.y), double(g.x));
        if (k == 0) d.base = a;
        double t = std::fmod(a - d.base, kTwoPi);
        if (t < 0) t += kTwoPi;
        if (k > 0 && t <= d.turns.back()) t = d.turns.back();  // a rounding tie
        d.turns.push_back(t);
    }
    d.turns[0] = 0;
    return d;
}

Point shifted(const Point &p, const Point &by) {
    const int64_t x = int64_t(p.x()) + by.x(), y = int64_t(p.y()) + by.y();
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) throw std::range_error("resize overflow");
    return Point(int(x), int(y));
}

// The ring without repeated points, counter-clockwise when ccw is set, else
// clockwise (the polygon then lies on the left of every edge); empty when it
// encloses no area.
std::vector<Point> orientedRing(const Ring &in, bool ccw) {
    std::vector<Point> r;
    for (const Point &p : in)
        if (r.empty() || !(r.back() == p)) r.push_back(p);
    while (r.size() > 1 && r.back() == r.front()) r.pop_back();
    if (r.size() < 3) return {};
    Wide area = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        const Point &a = r[i], &b = r[(i + 1) % r.size()];
        area += Wide(a.x()) * b.y() - Wide(b.x()) * a.y();
    }
    if (area == 0) return {};
    if ((area > 0) != ccw) std::reverse(r.begin(), r.end());
    return r;
}

// The directions that the convolution walks by, which depend on the ring
// alone: computed once however many distances it is grown by.
RingTurns ringTurns(const std::vector<Point> &ring) {
    const size_t n = ring.size();
    RingTurns t;
    if (n < 3) return t;
    auto edge = [&](size_t i) { return between(ring[i % n], ring[(i + 1) % n]); };
    auto direction = [](const Offset &e) { return std::atan2(double(e.y), double(e.x)); };
    t.a0 = direction(edge(0));
    t.turn.resize(n);
    t.next.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const Offset e = edge(i), next = edge(i + 1);
        const Wide c = cross(e, next);
        if (c == 0)
            t.turn[i] = dot(e, next) > 0 ? 0.0 : M_PI;  // a reversal counts as a convex corner
        else
            t.turn[i] = std::atan2(double(c), double(dot(e, next)));
        t.next[i] = direction(next);
    }
    return t;
}

// The convolution cycle of the ring with the arc polygon (empty for a ring
// of fewer than three points); t: the ring's turns. Flattened: the
// compiler would leave a call per corner to the cycle's growing (which a
// cycle reused from ring to ring mostly does not need).
__attribute__((flatten)) void convolution(const std::vector<Point> &ring, const RingTurns &t, const ArcPolygon &d, std::vector<Point> &cycle) {
    const size_t n = ring.size();
    cycle.clear();
    if (n < 3) return;
    const double a0 = t.a0;
    size_t within = 0;  // see ArcPolygon::steps
    const int64_t k0 = d.steps(a0, within, true), perTurn = int64_t(d.q.size());
    double a = a0;
    int64_t k = k0;
    // The arc vertex of step k (k modulo the vertex count), followed as k
    // moves by one.
    int64_t at = ((k % perTurn) + perTurn) % perTurn;
    cycle.push_back(shifted(ring[0], d.q[size_t(at)]));
    for (size_t i = 0; i < n; ++i) {
        const Point &corner = ring[i + 1 == n ? 0 : i + 1];
        cycle.push_back(shifted(corner, d.q[size_t(at)]));
        // The unwrapped direction of the next edge, taken afresh from its
        // vector so that rounding does not accumulate.
        const double fresh = t.next[i];
        a = fresh + kTwoPi * roundedHalfAway((a + t.turn[i] - fresh) / kTwoPi);
        const int64_t target = i + 1 == n ? k0 + perTurn * int64_t(std::llround((a - a0) / kTwoPi))
                                          : d.steps(a, within, false);
        // Convex corners walk the arc forwards, concave ones backwards.
        if (target > k) {
            for (; k != target; ++k) {
                at = at + 1 == perTurn ? 0 : at + 1;
                cycle.push_back(shifted(corner, d.q[size_t(at)]));
            }
        } else {
            for (; k != target; --k) {
                at = at == 0 ? perTurn - 1 : at - 1;
                cycle.push_back(shifted(corner, d.q[size_t(at)]));
            }
        }
    }
}

// Adds the convolution cycle of the ring with the arc polygon to the set,
// each edge counted by its direction, so that the set's counts are winding
// numbers.
void addConvolution(const std::vector<Point> &ring, const ArcPolygon &d, std::vector<Point> &cycle, PolygonSet &sum) {
    convolution(ring, ringTurns(ring), d, cycle);
    if (cycle.empty()) return;
    sum.insert_vertex_sequence(cycle.begin(), cycle.end(), boost::polygon::COUNTERCLOCKWISE, false);
}

struct Extent {
    int64_t x0 = INT64_MAX, x1 = INT64_MIN, y0 = INT64_MAX, y1 = INT64_MIN;
    template <typename Points>
    explicit Extent(const Points &pts) {
        for (const Point &p : pts) {
            x0 = std::min<int64_t>(x0, p.x()), x1 = std::max<int64_t>(x1, p.x());
            y0 = std::min<int64_t>(y0, p.y()), y1 = std::max<int64_t>(y1, p.y());
        }
    }
};

// Whether some place of the arc polygon lies inside the hole with room to
// spare: only then does the sum keep a hole there.
template <typename RingT>
bool holdsArcPolygon(const RingT &hole, const ArcPolygon &d) {
    const Extent h(hole), a(d.q);
    return h.x1 - h.x0 > a.x1 - a.x0 && h.y1 - h.y0 > a.y1 - a.y0;
}

// Without repeated points, also none closing the ring.
void dropRepeats(std::vector<Point> &r) {
    r.erase(std::unique(r.begin(), r.end()), r.end());
    while (r.size() > 1 && r.back() == r.front()) r.pop_back();
}

}  // namespace

void prepareArcInput(const Shapes &polys, ArcInput &input) {
    Rings in;
    std::vector<bool> inCcw;
    for (const Polygon &poly : polys) {
        in.push_back(orientedRing(poly.self_, true));
        inCcw.push_back(true);
        for (auto hole = poly.begin_holes(); hole != poly.end_holes(); ++hole) {
            in.push_back(orientedRing(*hole, false));
            inCcw.push_back(false);
        }
    }
    // Only rings that are already the polygons the library would form from
    // them are taken as they are.
    input.clean = !in.empty() && ringsClean(in, inCcw);
    input.turns.clear();
    if (input.clean)
        for (const auto &r : in) input.turns.push_back(ringTurns(r));
    input.rings.swap(in);
    input.ccw.swap(inCcw);
    input.ready = true;
}

ArcGrowth growSeparateWithArcs(const Shapes &polys, int resize, unsigned segments, Rings &rings,
                               std::vector<bool> &ccw, bool inWindows) {
    if (resize <= 0) return ARC_GROWTH_NONE;
    ArcInput input;
    prepareArcInput(polys, input);
    return growSeparateWithArcs(input, resize, segments, rings, ccw, inWindows);
}

ArcGrowth growSeparateWithArcs(const ArcInput &input, int resize, unsigned segments, Rings &rings,
                               std::vector<bool> &ccw, bool inWindows) {
    if (resize <= 0) return ARC_GROWTH_NONE;
    if (segments < 3) segments = 4;
    if (!input.ready || !input.clean) return ARC_GROWTH_NONE;
    const Rings &in = input.rings;
    const std::vector<bool> &inCcw = input.ccw;
    const ArcPolygon d = arcPolygon(resize, segments);
    if (d.q.size() < 3) return ARC_GROWTH_NONE;
    rings.clear();
    ccw.clear();
    std::vector<Point> cycle;
    for (size_t k = 0; k < in.size(); ++k) {
        if (!inCcw[k] && !holdsArcPolygon(in[k], d)) continue;
        convolution(in[k], input.turns[k], d, cycle);
        dropRepeats(cycle);
        rings.push_back(cycle);
        ccw.push_back(inCcw[k]);
    }
    if (rings.empty()) return ARC_GROWTH_NONE;
    // Rings that touch nowhere are taken as they are (a vertex within a unit
    // of a passing edge, which the clean would snap, is let be). Where they
    // touch, the answer is the clean of the whole set: loops at a few
    // corners are cleaned where they are, with the places where the clean
    // would snap a vertex taken in.
    std::vector<std::pair<RingEdge, RingEdge>> touches;
    if (!findTouches(rings, &touches, true))
        return ringsClean(rings, ccw) ? ARC_GROWTH_CLEAN : ARC_GROWTH_CYCLES;  // too crowded to list
    bool touching = false;
    for (const auto &t : touches) touching = touching || edgesTouch(rings, t.first, t.second);
    if (!touching) return ringsClean(rings, ccw, true) ? ARC_GROWTH_CLEAN : ARC_GROWTH_CYCLES;
    if (inWindows && cleanInWindows(rings, ccw, touches)) return ARC_GROWTH_CLEAN;
    return ARC_GROWTH_CYCLES;
}

void resizeWithArcs(PolygonSet &set, int resize, unsigned segments) {
    // The same steps as the library's round resize, with its sum of every
    // pair of edges replaced by the convolution.
    if (resize == 0 || set.empty()) return;
    if (segments < 3) segments = 4;
    boost::polygon::rectangle_data<int> rect;
    set.extents(rect);
    if (resize < 0) {
        boost::polygon::bloat(rect, 10);
        set = rect - set;  // shrinking grows the space around the polygons
    }
    const ArcPolygon d = arcPolygon(resize, segments);
    if (d.q.size() < 3) {  // a degenerate arc polygon: left to the library
        if (resize < 0) set = rect - set;
        set.resize(resize, true, segments);
        return;
    }

    Shapes polys;
    set.get(polys);
    PolygonSet sum;
    std::vector<Point> cycle;
    for (const Polygon &poly : polys) {
        addConvolution(orientedRing(poly.self_, true), d, cycle, sum);
        for (auto hole = poly.begin_holes(); hole != poly.end_holes(); ++hole) {
            // A hole no wider or no higher than the arc polygon holds no
            // place of it, so the sum covers it whole: it is left out, and
            // with it a loop of its size that would cross its neighbours'.
            if (holdsArcPolygon(*hole, d)) addConvolution(orientedRing(*hole, false), d, cycle, sum);
        }
    }
    sum.clean();  // the points of positive winding number
    if (resize < 0) {
        sum = sum & rect;
        sum = sum ^ rect;
    }
    set = sum;
}

}  // namespace drvxclip2
