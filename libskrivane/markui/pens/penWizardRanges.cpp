// The pen parameter wizard's arithmetic (see penWizardRanges.h).
#include "markui/pens/penWizardRanges.h"

#include <algorithm>
#include <cmath>

#include "model/penData.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"

namespace {

// The functions below index this table directly with the WIZARD_PARAM_ value, so the rows must
// stay in the order of those constants. A row left out would leave null pointers at the end.
const struct {
    const char *entry;
    const char *unit;
} kinds[WIZARD_PARAM_KINDS] = {{"Frequency Range", "Hz"},          {"Power Range", "%"},
                               {"Speed Range", "mm/sec"},          {"Pulse Length Range", "usec"},
                               {"Repeat Mark Range", "x"},         {"Z-Offset Range", "mm"},
                               {"Jump Delay Range", "msec"},       {"Mark Delay Range", "msec"},
                               {"Laser On Delay Range", "msec"},   {"Laser Off Delay Range", "msec"},
                               {"Hatch distance range", "mm"}};

// A head outside 0 to SKRV_HEAD_COUNT - 1 counts as head 0, which keeps the per-head settings
// arrays from being read out of bounds.
int headIndex(int head) { return head < 0 || head >= SKRV_HEAD_COUNT ? 0 : head; }

}  // namespace

const char *wizardKindEntry(int kind) { return kind >= 0 && kind < WIZARD_PARAM_KINDS ? kinds[kind].entry : ""; }

wxString wizardKindUnit(int kind) {
    if (kind < 0 || kind >= WIZARD_PARAM_KINDS) return wxString();
    // These two units are returned as they stand in the table; the others go through translate.
    if (kind == WIZARD_PARAM_REPEAT || kind == WIZARD_PARAM_HATCH_DISTANCE) return kinds[kind].unit;
    return translate(kinds[kind].unit);
}

// The first pair of each result is the limits that entered values are held to; the second pair
// differs from it only for the z offset, the delays and the hatch distance.
wizardRange wizardRangeOf(int kind, const projectData *project, int head, const penData &pen) {
    const int h = headIndex(head);
    switch (kind) {
        case WIZARD_PARAM_FREQUENCY: {
            const double lo = project ? project->settings.penFrequencyMin[h] : 0.0;
            const double hi = project ? project->settings.penFrequencyMax[h] : 0.0;
            return {lo, hi, lo, hi};
        }
        case WIZARD_PARAM_POWER:
            return {0, 100, 0, 100};
        case WIZARD_PARAM_SPEED: {
            const double lo = project ? project->settings.markSpeedMin[h] : 0.0;
            const double hi = project ? project->settings.markSpeedMax[h] : 0.0;
            return {lo, hi, lo, hi};
        }
        case WIZARD_PARAM_PULSE_LENGTH: {
            // 1 % and 99 % of the pulse period; without a frequency there is
            // no period (the kind is then not offered).
            double lo = 0.001, hi = 0.002;
            if (pen.frequency > 0) {
                // At 20000 Hz the period is 50 usec, which gives limits of 0.5 and 49.5.
                lo = 1e6 / pen.frequency * 0.01;
                hi = 1e6 / pen.frequency * 0.99;
            }
            if (lo <= 0) lo = 0.001;
            if (hi <= 0.001) hi = 0.002;
            return {lo, hi, lo, hi};
        }
        case WIZARD_PARAM_REPEAT:
            return {0, 10, 0, 10};
        case WIZARD_PARAM_Z_OFFSET:
            return {-10, 10, -5, 5};
        case WIZARD_PARAM_JUMP_DELAY:
        case WIZARD_PARAM_MARK_DELAY:
        case WIZARD_PARAM_LASER_ON_DELAY:
        case WIZARD_PARAM_LASER_OFF_DELAY:
            return {0, 100000, 0.1, 500};
        case WIZARD_PARAM_HATCH_DISTANCE: {
            double spot = 0;
            if (project && project->penLists[0]) {
                // The spot size comes from the default pen in the first head's list, not from the
                // pen passed in. A spotSize of 500 is 0.05 mm and gives a second pair of 0.025 and
                // 0.1. If the index is outside the list or the entry is null, spot stays 0 and so
                // does that pair.
                const int index = getDefaultPenIndex(project);
                const penList &list = *project->penLists[0];
                if (index >= 0 && size_t(index) < list.size() && list[size_t(index)])
                    spot = list[size_t(index)]->spotSize / 10000.0;
            }
            return {0.0001, 10, 0.5 * spot, 2 * spot};
        }
        default:
            return {0, 0, 0, 0};
    }
}

std::vector<int> offeredWizardKinds(bool frequency, bool power, bool speed, bool pulseLength, bool delays,
                                    bool threeD, const penData &pen) {
    std::vector<int> out;
    if (frequency) out.push_back(WIZARD_PARAM_FREQUENCY);
    if (power) out.push_back(WIZARD_PARAM_POWER);
    if (speed) out.push_back(WIZARD_PARAM_SPEED);
    // Without a frequency wizardRangeOf has no period to derive pulse limits from, so the kind is
    // left out even when asked for.
    if (pulseLength && pen.frequency > 0) out.push_back(WIZARD_PARAM_PULSE_LENGTH);
    out.push_back(WIZARD_PARAM_REPEAT);
    out.push_back(WIZARD_PARAM_HATCH_DISTANCE);
    if (threeD) out.push_back(WIZARD_PARAM_Z_OFFSET);
    if (delays)
        for (int k : {WIZARD_PARAM_JUMP_DELAY, WIZARD_PARAM_MARK_DELAY, WIZARD_PARAM_LASER_ON_DELAY,
                      WIZARD_PARAM_LASER_OFF_DELAY})
            out.push_back(k);
    return out;
}

double roundHalfAway(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    // The half takes the sign of the value because trunc cuts towards zero: 2.5 becomes 3 and -2.5
    // becomes -3.
    const double v = value * scale + (value >= 0 ? 0.5 : -0.5);
    return std::trunc(v) / scale;
}

// Narrows an axis to two steps either side of the chosen row or column. With start 10, step 5 and
// index 3 the centre is 25 and the new range 15 to 35, before it is cut to the limits.
void refineWizardRange(int kind, const wizardRange &limits, double start, double step, int index, double *first,
                       double *last) {
    const double v = start + index * step;
    double f = v - 2 * step, l = v + 2 * step;
    if (kind == WIZARD_PARAM_REPEAT) {
        // Repeats are whole numbers, so the ends are rounded first and then held to the fixed 0 to
        // 10.
        f = std::max(0.0, roundHalfAway(f, 0));
        l = std::min(10.0, roundHalfAway(l, 0));
    } else {
        f = std::max(f, limits.lo);
        l = std::min(l, limits.hi);
    }
    *first = f;
    *last = l;
}

void goBackWizardRange(int kind, const wizardRange &limits, double start, double step, double currentLast,
                       double *first, double *last) {
    double f = start - 2 * step;
    // The current end is brought inside the limits before the two steps are added, so an entry
    // below the lower limit widens from that limit. With start 20, step 5 and end 40 the range
    // becomes 10 to 50.
    double l = std::min(std::max(currentLast, limits.lo), limits.hi) + 2 * step;
    if (kind == WIZARD_PARAM_REPEAT) {
        f = std::max(0.0, roundHalfAway(f, 0));
        l = std::min(10.0, roundHalfAway(l, 0));
    } else {
        f = std::max(f, limits.lo);
        l = std::min(l, limits.hi);
    }
    *first = f;
    *last = l;
}

double wizardRangeGap(int axis, int kind) { return axis == 1 && kind == WIZARD_PARAM_HATCH_DISTANCE ? 0.0001 : 0.1; }

// The radius follows the shorter cell side, so shapes stay square and any spare room falls to the
// right or below. For a cell of 20000 by 20000 the margin is 1400 and the radius 8600; two margins
// and two radii fill the side exactly.
wizardCellGeometry wizardCell(const int32_t area[4], unsigned rows, unsigned cols, unsigned row, unsigned col) {
    const unsigned cw = unsigned(area[2]) / (cols ? cols : 1), ch = unsigned(area[3]) / (rows ? rows : 1);
    // Seven and forty-three hundredths, computed so that whole results stay
    // whole before they are truncated.
    const double mx = 7.0 * cw / 100.0, my = 7.0 * ch / 100.0, r = 43.0 * std::min(cw, ch) / 100.0;
    // The conversion to double comes before the arithmetic because a negative area origin mixed
    // with the unsigned cell size would wrap. Y falls as the row number rises, so row 0 is at the
    // top.
    const double x0 = double(area[0]) + double(col) * cw, y0 = double(area[1]) - double(row) * ch;
    wizardCellGeometry g;
    g.left = int32_t(x0 + mx);
    g.top = int32_t(y0 - my);
    g.right = int32_t(x0 + 2 * r + mx);
    g.bottom = int32_t(y0 - 2 * r - my);
    g.radius = int32_t(r);
    g.centreX = int32_t(x0 + r + mx);
    g.centreY = int32_t(y0 - r - my);
    return g;
}

// Red falls with the row and blue rises with the column. In a 5 by 5 matrix both steps are 51, so
// red runs from 255 to 51 and blue from 5 to 209.
uint32_t wizardCellColour(unsigned rows, unsigned cols, unsigned row, unsigned col) {
    const unsigned red = 255 - (255 / (rows ? rows : 1)) * row;
    const unsigned blue = (255 / (cols ? cols : 1)) * col + 5;
    return (red << 16) | blue;
}

wxString wizardLabelPart(int kind, double value) {
    switch (kind) {
        case WIZARD_PARAM_FREQUENCY:
            return wxString::Format("%d ", int(value)) + translate("Hz");
        case WIZARD_PARAM_REPEAT:
            // Rounded in the same way as the loop count generateMatrix sets, so the label shows
            // the number of repeats marked.
            return wxString::Format("%dx", int(roundHalfAway(value, 0)));
        case WIZARD_PARAM_HATCH_DISTANCE:
            return wxString::Format("%gmm", roundHalfAway(value, 2));
        default:
            return wxString::Format("%g ", roundHalfAway(value, 2)) + wizardKindUnit(kind);
    }
}
