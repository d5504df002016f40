// The window-free rules of the Multihead, Motion axes, Misc, Other hardware
// and Custom dot pages.
#include <gtest/gtest.h>

#include <cstring>

#include "settings/project/controlStates.h"
#include "settings/project/pageRules.h"

// Exercises the page rules on plain numbers and flag words. The role, key and direction setters
// change the caller's flags in place and may take a flag away from another head or axis, while the
// limit, length, title and row functions return their result. Each test builds its own data, but
// the steps inside one often build on the flags left by the step before, so their order matters.
TEST(PageRules, ContourAndHatchBelongToOneHeadAtATime) {
    uint32_t flags[SKRV_HEAD_COUNT] = {};
    flags[1] = HEAD_RUN_CONTOUR | HEAD_RUN_REQUIRE_TRIGGER;
    setHeadRunRole(flags, 3, HEAD_RUN_CONTOUR);
    EXPECT_EQ(flags[3], HEAD_RUN_CONTOUR);
    EXPECT_EQ(flags[1], HEAD_RUN_AUTOMATIC | HEAD_RUN_REQUIRE_TRIGGER);  // the switches stay
    setHeadRunRole(flags, 3, HEAD_RUN_HATCH);
    // Head 3 held the contour itself, so choosing hatch must replace its role rather than add to
    // it.
    for (uint32_t f : flags) EXPECT_FALSE(f & HEAD_RUN_CONTOUR);
    EXPECT_EQ(flags[3], HEAD_RUN_HATCH);
    // "Automatic" takes nothing from the others.
    setHeadRunRole(flags, 0, HEAD_RUN_AUTOMATIC);
    EXPECT_EQ(flags[3], HEAD_RUN_HATCH);
    setHeadRunRole(flags, 9, HEAD_RUN_HATCH);  // no such head: nothing
    EXPECT_EQ(flags[3], HEAD_RUN_HATCH);
}

TEST(PageRules, HybridModeNeedsOut2WithAHorizontalAAndALongitudinalB) {
    // Horizontal has no flag of its own: a zero byte means horizontal, so A already fits without
    // being set.
    uint8_t axes[SKRV_AXIS_COUNT] = {};
    axes[1] = AXIS_FLAG_LONGITUDINAL;
    EXPECT_TRUE(hybridModeSupported(true, axes));
    EXPECT_FALSE(hybridModeSupported(false, axes));
    axes[1] = 0;  // B horizontal
    EXPECT_FALSE(hybridModeSupported(true, axes));
    // B is made longitudinal again so that the vertical A is the sole reason for the refusal.
    axes[1] = AXIS_FLAG_LONGITUDINAL;
    axes[0] = AXIS_FLAG_VERTICAL;
    EXPECT_FALSE(hybridModeSupported(true, axes));
}

TEST(PageRules, KeyControlStaysWithOneAxisPerKeyPair) {
    uint8_t flags[SKRV_MOTION_CONTROLLER_COUNT][SKRV_AXIS_COUNT] = {};
    flags[0][0] = AXIS_FLAG_KEYS_LEFT_RIGHT;            // OUT2 A horizontal, left/right
    flags[0][1] = AXIS_FLAG_VERTICAL | AXIS_FLAG_KEYS_UP_DOWN;
    // The key pair follows from the direction of the axis: C is horizontal and gets left/right,
    // which OUT2 A loses although it belongs to the other controller.
    setAxisKeyControl(flags, 1, 2, true);  // OUT3 C, horizontal
    EXPECT_EQ(flags[1][2], AXIS_FLAG_KEYS_LEFT_RIGHT);
    EXPECT_EQ(flags[0][0], 0);
    EXPECT_EQ(flags[0][1], AXIS_FLAG_VERTICAL | AXIS_FLAG_KEYS_UP_DOWN);  // the other pair is untouched
    // Switching the keys off does not hand them back to the axis that had them before.
    setAxisKeyControl(flags, 1, 2, false);
    for (auto &c : flags)
        for (int a = 0; a < 4; ++a) EXPECT_FALSE(c[a] & AXIS_FLAG_KEYS_LEFT_RIGHT);

    // Vertical to horizontal drops up/down; horizontal to vertical drops left/right.
    setAxisDirection(&flags[0][1], 0);
    EXPECT_EQ(flags[0][1], 0);
    // 0x41 stands for bits outside direction and keys, which must survive both changes. The
    // direction argument is 0 for horizontal, 1 for vertical and 2 for longitudinal.
    uint8_t axis = AXIS_FLAG_KEYS_LEFT_RIGHT | 0x41;
    setAxisDirection(&axis, 2);
    EXPECT_EQ(axis, AXIS_FLAG_LONGITUDINAL | 0x41);
    setAxisDirection(&axis, 1);
    EXPECT_EQ(axis, AXIS_FLAG_VERTICAL | 0x41);
}

TEST(PageRules, FrequencyLimitsKeepTheMinimumBelowTheMaximum) {
    const struct {
        bool minimumChanged;
        int minimum, maximum, expected;
    } cases[] = {
        {true, 25000000, 20000000, 19999999}, {true, 500, 400, 399},       {true, 100, 400, 100},
        {false, 1000, 1000, 1001},            {false, 1000, 30000000, 20000000}, {false, 10, 5, 11},
    };
    for (const auto &c : cases) {
        // The limit just edited gives way to the other one: a minimum of 500 under a maximum of
        // 400 becomes 399, and a maximum of 5 over a minimum of 10 becomes 11. The maximum is also
        // capped at 20000000.
        const int got = c.minimumChanged ? limitedFrequencyMinimum(c.minimum, c.maximum)
                                         : limitedFrequencyMaximum(c.minimum, c.maximum);
        EXPECT_EQ(got, c.expected) << c.minimum << " " << c.maximum;
    }
}

TEST(PageRules, CaptureHeightKeepsTheCamerasAspect) {
    // 40 * 480 / 640 is 30. A camera width of 0 allows no ratio, so the last argument, 12, is
    // returned.
    EXPECT_DOUBLE_EQ(captureHeightFor(40, 640, 480, 12), 30);
    EXPECT_DOUBLE_EQ(captureHeightFor(40, 0, 480, 12), 12);
}

TEST(PageRules, CustomDotLengthsAndTitles) {
    // Lengths are stored in thousandths: 0 is raised to 1, 150 is capped at 100 and 1.0005 rounds
    // up to 1001.
    EXPECT_EQ(storedDotLength(0), 1u);
    EXPECT_EQ(storedDotLength(150), 100000u);
    EXPECT_EQ(storedDotLength(1.0005), 1001u);
    EXPECT_EQ(customDotTitle("", 7, "Custom dot"), "Custom dot 7");
    EXPECT_EQ(customDotTitle("Star", 7, "Custom dot"), "Star");
}

TEST(PageRules, MultiheadRowsWithOneTwoAndHybrid) {
    multiheadState state;
    state.headHasController[0] = true;
    multiheadRows rows = computeMultiheadRows(state);
    EXPECT_TRUE(rows.hybridEnabled);
    EXPECT_FALSE(rows.sequential);
    state.headHasController[2] = true;
    rows = computeMultiheadRows(state);
    EXPECT_FALSE(rows.hybridEnabled);
    EXPECT_TRUE(rows.forceSingle);
    EXPECT_TRUE(rows.sequential);
    EXPECT_TRUE(rows.rowEnabled[2]);
    EXPECT_FALSE(rows.rowEnabled[1]);
    state.settingsFlags = SETTINGS_FLAG_HYBRID;
    state.headRunFlags[0] = HEAD_RUN_HATCH | HEAD_RUN_WAIT_FOR_TOOL | 0x100;
    rows = computeMultiheadRows(state);
    EXPECT_FALSE(rows.rowEnabled[0]);
    // The role and the tool wait fall back to automatic, while the unrelated bit 0x100 is kept.
    EXPECT_EQ(rows.runFlags[0], HEAD_RUN_AUTOMATIC | 0x100u);
}
