// Hatch generation checked by geometric properties computed here, apart
// from the plug-in's code: containment, spacing, coverage, holes, offsets.
#include <algorithm>
#include <random>

#include "hatch_test_env.h"

using namespace fakehost;

namespace {

struct seg {
    drvx_point a, b;
};

// Every two consecutive points of a stroke.
std::vector<seg> segments(const std::vector<drvx_point> &g) {
    std::vector<seg> out;
    for (auto &s : strokes(g))
        for (size_t i = 0; i + 1 < s.size(); ++i) out.push_back({s[i], s[i + 1]});
    return out;
}

// Even-odd containment over all rings of an outline.
bool inside(const std::vector<drvx_point> &outline, double x, double y) {
    bool in = false;
    for (size_t i = 0; i + 1 < outline.size(); ++i) {
        if (outline[i].flags & DRVX_POINT_LAST) continue;
        const drvx_point &a = outline[i], &b = outline[i + 1];
        if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
    }
    return in;
}

double pointSegmentDistance(double px, double py, const drvx_point &a, const drvx_point &b) {
    double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

double distanceToOutline(const std::vector<drvx_point> &outline, double x, double y) {
    double d = 1e300;
    for (size_t i = 0; i + 1 < outline.size(); ++i)
        if (!(outline[i].flags & DRVX_POINT_LAST))
            d = std::min(d, pointSegmentDistance(x, y, outline[i], outline[i + 1]));
    return d;
}

// Direction of hatch lines at an angle in degrees (90 = along X).
void direction(double degrees, double &ux, double &uy) {
    ux = std::sin(degrees * M_PI / 180);
    uy = std::cos(degrees * M_PI / 180);
}

double shoelace(const std::vector<drvx_point> &ring) {
    double a = 0;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        a += ring[j].x * ring[i].y - ring[i].x * ring[j].y;
    return a / 2;
}

std::vector<drvx_point> joinRings(std::vector<drvx_point> a, const std::vector<drvx_point> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<drvx_point> pentagon() { return ring({{0, 0}, {12, -1}, {15, 7}, {6, 13}, {-2, 8}}); }

class HatchGeometry : public ::testing::Test {
  protected:
    void SetUp() override {
        // The minimum step of a fine scanner: 100 mm over 1,000,000 steps.
        pluginConfigInfo c = scannerConfig(100, 1000000);
        hatchPlugin().setConfigInfo(&c);
    }
};

}  // namespace

TEST_F(HatchGeometry, SquareAtNinetyDegreesGivesHorizontalLinesOneDistanceApart) {
    hatchFixture fx(square(0, 0, 10));
    fx.params() = baseParams(1000, 90000);
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    auto lines = strokes(fx.lines());
    ASSERT_EQ(lines.size(), 9u);
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].size(), 2u);
        EXPECT_NEAR(lines[i][0].y, 9.0 - double(i), 1e-6);
        EXPECT_NEAR(lines[i][1].y, lines[i][0].y, 1e-12);
        EXPECT_NEAR(lines[i][0].x, 0, 1e-6);
        EXPECT_NEAR(lines[i][1].x, 10, 1e-6);
        EXPECT_TRUE(lines[i][0].flags & DRVX_POINT_LINE_START);
        EXPECT_TRUE(lines[i][0].flags & DRVX_POINT_SCANLINE_START);
        EXPECT_EQ(lines[i][1].flags & (DRVX_POINT_LINE_END | DRVX_POINT_LAST | DRVX_POINT_PHASE),
                  DRVX_POINT_LINE_END | DRVX_POINT_LAST | DRVX_POINT_PHASE);
    }
    EXPECT_EQ(fx.hatch->outputValid, 0);
}

TEST_F(HatchGeometry, AlignedHatchLiesOnTheRaster) {
    hatchFixture fx(square(0.37, 0.21, 10));
    fx.params() = baseParams(1000, 90000);
    fx.params().options = HATCH_OPTION_ALIGN_HATCH;
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    auto lines = strokes(fx.lines());
    ASSERT_GE(lines.size(), 9u);
    for (auto &l : lines) EXPECT_NEAR(l[0].y, std::round(l[0].y), 2e-4) << l[0].y;
}

// For many angles and two outlines: every line lies inside, lines are the
// hatch distance apart, and every inner point is near a line.
TEST_F(HatchGeometry, LinesLieInsideAreEvenlySpacedAndCoverTheArea) {
    const double D = 0.5;
    const std::vector<std::vector<drvx_point>> outlines = {square(-3, 2, 10), pentagon()};
    for (size_t o = 0; o < outlines.size(); ++o) {
        for (double degrees :
             {0.0, 17.5, 30.0, 45.0, 60.0, 90.0, 100.0, 135.0, 150.0, 180.0, 210.0, 250.0, 300.0, 330.0}) {
            SCOPED_TRACE("outline " + std::to_string(o) + " angle " + std::to_string(degrees));
            hatchFixture fx(outlines[o]);
            fx.params() = baseParams(int32_t(D * 1000), int32_t(degrees * 1000));
            ASSERT_EQ(fx.recalc(), RUVO_OK);
            std::vector<seg> segs = segments(fx.lines());
            ASSERT_FALSE(segs.empty());
            double ux, uy;
            direction(degrees, ux, uy);
            std::vector<double> offsets;
            for (const seg &s : segs) {
                // Inside: both ends on or within the outline, the middle inside.
                for (const drvx_point *p : {&s.a, &s.b})
                    EXPECT_TRUE(inside(outlines[o], p->x, p->y) || distanceToOutline(outlines[o], p->x, p->y) < 1e-6);
                EXPECT_TRUE(inside(outlines[o], (s.a.x + s.b.x) / 2, (s.a.y + s.b.y) / 2));
                // Parallel to the hatch direction.
                double len = std::hypot(s.b.x - s.a.x, s.b.y - s.a.y);
                EXPECT_NEAR(std::fabs((s.b.x - s.a.x) * uy - (s.b.y - s.a.y) * ux) / len, 0, 1e-6);
                offsets.push_back(s.a.x * uy - s.a.y * ux);
            }
            std::sort(offsets.begin(), offsets.end());
            offsets.erase(
                std::unique(offsets.begin(), offsets.end(), [](double a, double b) { return std::fabs(a - b) < 1e-3; }),
                offsets.end());
            for (size_t i = 1; i < offsets.size(); ++i) EXPECT_NEAR(offsets[i] - offsets[i - 1], D, 5e-4);

            std::mt19937 rng(1);
            std::uniform_real_distribution<double> ux01(-5, 20);
            for (int k = 0; k < 300; ++k) {
                double x = ux01(rng), y = ux01(rng);
                if (!inside(outlines[o], x, y) || distanceToOutline(outlines[o], x, y) < D) continue;
                double nearest = 1e300;
                for (const seg &s : segs) nearest = std::min(nearest, pointSegmentDistance(x, y, s.a, s.b));
                EXPECT_LE(nearest, D / 2 + 1e-3) << x << ", " << y;
            }
        }
    }
}

TEST_F(HatchGeometry, HoleIsNeverHatched) {
    const auto outline = joinRings(square(0, 0, 10), square(3, 3, 4));
    for (double degrees : {90.0, 0.0, 33.0, 135.0}) {
        hatchFixture fx(outline);
        fx.params() = baseParams(250, int32_t(degrees * 1000));
        ASSERT_EQ(fx.recalc(), RUVO_OK);
        std::vector<seg> segs = segments(fx.lines());
        ASSERT_FALSE(segs.empty());
        int throughHoleRows = 0;
        for (const seg &s : segs) {
            for (double t : {0.01, 0.25, 0.5, 0.75, 0.99}) {
                double x = s.a.x + t * (s.b.x - s.a.x), y = s.a.y + t * (s.b.y - s.a.y);
                EXPECT_FALSE(x > 3 + 1e-6 && x < 7 - 1e-6 && y > 3 + 1e-6 && y < 7 - 1e-6) << x << ", " << y;
            }
            if (std::fabs(s.b.x - 3) < 1e-4 || std::fabs(s.b.x - 7) < 1e-4) ++throughHoleRows;
        }
        if (degrees == 90.0) {
            EXPECT_GT(throughHoleRows, 0);
        }
    }
}

TEST_F(HatchGeometry, InnerContourRingLiesAtTheOffsetDistance) {
    const double d = 1.5;
    const auto outline = pentagon();
    hatchFixture fx(outline);
    fx.params() = baseParams(int32_t(d * 1000), 90000);
    fx.params().hatchStyle = HATCH_STYLE_INNER_LINES;
    fx.params().lineCount = 1;
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    auto rings = strokes(fx.lines());
    ASSERT_EQ(rings.size(), 1u);
    for (const drvx_point &p : rings[0]) {
        EXPECT_TRUE(inside(outline, p.x, p.y));
        EXPECT_NEAR(distanceToOutline(outline, p.x, p.y), d, 2e-4);
    }
    // Every point of the ring's edges keeps at least the distance.
    for (size_t i = 0; i + 1 < rings[0].size(); ++i) {
        const drvx_point &a = rings[0][i], &b = rings[0][i + 1];
        EXPECT_GE(distanceToOutline(outline, (a.x + b.x) / 2, (a.y + b.y) / 2), d - 2e-4);
    }
    EXPECT_TRUE(fx.lines().back().flags & DRVX_POINT_GROUP_END);
}

TEST_F(HatchGeometry, OuterRingsLieAtTheOffsetDistance) {
    const double d = 2;
    const auto outline = pentagon();
    for (int32_t style : {HATCH_STYLE_OUTER_STRAIGHT, HATCH_STYLE_OUTER_ROUNDED}) {
        SCOPED_TRACE(style);
        hatchFixture fx(outline);
        fx.params() = baseParams(int32_t(d * 1000), 90000);
        fx.params().hatchStyle = style;
        fx.params().lineCount = 1;
        ASSERT_EQ(fx.recalc(), RUVO_OK);
        auto rings = strokes(fx.lines());
        ASSERT_EQ(rings.size(), 1u);
        int onEdgeOffsets = 0;
        for (size_t i = 0; i + 1 < rings[0].size(); ++i) {
            const drvx_point &a = rings[0][i], &b = rings[0][i + 1];
            EXPECT_FALSE(inside(outline, a.x, a.y));
            // Arc corners follow a coarse polygon of the circle (a few
            // segments per turn), which also pulls the sides in a little.
            const double da = distanceToOutline(outline, a.x, a.y);
            EXPECT_GE(da, style == HATCH_STYLE_OUTER_ROUNDED ? d - 0.25 : d - 2e-4);
            if (style == HATCH_STYLE_OUTER_ROUNDED) {
                EXPECT_LE(da, d + 1e-3);
            }
            if (std::fabs(distanceToOutline(outline, (a.x + b.x) / 2, (a.y + b.y) / 2) - d) < 2e-4) ++onEdgeOffsets;
        }
        if (style == HATCH_STYLE_OUTER_STRAIGHT) {
            EXPECT_EQ(onEdgeOffsets, 5);  // each edge's parallel at d
        }
    }
}

// The rings of the rounded style around a finely divided circle, with
// repeats and a crossing pass (84 rings): every ring at its distance within
// the sag of the arc segments, each inside the next, and every pass the
// same. (How long they take: roundedRingsBenchmark/360 in bench_hatch;
// uniting a quadrilateral per pair of edges took 25 s optimised.)
TEST_F(HatchGeometry, RoundedRingsAroundAFinelyDividedCircleAreTrue) {
    const auto outline = circle(0, 0, 10, 360);
    hatchFixture fx(outline);
    fx.params() = baseParams(1000, 90000);
    fx.params().hatchStyle = HATCH_STYLE_OUTER_ROUNDED;
    fx.params().lineCount = 7;
    fx.params().repeat = 5;
    fx.params().angleOffset = 10000;
    fx.params().crossAngle = 0;
    ASSERT_EQ(fx.recalc(), RUVO_OK);

    const auto rings = strokes(fx.lines());
    ASSERT_EQ(rings.size(), 84u);
    for (size_t r = 0; r < rings.size(); ++r) {
        SCOPED_TRACE(r);
        const auto &ring = rings[r];
        const int j = int(r % 7) + 1;
        // Arcs of round(2.25 j) + 2 segments per turn; their sides sag.
        const double d = j, low = d * std::cos(M_PI / std::round(2.25 * j + 2)) - 2e-4;
        ASSERT_GE(ring.size(), 360u);
        for (size_t i = 0; i + 1 < ring.size(); ++i) {
            const drvx_point &a = ring[i], &b = ring[i + 1];
            const double da = distanceToOutline(outline, a.x, a.y);
            EXPECT_GE(da, low);
            EXPECT_LE(da, d + 2e-4);
            EXPECT_GE(distanceToOutline(outline, (a.x + b.x) / 2, (a.y + b.y) / 2), low);
        }
        const double area = std::fabs(shoelace(ring)), rMin = 10 * std::cos(M_PI / 360) + low;
        EXPECT_GT(area, M_PI * rMin * rMin);
        EXPECT_LT(area, M_PI * (10 + d) * (10 + d));
        if (j < 7) {
            for (const drvx_point &p : ring) EXPECT_TRUE(inside(rings[r + 1], p.x, p.y));
        }
        if (r >= 7) {
            ASSERT_EQ(ring.size(), rings[r % 7].size());
            for (size_t i = 0; i < ring.size(); ++i) EXPECT_EQ(ring[i].x, rings[r % 7][i].x);
        }
    }
}

// A hole narrower than twice a ring's distance is closed by that ring;
// wider ones keep a ring inside the hole at the same distance.
TEST_F(HatchGeometry, RoundedRingsCloseTheHolesTheyOutgrow) {
    const auto outline = joinRings(circle(0, 0, 6, 120), circle(0, 0, 1.5, 60));
    hatchFixture fx(outline);
    fx.params() = baseParams(1000, 90000);
    fx.params().hatchStyle = HATCH_STYLE_OUTER_ROUNDED;
    fx.params().lineCount = 3;
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    const auto rings = strokes(fx.lines());
    ASSERT_EQ(rings.size(), 4u);  // 1 mm: around and inside the hole; 2 and 3 mm: around only
    // Inside the hole the ring follows the arc polygon of 4 segments, whose
    // sides lie cos(45 degrees) mm from its corners' circle.
    for (const drvx_point &p : rings[1]) {
        EXPECT_LT(std::hypot(p.x, p.y), 1.5);
        const double d = distanceToOutline(outline, p.x, p.y);
        EXPECT_GE(d, std::cos(M_PI / 4) - 2e-4);
        EXPECT_LE(d, 1 + 2e-4);
    }
    for (size_t r : {0, 2, 3})
        for (const drvx_point &p : rings[r]) EXPECT_GT(std::hypot(p.x, p.y), 6.5);
}

TEST_F(HatchGeometry, InnerRingsStopAtTheLastOneThatExists) {
    hatchFixture fx(square(0, 0, 10));
    fx.params() = baseParams(1000, 90000);
    fx.params().hatchStyle = HATCH_STYLE_INNER_LINES;
    fx.params().lineCount = 100;
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    auto rings = strokes(fx.lines());
    ASSERT_EQ(rings.size(), 4u);  // at 1, 2, 3 and 4 mm; at 5 mm nothing is left
    auto width = [](const std::vector<drvx_point> &r) {
        double lo = 1e9, hi = -1e9;
        for (auto &p : r) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
        return hi - lo;
    };
    EXPECT_NEAR(width(rings[0]), 8, 1e-3);
    EXPECT_NEAR(width(rings[3]), 2, 1e-3);

    fx.params().extras = HATCH_EXTRA_INSIDE_OUT;
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    rings = strokes(fx.lines());
    ASSERT_EQ(rings.size(), 4u);
    EXPECT_NEAR(width(rings[0]), 2, 1e-3);  // innermost first
    EXPECT_NEAR(width(rings[3]), 8, 1e-3);
}

TEST_F(HatchGeometry, AtBorderHatchesOnlyABandAlongTheOutline) {
    const auto outline = square(0, 0, 20);
    hatchFixture fx(outline);
    fx.params() = baseParams(250, 90000);
    fx.params().options = HATCH_OPTION_AT_BORDER;
    fx.params().borderDistance = 1500;
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    std::vector<seg> segs = segments(fx.lines());
    ASSERT_FALSE(segs.empty());
    bool nearTop = false, nearSide = false;
    for (const seg &s : segs) {
        double mx = (s.a.x + s.b.x) / 2, my = (s.a.y + s.b.y) / 2;
        EXPECT_TRUE(inside(outline, mx, my));
        EXPECT_LE(distanceToOutline(outline, mx, my), 1.5 + 1e-6) << mx << ", " << my;
        if (my > 19) nearTop = true;
        if (my > 5 && my < 15) nearSide = true;
    }
    EXPECT_TRUE(nearTop && nearSide);
}

TEST_F(HatchGeometry, CompensationShrinksTheHatchedArea) {
    hatchFixture fx(square(0, 0, 10));
    fx.params() = baseParams(500, 90000);
    fx.params().options = HATCH_OPTION_CUSTOM;
    fx.params().compensation = 1000;
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    std::vector<seg> segs = segments(fx.lines());
    ASSERT_FALSE(segs.empty());
    for (const seg &s : segs)
        for (const drvx_point *p : {&s.a, &s.b}) {
            EXPECT_GE(p->x, 1 - 1e-6);
            EXPECT_LE(p->x, 9 + 1e-6);
            EXPECT_GT(p->y, 1 - 1e-6);
            EXPECT_LT(p->y, 9 + 1e-6);
        }

    // The spot sizes of the pens: centred on the vector, (0.1 + 0.1) / 2 mm.
    fakeServices::get().setPen(0, 3, 1000, 0);
    fakeServices::get().setPen(0, 4, 1000, 0);
    fx.parent->record.pens[0] = 3;
    fx.hatch->record.pens[0] = 4;
    fx.params().options = HATCH_OPTION_PEN_SPOTSIZE;
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    double lo = 1e9, hi = -1e9;
    for (const seg &s : segments(fx.lines())) lo = std::min({lo, s.a.x, s.b.x}), hi = std::max({hi, s.a.x, s.b.x});
    EXPECT_NEAR(lo, 0.1, 1e-4);
    EXPECT_NEAR(hi, 9.9, 1e-4);
}

// An outline that shrinks away under the compensation has nothing to hatch:
// the hatch is not a failure, and the other outlines are still hatched.
TEST_F(HatchGeometry, OutlineThatShrinksAwayIsLeftOutNotAFailure) {
    auto outline = square(0, 0, 1, DRVX_POINT_GROUP_END);
    auto big = square(5, 0, 10);
    outline.insert(outline.end(), big.begin(), big.end());
    hatchFixture fx(outline);
    fx.params() = baseParams(500, 90000);
    fx.params().options = HATCH_OPTION_CUSTOM;
    fx.params().compensation = 800;
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    std::vector<seg> segs = segments(fx.lines());
    ASSERT_FALSE(segs.empty());
    for (const seg &s : segs) EXPECT_GT(s.a.x, 5);
}

// The crossing pass and the turned repeats of a compensated hatch reuse the
// outlines offset for the first pass (and what the first pass's lists found
// in their points): the lines are the same as those of each pass made on
// its own, for every contour group (a circle with a hole, a square that
// shrinks away, a square), also where the offset rings run over many
// blocks of points and end inside them.
TEST_F(HatchGeometry, FurtherCompensatedPassesMatchPassesMadeAlone) {
    // Points of the circle and of its hole.
    const int counts[][2] = {{90, 45}, {3607, 1801}};
    for (const auto &n : counts) {
        auto outline = circle(0, 0, 5, n[0]);
        auto hole = circle(0.5, 0, 2, n[1]);
        outline.insert(outline.end(), hole.begin(), hole.end());
        outline.back().flags |= DRVX_POINT_GROUP_END;
        for (const auto &extra : {square(8, 0, 1, DRVX_POINT_GROUP_END), square(10, -3, 6)})
            outline.insert(outline.end(), extra.begin(), extra.end());
        hatchFixture fx(outline);
        auto compensated = [](int32_t angle) {
            hatchParameters p = baseParams(300, angle);
            p.options = HATCH_OPTION_CUSTOM;
            p.compensation = 700;
            return p;
        };
        std::vector<drvx_point> alone;
        for (int32_t angle : {90000, 0, 120000, 30000, 150000, 60000}) {
            fx.params() = compensated(angle);
            ASSERT_EQ(fx.recalc(), RUVO_OK);
            auto pass = fx.lines();
            ASSERT_FALSE(pass.empty());
            alone.insert(alone.end(), pass.begin(), pass.end());
        }
        fx.params() = compensated(90000);
        fx.params().crossAngle = 0;
        fx.params().repeat = 2;
        fx.params().angleOffset = 30000;
        ASSERT_EQ(fx.recalc(), RUVO_OK);
        const auto together = fx.lines();
        ASSERT_EQ(together.size(), alone.size()) << n[0];
        for (size_t i = 0; i < alone.size(); ++i) {
            EXPECT_EQ(together[i].x, alone[i].x) << n[0] << ", " << i;
            EXPECT_EQ(together[i].y, alone[i].y) << n[0] << ", " << i;
            EXPECT_EQ(together[i].flags, alone[i].flags) << n[0] << ", " << i;
        }
        // Nothing of the square that shrinks away, nothing inside the hole
        // grown by 0.7 mm from its sides (on the 0.1 micrometre grid).
        const double inner = 2 * std::cos(M_PI / n[1]) + 0.7 - 2e-4;
        for (const seg &s : segments(together))
            for (const drvx_point *p : {&s.a, &s.b}) {
                EXPECT_FALSE(p->x > 7.9 && p->x < 9.1) << p->x << ", " << p->y;
                EXPECT_GE(std::hypot(p->x - 0.5, p->y), inner) << p->x << ", " << p->y;
            }
    }
}

TEST_F(HatchGeometry, InterleaveOfThreeOrdersTenLines) {
    hatchFixture fx(square(0, 0, 11));
    fx.params() = baseParams(1000, 90000);
    fx.params().interleave = 3;
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    auto lines = strokes(fx.lines());
    ASSERT_EQ(lines.size(), 10u);
    const int expected[] = {0, 3, 6, 9, 1, 4, 7, 2, 5, 8};
    for (size_t i = 0; i < 10; ++i) EXPECT_NEAR(lines[i][0].y, 10 - expected[i], 1e-6) << i;
}

TEST_F(HatchGeometry, CrossAngleAddsASecondSetOfLines) {
    hatchFixture fx(square(0, 0, 10));
    fx.params() = baseParams(1000, 90000);
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    EXPECT_EQ(strokes(fx.lines()).size(), 9u);
    fx.params().crossAngle = 0;
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    auto lines = strokes(fx.lines());
    ASSERT_EQ(lines.size(), 18u);
    for (size_t i = 9; i < 18; ++i) EXPECT_NEAR(lines[i][0].x, lines[i][1].x, 1e-9);  // vertical
}

TEST_F(HatchGeometry, RepeatedPassesTurnByTheAngleOffset) {
    hatchFixture fx(square(0, 0, 10));
    fx.params() = baseParams(1000, 90000);
    fx.params().angleOffset = 10000;
    fx.params().repeat = 2;
    fx.params().extras = HATCH_EXTRA_HIDE_REPEATS;
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    std::vector<double> seen;
    int marks = 0;
    for (auto &l : strokes(fx.lines())) {
        double a = std::atan2(l.back().x - l[0].x, l.back().y - l[0].y) * 180 / M_PI;
        if (a < 0) a += 180;
        if (seen.empty() || std::fabs(seen.back() - a) > 1e-3) seen.push_back(a);
        for (auto &p : l) marks += (p.flags & DRVX_POINT_REPEAT_MARK) != 0;
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NEAR(seen[0], 90, 1e-3);
    EXPECT_NEAR(seen[1], 100, 1e-3);
    EXPECT_NEAR(seen[2], 110, 1e-3);
    EXPECT_EQ(marks, 1);

    // In a slice the angle also turns by the slice number.
    fx.hatch->record.sliceNumber = 2;
    fx.params().repeat = 0;
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    auto l = strokes(fx.lines())[0];
    double a = std::atan2(l.back().x - l[0].x, l.back().y - l[0].y) * 180 / M_PI;
    EXPECT_NEAR(a < 0 ? a + 180 : a, 110, 1e-3);
}

TEST_F(HatchGeometry, EquivalentAnglesGiveTheSameLines) {
    auto hatchAt = [](int32_t angle) {
        hatchFixture fx(pentagon());
        fx.params() = baseParams(700, angle);
        EXPECT_EQ(fx.recalc(), RUVO_OK);
        return fx.lines();
    };
    auto a = hatchAt(-90000), b = hatchAt(270000);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_DOUBLE_EQ(a[i].x, b[i].x);
        EXPECT_DOUBLE_EQ(a[i].y, b[i].y);
    }
    for (auto &l : strokes(hatchAt(360000))) EXPECT_NEAR(l[0].x, l.back().x, 1e-4);
}

TEST_F(HatchGeometry, ForwardLinesRunOneWayForwardBackwardAlternate) {
    hatchFixture fx(square(0, 0, 10));
    fx.params() = baseParams(1000, 90000);
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    for (auto &l : strokes(fx.lines())) EXPECT_LT(l[0].x, l[1].x);
    fx.params().hatchStyle = HATCH_STYLE_LINES_FORWARD_BACKWARD;
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    auto lines = strokes(fx.lines());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i][0].x < lines[i][1].x, i % 2 == 0) << i;
}

TEST_F(HatchGeometry, ConnectedAndZigZagLinesFormOneStroke) {
    for (int32_t style : {HATCH_STYLE_CONNECTED, HATCH_STYLE_ZIGZAG}) {
        const auto outline = square(0, 0, 10);
        hatchFixture fx(outline);
        fx.params() = baseParams(1000, 90000);
        fx.params().hatchStyle = style;
        ASSERT_EQ(fx.recalc(), RUVO_OK);
        auto g = fx.lines();
        if (style == HATCH_STYLE_CONNECTED) {
            ASSERT_EQ(strokes(g).size(), 1u);
        } else {
            // Zig-zag lines are tilted by half a step each way and stay inside.
            for (const seg &s : segments(g)) {
                EXPECT_TRUE(inside(outline, (s.a.x + s.b.x) / 2, (s.a.y + s.b.y) / 2));
                EXPECT_GT(std::fabs(s.b.y - s.a.y), 0.1);
            }
        }
    }
}

// A line through a vertex is moved a little and crosses twice, not once or
// three times.
TEST_F(HatchGeometry, LineThroughAVertexGivesTwoCrossings) {
    hatchFixture fx(ring({{0, -5}, {5, 0}, {0, 5}, {-5, 0}}));
    fx.params() = baseParams(1000, 90000);
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    auto lines = strokes(fx.lines());
    ASSERT_EQ(lines.size(), 9u);
    for (auto &l : lines) EXPECT_EQ(l.size(), 2u);
    EXPECT_NEAR(lines[4][0].y, 0, 2e-4);
    EXPECT_NEAR(lines[4][1].x - lines[4][0].x, 10, 1e-3);
}

// A spike thinner than the minimum step yields no segment across it; the
// minimum step comes from the scanner's field size and resolution.
TEST_F(HatchGeometry, SpikeThinnerThanTheMinimumStepIsNotHatched) {
    const auto outline = ring({{0, 0}, {10, 0}, {10, 10}, {4.001, 10}, {4.00075, 15}, {4.0005, 15}, {4, 10}, {0, 10}});
    auto above = [&] {
        hatchFixture fx(outline);
        fx.params() = baseParams(1000, 90000);
        EXPECT_EQ(fx.recalc(), RUVO_OK);
        int n = 0;
        for (auto &p : fx.lines()) n += p.y > 10.001;
        return n;
    };
    EXPECT_GT(above(), 0);  // 0.0003 to 0.0008 mm wide: wider than 0.0001 mm

    pluginConfigInfo c = scannerConfig(100, 100000);  // 0.001 mm
    hatchPlugin().setConfigInfo(&c);
    EXPECT_EQ(above(), 0);

    c = scannerConfig(100, 1000000, 0, PLUGIN_CONFIG_KIND_MOTION);  // another kind: no change
    hatchPlugin().setConfigInfo(&c);
    EXPECT_EQ(above(), 0);

    c = scannerConfig(100, 1000000);
    hatchPlugin().setConfigInfo(&c);
    EXPECT_GT(above(), 0);
    c = scannerConfig(100, 0);  // no resolution: 0.001 mm
    hatchPlugin().setConfigInfo(&c);
    EXPECT_EQ(above(), 0);
    c = scannerConfig(0, 1000000, 100000);  // the field in micrometres wins
    hatchPlugin().setConfigInfo(&c);
    EXPECT_GT(above(), 0);
}

TEST_F(HatchGeometry, GroupChildrenAreHatchedEachAndEmptyChildrenSkipped) {
    fakeProject project;
    fakeElement group(ENTITY_TYPE_GROUP), empty(ENTITY_TYPE_PRIMARY), tiny(ENTITY_TYPE_PRIMARY), a(ENTITY_TYPE_PRIMARY),
        b(ENTITY_TYPE_PRIMARY);
    tiny.setOutline(square(0, 0, 0.5));  // no line falls into it
    a.setOutline(square(0, 0, 4));
    b.setOutline(square(10, 0, 4));
    group.setOutline(joinRings(square(0, 0, 4), square(10, 0, 4)));
    fakeServices::get().children[group.object()] = {&empty, &tiny, &a, &b};
    fakeAdditional hatch(&group);
    ASSERT_EQ(hatchPlugin().createInstance(hatch.object(), nullptr), RUVO_OK);
    *static_cast<hatchParameters *>(hatch.pluginData) = baseParams(1000, 90000);
    ASSERT_EQ(hatchPlugin().recalculate(hatch.object(), 0), RUVO_OK);
    int left = 0, right = 0;
    for (auto &l : strokes(hatch.points())) {
        if (l[0].x < 5)
            ++left;
        else
            ++right;
    }
    EXPECT_EQ(left, 3);
    EXPECT_EQ(right, 3);

    // Clustered: the group's own gathered outline is hatched in one go.
    group.record.flags |= ENTITY_FLAG_CLUSTER;
    ASSERT_EQ(hatchPlugin().recalculate(hatch.object(), 0), RUVO_OK);
    auto lines = strokes(hatch.points());
    EXPECT_EQ(lines.size(), 6u);
    hatchPlugin().deleteInstance(hatch.object());
    fakeServices::get().children.erase(group.object());
}

TEST_F(HatchGeometry, ParentWithoutOutlineIsAnError) {
    hatchFixture fx(std::vector<drvx_point>{});
    fx.params() = baseParams(1000, 90000);
    EXPECT_EQ(fx.recalc(), RUVO_ERROR_INVALID_INPUT);
}

TEST_F(HatchGeometry, BlockStartsMarkEachOutlineGroup) {
    auto outline = square(0, 0, 4, DRVX_POINT_GROUP_END);
    auto tiny = square(20, 0, 0.5, DRVX_POINT_GROUP_END);  // too small for a 1 mm hatch
    auto second = square(10, 0, 4);
    outline.insert(outline.end(), tiny.begin(), tiny.end());
    outline.insert(outline.end(), second.begin(), second.end());
    hatchFixture fx(outline);
    fx.params() = baseParams(1000, 90000);
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    const auto g = fx.lines();
    ASSERT_EQ(fx.hatch->blockStarts.size(), 3u);
    EXPECT_EQ(fx.hatch->blockStarts[0], 0);
    EXPECT_EQ(fx.hatch->blockStarts[1], -1);
    ASSERT_GT(fx.hatch->blockStarts[2], 0);
    EXPECT_GT(g[size_t(fx.hatch->blockStarts[2])].x, 9);
    EXPECT_TRUE(g[size_t(fx.hatch->blockStarts[2]) - 1].flags & DRVX_POINT_GROUP_END);
    EXPECT_TRUE(g.back().flags & DRVX_POINT_GROUP_END);
}

TEST_F(HatchGeometry, FromBoundingBoxHatchesTheBoxAroundTheOutline) {
    const auto outline = circle(0, 0, 5, 64);
    hatchFixture fx(outline);
    fx.params() = baseParams(500, 90000);
    fx.params().options = HATCH_OPTION_BOUNDING_BOX;
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    std::vector<seg> segs = segments(fx.lines());
    ASSERT_FALSE(segs.empty());
    for (const seg &s : segs) {
        double mx = (s.a.x + s.b.x) / 2, my = (s.a.y + s.b.y) / 2;
        EXPECT_FALSE(inside(outline, mx, my));
        EXPECT_LE(std::fabs(mx), 5 + 1e-4);
        EXPECT_LE(std::fabs(my), 5 + 1e-4);
    }
}

TEST_F(HatchGeometry, HideOptionSetsTheElementHidden) {
    hatchFixture fx(square(0, 0, 10));
    fx.params() = baseParams(1000, 90000);
    fx.params().extras = HATCH_EXTRA_HIDE;
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    EXPECT_TRUE(fx.hatch->record.flags & ENTITY_FLAG_INVISIBLE);
    fx.params().extras = 0;
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    EXPECT_FALSE(fx.hatch->record.flags & ENTITY_FLAG_INVISIBLE);
}

TEST_F(HatchGeometry, LinkedShadowElementGetsTheLinkedParentsHatch) {
    hatchFixture fx(square(0, 0, 10));
    fakeElement linkedParent(ENTITY_TYPE_PRIMARY);
    linkedParent.setOutline(square(100, 0, 6));
    linkedParent.record.pens[0] = 7;
    fakeAdditional shadow(&linkedParent);
    fx.parent->record.flags |= ENTITY_FLAG_LINKED_REFRESH;
    fx.parent->linkedElement = asEngine(&linkedParent);
    fx.hatch->linkedElement = asEngine(&shadow);
    fx.params() = baseParams(1000, 90000);
    ASSERT_EQ(fx.recalc(), RUVO_OK);
    EXPECT_EQ(strokes(fx.lines()).size(), 9u);
    auto shadowLines = strokes(shadow.points());
    ASSERT_EQ(shadowLines.size(), 5u);
    EXPECT_GT(shadowLines[0][0].x, 99);
    EXPECT_EQ(shadow.record.pens[0], 7);
}

TEST_F(HatchGeometry, HostileParametersEndQuickly) {
    hatchFixture fx(square(0, 0, 10));
    fx.params() = baseParams(1, 90000);  // 1 micrometre over a huge box
    fx.parent->cornerTopLeft = {-1e9, 1e9, 0, 0};
    fx.parent->cornerBottomRight = {1e9, -1e9, 0, 0};
    EXPECT_EQ(fx.recalc(), RUVO_ERROR_INVALID_INPUT);
    // An inverted box falls back to the outline's own extent.
    fx.parent->cornerTopLeft = {1e9, -1e9, 0, 0};
    fx.parent->cornerBottomRight = {-1e9, 1e9, 0, 0};
    fx.params() = baseParams(1000, 90000);
    EXPECT_EQ(fx.recalc(), RUVO_OK);
    EXPECT_EQ(strokes(fx.lines()).size(), 9u);
    // Rings beyond the panel's limit of 1000 are not attempted.
    fx.params().hatchStyle = HATCH_STYLE_OUTER_STRAIGHT;
    fx.params().lineCount = 2000000000;
    fx.params().hatchDistance = 1;
    EXPECT_EQ(fx.recalc(), RUVO_OK);
    EXPECT_EQ(strokes(fx.lines()).size(), 1000u);
}
