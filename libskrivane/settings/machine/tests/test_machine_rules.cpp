// The machine settings rules without a display: typed values to stored
// numbers, maintenance defaults and limit ordering, the axis check and the
// toolbars' tool lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "model/machineSettings.h"
#include "settings/machine/machineSettingsRules.h"

// Checks the rules behind the settings pages as plain functions, with no window involved. Values
// typed in display units are limited, scaled and rounded; empty maintenance limits are filled and
// kept in order; stored tool ids are sorted into hidden and used lists. Each test builds its own
// records and arrays on the stack, so the tests share no state.
TEST(MachineSettingsRules, TypedValuesBecomeStoredNumbers) {
    struct {
        double mm;
        // The range is 10 to 10000 mm: 5, -3 and 0.0005 are raised to 10 mm, and 20000 is cut to
        // 10000 mm.
        uint32_t um;
    } distances[] = {{5, 10000}, {12.345, 12345}, {20000, 10000000}, {10, 10000}, {-3, 10000}, {0.0005, 10000}};
    for (auto c : distances) EXPECT_EQ(transportDistanceMicrometres(c.mm), c.um) << c.mm;
    EXPECT_EQ(hoursToSeconds(1.5), 5400);
    EXPECT_EQ(hoursToSeconds(0.00013889), 1);  // 0.5 s rounds away from zero
    // The hours are cut to 100000 before they are turned into seconds.
    EXPECT_EQ(hoursToSeconds(200000), int64_t(100000) * 3600);
    EXPECT_EQ(hoursToSeconds(-1), 0);
    // 150.0005 m is 150000.5 mm, and the half rounds up.
    EXPECT_EQ(metresToMillimetres(150.0005), 150001u);
    EXPECT_EQ(scaledRounded(2.5, 0, 10, 1), 3);
    // A negative half goes to -3 and not -2, so rounding is away from zero on both sides.
    EXPECT_EQ(scaledRounded(-2.5, -10, 10, 1), -3);
}

TEST(MachineSettingsRules, DefaultsFillOnlyEmptyLimits) {
    maintenanceRecord head{}, motion{};
    // A halt of 7 lies far below the default warning of 1000. It stays, so filling defaults does
    // not put the limits in order.
    head.hourStop1 = 7;
    applyMaintenanceDefaults(head, true);
    EXPECT_EQ(head.hourWarning1, 1000);
    EXPECT_EQ(head.hourStop1, 7);
    EXPECT_EQ(head.hourWarning2, 2000);
    EXPECT_EQ(head.hourStop2, 2200);
    EXPECT_EQ(head.distanceWarning, 50000u);
    EXPECT_EQ(head.distanceStop, 60000u);
    EXPECT_EQ(head.markHourWarning, 1000u);
    EXPECT_EQ(head.markHourStop, 1100u);
    EXPECT_EQ(head.laserDistanceWarning, 50000u);
    EXPECT_EQ(head.laserDistanceStop, 60000u);
    applyMaintenanceDefaults(motion, false);
    EXPECT_EQ(motion.hourStop1, 1100);
    EXPECT_EQ(motion.distanceWarning, 0u);  // no operation defaults for motion outputs
    EXPECT_EQ(motion.markHourWarning, 0u);
}

TEST(MachineSettingsRules, MotionLimitsKeepWarningBelowHalt) {
    maintenanceRecord r{};
    r.hourWarning1 = 1000;
    r.hourStop1 = 2200;
    EXPECT_EQ(setMotionLimit(r, LIMIT_WORKING_HOURS, false, 3000), 2200);
    EXPECT_EQ(r.hourWarning1, 2200);
    // The call before raised the warning to 2200, so it is set back to give the halt something to
    // run into.
    r.hourWarning1 = 1000;
    // A halt of 500 is below the warning of 1000 and is raised to it; the warning itself does not
    // give way.
    EXPECT_EQ(setMotionLimit(r, LIMIT_WORKING_HOURS, true, 500), 1000);
    EXPECT_EQ(r.hourStop1, 1000);
    r.distanceWarning = 10;
    r.distanceStop = 20;
    EXPECT_EQ(setMotionLimit(r, LIMIT_OPERATION, false, 15), 15);
    EXPECT_EQ(motionLimit(r, LIMIT_OPERATION, false), 15);
}

TEST(MachineSettingsRules, MotionMaintenanceNeedsAnAxis) {
    struct {
        uint32_t flags;
        // The working hours and operation flags ask for an axis, and one of the bits 0x40 or 0x80
        // is enough to satisfy them. Total hours alone asks for none.
        bool missing;
    } cases[] = {{0, false}, {MAINTENANCE_TOTAL_HOURS, false}, {MAINTENANCE_WORKING_HOURS, true},
                 {MAINTENANCE_OPERATION, true}, {MAINTENANCE_WORKING_HOURS | 0x40, false},
                 {MAINTENANCE_OPERATION | 0x80, false}};
    for (auto c : cases) {
        maintenanceRecord r{};
        r.flags = c.flags;
        EXPECT_EQ(motionAxesMissing(r), c.missing) << std::hex << c.flags;
    }
}

TEST(MachineSettingsRules, ToolListsDropWhatTheToolbarCannotHold) {
    const std::vector<int> &edit = toolbarToolTable(1);
    ASSERT_EQ(edit.size(), 17u);
    EXPECT_EQ(toolbarToolTable(0).size(), 35u);
    int32_t stored[HIDDEN_MENU_LIST_SIZE] = {2002, 9999, 2101, 5002, 2001, 0, 2108};
    std::vector<int> hidden, used;
    // 2101 is hidden by the hidden-menu file: neither list shows it.
    buildToolLists(edit, {2101}, stored, hidden, used);
    EXPECT_EQ(hidden, (std::vector<int>{2002, 2001}));  // stored order; 2108 follows the end mark
    // 17 tools less the two hidden ones and the one taken by the file leave 14.
    EXPECT_EQ(used.size(), 14u);
    EXPECT_EQ(used.front(), 2114);
    EXPECT_EQ(std::count(used.begin(), used.end(), 2108), 1);

    int32_t field[HIDDEN_MENU_LIST_SIZE];
    // The filler makes entries that storeHiddenTools fails to write show up as non-zero behind the
    // 17 ids.
    std::memset(field, 0x55, sizeof field);
    storeHiddenTools(edit, field);
    for (size_t i = 0; i < edit.size(); ++i) EXPECT_EQ(field[i], edit[i]);
    for (int i = 17; i < HIDDEN_MENU_LIST_SIZE; ++i) EXPECT_EQ(field[i], 0);

    // A full list has no end mark; all 100 entries count.
    int32_t full[HIDDEN_MENU_LIST_SIZE];
    // The 100 entries repeat the 18 ids from 11001 to 11018, so a result of 18 shows that
    // duplicates are dropped and that the vectors filled earlier are emptied first.
    for (int i = 0; i < HIDDEN_MENU_LIST_SIZE; ++i) full[i] = 11001 + i % 18;
    buildToolLists(toolbarToolTable(0), {}, full, hidden, used);
    EXPECT_EQ(hidden.size(), 18u);
}

TEST(MachineSettingsRules, ColourWordIsRedInTheLowByte) { EXPECT_EQ(colourWord(0x12, 0x34, 0x56), 0x563412u); }
