// The arithmetic of the pen parameter wizard: the parameter kinds with their
// limits and default ranges, the ranges "Refine" and "Go back" compute, and
// the geometry, colour and label of each cell of the test matrix. No windows,
// so that every rule can be checked without a display.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <vector>

struct penData;
struct projectData;

// The kinds' numbers are stored in the machine settings and never change.
enum wizardParamKind {
    WIZARD_PARAM_FREQUENCY = 0,
    WIZARD_PARAM_POWER = 1,
    WIZARD_PARAM_SPEED = 2,
    WIZARD_PARAM_PULSE_LENGTH = 3,
    WIZARD_PARAM_REPEAT = 4,
    WIZARD_PARAM_Z_OFFSET = 5,
    WIZARD_PARAM_JUMP_DELAY = 6,
    WIZARD_PARAM_MARK_DELAY = 7,
    WIZARD_PARAM_LASER_ON_DELAY = 8,
    WIZARD_PARAM_LASER_OFF_DELAY = 9,
    WIZARD_PARAM_HATCH_DISTANCE = 10,
    WIZARD_PARAM_KINDS = 11
};

// The untranslated entry of the axis choice and the unit label of a kind.
const char *wizardKindEntry(int kind);
// The unit label as shown ("x" and "mm" of the repeat count and the hatch
// distance untranslated, the others translated).
wxString wizardKindUnit(int kind);

// A kind's limits and the range it starts with when it is selected.
struct wizardRange {
    double lo, hi;
    double first, last;
};
// head: the pen's list; pen: the wizard's pen copy; project for the head
// limits and the default pen's spot size.
wizardRange wizardRangeOf(int kind, const projectData *project, int head, const penData &pen);

// The kinds offered for the caller's flags, in choice order. The pulse
// length needs a pen frequency above 0 (its limits divide by it).
std::vector<int> offeredWizardKinds(bool frequency, bool power, bool speed, bool pulseLength, bool delays,
                                    bool threeD, const penData &pen);

// Rounded half away from zero to decimals places.
double roundHalfAway(double value, int decimals);

// "Refine this result": four old steps around the value of index.
void refineWizardRange(int kind, const wizardRange &limits, double start, double step, int index, double *first,
                       double *last);
// "Go back from this result": the current range widened by two steps at
// each end.
void goBackWizardRange(int kind, const wizardRange &limits, double start, double step, double currentLast,
                       double *first, double *last);

// The first value after a range check, when first > last: last - e (a
// changed first value) or first + e (a changed last value), e = 0.0001 for
// a hatch distance on axis 2, 0.1 otherwise.
double wizardRangeGap(int axis, int kind);

// One cell's figure: its bounding square in integer micrometres (top-left
// corner left/top edges with y up) and the circle's radius.
struct wizardCellGeometry {
    int32_t left, top, right, bottom;
    int32_t radius;
    int32_t centreX, centreY;
};
// area: left, top (y up), width, height in micrometres.
wizardCellGeometry wizardCell(const int32_t area[4], unsigned rows, unsigned cols, unsigned row, unsigned col);
// The pen colour of a cell: red falling along the rows, blue rising along
// the columns.
uint32_t wizardCellColour(unsigned rows, unsigned cols, unsigned row, unsigned col);
// The label part of a value ("999 Hz", "2.5 %", "5x", "0.05mm").
wxString wizardLabelPart(int kind, double value);
