/*
 * Converts between the integers stored in a pen and the numbers shown in the dialog, and keeps
 * dependent fields consistent. computePenScales derives ranges and slider scales from a head's
 * project settings; penFieldLimits combines them with the pen's own values, and storePenField
 * clamps to those limits before it converts and repairs. checkPenValues tests a pen without
 * changing it. A further group of functions walks the project's pen lists, one per head, to copy
 * fields, flags or whole pens. Nothing is kept between calls: the pen or project passed in is
 * edited in place.
 */
#include "markui/pens/penValues.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "marking/deviceSettings.h"
#include "model/penData.h"
#include "model/projectData.h"
#include "model/projectSettings.h"
#include "model/resource_bundle.h"
#include "ruvo_device.h"

namespace {

// The four values of the second laser in the record's further words.
int32_t &power2(penData &p) { return p.furtherValues[0]; }
int32_t &frequency2(penData &p) { return p.furtherValues[1]; }
int32_t &laserOffDelay2(penData &p) { return p.furtherValues[2]; }
int32_t &laserOnDelay2(penData &p) { return p.furtherValues[3]; }
int32_t power2(const penData &p) { return p.furtherValues[0]; }
int32_t frequency2(const penData &p) { return p.furtherValues[1]; }
int32_t laserOffDelay2(const penData &p) { return p.furtherValues[2]; }
int32_t laserOnDelay2(const penData &p) { return p.furtherValues[3]; }

// Limited to the stored word, so that a large typed value saturates
// instead of wrapping into a negative one.
int32_t clampI32(double v) {
    // NaN is the one value not equal to itself. It would fail both range tests below and reach the
    // cast, which is undefined for it.
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (v <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(v);
}
// Drops what is finer than a stored unit: a delay typed as 0.0019 is 1.9 units and becomes 1,
// where roundI32 gives 2. An infinity saturates here, but roundI32 turns it into 0 because
// roundAway does.
int32_t truncI32(double v) { return clampI32(std::trunc(v)); }
int32_t roundI32(double v) { return clampI32(static_cast<double>(roundAway(v))); }

// Keeps the laser on delay strictly below the laser off delay by moving the value just edited, so
// the other one stays as it was. With off at 200, storing on as 300 leaves 199; with on at 300,
// storing off as 200 leaves 301.
void orderDelays(int32_t &on, int32_t &off, bool editedOn, bool unrestricted) {
    if (unrestricted || on < off) return;
    if (editedOn)
        on = off - 1;
    else
        off = on + 1;
}

// The mark delay has to exceed off minus on, the rule that checkPenValues tests. With on 100 and
// off 250 the gap is 150, so a mark delay of 150 is raised to 151. Pilot pens are exempt in both
// places.
void correctMarkDelay(penData &pen) {
    if (pen.flags & PEN_FLAG_PILOT) return;
    // Widened before subtracting, since two 32-bit delays of opposite sign can differ by more than
    // an int32_t holds.
    const int64_t gap = static_cast<int64_t>(pen.laserOffDelay) - pen.laserOnDelay;
    if (pen.markDelay <= gap) pen.markDelay = clampI32(static_cast<double>(gap + 1));
}

// A tolerance may be at most half its value (both in thousandths).
int32_t halfLimited(int32_t fuzz, int32_t value) {
    // Dividing by 2000 halves the value and converts it to shown units at once: 1000 gives a limit
    // of 0.5, so a tolerance of 700 becomes 500. A negative value gives 0, which keeps the bounds
    // of std::clamp in order.
    const double limit = std::max(0.0, value / 2000.0);
    return roundI32(std::clamp(fuzz / 1000.0, 0.0, limit) * 1000.0);
}

penSliderScale linearScale(double lo, int hi) {
    penSliderScale s;
    s.lo = lo;
    s.hi = hi;
    return s;
}

}  // namespace

// Rounds halves away from zero, 2.5 to 3 and -2.5 to -3: the cast cuts towards zero, so the half
// takes the sign of x. Infinities and NaN give 0; a finite x has to fit an int64_t.
int64_t roundAway(double x) {
    if (!std::isfinite(x)) return 0;
    return static_cast<int64_t>(x >= 0 ? x + 0.5 : x - 0.5);
}

// Finds the slider position for a shown value. A logarithmic scale gives equal ratios equal
// distances: for 1000 to 100000 Hz, the value 10000 lies halfway in the logarithm and lands at
// 1000 + 49500 = 50500.
int penSliderScale::position(double v) const {
    if (!logarithmic) return static_cast<int>(std::clamp(std::trunc(v), -2147483647.0, 2147483647.0));
    // Zero, negative values and NaN have no usable logarithm and go to the low end; a zero step
    // would divide by zero.
    if (!(v > 0) || step == 0) return static_cast<int>(lo);
    const double ln = singlePrecision ? static_cast<double>(std::log(static_cast<float>(v))) : std::log(v);
    return static_cast<int>(roundAway(lo + (ln - logMin) / step));
}

// Inverse of position(): lo gives exp(logMin), the lower limit. p is not clamped, so a position
// outside the slider's range extrapolates.
double penSliderScale::value(int p) const {
    if (!logarithmic) return p;
    return std::exp((p - lo) * step + logMin);
}

penScales computePenScales(const projectSettings &settings, int head) {
    penScales s;
    // An unknown head uses the limits of head 0, which keeps the array indexes below in range.
    if (head < 0 || head >= SKRV_HEAD_COUNT) head = 0;
    const uint32_t flags = settings.settingsFlags;
    s.kHz = (flags & PEN_SETTINGS_KHZ) != 0;
    // Negative limits count as 0; they would become huge numbers in the unsigned fields below.
    const int32_t fMin = std::max(0, settings.penFrequencyMin[head]);
    const int32_t fMax = std::max(0, settings.penFrequencyMax[head]);
    const int32_t jMin = std::max(0, settings.jumpSpeedMin[head]);
    const int32_t jMax = std::max(0, settings.jumpSpeedMax[head]);
    const int32_t mMin = std::max(0, settings.markSpeedMin[head]);
    const int32_t mMax = std::max(0, settings.markSpeedMax[head]);

    s.freqMin = fMin;
    s.freqMax = fMax;
    s.jumpMin = std::max(1, jMin);
    s.jumpMax = jMax;
    // Mark speed may go below 1, unlike jump speed; 0.001 is a single stored unit.
    s.markMin = std::max(0.001, static_cast<double>(mMin));
    s.markMax = mMax;
    if (s.kHz) {
        // Whole kHz with the remainder dropped: 1500 Hz becomes 1. A limit below 1000 Hz would
        // become 0, hence the floor of 1.
        s.freqMin = std::max<uint32_t>(1, s.freqMin / 1000);
        s.freqMax /= 1000;
    }
    // Limits are stored as typed; an empty or reversed range still needs a
    // slider the user can move and a scale without a division by zero.
    const bool freqUsable = fMin > 0 && fMax > fMin && s.freqMax > s.freqMin;
    // Has to follow the test above. In kHz, limits of 1200 and 1800 Hz both become 1, and only the
    // pair before widening shows that no logarithmic scale fits. Widened, the range is 1 to 2.
    if (s.freqMax <= s.freqMin) s.freqMax = s.freqMin + 1;
    const bool jumpUsable = jMin > 0 && jMax > jMin && s.jumpMax > s.jumpMin;
    if (s.jumpMax <= s.jumpMin) s.jumpMax = s.jumpMin + 1;
    const bool markUsable = mMin > 0 && mMax > mMin && s.markMax > s.markMin;
    // The minimum may be fractional: with 0.001 the cast gives 0 and the maximum becomes 1.
    if (s.markMax <= s.markMin) s.markMax = static_cast<uint32_t>(s.markMin) + 1;

    // Starts linear. The logarithmic form replaces this only if the setting asks for it and the
    // limits were usable, so a widened range stays linear.
    s.frequency = linearScale(s.freqMin, s.freqMax);
    if ((flags & PEN_SETTINGS_LOG_FREQUENCY) && freqUsable) {
        penSliderScale &f = s.frequency;
        f.logarithmic = true;
        double logMax;
        // The logarithms come from the limits before the division dropped their remainder: a
        // minimum of 1500 Hz enters as 1.5, so slider position 1 stands for 1.5 kHz.
        if (s.kHz) {
            f.logMin = std::log(fMin / 1000.0);
            logMax = std::log(fMax / 1000.0);
        } else {
            f.singlePrecision = true;
            f.logMin = std::log(static_cast<float>(fMin));
            logMax = std::log(static_cast<float>(fMax));
        }
        // Logarithm per slider position. logMin still has its full precision here and is cut to
        // float only afterwards.
        f.step = static_cast<float>((logMax - f.logMin) / (static_cast<double>(s.freqMax) - s.freqMin));
        f.logMin = static_cast<float>(f.logMin);
    }
    s.markSpeed = linearScale(s.markMin, s.markMax);
    if ((flags & PEN_SETTINGS_LOG_MARK_SPEED) && markUsable) {
        penSliderScale &m = s.markSpeed;
        m.logarithmic = true;
        // markUsable guarantees a minimum above 0, so this logarithm is finite.
        m.logMin = std::log(static_cast<float>(mMin));
        const double logMax = std::log(static_cast<float>(mMax));
        m.step = static_cast<float>((logMax - m.logMin) / (s.markMax - s.markMin));
    }
    s.jumpSpeed = linearScale(s.jumpMin, s.jumpMax);
    if ((flags & PEN_SETTINGS_LOG_JUMP_SPEED) && jumpUsable) {
        penSliderScale &j = s.jumpSpeed;
        j.logarithmic = true;
        j.logMin = std::log(static_cast<float>(jMin));
        const double logMax = std::log(static_cast<float>(jMax));
        j.step = static_cast<float>((logMax - j.logMin) / (static_cast<double>(s.jumpMax) - s.jumpMin));
    }
    return s;
}

// The way covered at jump speed during the laser off delay. Delays are in microseconds and the
// speed in thousandths: 200 and 5000000 give 0.0002 * 5000 = 1.
double maxFadeOutDistance(const penData &pen) {
    return pen.laserOffDelay / 1000000.0 * (pen.jumpSpeed / 1000.0);
}

// Limits in shown units, not stored ones. Several depend on other fields of the same pen, so they
// must be asked for again after the wobble values, a frequency, the jump speed or the laser off
// delay change. An unknown field gets an empty range.
penLimits penFieldLimits(int field, const penData &pen, const penFieldContext &c) {
    switch (field) {
    case PEN_FIELD_POWER:
    case PEN_FIELD_POWER2:
    case PEN_FIELD_SIMMER:
        return {0, 100};
    case PEN_FIELD_MARK_SPEED:
        return {c.scales.markMin, static_cast<double>(c.scales.markMax)};
    case PEN_FIELD_JUMP_SPEED:
        return {static_cast<double>(c.scales.jumpMin), static_cast<double>(c.scales.jumpMax)};
    case PEN_FIELD_JUMP_DELAY:
    case PEN_FIELD_MARK_DELAY:
    case PEN_FIELD_POLYGON_DELAY:
    case PEN_FIELD_LASER_OFF:
    case PEN_FIELD_LASER_OFF2:
        return {0, 100000};
    case PEN_FIELD_WOBBLE_FREQ:
        return {0, 10000};
    case PEN_FIELD_WOBBLE_FREQ_FUZZ:
        return {0, std::max(0.0, pen.wobbleFreq / 2000.0)};
    case PEN_FIELD_WOBBLE_AMP:
        return {0, 100};
    case PEN_FIELD_WOBBLE_AMP_FUZZ:
        return {0, std::max(0.0, pen.wobbleAmp / 2000.0)};
    case PEN_FIELD_WOBBLE_UPDATE:
        return {0.1, 10000};
    case PEN_FIELD_SKY_ANGLE:
        return {0.01, 179.99};
    case PEN_FIELD_FADE_IN:
        return {0.001, 10};
    case PEN_FIELD_FADE_OUT:
        // The outer maximum stops the upper bound from falling below the lower one, for instance
        // when the laser off delay is 0.
        return {0.001, std::max(0.001, maxFadeOutDistance(pen))};
    case PEN_FIELD_TRACKING_ERROR:
        return {0.01, 1000};
    case PEN_FIELD_JUMP_FACTOR:
        return {1.1, 20};
    case PEN_FIELD_LASER_ON:
    case PEN_FIELD_PIERCE:
    case PEN_FIELD_LASER_ON2:
        return {-100000, 100000};
    case PEN_FIELD_SPOT:
        return {0.0001, 1000};
    case PEN_FIELD_PULSE:
        // Without a frequency there is no period to fit into.
        if (c.laserType2 && pen.frequency > 0) return {0.001, std::max(0.001, 1e6 / pen.frequency - 0.1)};
        return {0.001, 100000};
    case PEN_FIELD_FIRST_PULSE:
        return {0.001, 100000};
    case PEN_FIELD_STANDBY_PULSE:
        // Stays just below the period, in microseconds: at 20000 Hz it is 50, so the limit is
        // 49.999.
        if (pen.standbyFrequency > 0) return {0.001, std::max(0.001, 1e6 / pen.standbyFrequency - 0.001)};
        return {0.001, 100000};
    case PEN_FIELD_RAMP:
        return {0, 1000000};
    case PEN_FIELD_MAX_Z_SPEED:
    case PEN_FIELD_MAX_Z_INCREMENT:
    case PEN_FIELD_TAB_DEPTH:
    case PEN_FIELD_TAB_WIDTH:
        return {0.001, 100};
    default:
        return {0, 0};
    }
}

// The divisor is the stored unit: thousandths for power, speeds and delays, hundredths for the sky
// angle, ten-thousandths for the spot size. storePenField has to use the matching factor, or a
// value would change whenever it is shown and stored again.
double penFieldShown(int field, const penData &p) {
    switch (field) {
    case PEN_FIELD_POWER: return p.power / 1000.0;
    case PEN_FIELD_POWER2: return power2(p) / 1000.0;
    case PEN_FIELD_MARK_SPEED: return p.markSpeed / 1000.0;
    case PEN_FIELD_JUMP_SPEED: return p.jumpSpeed / 1000.0;
    case PEN_FIELD_JUMP_DELAY: return p.jumpDelay / 1000.0;
    case PEN_FIELD_MARK_DELAY: return p.markDelay / 1000.0;
    case PEN_FIELD_POLYGON_DELAY: return p.polygonDelay / 1000.0;
    case PEN_FIELD_WOBBLE_FREQ: return p.wobbleFreq / 1000.0;
    case PEN_FIELD_WOBBLE_FREQ_FUZZ: return p.wobbleFreqFuzz / 1000.0;
    case PEN_FIELD_WOBBLE_AMP: return p.wobbleAmp / 1000.0;
    case PEN_FIELD_WOBBLE_AMP_FUZZ: return p.wobbleAmpFuzz / 1000.0;
    case PEN_FIELD_WOBBLE_UPDATE: return p.wobbleUpdateFreq / 1000.0;
    case PEN_FIELD_SKY_ANGLE: return p.skyActivationThreshold / 100.0;
    case PEN_FIELD_FADE_IN: return p.fadeInDistance / 1000.0;
    case PEN_FIELD_FADE_OUT: return p.fadeOutDistance / 1000.0;
    case PEN_FIELD_TRACKING_ERROR: return p.trackingError / 1000.0;
    case PEN_FIELD_JUMP_FACTOR: return p.jumpSpeedFactor / 1000.0;
    case PEN_FIELD_LASER_ON: return p.laserOnDelay / 1000.0;
    case PEN_FIELD_LASER_OFF: return p.laserOffDelay / 1000.0;
    // Pierce has no word of its own: it is the laser on delay with its sign turned, so -2000 shows
    // as 2.
    case PEN_FIELD_PIERCE: return -p.laserOnDelay / 1000.0;
    case PEN_FIELD_SPOT: return p.spotSize / 10000.0;
    case PEN_FIELD_PULSE:
        // The finer word wins if it is set; a pen that has only pulseLength shows that value,
        // which is already in shown units. Reading the word as unsigned keeps one with the top bit
        // set from showing as negative.
        return p.pulseLengthNs != 0 ? static_cast<uint32_t>(p.pulseLengthNs) / 1000.0 : p.pulseLength;
    case PEN_FIELD_FIRST_PULSE: return p.firstPulseKiller / 1000.0;
    case PEN_FIELD_STANDBY_PULSE: return p.standbyPulseLength / 1000.0;
    case PEN_FIELD_SIMMER: return p.simmerCurrent / 1000.0;
    case PEN_FIELD_RAMP: return static_cast<uint32_t>(p.powerRampTime) / 1000000.0;
    case PEN_FIELD_MAX_Z_SPEED: return static_cast<uint32_t>(p.maxZSpeed) / 1000.0;
    case PEN_FIELD_MAX_Z_INCREMENT: return static_cast<uint32_t>(p.maxZIncrement) / 1000.0;
    case PEN_FIELD_TAB_DEPTH: return static_cast<uint32_t>(p.tabDepth) / 1000.0;
    case PEN_FIELD_TAB_WIDTH: return p.tabWidth / 1000.0;
    case PEN_FIELD_LASER_ON2: return laserOnDelay2(p) / 1000.0;
    case PEN_FIELD_LASER_OFF2: return laserOffDelay2(p) / 1000.0;
    default: return 0;
    }
}

// Takes a value in shown units, limits it, converts it and then repairs the fields that depend on
// it. The limits come from the pen as it was before the change.
void storePenField(int field, double v, penData &p, const penFieldContext &c) {
    const penLimits l = penFieldLimits(field, p, c);
    // std::clamp is undefined if the upper bound lies below the lower one, so the bounds are put
    // in order first.
    if (field >= 0 && field < PEN_FIELD_COUNT) v = std::clamp(v, l.lo, std::max(l.lo, l.hi));
    switch (field) {
    case PEN_FIELD_POWER: p.power = truncI32(v * 1000); break;
    case PEN_FIELD_POWER2: power2(p) = truncI32(v * 1000); break;
    case PEN_FIELD_MARK_SPEED: p.markSpeed = std::max(1, truncI32(v * 1000)); break;
    case PEN_FIELD_JUMP_SPEED: p.jumpSpeed = truncI32(v * 1000); break;
    case PEN_FIELD_JUMP_DELAY: p.jumpDelay = truncI32(v * 1000); break;
    case PEN_FIELD_MARK_DELAY:
        p.markDelay = truncI32(v * 1000);
        // Runs after the new value is stored, because it compares that value with both laser
        // delays.
        correctMarkDelay(p);
        break;
    case PEN_FIELD_POLYGON_DELAY: p.polygonDelay = truncI32(v * 1000); break;
    case PEN_FIELD_WOBBLE_FREQ:
        p.wobbleFreq = roundI32(v * 1000);
        // The tolerance is limited against the value just stored: lowering the frequency from 1 to
        // 0.4 cuts a tolerance of 0.3 to 0.2.
        p.wobbleFreqFuzz = halfLimited(p.wobbleFreqFuzz, p.wobbleFreq);
        break;
    case PEN_FIELD_WOBBLE_FREQ_FUZZ: p.wobbleFreqFuzz = roundI32(v * 1000); break;
    case PEN_FIELD_WOBBLE_AMP:
        p.wobbleAmp = roundI32(v * 1000);
        p.wobbleAmpFuzz = halfLimited(p.wobbleAmpFuzz, p.wobbleAmp);
        break;
    case PEN_FIELD_WOBBLE_AMP_FUZZ: p.wobbleAmpFuzz = roundI32(v * 1000); break;
    case PEN_FIELD_WOBBLE_UPDATE: p.wobbleUpdateFreq = roundI32(v * 1000); break;
    case PEN_FIELD_SKY_ANGLE: p.skyActivationThreshold = static_cast<uint16_t>(truncI32(v * 100)); break;
    case PEN_FIELD_FADE_IN: p.fadeInDistance = truncI32(v * 1000); break;
    case PEN_FIELD_FADE_OUT: p.fadeOutDistance = truncI32(v * 1000); break;
    case PEN_FIELD_TRACKING_ERROR: p.trackingError = truncI32(v * 1000); break;
    case PEN_FIELD_JUMP_FACTOR: p.jumpSpeedFactor = truncI32(v * 1000); break;
    case PEN_FIELD_LASER_ON:
        p.laserOnDelay = truncI32(v * 1000);
        orderDelays(p.laserOnDelay, p.laserOffDelay, true, c.unrestrictedDelays);
        break;
    case PEN_FIELD_LASER_OFF:
        p.laserOffDelay = truncI32(v * 1000);
        orderDelays(p.laserOnDelay, p.laserOffDelay, false, c.unrestrictedDelays);
        break;
    case PEN_FIELD_PIERCE: p.laserOnDelay = truncI32(-v * 1000); break;
    case PEN_FIELD_SPOT: p.spotSize = truncI32(v * 10000); break;
    case PEN_FIELD_PULSE:
        // One length goes into two words: 2.75 is stored as 2750 here and as 2 in pulseLength.
        p.pulseLengthNs = truncI32(v * 1000);
        p.pulseLength = truncI32(v);
        break;
    case PEN_FIELD_FIRST_PULSE: p.firstPulseKiller = truncI32(v * 1000); break;
    case PEN_FIELD_STANDBY_PULSE: p.standbyPulseLength = truncI32(v * 1000); break;
    case PEN_FIELD_SIMMER: p.simmerCurrent = roundI32(v * 1000); break;
    case PEN_FIELD_RAMP: p.powerRampTime = roundI32(v * 1e6); break;
    case PEN_FIELD_MAX_Z_SPEED: p.maxZSpeed = roundI32(v * 1000); break;
    case PEN_FIELD_MAX_Z_INCREMENT:
        p.maxZIncrement = roundI32(v * 1000);
        // Both the increment and the depth end in alignTabDepth, since a change to either can
        // leave the depth between two steps.
        alignTabDepth(p);
        break;
    case PEN_FIELD_TAB_DEPTH:
        p.tabDepth = roundI32(v * 1000);
        alignTabDepth(p);
        break;
    case PEN_FIELD_TAB_WIDTH: p.tabWidth = roundI32(v * 1000); break;
    case PEN_FIELD_LASER_ON2:
        laserOnDelay2(p) = truncI32(v * 1000);
        orderDelays(laserOnDelay2(p), laserOffDelay2(p), true, c.unrestrictedDelays);
        break;
    case PEN_FIELD_LASER_OFF2:
        laserOffDelay2(p) = truncI32(v * 1000);
        orderDelays(laserOnDelay2(p), laserOffDelay2(p), false, c.unrestrictedDelays);
        break;
    default: break;
    }
}

// Sets the laser off delay so that the laser is on for the given number of pulse periods. At 10000
// Hz a period is 100 microseconds, so 5 pulses after an on delay of 20 give an off delay of 520.
// Without a frequency it returns false and leaves the pen alone.
bool storeDotLengthPulses(penData &pen, bool second, int pulses) {
    const int32_t freq = second ? frequency2(pen) : pen.frequency;
    if (freq <= 0) return false;
    const int32_t on = second ? laserOnDelay2(pen) : pen.laserOnDelay;
    const int32_t off = truncI32(on + 1e6 / freq * pulses);
    if (second)
        laserOffDelay2(pen) = off;
    else
        pen.laserOffDelay = off;
    return true;
}

// Reads back what storeDotLengthPulses wrote: delays of 20 and 520 at 10000 Hz are 5 pulses and
// 0.5 ms. A frequency of 0 gives 0 pulses, but the time is still valid. Either pointer may be
// null.
void penDotLength(const penData &pen, bool second, int *pulses, double *msec) {
    const int32_t freq = second ? frequency2(pen) : pen.frequency;
    const double d = ((second ? static_cast<double>(laserOffDelay2(pen)) : pen.laserOffDelay) -
                      (second ? laserOnDelay2(pen) : pen.laserOnDelay)) /
                     1000000.0;
    if (pulses) *pulses = static_cast<int>(std::clamp<int64_t>(roundAway(d * freq), INT_MIN, INT_MAX));
    if (msec) *msec = d * 1000;
}

// Cuts the pulse length to 0.1 microseconds below the period, the margin penFieldLimits uses: at
// 20000 Hz that is 49900 ns. Returns true only if the stored length was changed, so the caller can
// tell whether to refresh the field.
bool limitPulseLength(penData &pen) {
    if (pen.frequency <= 0) return false;
    const double limit = (1e6 / pen.frequency - 0.1) * 1000;
    if (static_cast<uint32_t>(pen.pulseLengthNs) <= limit) return false;
    pen.pulseLengthNs = truncI32(limit);
    return true;
}

// Here the frequency gives way, not the pulse. For 20000 Hz the period is 50000 ns; with a
// stand-by pulse of 60000 the period is stretched to 60001 and 16666 Hz is stored. The returned
// value is the one to show, as it can differ from hz.
int32_t storeStandbyFrequency(penData &pen, int32_t hz) {
    pen.standbyFrequency = hz;
    if (hz <= 0) return hz;
    double period = 1e9 / hz;
    if (pen.standbyPulseLength >= period) period = pen.standbyPulseLength + 1.0;
    pen.standbyFrequency = truncI32(1.0 / (period / 1e9));
    return pen.standbyFrequency;
}

void storeFrequencySpin(penData &pen, bool second, int spinValue, bool kHz) {
    // Multiplied as a double, so that 3000000 kHz saturates instead of overflowing an int.
    const int32_t f = kHz ? clampI32(spinValue * 1000.0) : spinValue;
    if (second)
        frequency2(pen) = f;
    else
        pen.frequency = f;
}

// Whole kHz drop the remainder, 20500 Hz to 20, and the result is held within the slider's range,
// so it need not match the stored frequency.
int frequencySpinValue(const penData &pen, bool second, const penScales &s) {
    const int32_t f = second ? frequency2(pen) : pen.frequency;
    const int64_t shown = s.kHz ? f / 1000 : f;
    return static_cast<int>(std::clamp<int64_t>(shown, s.freqMin, s.freqMax));
}

// Makes the tab depth a whole number of Z increments, rounded down but at least one: an increment
// of 300 and a depth of 1000 give 900, and a depth of 100 gives 300. An increment of 0 becomes 1
// first, because it is the divisor.
void alignTabDepth(penData &pen) {
    if (pen.maxZIncrement == 0) pen.maxZIncrement = 1;
    const uint32_t incr = static_cast<uint32_t>(pen.maxZIncrement);
    int64_t n = static_cast<uint32_t>(pen.tabDepth) / incr;
    if (n <= 0) n = 1;
    pen.tabDepth = clampI32(static_cast<double>(n) * incr);
}

// Changes the stored pen, not just its display. Sending each frequency through its spin value and
// back pulls it into range, and in kHz also cuts 20500 Hz to 20000. A tab width of 0 becomes 500,
// shown as 0.5.
void correctShownPen(penData &pen, const penScales &s) {
    storeFrequencySpin(pen, false, frequencySpinValue(pen, false, s), s.kHz);
    storeFrequencySpin(pen, true, frequencySpinValue(pen, true, s), s.kHz);
    if (pen.markSpeed < 1) pen.markSpeed = 1;
    if (pen.jumpSpeed < 1) pen.jumpSpeed = 1;
    alignTabDepth(pen);
    if (pen.tabWidth == 0) pen.tabWidth = 500;
}

// Levels are in tenths, from 0 to 2550, and there are seven of them; another index is ignored.
void storeGreyLevel(penData &pen, int k, int tenths) {
    if (k < 0 || k > 6) return;
    pen.greyCurve[k] = static_cast<uint16_t>(std::clamp(tenths, 0, 2550));
}

void resetGreyMap(penData &pen) {
    // A straight line through the seven levels: 0, 425, 850 and so on up to 2550.
    for (int k = 0; k < 7; ++k) pen.greyCurve[k] = static_cast<uint16_t>(roundAway(k * 42.5 * 10));
}

// Returns the first rule that fails, so the order decides which message the user sees. With
// unrestricted delays a wrong order is only a warning, and it too ends the test before the later
// rules.
penCheckResult checkPenValues(const penData &p, bool unrestrictedDelays, uint32_t cardCaps, const penLaserKind &kind) {
    if (p.flags & PEN_FLAG_PILOT) return PEN_CHECK_OK;
    if (p.laserOffDelay <= p.laserOnDelay) return unrestrictedDelays ? PEN_CHECK_DELAY_ORDER_WARNING : PEN_CHECK_DELAY_ORDER;
    if (p.markDelay <= static_cast<int64_t>(p.laserOffDelay) - p.laserOnDelay && !(cardCaps & 0x08))
        return PEN_CHECK_MARK_DELAY;
    // A pen without a frequency has no period to compare with.
    if (kind.type2 && p.frequency > 0) {
        // Both sides are in nanoseconds. At 20000 Hz the period is 50000, so a pulse of 50000 is
        // refused and 49999 passes.
        const int64_t period = roundAway(1e9 / p.frequency);
        if (static_cast<uint32_t>(p.pulseLengthNs) >= period) return PEN_CHECK_PULSE_LENGTH;
    }
    if (!kind.type16 && (kind.type2 || kind.type1) && p.standbyFrequency > 0 &&
        p.standbyPulseLength >= 1e9 / p.standbyFrequency)
        return PEN_CHECK_STANDBY;
    return PEN_CHECK_OK;
}

const char *penCheckMessage(penCheckResult r) {
    switch (r) {
    case PEN_CHECK_DELAY_ORDER_WARNING:
        return "The laser off delay should be longer than the laser on delay to avoid faults in laser control!";
    case PEN_CHECK_DELAY_ORDER:
        return "The laser off delay must be longer than the laser on delay to avoid faults in laser control!";
    case PEN_CHECK_MARK_DELAY:
        return "The mark delay must be longer than the difference between the laser off delay and the laser on delay!";
    case PEN_CHECK_PULSE_LENGTH:
        return "The \"Laser\" pulse length can't be bigger than the period resulting out of the \"General\" frequency!";
    case PEN_CHECK_STANDBY:
        return "The stand-by pulse width can't be bigger than the period resulting out of the stand-by frequency!";
    default:
        return "";
    }
}

// Scales the delays from the tracking error, given in ms. For 0.2 the base is 200 microseconds,
// which gives on 120, off 240, mark 195, polygon 70 and jump 395. The factors satisfy
// checkPenValues: off exceeds on, and 195 exceeds their difference of 120. Zero, NaN and the -1 of
// a cancelled DlgPenTrackingError change nothing.
void autoGenerateDelays(penData &pen, double t) {
    if (!(t > 0)) return;
    const double v = t * 1000;
    pen.laserOnDelay = roundI32(0.6 * v);
    pen.laserOffDelay = roundI32(1.2 * v);
    pen.markDelay = roundI32(0.975 * v);
    pen.polygonDelay = roundI32(0.35 * v);
    pen.jumpDelay = roundI32(1.975 * v);
    pen.trackingError = roundI32(v);
}

void setBitmapDefaults(penData &pen, int32_t width, int32_t height) {
    pen.power = 100000;
    pen.frequency = 5000;
    pen.laserOnDelay = 0;
    // One unit above the on delay is the smallest gap the delay order allows; the mark delay of 5
    // then exceeds that gap.
    pen.laserOffDelay = 1;
    laserOnDelay2(pen) = 0;
    laserOffDelay2(pen) = 1;
    pen.markDelay = 5;
    pen.polygonDelay = 0;
    // The longer side sets the jump speed: 65535 gives 2500000, and twice that length gives half
    // the speed. Without a positive size the old speed stays, which also avoids a division by
    // zero.
    const int32_t f = std::max(width, height);
    if (f > 0) pen.jumpSpeed = roundI32(2500000.0 / f * 65535);
}

// The positions in r are fixed. Pen values that are not above 0 count as not evaluated and leave
// the pen as it is. Entries 4, 5 and 10 have no pen field, so they come back as text for the user;
// the text is empty if none of them is set.
wxString applyWizardResults(penData &pen, const double r[11]) {
    if (r[0] > 0) pen.frequency = roundI32(r[0]);
    if (r[1] > 0) pen.power = roundI32(r[1] * 1000);
    if (r[2] > 0) pen.markSpeed = roundI32(r[2] * 1000);
    if (r[3] > 0) pen.pulseLengthNs = roundI32(r[3] * 1000);
    wxString text;
    const double repeat = r[4], z = r[5], hatch = r[10];
    // A Z position may be 0 or negative, so -100000 marks it as not set; for the repeat count a
    // negative number does.
    if (z > -100000 || repeat >= 0 || hatch > 0) {
        text = translate("Following parameters evaluated by the wizard are no pen parameters and therefore have to "
                         "be set in the related elements geometry settings manually") +
               ":\r\n\r\n";
        if (z > -100000) text += translate("Z-Position") + ": " + wxString::FromCDouble(z) + " mm\r\n";
        if (repeat >= 0) text += translate("Repeat marking") + ": " + wxString::Format("%d", int(repeat)) + "x\r\n";
        if (hatch >= 0) text += translate("Hatch distance") + ": " + wxString::FromCDouble(hatch) + "mm\r\n";
    }
    if (r[6] > 0) pen.jumpDelay = roundI32(r[6] * 1000);
    if (r[7] > 0) pen.markDelay = roundI32(r[7] * 1000);
    if (r[8] > 0) pen.laserOnDelay = roundI32(r[8] * 1000);
    if (r[9] > 0) pen.laserOffDelay = roundI32(r[9] * 1000);
    return text;
}

// Without a card (state 0) three laser kinds are set together, so the rows of each can be edited.
// An active card sets the one kind that matches its type, or none for an unknown type. Other
// states set none.
penLaserKind laserKindOf(int32_t cardState, uint8_t laserType) {
    penLaserKind k;
    if (cardState == 0) {
        k.type1 = k.type2 = k.type3 = true;
    } else if (cardState == 1) {
        switch (laserType) {
        case 128: k.tool = true; break;
        case 1: k.type1 = true; break;
        case 2: k.type2 = true; break;
        case 3: k.type3 = true; break;
        case 4: k.type4 = true; break;
        case 8: k.type8 = true; break;
        case 16: k.type16 = true; break;
        case 32: k.type32 = true; break;
        case 64: k.type64 = true; break;
        default: break;
        }
    }
    return k;
}

penLaserKind laserKindOfHead(const projectData *project, int head) {
    if (!project || head < 0 || head >= SKRV_HEAD_COUNT) return penLaserKind();
    return laserKindOf(project->cardState[head], project->cardInfo[head][RUVO_SCANNER_INFO_DEVICE_KIND]);
}

namespace {

// Null for a missing project or an unknown head; the list of a valid head may be null too, so
// callers test the result.
penList *listOf(projectData *project, int head) {
    if (!project || head < 0 || head >= SKRV_HEAD_COUNT) return nullptr;
    return project->penLists[head];
}

// Clears the bit before taking the source's, so that a cleared bit is copied as well as a set one.
void copyBit(penData &to, const penData &from, uint32_t bit) { to.flags = (to.flags & ~bit) | (from.flags & bit); }

// Copies the stored words without conversion or repair. Field and copy kinds share one range of
// numbers, so a single switch serves both; an unknown kind does nothing.
void copyKind(penData &to, const penData &f, int kind) {
    switch (kind) {
    case PEN_FIELD_POWER: to.power = f.power; break;
    case PEN_FIELD_POWER2: power2(to) = power2(f); break;
    case PEN_FIELD_MARK_SPEED: to.markSpeed = f.markSpeed; break;
    case PEN_FIELD_JUMP_SPEED: to.jumpSpeed = f.jumpSpeed; break;
    case PEN_FIELD_JUMP_DELAY: to.jumpDelay = f.jumpDelay; break;
    case PEN_FIELD_MARK_DELAY: to.markDelay = f.markDelay; break;
    case PEN_FIELD_POLYGON_DELAY: to.polygonDelay = f.polygonDelay; break;
    case PEN_FIELD_WOBBLE_FREQ: to.wobbleFreq = f.wobbleFreq; break;
    case PEN_FIELD_WOBBLE_FREQ_FUZZ: to.wobbleFreqFuzz = f.wobbleFreqFuzz; break;
    case PEN_FIELD_WOBBLE_AMP: to.wobbleAmp = f.wobbleAmp; break;
    case PEN_FIELD_WOBBLE_AMP_FUZZ: to.wobbleAmpFuzz = f.wobbleAmpFuzz; break;
    case PEN_FIELD_WOBBLE_UPDATE: to.wobbleUpdateFreq = f.wobbleUpdateFreq; break;
    case PEN_FIELD_SKY_ANGLE: to.skyActivationThreshold = f.skyActivationThreshold; break;
    case PEN_FIELD_FADE_IN: to.fadeInDistance = f.fadeInDistance; break;
    case PEN_FIELD_FADE_OUT: to.fadeOutDistance = f.fadeOutDistance; break;
    case PEN_FIELD_TRACKING_ERROR: to.trackingError = f.trackingError; break;
    case PEN_FIELD_JUMP_FACTOR: to.jumpSpeedFactor = f.jumpSpeedFactor; break;
    case PEN_FIELD_LASER_ON:
    // Pierce and laser on are the same stored word, so copying one copies the other.
    case PEN_FIELD_PIERCE: to.laserOnDelay = f.laserOnDelay; break;
    case PEN_FIELD_LASER_OFF: to.laserOffDelay = f.laserOffDelay; break;
    case PEN_FIELD_SPOT: to.spotSize = f.spotSize; break;
    case PEN_FIELD_PULSE: to.pulseLengthNs = f.pulseLengthNs; break;
    case PEN_FIELD_FIRST_PULSE: to.firstPulseKiller = f.firstPulseKiller; break;
    case PEN_FIELD_STANDBY_PULSE: to.standbyPulseLength = f.standbyPulseLength; break;
    case PEN_FIELD_SIMMER: to.simmerCurrent = f.simmerCurrent; break;
    case PEN_FIELD_RAMP:
    // The time has an effect only together with its flag, so both kinds copy the pair.
    case PEN_COPY_RAMPING:
        to.powerRampTime = f.powerRampTime;
        copyBit(to, f, PEN_FLAG_POWER_RAMPING);
        break;
    case PEN_FIELD_MAX_Z_SPEED: to.maxZSpeed = f.maxZSpeed; break;
    case PEN_FIELD_MAX_Z_INCREMENT: to.maxZIncrement = f.maxZIncrement; break;
    case PEN_FIELD_TAB_DEPTH: to.tabDepth = f.tabDepth; break;
    case PEN_FIELD_TAB_WIDTH: to.tabWidth = f.tabWidth; break;
    case PEN_FIELD_LASER_ON2: laserOnDelay2(to) = laserOnDelay2(f); break;
    case PEN_FIELD_LASER_OFF2: laserOffDelay2(to) = laserOffDelay2(f); break;
    case PEN_COPY_DRAW_OFF: copyBit(to, f, PEN_FLAG_DRAW_OFF); break;
    case PEN_COPY_OFF_COLOUR: to.offColour = f.offColour; break;
    case PEN_COPY_VARIABLE_POLYGON: copyBit(to, f, PEN_FLAG_VARIABLE_POLYGON); break;
    case PEN_COPY_GREY_MAP: std::copy(f.greyCurve, f.greyCurve + 7, to.greyCurve); break;
    case PEN_COPY_STANDBY_FREQUENCY: to.standbyFrequency = f.standbyFrequency; break;
    case PEN_COPY_WAVEFORM: to.waveform = f.waveform; break;
    case PEN_COPY_WOBBLE_MODE: to.wobbleMode = f.wobbleMode; break;
    default: break;
    }
}

}  // namespace

// Copies one field from the pen in the given row to the other pens of the same head. Empty slots
// are skipped as targets, but the source row itself must hold a pen.
void copyToAllPens(projectData *project, int head, int row, int kind) {
    penList *list = listOf(project, head);
    if (!list || row < 0 || row >= static_cast<int>(list->size())) return;
    const penData &from = *(*list)[row];
    for (penData *to : *list)
        if (to && to != &from) copyKind(*to, from, kind);
}

void copySensorToAllPens(projectData *project, int head, int row, int index) {
    penList *list = listOf(project, head);
    if (!list || row < 0 || row >= static_cast<int>(list->size()) || index < 0 || index >= PEN_PROCESS_VALUES) return;
    const int32_t value = (*list)[row]->processControllerTable[index];
    for (penData *to : *list)
        if (to) to->processControllerTable[index] = value;
}

// Overwrites the whole record, flags included, in the same row of the other heads. Heads without a
// list or with too few rows are skipped.
void copyPenToAllHeads(projectData *project, int head, int row) {
    penList *list = listOf(project, head);
    if (!list || row < 0 || row >= static_cast<int>(list->size())) return;
    const penData *from = (*list)[row];
    for (int h = 0; h < SKRV_HEAD_COUNT; ++h) {
        penList *other = listOf(project, h);
        if (h == head || !other || row >= static_cast<int>(other->size())) continue;
        *(*other)[row] = *from;
    }
}

// Makes the flag exclusive: it is set in one row and cleared in the others, on each head that has
// a list. A row of -1 matches none and so clears the flag everywhere.
void setPenRowFlag(projectData *project, int row, uint32_t flag) {
    for (int h = 0; h < SKRV_HEAD_COUNT; ++h) {
        penList *list = listOf(project, h);
        if (!list) continue;
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i]) (*list)[i]->flags = (static_cast<int>(i) == row) ? ((*list)[i]->flags | flag)
                                                                            : ((*list)[i]->flags & ~flag);
    }
}

void setCompensation(projectData *project, int row, int side) {
    for (int h = 0; h < SKRV_HEAD_COUNT; ++h) {
        penList *list = listOf(project, h);
        if (!list || row < 0 || row >= static_cast<int>(list->size())) continue;
        penData &p = *(*list)[row];
        // Both flags go first, so that at most one is set afterwards. Side 0 is outside and 2
        // inside; with 1 neither flag is set, which compensationOf reads back as centred.
        p.flags &= ~(PEN_FLAG_OUTSIDE | PEN_FLAG_INSIDE);
        if (side == 0) p.flags |= PEN_FLAG_OUTSIDE;
        if (side == 2) p.flags |= PEN_FLAG_INSIDE;
    }
}

int compensationOf(const penData &pen) {
    if (pen.flags & PEN_FLAG_OUTSIDE) return 0;
    if (pen.flags & PEN_FLAG_INSIDE) return 2;
    return 1;
}

// Finds a sensor by its running number over the used slots of the process controllers. With two
// used slots in the first and three in the next, number 3 is the second used slot of the next one.
// The numbers therefore shift when an earlier slot is filled or emptied. out may be null to ask
// only whether the sensor exists.
bool findSensorEntry(const projectData *project, int number, sensorEntry *out) {
    if (!project || number < 0) return false;
    int count = 0;
    for (int c = 0; c < 4; ++c) {
        const processDeviceInfo &info = project->deviceRuntime.processControllers[c];
        if (info.kind != DEVICE_PLUGIN_PROCESS) continue;
        for (int i = 0; i < 20; ++i) {
            int32_t words[4];
            // The section holds four arrays of 20 words, 80 bytes each, so word w of slot i lies
            // at 80 * w + 4 * i. memcpy avoids reading an int32_t from an unaligned address.
            for (int w = 0; w < 4; ++w) std::memcpy(&words[w], info.section + 80 * w + 4 * i, 4);
            if (words[0] == 0) continue;
            // Counts each used slot, whether or not it is the one wanted.
            if (count++ != number) continue;
            if (out) {
                out->controller = c;
                // Slots are grouped in fours: slot 13 is entry 1 of group 3.
                out->group = i / 4;
                out->entry = i % 4;
                out->type = words[0];
                out->minimum = words[1];
                out->maximum = words[2];
                out->defaultValue = words[3];
                // Names follow the four arrays at 4 * 80 = 320, and units follow the 20 names at
                // 320 + 20 * 40 = 1120.
                const char *name = reinterpret_cast<const char *>(info.section + 320 + 40 * i);
                const char *unit = reinterpret_cast<const char *>(info.section + 1120 + 20 * i);
                // A name may fill all 40 bytes without a terminating zero, so its length is
                // bounded here; the unit is treated alike with 20.
                out->name = wxString::FromAscii(name, strnlen(name, 40));
                out->unit = wxString::FromAscii(unit, strnlen(unit, 20));
            }
            return true;
        }
    }
    return false;
}
