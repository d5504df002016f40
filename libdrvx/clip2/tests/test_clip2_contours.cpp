// The contour splitter: millimetres to units against the plain rounding of
// the product, bad coordinates anywhere in an array, and nesting of rings
// whose edges run up and down through the heights of many other rings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "clip2_test_polygons.h"
#include "drvx/drvx_clip2.h"

using namespace clip2test;
using drvxclip2::kMaxUnits;

namespace {

// What the conversion has to give: the product rounded half away from
// zero, refused when not finite or beyond the limit.
bool referenceUnits(double mm, int &out) {
    const double v = std::round(mm * DRVX_CLIP2_SCALE);
    if (!std::isfinite(v) || std::fabs(v) > kMaxUnits) return false;
    out = int(v);
    return true;
}

void expectSameUnits(double mm) {
    int want = 0, got = 0;
    const bool ok = referenceUnits(mm, want);
    ASSERT_EQ(drvxclip2::toUnits(mm, got), ok) << mm;
    if (ok) {
        ASSERT_EQ(got, want) << mm;
    }
}

// The splitter converts a run of points at a time: each value as toUnits
// gives it, in x and in y (here the values in turn, and in reverse order
// negated), where all are in range.
void expectSplitUnits(const std::vector<double> &values) {
    std::vector<drvx_point> pts;
    std::vector<drvxclip2::Point> want;
    for (size_t i = 0; i < values.size(); ++i) {
        int x = 0, y = 0;
        const double mmx = values[i], mmy = -values[values.size() - 1 - i];
        if (!referenceUnits(mmx, x) || !referenceUnits(mmy, y)) continue;
        pts.push_back({mmx, mmy, 0, 0});
        want.emplace_back(x, y);
    }
    ASSERT_GT(pts.size(), 2u);
    pts.back().flags = DRVX_POINT_LAST;
    drvxclip2::Shapes out;
    ASSERT_EQ(drvxclip2::splitContours(pts.data(), uint32_t(pts.size()), out), RUVO_OK);
    ASSERT_EQ(out.size(), 1u);
    const auto &got = out[0].self_.coords_;
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(got[i] == want[i]) << pts[i].x << ", " << pts[i].y;
}

// The boxes the splitter gives are those of the rings, polygon by polygon,
// outline first.
void expectBoxesOfRings(const drvxclip2::Shapes &out, const std::vector<drvxclip2::RingBox> &boxes) {
    std::vector<const Pts *> rings;
    for (const Polygon &p : out) {
        rings.push_back(&p.self_.coords_);
        for (const auto &h : p.holes_) rings.push_back(&h.coords_);
    }
    ASSERT_EQ(boxes.size(), rings.size());
    for (size_t k = 0; k < rings.size(); ++k) {
        int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        for (const Point &q : *rings[k]) {
            x0 = std::min(x0, q.x()), y0 = std::min(y0, q.y()), x1 = std::max(x1, q.x()), y1 = std::max(y1, q.y());
        }
        EXPECT_EQ(boxes[k].x0, x0) << k;
        EXPECT_EQ(boxes[k].y0, y0) << k;
        EXPECT_EQ(boxes[k].x1, x1) << k;
        EXPECT_EQ(boxes[k].y1, y1) << k;
    }
}

std::vector<drvx_point> asPoints(const std::vector<Pts> &rings) {
    std::vector<drvx_point> pts;
    for (const Pts &r : rings)
        for (size_t i = 0; i < r.size(); ++i)
            pts.push_back({r[i].x() / 1e4, r[i].y() / 1e4, 0, i + 1 == r.size() ? DRVX_POINT_LAST : 0u});
    return pts;
}

}  // namespace

TEST(Clip2Contours, UnitsAreTheProductRoundedHalfAwayFromZero) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0, -0.0, NAN, inf, -inf, 1e300, -1e300, 5e-324, -5e-324, 0.49999999999999994e-4,
                                  -0.49999999999999994e-4, 0.5e-4, -0.5e-4, 1.5e-4, -2.5e-4, 107374.1823, -107374.1823};
    // Around the halves of small and large unit counts and around the limit,
    // where one more unit leaves the range.
    for (double units : {0.5, 1.5, 2.5, 12345.5, 1e6 + 0.5, kMaxUnits - 0.5, kMaxUnits, kMaxUnits + 0.5, kMaxUnits + 1})
        for (double sign : {1.0, -1.0}) {
            double mm = sign * units / DRVX_CLIP2_SCALE;
            for (int k = 0; k < 4; ++k) mm = std::nextafter(mm, 0.0);
            for (int k = 0; k < 9; ++k, mm = std::nextafter(mm, sign * inf)) values.push_back(mm);
        }
    for (double mm : values) expectSameUnits(mm);
    expectSplitUnits(values);
    // Random magnitudes from far below a unit to beyond the limit.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> exponent(-9, 6), mantissa(1, 10);
    std::vector<double> random;
    for (int i = 0; i < 200000; ++i) {
        const double mm = (rng() % 2 ? -1 : 1) * mantissa(rng) * std::pow(10.0, exponent(rng));
        random.push_back(mm);
        random.push_back(std::round(mm * 1e4) / 1e4 + 0.5e-4);  // halves as the product of a decimal
    }
    for (double mm : random) expectSameUnits(mm);
    expectSplitUnits(random);
}

// A bad coordinate is refused wherever it stands: first point, inside a
// contour, right after a contour's end (where the splitter looks ahead for
// a repeated point) and in a contour continued across such a point.
TEST(Clip2Contours, BadCoordinatesAnywhereAreRefused) {
    const double limit = kMaxUnits / DRVX_CLIP2_SCALE, beyond = (kMaxUnits + 0.5) / DRVX_CLIP2_SCALE;
    const std::vector<drvx_point> good = {{0, 0, 0, 0},         {1, 0, 0, 0}, {1, 1, 0, DRVX_POINT_LAST},
                                          {1, 1, 0, 0},         {0, 1, 0, DRVX_POINT_LAST},
                                          {3, 3, 0, 0},         {4, 3, 0, 0}, {4, 4, 0, DRVX_POINT_LAST}};
    struct Case {
        const char *what;
        size_t at;
        bool y;
        double value;
        int rc;
    } cases[] = {
        {"NaN first", 0, false, NAN, RUVO_ERROR_INVALID_INPUT},
        {"infinite y inside", 1, true, -INFINITY, RUVO_ERROR_INVALID_INPUT},
        {"beyond the limit after a contour's end", 5, false, beyond, RUVO_ERROR_INVALID_INPUT},
        {"beyond the limit in the continued part", 4, true, -beyond, RUVO_ERROR_INVALID_INPUT},
        // Points are converted two at a time: bad values in either place
        // of a pair and in the odd last point of a run.
        {"NaN second in a pair", 1, false, NAN, RUVO_ERROR_INVALID_INPUT},
        {"NaN as a run's odd last point", 2, true, NAN, RUVO_ERROR_INVALID_INPUT},
        {"negative NaN in the continued part", 3, false, -NAN, RUVO_ERROR_INVALID_INPUT},
        {"infinite last point", 7, true, INFINITY, RUVO_ERROR_INVALID_INPUT},
        {"2^31 units, past every int", 7, false, 2147483648.0 / DRVX_CLIP2_SCALE, RUVO_ERROR_INVALID_INPUT},
        {"-2^31 units, the least int", 6, true, -2147483648.0 / DRVX_CLIP2_SCALE, RUVO_ERROR_INVALID_INPUT},
        {"between the limit and 2^31 units", 3, true, 2.0e9 / DRVX_CLIP2_SCALE, RUVO_ERROR_INVALID_INPUT},
        {"far beyond", 6, true, -1e300, RUVO_ERROR_INVALID_INPUT},
        {"at the limit", 6, false, limit, RUVO_OK},
        {"at the negative limit", 1, true, -limit, RUVO_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<drvx_point> pts = good;
        (c.y ? pts[c.at].y : pts[c.at].x) = c.value;
        Shapes out(3);
        EXPECT_EQ(drvxclip2::splitContours(pts.data(), uint32_t(pts.size()), out), c.rc);
        if (c.rc == RUVO_OK) {
            // The continued square and the triangle.
            ASSERT_EQ(out.size(), 2u);
            EXPECT_EQ(out[0].self_.coords_.size(), 5u);
        }
    }
    // A long run goes four points at a time where the processor allows: a
    // bad value in each place of two such steps and of the points after
    // them, out of range either way (told by the run's extremes) or not a
    // number (told by its conversion).
    for (const double bad : {double(NAN), beyond, -beyond})
        for (size_t at = 0; at < 11; ++at)
            for (const bool y : {false, true}) {
                std::vector<drvx_point> run;
                for (int i = 0; i < 11; ++i) run.push_back({double(i % 3), double(i / 3), 0, 0});
                run.back().flags = DRVX_POINT_LAST;
                (y ? run[at].y : run[at].x) = bad;
                Shapes out;
                EXPECT_EQ(drvxclip2::splitContours(run.data(), uint32_t(run.size()), out), RUVO_ERROR_INVALID_INPUT)
                    << bad << " at " << at << (y ? " in y" : " in x");
            }
}

// Groups of concentric jagged rings side by side, at different heights and
// listed in shuffled order: the outermost of each group and every second
// ring inwards are outlines, each with the next inner ring as its hole.
TEST(Clip2Contours, NestedJaggedRingsAlternateOutlinesAndHoles) {
    std::mt19937 rng(11);
    struct Group {
        double cx, cy;
        int rings;
    } groups[] = {{0, 0, 7}, {25000, 3100, 6}, {50000, -4700, 9}, {75000, 1234, 1}};
    std::vector<Pts> rings;
    std::vector<std::pair<int, int>> where;  // group, depth (0 outermost)
    for (int g = 0; g < 4; ++g)
        for (int k = 0; k < groups[g].rings; ++k) {
            const double r = 1000.0 * (groups[g].rings - k);
            rings.push_back(jaggedStar(rng, groups[g].cx, groups[g].cy, r, 40 + 30 * k, rng() % 2, 0.04));
            where.push_back({g, k});
        }
    std::vector<size_t> order(rings.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<Pts> listed;
    for (size_t i : order) listed.push_back(rings[i]);
    const std::vector<drvx_point> pts = asPoints(listed);
    Shapes out;
    std::vector<drvxclip2::RingBox> boxes;
    ASSERT_EQ(drvxclip2::splitContours(pts.data(), uint32_t(pts.size()), out, &boxes), RUVO_OK);
    expectBoxesOfRings(out, boxes);

    auto ringAt = [&](int g, int k) -> const Pts * {
        for (size_t i = 0; i < rings.size(); ++i)
            if (where[i] == std::make_pair(g, k)) return &rings[i];
        return nullptr;
    };
    size_t outlines = 0;
    for (const Group &g : groups) outlines += size_t(g.rings + 1) / 2;
    ASSERT_EQ(out.size(), outlines);
    for (const Polygon &p : out) {
        size_t i = 0;
        while (i < rings.size() && !(rings[i] == p.self_.coords_)) ++i;
        ASSERT_LT(i, rings.size()) << "an outline that is none of the rings";
        const int g = where[i].first, k = where[i].second;
        EXPECT_EQ(k % 2, 0) << "group " << g << " ring " << k;
        const Pts *inner = ringAt(g, k + 1);
        ASSERT_EQ(p.holes_.size(), inner ? 1u : 0u) << "group " << g << " ring " << k;
        if (inner) {
            EXPECT_TRUE(p.holes_.front().coords_ == *inner) << "group " << g << " ring " << k;
        }
    }
}

// Rings whose vertices lie on the heights of other rings' first vertices,
// or on other rings' boundaries, where the containment pass must look at
// every edge through such a height: snapped concentric circles that all
// start on one height, squares, a diamond and a triangle touching at
// corners and edges (decided by the first vertex off the other's
// boundary), and boxes side by side sharing edges. holeOf: the ring whose hole each ring is, -1
// for an outline.
TEST(Clip2Contours, RingsOnSharedHeightsNestByTheirGeometry) {
    struct Case {
        const char *name;
        std::vector<Pts> rings;
        std::vector<int> holeOf;
    };
    std::vector<Case> cases;
    {
        Case c{"concentric circles starting on one height", {}, {}};
        for (int k = 0; k < 8; ++k) {
            c.rings.push_back(snappedCircle(0, 0, 1000.0 * (8 - k), 400 + 50 * k, k % 2 == 1));
            c.holeOf.push_back(k % 2 == 1 ? k - 1 : -1);
        }
        cases.push_back(c);
    }
    cases.push_back({"touching squares and a diamond",
                     {box(0, 0, 100, 100),
                      {Point(0, 50), Point(50, 0), Point(100, 50), Point(50, 100)},
                      box(40, 40, 60, 60),
                      {Point(45, 40), Point(55, 40), Point(55, 50), Point(45, 50)}},
                     {-1, 0, -1, 2}});
    cases.push_back({"a triangle from a square's corner",
                     {box(0, 0, 100, 100), {Point(0, 0), Point(50, 10), Point(10, 50)}},
                     {-1, 0}});
    cases.push_back({"boxes side by side", {box(0, 0, 10, 10), box(20, 0, 30, 10), box(10, 0, 20, 10)}, {-1, -1, -1}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<drvx_point> pts = asPoints(c.rings);
        Shapes out;
        ASSERT_EQ(drvxclip2::splitContours(pts.data(), uint32_t(pts.size()), out), RUVO_OK);
        auto index = [&](const Pts &r) {
            for (size_t i = 0; i < c.rings.size(); ++i)
                if (c.rings[i] == r) return int(i);
            return -1;
        };
        std::vector<int> holeOf(c.rings.size(), -2);
        for (const Polygon &p : out) {
            const int o = index(p.self_.coords_);
            ASSERT_GE(o, 0) << "an outline that is none of the rings";
            holeOf[size_t(o)] = -1;
            for (const auto &h : p.holes_) {
                const int k = index(h.coords_);
                ASSERT_GE(k, 0) << "a hole that is none of the rings";
                holeOf[size_t(k)] = o;
            }
        }
        EXPECT_EQ(holeOf, c.holeOf);
    }
}

// A long comb given as two polylines (the second starting where the first
// ends), with a tooth in the middle of a long run of vertices at one
// height in each: the small squares inside the teeth lie outside it, which
// only the teeth's vertices tell (a ray from them crosses one side of the
// tooth), and the square below its straight run is its hole.
TEST(Clip2Contours, TeethAmongLongRunsAtOneHeightTellWhatLiesOutside) {
    Pts comb;
    for (int x = 0; x <= 6400; x += 64) comb.push_back(Point(x, x >= 2000 && x <= 2300 ? 4000 : 0));
    for (int x = 6400; x >= 0; x -= 64) comb.push_back(Point(x, x >= 3136 && x <= 3392 ? 5000 : 9000));
    const Pts bottomTooth = box(2100, 3000, 2200, 3100), topTooth = box(3200, 6000, 3300, 6100);
    const Pts inside = box(1000, 1000, 1100, 1100);
    const size_t split = 120;  // the polylines' shared point
    std::vector<drvx_point> pts;
    for (size_t i = 0; i < comb.size(); ++i) {
        pts.push_back({comb[i].x() / 1e4, comb[i].y() / 1e4, 0, i == split || i + 1 == comb.size() ? DRVX_POINT_LAST : 0u});
        if (i == split) pts.push_back({comb[i].x() / 1e4, comb[i].y() / 1e4, 0, 0});
    }
    for (const Pts &r : {bottomTooth, topTooth, inside}) {
        const std::vector<drvx_point> more = asPoints({r});
        pts.insert(pts.end(), more.begin(), more.end());
    }
    Shapes out;
    ASSERT_EQ(drvxclip2::splitContours(pts.data(), uint32_t(pts.size()), out), RUVO_OK);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].self_.coords_.size(), comb.size() + 1);  // the shared point twice
    ASSERT_EQ(out[0].holes_.size(), 1u);
    EXPECT_TRUE(out[0].holes_.front().coords_ == inside);
    EXPECT_TRUE(out[1].self_.coords_ == bottomTooth);
    EXPECT_TRUE(out[2].self_.coords_ == topTooth);
    EXPECT_TRUE(out[1].holes_.empty() && out[2].holes_.empty());
}

// A plate listed with holes before and after its outline, and a second
// plate: each ring's box stands where its ring stands in the polygons.
TEST(Clip2Contours, BoxesFollowTheRingsOfEachPolygon) {
    const std::vector<Pts> listed = {reversed(box(1000, 1000, 2000, 2000)), reversed(box(3000, 1000, 4000, 2500)),
                                     box(0, 0, 10000, 10000),
                                     reversed(box(5000, 6000, 9000, 9500)),
                                     box(20000, 0, 30000, 5000),
                                     reversed(box(21000, 1000, 22000, 2000))};
    const std::vector<drvx_point> pts = asPoints(listed);
    Shapes out;
    std::vector<drvxclip2::RingBox> boxes = {{1, 2, 3, 4}};  // replaced
    ASSERT_EQ(drvxclip2::splitContours(pts.data(), uint32_t(pts.size()), out, &boxes), RUVO_OK);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].holes_.size(), 3u);
    EXPECT_EQ(out[1].holes_.size(), 1u);
    expectBoxesOfRings(out, boxes);
    EXPECT_EQ(boxes[0].x1, 10000);  // the outline first, though listed third
}

// Asked to stop at the group's end, the splitter takes the points up to the
// first that ends a group, wherever it stands in a run (far into a long one
// too), and splits them as the group alone would be.
TEST(Clip2Contours, AGroupEndStopsTheSplitAsTheGroupAloneWouldBe) {
    Pts round;
    for (int k = 0; k < 400; ++k) {
        const double a = 2 * M_PI * k / 400;
        round.push_back(Point(int(std::lround(5000 + 4000 * std::cos(a))), int(std::lround(5000 + 4000 * std::sin(a)))));
    }
    const std::vector<drvx_point> rings =
        asPoints({box(0, 0, 10000, 10000), reversed(round), box(20000, 0, 30000, 5000), box(40000, 0, 41000, 900)});
    const uint32_t count = uint32_t(rings.size()), hole = 4, second = hole + 400, third = second + 4;
    struct Case {
        const char *name;
        uint32_t endAt;  // the point with the group end; count for none
    };
    for (const Case &c : {Case{"outline's last point", hole - 1}, Case{"inside a long run", hole + 300},
                          Case{"hole's last point", second - 1}, Case{"second polygon's last", third - 1},
                          Case{"the array's last point", count - 1}, Case{"none", count}}) {
        SCOPED_TRACE(c.name);
        std::vector<drvx_point> pts = rings;
        if (c.endAt < count) pts[c.endAt].flags |= DRVX_POINT_GROUP_END;
        const uint32_t expected = c.endAt < count ? c.endAt + 1 : count;
        Shapes alone, stopped;
        std::vector<drvxclip2::RingBox> aloneBoxes, stoppedBoxes;
        ASSERT_EQ(drvxclip2::splitContours(pts.data(), expected, alone, &aloneBoxes), RUVO_OK);
        uint32_t taken = 0;
        ASSERT_EQ(drvxclip2::splitContours(pts.data(), count, stopped, &stoppedBoxes, &taken), RUVO_OK);
        EXPECT_EQ(taken, expected);
        EXPECT_TRUE(same(stopped, alone));
        expectBoxesOfRings(stopped, stoppedBoxes);
        ASSERT_EQ(stoppedBoxes.size(), aloneBoxes.size());
        // The public entry takes the same points.
        taken = 0;
        drvx_clip2 *h = drvx_clip2_create_group(pts.data(), count, &taken);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(taken, expected);
        drvx_clip2_release(h);
    }
}
