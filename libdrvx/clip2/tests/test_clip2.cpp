#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "drvx/drvx_clip2.h"
#include "ring_measure.h"

using namespace ringtest;

namespace {

struct Release {
    void operator()(drvx_clip2 *h) const { drvx_clip2_release(h); }
};
using Clip2 = std::unique_ptr<drvx_clip2, Release>;

Clip2 create(const Pts &p) { return Clip2(drvx_clip2_create(p.data(), uint32_t(p.size()))); }

int boolOp(const Clip2 &h, const Pts &p, int mode) {
    return drvx_clip2_bool(h.get(), p.data(), uint32_t(p.size()), mode);
}

Pts result(const Clip2 &h, int *err = nullptr) {
    Owned o;
    int e = -1;
    o.p = drvx_clip2_get_result(h.get(), &o.n, &e);
    if (err) *err = e;
    return o.vec();
}

Pts subject(const Clip2 &h) {
    Owned o;
    o.p = drvx_clip2_get_subject(h.get(), &o.n);
    return o.vec();
}

// The region a handle's subjects cover, read through an intersection with a
// square far larger than any test shape.
double subjectArea(const Pts &shape) {
    Clip2 h = create(shape);
    EXPECT_TRUE(h);
    if (!h) return -1;
    EXPECT_EQ(boolOp(h, rect(-1000, -1000, 1000, 1000), DRVX_CLIP2_INTERSECTION), RUVO_OK);
    int err = 0;
    Pts r = result(h, &err);
    if (err == RUVO_ERROR_NO_MORE_DATA) return 0;
    EXPECT_EQ(err, RUVO_OK);
    return regionArea(r);
}

// Every ring is closed by its repeated first point, which alone carries a
// flag, and carries the handle's z.
void expectClosedRings(const Pts &pts, double z) {
    for (const Pts &r : polylines(pts)) {
        ASSERT_GE(r.size(), 4u);
        EXPECT_EQ(r.back().x, r.front().x);
        EXPECT_EQ(r.back().y, r.front().y);
        EXPECT_EQ(r.back().flags, DRVX_POINT_LAST);
        for (size_t i = 0; i + 1 < r.size(); ++i) EXPECT_EQ(r[i].flags, 0u);
        for (const drvx_point &p : r) EXPECT_EQ(p.z, z);
    }
}

const Pts kSquare = rect(0, 0, 10, 10);

}  // namespace

TEST(Clip2, CoordinatesAreRoundedHalfAwayFromZero) {
    struct Case {
        double in, out;
    } cases[] = {{0.00005, 0.0001}, {-0.00005, -0.0001}, {0.000049, 0},
                 {-0.000049, 0},    {1.23456, 1.2346},   {-1.23455, -1.2346}};
    for (const Case &c : cases) {
        Pts p = {{c.in, -c.in, 2.5, DRVX_POINT_LAST}};
        Clip2 h = create(p);
        ASSERT_TRUE(h);
        Pts s = subject(h);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_NEAR(s[0].x, c.out, 1e-12) << c.in;
        EXPECT_NEAR(s[0].y, -c.out, 1e-12) << c.in;
        EXPECT_EQ(s[0].z, 2.5);
        EXPECT_EQ(s[0].flags, DRVX_POINT_LAST);
    }
}

// How the contours of one array become polygons with holes.
TEST(Clip2, ContoursNestIntoPolygonsWithHoles) {
    const Pts hole = rect(2, 2, 4, 4), hole2 = rect(6, 6, 8, 9), island = rect(2.5, 2.5, 3.5, 3.5);
    struct Case {
        const char *what;
        Pts pts;
        double area;
        std::vector<size_t> ringSizes;  // get_subject: outer rings, each followed by its holes
    } cases[] = {
        {"one contour", kSquare, 100, {4}},
        {"outline, then its hole", cat({kSquare, hole}), 96, {4, 4}},
        // a hole ahead of its outline no longer loses the polygon
        {"hole, then its outline", cat({hole, kSquare}), 96, {4, 4}},
        {"two separate holes", cat({kSquare, hole, hole2}), 90, {4, 4, 4}},
        // two outlines no longer make an empty polygon
        {"two disjoint squares", cat({kSquare, rect(20, 0, 25, 5)}), 125, {4, 4}},
        {"two outlines with a hole each",
         cat({kSquare, rect(20, 0, 30, 10), hole, rect(22, 2, 24, 4)}),
         192,
         {4, 4, 4, 4}},
        {"island in a hole", cat({kSquare, hole, island}), 97, {4, 4, 4}},
        {"outline running the other way", reversed(kSquare), 100, {4}},
        // a first vertex on another contour's boundary: the next one decides
        {"hole starting on its outline", cat({kSquare, rect(0, 2, 4, 4)}), 92, {4, 4}},
        {"outline starting on another's boundary", cat({kSquare, rect(10, 2, 14, 4)}), 108, {4, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(subjectArea(c.pts), c.area, 1e-9);
        Clip2 h = create(c.pts);
        Pts s = subject(h);
        std::vector<size_t> sizes;
        for (const Pts &r : polylines(s)) sizes.push_back(r.size());
        EXPECT_EQ(sizes, c.ringSizes);
        EXPECT_EQ(s.size(), c.pts.size());
    }
}

TEST(Clip2, RingsJoinedAtRepeatedPointsFormOneContour) {
    // The square drawn as two polylines, the second starting where the
    // first ended: one contour of five points (the joint twice).
    Pts p = {{0, 0, 1, 0}, {10, 0, 1, 0}, {10, 10, 1, DRVX_POINT_LAST}, {10, 10, 1, 0}, {0, 10, 1, DRVX_POINT_LAST}};
    Clip2 h = create(p);
    Pts s = subject(h);
    ASSERT_EQ(polylines(s).size(), 1u);
    EXPECT_EQ(s.size(), 5u);
    EXPECT_NEAR(subjectArea(p), 100, 1e-9);
    // A different z at the joint starts a new contour.
    p[3].z = 2;
    Clip2 h2 = create(p);
    EXPECT_EQ(polylines(subject(h2)).size(), 2u);
}

TEST(Clip2, BooleanAreasMatchIndependentFigures) {
    const Pts a = kSquare, b = rect(5, 5, 15, 15);
    struct Case {
        const char *what;
        Pts subject, clip;
        int mode;
        double area;
        size_t rings;
    } cases[] = {
        {"union", a, b, DRVX_CLIP2_UNION, 175, 1},
        {"mode 0 is a union", a, b, 0, 175, 1},
        {"intersection", a, b, DRVX_CLIP2_INTERSECTION, 25, 1},
        {"difference", a, b, DRVX_CLIP2_DIFFERENCE, 75, 1},
        {"difference the other way", b, a, DRVX_CLIP2_DIFFERENCE, 75, 1},
        {"only the low bits count", a, b, 4 | DRVX_CLIP2_INTERSECTION, 25, 1},
        {"hole cut out", a, rect(3, 3, 7, 7), DRVX_CLIP2_DIFFERENCE, 84, 2},
        {"a bar joining two disjoint outlines", cat({a, rect(20, 0, 25, 5)}), rect(8, 3, 22, 4), DRVX_CLIP2_UNION,
         100 + 25 + 14 - 2 - 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Clip2 h = create(c.subject);
        ASSERT_EQ(boolOp(h, c.clip, c.mode), RUVO_OK);
        int err = 0;
        Pts r = result(h, &err);
        ASSERT_EQ(err, RUVO_OK);
        expectClosedRings(r, 0);
        EXPECT_EQ(polylines(r).size(), c.rings);
        EXPECT_NEAR(regionArea(r), c.area, 1e-9);
        EXPECT_NEAR(sampledArea(r, -1, -1, 26, 16, 0.05), c.area, 0.5);
    }
    // The symmetric difference as the two differences together.
    Clip2 ab = create(a), ba = create(b);
    ASSERT_EQ(boolOp(ab, b, DRVX_CLIP2_DIFFERENCE), RUVO_OK);
    ASSERT_EQ(boolOp(ba, a, DRVX_CLIP2_DIFFERENCE), RUVO_OK);
    EXPECT_NEAR(regionArea(result(ab)) + regionArea(result(ba)), 150, 1e-9);
}

TEST(Clip2, ResultsCarryTheHandlesZ) {
    Clip2 h = create(rect(0, 0, 10, 10, 3.5));
    ASSERT_EQ(boolOp(h, rect(5, 5, 15, 15, 7), DRVX_CLIP2_UNION), RUVO_OK);
    Pts r = result(h);
    ASSERT_EQ(polylines(r).size(), 1u);
    expectClosedRings(r, 3.5);
    for (const drvx_point &p : subject(h)) EXPECT_EQ(p.z, 3.5);
}

// A hole comes back as a closed ring of its own: no point of the result lies
// off the two squares' outlines (a keyhole slit would).
TEST(Clip2, HolesComeBackAsRingsWithoutSlits) {
    Clip2 h = create(kSquare);
    ASSERT_EQ(boolOp(h, rect(3, 3, 7, 7), DRVX_CLIP2_DIFFERENCE), RUVO_OK);
    Pts r = result(h);
    ASSERT_EQ(polylines(r).size(), 2u);
    expectClosedRings(r, 0);
    const Pts outlines = cat({kSquare, rect(3, 3, 7, 7)});
    for (const drvx_point &p : r) EXPECT_NEAR(distanceToOutline(p.x, p.y, outlines), 0, 1e-12);
    // Each ring's edges run along one of the outlines only.
    for (const Pts &ring : polylines(r))
        for (size_t i = 1; i < ring.size(); ++i) {
            double mx = (ring[i - 1].x + ring[i].x) / 2, my = (ring[i - 1].y + ring[i].y) / 2;
            EXPECT_NEAR(distanceToOutline(mx, my, outlines), 0, 1e-12);
        }
    EXPECT_TRUE(insideEvenOdd(1, 1, r));
    EXPECT_FALSE(insideEvenOdd(5, 5, r));
}

// Corners of a ring: vertices where the direction changes.
size_t corners(const Pts &ring) {
    size_t n = ring.size() - 1, count = 0;  // without the closing point
    for (size_t i = 0; i < n; ++i) {
        const drvx_point &a = ring[(i + n - 1) % n], &b = ring[i], &c = ring[(i + 1) % n];
        if (std::fabs((b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x)) > 1e-12) ++count;
    }
    return count;
}

// The polygon that stands for a circle of radius r in the resize: n
// vertices starting half a step off the x axis, rounded down to the grid.
struct ArcPolygon {
    double width, height, area;
};
ArcPolygon arcPolygon(int n, double r) {
    Pts poly;
    double lox = 0, hix = 0, loy = 0, hiy = 0;
    for (int i = 0; i < n; ++i) {
        double a = M_PI / n + 2 * M_PI * i / n;
        double x = std::floor(r * 1e4 * std::cos(a)) / 1e4, y = std::floor(r * 1e4 * std::sin(a)) / 1e4;
        poly.push_back({x, y, 0, 0});
        lox = std::fmin(lox, x), hix = std::fmax(hix, x), loy = std::fmin(loy, y), hiy = std::fmax(hiy, y);
    }
    return {hix - lox, hiy - loy, std::fabs(signedArea(poly))};
}

TEST(Clip2, OutlineResizesEverySubject) {
    // Arc corners take round(|d| * 2.25) + 2 segments per turn: growing the
    // 10 mm square by 2 mm sums it with a heptagon, whose one vertical edge
    // merges into the square's side (4 + 7 - 1 corners). Shrinking takes the
    // count of the same distance grown; from -1.1 mm on, the count signed
    // by the distance would reach zero, which the resize reads as billions.
    const ArcPolygon hept = arcPolygon(7, 2), square = arcPolygon(4, 1), nonagon = arcPolygon(9, 3);
    struct Case {
        int flags;
        double distance, area;
        size_t corners;
    } cases[] = {
        {DRVX_OUTLINE_ROUND, 2, 100 + 10 * (hept.width + hept.height) + hept.area, 10},
        {DRVX_OUTLINE_MITER, 1, 144, 4},
        {DRVX_OUTLINE_MITER | DRVX_OUTLINE_ROUND, 1, 144, 4},
        {DRVX_OUTLINE_MITER, -1, 64, 4},
        {DRVX_OUTLINE_ROUND, -1, (10 - square.width) * (10 - square.height), 4},
        {DRVX_OUTLINE_ROUND, -3, (10 - nonagon.width) * (10 - nonagon.height), 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " distance " << c.distance);
        Clip2 h = create(kSquare);
        ASSERT_EQ(drvx_clip2_outline(h.get(), c.flags, c.distance), RUVO_OK);
        Pts r = result(h);
        expectClosedRings(r, 0);
        ASSERT_EQ(polylines(r).size(), 1u);
        EXPECT_EQ(corners(r), c.corners);
        EXPECT_NEAR(regionArea(r), c.area, 1e-6);
    }

    // Without a join flag nothing is added; each call appends a result.
    Clip2 h = create(kSquare);
    EXPECT_EQ(drvx_clip2_outline(h.get(), 0, 1), RUVO_OK);
    EXPECT_EQ(drvx_clip2_outline(h.get(), DRVX_OUTLINE_SQUARE, 1), RUVO_OK);
    int err = -1;
    EXPECT_TRUE(result(h, &err).empty());
    EXPECT_EQ(err, RUVO_OK);
    ASSERT_EQ(drvx_clip2_outline(h.get(), DRVX_OUTLINE_MITER, 1), RUVO_OK);
    ASSERT_EQ(drvx_clip2_outline(h.get(), DRVX_OUTLINE_MITER, -1), RUVO_OK);
    Pts both = result(h);
    ASSERT_EQ(polylines(both).size(), 2u);
    EXPECT_NEAR(std::fabs(signedArea(polylines(both)[0])), 144, 1e-9);
    EXPECT_NEAR(std::fabs(signedArea(polylines(both)[1])), 64, 1e-9);
}

// A handle resized by one distance after another, its results dropped in
// between, gives each time the points a fresh handle gives: what it keeps
// of its outline between distances must not depend on the distance.
TEST(Clip2, HandleResizedDistanceAfterDistanceGivesFreshResults) {
    const Pts shape = cat({circle(0, 0, 10, 3600), reversed(circle(0, 0, 4, 720)), rect(30, 0, 40, 10)});
    const struct {
        int flags;
        double distance;
    } steps[] = {{DRVX_OUTLINE_ROUND, 1},    {DRVX_OUTLINE_ROUND, 7},  {DRVX_OUTLINE_ROUND, 0.3},
                 {DRVX_OUTLINE_MITER, -0.5}, {DRVX_OUTLINE_ROUND, -2}, {DRVX_OUTLINE_ROUND, 3},
                 {DRVX_OUTLINE_MITER, 2}};
    Clip2 shared = create(shape);
    ASSERT_TRUE(shared);
    for (const auto &s : steps) {
        SCOPED_TRACE(testing::Message() << "flags " << s.flags << " distance " << s.distance);
        ASSERT_EQ(drvx_clip2_clear_results(shared.get()), RUVO_OK);
        ASSERT_EQ(drvx_clip2_outline(shared.get(), s.flags, s.distance), RUVO_OK);
        Clip2 fresh = create(shape);
        ASSERT_EQ(drvx_clip2_outline(fresh.get(), s.flags, s.distance), RUVO_OK);
        const Pts got = result(shared), want = result(fresh);
        ASSERT_FALSE(want.empty());
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_TRUE(got[i].x == want[i].x && got[i].y == want[i].y && got[i].flags == want[i].flags) << i;
    }
    ASSERT_EQ(drvx_clip2_clear_results(shared.get()), RUVO_OK);
    EXPECT_TRUE(result(shared).empty());
    EXPECT_EQ(drvx_clip2_clear_results(nullptr), RUVO_ERROR_INVALID_INPUT);
}

// The extent the handle tells is exactly that of the points it handed out
// last, read either way, after resizes by straight and arc corners and
// after booleans (whose rings are formed, or chained where rings meet at a
// corner); none before anything was handed out or after an empty result.
TEST(Clip2, ExtentIsThatOfThePointsHandedOut) {
    const Pts shape = cat({circle(0, 0, 10, 3600), reversed(circle(0, 0, 4, 720)), rect(30, 0, 40, 10)});
    double l, b, r, t;
    Clip2 h = create(shape);
    ASSERT_TRUE(h);
    EXPECT_EQ(drvx_clip2_get_extent(h.get(), &l, &b, &r, &t), RUVO_ERROR_NO_MORE_DATA);
    EXPECT_EQ(drvx_clip2_get_extent(nullptr, &l, &b, &r, &t), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_clip2_get_extent(h.get(), &l, &b, nullptr, &t), RUVO_ERROR_INVALID_INPUT);
    auto expectExtentOf = [&](const Clip2 &c, const Owned &o) {
        ASSERT_GT(o.n, 0u);
        double wl = HUGE_VAL, wb = HUGE_VAL, wr = -HUGE_VAL, wt = -HUGE_VAL;
        for (uint32_t i = 0; i < o.n; ++i) {
            wl = std::min(wl, o.p[i].x), wr = std::max(wr, o.p[i].x);
            wb = std::min(wb, o.p[i].y), wt = std::max(wt, o.p[i].y);
        }
        ASSERT_EQ(drvx_clip2_get_extent(c.get(), &l, &b, &r, &t), RUVO_OK);
        EXPECT_EQ(l, wl);
        EXPECT_EQ(b, wb);
        EXPECT_EQ(r, wr);
        EXPECT_EQ(t, wt);
    };
    for (const double d : {-0.7, 0.3, 2.5}) {
        for (const int flags : {DRVX_OUTLINE_MITER, DRVX_OUTLINE_ROUND}) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << " distance " << d);
            ASSERT_EQ(drvx_clip2_clear_results(h.get()), RUVO_OK);
            ASSERT_EQ(drvx_clip2_outline(h.get(), flags, d), RUVO_OK);
            int err = -1;
            Owned rings, formed;
            rings.p = drvx_clip2_get_rings(h.get(), &rings.n, &err);
            expectExtentOf(h, rings);
            formed.p = drvx_clip2_get_result(h.get(), &formed.n, &err);
            expectExtentOf(h, formed);
        }
    }
    // Two squares that meet at a corner, a cut through the shape, and
    // rings of an odd count whose every vertex is alone farthest some way
    // (points are written two at a time: one of them is the odd last one).
    Clip2 corner = create(kSquare);
    ASSERT_EQ(boolOp(corner, rect(10, 10, 17, 13), DRVX_CLIP2_UNION), RUVO_OK);
    Clip2 cut = create(shape);
    ASSERT_EQ(boolOp(cut, rect(-3, -20, 35, 5), DRVX_CLIP2_DIFFERENCE), RUVO_OK);
    Clip2 odd = create(cat({circle(3, 2, 5, 3), circle(40, 2, 6, 5)}));
    ASSERT_EQ(drvx_clip2_outline(odd.get(), DRVX_OUTLINE_MITER, 0.5), RUVO_OK);
    for (const Clip2 *c : {&corner, &cut, &odd}) {
        int err = -1;
        Owned rings, formed;
        rings.p = drvx_clip2_get_rings(c->get(), &rings.n, &err);
        expectExtentOf(*c, rings);
        formed.p = drvx_clip2_get_result(c->get(), &formed.n, &err);
        expectExtentOf(*c, formed);
    }
    // Polygons of 8 to 23 corners, each corner alone farthest some way: the
    // leftmost and the rightmost stand in every place of the steps the
    // points are written in (eight, then four, then one at a time).
    for (uint32_t n = 8; n < 24; ++n) {
        SCOPED_TRACE(testing::Message() << n << " corners");
        Clip2 polygon = create(circle(0, 0, 5, n));
        ASSERT_EQ(drvx_clip2_outline(polygon.get(), DRVX_OUTLINE_MITER, 0.5), RUVO_OK);
        int err = -1;
        Owned rings;
        rings.p = drvx_clip2_get_rings(polygon.get(), &rings.n, &err);
        expectExtentOf(polygon, rings);
    }
    // A result that is empty leaves no extent.
    ASSERT_EQ(drvx_clip2_clear_results(h.get()), RUVO_OK);
    ASSERT_EQ(drvx_clip2_outline(h.get(), DRVX_OUTLINE_MITER, -20), RUVO_OK);
    EXPECT_TRUE(result(h).empty());
    EXPECT_EQ(drvx_clip2_get_extent(h.get(), &l, &b, &r, &t), RUVO_ERROR_NO_MORE_DATA);
}

TEST(Clip2, OutlineKeepsSeparateOutlinesAndHoles) {
    Clip2 h = create(cat({kSquare, rect(3, 3, 7, 7), rect(20, 0, 30, 10)}));
    ASSERT_EQ(drvx_clip2_outline(h.get(), DRVX_OUTLINE_MITER, -1), RUVO_OK);
    Pts r = result(h);
    EXPECT_EQ(polylines(r).size(), 3u);
    EXPECT_NEAR(regionArea(r), (64 - 36) + 64, 1e-9);
}

TEST(Clip2, EmptyAndMissingResults) {
    Clip2 h = create(kSquare);
    int err = -1;
    uint32_t n = 9;
    EXPECT_EQ(drvx_clip2_get_result(h.get(), &n, &err), nullptr);
    EXPECT_EQ(err, RUVO_OK);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(drvx_clip2_copy_solution(h.get()), nullptr);
    EXPECT_EQ(drvx_clip2_set_solution(h.get()), RUVO_OK);  // nothing to add
    EXPECT_EQ(polylines(subject(h)).size(), 1u);

    ASSERT_EQ(boolOp(h, rect(20, 20, 30, 30), DRVX_CLIP2_INTERSECTION), RUVO_OK);
    EXPECT_EQ(drvx_clip2_get_result(h.get(), &n, &err), nullptr);
    EXPECT_EQ(err, RUVO_ERROR_NO_MORE_DATA);
    EXPECT_EQ(drvx_clip2_set_solution(h.get()), RUVO_ERROR_NO_MORE_DATA);
    EXPECT_EQ(drvx_clip2_copy_solution(h.get()), nullptr);

    // A resize that swallows the shape is an empty result as well.
    Clip2 small = create(kSquare);
    ASSERT_EQ(drvx_clip2_outline(small.get(), DRVX_OUTLINE_MITER, -6), RUVO_OK);
    EXPECT_EQ(drvx_clip2_get_result(small.get(), &n, &err), nullptr);
    EXPECT_EQ(err, RUVO_ERROR_NO_MORE_DATA);
}

// The canvas's combine command: create from the first element, then for
// each further one a boolean and, before the next, set_solution.
TEST(Clip2, CombiningSeveralElements) {
    const Pts a = rect(0, 0, 10, 10), b = rect(8, 0, 12, 10), c = rect(0, 8, 10, 12);
    struct Case {
        int mode;
        double area;
    } cases[] = {
        {DRVX_CLIP2_UNION, 100 + 20 + 20},
        {DRVX_CLIP2_INTERSECTION, 4},
        // one result, a - b - c; not also the intermediate a - b
        {DRVX_CLIP2_DIFFERENCE, 100 - 20 - 20 + 4},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.mode);
        Clip2 h = create(a);
        ASSERT_EQ(boolOp(h, b, k.mode), RUVO_OK);
        ASSERT_EQ(drvx_clip2_set_solution(h.get()), RUVO_OK);
        ASSERT_EQ(boolOp(h, c, k.mode), RUVO_OK);
        Pts r = result(h);
        EXPECT_EQ(polylines(r).size(), 1u);
        EXPECT_NEAR(regionArea(r), k.area, 1e-9);
        EXPECT_NEAR(sampledArea(r, -1, -1, 13, 13, 0.05), k.area, 0.3);

        Clip2 copy(drvx_clip2_copy_solution(h.get()));
        ASSERT_TRUE(copy);
        EXPECT_NEAR(regionArea(subject(copy)), k.area, 1e-9);
    }
}

TEST(Clip2, SetSolutionKeepsHoles) {
    Clip2 h = create(kSquare);
    ASSERT_EQ(boolOp(h, rect(3, 3, 7, 7), DRVX_CLIP2_DIFFERENCE), RUVO_OK);
    ASSERT_EQ(drvx_clip2_set_solution(h.get()), RUVO_OK);
    ASSERT_EQ(boolOp(h, rect(-5, -5, 15, 5), DRVX_CLIP2_DIFFERENCE), RUVO_OK);
    Pts r = result(h);
    EXPECT_NEAR(regionArea(r), 50 - 2 * 4, 1e-9);
    EXPECT_FALSE(insideEvenOdd(5, 6, r));
    EXPECT_TRUE(insideEvenOdd(1, 9, r));
}

TEST(Clip2, RejectsBadInput) {
    const Pts sq = kSquare;
    EXPECT_EQ(drvx_clip2_create(nullptr, 4), nullptr);
    EXPECT_EQ(drvx_clip2_create(sq.data(), 0), nullptr);
    for (double bad : std::vector<double>{NAN, INFINITY, -INFINITY, 1e300, 2e5}) {
        Pts p = sq;
        p[1].x = bad;
        EXPECT_EQ(drvx_clip2_create(p.data(), 4), nullptr) << bad;
        Clip2 h = create(sq);
        EXPECT_EQ(boolOp(h, p, DRVX_CLIP2_UNION), RUVO_ERROR_INVALID_INPUT) << bad;
        EXPECT_EQ(drvx_clip2_outline(h.get(), DRVX_OUTLINE_ROUND, bad), RUVO_ERROR_INVALID_INPUT) << bad;
        EXPECT_EQ(polylines(subject(h)).size(), 1u);
    }
    // Coordinate and distance each at the largest value, so that their sum
    // (and the margin a shrink adds around the polygon) leaves 32 bits; on
    // either side of the origin.
    for (double side : {1.0, -1.0}) {
        Clip2 far = create(rect(side * 107374, side * 107374, side * 107374.1823, side * 107374.1823));
        for (int flags : {DRVX_OUTLINE_ROUND, DRVX_OUTLINE_MITER})
            for (double d : {-107374.1823, 107374.1823})
                EXPECT_EQ(drvx_clip2_outline(far.get(), flags, d), RUVO_ERROR_INVALID_INPUT) << side;
        EXPECT_EQ(drvx_clip2_outline(far.get(), DRVX_OUTLINE_ROUND, -1), RUVO_OK) << side;
    }
    Clip2 h = create(sq);
    EXPECT_EQ(drvx_clip2_bool(h.get(), sq.data(), 0, DRVX_CLIP2_UNION), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_clip2_bool(h.get(), nullptr, 4, DRVX_CLIP2_UNION), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_clip2_bool(nullptr, sq.data(), 4, DRVX_CLIP2_UNION), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_clip2_outline(nullptr, DRVX_OUTLINE_ROUND, 1), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_clip2_set_solution(nullptr), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_clip2_copy_solution(nullptr), nullptr);
    int err = 0;
    uint32_t n = 5;
    EXPECT_EQ(drvx_clip2_get_result(nullptr, &n, &err), nullptr);
    EXPECT_EQ(err, RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(drvx_clip2_get_result(h.get(), nullptr, &err), nullptr);
    EXPECT_EQ(err, RUVO_ERROR_INVALID_INPUT);
    n = 5;
    EXPECT_EQ(drvx_clip2_get_subject(nullptr, &n), nullptr);
    EXPECT_EQ(n, 0u);
    drvx_clip2_release(nullptr);
}
