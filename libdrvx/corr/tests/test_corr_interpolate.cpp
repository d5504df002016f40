// The table computed from measured and nominal points.
#include <cmath>
#include <vector>

#include "corr_test_util.h"

using namespace corrtest;

namespace {

// n x n points over +-half, element i * n + j with i along X and j along Y.
std::vector<drvx_point> grid(int n, double half, double dx = 0) {
    // n must be at least 2, because the spacing divides by n - 1. Y runs fastest: grid(3, 50)
    // starts (-50, -50), (-50, 0), (-50, 50), and only element 3 moves on to x = 0. The table's
    // node[r][c] has it the other way round, with x along the second index. dx shifts x alone and
    // serves as a measured error.
    std::vector<drvx_point> p(size_t(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            p[size_t(i) * n + j] = {-half + i * 2 * half / (n - 1) + dx, -half + j * 2 * half / (n - 1), 0, 0};
    return p;
}

}  // namespace

// A field of 100 mm is mapped with 655.355 units per mm, so the border lies at -50 * 655.355 =
// -32767.75 and the columns are 100 / 64 * 655.355 = 1023.9921875 apart. This is slightly wider
// than the grid of drvx_corr_set_neutral, which is why isNeutral would not fit here.
TEST(CorrInterpolate, MarksOnTheirNominalsGiveTheFullRangeGrid) {
    auto nominal = grid(7, 50);
    auto t = newTable();
    // The noise puts 7 into w and nonzero values into z, so the zeros expected below prove that
    // the call writes both.
    fillNoise(*t);
    ASSERT_EQ(drvx_corr_interpolate(7, nominal.data(), nominal.data(), 100, t.get()), RUVO_OK);
    for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c) {
            const corrNode &n = t->node[r][c];
            ASSERT_NEAR(n.x, -32767.75 + c * 1023.9921875, 1e-6);
            ASSERT_NEAR(n.y, -32767.75 + r * 1023.9921875, 1e-6);
            ASSERT_EQ(n.z, 0.0);
            ASSERT_EQ(n.w, 0.0);
        }
    EXPECT_NEAR(t->node[32][32].x, 0, 1e-9);
    EXPECT_NEAR(t->node[32][32].y, 0, 1e-9);
}

TEST(CorrInterpolate, ErrorsAreAimedAgainstAndScaledIntoTheField) {
    // Inside the field: a 0.5 mm error moves every x by 0.5 mm of galvo units.
    auto nominal = grid(5, 40), measured = grid(5, 40, 0.5);
    // The points reach only 40 mm, so the aim points, at most 40.5 mm out, stay inside the 50 mm
    // half field and no shrinking mixes with the shift. Marks 0.5 mm too far right are aimed 0.5
    // mm to the left: 0.5 * 655.355 = 327.6775 units.
    auto same = newTable(), moved = newTable();
    ASSERT_EQ(drvx_corr_interpolate(5, nominal.data(), nominal.data(), 100, same.get()), RUVO_OK);
    ASSERT_EQ(drvx_corr_interpolate(5, measured.data(), nominal.data(), 100, moved.get()), RUVO_OK);
    for (int r = 0; r < 65; r += 7)
        for (int c = 0; c < 65; c += 5) {
            EXPECT_NEAR(same->node[r][c].x - moved->node[r][c].x, 327.6775, 1e-6);
            EXPECT_NEAR(same->node[r][c].y, moved->node[r][c].y, 1e-9);
        }

    // Aim points out to -51 mm shrink everything by 50 / 51.
    auto full = grid(5, 50), right = grid(5, 50, 1);
    ASSERT_EQ(drvx_corr_interpolate(5, right.data(), full.data(), 100, moved.get()), RUVO_OK);
    for (int r = 0; r < 65; r += 8)
        for (int c = 0; c < 65; c += 8) {
            EXPECT_NEAR(moved->node[r][c].x, (-50 + c * 100.0 / 64 - 1) * 655.355 * 50 / 51, 1e-6);
            EXPECT_NEAR(moved->node[r][c].y, (-50 + r * 100.0 / 64) * 655.355 * 50 / 51, 1e-6);
        }
    // The farthest aim point, -51 mm, lands exactly on the border: -51 * 655.355 * 50 / 51 =
    // -32767.75. The same factor applies to y, although y has no error.
    EXPECT_NEAR(moved->node[0][0].x, -32767.75, 1e-6);
}

TEST(CorrInterpolate, TwoPointsAreBilinearBetweenTheCorners) {
    // Corners: i = 0/1 along X, j = 0/1 along Y; aim = nominal (measured = nominal).
    std::vector<drvx_point> p = {{-40, -30, 0, 0}, {-45, 35, 0, 0}, {38, -28, 0, 0}, {41, 44, 0, 0}};
    auto t = newTable();
    ASSERT_EQ(drvx_corr_interpolate(2, p.data(), p.data(), 100, t.get()), RUVO_OK);
    const double s = 655.355;
    for (int r = 0; r <= 64; r += 4)
        for (int c = 0; c <= 64; c += 4) {
            double u = c / 64.0, v = r / 64.0;
            double x = (1 - u) * ((1 - v) * p[0].x + v * p[1].x) + u * ((1 - v) * p[2].x + v * p[3].x);
            double y = (1 - u) * ((1 - v) * p[0].y + v * p[1].y) + u * ((1 - v) * p[2].y + v * p[3].y);
            ASSERT_NEAR(t->node[r][c].x, x * s, 1e-6) << r << "," << c;
            ASSERT_NEAR(t->node[r][c].y, y * s, 1e-6) << r << "," << c;
        }
}

TEST(CorrInterpolate, RefusedInputLeavesTheTableAlone) {
    auto p = grid(3, 50);
    auto bad = grid(3, 50);
    bad[4].x = NAN;
    auto huge = grid(3, 50);
    // This input is finite, but the aim point, nominal minus error, is not: 2 * -1e308 + 50 is
    // beyond the range of a double. Testing the inputs alone would let it through.
    huge[0].x = -1e308;
    // The array really holds 1025 * 1025 points, so the count itself is the only reason to refuse
    // it.
    std::vector<drvx_point> many(size_t(1025) * 1025);
    struct Case {
        const char *name;
        int n;
        const drvx_point *measured, *nominal;
        double fieldSize;
        int rc;
    } cases[] = {
        {"n 0", 0, p.data(), p.data(), 100, RUVO_ERROR_INVALID_INPUT},
        {"n 1", 1, p.data(), p.data(), 100, RUVO_ERROR_INVALID_INPUT},
        {"n negative", -3, p.data(), p.data(), 100, RUVO_ERROR_INVALID_INPUT},
        {"n above the cap", 1025, many.data(), many.data(), 100, RUVO_ERROR_INVALID_INPUT},
        {"field 0", 3, p.data(), p.data(), 0, RUVO_ERROR_INVALID_INPUT},
        {"field negative", 3, p.data(), p.data(), -100, RUVO_ERROR_INVALID_INPUT},
        {"field NaN", 3, p.data(), p.data(), NAN, RUVO_ERROR_INVALID_INPUT},
        {"point NaN", 3, bad.data(), p.data(), 100, RUVO_ERROR_INVALID_INPUT},
        {"aim overflows", 3, p.data(), huge.data(), 100, RUVO_ERROR_INVALID_INPUT},
        {"measured null", 3, nullptr, p.data(), 100, RUVO_ERROR_INVALID_INPUT},
        {"nominal null", 3, p.data(), nullptr, 100, RUVO_ERROR_INVALID_INPUT},
    };
    for (const Case &cs : cases) {
        auto t = newTable();
        fillNoise(*t);
        // A refused interpolation must keep the old content, w included. The loader differs here:
        // it leaves a neutral grid after a failure.
        auto before = *t;
        EXPECT_EQ(drvx_corr_interpolate(cs.n, cs.measured, cs.nominal, cs.fieldSize, t.get()), cs.rc) << cs.name;
        EXPECT_EQ(std::memcmp(&before, t.get(), sizeof before), 0) << cs.name;
    }
    EXPECT_EQ(drvx_corr_interpolate(3, p.data(), p.data(), 100, nullptr), RUVO_ERROR_INVALID_INPUT);
}
