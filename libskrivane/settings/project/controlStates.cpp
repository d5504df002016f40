/*
 * Turns one snapshot of the dialog's choices and boxes into the enables and corrected values to
 * apply, without touching a control or the settings. Most scanner signals pass through a chain of
 * two helpers: the bit test includes the port test, which includes the controller test, so losing
 * an earlier choice switches off what hangs on it. The motion axes are worked out in a helper that
 * fills the same result. The multihead rows are computed separately, from the settings flags and
 * the heads' controllers.
 */
#include "settings/project/controlStates.h"

namespace {

// Entry 0 counts as a choice; only -1 means none. A port entry still standing counts for nothing
// once the controller choice has no selection.
bool portSet(const projectControlState &s, portSignal signal) {
    return s.controllerEntry >= 0 && s.signals[signal].portEntry >= 0;
}

bool bitSet(const projectControlState &s, portSignal signal) {
    return portSet(s, signal) && s.signals[signal].bitEntry >= 0;
}

void motionStates(const projectControlState &s, projectControlEnables *e) {
    bool anyReference = false;
    for (int c = 0; c < 2; ++c) {
        const motionControlState &m = s.motion[c];
        e->motionRows[c] = m.chosen;
        for (int a = 0; a < 4; ++a) {
            const axisControlState &axis = m.axes[a];
            axisControlEnables &out = e->axes[c][a];
            // Starts from all off with orientation entry -1, which is what an axis keeps when its
            // controller is not chosen, has no configuration or does not report it.
            out = axisControlEnables();
            if (m.hasConfig && axis.present && m.chosen) {
                out.reference = true;
                out.referencingOrder = axis.referenceTicked;
                out.bindZ = !axis.rotary;
                out.autoMove = true;
                out.orientation = out.keyControlled = !axis.rotary;
                // A linear axis with no selection (-1) falls back to entry 0, while a rotary one
                // is always shown without any.
                out.orientationEntry = axis.rotary ? -1 : (axis.orientationEntry < 0 ? 0 : axis.orientationEntry);
                if (axis.referenceTicked) anyReference = true;
            }
            // Key control follows the axis flags on enabled boxes only.
            if (out.keyControlled) {
                out.keyTicked = (axis.flags & (AXIS_FLAG_KEYS_LEFT_RIGHT | AXIS_FLAG_KEYS_UP_DOWN)) != 0;
                // With both key flags set, left/right wins the tooltip.
                if (out.keyTicked)
                    out.keyToolTip = (axis.flags & AXIS_FLAG_KEYS_LEFT_RIGHT) ? "ALT + cursor left/right"
                                                                              : "ALT + cursor up/down";
            } else {
                out.keyFlagsCleared = (axis.flags & (AXIS_FLAG_KEYS_LEFT_RIGHT | AXIS_FLAG_KEYS_UP_DOWN)) != 0;
            }
        }
    }
    e->noReferenceWarning = anyReference;
}

}  // namespace

projectControlEnables computeControlStates(const projectControlState &s) {
    projectControlEnables e;
    // Misc: a switched-on counter or power-down never runs with 0.
    e.partsCounterValue = s.partsCounterValue;
    // Ticked with 0 gives 100; unticked, the 0 stays.
    if (s.hasPartsCounter && s.partsCounterTicked && s.partsCounterValue == 0) e.partsCounterValue = 100;
    e.partsCounterSpin = s.hasPartsCounter && s.partsCounterTicked;
    e.powerDownValue = s.powerDownValue;
    if (s.hasPowerDown && s.powerDownTicked && s.powerDownValue == 0) e.powerDownValue = 120;
    e.powerDownSpin = s.hasPowerDown && s.powerDownTicked;
    e.spiralControls = s.customDotStyle == 1;

    const bool chosen = s.controllerEntry >= 0 && s.controllerIsPlugin;
    const bool head0 = s.head == 0;
    e.configure = chosen;
    e.pilotPort = chosen && !s.noPilotOutput;
    e.pilotBit = portSet(s, PORT_SIGNAL_PILOT);
    e.pilotSwitches = bitSet(s, PORT_SIGNAL_PILOT);
    e.dropHome = e.pilotSwitches && s.homeTicked;
    e.pilotCorrection = e.pilotSwitches;
    e.minTimeout = e.pilotSwitches && head0;
    e.homeFields = s.homeTicked;

    e.outputPorts = chosen;
    // Inputs belong to the first head alone, so the interlock and confirm bits below repeat the
    // head test, which the port helper does not make.
    e.inputPorts = chosen && head0;
    e.readyBit = portSet(s, PORT_SIGNAL_READY);
    e.readySwitches = bitSet(s, PORT_SIGNAL_READY);
    e.markDialogBit = portSet(s, PORT_SIGNAL_MARK_DIALOG);
    e.markDialogSwitches = bitSet(s, PORT_SIGNAL_MARK_DIALOG);
    e.markingActiveBit = portSet(s, PORT_SIGNAL_MARKING_ACTIVE);
    e.markingActiveInvert = bitSet(s, PORT_SIGNAL_MARKING_ACTIVE);
    e.interlockBit = portSet(s, PORT_SIGNAL_INTERLOCK) && head0;
    e.confirmBit = portSet(s, PORT_SIGNAL_CONFIRM) && head0;

    motionStates(s, &e);

    e.laserConfigure = s.laserChosen;
    e.zShifterConfigure = s.zShifterChosen;
    for (int k = 0; k < 4; ++k) e.processConfigure[k] = s.processChosen[k];
    e.videoRows = s.hasVideo && s.videoChosen;
    e.ioSelectRows = s.hasIoSelect && s.ioSelectTicked;
    return e;
}

multiheadRows computeMultiheadRows(const multiheadState &s) {
    multiheadRows r;
    const bool hybrid = (s.settingsFlags & SETTINGS_FLAG_HYBRID) != 0;
    int counted = 0;
    for (int h = 0; h < 9; ++h) {
        if (s.headHasController[h]) ++counted;
        r.rowEnabled[h] = s.headHasController[h] && !hybrid;
        r.runFlags[h] = s.headRunFlags[h];
    }
    // Hybrid mode runs head 0 automatically, with nothing else of its own.
    if (hybrid) r.runFlags[0] = (s.headRunFlags[0] & ~0x1Fu) | 0x1u;
    r.sequential = counted > 1 && !hybrid;
    // From two heads with a controller on, hybrid mode is neither offered nor left ticked.
    r.forceSingle = counted > 1;
    r.hybridEnabled = counted <= 1;
    r.hybridTicked = false;
    return r;
}
