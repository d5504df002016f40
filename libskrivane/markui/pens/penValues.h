// The arithmetic of the pen settings dialog: slider scales, the units in
// which each field shows and stores its pen value, the corrections that keep
// related values consistent, the plausibility checks, the whole-pen
// commands and the enabling rules. Nothing here touches a window, so every
// rule can be checked without a display; the dialog only moves numbers
// between these functions and its controls.
#pragma once

#include <wx/string.h>

#include <cstdint>

struct penData;
struct projectData;
struct projectSettings;

// Bits of projectSettings::settingsFlags the pen dialog reads.
constexpr uint32_t PEN_SETTINGS_KHZ = 0x1;
constexpr uint32_t PEN_SETTINGS_LOG_FREQUENCY = 0x2;
constexpr uint32_t PEN_SETTINGS_LOG_MARK_SPEED = 0x4;
constexpr uint32_t PEN_SETTINGS_LOG_JUMP_SPEED = 0x8;
constexpr uint32_t PEN_SETTINGS_UNRESTRICTED_DELAYS = 0x4000;

// Pen flag bits beyond the default and pilot marks.
constexpr uint32_t PEN_FLAG_DRAW_OFF = 0x2;
constexpr uint32_t PEN_FLAG_COLOURED_BITMAP = 0x8;
constexpr uint32_t PEN_FLAG_SKY_WRITING = 0x10;
constexpr uint32_t PEN_FLAG_OUTSIDE = 0x20;
constexpr uint32_t PEN_FLAG_INSIDE = 0x40;
constexpr uint32_t PEN_FLAG_VARIABLE_POLYGON = 0x80;
constexpr uint32_t PEN_FLAG_GREY_MAPPING = 0x100;
constexpr uint32_t PEN_FLAG_POWER_RAMPING = 0x200;
constexpr uint32_t PEN_FLAG_OVERSPEED = 0x400;

// Half away from zero, to a whole number.
int64_t roundAway(double x);

// One slider: its range and, when logarithmic, the constants that spread
// the values by equal ratios over the positions.
struct penSliderScale {
    int lo = 0, hi = 1;
    bool logarithmic = false;
    double logMin = 0, step = 1;
    bool singlePrecision = false;  // the frequency scale in Hz
    int position(double value) const;
    double value(int position) const;
};

// The ranges of one head (frequencies in kHz when the project shows kHz).
struct penScales {
    bool kHz = false;
    uint32_t freqMin = 0, freqMax = 1;
    uint32_t jumpMin = 1, jumpMax = 2;
    uint32_t markMax = 1;
    double markMin = 0.001;
    penSliderScale frequency, markSpeed, jumpSpeed;
};
// A stored minimum of 0, or one not below its maximum, gives a linear scale
// over minimum .. minimum + 1 (a logarithm of 0 has no value).
penScales computePenScales(const projectSettings &settings, int head);

// The controls of the dialog that show a single value of the pen.
enum penField {
    PEN_FIELD_POWER,
    PEN_FIELD_POWER2,
    PEN_FIELD_MARK_SPEED,
    PEN_FIELD_JUMP_SPEED,
    PEN_FIELD_JUMP_DELAY,
    PEN_FIELD_MARK_DELAY,
    PEN_FIELD_POLYGON_DELAY,
    PEN_FIELD_WOBBLE_FREQ,
    PEN_FIELD_WOBBLE_FREQ_FUZZ,
    PEN_FIELD_WOBBLE_AMP,
    PEN_FIELD_WOBBLE_AMP_FUZZ,
    PEN_FIELD_WOBBLE_UPDATE,
    PEN_FIELD_SKY_ANGLE,
    PEN_FIELD_FADE_IN,
    PEN_FIELD_FADE_OUT,
    PEN_FIELD_TRACKING_ERROR,
    PEN_FIELD_JUMP_FACTOR,
    PEN_FIELD_LASER_ON,
    PEN_FIELD_LASER_OFF,
    PEN_FIELD_PIERCE,
    PEN_FIELD_SPOT,
    PEN_FIELD_PULSE,
    PEN_FIELD_FIRST_PULSE,
    PEN_FIELD_STANDBY_PULSE,
    PEN_FIELD_SIMMER,
    PEN_FIELD_RAMP,
    PEN_FIELD_MAX_Z_SPEED,
    PEN_FIELD_MAX_Z_INCREMENT,
    PEN_FIELD_TAB_DEPTH,
    PEN_FIELD_TAB_WIDTH,
    PEN_FIELD_LASER_ON2,
    PEN_FIELD_LASER_OFF2,
    PEN_FIELD_COUNT
};

// What the handlers need besides the pen.
struct penFieldContext {
    penScales scales;
    bool unrestrictedDelays = false;  // PEN_SETTINGS_UNRESTRICTED_DELAYS
    bool laserType2 = false;          // the pulse length must fit the period
};

struct penLimits {
    double lo, hi;
};
// The limits a field is read with for the shown pen.
penLimits penFieldLimits(int field, const penData &pen, const penFieldContext &context);
// The value the field shows for the pen, in the field's unit.
double penFieldShown(int field, const penData &pen);
// Stores a value already limited to penFieldLimits and applies the row's
// corrections (delay order, mark delay, wobble tolerance). The caller shows
// the touched fields again with penFieldShown.
void storePenField(int field, double value, penData &pen, const penFieldContext &context);
// The dot-length spin of the first (second = false) or second laser: the
// off delay follows the pulses at the pen's frequency. false without a
// frequency (nothing changes).
bool storeDotLengthPulses(penData &pen, bool second, int pulses);
// The dot length in pulses and milliseconds.
void penDotLength(const penData &pen, bool second, int *pulses, double *msec);
// Keeps the pulse length of a laser-type-2 head below the period; true
// when it was cut. Without a frequency nothing is cut.
bool limitPulseLength(penData &pen);
// The stand-by frequency spin; a pulse at least as long as the period
// lowers the frequency until it fits. Returns the stored frequency.
int32_t storeStandbyFrequency(penData &pen, int32_t hz);
// A frequency spin value into Frequency or frequency2.
void storeFrequencySpin(penData &pen, bool second, int spinValue, bool kHz);
// The spin value a pen's frequency shows (limited to the head's range).
int frequencySpinValue(const penData &pen, bool second, const penScales &scales);
// The way in mm covered at jump speed during the laser-off delay.
double maxFadeOutDistance(const penData &pen);
// TabDepth a whole multiple of MaxZIncr (0 becomes 1).
void alignTabDepth(penData &pen);
// The corrections that showing a pen writes back: frequencies into range,
// speeds at least 1, tab width and depth, jump-speed factor.
void correctShownPen(penData &pen, const penScales &scales);
// The grey map: a slider position (tenths) and the seven reset levels.
void storeGreyLevel(penData &pen, int k, int tenths);
void resetGreyMap(penData &pen);

// Plausibility checks of the current pen. The caps are the head card's.
enum penCheckResult {
    PEN_CHECK_OK,
    PEN_CHECK_DELAY_ORDER_WARNING,  // passes, with a warning
    PEN_CHECK_DELAY_ORDER,
    PEN_CHECK_MARK_DELAY,
    PEN_CHECK_PULSE_LENGTH,
    PEN_CHECK_STANDBY
};
struct penLaserKind;
penCheckResult checkPenValues(const penData &pen, bool unrestrictedDelays, uint32_t cardCaps,
                              const penLaserKind &kind);
// The untranslated message of a failed check; empty for PEN_CHECK_OK.
const char *penCheckMessage(penCheckResult result);

// "Auto-generate delays" with a tracking error in ms; nothing for T <= 0.
void autoGenerateDelays(penData &pen, double trackingErrorMs);
// "Set defaults for bitmap marking"; the jump speed needs a field size
// above 0 and is kept otherwise.
void setBitmapDefaults(penData &pen, int32_t fieldWidthUm, int32_t fieldHeightUm);
// The wizard's eleven results (DlgPenParamWizard::getResults order) into
// the pen. Returns the untranslated parts of the "Information" message for
// the non-pen values, empty when there are none.
wxString applyWizardResults(penData &pen, const double results[11]);

// The laser type of a head: which of the pen's laser parameters it uses.
struct penLaserKind {
    bool tool = false;
    bool type1 = false, type2 = false, type3 = false, type4 = false, type8 = false, type16 = false, type32 = false,
         type64 = false;
};
// Without a card (state 0) the parameters of types 1, 2 and 3 are offered.
penLaserKind laserKindOf(int32_t cardState, uint8_t laserType);
penLaserKind laserKindOfHead(const projectData *project, int head);

// Rows whose "To all pens" copies something other than a single field.
enum penCopyKind {
    PEN_COPY_DRAW_OFF = PEN_FIELD_COUNT,
    PEN_COPY_OFF_COLOUR,
    PEN_COPY_VARIABLE_POLYGON,
    PEN_COPY_GREY_MAP,
    PEN_COPY_RAMPING,
    PEN_COPY_STANDBY_FREQUENCY,
    PEN_COPY_WAVEFORM,
    PEN_COPY_WOBBLE_MODE,
    PEN_COPY_KINDS
};
// "To all pens": the value of a field (penField) or row (penCopyKind) of
// pen row of head to every other pen of that head; other heads untouched.
void copyToAllPens(projectData *project, int head, int row, int kind);
// The same for a "Sensors" parameter's table entry.
void copySensorToAllPens(projectData *project, int head, int row, int tableIndex);
// "To all heads": whole-record copies of pen row of head into the same row
// of every other head.
void copyPenToAllHeads(projectData *project, int head, int row);
// The default or pilot mark on row in every head, cleared on every other row.
void setPenRowFlag(projectData *project, int row, uint32_t flag);
// Compensation side of row in every head: 0 outside, 1 centred, 2 inside.
void setCompensation(projectData *project, int row, int side);
int compensationOf(const penData &pen);

// The "Sensors" page: the entries the process controllers declare.
struct sensorEntry {
    int controller, group, entry;
    int type;  // 1 integer, 2 decimal, 4 spacer
    int32_t minimum, maximum, defaultValue;
    wxString name, unit;
    int tableIndex() const { return controller * 20 + group * 4 + entry; }
};
// Parameter number n (counting every entry of a non-zero type) into its
// entry; false when there are fewer.
bool findSensorEntry(const projectData *project, int number, sensorEntry *out);
