// Round resizing by convolution checked against the polygon library's own
// round resize (the slow sum of every edge pair) on small shapes: the two
// regions may differ only along their outlines by the rounding of crossing
// points to the integer grid.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "clip2_resize.h"

using namespace drvxclip2;
using namespace boost::polygon::operators;

namespace {

constexpr double kUnitsPerMm = 10000;

std::vector<Point> circle(double cx, double cy, double r, int n, double phase = 0) {
    std::vector<Point> out;
    for (int i = 0; i < n; ++i) {
        double a = phase + 2 * M_PI * i / n;
        out.emplace_back(int(std::lround((cx + r * std::cos(a)) * kUnitsPerMm)),
                         int(std::lround((cy + r * std::sin(a)) * kUnitsPerMm)));
    }
    return out;
}

std::vector<Point> box(double x0, double y0, double x1, double y1) {
    auto u = [](double v) { return int(std::lround(v * kUnitsPerMm)); };
    return {Point(u(x0), u(y0)), Point(u(x1), u(y0)), Point(u(x1), u(y1)), Point(u(x0), u(y1))};
}

// A star of n points between radii r0 and r1: deep concave corners.
std::vector<Point> star(double r0, double r1, int n) {
    std::vector<Point> out;
    for (int i = 0; i < 2 * n; ++i) {
        double a = M_PI * i / n, r = i % 2 ? r0 : r1;
        out.emplace_back(int(std::lround(r * std::cos(a) * kUnitsPerMm)),
                         int(std::lround(r * std::sin(a) * kUnitsPerMm)));
    }
    return out;
}

// Radii drawn in [r / 2, r]: irregular concave outlines.
std::vector<Point> randomStar(std::mt19937 &rng, double r, int n) {
    std::uniform_real_distribution<double> radius(r / 2, r);
    std::vector<Point> out;
    for (int i = 0; i < n; ++i) {
        double a = 2 * M_PI * i / n, rr = radius(rng);
        out.emplace_back(int(std::lround(rr * std::cos(a) * kUnitsPerMm)),
                         int(std::lround(rr * std::sin(a) * kUnitsPerMm)));
    }
    return out;
}

struct Shape {
    std::vector<std::vector<Point>> outers, holes;
};

PolygonSet setOf(const Shape &s) {
    PolygonSet set;
    for (const auto &o : s.outers) set.insert(Ring(o.begin(), o.end()));
    for (const auto &h : s.holes) set -= Ring(h.begin(), h.end());
    return set;
}

double perimeterUnits(const PolygonSet &set) {
    Shapes polys;
    set.get(polys);
    double p = 0;
    for (const Polygon &poly : polys) p += boost::polygon::perimeter(poly);
    return p;
}

int segmentsFor(double mm) { return int(std::round(std::fabs(mm) * 2.25)) + 2; }

struct Case {
    const char *name;
    Shape shape;
    double distance;  // mm
};

void expectSameAsLibrary(const Case &c) {
    SCOPED_TRACE(testing::Message() << c.name << " at " << c.distance << " mm");
    const int units = int(std::lround(c.distance * kUnitsPerMm));
    PolygonSet expected = setOf(c.shape), got = setOf(c.shape);
    expected.resize(units, true, unsigned(segmentsFor(c.distance)));
    resizeWithArcs(got, units, unsigned(segmentsFor(c.distance)));

    const double area = boost::polygon::area(expected);
    const double differing = boost::polygon::area(PolygonSet(expected ^ got));
    // Crossing points are rounded to whole units: a strip of two units
    // along the outline at most.
    EXPECT_LE(differing, 2 * perimeterUnits(expected) + 1) << "area " << area;
    Shapes a, b;
    expected.get(a);
    got.get(b);
    EXPECT_EQ(a.size(), b.size());
    size_t holesA = 0, holesB = 0;
    for (const Polygon &p : a) holesA += p.size_holes();
    for (const Polygon &p : b) holesB += p.size_holes();
    EXPECT_EQ(holesA, holesB);
}

}  // namespace

TEST(Clip2Resize, GrowingMatchesTheLibrarysRoundResize) {
    const Shape disc{{circle(0, 0, 10, 48)}, {}};
    const Shape square{{box(0, 0, 10, 10)}, {}};
    // A ring whose hole survives small distances and fills beyond 2 mm, and
    // a polygon with two holes of different sizes.
    const Shape annulus{{circle(0, 0, 6, 40)}, {circle(0, 0, 2, 24, 0.1)}};
    const Shape twoHoles{{box(0, 0, 20, 10)}, {box(2, 2, 5, 5), circle(13, 5, 3.5, 20)}};
    // Separate outlines that merge, and outlines with deep notches.
    const Shape apart{{box(0, 0, 4, 4), box(5, 0, 9, 4), circle(4.5, 8, 1.5, 24)}, {}};
    std::vector<Point> comb = {Point(0, 0), Point(100000, 0), Point(100000, 50000)};
    for (int i = 0; i < 8; ++i) {
        const int x = 100000 - i * 12500;
        comb.insert(comb.end(), {Point(x, 50000), Point(x - 3000, 5000), Point(x - 6000, 50000)});
    }
    comb.emplace_back(0, 50000);
    const Shape notched{{comb}, {}};
    const Shape starShape{{star(3, 9, 11)}, {}};
    const Case cases[] = {
        {"disc", disc, 1},          {"disc", disc, 7},
        {"square", square, 2},      {"square", square, 0.0003},
        {"annulus", annulus, 0.5},  {"annulus", annulus, 1.99},
        {"annulus", annulus, 2.01}, {"annulus", annulus, 5},
        {"two holes", twoHoles, 1}, {"two holes", twoHoles, 1.6},
        {"two holes", twoHoles, 4}, {"apart", apart, 0.4},
        {"apart", apart, 2},        {"notched", notched, 0.2},
        {"notched", notched, 1.2},  {"notched", notched, 6},
        {"star", starShape, 1},     {"star", starShape, 4},
    };
    for (const Case &c : cases) expectSameAsLibrary(c);
}

TEST(Clip2Resize, ShrinkingMatchesTheLibrarysRoundResize) {
    const Shape disc{{circle(0, 0, 10, 48)}, {}};
    const Shape annulus{{circle(0, 0, 8, 40)}, {circle(0, 0, 3, 24, 0.1)}};
    const Shape apart{{box(0, 0, 4, 4), box(5, 0, 9, 4)}, {}};
    const Shape starShape{{star(3, 9, 11)}, {}};
    const Case cases[] = {
        {"disc", disc, -1},       {"disc", disc, -7},        {"annulus", annulus, -1},
        {"annulus", annulus, -2}, {"apart", apart, -1.5},    {"apart", apart, -2.5},
        {"star", starShape, -1},  {"star", starShape, -2.8}, {"disc", disc, -10.5},
    };
    for (const Case &c : cases) expectSameAsLibrary(c);
}

TEST(Clip2Resize, RandomConcaveOutlinesMatchTheLibrarysRoundResize) {
    std::mt19937 rng(11);
    for (int round = 0; round < 12; ++round) {
        Shape s{{randomStar(rng, 5, 12 + round * 2)}, {}};
        if (round % 3 == 0) s.holes.push_back(circle(0, 0, 1 + 0.1 * round, 12 + round));
        const double d = (round % 2 ? -1 : 1) * (0.3 + 0.45 * round);
        expectSameAsLibrary({"random", s, d});
    }
}

// A slot about as wide as the arc polygon: open while the polygon fits in
// it, closed whole once it does not.
TEST(Clip2Resize, SlotAboutAsWideAsTheArcPolygon) {
    const Shape s{{box(-10, -10, 10, 10)}, {box(-1.99, -0.5, 1.99, 0.5)}};
    for (double d : {1.98, 2.0, 2.05, 2.5}) expectSameAsLibrary({"slot", s, d});
}

TEST(Clip2Resize, FinelyDividedCircleGrowsByItsDistance) {
    // 3,600 vertices grown by 7 mm: the library's own sum unites 64,800
    // quadrilaterals and takes many seconds. (How long ours takes:
    // circleRings/3600 in drvx_clip2_bench.)
    PolygonSet set;
    const auto c = circle(0, 0, 10, 3600);
    set.insert(Ring(c.begin(), c.end()));
    resizeWithArcs(set, 70000, unsigned(segmentsFor(7)));
    Shapes polys;
    set.get(polys);
    ASSERT_EQ(polys.size(), 1u);
    // Every vertex lies 7 mm from the circle, less the sag of the arc polygon's
    // sides (at most 7 mm x (1 - cos 10 degrees)).
    for (const Point &p : polys[0].self_) {
        const double r = std::hypot(double(p.x()), double(p.y())) / kUnitsPerMm;
        EXPECT_LE(r, 17 + 3e-4);  // input and arc vertices rounded to the grid
        EXPECT_GE(r, 17 - 7 * (1 - std::cos(M_PI / 18)) - 1e-3);
    }
}
