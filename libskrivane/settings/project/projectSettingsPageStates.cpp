// Which controls of the Misc, Custom dot, Motion axes and Other hardware
// pages can take effect: the state is read from their controls, the rules
// (controlStates) decide, and the result goes back onto the controls.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/stattext.h>

#include "dialogs/previewMaker.h"
#include "marking/ExternalIOLib.h"
#include "ruvo_controls.h"
#include "settings/project/DlgProjectSettings.h"
#include "settings/project/deviceChoice.h"

namespace {

// Carries control states between the dialog and the rules in two halves. gatherPageStates fills a
// projectControlState from the controls, the project's settings and the device data;
// applyPageStates takes the resulting projectControlEnables and writes it to the controls. Both
// must cope with pages built without some controls, so a null pointer means that the control does
// not exist. Neither half decides anything about which control may be used.
constexpr int MOTION_INFO_AXIS_MASK = 4;
constexpr int MOTION_INFO_ROTARY_MASK = 6;

// A missing choice and an entry that stands for no plug-in both give false, so callers need not
// tell them apart.
bool chosen(ExternalIOLibs *list, const wxComboBox *choice) {
    return choice && deviceChoicePlugin(list, choice->GetSelection()) != nullptr;
}

// Lets applyPageStates name optional controls without a test at each call.
void enable(wxWindow *window, bool on) {
    if (window) window->Enable(on);
}

}  // namespace

void DlgProjectSettings::gatherPageStates(projectControlState *state) {
    // When a control is missing, its group of fields is left as the caller initialised it, so the
    // state must arrive with its defaults set.
    if (partsCounterBox) {
        state->hasPartsCounter = true;
        state->partsCounterTicked = partsCounterBox->GetValue();
        state->partsCounterValue = partsCounterSpin->GetValue();
    }
    if (powerDownBox) {
        state->hasPowerDown = true;
        state->powerDownTicked = powerDownBox->GetValue();
        state->powerDownValue = powerDownSpin->GetValue();
    }
    if (ioSelectMode) {
        state->hasIoSelect = true;
        state->ioSelectTicked = ioSelectMode->GetValue();
    }
    // Folds the style to two cases: 0 stays 0 and every other style becomes 1.
    state->customDotStyle = project->settings.customDots[currentDot].style == 0 ? 0 : 1;
    for (int j = 0; j < SKRV_MOTION_CONTROLLER_COUNT; ++j) {
        // The axis controls below are used without a test, so they have to exist whenever the
        // controller's choice does.
        if (!motion[j].choice) continue;
        motionControlState &m = state->motion[j];
        m.chosen = chosen(motionControllerLibs, motion[j].choice);
        m.hasConfig = project->deviceBlocks[DEVICE_BLOCK_MOTION2 + j] != nullptr;
        const uint8_t *info = project->deviceRuntime.motionControllers[j].section;
        for (int k = 0; k < 4; ++k) {
            axisControlState &a = m.axes[k];
            // Each byte holds one bit per axis, axis 0 lowest. If the axis byte is 5 (binary
            // 0101), axes 0 and 2 are present and axes 1 and 3 are not.
            a.present = (info[MOTION_INFO_AXIS_MASK] >> k) & 1;
            a.rotary = (info[MOTION_INFO_ROTARY_MASK] >> k) & 1;
            a.referenceTicked = motion[j].axes[k].reference->GetValue();
            a.orientationEntry = motion[j].axes[k].direction->GetSelection();
            a.flags = project->settings.axisFlags[j][k];
        }
    }
    state->laserChosen = chosen(laserControllerLibs, laserChoice);
    state->zShifterChosen = chosen(zShifterLibs, zShifterChoice);
    for (int k = 0; k < 4; ++k) state->processChosen[k] = chosen(processControllerLibs, processChoice[k]);
    state->hasVideo = videoChoice != nullptr;
    state->videoChosen = chosen(videoLibs, videoChoice);
}

void DlgProjectSettings::applyPageStates(const projectControlEnables &e) {
    redrawDotPreview();
    if (partsCounterBox) {
        // The value is written only when it differs, so a field that already agrees is not
        // disturbed on each update.
        if (partsCounterSpin->GetValue() != e.partsCounterValue) partsCounterSpin->SetValue(e.partsCounterValue);
        partsCounterSpin->Enable(e.partsCounterSpin);
    }
    if (powerDownBox) {
        if (powerDownSpin->GetValue() != e.powerDownValue) powerDownSpin->SetValue(e.powerDownValue);
        powerDownSpin->Enable(e.powerDownSpin);
        powerDownLabel->Enable(e.powerDownSpin);
    }
    for (wxWindow *w : spiralOnly) enable(w, e.spiralControls);
    enable(customDotRadius[1], e.spiralControls);
    enable(customDotRadius[2], e.spiralControls);
    enable(customDotInsideOut, e.spiralControls);
    applyMotionStates(e);
    enable(laserConfigure, e.laserConfigure);
    enable(zShifterConfigure, e.zShifterConfigure);
    for (int k = 0; k < 4; ++k) enable(processConfigure[k], e.processConfigure[k]);
    // The capture controls depend on the video choice, so a single test covers the block; the
    // preview canvas can still be missing and has its own test below.
    if (videoChoice) {
        enable(videoConfigure, e.videoRows);
        for (wxWindow *w : captureLabels) enable(w, e.videoRows);
        for (wxWindow *w : {capturePosition[0], capturePosition[1], captureSize[0], captureSize[1]}) enable(w, e.videoRows);
        enable(captureManualOnly, e.videoRows);
        enable(captureStopOnMotion, e.videoRows);
        enable(captureStopOnMarking, e.videoRows);
        // The casts give the list one element type; these pointers have different classes and
        // could not be deduced together.
        for (wxWindow *w : {static_cast<wxWindow *>(capturePreviewLabel), static_cast<wxWindow *>(captureZoomIn),
                            static_cast<wxWindow *>(captureZoomOut), static_cast<wxWindow *>(captureZoomArea)})
            enable(w, e.videoRows);
        if (capturePreviewCanvas) {
            // Has to be read before Enable changes it. The view is zoomed only on the step from
            // disabled to enabled, so later updates keep the zoom the user has set.
            const bool wasEnabled = capturePreviewCanvas->IsEnabled();
            capturePreviewCanvas->Enable(e.videoRows);
            if (e.videoRows && !wasEnabled) previews().zoomToWorkingAreas(capturePreviewCanvas);
        }
    }
    if (ioSelectMode) {
        for (wxWindow *w : ioSelectLabels) enable(w, e.ioSelectRows);
        enable(numberedProjects, e.ioSelectRows);
        enable(numberedProjectsBrowse, e.ioSelectRows);
        enable(signals[PORT_SIGNAL_IOSELECT].port, e.ioSelectRows);
        enable(autoStartMarking, e.ioSelectRows);
    }
}
