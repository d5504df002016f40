// Straight resizes that skip the first clean, checked against the polygon
// library's own straight resize: the polygons must come out the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "clip2_apart.h"
#include "clip2_miter.h"
#include "clip2_test_polygons.h"
#include "drvx/drvx_clip2.h"
#include "drvx/drvx_geom_array.h"

using namespace drvxclip2;
using namespace clip2test;

namespace {


Pts circle(double cx, double cy, double r, int n, double phase = 0) {
    Pts out;
    for (int i = 0; i < n; ++i) {
        const double a = phase + 2 * M_PI * i / n;
        out.emplace_back(int(std::lround(cx + r * std::cos(a))), int(std::lround(cy + r * std::sin(a))));
    }
    return out;
}

// Radii drawn in [r / 2, r]: irregular concave outlines.
Pts randomStar(std::mt19937 &rng, double cx, double r, int n) {
    std::uniform_real_distribution<double> radius(r / 2, r);
    Pts out;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n, rr = radius(rng);
        out.emplace_back(int(std::lround(cx + rr * std::cos(a))), int(std::lround(rr * std::sin(a))));
    }
    return out;
}

Shapes formed(const PolygonSet &set) {
    Shapes out;
    set.get(out);
    return out;
}

double area(const Shapes &polys) {
    double a = 0;
    for (const Polygon &p : polys) a += boost::polygon::area(p);
    return a;
}

// The library's own resize of a set made from the polygons.
PolygonSet libraryResize(const Shapes &polys, int resize) {
    PolygonSet set;
    set.insert(polys.begin(), polys.end());
    set.resize(resize, false, 0);
    return set;
}

// The box of every ring, as the contour splitter gives them.
std::vector<RingBox> boxesOf(const Shapes &polys) {
    std::vector<RingBox> boxes;
    for (const Polygon &p : polys) {
        boxes.push_back(ringBox(Pts(p.self_.coords_.begin(), p.self_.coords_.end())));
        for (const Ring &h : p.holes_) boxes.push_back(ringBox(Pts(h.coords_.begin(), h.coords_.end())));
    }
    return boxes;
}

void expectSameAsLibrary(const char *name, const Shapes &polys, int resize) {
    SCOPED_TRACE(testing::Message() << name << " by " << resize);
    PolygonSet fast;
    ASSERT_TRUE(resizeSeparateRings(polys, resize, fast));
    const Shapes ours = formed(fast), theirs = formed(libraryResize(polys, resize));
    EXPECT_TRUE(same(ours, theirs));
    EXPECT_DOUBLE_EQ(area(ours), area(theirs));
}

}  // namespace

// The near-vertex test is the library's test of a unit square against an
// edge: for every edge between points of a small grid and every point of
// its box, and for long edges with points within a few units of their
// lines, far out where the products leave 64 bits.
TEST(Clip2Miter, VertexNearEdgeIsTheLibrarysGridTest) {
    using Scan = boost::polygon::scanline_base<int>;
    auto library = [](const Point &p, const Point &a, const Point &b) {
        return Scan::intersects_grid(p, a < b ? Scan::half_edge(a, b) : Scan::half_edge(b, a));
    };
    size_t near = 0, asked = 0;
    for (int ax = -4; ax <= 4; ++ax)
        for (int ay = -4; ay <= 4; ++ay)
            for (int bx = -4; bx <= 4; ++bx)
                for (int by = -4; by <= 4; ++by) {
                    const Point a(ax, ay), b(bx, by);
                    if (a == b) continue;
                    for (int x = std::min(ax, bx); x <= std::max(ax, bx); ++x)
                        for (int y = std::min(ay, by); y <= std::max(ay, by); ++y) {
                            const Point p(x, y);
                            if (p == a || p == b) continue;
                            const bool want = library(p, a, b);
                            ASSERT_EQ(vertexNearEdge(p, a, b), want) << ax << "," << ay << " " << bx << "," << by
                                                                     << " at " << x << "," << y;
                            near += want, ++asked;
                        }
                }
    EXPECT_GT(near, asked / 10);
    EXPECT_LT(near, asked);
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> coordinate(-2000000000, 2000000000), off(-3, 3);
    near = 0;
    for (int k = 0; k < 200000; ++k) {
        const Point a(coordinate(rng), coordinate(rng));
        const int64_t run = (k % 3 == 0 ? 40 : 40000000) + off(rng);
        const double t = double(rng() % 1000) / 1000;
        const int64_t dx = run - int64_t(rng() % uint64_t(2 * run)), dy = run - int64_t(rng() % uint64_t(2 * run));
        const int64_t bx = a.x() + dx, by = a.y() + dy;
        if (bx < INT32_MIN || bx > INT32_MAX || by < INT32_MIN || by > INT32_MAX) continue;
        const Point b{int(bx), int(by)};
        const Point p(int(std::floor(a.x() + t * double(dx))) + off(rng) / 2,
                      int(std::floor(a.y() + t * double(dy))) + off(rng) / 2);
        const bool want = !(p == a) && !(p == b) && p.x() >= std::min(a.x(), b.x()) &&
                          p.x() <= std::max(a.x(), b.x()) && p.y() >= std::min(a.y(), b.y()) &&
                          p.y() <= std::max(a.y(), b.y()) && library(p, a, b);
        ASSERT_EQ(vertexNearEdge(p, a, b), want) << k;
        near += want;
    }
    EXPECT_GT(near, 1000u);
}

TEST(Clip2Miter, TellsSeparateRingsFromTouchingOnes) {
    struct Case {
        const char *name;
        std::vector<Pts> rings;
        bool separate;
    } cases[] = {
        {"one square", {box(0, 0, 10, 10)}, true},
        {"square with a hole", {box(0, 0, 10, 10), box(2, 2, 8, 8)}, true},
        {"side by side", {box(0, 0, 10, 10), box(11, 0, 20, 10)}, true},
        {"points along a side", {{Point(0, 0), Point(5, 0), Point(10, 0), Point(10, 10), Point(0, 10)}}, true},
        {"triangle", {{Point(0, 0), Point(10, 0), Point(0, 10)}}, true},
        {"sharing a side", {box(0, 0, 10, 10), box(10, 0, 20, 10)}, false},
        {"sharing a corner", {box(0, 0, 10, 10), box(10, 10, 20, 20)}, false},
        {"corner on a side", {box(0, 0, 10, 10), {Point(10, 5), Point(20, 0), Point(20, 10)}}, false},
        {"crossing", {box(0, 0, 10, 10), box(5, 5, 15, 15)}, false},
        {"figure eight", {{Point(0, 0), Point(10, 10), Point(10, 0), Point(0, 10)}}, false},
        {"spike",
         {{Point(0, 0), Point(10, 0), Point(10, 10), Point(5, 10), Point(5, 15), Point(5, 10), Point(0, 10)}},
         false},
        {"ring touching itself",
         {{Point(0, 0), Point(10, 0), Point(5, 5), Point(10, 10), Point(0, 10), Point(5, 5)}},
         false},
        {"no area", {{Point(0, 0), Point(5, 0), Point(10, 0)}}, false},
        {"two points", {{Point(0, 0), Point(5, 0)}}, false},
        {"long thin crossing", {box(0, 0, 1000000, 1), box(500000, -5, 500001, 5)}, false},
    };
    for (const Case &c : cases) EXPECT_EQ(ringsSeparate(c.rings), c.separate) << c.name;
}

TEST(Clip2Miter, SeparateRingsResizeAsTheLibraryDoes) {
    std::mt19937 rng(5);
    std::vector<std::pair<const char *, Shapes>> shapes = {
        {"square", {polygon(box(0, 0, 100000, 100000))}},
        {"square with two holes",
         {polygon(box(0, 0, 100000, 100000), {box(20000, 20000, 40000, 40000), box(60000, 60000, 80000, 80000)})}},
        {"island in a hole",
         {polygon(box(0, 0, 100000, 100000), {box(20000, 20000, 80000, 80000)}),
          polygon(box(40000, 40000, 60000, 60000))}},
        {"clockwise outline", {polygon(circle(0, 0, 50000, 7, 0.2))}},
        {"concave",
         {polygon(randomStar(rng, 0, 50000, 40), {circle(0, 0, 12000, 30)}),
          polygon(randomStar(rng, 150000, 40000, 25))}},
        // A triangle shrunk by 9000, more than the radius of its inner
        // circle (7505) though its box is wider and higher than 18000:
        // every edge turns over and it shrinks away.
        {"triangle hole",
         {polygon(box(-50000, -50000, 50000, 50000), {{Point(0, 0), Point(26000, 0), Point(13000, 22517)}})}},
        {"triangle", {polygon({Point(0, 0), Point(26000, 0), Point(13000, 22517)})}},
    };
    Pts cw = shapes[3].second[0].self_.coords_;
    std::reverse(cw.begin(), cw.end());
    shapes[3].second[0].set(cw.begin(), cw.end());
    for (const auto &s : shapes)
        for (int d : {-30000, -9000, -200, 200, 9000, 30000}) expectSameAsLibrary(s.first, s.second, d);
}

// Repeated points are dropped before the vertices move, whether the
// rings' boxes come from the contour splitter or are found on the way: a
// repeat at every place of a ring (both of each pair of neighbours, the
// closing point) gives what finding the boxes gives, and the library's
// result. Vertices that round onto each other as a fine circle shrinks
// are dropped from the result as the library drops them.
TEST(Clip2Miter, RepeatedPointsAreDroppedAsTheLibraryDropsThem) {
    const Pts outline = circle(0, 0, 50000, 41), hole = circle(0, 0, 12000, 30, 0.3);
    int cases = 0;
    for (size_t at = 0; at <= outline.size(); ++at) {
        Pts repeated = outline;
        repeated.insert(repeated.begin() + std::ptrdiff_t(at), outline[at % outline.size()]);
        Pts holeRepeated = hole;
        const size_t inHole = at % (hole.size() + 1);
        holeRepeated.insert(holeRepeated.begin() + std::ptrdiff_t(inHole), hole[inHole % hole.size()]);
        const Shapes polys{polygon(repeated, {holeRepeated})};
        const std::vector<RingBox> boxes = boxesOf(polys);
        for (const int d : {-200, 200}) {
            SCOPED_TRACE(testing::Message() << "repeat at " << at << ", by " << d);
            Rings found, given;
            std::vector<bool> foundCcw, givenCcw;
            ASSERT_TRUE(resizeSeparateRings(polys, d, found, foundCcw));
            ASSERT_TRUE(resizeSeparateRings(polys, d, given, givenCcw, &boxes));
            EXPECT_EQ(given, found);
            EXPECT_EQ(givenCcw, foundCcw);
            ++cases;
        }
        if (at % 10 == 0) expectSameAsLibrary("repeated point", polys, -200);
    }
    EXPECT_EQ(cases, 2 * 42);
    // A repeat in a later hole of a later polygon is found in its place.
    {
        Pts lastHole = circle(230000, 0, 9000, 24, 0.1);
        lastHole.insert(lastHole.begin() + 7, lastHole[7]);
        const Shapes polys{polygon(outline, {hole}),
                           polygon(circle(200000, 0, 50000, 60), {circle(170000, 0, 9000, 24), lastHole})};
        const std::vector<RingBox> boxes = boxesOf(polys);
        Rings found, given;
        std::vector<bool> foundCcw, givenCcw;
        ASSERT_TRUE(resizeSeparateRings(polys, -200, found, foundCcw));
        ASSERT_TRUE(resizeSeparateRings(polys, -200, given, givenCcw, &boxes));
        EXPECT_EQ(given, found);
        EXPECT_EQ(givenCcw, foundCcw);
        expectSameAsLibrary("repeat in a later hole", polys, -200);
    }

    const Shapes fine{polygon(circle(0, 0, 1000, 6000))};
    Rings rings;
    std::vector<bool> ccw;
    ASSERT_TRUE(resizeSeparateRings(fine, -600, rings, ccw));
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_LT(rings[0].size(), 5900u);  // a hundred or more vertices met another
    expectSameAsLibrary("fine circle", fine, -600);
}

// Rings whose boxes are given are read where they lie and each resized
// into a fresh ring, forwards or backwards as the library forms it (four
// vertices at a time on fine rings), with or without the closing point the
// contour splitter leaves: the rings come out as from copies.
TEST(Clip2Miter, RingsReadWhereTheyLieResizeAsCopiesDo) {
    std::mt19937 rng(9);
    auto reversed = [](Pts p) {
        std::reverse(p.begin(), p.end());
        return p;
    };
    const Pts plate = circle(0, 0, 80000, 3001, 0.1), hole = circle(30000, 0, 9000, 997, 0.2);
    const std::vector<std::pair<const char *, Shapes>> shapes = {
        {"fine plate with holes both ways round",
         {polygon(plate, {hole, reversed(circle(-30000, 0, 9000, 1001, 0.3)), circle(0, 40000, 5000, 13)})}},
        {"clockwise plate", {polygon(reversed(plate), {reversed(hole)})}},
        {"stars",
         {polygon(randomStar(rng, 0, 50000, 400), {circle(0, 0, 12000, 300)}),
          polygon(reversed(randomStar(rng, 150000, 40000, 250)))}},
        // Rings placed as they are surveyed, then one that is not plainly
        // simple (a U about whose box centre the ring turns both ways) or
        // two that share cells (an island beside the edge of a hole): what
        // was placed is dropped and the rings are resized from copies.
        {"placed, then a U",
         {polygon(circle(0, 0, 20000, 500), {circle(0, 0, 9000, 200)}), polygon(box(60000, 0, 60300, 300)),
          polygon({{90000, 0}, {93000, 0}, {93000, 3000}, {92000, 3000}, {92000, 1000}, {91000, 1000},
                   {91000, 3000}, {90000, 3000}})}},
        {"placed, then an island beside a hole's edge",
         {polygon(circle(0, 0, 20000, 500)),
          polygon(circle(100000, 0, 30000, 400), {circle(100000, 0, 20000, 300)}),
          polygon(circle(116000, 0, 2000, 60))}},
    };
    auto closed = [](Shapes polys) {
        for (Polygon &p : polys) {
            p.self_.coords_.push_back(p.self_.coords_.front());
            for (Ring &h : p.holes_) h.coords_.push_back(h.coords_.front());
        }
        return polys;
    };
    for (const auto &s : shapes)
        for (const int d : {-3000, -200, -7, 7, 200, 3000}) {
            SCOPED_TRACE(testing::Message() << s.first << " by " << d);
            Rings found;
            std::vector<bool> foundCcw;
            ASSERT_TRUE(resizeSeparateRings(s.second, d, found, foundCcw));
            for (const Shapes &polys : {s.second, closed(s.second)}) {
                const std::vector<RingBox> boxes = boxesOf(polys);
                Rings given;
                std::vector<bool> givenCcw;
                ASSERT_TRUE(resizeSeparateRings(polys, d, given, givenCcw, &boxes));
                EXPECT_EQ(given, found);
                EXPECT_EQ(givenCcw, foundCcw);
            }
            if (d == -200 || d == 3000) expectSameAsLibrary(s.first, s.second, d);
        }
}

TEST(Clip2Miter, LeavesTouchingOrCrossingRingsToTheLibrary) {
    PolygonSet out;
    const Pts unit = box(0, 0, 1, 1);
    out.insert(Ring(unit.begin(), unit.end()));
    const Shapes crossing = {polygon(box(0, 0, 10, 10)), polygon(box(5, 5, 15, 15))};
    EXPECT_FALSE(resizeSeparateRings(crossing, -2, out));
    EXPECT_FALSE(resizeSeparateRings({polygon(box(0, 0, 10, 10))}, 0, out));
    EXPECT_EQ(formed(out).size(), 1u);  // untouched
}

// Forty concentric rings of 2,500 vertices shrunk by 2 micrometres: the
// library cleans the 100,000 edges before moving a vertex; skipping that
// gives the same result, directly and through the engine's interface. (How
// much quicker: concentricRingsMiter in drvx_clip2_bench.)
TEST(Clip2Miter, ConcentricRingsComeOutAsTheLibraryMakesThem) {
    Shapes polys;
    for (int k = 0; k < 40; k += 2) {
        const double r = 100000.0 * (41 - k) / 41, rh = 100000.0 * (40 - k) / 41;
        polys.push_back(polygon(circle(0, 0, r, 2500), {circle(0, 0, rh, 2500)}));
    }
    PolygonSet fast;
    ASSERT_TRUE(resizeSeparateRings(polys, -20, fast));
    const PolygonSet theirs = libraryResize(polys, -20);

    // The same through the engine's interface, from a point array.
    std::vector<drvx_point> pts;
    for (const Polygon &p : polys) {
        for (const Ring *r : {&p.self_, &*p.begin_holes()}) {
            for (const Point &q : *r) pts.push_back({q.x() / 10000.0, q.y() / 10000.0, 0, 0});
            pts.push_back(pts[pts.size() - r->size()]);
            pts.back().flags = DRVX_POINT_LAST;
        }
    }
    drvx_clip2 *h = drvx_clip2_create(pts.data(), uint32_t(pts.size()));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(drvx_clip2_outline(h, DRVX_OUTLINE_MITER, -0.002), RUVO_OK);
    uint32_t n = 0;
    int err = 0;
    drvx_point *r = drvx_clip2_get_result(h, &n, &err);
    EXPECT_EQ(err, RUVO_OK);
    EXPECT_EQ(n, pts.size());  // every ring kept, closed, no vertex lost
    drvx_geom_release(r);
    drvx_clip2_release(h);
    const Shapes a = formed(fast), b = formed(theirs);
    EXPECT_TRUE(same(a, b));
    ASSERT_EQ(a.size(), 20u);
    // Every outer ring 2 micrometres inside its circle, every hole 2
    // micrometres outside its own (vertices within the grid rounding).
    std::vector<double> outers, holes;
    for (int k = 0; k < 40; k += 2) {
        outers.push_back(100000.0 * (41 - k) / 41 - 20);
        holes.push_back(100000.0 * (40 - k) / 41 + 20);
    }
    auto nearest = [](const std::vector<double> &radii, const Point &q) {
        const double r = std::hypot(double(q.x()), double(q.y()));
        double best = 1e300;
        for (double x : radii) best = std::min(best, std::fabs(r - x));
        return best;
    };
    for (const Polygon &p : a) {
        for (const Point &q : p.self_) EXPECT_LT(nearest(outers, q), 2.0);
        ASSERT_EQ(p.size_holes(), 1u);
        for (const Point &q : *p.begin_holes()) EXPECT_LT(nearest(holes, q), 2.0);
    }
}

namespace {

// The engine's reading of a polygon set: every polygon's outline, then its
// holes, each closed by its first point, which alone carries
// DRVX_POINT_LAST.
std::vector<drvx_point> pointsOf(const Shapes &polys, double z) {
    std::vector<drvx_point> out;
    auto put = [&](const Ring &r) {
        const size_t first = out.size();
        for (const Point &p : r) out.push_back({p.x() / 10000.0, p.y() / 10000.0, z, 0});
        if (out.size() - first > 1 && !(*r.begin() == *(r.end() - 1))) out.push_back(out[first]);
        if (out.size() > first) out.back().flags = DRVX_POINT_LAST;
    };
    for (const Polygon &p : polys) {
        put(p.self_);
        for (auto h = p.begin_holes(); h != p.end_holes(); ++h) put(*h);
    }
    return out;
}

// A ring of n corners around (cx, cy) with radii from rMin to rMax (in mm),
// closed, on the 1/10000 mm grid, either way round.
void starRing(std::vector<drvx_point> &out, std::mt19937 &rng, double cx, double cy, double rMin, double rMax, int n,
              bool clockwise) {
    std::uniform_real_distribution<double> jitter(-0.3, 0.3), radius(rMin, rMax);
    const size_t first = out.size();
    for (int i = 0; i < n; ++i) {
        const double a = (i + jitter(rng)) * 2 * M_PI / n * (clockwise ? -1 : 1), r = radius(rng);
        out.push_back({std::round((cx + r * std::cos(a)) * 1e4) / 1e4, std::round((cy + r * std::sin(a)) * 1e4) / 1e4,
                       0.25, 0});
    }
    out.push_back(out[first]);
    out.back().flags = DRVX_POINT_LAST;
}

// Concentric finely divided circles on the grid (a staircase at small
// radii: straight resizes loop at thousands of corners), rings of
// alternating direction.
std::vector<drvx_point> snappedCircles(int rings, double rMax, int n, double dx) {
    std::vector<drvx_point> pts;
    for (int k = 0; k < rings; ++k) {
        const double r = rMax * (rings - k) / rings;
        const size_t first = pts.size();
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n;
            pts.push_back({std::round((dx * k + r * std::cos(a)) * 1e4) / 1e4, std::round(r * std::sin(a) * 1e4) / 1e4,
                           0.25, 0});
        }
        pts.push_back(pts[first]);
        pts.back().flags = DRVX_POINT_LAST;
    }
    return pts;
}

}  // namespace

// The engine's straight resize of whole point arrays, through every quick
// way it has (separate rings, rings cleaned one by one, rings kept as they
// are), gives exactly the array the polygon library's own resize of the
// same polygons gives: the same count, flags and points, in the same order.
// Random concave outlines with holes, dense staircases and the snapped
// circles of the hatch benchmark and staircases finer than their height,
// by the distances the hatch's contour rings and compensations use.
TEST(Clip2Miter, EngineResizeIsThePolygonLibrarysPointForPoint) {
    std::vector<std::pair<std::string, std::vector<drvx_point>>> arrays;
    std::mt19937 rng(71);
    for (int k = 0; k < 24; ++k) {
        std::vector<drvx_point> pts;
        starRing(pts, rng, 0, 0, 5.5, 10, 12 + int(rng() % 28), rng() % 2);
        const int holes = int(rng() % 4);
        for (int h = 0; h < holes; ++h) {
            const double a = h * 2 * M_PI / holes;
            starRing(pts, rng, 2.6 * std::cos(a), 2.6 * std::sin(a), 0.5, 1.2, 5 + int(rng() % 10), rng() % 2);
        }
        arrays.push_back({"random " + std::to_string(k), pts});
    }
    const size_t randomArrays = arrays.size();
    for (int k = 0; k < 3; ++k)
        arrays.push_back({"dense " + std::to_string(k), snappedCircles(1 + k, 0.6, 2000 + 1500 * k, 0.0001 * k)});
    arrays.push_back({"snapped circle with holes", snappedCircles(6, 4, 4000, 0)});
    // Staircases with more vertices than heights, as the small holes of a
    // plate are, which loop at thousands of corners when moved.
    arrays.push_back({"fine staircases", snappedCircles(3, 1.2, 16000, 0)});
    // Rings that stop being separate when moved, which the quick ways must
    // hand to the library's clean: two holes 0.0003 mm apart that meet when
    // they grow, a hole 0.0005 mm inside the outline that crosses it, and a
    // comb whose narrow notches close up and loop when the outline shrinks.
    auto closedRing = [](std::vector<drvx_point> &pts, std::initializer_list<std::pair<double, double>> corners) {
        const size_t first = pts.size();
        for (const auto &c : corners) pts.push_back({c.first, c.second, 0.25, 0});
        pts.push_back(pts[first]);
        pts.back().flags = DRVX_POINT_LAST;
    };
    {
        std::vector<drvx_point> holes;
        closedRing(holes, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        closedRing(holes, {{0.2, 0.2}, {0.2, 0.6}, {0.4997, 0.6}, {0.4997, 0.2}});
        closedRing(holes, {{0.5, 0.3}, {0.5, 0.7}, {0.8, 0.71}, {0.8, 0.3}});
        arrays.push_back({"holes that meet", holes});
        std::vector<drvx_point> rim;
        closedRing(rim, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        closedRing(rim, {{0.0005, 0.3}, {0.4, 0.7}, {0.6, 0.2}});
        arrays.push_back({"hole at the rim", rim});
        std::vector<drvx_point> comb;
        const size_t first = comb.size();
        comb.push_back({0, 0, 0.25, 0});
        for (int t = 0; t < 40; ++t) {
            const double x = 0.05 * t;
            comb.push_back({x + 0.0413, 0, 0.25, 0});
            comb.push_back({x + 0.0417 + 0.00001 * (t % 3), 0.8, 0.25, 0});
            comb.push_back({x + 0.0421, 0, 0.25, 0});
        }
        comb.push_back({2.1, 0, 0.25, 0});
        comb.push_back({2.1, 1, 0.25, 0});
        comb.push_back({0, 1.0003, 0.25, 0});
        comb.push_back(comb[first]);
        comb.back().flags = DRVX_POINT_LAST;
        arrays.push_back({"comb of narrow notches", comb});
    }

    // Every distance the hatch results table offsets its random outlines
    // by: compensations, border bands, and the first rings of the contour
    // styles.
    const std::vector<double> far = {-4.2, -2.1, -1.4, -1.2, -0.7, -0.6, -0.3, -0.02, -0.002,
                                     0.002, 0.02, 0.25, 0.5, 1.0, 1.5},
                              near = {-0.02, -0.002, 0.002, 0.02};
    int compared = 0;
    for (size_t k = 0; k < arrays.size(); ++k)
        for (double d : k < randomArrays ? far : near) {
            const auto &a = arrays[k];
            SCOPED_TRACE(testing::Message() << a.first << " by " << d);
            Shapes polys;
            ASSERT_EQ(drvxclip2::splitContours(a.second.data(), uint32_t(a.second.size()), polys), RUVO_OK);
            PolygonSet library;
            library.insert(polys.begin(), polys.end());
            library.resize(int(std::lround(d * 10000)), false, 0);
            Shapes formedPolys;
            library.get(formedPolys);
            const std::vector<drvx_point> want = pointsOf(formedPolys, 0.25);

            drvx_clip2 *h = drvx_clip2_create(a.second.data(), uint32_t(a.second.size()));
            ASSERT_NE(h, nullptr);
            ASSERT_EQ(drvx_clip2_outline(h, DRVX_OUTLINE_MITER, d), RUVO_OK);
            uint32_t n = 0;
            int err = 0;
            drvx_point *got = drvx_clip2_get_result(h, &n, &err);
            if (want.empty()) {
                EXPECT_EQ(got, nullptr);
                EXPECT_EQ(err, RUVO_ERROR_NO_MORE_DATA);
            } else {
                ASSERT_NE(got, nullptr);
                ASSERT_EQ(n, want.size());
                for (uint32_t i = 0; i < n; ++i) {
                    ASSERT_EQ(got[i].x, want[i].x) << i;
                    ASSERT_EQ(got[i].y, want[i].y) << i;
                    ASSERT_EQ(got[i].z, want[i].z) << i;
                    ASSERT_EQ(got[i].flags, want[i].flags) << i;
                }
                ++compared;
            }
            drvx_geom_release(got);
            drvx_clip2_release(h);
        }
    EXPECT_GT(compared, 150);
}

// Rings read in any order after a straight resize tell the extent of the
// points handed out, whichever way each ring went: kept as moved (its box
// taken while it was placed), cleaned where it loops, or both among rings
// side by side, the widest of either kind leftmost or rightmost.
TEST(Clip2Miter, ExtentOfResizedRingsIsThatOfTheirPoints) {
    // A ring of n corners around (cx, 0) snapped to the grid: smooth at
    // 64 corners, a staircase that loops when moved at 16,000.
    auto ring = [](std::vector<drvx_point> &pts, double cx, double r, int n) {
        const size_t first = pts.size();
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n;
            pts.push_back({std::round((cx + r * std::cos(a)) * 1e4) / 1e4, std::round(r * std::sin(a) * 1e4) / 1e4,
                           0.5, 0});
        }
        pts.push_back(pts[first]);
        pts.back().flags = DRVX_POINT_LAST;
    };
    struct Case {
        const char *name;
        std::vector<std::pair<double, int>> rings;  // radius and corners, left to right
    } cases[] = {{"smooth only", {{1, 64}, {3, 64}, {2, 64}}},
                 {"loops only", {{1.2, 16000}, {0.8, 16000}}},
                 {"widest loops, leftmost", {{1.2, 16000}, {0.5, 64}, {0.9, 64}}},
                 {"widest loops, rightmost", {{0.5, 64}, {0.9, 16000}, {1.2, 16000}}},
                 {"widest smooth between loops", {{0.9, 16000}, {2, 64}, {0.7, 16000}}}};
    for (const Case &c : cases) {
        std::vector<drvx_point> pts;
        double cx = 0;
        for (const auto &r : c.rings) {
            ring(pts, cx + r.first, r.first, r.second);
            cx += 2 * r.first + 0.5;
        }
        for (const double d : {-0.02, -0.002, 0.002, 0.02}) {
            SCOPED_TRACE(testing::Message() << c.name << " by " << d);
            drvx_clip2 *h = drvx_clip2_create(pts.data(), uint32_t(pts.size()));
            ASSERT_NE(h, nullptr);
            ASSERT_EQ(drvx_clip2_outline(h, DRVX_OUTLINE_MITER, d), RUVO_OK);
            uint32_t n = 0;
            int err = 0;
            drvx_point *got = drvx_clip2_get_rings(h, &n, &err);
            ASSERT_NE(got, nullptr);
            double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
            for (uint32_t i = 0; i < n; ++i) {
                lo[0] = std::min(lo[0], got[i].x), hi[0] = std::max(hi[0], got[i].x);
                lo[1] = std::min(lo[1], got[i].y), hi[1] = std::max(hi[1], got[i].y);
            }
            double l, b, r, t;
            ASSERT_EQ(drvx_clip2_get_extent(h, &l, &b, &r, &t), RUVO_OK);
            EXPECT_EQ(l, lo[0]);
            EXPECT_EQ(b, lo[1]);
            EXPECT_EQ(r, hi[0]);
            EXPECT_EQ(t, hi[1]);
            drvx_geom_release(got);
            drvx_clip2_release(h);
        }
    }
}

// The vertex rule of the straight resize, placed in double where that
// provably rounds as the library's long double evaluation does, against
// that evaluation at every vertex: snapped circles from staircases to
// smooth ones (some as wide as the coordinates allow), random concave
// rings at scales from a few units to 2^29, axis-parallel and diagonal
// staircases (where the library tests
// coordinates for equality and where moved corners fall on half units),
// needle-thin spikes and nearly straight runs, by small, odd and large
// distances to both sides.
TEST(Clip2Miter, DoubleVertexRuleGivesTheLibrarysLongDoublePoints) {
    std::mt19937 rng(1771);
    std::vector<std::pair<std::string, Pts>> rings;
    for (double r : {40.0, 990.0, 19000.0, 100000.0, 3.0e8, 1.5e9})
        for (int n : {64, 2000, 10000}) rings.push_back({"circle " + std::to_string(int(r)), circle(7, -3, r, n, 0.1)});
    for (int scale : {8, 1000, 65536, 1 << 20, 1 << 29}) rings.push_back({"star", randomStar(rng, 0, scale, 60)});
    {
        Pts stairs, diagonal;
        for (int k = 0; k < 200; ++k) stairs.emplace_back((k + 1) / 2 * 10, k / 2 * 10);
        for (int k = 0; k < 200; ++k) stairs.emplace_back(1000 - k * 5, 2500 + (k % 2) * 7);
        for (int k = 0; k < 100; ++k) diagonal.emplace_back(k * 3, k * 3 + (k % 2));
        for (int k = 0; k < 100; ++k) diagonal.emplace_back(300 - k * 3, 600 - k * 2);
        rings.push_back({"axis staircase", stairs});
        rings.push_back({"diagonal staircase", diagonal});
        rings.push_back({"needle", {Point(0, 0), Point(100000, 1), Point(0, 3), Point(-5, 2)}});
        // Steps of 2^31 - 2 across, which 32-bit integers still hold, and
        // steps beyond them.
        const int wide = (1 << 30) - 1, wider = 1500000000;
        rings.push_back(
            {"widest square", {Point(-wide, -wide), Point(wide, -wide), Point(wide, wide), Point(-wide, wide)}});
        rings.push_back({"widest triangle", {Point(-wide, -wide), Point(wide, 7), Point(-wide + 3, wide)}});
        rings.push_back({"square wider still",
                         {Point(-wider, -wider), Point(wider, -wider), Point(wider, wider), Point(-wider, wider)}});
        Pts straight;
        for (int k = 0; k < 500; ++k) straight.emplace_back(k * 997, k * 991 + (k % 3 == 0 ? 1 : 0));
        straight.emplace_back(0, 500000);
        rings.push_back({"nearly straight run", straight});
    }
    size_t vertices = 0;
    for (auto &named : rings) {
        Pts ring = named.second;
        ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
        while (ring.size() > 1 && ring.back() == ring.front()) ring.pop_back();
        ASSERT_GE(ring.size(), 3u) << named.first;
        ring.push_back(ring.front());
        for (int d : {1, 2, 3, 7, 200, 201, 4999, 30000})
            for (int multiplier : {1, -1}) {
                Pts exact = ring;
                moveRingVertices(exact, d, multiplier, true);
                for (const int lanes : {2, 4}) {
                    Pts fast = ring;
                    moveRingVertices(fast, d, multiplier, false, lanes);
                    ASSERT_EQ(fast.size(), exact.size());
                    for (size_t i = 0; i < fast.size(); ++i)
                        ASSERT_TRUE(fast[i] == exact[i])
                            << named.first << " by " << d * multiplier << ", lanes " << lanes << ", vertex " << i
                            << ": (" << fast[i].x() << ", " << fast[i].y() << ") instead of (" << exact[i].x() << ", "
                            << exact[i].y() << ")";
                    vertices += fast.size();
                }
            }
    }
    EXPECT_GT(vertices, 500000u);
}

// Corners whose true place lies exactly on a half unit: a run of edges
// (8, 0) and (3, 4) moved by an odd distance d meets at half of d across
// (the normals (0, -d) and (4, -3) d / 5 sum to s with s d^2 / q = (d / 2,
// -d)), and a run of edges (0, 8) and (4, 3) likewise. The library's long
// double evaluation lands a hair to either side of the half and rounds by
// that; a double rule that does not leave such corners to that evaluation
// rounds some of them the other way.
TEST(Clip2Miter, CornersOnHalfUnitsAreLeftToTheLibrarysEvaluation) {
    std::vector<std::pair<std::string, Pts>> rings;
    for (int scale : {1, 9, 1 << 12}) {
        Pts ring{Point(0, 0)};
        for (int k = 0; k < 60; ++k) {
            ring.emplace_back(ring.back().x() + 8 * scale, ring.back().y());
            ring.emplace_back(ring.back().x() + 3 * scale, ring.back().y() + 4 * scale);
        }
        for (int k = 0; k < 60; ++k) {
            ring.emplace_back(ring.back().x(), ring.back().y() + 8 * scale);
            ring.emplace_back(ring.back().x() - 4 * scale, ring.back().y() + 3 * scale);
        }
        // Far from the origin too, where a unit is a smaller part of a
        // coordinate.
        for (int offset : {0, 1 << 28}) {
            Pts moved;
            for (const Point &p : ring) moved.emplace_back(p.x() + offset, p.y() - offset);
            moved.push_back(moved.front());
            rings.push_back({"zigzag " + std::to_string(scale) + " at " + std::to_string(offset), moved});
        }
    }
    size_t halves = 0;
    // The four-vertex pass told the ring's shortest edge (or less) too,
    // testing every vertex with the margin of the one whose edges reach
    // furthest.
    auto shortestEdge = [](const Pts &r) {
        double s = HUGE_VAL;
        for (size_t i = 0; i + 1 < r.size(); ++i)
            s = std::min(s, std::hypot(double(r[i + 1].x()) - r[i].x(), double(r[i + 1].y()) - r[i].y()));
        return s;
    };
    for (const auto &named : rings)
        for (int d : {1, 3, 5, 7, 25, 201, 4999})
            for (int multiplier : {1, -1})
                for (const double told : {0.0, 1.0, 0.25}) {
                    Pts fast = named.second, exact = named.second;
                    moveRingVertices(fast, d, multiplier, false, 4, told * shortestEdge(named.second));
                    moveRingVertices(exact, d, multiplier, true);
                    ASSERT_EQ(fast.size(), exact.size());
                    for (size_t i = 0; i + 1 < fast.size(); ++i) {
                        ASSERT_TRUE(fast[i] == exact[i])
                            << named.first << " by " << d * multiplier << " told " << told << ", vertex " << i
                            << ": (" << fast[i].x() << ", " << fast[i].y() << ") instead of (" << exact[i].x()
                            << ", " << exact[i].y() << ")";
                        // How many corners the case really puts on half units.
                        const Point &o = named.second[i];
                        halves += std::abs(int64_t(exact[i].x()) - o.x()) * 2 == d ||
                                  std::abs(int64_t(exact[i].x()) - o.x()) * 2 == d + 1 ||
                                  std::abs(int64_t(exact[i].y()) - o.y()) * 2 == d + 1;
                    }
                }
    EXPECT_GT(halves, 1000u);
}

// Rings that each cross themselves (the edge after next) but whose boxes
// and distances from the centre overlap all go into the grid, where only
// cells that two of them share can tell anything more: a ring in the
// corner of an L-shaped one, from far off to across its side, is marked
// and told from the other as the grid of all rings tells them.
TEST(Clip2Miter, LoopingRingsInOneGridAreToldAsByTheWholeGrid) {
    // The edge from p to q replaced by one that loops out to the side n.
    auto looped = [](const Pts &r, size_t i, int nx, int ny) {
        const Point p = r[i], q = r[(i + 1) % r.size()];
        const int mx = (p.x() + q.x()) / 2, my = (p.y() + q.y()) / 2;
        const int ux = (q.x() > p.x()) - (q.x() < p.x()), uy = (q.y() > p.y()) - (q.y() < p.y());
        Pts out(r.begin(), r.begin() + long(i) + 1);
        out.emplace_back(mx + 200 * ux + 400 * nx, my + 200 * uy + 400 * ny);
        out.emplace_back(mx - 200 * ux + 400 * nx, my - 200 * uy + 400 * ny);
        out.insert(out.end(), r.begin() + long(i) + 1, r.end());
        return out;
    };
    const Pts ell = looped(
        {Point(0, 0), Point(20000, 0), Point(20000, 2000), Point(2000, 2000), Point(2000, 20000), Point(0, 20000)}, 0,
        0, -1);
    for (const int gap : {5000, 1200, 300, 1, 0, -300}) {
        SCOPED_TRACE(gap);
        const Pts corner = looped(box(2000 + gap, 2000 + gap, 12000, 12000), 2, 0, 1);
        for (const Rings &rings : {Rings{ell, corner}, Rings{corner, ell}}) {
            RingTouches got, want;
            const bool ok = findTouches(rings, nullptr, true, &got);
            ASSERT_EQ(ok, findTouchesInGrid(rings, nullptr, true, &want));
            EXPECT_EQ(ok, gap > 0);
            if (!ok) continue;
            EXPECT_EQ(got.self, want.self);
            EXPECT_EQ(got.self, std::vector<uint8_t>(2, RingTouches::TOUCHES));
            EXPECT_EQ(got.nearOthers, want.nearOthers);
        }
    }
}
