// Adjustments of a table: single-point correction, focus, rising scale and
// trapezoid stretch.
#include <cmath>

#include "corr_test_util.h"

using namespace corrtest;

namespace {

std::unique_ptr<corrTable65> neutralTable() {
    auto t = newTable();
    drvx_corr_set_neutral(t.get());
    // drvx_corr_set_neutral does not write w, so w gets a value of its own here. The tests can
    // then tell whether an adjustment touched it.
    for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c) t->node[r][c].w = 3;
    return t;
}

// Compares bit by bit, w included, so even 0.0 turned into -0.0 counts as a change. That is the
// strictness wanted where a call must not write at all.
bool sameTable(const corrTable65 &a, const corrTable65 &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// The expected shift is 0.95 * (R - d) / R times the error, with d the distance of the node from
// the measured point and R twice the error's length, here 2000. Node (32, 32) lies 1000 away, so
// it moves by 0.95 * 0.5 * 1000 = 475 to -475. Node (32, 33) is only 23.984375 away and moves by
// 938.607421875.
TEST(CorrAdjustSingle, CircularMovesNodesInsideTheRadiusAgainstTheError) {
    auto t = neutralTable();
    const double nominal[2] = {0, 0}, measured[2] = {1000, 0};
    ASSERT_EQ(drvx_corr_adjust_single(t.get(), nominal, measured, 2, 3), RUVO_OK);
    EXPECT_DOUBLE_EQ(t->node[32][32].x, -475);
    EXPECT_DOUBLE_EQ(t->node[32][32].y, 0);
    EXPECT_NEAR(t->node[32][33].x, 1023.984375 - 938.607421875, 1e-9);
    auto ref = neutralTable();
    int moved = 0;
    for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c) {
            const corrNode &n = t->node[r][c], &o = ref->node[r][c];
            // The distance runs from the measured point (1000, 0), not from the nominal one. The
            // undisturbed grid supplies the node position, because t already holds moved nodes.
            double d = std::hypot(o.x - 1000, o.y);
            EXPECT_EQ(n.y, o.y);
            EXPECT_EQ(n.w, 3.0);
            // From the radius on the weight is zero and the node must be exactly as before, hence
            // the comparison without a tolerance.
            if (d >= 2000) {
                EXPECT_EQ(n.x, o.x) << r << "," << c;
            } else {
                ++moved;
                EXPECT_NEAR(o.x - n.x, 0.95 * (2000 - d) / 2000 * 1000, 1e-9);
            }
        }
    // Guards against a loop that only ever saw untouched nodes. With a spacing of about 1024, nine
    // nodes lie within 2000 of (1000, 0): columns 32 to 34 in rows 31 to 33.
    EXPECT_GT(moved, 4);
}

TEST(CorrAdjustSingle, RowAndColumnModesShiftWholeLines) {
    const double nominal[2] = {0, 0}, measured[2] = {1000, 0};
    auto ref = neutralTable();

    auto rows = neutralTable();
    // Mode 1 shifts rows by the y part of the error and mode 2 shifts columns by the x part. This
    // error has only an x part, so rows stays neutral and can be used again further down.
    ASSERT_EQ(drvx_corr_adjust_single(rows.get(), nominal, measured, 2, 1), RUVO_OK);
    EXPECT_TRUE(sameTable(*rows, *ref));  // the error has no y part

    auto cols = neutralTable();
    ASSERT_EQ(drvx_corr_adjust_single(cols.get(), nominal, measured, 2, 2), RUVO_OK);
    EXPECT_FALSE(sameTable(*cols, *ref));
    for (int c = 0; c < 65; ++c) {
        // Row 0 supplies the shift of the column, and every other row must show the same one.
        double shift = cols->node[0][c].x - ref->node[0][c].x;
        for (int r = 0; r < 65; ++r) {
            EXPECT_EQ(cols->node[r][c].y, ref->node[r][c].y);
            EXPECT_NEAR(cols->node[r][c].x - ref->node[r][c].x, shift, 1e-9) << r << "," << c;
        }
        // The outermost columns stay exactly in place.
        if (c == 0 || c == 64) {
            EXPECT_EQ(shift, 0.0) << c;
        }
    }
    // Column 32 starts at x = 0, so a negative value shows that the shift goes against the
    // positive error.
    EXPECT_LT(cols->node[0][32].x, 0.0);

    // Row mode with a vertical error moves whole rows the same way.
    const double up[2] = {0, 1000};
    ASSERT_EQ(drvx_corr_adjust_single(rows.get(), nominal, up, 2, 1), RUVO_OK);
    // Each row is measured against its own node in column 0, since the shift may differ from row
    // to row.
    for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c)
            EXPECT_NEAR(rows->node[r][c].y - ref->node[r][c].y, rows->node[r][0].y - ref->node[r][0].y, 1e-9);
    EXPECT_LT(rows->node[32][0].y, 0.0);
}

// A call with nothing to correct is a success that writes nothing, not an error. That covers a
// mode whose two low bits are zero, equal points, an influence of zero or below and even a NaN
// coordinate. Only null pointers are refused.
TEST(CorrAdjustSingle, NothingChangesWithoutErrorOrMode) {
    struct Case {
        double nominal[2], measured[2], influence;
        unsigned mode;
    } cases[] = {
        {{0, 0}, {1000, 500}, 2, 0},    {{0, 0}, {1000, 500}, 2, 4},  // only the lowest two bits count
        {{300, 300}, {300, 300}, 2, 3}, {{0, 0}, {1000, 500}, 0, 3},
        {{0, 0}, {1000, 500}, -1, 3},   {{0, 0}, {NAN, 0}, 2, 3},
    };
    for (const Case &cs : cases) {
        auto t = neutralTable();
        EXPECT_EQ(drvx_corr_adjust_single(t.get(), cs.nominal, cs.measured, cs.influence, cs.mode), RUVO_OK);
        EXPECT_TRUE(sameTable(*t, *neutralTable())) << cs.mode << " " << cs.influence;
    }
    auto t = neutralTable();
    const double p[2] = {0, 0};
    const double q[2] = {1000, 0};
    ASSERT_EQ(drvx_corr_adjust_single(t.get(), p, q, 2, 7), RUVO_OK);  // 7 acts as circular
    EXPECT_DOUBLE_EQ(t->node[32][32].x, -475);
    EXPECT_EQ(drvx_corr_adjust_single(nullptr, p, q, 2, 3), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_corr_adjust_single(t.get(), nullptr, q, 2, 3), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(drvx_corr_adjust_single(t.get(), p, nullptr, 2, 3), RUVO_ERROR_INVALID_INPUT);
}

// The expected numbers follow from the slant distance. At the middle of the border (sqrt(300² +
// 50²) - 300) * 655.35 gives 2711.92, at the corner (sqrt(300² + 50² + 50²) - 300) * 655.35 gives
// 5387.44, both negated. A maxZ of 25 gives a quarter of the values for 100.
TEST(CorrFocal, ZGrowsWithTheRadius) {
    struct Case {
        double maxZ;
        int r, c;
        double z;
    } cases[] = {
        {100, 32, 64, -2711.92}, {100, 64, 64, -5387.44}, {100, 32, 32, 0},
        {25, 32, 64, -677.98},   {25, 64, 64, -1346.86},
    };
    for (const Case &cs : cases) {
        auto t = neutralTable();
        ASSERT_EQ(drvx_corr_set_focal(t.get(), 300, 100, cs.maxZ), RUVO_OK);
        EXPECT_NEAR(t->node[cs.r][cs.c].z, cs.z, 0.01) << cs.r << "," << cs.c << " " << cs.maxZ;
        EXPECT_EQ(t->node[5][7].x, neutral(7));
        EXPECT_EQ(t->node[5][7].w, 3.0);
    }
    // z depends on the distance from the centre only, and never rises.
    auto t = neutralTable();
    drvx_corr_set_focal(t.get(), 300, 100, 100);
    // Seen from the centre, (10, 20) is offset by (-22, -12), (54, 44) by (22, 12) and (20, 10) by
    // (-12, -22): mirrored or swapped, but equally far out.
    EXPECT_DOUBLE_EQ(t->node[10][20].z, t->node[54][44].z);
    EXPECT_DOUBLE_EQ(t->node[10][20].z, t->node[20][10].z);
    for (int c = 33; c < 65; ++c) EXPECT_LT(t->node[32][c].z, t->node[32][c - 1].z);

    // NaN is tried as well because a plain test for fs <= 0 is false for it.
    for (double fs : {0.0, -100.0, double(NAN)}) {
        auto u = neutralTable();
        EXPECT_EQ(drvx_corr_set_focal(u.get(), 300, fs, 100), RUVO_ERROR_INVALID_INPUT);
        EXPECT_TRUE(sameTable(*u, *neutralTable()));
    }
    EXPECT_EQ(drvx_corr_set_focal(nullptr, 300, 100, 100), RUVO_ERROR_INVALID_INPUT);
}

TEST(CorrScale, RisesFromTheCentreToTheBorder) {
    auto t = neutralTable();
    ASSERT_EQ(drvx_corr_set_scale(t.get(), 2), RUVO_OK);
    // With the argument 2 the border's middle is scaled by 0.75 and the corner by (1 + sqrt(0.5))
    // / 2, about 0.8536. The factor therefore follows the distance from the centre and not the
    // larger coordinate.
    EXPECT_DOUBLE_EQ(t->node[32][64].x, 24575.625);
    EXPECT_NEAR(t->node[0][0].x, -27968.81, 0.01);
    EXPECT_NEAR(t->node[0][0].y, -27968.81, 0.01);
    EXPECT_EQ(t->node[32][32].x, 0.0);
    EXPECT_EQ(t->node[0][0].z, 0.0);
    EXPECT_EQ(t->node[0][0].w, 3.0);
    // Directions from the centre are kept.
    EXPECT_NEAR(std::atan2(t->node[10][50].y, t->node[10][50].x), std::atan2(neutral(10), neutral(50)), 1e-12);

    auto one = neutralTable();
    // A scale of 1 must reproduce the grid to the last bit, not just closely.
    ASSERT_EQ(drvx_corr_set_scale(one.get(), 1), RUVO_OK);
    EXPECT_TRUE(sameTable(*one, *neutralTable()));

    for (double f : {0.0, double(INFINITY), double(NAN)}) {
        auto u = neutralTable();
        EXPECT_EQ(drvx_corr_set_scale(u.get(), f), RUVO_ERROR_INVALID_INPUT);
        EXPECT_TRUE(sameTable(*u, *neutralTable()));
    }
    EXPECT_EQ(drvx_corr_set_scale(nullptr, 2), RUVO_ERROR_INVALID_INPUT);
}

// Positions 0 and 3 scale x by a factor that runs with the row; 1 and 2 scale y by one that runs
// with the column. 256 gives the same result as 0, while 260 is refused as 4 is.
TEST(CorrSpatial, StretchesOneAxisLinearlyAcrossTheTable) {
    struct Case {
        unsigned position;
        bool alongRows;  // the factor follows the row (x changes) or the column (y changes)
        double atIndex0, atIndex64;
    } cases[] = {
        {0, true, 1, 1.1}, {1, false, 1.1, 1}, {2, false, 1, 1.1}, {3, true, 1.1, 1}, {256, true, 1, 1.1},
    };
    for (const Case &cs : cases) {
        auto ref = neutralTable();
        auto t = neutralTable();
        ASSERT_EQ(drvx_corr_set_spatial(t.get(), cs.position, 1.1), RUVO_OK) << cs.position;
        for (int i : {0, 32, 64}) {
            // Linear between the two ends: for position 0, index 32 gives 1 + 0.1 * 32 / 64 =
            // 1.05.
            double want = cs.atIndex0 + (cs.atIndex64 - cs.atIndex0) * i / 64;
            for (int k : {0, 17, 64}) {
                // i is the index the factor follows and k the one it must not depend on, so for
                // the column cases the two change places.
                const corrNode &n = cs.alongRows ? t->node[i][k] : t->node[k][i];
                const corrNode &o = cs.alongRows ? ref->node[i][k] : ref->node[k][i];
                if (cs.alongRows) {
                    EXPECT_NEAR(n.x, o.x * want, 1e-9) << cs.position << " row " << i;
                    EXPECT_EQ(n.y, o.y);
                } else {
                    EXPECT_NEAR(n.y, o.y * want, 1e-9) << cs.position << " column " << i;
                    EXPECT_EQ(n.x, o.x);
                }
            }
        }
    }
    for (unsigned position : {4u, 260u, 0xFFFFFFFFu}) {
        auto t = neutralTable();
        EXPECT_EQ(drvx_corr_set_spatial(t.get(), position, 1.1), RUVO_ERROR_INVALID_INPUT) << position;
        EXPECT_TRUE(sameTable(*t, *neutralTable()));
    }
    EXPECT_EQ(drvx_corr_set_spatial(nullptr, 0, 1.1), RUVO_ERROR_INVALID_INPUT);
}
