// The pen parameter wizard's arithmetic: the kinds offered, the ranges of
// "Refine" and "Go back", the cells' geometry, colours and labels.
#include <gtest/gtest.h>

#include <cstring>

#include "markui/pens/penWizardRanges.h"
#include "model/penData.h"
#include "model/projectData.h"

namespace {

std::string s(const wxString &t) { return std::string(t.utf8_str()); }

// Zeroing the whole struct first leaves every other pen field at 0, so the kinds and ranges under
// test can depend on the frequency alone.
penData penWithFrequency(int hz) {
    penData p;
    std::memset(&p, 0, sizeof p);
    p.frequency = hz;
    return p;
}

TEST(PenWizardRanges, KindsOfferedFollowTheFlags) {
    const penData pen = penWithFrequency(20000);
    // With all flags off, repeat and hatch distance still remain on offer.
    EXPECT_EQ(offeredWizardKinds(false, false, false, false, false, false, pen),
              (std::vector<int>{WIZARD_PARAM_REPEAT, WIZARD_PARAM_HATCH_DISTANCE}));
    EXPECT_EQ(offeredWizardKinds(false, false, false, false, false, true, pen),
              (std::vector<int>{WIZARD_PARAM_REPEAT, WIZARD_PARAM_HATCH_DISTANCE, WIZARD_PARAM_Z_OFFSET}));
    EXPECT_EQ(offeredWizardKinds(true, true, true, true, true, true, pen).size(), 11u);
    // Without a frequency the pulse length has no range and is not offered.
    const auto noFrequency = offeredWizardKinds(true, true, true, true, false, false, penWithFrequency(0));
    // Four flags are set, yet just frequency, power and speed join the two basic kinds.
    EXPECT_EQ(noFrequency, (std::vector<int>{WIZARD_PARAM_FREQUENCY, WIZARD_PARAM_POWER, WIZARD_PARAM_SPEED,
                                             WIZARD_PARAM_REPEAT, WIZARD_PARAM_HATCH_DISTANCE}));
    // Even with a frequency of 0 the range must not collapse, so code that asks for it anyway gets
    // hi above lo.
    const wizardRange pulse = wizardRangeOf(WIZARD_PARAM_PULSE_LENGTH, nullptr, 0, penWithFrequency(0));
    EXPECT_GT(pulse.hi, pulse.lo);
    const wizardRange pulse20k = wizardRangeOf(WIZARD_PARAM_PULSE_LENGTH, nullptr, 0, pen);
    // One period at 20000 Hz lasts 50 microseconds; the expected limits are 1 % and 99 % of it,
    // 0.5 and 49.5.
    EXPECT_DOUBLE_EQ(pulse20k.lo, 0.5);
    EXPECT_DOUBLE_EQ(pulse20k.hi, 49.5);
}

TEST(PenWizardRanges, RefineSpansFourStepsAroundTheCellWithinTheLimits) {
    const wizardRange frequency{0, 100000, 0, 100000}, power{0, 100, 0, 100};
    double first, last;
    // Cell (2, 3) of a 10 x 10 matrix over 1000-10000 Hz and 10-100 %.
    refineWizardRange(WIZARD_PARAM_FREQUENCY, frequency, 1000, 1000, 2, &first, &last);
    // The cell stands for 1000 + 2 * 1000 = 3000 Hz, and two steps to either side give 1000 to
    // 5000.
    EXPECT_DOUBLE_EQ(first, 1000);
    EXPECT_DOUBLE_EQ(last, 5000);
    refineWizardRange(WIZARD_PARAM_POWER, power, 10, 10, 3, &first, &last);
    EXPECT_DOUBLE_EQ(first, 20);
    EXPECT_DOUBLE_EQ(last, 60);
    // The first row never goes below the limit.
    refineWizardRange(WIZARD_PARAM_POWER, power, 0, 10, 0, &first, &last);
    EXPECT_DOUBLE_EQ(first, 0);
    // Repeat counts are whole numbers within 0..10.
    refineWizardRange(WIZARD_PARAM_REPEAT, {0, 10, 0, 10}, 2, 2.67, 3, &first, &last);
    // The cell value is 2 + 3 * 2.67 = 10.01. Two steps down give 4.67, rounded to 5; two steps up
    // give 15.35, held at the limit of 10.
    EXPECT_DOUBLE_EQ(first, 5);
    EXPECT_DOUBLE_EQ(last, 10);
    goBackWizardRange(WIZARD_PARAM_POWER, power, 20, 10, 60, &first, &last);
    // Going back widens the range by two steps at each end: 20 - 20 = 0 and 60 + 20 = 80.
    EXPECT_DOUBLE_EQ(first, 0);
    EXPECT_DOUBLE_EQ(last, 80);
    goBackWizardRange(WIZARD_PARAM_REPEAT, {0, 10, 0, 10}, 1, 0.4, 2.4, &first, &last);
    // 1 - 0.8 = 0.2 rounds to 0, and 2.4 + 0.8 = 3.2 rounds to 3.
    EXPECT_DOUBLE_EQ(first, 0);
    EXPECT_DOUBLE_EQ(last, 3);
    EXPECT_DOUBLE_EQ(wizardRangeGap(0, WIZARD_PARAM_POWER), 0.1);
    EXPECT_DOUBLE_EQ(wizardRangeGap(1, WIZARD_PARAM_HATCH_DISTANCE), 0.0001);
    EXPECT_DOUBLE_EQ(wizardRangeGap(0, WIZARD_PARAM_HATCH_DISTANCE), 0.1);
}

TEST(PenWizardRanges, CellsColoursAndLabels) {
    const int32_t area[4] = {-50000, 50000, 100000, 100000};
    const wizardCellGeometry g = wizardCell(area, 4, 4, 1, 2);
    // A 100000 wide area in 4 columns gives a pitch of 25000. Column 2 starts at 50000, and 1750
    // is left free on each side, so the cell runs from 51750 to 73250. Row 1 does the same
    // downwards from the top, where y decreases. The radius is half the 21500 side.
    EXPECT_EQ(g.left, -50000 + 51750);
    EXPECT_EQ(g.top, 50000 - 26750);
    EXPECT_EQ(g.right, -50000 + 73250);
    EXPECT_EQ(g.bottom, 50000 - 48250);
    EXPECT_EQ(g.radius, 10750);
    EXPECT_EQ(wizardCellColour(10, 10, 0, 0), (255u << 16) | 5u);
    EXPECT_EQ(wizardCellColour(10, 10, 9, 9), (30u << 16) | 230u);
    // A frequency label cuts the fraction off, while the repeat label below rounds 4.67 up to 5.
    EXPECT_EQ(s(wizardLabelPart(WIZARD_PARAM_FREQUENCY, 999.9)), "999 Hz");
    EXPECT_EQ(s(wizardLabelPart(WIZARD_PARAM_POWER, 2.5)), "2.5 %");
    EXPECT_EQ(s(wizardLabelPart(WIZARD_PARAM_REPEAT, 4.67)), "5x");
    EXPECT_EQ(s(wizardLabelPart(WIZARD_PARAM_HATCH_DISTANCE, 0.054)), "0.05mm");
    EXPECT_EQ(s(wizardLabelPart(WIZARD_PARAM_Z_OFFSET, -2)), "-2 mm");
    EXPECT_DOUBLE_EQ(roundHalfAway(-2.5, 0), -3);
    EXPECT_DOUBLE_EQ(roundHalfAway(999.9, 0), 1000);
}

}  // namespace
