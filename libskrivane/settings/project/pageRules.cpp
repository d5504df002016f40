/*
 * Keeps settings that depend on each other consistent: an exclusive run role given to one head is
 * taken from the others, a new axis direction drops unfitting key control, and an edited frequency
 * limit gives way to its counterpart. The functions change the caller's values in place or return
 * a corrected one, and keep no state between calls.
 */
#include "settings/project/pageRules.h"

#include "settings/project/controlStates.h"
#include "settings/project/headValues.h"

void setHeadRunRole(uint32_t runFlags[SKRV_HEAD_COUNT], int head, uint32_t role) {
    if (head < 0 || head >= SKRV_HEAD_COUNT) return;
    runFlags[head] = (runFlags[head] & ~HEAD_RUN_ROLES) | role;
    if (role == HEAD_RUN_AUTOMATIC) return;
    // Only the role bits of the other heads change: if head 0 holds 0xC (hatch and trigger) and
    // head 1 takes hatch, head 0 becomes 0x9.
    for (int h = 0; h < SKRV_HEAD_COUNT; ++h)
        if (h != head && (runFlags[h] & role)) runFlags[h] = (runFlags[h] & ~HEAD_RUN_ROLES) | HEAD_RUN_AUTOMATIC;
}

bool hybridModeSupported(bool out2Configured, const uint8_t out2AxisFlags[SKRV_AXIS_COUNT]) {
    if (!out2Configured) return false;
    const bool aHorizontal = (out2AxisFlags[0] & (AXIS_FLAG_VERTICAL | AXIS_FLAG_LONGITUDINAL)) == 0;
    const bool bLongitudinal = (out2AxisFlags[1] & AXIS_FLAG_LONGITUDINAL) != 0;
    return aHorizontal && bLongitudinal;
}

void setAxisDirection(uint8_t *flags, int entry) {
    switch (entry) {
        case 1:
            *flags = uint8_t((*flags | AXIS_FLAG_VERTICAL) & ~(AXIS_FLAG_LONGITUDINAL | AXIS_FLAG_KEYS_LEFT_RIGHT));
            break;
        case 2:
            *flags = uint8_t((*flags | AXIS_FLAG_LONGITUDINAL) & ~(AXIS_FLAG_VERTICAL | AXIS_FLAG_KEYS_LEFT_RIGHT));
            break;
        default:
            *flags = uint8_t(*flags & ~(AXIS_FLAG_VERTICAL | AXIS_FLAG_LONGITUDINAL | AXIS_FLAG_KEYS_UP_DOWN));
    }
}

void setAxisKeyControl(uint8_t flags[SKRV_MOTION_CONTROLLER_COUNT][SKRV_AXIS_COUNT], int controller, int axis,
                       bool ticked) {
    if (controller < 0 || controller >= SKRV_MOTION_CONTROLLER_COUNT || axis < 0 || axis >= SKRV_AXIS_COUNT) return;
    const bool upDown = (flags[controller][axis] & (AXIS_FLAG_VERTICAL | AXIS_FLAG_LONGITUDINAL)) != 0;
    const uint8_t bit = upDown ? AXIS_FLAG_KEYS_UP_DOWN : AXIS_FLAG_KEYS_LEFT_RIGHT;
    for (int c = 0; c < SKRV_MOTION_CONTROLLER_COUNT; ++c)
        for (int a = 0; a < 4; ++a) flags[c][a] = uint8_t(flags[c][a] & ~bit);
    if (ticked) flags[controller][axis] = uint8_t(flags[controller][axis] | bit);
}

int limitedFrequencyMinimum(int minimum, int maximum) {
    // The cap is one below the highest maximum, so there is still room for a maximum above it.
    if (minimum >= 20000000) minimum = 19999999;
    // The edited minimum yields and the maximum stays: 500 against a maximum of 400 becomes 399.
    if (minimum >= maximum) minimum = maximum - 1;
    return minimum;
}

int limitedFrequencyMaximum(int minimum, int maximum) {
    if (maximum > 20000000) maximum = 20000000;
    // With a minimum of at most 19999999, as limitedFrequencyMinimum returns, this step cannot
    // lift the result over the cap.
    if (maximum <= minimum) maximum = minimum + 1;
    return maximum;
}

double captureHeightFor(double widthMm, uint32_t imageWidth, uint32_t imageHeight, double heightMm) {
    if (imageWidth == 0 || imageHeight == 0) return heightMm;
    // A width of 200 mm with a 1920 x 1080 image gives 112.5 mm.
    return widthMm * double(imageHeight) / double(imageWidth);
}

// Zero and negative input become 0.001 mm, stored as 1, so the cast to unsigned never meets a
// negative number.
uint32_t storedDotLength(double millimetres) { return uint32_t(storedThousandths(millimetres, 0.001, 100)); }

wxString customDotTitle(const wxString &name, int index, const wxString &unnamedWord) {
    if (!name.empty()) return name;
    return wxString::Format("%s %d", unnamedWord, index);
}
