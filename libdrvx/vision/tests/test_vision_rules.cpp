// The arithmetic rules of the vision functions, as tables.
#include <gtest/gtest.h>

#include "drvx/drvx_prcg.h"
#include "vision_rules.h"

using namespace drvx_vision;

// Checks the small decisions behind teaching, recognition and calibration on plain numbers,
// without a picture. Detector bits settle which detectors may run, the counts of points inside the
// rectangle settle which one is kept, and the recogniser later reads its detector and matcher from
// the flags. The tables concentrate on ties, exact limits and values out of range, where a small
// change to a rule would show first.
TEST(VisionRules, GreyIsTheUnsignedMeanOfTheChannels) {
    // The sum is divided without rounding: 127 + 128 + 128 = 383 gives 127. Three times 200 gives
    // 200, so the sum must not wrap at a byte.
    struct Case {
        uint8_t c1, c2, c3, grey;
    } cases[] = {
        {10, 20, 30, 20}, {200, 200, 200, 200}, {127, 128, 128, 127}, {200, 100, 50, 116}, {255, 255, 255, 255},
        {0, 0, 1, 0},     {255, 255, 254, 254}, {128, 128, 128, 128}, {0, 0, 0, 0},
    };
    for (auto c : cases)
        EXPECT_EQ(greyOfRgb(c.c1, c.c2, c.c3), c.grey) << int(c.c1) << "," << int(c.c2) << "," << int(c.c3);
}

// Values beyond the 32-bit range stop at its ends, and NaN becomes 0.
TEST(VisionRules, CornersRoundHalfAwayFromZero) {
    struct Case {
        double v;
        int32_t r;
    } cases[] = {{12.5, 13}, {7.49, 7}, {-0.5, -1},        {3.5, 4},           {-3.5, -4},
                 {-0.49, 0}, {0.0, 0},  {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {NAN, 0}};
    for (auto c : cases) EXPECT_EQ(roundHalfAway(c.v), c.r) << c.v;
}

TEST(VisionRules, KeypointValuesAreStoredTimesThousandRounded) {
    struct Case {
        double v;
        // 0.0025 becomes 2.5 and is stored as 3; 359.9996 becomes 360000 and is not wrapped to 0.
        int32_t stored;
    } cases[] = {{0.0025, 3}, {-0.0005, -1}, {0.0004, 0}, {12.3456, 12346}, {-12.3454, -12345}, {359.9996, 360000}};
    for (auto c : cases) EXPECT_EQ(scaleKeypointValue(c.v), c.stored) << c.v;
    EXPECT_FLOAT_EQ(unscaleKeypointValue(12346), 12.346f);
}

TEST(VisionRules, DetectorChoiceFromInsideCounts) {
    struct Case {
        // Counts for SIFT, Hessian and ORB. The largest wins and a tie goes to the earlier one,
        // except that three zeros choose Hessian.
        int64_t s, u, o;
        DetectorBit chosen;
    } cases[] = {
        {7, 7, 5, kSift}, {5, 7, 7, kHessian}, {0, 0, 3, kOrb},  {4, 2, 6, kOrb}, {0, 0, 0, kHessian},
        {3, 3, 3, kSift}, {0, 4, 4, kHessian}, {9, 1, 9, kSift}, {1, 5, 6, kOrb},
    };
    for (auto c : cases) EXPECT_EQ(chooseDetector(c.s, c.u, c.o), c.chosen) << c.s << " " << c.u << " " << c.o;
}

// A detector runs when no bit is set or when its own bit is the sole one.
TEST(VisionRules, DetectorBitsSelectTheDetectorsThatRun) {
    struct Case {
        int32_t bits;
        bool sift, hessian, orb;
    } cases[] = {
        {0, true, true, true},        {0x100, true, false, false},  {0x200, false, true, false},
        {0x400, false, false, true},  {0x800, false, false, false}, {0x300, false, false, false},
        {0x500, false, false, false}, {0x600, false, false, false}, {0xF00, false, false, false},
    };
    for (auto c : cases) {
        EXPECT_EQ(siftAllowed(c.bits), c.sift) << std::hex << c.bits;
        EXPECT_EQ(hessianAllowed(c.bits), c.hessian) << std::hex << c.bits;
        EXPECT_EQ(orbAllowed(c.bits), c.orb) << std::hex << c.bits;
    }
}

TEST(VisionRules, KeypointInsideRectangleIncludesTheEdges) {
    // The third argument is a diameter: 10 - 4 / 2 = 8 touches a left edge at 8 and still counts
    // as inside.
    EXPECT_TRUE(keypointInside(10.0, 50.0, 4.0, 8, 0, 100, 100));
    EXPECT_FALSE(keypointInside(10.0, 50.0, 4.0, 9, 0, 100, 100));
    EXPECT_TRUE(keypointInside(96.0, 98.0, 4.0, 0, 0, 98, 100));
    EXPECT_FALSE(keypointInside(96.5, 98.0, 4.0, 0, 0, 98, 100));
    EXPECT_FALSE(keypointInside(50.0, 1.0, 4.0, 0, 0, 100, 100));
}

TEST(VisionRules, RecogniserDetectorAndMatcher) {
    // Unlike the choice after teaching, which falls back to Hessian, flags without a single valid
    // detector bit mean ORB here.
    EXPECT_EQ(recogniserDetector(0), kOrb);
    EXPECT_EQ(recogniserDetector(0x300), kOrb);
    EXPECT_EQ(recogniserDetector(0x800), kOrb);
    EXPECT_EQ(recogniserDetector(0x100 | PRCG_MODE_FAST), kSift);
    EXPECT_EQ(recogniserDetector(0x200 | 0x30), kHessian);

    EXPECT_EQ(chooseMatcher(PRCG_MODE_FAST, false), Matcher::kdTree);
    EXPECT_EQ(chooseMatcher(PRCG_MODE_FAST | 0x30, false), Matcher::kdTree);
    // The second argument marks binary descriptors, which need Hamming distance whatever the mode.
    EXPECT_EQ(chooseMatcher(PRCG_MODE_FAST, true), Matcher::bruteForceHamming);
    EXPECT_EQ(chooseMatcher(3, false), Matcher::bruteForceL2);
    EXPECT_EQ(chooseMatcher(PRCG_MODE_PRECISE, false), Matcher::bruteForceL2);
    EXPECT_EQ(chooseMatcher(0x9, false), Matcher::bruteForceL2);
}

TEST(VisionRules, RatioTestNeedsAClearNearestNeighbour) {
    EXPECT_TRUE(passesRatioTest(70.0f, 100.0f));
    EXPECT_FALSE(passesRatioTest(75.0f, 100.0f));
    // Two equal distances of 0 are refused, so the comparison has to be strict.
    EXPECT_FALSE(passesRatioTest(0.0f, 0.0f));
}

// Edge angles top, right, bottom, left: they agree when their spread, in any
// order, stays below 0.125 degrees.
TEST(VisionRules, EdgeAnglesAgreeByTheirSpread) {
    // A shared tilt is fine, as four times -1.5 shows; a spread of exactly 0.125 or a NaN is not.
    struct Case {
        double top, right, bottom, left;
        bool agree;
    } cases[] = {
        {0.0, 0.2, 0.0, 0.0, false},    {0.3, 0.2, 0.1, 0.0, false},   {0.0, 0.1, 0.2, 0.3, false},
        {0.0, 0.0, 0.2, 0.0, false},    {0.1, 0.0, 0.0, 0.0, true},    {0.0, 0.06, 0.12, 0.0, true},
        {-1.5, -1.5, -1.5, -1.5, true}, {0.0, 0.125, 0.0, 0.0, false}, {NAN, 0.0, 0.0, 0.0, false},
    };
    for (auto c : cases)
        EXPECT_EQ(edgeAnglesAgree(c.top, c.right, c.bottom, c.left), c.agree)
            << c.top << " " << c.right << " " << c.bottom << " " << c.left;
    EXPECT_EQ(edgeAngle(1.0, 0.0), 0.0);
    EXPECT_NEAR(edgeAngle(1.0, 1.0), 45.0, 1e-12);
    // An edge has no direction: (-1, 1) gives -45, not 135.
    EXPECT_NEAR(edgeAngle(-1.0, 1.0), -45.0, 1e-12);
}

// Both limits are themselves allowed values, and a negative side rises to the lower one.
TEST(VisionRules, CalibratorSidesAreClamped) {
    struct Case {
        int32_t v, lo, hi, r;
    } cases[] = {{64, 80, 8192, 80},   {48, 60, 8192, 60}, {9000, 80, 8192, 8192},
                 {640, 80, 8192, 640}, {-5, 80, 8192, 80}, {8192, 80, 8192, 8192}};
    for (auto c : cases) EXPECT_EQ(clampSide(c.v, c.lo, c.hi), c.r);
}
