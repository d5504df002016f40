/*
 * Drives the Bezier sampler with control polygons whose curve is known in advance and compares the
 * points it returns. Expected values come from hand-worked cases, or from a second evaluation of
 * the Bernstein sum written out in the test. Several tests fill the output with a marker point
 * before the call, so a point the sampler skipped, or wrote on a refused call, shows up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drvx/drvx_curve.h"

namespace {

drvx_point sentinel() { return {-7.0, -7.0, -7.0, 0xdead}; }

}  // namespace

// With two control points the curve is the segment itself, and three samples lie at t = 0, 0.5 and
// 1, hence x = 0, 5 and 10.
TEST(Bezier, StraightLineSampledAtThreePoints) {
    const drvx_vector3d ctrl[2] = {{0, 0, 0}, {10, 0, 0}};
    drvx_point out[3];
    for (auto &p : out) p = sentinel();
    ASSERT_EQ(drvx_bezier_get_curve3d(ctrl, 2, out, 3), RUVO_OK);
    const double xs[3] = {0, 5, 10};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(out[i].x, xs[i]);
        EXPECT_EQ(out[i].y, 0.0);
        EXPECT_EQ(out[i].z, 0.0);
        EXPECT_EQ(out[i].flags, 0u);
    }
}

// Refusing 33 and accepting 32 pins the limit from both sides. Refused counts return before
// anything is written.
TEST(Bezier, ControlPointLimit) {
    std::vector<drvx_vector3d> ctrl(33);
    for (int i = 0; i < 33; ++i) ctrl[i] = {double(i), double(i % 3), 1.0};
    drvx_point out[4];
    for (auto &p : out) p = sentinel();
    EXPECT_EQ(drvx_bezier_get_curve3d(ctrl.data(), 33, out, 4), RUVO_ERROR_INVALID_INPUT);
    for (auto &p : out) EXPECT_EQ(p.flags, 0xdeadu);  // untouched
    EXPECT_EQ(drvx_bezier_get_curve3d(ctrl.data(), -1, out, 4), RUVO_ERROR_INVALID_INPUT);

    ASSERT_EQ(drvx_bezier_get_curve3d(ctrl.data(), 32, out, 4), RUVO_OK);
    EXPECT_DOUBLE_EQ(out[0].x, 0.0);
    EXPECT_DOUBLE_EQ(out[3].x, 31.0);
    // Every control point has z = 1 and the weights sum to 1.
    for (auto &p : out) EXPECT_NEAR(p.z, 1.0, 1e-12);
}

TEST(Bezier, UnevenStepEndsExactlyOnLastControlPoint) {
    const drvx_vector3d ctrl[4] = {{0, 0, 0}, {1, 3, 0}, {4, 3, 2}, {5.3, 0.7, 1.1}};
    drvx_point out[7];
    ASSERT_EQ(drvx_bezier_get_curve3d(ctrl, 4, out, 7), RUVO_OK);
    // Six summed steps of 1/6 miss 1 by rounding. Once t is snapped to 1, every weight but the
    // last is exactly 0 and the last exactly 1, so plain equality holds here.
    EXPECT_EQ(out[6].x, 5.3);
    EXPECT_EQ(out[6].y, 0.7);
    EXPECT_EQ(out[6].z, 1.1);
    EXPECT_EQ(out[0].x, 0.0);
    // The cubic stays inside the convex hull of its control points.
    for (auto &p : out) {
        EXPECT_GE(p.x, 0.0);
        EXPECT_LE(p.x, 5.3);
        EXPECT_GE(p.y, 0.0);
        EXPECT_LE(p.y, 3.0);
    }
}

TEST(Bezier, DegenerateCounts) {
    const drvx_vector3d ctrl[3] = {{2, 3, 4}, {5, 6, 7}, {8, 9, 10}};
    drvx_point one = sentinel();
    // A single sample has no step and stays at t = 0, which gives the first control point.
    ASSERT_EQ(drvx_bezier_get_curve3d(ctrl, 3, &one, 1), RUVO_OK);
    EXPECT_EQ(one.x, 2.0);
    EXPECT_EQ(one.y, 3.0);
    EXPECT_EQ(one.z, 4.0);
    EXPECT_EQ(one.flags, 0u);

    drvx_point out[3];
    for (auto &p : out) p = sentinel();
    // Without control points the sum is empty: the null array is accepted and every sample becomes
    // the origin with flags 0.
    ASSERT_EQ(drvx_bezier_get_curve3d(nullptr, 0, out, 3), RUVO_OK);
    for (auto &p : out) {
        EXPECT_EQ(p.x, 0.0);
        EXPECT_EQ(p.y, 0.0);
        EXPECT_EQ(p.z, 0.0);
        EXPECT_EQ(p.flags, 0u);
    }
    // A request for no points succeeds before the output pointer is looked at.
    EXPECT_EQ(drvx_bezier_get_curve3d(ctrl, 3, nullptr, 0), RUVO_OK);
}

TEST(Bezier, QuadraticMidpointIsAverageOfControlPolygon) {
    // B(1/2) = (P0 + 2 P1 + P2) / 4.
    const drvx_vector3d ctrl[3] = {{0, 0, 0}, {2, 4, 0}, {4, 0, 8}};
    drvx_point out[3];
    ASSERT_EQ(drvx_bezier_get_curve3d(ctrl, 3, out, 3), RUVO_OK);
    // The middle of three samples has t = 1/2; for x that is (0 + 2 * 2 + 4) / 4 = 2.
    EXPECT_DOUBLE_EQ(out[1].x, 2.0);
    EXPECT_DOUBLE_EQ(out[1].y, 2.0);
    EXPECT_DOUBLE_EQ(out[1].z, 2.0);
}

// The Bernstein sum term by term with std::pow for every power: the curve
// must match it to the last bit for any number of control points (imports
// are compared by the exact coordinates they make).
TEST(Bezier, PointsEqualTheBernsteinSumBitForBit) {
    for (int count : {1, 2, 3, 4, 5, 9}) {
        std::vector<drvx_vector3d> ctrl(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) ctrl[size_t(i)] = {0.3 * i + 0.1, std::sin(i * 1.7) * 3.3, -0.7 * i};
        // 17 samples make the step 1/16, which binary floating point holds exactly, so t
        // accumulates without rounding.
        const uint32_t n = 17;
        std::vector<drvx_point> out(n);
        ASSERT_EQ(drvx_bezier_get_curve3d(ctrl.data(), count, out.data(), n), RUVO_OK);
        const int deg = count - 1;
        double t = 0.0;
        for (uint32_t i = 0; i < n; ++i, t += 1.0 / double(n - 1)) {
            const double u = 1.0 - t < 0.000005 ? 1.0 : t;
            double x = 0, y = 0, z = 0;
            for (int j = 0; j <= deg; ++j) {
                auto factorial = [](int k) {
                    double f = 1.0;
                    for (int m = 2; m <= k; ++m) f *= m;
                    return f;
                };
                const double binomial = factorial(deg) / (factorial(j) * factorial(deg - j));
                // Keep the order of these factors the same as in the sampler: floating-point
                // products depend on it, and the comparisons below allow no difference.
                const double b = binomial * std::pow(u, j) * std::pow(1.0 - u, deg - j);
                x += b * ctrl[size_t(j)].x;
                y += b * ctrl[size_t(j)].y;
                z += b * ctrl[size_t(j)].z;
            }
            EXPECT_EQ(out[i].x, x) << count << " points, sample " << i;
            EXPECT_EQ(out[i].y, y) << count << " points, sample " << i;
            EXPECT_EQ(out[i].z, z) << count << " points, sample " << i;
            if (u == 1.0) t = 1.0;
        }
    }
}
