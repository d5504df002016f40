// The pincushion table and the estimate of its two angles.
#include <array>
#include <cmath>

#include "corr_test_util.h"

using namespace corrtest;

namespace {

constexpr double kRad = 0.017453292519943295;

// Where mirror angles land on the plane at distance d, as the table's solver
// sees it (a ray without Y deflection takes its direction from tx).
void landing(double tx, double ty, double d, double *x, double *y) {
    double h = d * std::tan(ty);
    double c = std::sqrt(d * d + h * h) * std::tan(tx);
    // The distance from the centre is d times the ray's angle to the axis, not its tangent: 20
    // degrees at 300 mm land 104.72 mm out.
    double rho = d * std::atan(std::sqrt(c * c + h * h) / d);
    // atan stays within 90 degrees either way, so the cosine is not negative and the sign of y has
    // to come from h. The root below loses the sign of x, which comes from c.
    double phi = h == 0 ? tx : std::atan(c / h);
    *y = h < 0 ? -rho * std::cos(phi) : rho * std::cos(phi);
    *x = std::sqrt(rho * rho - *y * *y) * (c < 0 ? -1 : 1);
}

}  // namespace

TEST(CorrPincushion, TwentyDegreesAtThreeHundredMillimetres) {
    auto t = newTable();
    // w gets a value of its own to show further down that set_base leaves it alone.
    for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c) t->node[r][c].w = 9;
    ASSERT_EQ(drvx_corr_set_base(t.get(), 20, 20, 300), RUVO_OK);

    struct Case {
        int r, c;
        double x, y;
    } cases[] = {
        {32, 32, 0, 0}, {32, 0, -31129, 0}, {0, 0, -30526, -32579}, {64, 64, 30526, 32579}, {0, 64, 30526, -32579},
    };
    for (const Case &cs : cases) {
        EXPECT_NEAR(t->node[cs.r][cs.c].x, cs.x, 1) << cs.r << "," << cs.c;
        EXPECT_NEAR(t->node[cs.r][cs.c].y, cs.y, 1) << cs.r << "," << cs.c;
    }
    EXPECT_EQ(t->node[32][32].x, 0.0);
    EXPECT_EQ(t->node[32][32].y, 0.0);

    // The nodes reach a regular grid on the plane. The field without the
    // shrink is wider than high, so its width is the one cut to 95 %: the
    // grid spans 198.97 mm across and 200.73 mm up.
    const double a = 20 * kRad;
    // Turns table units back into mirror angles: -32767.5 is -20 degrees, 0 is 0 and 32767.5 is
    // +20. The -31129 of row 32, column 0 is about -19 degrees, or 99.48 mm, half of the 198.97 mm
    // width.
    auto angle = [a](double v) { return (v + 32767.5) / 65535 * 2 * a - a; };
    double px[65][65], py[65][65];
    for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c) {
            const corrNode &n = t->node[r][c];
            ASSERT_LE(std::fabs(n.x), 32767.5);
            ASSERT_LE(std::fabs(n.y), 32767.5);
            ASSERT_EQ(n.z, 0.0);
            ASSERT_EQ(n.w, 9.0);
            landing(angle(n.x), angle(n.y), 300, &px[r][c], &py[r][c]);
        }
    double width = px[0][64] - px[0][0], height = py[64][0] - py[0][0];
    EXPECT_NEAR(width, 198.97, 0.01);
    EXPECT_NEAR(height, 200.73, 0.01);
    // A second pass, because the grid step is known only after the corner nodes have been landed.
    for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c) {
            ASSERT_NEAR(px[r][c], px[0][0] + c * width / 64, 3e-4) << r << "," << c;
            ASSERT_NEAR(py[r][c], py[0][0] + r * height / 64, 3e-4) << r << "," << c;
        }
}

TEST(CorrPincushion, UnequalAnglesAndBadArguments) {
    auto t = newTable();
    ASSERT_EQ(drvx_corr_set_base(t.get(), 10, 25, 500), RUVO_OK);
    for (int r = 0; r < 65; ++r)
        for (int c = 1; c < 65; ++c) {
            ASSERT_GT(t->node[r][c].x, t->node[r][c - 1].x);
            // The indexes swap roles here: c walks down the rows of column r, so y has to grow
            // from row to row as x does from column to column.
            ASSERT_GT(t->node[c][r].y, t->node[c - 1][r].y);
        }
    EXPECT_EQ(drvx_corr_set_base(nullptr, 20, 20, 300), RUVO_ERROR_INVALID_INPUT);
    // At 90 degrees the tangent has no finite value, so the limit itself is refused along with
    // zero, negative and not-a-number arguments.
    for (auto args : {std::array<double, 3>{0, 20, 300}, {20, -1, 300}, {20, 20, 0}, {90, 20, 300}, {NAN, 20, 300}})
        EXPECT_EQ(drvx_corr_set_base(t.get(), args[0], args[1], args[2]), RUVO_ERROR_INVALID_INPUT);
}

TEST(CorrPincushion, AnglesFromMeasuredLengths) {
    // In these cases a pair of equal lengths gives 0 for its angle, and swapping 100 and 95 within
    // both pairs changes nothing. A ratio of 2, one zero length and two zero lengths all give 50
    // degrees.
    struct Case {
        double m1, m2, m3, m4, x, y;
    } cases[] = {
        {100, 95, 100, 95, 22.6284, 34.3256},
        {95, 100, 95, 100, 22.6284, 34.3256},
        {80, 80, 120, 120, 0, 0},
        {200, 100, 100, 100, 50, 0},
        {100, 0, 100, 100, 50, 0},
        {0, 0, 0, 0, 50, 50},
    };
    for (const Case &cs : cases) {
        // Starting at -1 shows an output that was not written, even where 0 is expected.
        double x = -1, y = -1;
        ASSERT_EQ(drvx_corr_calc_base_angles(cs.m1, cs.m2, cs.m3, cs.m4, &x, &y), RUVO_OK);
        EXPECT_NEAR(x, cs.x, 1e-4) << cs.m1 << " " << cs.m2 << " " << cs.m3 << " " << cs.m4;
        EXPECT_NEAR(y, cs.y, 1e-4) << cs.m1 << " " << cs.m2 << " " << cs.m3 << " " << cs.m4;
    }
    double x, y;
    EXPECT_EQ(drvx_corr_calc_base_angles(100, 95, 100, 95, nullptr, &y), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_corr_calc_base_angles(100, 95, 100, 95, &x, nullptr), RUVO_ERROR_INVALID_INPUT);
}
