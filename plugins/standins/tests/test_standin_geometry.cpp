// Geometry of the geometric stand-ins, checked by its properties: ends,
// distances from centres, closure, enclosed areas and planes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "ruvo_error.h"
#include "standin_harness.h"

namespace {

// Each test loads one or two plug-ins, binds elements to them, hands over binary records and
// measures the points that come back. The record builders write big-endian integers at fixed
// offsets, lengths in thousandths of a millimetre, while points are read in millimetres, so 1500
// in a record is 1.5 in a check. Loading comes first because points, count and polylines reflect
// the latest record. Elements bound to the same plug-in keep separate geometry, which lets two
// variants be compared side by side.
constexpr double kEps = 1e-9;

double distance(const drvx_point &p, double x, double y, double z) {
    return std::sqrt((p.x - x) * (p.x - x) + (p.y - y) * (p.y - y) + (p.z - z) * (p.z - z));
}

// Compares coordinates only and ignores the flags, so a closing point marked as last still equals
// the unmarked first point.
bool samePosition(const drvx_point &a, const drvx_point &b) {
    return std::fabs(a.x - b.x) < kEps && std::fabs(a.y - b.y) < kEps && std::fabs(a.z - b.z) < kEps;
}

// Start and end fill offsets 12 to 32, four bytes per coordinate. Offset 4, the line mode, is left
// to the caller.
std::vector<uint8_t> lineRecord(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2) {
    std::vector<uint8_t> r = makeRecord(40, 1);
    // Offset 8 is the dot spacing in the dotted modes, here 1 mm.
    putBe32(r, 8, 1000);
    const int32_t v[] = {x1, y1, z1, x2, y2, z2};
    for (int i = 0; i < 6; ++i) putBe32(r, 12 + 4 * i, v[i]);
    return r;
}

TEST(StandinLine, GoesFromItsStartToItsEnd) {
    standinPlugin p("pexo_pri_line");
    ASSERT_TRUE(p.loaded());
    boundElement e(p);
    // Set beforehand so that the final check proves the load cleared it.
    e.record().outputValid = 1;
    ASSERT_EQ(e.load(lineRecord(-2000, 1500, 300, 8000, -500, 300)), RUVO_OK);
    ASSERT_EQ(e.count(), 2u);
    EXPECT_TRUE(samePosition(e.points()[0], drvx_point{-2, 1.5, 0.3, 0}));
    EXPECT_TRUE(samePosition(e.points()[1], drvx_point{8, -0.5, 0.3, 0}));
    EXPECT_EQ(e.points()[0].flags & DRVX_POINT_LAST, 0u);
    EXPECT_NE(e.points()[1].flags & DRVX_POINT_LAST, 0u);
    // The host regenerates the output from the new geometry.
    EXPECT_EQ(e.record().outputValid, 0);
}

TEST(StandinLine, LineModesPlaceDotsTheLineLengthApart) {
    standinPlugin p("pexo_pri_line");
    ASSERT_TRUE(p.loaded());
    boundElement e(p);
    std::vector<uint8_t> r = lineRecord(0, 0, 0, 10000, 0, 0);
    putBe32(r, 4, 3);     // dotted
    putBe32(r, 8, 2000);  // every 2 mm
    ASSERT_EQ(e.load(r), RUVO_OK);
    const auto dots = e.polylines();
    // A 10 mm line at 2 mm has dots at 0, 2, 4, 6 and 8. Whether one also falls on the end at 10
    // is left open.
    ASSERT_GE(dots.size(), 5u);
    for (const auto &d : dots) EXPECT_EQ(d.size(), 1u);
    for (size_t i = 1; i < dots.size(); ++i) EXPECT_NEAR(dots[i][0].x - dots[i - 1][0].x, 2.0, 1e-9);

    // The element's dot shape at every dot, when it has one.
    drvx_dot_shape shape{0, 0, 12, 200, 0, 0};
    boundElement shaped(p, &shape);
    // The spacing stays at 2 mm, so there must be as many circles as there were plain dots.
    putBe32(r, 4, 4);  // custom
    ASSERT_EQ(shaped.load(r), RUVO_OK);
    const auto circles = shaped.polylines();
    ASSERT_EQ(circles.size(), dots.size());
    for (const auto &c : circles) {
        ASSERT_GT(c.size(), 10u);
        const box3 b = boundsOf(c.data(), uint32_t(c.size()));
        // The shape's 200 is a radius of 0.2 mm, hence a width of 0.4. The tolerance is wide
        // because a circle drawn with few corners need not touch its full width on both sides.
        EXPECT_NEAR(b.width(), 0.4, 0.01);
    }

    // A tiny spacing over a long line would exceed what may be handed over.
    std::vector<uint8_t> huge = lineRecord(-100000000, 0, 0, 100000000, 0, 0);
    // 200,000,000 thousandths at a spacing of 1 would make about 200 million dots.
    putBe32(huge, 4, 3);
    putBe32(huge, 8, 1);
    EXPECT_EQ(e.load(huge), RUVO_ERROR_OUT_OF_RANGE);
    // The element held dots from the earlier load, so zero shows that a refused record also drops
    // the old geometry.
    EXPECT_EQ(e.count(), 0u);
    EXPECT_EQ(e.saved(), huge);  // the record stays the element's
}

TEST(StandinRectangleAndTriangle, AreClosedOutlinesThroughTheirCorners) {
    standinPlugin rect("pexo_pri_rectangle");
    ASSERT_TRUE(rect.loaded());
    boundElement r(rect);
    std::vector<uint8_t> rr = makeRecord(52, 1);
    // Opposite corners (1, 2) and (5, -1), 4 by 3 mm. The first corner has the larger y, so the
    // bounds also prove that corner order does not matter.
    putBe32(rr, 12, 1000);
    putBe32(rr, 16, 2000);
    putBe32(rr, 24, 5000);
    putBe32(rr, 28, -1000);
    ASSERT_EQ(r.load(rr), RUVO_OK);
    auto lines = r.polylines();
    ASSERT_EQ(lines.size(), 1u);
    // Four corners plus the first one repeated to close the outline.
    ASSERT_EQ(lines[0].size(), 5u);
    EXPECT_TRUE(samePosition(lines[0].front(), lines[0].back()));
    // The absolute value leaves the drawing direction open.
    EXPECT_NEAR(std::fabs(signedArea(lines[0])), 4.0 * 3.0, 1e-9);
    const box3 b = boundsOf(r.points(), r.count());
    EXPECT_NEAR(b.minX, 1, kEps);
    EXPECT_NEAR(b.maxX, 5, kEps);
    EXPECT_NEAR(b.minY, -1, kEps);
    EXPECT_NEAR(b.maxY, 2, kEps);

    standinPlugin tri("pexo_pri_triangle");
    ASSERT_TRUE(tri.loaded());
    boundElement t(tri);
    std::vector<uint8_t> tr = makeRecord(48, 1);
    // Corners are x, y, z triples from offset 12, so offset 24 is the second corner's x and offset
    // 40 the third corner's y.
    putBe32(tr, 24, 4000);  // (0,0) (4,0) (0,3)
    putBe32(tr, 40, 3000);
    ASSERT_EQ(t.load(tr), RUVO_OK);
    lines = t.polylines();
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 4u);
    EXPECT_TRUE(samePosition(lines[0].front(), lines[0].back()));
    EXPECT_NEAR(std::fabs(signedArea(lines[0])), 6.0, 1e-9);
}

// A 24-byte header is followed by 12 bytes per point: the y of point 2 lies at 24 + 24 + 4 = 52.
// An empty list gives the bare header with a count of 0.
std::vector<uint8_t> polygonRecord(const std::vector<std::array<int32_t, 3>> &points, bool open) {
    std::vector<uint8_t> r = makeRecord(uint32_t(24 + 12 * points.size()), 1);
    putBe32(r, 12, open ? 1 : 0);
    putBe32(r, 16, int32_t(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
        for (int c = 0; c < 3; ++c) putBe32(r, uint32_t(24 + 12 * i + 4 * c), points[i][size_t(c)]);
    return r;
}

TEST(StandinPolygon, ClosesUnlessOpenAndKeepsNegativeCoordinates) {
    standinPlugin p("pexo_pri_polygon");
    ASSERT_TRUE(p.loaded());
    boundElement e(p);
    const std::vector<std::array<int32_t, 3>> square = {
        {{-1000, -1000, 0}}, {{1000, -1000, 0}}, {{1000, 1000, 0}}, {{-1000, 1000, 0}}};
    ASSERT_EQ(e.load(polygonRecord(square, false)), RUVO_OK);
    auto lines = e.polylines();
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 5u);
    EXPECT_NEAR(std::fabs(signedArea(lines[0])), 4.0, 1e-9);
    EXPECT_TRUE(samePosition(lines[0][0], drvx_point{-1, -1, 0, 0}));

    ASSERT_EQ(e.load(polygonRecord(square, true)), RUVO_OK);
    lines = e.polylines();
    ASSERT_EQ(lines[0].size(), 4u);
    EXPECT_FALSE(samePosition(lines[0].front(), lines[0].back()));

    // A polygon without points is accepted, and the open square loaded before must be gone,
    // pointer included.
    ASSERT_EQ(e.load(polygonRecord({}, false)), RUVO_OK);
    EXPECT_EQ(e.count(), 0u);
    EXPECT_EQ(e.record().geometry, nullptr);
}

TEST(StandinBezier, RunsFromTheFirstToTheLastControlPointWithinTheirHull) {
    standinPlugin p("pexo_pri_bezier");
    ASSERT_TRUE(p.loaded());
    boundElement e(p);
    // The header takes 28 bytes and the three control points 36.
    std::vector<uint8_t> r = makeRecord(28 + 36, 1);
    putBe32(r, 12, 20);  // 20 segments
    putBe32(r, 16, 1);   // open
    putBe32(r, 20, 3);
    const int32_t pts[] = {0, 0, 0, 5000, 10000, 0, 10000, 0, 0};
    for (int i = 0; i < 9; ++i) putBe32(r, uint32_t(28 + 4 * i), pts[i]);
    ASSERT_EQ(e.load(r), RUVO_OK);
    ASSERT_EQ(e.count(), 21u);
    EXPECT_TRUE(samePosition(e.points()[0], drvx_point{0, 0, 0, 0}));
    EXPECT_TRUE(samePosition(e.points()[20], drvx_point{10, 0, 0, 0}));
    const box3 b = boundsOf(e.points(), e.count());
    // At t = 0.5 the height is 2 * 0.5 * 0.5 * 10 = 5. The tight tolerance needs a point exactly
    // there, which an even number of equal steps provides and an odd number would miss.
    EXPECT_NEAR(b.maxY, 5.0, 1e-9);  // a quadratic curve reaches half its control point's height

    putBe32(r, 16, 0);  // closed back to the start
    ASSERT_EQ(e.load(r), RUVO_OK);
    // The 21 curve points plus one leading back to the start.
    EXPECT_EQ(e.count(), 22u);
    EXPECT_TRUE(samePosition(e.points()[0], e.points()[21]));
}

// Angles are in thousandths of a degree, and offset 40 asks for 100 segments per full turn.
// Offsets 8 (direction and plane bits) and 44 (rise) are left for the tests to set.
std::vector<uint8_t> circleRecord(int32_t cx, int32_t cy, int32_t cz, int32_t radius, int32_t start, int32_t end) {
    std::vector<uint8_t> r = makeRecord(56, 2);
    putBe32(r, 12, 1000);
    putBe32(r, 16, cx);
    putBe32(r, 20, cy);
    putBe32(r, 24, cz);
    putBe32(r, 28, radius);
    putBe32(r, 32, start);
    putBe32(r, 36, end);
    putBe32(r, 40, 100);
    return r;
}

// A start of 360000 with an end of 0 means a full turn, not an empty arc. For the area, each chord
// spans a triangle of r^2 * sin(2 pi / 100) / 2, and a hundred of them give about 78.49 against
// 78.54 for the true circle, so a different segment count would fail.
TEST(StandinCircle, PointsLieAtTheRadiusAroundTheCentre) {
    standinPlugin p("pexo_pri_circle");
    ASSERT_TRUE(p.loaded());
    boundElement e(p);
    ASSERT_EQ(e.load(circleRecord(3000, -2000, 500, 5000, 360000, 0)), RUVO_OK);
    ASSERT_GE(e.count(), 100u);
    for (uint32_t i = 0; i < e.count(); ++i) EXPECT_NEAR(distance(e.points()[i], 3, -2, 0.5), 5.0, 1e-9);
    auto lines = e.polylines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(samePosition(lines[0].front(), lines[0].back()));
    // 100 chords of a circle of radius 5 enclose nearly pi r^2.
    EXPECT_NEAR(std::fabs(signedArea(lines[0])), 50 * 25 * std::sin(2 * M_PI / 100), 1e-9);
    EXPECT_LT(signedArea(lines[0]), 0);  // clockwise seen from above
}

TEST(StandinCircle, ArcsRunFromStartToEndAndCounterClockwiseTheOtherWay) {
    standinPlugin p("pexo_pri_circle");
    ASSERT_TRUE(p.loaded());
    boundElement cw(p), ccw(p);
    std::vector<uint8_t> r = circleRecord(0, 0, 0, 10000, 0, 90000);  // top to the right, clockwise
    ASSERT_EQ(cw.load(r), RUVO_OK);
    EXPECT_TRUE(samePosition(cw.points()[0], drvx_point{0, 10, 0, 0}));
    EXPECT_TRUE(samePosition(cw.points()[cw.count() - 1], drvx_point{10, 0, 0, 0}));
    // The short way from top to right never goes left of the centre; the margin only absorbs
    // rounding.
    for (uint32_t i = 0; i < cw.count(); ++i) EXPECT_GE(cw.points()[i].x, -1e-9);

    // The angles stay the same, so the direction bit alone turns the quarter into three quarters.
    putBe32(r, 8, 0x1);  // counter-clockwise: from the top round the left to the right
    ASSERT_EQ(ccw.load(r), RUVO_OK);
    EXPECT_TRUE(samePosition(ccw.points()[0], drvx_point{0, 10, 0, 0}));
    EXPECT_TRUE(samePosition(ccw.points()[ccw.count() - 1], drvx_point{10, 0, 0, 0}));
    EXPECT_GT(ccw.count(), cw.count());  // three quarters against one
    bool passesLeft = false;
    // Steps are 3.6 degrees, so a point may miss the leftmost position by up to 1.8 degrees, where
    // x is still about -9.995.
    for (uint32_t i = 0; i < ccw.count(); ++i) passesLeft |= ccw.points()[i].x < -9.9;
    EXPECT_TRUE(passesLeft);
    EXPECT_NE(ccw.points()[ccw.count() - 1].flags & DRVX_POINT_LAST, 0u);
    EXPECT_EQ(ccw.points()[0].flags & DRVX_POINT_LAST, 0u);
}

TEST(StandinCircle, FrontPlaneDepthGrowthAndZeroRadius) {
    standinPlugin p("pexo_pri_circle");
    ASSERT_TRUE(p.loaded());
    boundElement e(p);
    std::vector<uint8_t> r = circleRecord(1000, 2000, 3000, 4000, 360000, 0);
    putBe32(r, 8, 0x2);  // front plane
    ASSERT_EQ(e.load(r), RUVO_OK);
    for (uint32_t i = 0; i < e.count(); ++i) {
        // In the front plane the circle spans x and z, and y keeps the centre's value.
        EXPECT_NEAR(e.points()[i].y, 2.0, 1e-9);
        EXPECT_NEAR(std::hypot(e.points()[i].x - 1, e.points()[i].z - 3), 4.0, 1e-9);
    }
    // Clears the front plane bit, so that z starts at the centre's 3 mm and ends 2 mm higher.
    putBe32(r, 8, 0);
    putBe32(r, 44, 2000);  // rises 2 mm along the way
    ASSERT_EQ(e.load(r), RUVO_OK);
    EXPECT_NEAR(e.points()[0].z, 3.0, 1e-9);
    EXPECT_NEAR(e.points()[e.count() - 1].z, 5.0, 1e-9);

    ASSERT_EQ(e.load(circleRecord(1000, 1000, 0, 0, 360000, 0)), RUVO_OK);
    // A zero radius collapses to a single point instead of a ring of coinciding ones.
    ASSERT_EQ(e.count(), 1u);
    EXPECT_TRUE(samePosition(e.points()[0], drvx_point{1, 1, 0, 0}));
}

TEST(StandinSpiral, StaysBetweenItsRadiiAndRunsInwardOrOutward) {
    standinPlugin p("pexo_pri_spiral");
    ASSERT_TRUE(p.loaded());
    boundElement in(p), out(p);
    // Starts from the record a fresh element holds, so the radii checked below depend on the
    // plug-in's defaults.
    std::vector<uint8_t> r = in.saved();  // inner 5, outer 25 mm, 5 mm per turn
    // Moves the centre to x = 1, which is why distances are measured from there.
    putBe32(r, 16, 1000);
    ASSERT_EQ(in.load(r), RUVO_OK);
    // From 25 to 5 mm at 5 mm per turn is four turns, so this asks for more than 75 points per
    // turn.
    ASSERT_GT(in.count(), 300u);
    for (uint32_t i = 0; i < in.count(); ++i) {
        const double d = distance(in.points()[i], 1, 0, 0);
        EXPECT_GE(d, 5.0 - 1e-6);
        EXPECT_LE(d, 25.0 + 1e-6);
    }
    EXPECT_NEAR(distance(in.points()[0], 1, 0, 0), 25.0, 1e-6);
    EXPECT_NEAR(distance(in.points()[in.count() - 1], 1, 0, 0), 5.0, 1e-6);

    // The same bit selects the front plane in a circle record; its meaning depends on the kind.
    putBe32(r, 8, 0x2);  // from the inside out
    ASSERT_EQ(out.load(r), RUVO_OK);
    EXPECT_NEAR(distance(out.points()[0], 1, 0, 0), 5.0, 1e-6);
    EXPECT_NEAR(distance(out.points()[out.count() - 1], 1, 0, 0), 25.0, 1e-6);
}

TEST(StandinDot, IsOnePointOrTheDotShapeAtItsPosition) {
    standinPlugin p("pexo_pri_dot");
    ASSERT_TRUE(p.loaded());
    std::vector<uint8_t> r = makeRecord(24, 1);
    putBe32(r, 8, 2500);
    putBe32(r, 12, -1000);
    putBe32(r, 16, 100);
    boundElement single(p);
    ASSERT_EQ(single.load(r), RUVO_OK);
    ASSERT_EQ(single.count(), 1u);
    EXPECT_TRUE(samePosition(single.points()[0], drvx_point{2.5, -1, 0.1, 0}));
    EXPECT_NE(single.points()[0].flags & DRVX_POINT_LAST, 0u);

    drvx_dot_shape shape{0, 0, 16, 300, 0, 0};
    boundElement shaped(p, &shape);
    // Mode and attached shape both differ from the single dot above, while the position stays the
    // same.
    putBe32(r, 4, 1);
    ASSERT_EQ(shaped.load(r), RUVO_OK);
    ASSERT_GT(shaped.count(), 10u);
    for (uint32_t i = 0; i < shaped.count(); ++i) EXPECT_NEAR(distance(shaped.points()[i], 2.5, -1, 0.1), 0.3, 1e-9);
}

// The host hands out its element's geometry array to the plug-in, which
// replaces it: the old one must be released, never leaked or reused.
TEST(StandinGeometry, ReloadingReplacesTheGeometryAndRecalculateRebuildsIt) {
    standinPlugin p("pexo_pri_line");
    ASSERT_TRUE(p.loaded());
    boundElement e(p);
    ASSERT_EQ(e.load(lineRecord(0, 0, 0, 1000, 0, 0)), RUVO_OK);
    // The second line is longer, so an end at 2 mm cannot come from the first load. A leaked array
    // would fail no expectation here; that takes a leak checker.
    ASSERT_EQ(e.load(lineRecord(0, 0, 0, 2000, 0, 0)), RUVO_OK);
    EXPECT_NEAR(e.points()[1].x, 2.0, kEps);
    // The loads cleared this, so it is set again to show that recalculating clears it too.
    e.record().outputValid = 1;
    // No record is passed: the line is rebuilt from the one the element already holds.
    ASSERT_EQ(p.recalculate(e.handle(), 0), RUVO_OK);
    EXPECT_NEAR(e.points()[1].x, 2.0, kEps);
    EXPECT_EQ(e.record().outputValid, 0);
    EXPECT_EQ(p.recalculate(nullptr, 0), RUVO_ERROR_INVALID_INPUT);
}

}  // namespace
