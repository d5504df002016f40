// The scanned-grid work without windows, on pictures drawn in code: sizes
// refused before anything is allocated, dot counts and their outcomes, and
// the table a known distortion implies.
#include <gtest/gtest.h>

#include <cstring>

#include "gridScan.h"
#include "scanFixture.h"

using namespace tarvisk;

namespace {

double nodeDistance(const corrTable65 &a, const corrTable65 &b) {
    double d = 0;
    for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c)
            d = std::max(
                d, std::max(std::fabs(a.node[r][c].x - b.node[r][c].x), std::fabs(a.node[r][c].y - b.node[r][c].y)));
    return d;
}

// Sizes are reckoned in 64 bits: edges whose product overflows 32 bits are
// refused too, as are empty pictures.
TEST(GridScan, PictureSizes) {
    EXPECT_TRUE(gridScan::fits(16384, 16384));
    EXPECT_FALSE(gridScan::fits(16385, 16384));
    EXPECT_FALSE(gridScan::fits(70000, 70000));
    EXPECT_FALSE(gridScan::fits(0, 10));
    EXPECT_FALSE(gridScan::fits(-5, -5));
    gridScan scan;
    EXPECT_EQ(scan.prepare(wxImage()), RUVO_ERROR_INVALID_INPUT);
    EXPECT_EQ(scan.prepare(wxImage(1, 1)), RUVO_OK);
    auto table = std::make_unique<corrTable65>();
    auto work = std::make_unique<corrTable65>();
    drvx_corr_set_neutral(table.get());
    scan.process(wxImage(1, 1), 0, 0, 0);
    EXPECT_EQ(scan.detect(31.4, *table, false, *work).outcome, scanOutcome::tooFewDots);
    // A picture of another size than prepared is not processed.
    scan.process(wxImage(3, 3), 0, 0, 0);
    EXPECT_EQ(scan.markedPreview().GetWidth(), 1);
}

TEST(GridScan, DotCounts) {
    struct Case {
        int extra, missing;
        scanOutcome outcome;
        uint32_t dots, side;
    } cases[] = {
        {0, 0, scanOutcome::tableReady, 25, 5},
        {0, 1, scanOutcome::tooFewDots, 24, 0},
        {1, 0, scanOutcome::notSquare, 26, 5},
    };
    auto table = std::make_unique<corrTable65>();
    auto work = std::make_unique<corrTable65>();
    drvx_corr_set_neutral(table.get());
    for (const Case &c : cases) {
        scanfixture::Scan s;
        s.n = 5;
        s.size = 500;
        s.extraDots = c.extra;
        s.missingDots = c.missing;
        const wxImage picture = scanfixture::draw(s);
        gridScan scan;
        ASSERT_EQ(scan.prepare(picture), RUVO_OK);
        scan.process(picture, 0, 0, 0);
        const scanResult r = scan.detect(20 * std::log(4.8), *table, false, *work);
        EXPECT_EQ(r.outcome, c.outcome) << c.dots;
        EXPECT_EQ(r.dots, c.dots);
        EXPECT_EQ(r.side, c.side);
        // Every dot's outline is marked green in the preview.
        const wxImage preview = scan.markedPreview();
        size_t green = 0;
        for (int i = 0; i < preview.GetWidth() * preview.GetHeight(); ++i)
            green += preview.GetData()[3 * i] == 0 && preview.GetData()[3 * i + 1] == 255;
        EXPECT_GT(green, size_t(c.dots) * 20);
    }
}

// A turned, noisy, distorted scan gives the table its distortion implies,
// laid over the table given; a swapped head exchanges the deviations.
TEST(GridScan, DistortionGivesItsTable) {
    scanfixture::Scan bent;
    bent.turnDegrees = 2.5;
    bent.ax = -1.2;
    bent.ay = 2;
    const wxImage picture = scanfixture::draw(bent);
    auto table = std::make_unique<corrTable65>();
    auto work = std::make_unique<corrTable65>();
    drvx_corr_set_base(table.get(), 2, 3, 200);
    gridScan scan;
    ASSERT_EQ(scan.prepare(picture), RUVO_OK);
    scan.process(picture, 0, 0, 0);
    for (bool swapped : {false, true}) {
        ASSERT_EQ(scan.detect(20 * std::log(4.8), *table, swapped, *work).outcome, scanOutcome::tableReady);
        const auto expected = scanfixture::implied(bent, *table, swapped);
        ASSERT_TRUE(expected);
        ASSERT_GT(nodeDistance(*expected, *table), 900);
        EXPECT_LT(nodeDistance(*work, *expected), 40) << swapped;
        // z and w stay the table's.
        EXPECT_EQ(work->node[10][20].z, table->node[10][20].z);
        EXPECT_EQ(work->node[10][20].w, table->node[10][20].w);
    }
}

}  // namespace
