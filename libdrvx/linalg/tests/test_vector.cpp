/*
 * Pins down the numeric edge cases of the 2D and 3D vector functions: tiny and zero vectors, the
 * sense of turns, units, aliasing and the near-segment hit test. The 2D angles are in radians and
 * the 3D ones in degrees. Normalising works in place, so later checks in a test see the changed
 * vectors.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "drvx/drvx_vec.h"

namespace {
// Single-precision pi and its double, widened to double. The first lies about 8.7e-8 above M_PI,
// enough for an exact comparison to tell them apart.
constexpr double kPiF = 3.1415927410125732;
constexpr double kTwoPiF = 6.2831854820251465;
}  // namespace

TEST(Vector2d, NormaliseLeavesTinyVectorsAlone) {
    drvx_vector2d tiny{0, 1e-8};
    // The true length is still returned, which lets a caller detect that nothing was scaled.
    EXPECT_DOUBLE_EQ(drvx_vector2d_normalise(&tiny), 1e-8);
    EXPECT_EQ(tiny.x, 0);
    EXPECT_EQ(tiny.y, 1e-8);

    drvx_vector2d v{3, 4};
    EXPECT_DOUBLE_EQ(drvx_vector2d_normalise(&v), 5);
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_DOUBLE_EQ(v.y, 0.8);
    EXPECT_DOUBLE_EQ(drvx_vector2d_length(&v), 1);
}

TEST(Vector2d, Angles) {
    drvx_vector2d zero{0, 0}, ex{1, 0}, mex{-1, 0}, ey{0, 1};
    EXPECT_EQ(drvx_vector2d_angle_cos(&zero, &ex), 0);
    // A zero vector has cosine 0 by definition here, so its angle to anything is a right angle.
    EXPECT_DOUBLE_EQ(drvx_vector2d_angle(&zero, &ex), M_PI / 2);
    EXPECT_EQ(drvx_vector2d_angle(&ex, &mex), kPiF);  // exactly the single-precision pi
    EXPECT_DOUBLE_EQ(drvx_vector2d_angle(&ex, &ey), M_PI / 2);
    EXPECT_EQ(drvx_vector2d_dotproduct(&ex, &ey), 0);
    drvx_vector2d a{3, 4}, b{-4, 3};
    EXPECT_EQ(drvx_vector2d_scalar(&a, &b), drvx_vector2d_dotproduct(&a, &b));
    EXPECT_GT(drvx_vector2d_is_ccw(&ex, &ey), 0);  // y turns counter-clockwise from x
    EXPECT_LT(drvx_vector2d_is_ccw(&ey, &ex), 0);
    EXPECT_EQ(drvx_vector2d_is_ccw(&ex, &mex), 0);
}

TEST(Vector2d, DirectedAngleIsClockwiseFromBToA) {
    drvx_vector2d a{2, 0}, b{0, 3};
    EXPECT_DOUBLE_EQ(drvx_vector2d_angle_directed(&a, &b), M_PI / 2);
    EXPECT_DOUBLE_EQ(a.x, 1);  // both come back normalised
    EXPECT_DOUBLE_EQ(b.y, 1);
    drvx_vector2d a2{0, 1}, b2{1, 0};
    // The raw difference is 0 - pi/2; being negative, it gains one single-precision full turn.
    EXPECT_DOUBLE_EQ(drvx_vector2d_angle_directed(&a2, &b2), kTwoPiF - M_PI / 2);
}

TEST(Vector3d, LengthNormaliseCross) {
    drvx_vector3d v{2, 3, 6};
    EXPECT_DOUBLE_EQ(drvx_vector3d_length(&v), 7);
    EXPECT_DOUBLE_EQ(drvx_vector3d_normalise(&v), 7);
    EXPECT_NEAR(drvx_vector3d_length(&v), 1, 1e-15);
    drvx_vector3d x{1, 0, 0}, y{0, 1, 0}, out;
    drvx_vector3d_crossproduct(&x, &y, &out);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 0);
    EXPECT_EQ(out.z, 1);
    drvx_vector3d_crossproduct(&x, &y, &x);  // output may alias an input
    EXPECT_EQ(x.z, 1);
}

TEST(Vector3d, RotateZKeepsZ) {
    drvx_vector3d v{1, 0, 5};
    drvx_vector3d_rotate_z(&v, 90);
    // Near 90 degrees an error e in the angle moves x by about e but y only by about e * e / 2, so
    // x gets the looser tolerance.
    EXPECT_NEAR(v.x, 0, 1e-7);
    EXPECT_NEAR(v.y, 1, 1e-12);
    EXPECT_EQ(v.z, 5);
}

TEST(Vector3d, AngleInDegrees) {
    drvx_vector3d x{1, 0, 0}, y{0, 1, 0}, w{0.1, 0.3, 0.3}, mx{-2, 0, 0}, zero{0, 0, 0};
    EXPECT_NEAR(drvx_vector3d_angle(&x, &y), 90, 1e-5);
    EXPECT_EQ(drvx_vector3d_angle(&w, &w), 0);  // cosine rounded above 1 is clamped
    EXPECT_NEAR(drvx_vector3d_angle(&x, &mx), 180, 1e-9);
    EXPECT_FALSE(std::isnan(drvx_vector3d_angle(&zero, &x)));
}

TEST(Vector3d, NearSegmentTest) {
    drvx_vector3d a{0, 0, 0}, b{10, 0, 0};
    struct Case {
        drvx_vector3d p;
        double distance;
        // Bit mask of the axes that count: 1 for x, 2 for y, 4 for z.
        int axes;
        bool expected;
    } cases[] = {
        {{5, 0.5, 0}, 1, 3, true},       // the midpoint lies within 0.5
        {{5, 2, 0}, 1, 3, false},        // well off the segment
        {{123, 456, 7}, 0, 0, true},     // no axis selected: every distance is 0
        {{5, 0, 9}, 0.1, 3, true},       // z not selected
        {{5, 0, 9}, 0.1, 7, false},      // z selected
        {{-3, 0, 0}, 1, 3, false},       // beyond an end
        {{10.5, 0, 0}, 1, 1, true},      // near an end
        {{7.3, 0.01, 0}, 0.05, 3, true}  // off-centre, found by the bisection
    };
    // In the last case the tested ends run 0, 10, 5, 7.5, 6.25, 6.875, 7.1875, 7.34375; the last
    // of them is about 0.045 from the point, within 0.05.
    for (const Case &c : cases)
        EXPECT_EQ(drvx_vec_line_to_dot_is_dist(&a, &b, &c.p, c.distance, c.axes), c.expected)
            << c.p.x << "," << c.p.y << "," << c.p.z << " d=" << c.distance << " axes=" << c.axes;
}
