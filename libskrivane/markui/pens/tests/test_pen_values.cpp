// The pen settings arithmetic without a display: slider scales and ranges,
// every field's units and corrections, the plausibility checks, the
// whole-pen commands and the enabling rules per laser type.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "markui/pens/penEnabling.h"
#include "markui/pens/penValues.h"
#include "model/penData.h"
#include "model/projectSettings.h"

namespace {

penData zeroPen() {
    penData p;
    std::memset(&p, 0, sizeof p);
    return p;
}

projectSettings settingsWith(uint32_t flags, int32_t fMin, int32_t fMax, int32_t mMin = 1, int32_t mMax = 10000,
                             int32_t jMin = 1, int32_t jMax = 10000) {
    projectSettings s;
    std::memset(&s, 0, sizeof s);
    s.settingsFlags = flags;
    s.penFrequencyMin[2] = fMin;
    s.penFrequencyMax[2] = fMax;
    s.markSpeedMin[2] = mMin;
    s.markSpeedMax[2] = mMax;
    s.jumpSpeedMin[2] = jMin;
    s.jumpSpeedMax[2] = jMax;
    return s;
}

}  // namespace

TEST(PenScales, LogarithmicAndKilohertzRanges) {
    // Half-way on a 10,000-100,000 Hz log scale sits at position 55,000.
    penScales s = computePenScales(settingsWith(PEN_SETTINGS_LOG_FREQUENCY, 10000, 100000), 2);
    ASSERT_TRUE(s.frequency.logarithmic);
    EXPECT_EQ(s.frequency.position(31623), 55000);
    EXPECT_EQ(s.frequency.position(10000), 10000);
    EXPECT_EQ(s.frequency.position(100000), 100000);
    EXPECT_NEAR(s.frequency.value(55000), 31623, 1);

    // 500-800 Hz in kHz mode becomes a 1-2 kHz slider.
    s = computePenScales(settingsWith(PEN_SETTINGS_KHZ, 500, 800), 2);
    EXPECT_EQ(s.freqMin, 1u);
    EXPECT_EQ(s.freqMax, 2u);

    // Mark and jump speed on log scales; a linear slider shows the value.
    s = computePenScales(settingsWith(PEN_SETTINGS_LOG_MARK_SPEED | PEN_SETTINGS_LOG_JUMP_SPEED, 1, 2, 10, 1000, 10, 1000), 2);
    EXPECT_EQ(s.markSpeed.position(100), 505);
    EXPECT_EQ(s.jumpSpeed.position(1000), 1000);
    EXPECT_EQ(s.frequency.position(1.7), 1);
}

TEST(PenScales, UnusableLimitsGiveALinearMovableSlider) {
    struct Case {
        int32_t fMin, fMax, mMin, mMax, jMin, jMax;
    } cases[] = {{0, 100000, 0, 1000, 0, 1000}, {5000, 5000, 50, 50, 70, 20}, {9000, 100, 3, 3, 0, 0}};
    for (const Case &c : cases) {
        const penScales s = computePenScales(
            settingsWith(0xE, c.fMin, c.fMax, c.mMin, c.mMax, c.jMin, c.jMax), 2);
        SCOPED_TRACE(c.fMin);
        for (const penSliderScale *sc : {&s.frequency, &s.markSpeed, &s.jumpSpeed}) {
            EXPECT_LT(sc->lo, sc->hi);
            const int p = sc->position(12.0);
            EXPECT_TRUE(std::isfinite(sc->value(p)));
        }
        EXPECT_GT(s.freqMax, s.freqMin);
        EXPECT_GT(s.jumpMax, s.jumpMin);
        EXPECT_GT(s.markMax, s.markMin);
        EXPECT_GE(s.jumpMin, 1u);
        EXPECT_GE(s.markMin, 0.001);
        if (c.fMin == 0) {
            EXPECT_FALSE(s.frequency.logarithmic);
            EXPECT_FALSE(s.markSpeed.logarithmic);
            EXPECT_FALSE(s.jumpSpeed.logarithmic);
        }
    }
}

TEST(PenFields, StoredValuesAndCorrections) {
    penFieldContext c;
    c.scales = computePenScales(settingsWith(0, 1000, 100000), 2);

    // Laser on delay 0.2 ms behind an off delay of 50 us is kept before it.
    penData p = zeroPen();
    p.laserOffDelay = 50;
    storePenField(PEN_FIELD_LASER_ON, 0.2, p, c);
    EXPECT_EQ(p.laserOnDelay, 49);
    EXPECT_DOUBLE_EQ(penFieldShown(PEN_FIELD_LASER_ON, p), 0.049);
    c.unrestrictedDelays = true;
    storePenField(PEN_FIELD_LASER_ON, 0.2, p, c);
    EXPECT_EQ(p.laserOnDelay, 200);
    c.unrestrictedDelays = false;
    // An off delay edit moves the off delay behind the on delay.
    storePenField(PEN_FIELD_LASER_OFF, 0.1, p, c);
    EXPECT_EQ(p.laserOffDelay, 201);

    // Pierce time is the negated on delay and ignores the order.
    p = zeroPen();
    storePenField(PEN_FIELD_PIERCE, -0.05, p, c);
    EXPECT_EQ(p.laserOnDelay, 50);
    EXPECT_DOUBLE_EQ(penFieldShown(PEN_FIELD_PIERCE, p), -0.05);

    // Mark delay at least one past the laser's burn time, except for the pilot pen.
    p = zeroPen();
    p.laserOnDelay = 10;
    p.laserOffDelay = 110;
    storePenField(PEN_FIELD_MARK_DELAY, 0.05, p, c);
    EXPECT_EQ(p.markDelay, 101);
    p.flags = PEN_FLAG_PILOT;
    storePenField(PEN_FIELD_MARK_DELAY, 0.05, p, c);
    EXPECT_EQ(p.markDelay, 50);

    // Wobble tolerance is limited to half the wobble frequency.
    p = zeroPen();
    storePenField(PEN_FIELD_WOBBLE_FREQ, 100, p, c);
    storePenField(PEN_FIELD_WOBBLE_FREQ_FUZZ, 80, p, c);
    EXPECT_EQ(p.wobbleFreqFuzz, 50000);
    storePenField(PEN_FIELD_WOBBLE_FREQ, 40, p, c);  // shrinks the stored tolerance too
    EXPECT_EQ(p.wobbleFreqFuzz, 20000);

    // Pulse of a type-2 laser fits the period; without a frequency it is not cut.
    c.laserType2 = true;
    p = zeroPen();
    p.frequency = 100000;
    storePenField(PEN_FIELD_PULSE, 50, p, c);
    EXPECT_EQ(p.pulseLengthNs, 9900);
    EXPECT_EQ(p.pulseLength, 9);
    p.frequency = 0;
    storePenField(PEN_FIELD_PULSE, 50, p, c);
    EXPECT_EQ(p.pulseLengthNs, 50000);

    // Limits, units and rounding of the other rows.
    struct Row {
        int field;
        double typed;
        int32_t penData::*member;
        int32_t stored;
    } rows[] = {
        {PEN_FIELD_POWER, 55.5559, &penData::power, 55555},
        {PEN_FIELD_POWER, 250, &penData::power, 100000},
        {PEN_FIELD_MARK_SPEED, 0, &penData::markSpeed, 1000},  // limited to the head minimum 1 mm/s
        {PEN_FIELD_JUMP_DELAY, 0.0125, &penData::jumpDelay, 12},
        {PEN_FIELD_SPOT, 0.03, &penData::spotSize, 300},
        {PEN_FIELD_SIMMER, 12.3456, &penData::simmerCurrent, 12346},
        {PEN_FIELD_RAMP, 1000000, &penData::powerRampTime, INT32_MAX},  // saturates instead of wrapping
        {PEN_FIELD_WOBBLE_UPDATE, 0, &penData::wobbleUpdateFreq, 100},
        {PEN_FIELD_JUMP_FACTOR, 1, &penData::jumpSpeedFactor, 1100},
        {PEN_FIELD_TAB_WIDTH, 0.0004, &penData::tabWidth, 1},
    };
    for (const Row &r : rows) {
        p = zeroPen();
        storePenField(r.field, r.typed, p, c);
        EXPECT_EQ(p.*r.member, r.stored) << "field " << r.field;
    }
}

TEST(PenFields, SpinsSlidersAndShownCorrections) {
    penData p = zeroPen();
    // 5 pulses at 20 kHz behind a 10 us on delay: 260 us.
    p.frequency = 20000;
    p.laserOnDelay = 10;
    ASSERT_TRUE(storeDotLengthPulses(p, false, 5));
    EXPECT_EQ(p.laserOffDelay, 260);
    int pulses;
    double msec;
    penDotLength(p, false, &pulses, &msec);
    EXPECT_EQ(pulses, 5);
    EXPECT_DOUBLE_EQ(msec, 0.25);
    p.frequency = 0;
    EXPECT_FALSE(storeDotLengthPulses(p, false, 9));
    EXPECT_EQ(p.laserOffDelay, 260);

    // Stand-by frequency lowered until the pulse fits.
    p.standbyPulseLength = 20000;
    EXPECT_EQ(storeStandbyFrequency(p, 100000), 49997);
    EXPECT_EQ(storeStandbyFrequency(p, 0), 0);

    // kHz spin; showing brings a frequency into the head's whole-kHz range.
    penScales s = computePenScales(settingsWith(PEN_SETTINGS_KHZ, 1000, 100000), 2);
    storeFrequencySpin(p, false, 20, true);
    EXPECT_EQ(p.frequency, 20000);
    p.frequency = 12345;
    p.furtherValues[1] = 500000;
    p.markSpeed = 0;
    p.jumpSpeed = 0;
    p.tabWidth = 0;
    p.maxZIncrement = 0;
    p.tabDepth = 0;
    correctShownPen(p, s);
    EXPECT_EQ(p.frequency, 12000);
    EXPECT_EQ(p.furtherValues[1], 100000);
    EXPECT_EQ(p.markSpeed, 1);
    EXPECT_EQ(p.jumpSpeed, 1);
    EXPECT_EQ(p.tabWidth, 500);
    EXPECT_EQ(p.maxZIncrement, 1);
    EXPECT_EQ(p.tabDepth, 1);
    p.maxZIncrement = 300;
    p.tabDepth = 1000;
    alignTabDepth(p);
    EXPECT_EQ(p.tabDepth, 900);

    // Grey map: a slider position in tenths, and the reset levels.
    storeGreyLevel(p, 3, 1275);
    EXPECT_EQ(p.greyCurve[3], 1275);
    resetGreyMap(p);
    const int levels[7] = {0, 425, 850, 1275, 1700, 2125, 2550};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(p.greyCurve[k], levels[k]);
}

TEST(PenChecks, BoundariesOfEveryRule) {
    penLaserKind type2 = laserKindOf(1, 2), type1 = laserKindOf(1, 1), type16 = laserKindOf(1, 16);
    penData p = zeroPen();
    p.laserOffDelay = 100;
    p.markDelay = 100;
    EXPECT_EQ(checkPenValues(p, false, 0, type1), PEN_CHECK_MARK_DELAY);
    EXPECT_EQ(checkPenValues(p, false, 0x08, type1), PEN_CHECK_OK);
    p.markDelay = 101;
    EXPECT_EQ(checkPenValues(p, false, 0, type1), PEN_CHECK_OK);

    p.laserOnDelay = 100;
    EXPECT_EQ(checkPenValues(p, false, 0, type1), PEN_CHECK_DELAY_ORDER);
    EXPECT_EQ(checkPenValues(p, true, 0, type1), PEN_CHECK_DELAY_ORDER_WARNING);
    p.flags = PEN_FLAG_PILOT;
    EXPECT_EQ(checkPenValues(p, false, 0, type1), PEN_CHECK_OK);
    p.flags = 0;
    p.laserOnDelay = 0;

    p.frequency = 100000;
    p.pulseLengthNs = 10000;
    EXPECT_EQ(checkPenValues(p, false, 0, type2), PEN_CHECK_PULSE_LENGTH);
    p.pulseLengthNs = 9999;
    EXPECT_EQ(checkPenValues(p, false, 0, type2), PEN_CHECK_OK);
    p.frequency = 0;  // no period: not compared, no division
    EXPECT_EQ(checkPenValues(p, false, 0, type2), PEN_CHECK_OK);

    p.standbyFrequency = 100000;
    p.standbyPulseLength = 10000;
    EXPECT_EQ(checkPenValues(p, false, 0, type1), PEN_CHECK_STANDBY);
    EXPECT_EQ(checkPenValues(p, false, 0, type16), PEN_CHECK_OK);
    p.standbyPulseLength = 9999;
    EXPECT_EQ(checkPenValues(p, false, 0, type1), PEN_CHECK_OK);
    p.standbyFrequency = 0;
    p.standbyPulseLength = 5;
    EXPECT_EQ(checkPenValues(p, false, 0, type1), PEN_CHECK_OK);
}

TEST(PenCommands, AutoDelaysBitmapDefaultsAndWizardResults) {
    struct Case {
        double t;
        int32_t on, off, mark, polygon, jump, tracking;
    } cases[] = {{0.18, 108, 216, 176, 63, 356, 180}, {0.26, 156, 312, 254, 91, 514, 260}};
    for (const Case &c : cases) {
        penData p = zeroPen();
        autoGenerateDelays(p, c.t);
        EXPECT_EQ(p.laserOnDelay, c.on);
        EXPECT_EQ(p.laserOffDelay, c.off);
        EXPECT_EQ(p.markDelay, c.mark);
        EXPECT_EQ(p.polygonDelay, c.polygon);
        EXPECT_EQ(p.jumpDelay, c.jump);
        EXPECT_EQ(p.trackingError, c.tracking);
    }
    penData p = zeroPen();
    p.jumpDelay = 7;
    autoGenerateDelays(p, -1);
    EXPECT_EQ(p.jumpDelay, 7);

    setBitmapDefaults(p, 100000, 100000);
    EXPECT_EQ(p.jumpSpeed, 1638375);
    EXPECT_EQ(p.power, 100000);
    EXPECT_EQ(p.frequency, 5000);
    EXPECT_EQ(p.laserOffDelay, 1);
    EXPECT_EQ(p.furtherValues[2], 1);
    EXPECT_EQ(p.markDelay, 5);
    setBitmapDefaults(p, 100000, 160000);
    EXPECT_EQ(p.jumpSpeed, 1023984);
    setBitmapDefaults(p, 0, 0);  // no field size: the jump speed stays
    EXPECT_EQ(p.jumpSpeed, 1023984);

    p = zeroPen();
    const double onlyHatch[11] = {-1, -1, -1, -1, -1, -100000, -100000, -100000, -100000, -100000, 0};
    EXPECT_TRUE(applyWizardResults(p, onlyHatch).empty());
    const double some[11] = {20000, 55.5, 1000, 2.5, -1, 1.5, -100000, 0.2, -100000, 0.3, 0};
    const wxString text = applyWizardResults(p, some);
    EXPECT_EQ(p.frequency, 20000);
    EXPECT_EQ(p.power, 55500);
    EXPECT_EQ(p.markSpeed, 1000000);
    EXPECT_EQ(p.pulseLengthNs, 2500);
    EXPECT_EQ(p.markDelay, 200);
    EXPECT_EQ(p.laserOffDelay, 300);
    EXPECT_NE(text.Find("Z-Position: 1.5 mm\r\n"), wxNOT_FOUND);
    EXPECT_NE(text.Find("Hatch distance: 0mm\r\n"), wxNOT_FOUND);
    EXPECT_EQ(text.Find("Repeat"), wxNOT_FOUND);
}

TEST(PenEnablingRules, LaserTypesPilotPensAndToolHeads) {
    // A head without a card offers the parameters of laser types 1, 2 and 3.
    penEnablingInput in;
    in.kind = laserKindOf(0, 0);
    penEnabling e = computePenEnabling(in);
    EXPECT_TRUE(e.pulse && e.firstPulse && e.standby && e.waveform && e.simmer);
    EXPECT_FALSE(e.zAndTabs);
    EXPECT_TRUE(e.power && e.frequency && e.jumpSpeed && e.laserDelays && e.wizard);

    // A pilot pen keeps only the mark speed and mark delay.
    in.pilot = true;
    e = computePenEnabling(in);
    EXPECT_FALSE(e.power || e.frequency || e.jumpSpeed || e.jumpDelay || e.laserDelays || e.spot || e.wobble ||
                 e.pierce || e.pulse || e.deletePen);
    EXPECT_TRUE(e.markSpeed && e.markDelay && e.forceCentred);
    EXPECT_FALSE(e.markDelayToAll || e.markSpeedToAll);

    // A tool head: spot, compensation, Z and tab rows, pierce with the card's bit.
    in = penEnablingInput();
    in.active = true;
    in.caps = 0x20000;
    in.kind = laserKindOf(1, 128);
    e = computePenEnabling(in);
    EXPECT_TRUE(e.spot && e.zAndTabs && e.pierce);
    EXPECT_FALSE(e.laserDelays || e.pulse || e.power || e.frequency || e.wobble || e.pilotPen || e.greyMapping);

    // Laser type 4 needs a power-setting laser controller; 8 a frequency one.
    in = penEnablingInput();
    in.active = true;
    in.kind = laserKindOf(1, 4);
    e = computePenEnabling(in);
    EXPECT_FALSE(e.power || e.frequency || e.pilotPen);
    EXPECT_TRUE(e.untickColouredBitmap);
    in.lcPower = in.lcFrequency = true;
    e = computePenEnabling(in);
    EXPECT_TRUE(e.power && e.frequency && e.colouredBitmap);

    // Card capabilities take rows away; the wobble fine rows force "stable".
    in = penEnablingInput();
    in.active = true;
    in.kind = laserKindOf(1, 2);
    in.caps = 0x8 | 0x4 | 0x2;
    e = computePenEnabling(in);
    EXPECT_FALSE(e.jumpDelay || e.laserDelays || e.jumpSpeed || e.markSpeed);
    EXPECT_TRUE(e.pierce);
    EXPECT_FALSE(e.wobbleFine);
    EXPECT_TRUE(e.forceStable);
    in.caps = 0x40000;
    in.overspeed = true;
    in.wobbleStable = false;
    e = computePenEnabling(in);
    EXPECT_TRUE(e.overspeed && e.overspeedRows && e.wobbleFine);
    in.active = false;
    e = computePenEnabling(in);
    EXPECT_TRUE(e.untickOverspeed);
    EXPECT_FALSE(e.overspeedRows);
}
