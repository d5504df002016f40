/*
 * Runs the spline evaluator on small knot sets and checks the y it writes into each point. Results
 * are compared with hand-worked values, with the knots themselves or with a separate call for the
 * same x.
 */
#include <gtest/gtest.h>

#include "drvx/drvx_curve.h"

namespace {

// Only y is an output. The -99 reveals a point that was not evaluated, while z and flags must come
// back as set here.
drvx_point at(double x) { return {x, -99.0, 3.5, 0x800}; }

}  // namespace

TEST(Spline, NaturalSplineThroughThreeKnots) {
    const drvx_vector2d knots[3] = {{0, 0}, {1, 1}, {2, 0}};
    // The second derivative is -3 at the middle knot and 0 at the ends. At x = 0.5 both weights
    // are 0.5, so y = 0.5 + (0.125 - 0.5) * -3 / 6 = 0.6875.
    struct Case {
        double x, y;
    } cases[] = {{1.0, 1.0}, {0.5, 0.6875}, {1.5, 0.6875}, {0.0, 0.0}, {2.0, 0.0}};
    drvx_point pts[5];
    for (int i = 0; i < 5; ++i) pts[i] = at(cases[i].x);
    ASSERT_EQ(drvx_spline_get_curve2d(knots, 3, pts, 5), RUVO_OK);
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(pts[i].y, cases[i].y) << "x = " << cases[i].x;
        EXPECT_EQ(pts[i].x, cases[i].x);
        EXPECT_EQ(pts[i].z, 3.5);
        EXPECT_EQ(pts[i].flags, 0x800u);
    }
}

TEST(Spline, PointsInAnyOrderFindTheirBracket) {
    // The bracket carried from the previous point must widen for a point
    // lying on the other side.
    const drvx_vector2d knots[5] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {4, 0}};
    // After 3.5 the bracket is knots 3 to 4; 0.5 lies below it, and 2.5 then lies above knots 0 to
    // 1, so both ends get reset.
    const double xs[6] = {3.5, 0.5, 2.5, 1.0, 4.0, 0.0};
    drvx_point forward[6], single[1];
    for (int i = 0; i < 6; ++i) forward[i] = at(xs[i]);
    ASSERT_EQ(drvx_spline_get_curve2d(knots, 5, forward, 6), RUVO_OK);
    for (int i = 0; i < 6; ++i) {
        single[0] = at(xs[i]);
        ASSERT_EQ(drvx_spline_get_curve2d(knots, 5, single, 1), RUVO_OK);
        EXPECT_DOUBLE_EQ(forward[i].y, single[0].y) << xs[i];
    }
    EXPECT_DOUBLE_EQ(forward[3].y, 2.0);  // passes through its knots
    EXPECT_DOUBLE_EQ(forward[4].y, 0.0);
}

TEST(Spline, EqualKnotXStopsWithError) {
    const drvx_vector2d knots[3] = {{0, 0}, {0, 1}, {1, 2}};
    // The equal knots are noticed only when a point's bracket falls on them. -0.5 does that, so it
    // has to come first.
    drvx_point pts[2] = {at(-0.5), at(0.5)};
    EXPECT_EQ(drvx_spline_get_curve2d(knots, 3, pts, 2), DRVX_ERR_SPLINE_KNOTS);
    EXPECT_EQ(pts[0].y, 0.0);
    EXPECT_EQ(pts[1].y, -99.0);  // not evaluated
}

TEST(Spline, TwoKnotsInterpolateAndExtrapolateLinearly) {
    const drvx_vector2d knots[2] = {{1, 1}, {3, 5}};
    drvx_point pts[4] = {at(1.0), at(2.0), at(3.0), at(4.0)};
    ASSERT_EQ(drvx_spline_get_curve2d(knots, 2, pts, 4), RUVO_OK);
    EXPECT_DOUBLE_EQ(pts[0].y, 1.0);
    EXPECT_DOUBLE_EQ(pts[1].y, 3.0);
    EXPECT_DOUBLE_EQ(pts[2].y, 5.0);
    // Two knots leave both second derivatives 0. At x = 4 the weights are -0.5 and 1.5, giving
    // -0.5 * 1 + 1.5 * 5 = 7.
    EXPECT_DOUBLE_EQ(pts[3].y, 7.0);
}

TEST(Spline, RefusesMeaninglessArguments) {
    const drvx_vector2d knots[2] = {{0, 0}, {1, 1}};
    drvx_point p = at(0.5);
    EXPECT_EQ(drvx_spline_get_curve2d(knots, 1, &p, 1), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_spline_get_curve2d(nullptr, 2, &p, 1), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_spline_get_curve2d(knots, 2, nullptr, 1), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(p.y, -99.0);
    // A null point array is accepted when there are no points to evaluate.
    EXPECT_EQ(drvx_spline_get_curve2d(knots, 2, nullptr, 0), RUVO_OK);
}
