/*
 * Checks the drvx_matrix functions through their visible effect: a test starts from the identity
 * or from set elements, chains operations that change the matrix in place, then compares
 * transformed points or raw elements with hand-worked values. The expectations pin down
 * conventions that callers depend on: steps take effect in call order, elements lie row by row
 * with the x translation in e[3], and a product overwrites its second operand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "drvx/drvx_matrix.h"

namespace {

drvx_point apply(const drvx_matrix *m, double x, double y, double z, uint32_t flags = 0) {
    // out starts uninitialised, so the multiply has to fill in the flags as well as the
    // coordinates.
    drvx_point in{x, y, z, flags}, out;
    drvx_matrix_multiply_point(m, &in, &out);
    return out;
}

// A tol of 0 demands equality; tests pass it where small whole numbers leave nothing to round.
void expectPoint(const drvx_point &p, double x, double y, double z, double tol = 1e-6) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
    EXPECT_NEAR(p.z, z, tol);
}

drvx_matrix identity() {
    drvx_matrix m;
    drvx_matrix_unify(&m);
    return m;
}

}  // namespace

TEST(Matrix, CreateIsIdentityAndEqualSeesNaN) {
    drvx_matrix *m = drvx_matrix_create();
    ASSERT_NE(m, nullptr);
    drvx_matrix id = identity();
    EXPECT_TRUE(drvx_matrix_equal(m, &id));
    // NaN differs from itself, so comparing the matrix with itself must fail; a shortcut for equal
    // pointers would break this.
    m->e[7] = NAN;
    EXPECT_FALSE(drvx_matrix_equal(m, m));
    drvx_matrix_release(m);
    drvx_matrix_release(nullptr);
    drvx_matrix_unify(nullptr);
}

TEST(Matrix, TranslateZeroIsBitForBitNoOpScaleOneStillEqual) {
    drvx_matrix m = identity();
    drvx_matrix_rotate(&m, nullptr, 10, 20, 30);
    drvx_matrix before = m;
    drvx_matrix_translate(&m, 0, 0, 0);
    // memcmp also tells -0.0 from 0.0, so a zero translation may not even change a sign bit.
    // Scaling by one is held only to equality by value.
    EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0);
    drvx_matrix_scale(&m, 1, 1, 1);
    EXPECT_TRUE(drvx_matrix_equal(&m, &before));
}

TEST(Matrix, StepsApplyInCallOrder) {
    drvx_matrix m = identity();
    drvx_matrix_translate(&m, 1, 2, 3);
    drvx_point p = apply(&m, 0, 0, 0, DRVX_POINT_LAST | DRVX_POINT_PHASE);
    expectPoint(p, 1, 2, 3, 0);
    EXPECT_EQ(p.flags, DRVX_POINT_LAST | DRVX_POINT_PHASE);

    drvx_matrix t = identity();
    drvx_matrix_translate(&t, 5, 0, 0);
    drvx_matrix_rotate(&t, nullptr, 0, 0, 90);  // translation first, rotation second
    // The origin moves to (5, 0, 0) and then turns clockwise to (0, -5, 0). In the opposite order
    // it would end at (5, 0, 0).
    expectPoint(apply(&t, 0, 0, 0), 0, -5, 0);

    drvx_matrix s = identity();
    drvx_matrix_scale(&s, 2, 3, 4);
    drvx_matrix_translate(&s, 1, 1, 1);
    // (1, 1, 1) scales to (2, 3, 4) and then shifts to (3, 4, 5); shifting first would give (4, 6,
    // 8).
    expectPoint(apply(&s, 1, 1, 1), 3, 4, 5, 0);
}

TEST(Matrix, RotationSenses) {
    drvx_matrix m = identity();
    drvx_vector3d c{1, 1, 0};
    drvx_matrix_rotate(&m, &c, 0, 0, 90);
    expectPoint(apply(&m, 1, 1, 0), 1, 1, 0);  // the centre stays
    // Relative to the centre the point is (1, 0); a clockwise quarter turn makes that (0, -1), and
    // adding the centre back gives (1, 0).
    expectPoint(apply(&m, 2, 1, 0), 1, 0, 0);  // clockwise with y up

    drvx_matrix r = identity();
    drvx_vector3d zAxis{0, 0, 7};
    // The same positive angle turns the other way here than in drvx_matrix_rotate, so the two
    // calls cannot be swapped without negating the angle.
    EXPECT_EQ(drvx_matrix_rotate_vector3d(&r, &zAxis, 90), RUVO_OK);
    EXPECT_EQ(zAxis.z, 7);                     // the caller's axis is not normalised
    expectPoint(apply(&r, 1, 0, 0), 0, 1, 0);  // counter-clockwise

    drvx_matrix rx = identity();
    drvx_matrix_rotate(&rx, nullptr, 90, 0, 0);
    // Positive angles about x and y also run against the right-hand rule: y goes to -z here, and z
    // goes to -x below.
    expectPoint(apply(&rx, 0, 1, 0), 0, 0, -1);
    drvx_matrix ry = identity();
    drvx_matrix_rotate(&ry, nullptr, 0, 90, 0);
    expectPoint(apply(&ry, 0, 0, 1), -1, 0, 0);
}

TEST(Matrix, ProductsAndAliasing) {
    drvx_matrix a = identity(), b = identity();
    drvx_matrix_translate(&a, 1, 0, 0);
    drvx_matrix_scale(&b, 2, 2, 2);
    drvx_matrix ab = b;
    // The product lands in the second argument, hence the copy of b. (1, 1, 1) becomes (2, 2, 2),
    // then (3, 2, 2).
    drvx_matrix_multiply_matrix(&a, &ab);  // a x b: scale, then translate
    expectPoint(apply(&ab, 1, 1, 1), 3, 2, 2, 0);
    drvx_matrix sq = a;
    drvx_matrix_multiply_matrix(&sq, &sq);  // a may be m
    expectPoint(apply(&sq, 0, 0, 0), 2, 0, 0, 0);

    // row-major product against a hand-worked figure
    drvx_matrix p, q;
    for (int i = 0; i < 16; ++i) {
        p.e[i] = i + 1;
        q.e[i] = 16 - i;
    }
    drvx_matrix_multiply_matrix(&p, &q);
    // Row 0 of p (1, 2, 3, 4) meets column 0 of the old q (16, 12, 8, 4), giving 80; the swapped
    // product would give 386.
    EXPECT_EQ(q.e[0], 1 * 16 + 2 * 12 + 3 * 8 + 4 * 4);
    // Element 7 is row 1, column 3: (5, 6, 7, 8) against (13, 9, 5, 1), giving 162.
    EXPECT_EQ(q.e[7], 5 * 13 + 6 * 9 + 7 * 5 + 8 * 1);
}

TEST(Matrix, Inversion) {
    drvx_matrix d = identity();
    drvx_matrix_scale(&d, 2, 4, 8);
    drvx_matrix_invert(&d);
    const double expected[16] = {0.5, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 0.125, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(d.e[i], expected[i]) << i;

    drvx_matrix singular = identity();
    singular.e[4] = 1;
    singular.e[5] = 0;  // row 1 equals row 0
    drvx_matrix before = singular;
    drvx_matrix_invert(&singular);
    // A matrix without an inverse must come back untouched, not half reduced.
    EXPECT_EQ(std::memcmp(&singular, &before, sizeof before), 0);

    // a general transform times its inverse is the identity
    drvx_matrix m = identity();
    drvx_matrix_slant(&m, 0.1, 0.2, 0.3, 0.1, 0.05, 0.2);
    drvx_matrix_rotate(&m, nullptr, 12, -33, 71);
    drvx_matrix_translate(&m, 4, -5, 6);
    drvx_matrix_scale(&m, 1.5, 0.5, 3);
    drvx_matrix inv = m;
    drvx_matrix_invert(&inv);
    drvx_matrix_multiply_matrix(&inv, &m);
    drvx_matrix id = identity();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.e[i], id.e[i], 1e-12) << i;
}

TEST(Matrix, SlantAndFrustumElements) {
    drvx_matrix h = identity();
    // The six factors run y by x, z by x, x by y, z by y, x by z, y by z. The point (1, 10, 100)
    // keeps their contributions apart: the result is (531, 611, 142).
    drvx_matrix_slant(&h, 1, 2, 3, 4, 5, 6);
    // x' = x + xByY*y + xByZ*z ...
    expectPoint(apply(&h, 1, 10, 100), 1 + 3 * 10 + 5 * 100, 1 * 1 + 10 + 6 * 100, 2 * 1 + 4 * 10 + 100, 0);

    drvx_matrix f = identity();
    // With near 1 and far 101, the width of 2 gives 2 * 1 / 2 = 1 and the height of 4 gives 2 * 1
    // / 4 = 0.5.
    drvx_matrix_frustum(&f, -1, 1, -2, 2, 1, 101);
    EXPECT_DOUBLE_EQ(f.e[0], 1);
    EXPECT_DOUBLE_EQ(f.e[5], 0.5);
    EXPECT_DOUBLE_EQ(f.e[10], -102.0 / 100);
    EXPECT_DOUBLE_EQ(f.e[11], -1);
    EXPECT_DOUBLE_EQ(f.e[14], -2.0 * 101 / 100);
    EXPECT_EQ(f.e[15], 0);
}

TEST(Matrix, ReadBackTranslationScalingRotation) {
    drvx_matrix m = identity();
    double ax, ay, az;
    drvx_matrix_get_rotation(&m, &ax, &ay, &az);
    EXPECT_EQ(ax, 0);
    EXPECT_EQ(ay, 0);
    EXPECT_EQ(az, 0);

    struct Case {
        // Each case turns about a single axis, and only that axis is checked below.
        double rx, ry, rz;
    } cases[] = {{0, 0, 30}, {0, 0, -120}, {45, 0, 0}, {0, -60, 0}, {0, 0, 179}};
    for (const Case &c : cases) {
        drvx_matrix r = identity();
        drvx_matrix_rotate(&r, nullptr, c.rx, c.ry, c.rz);
        drvx_matrix_get_rotation(&r, &ax, &ay, &az);
        if (c.rx != 0) {
            // The angle reads back with its sign reversed: a turn of 30 is reported as -30.
            EXPECT_NEAR(ax, -c.rx, 1e-5);
        }
        if (c.ry != 0) {
            EXPECT_NEAR(ay, -c.ry, 1e-5);
        }
        if (c.rz != 0) {
            EXPECT_NEAR(az, -c.rz, 1e-5);
        }
    }

    drvx_matrix s = identity();
    drvx_matrix_scale(&s, 1 + 5e-8, 3, 1);
    double sx, sy, sz;
    // A null output pointer skips that component.
    drvx_matrix_get_scaling(&s, &sx, &sy, nullptr);
    EXPECT_EQ(sx, 1.0);  // within 1e-7 of 1: exactly 1
    EXPECT_DOUBLE_EQ(sy, 3);
    drvx_matrix rs = identity();
    drvx_matrix_rotate(&rs, nullptr, 0, 0, 37);
    drvx_matrix_scale(&rs, 2, 2, 2);
    drvx_matrix_get_scaling(&rs, &sx, &sy, &sz);
    // The factor must survive the rotation: e[0] alone would be 2 * cos(37°), about 1.6, so the
    // scale cannot be read off the diagonal.
    EXPECT_NEAR(sx, 2, 1e-12);
    EXPECT_NEAR(sy, 2, 1e-12);
    EXPECT_NEAR(sz, 2, 1e-12);

    drvx_matrix t = identity();
    drvx_matrix_translate(&t, 7, 8, 9);
    double tx, tz;
    drvx_matrix_get_translation(&t, &tx, nullptr, &tz);
    EXPECT_EQ(tx, 7);
    EXPECT_EQ(tz, 9);
}

TEST(Matrix, TwoDCoordIgnoresZColumnAndFloatCopy) {
    drvx_matrix m = identity();
    drvx_matrix_translate(&m, 1, 2, 3);
    // These elements feed z into x and y, and e[11] shifts z. The 2D result must stay (10 + 1, 20
    // + 2) whatever they hold.
    m.e[2] = 100;
    m.e[6] = 100;
    m.e[11] = 100;
    double ox, oy;
    drvx_matrix_multiply_2Dcoord(&m, 10, 20, &ox, &oy);
    EXPECT_EQ(ox, 11);
    EXPECT_EQ(oy, 22);
    float f[16];
    m.e[1] = 0.1;
    drvx_matrix_convert_tof(&m, f);
    EXPECT_EQ(f[1], 0.1f);
    // The x translation keeps index 3, so the float copy is not transposed.
    EXPECT_EQ(f[3], 1.0f);

    drvx_point in{1, 2, 3, DRVX_POINT_LAST}, out{};
    drvx_matrix_multiply_point(nullptr, &in, &out);  // no matrix copies the point
    EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
}
