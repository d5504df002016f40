// OK of the project settings: every page is taken over into the project in
// one fixed order, the devices named there are opened anew, the host hears
// of it. Values that the pages already wrote at once (head switches, run
// roles, key-controlled axes, plug-in configurations) are not written again.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>

#include "marking/links/factoryLinks.h"
#include "marking/deviceProbe.h"
#include "model/files/drvxProject.h"
#include "model/files/penChunk.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "ruvo_msgbox.h"
#include "settings/admin/adminServices.h"
#include "settings/project/DlgProjectSettings.h"
#include "settings/project/headValues.h"
#include "settings/project/projectSettingsServices.h"
#include "settings/project/uiColours.h"

namespace {

constexpr int PROJECT_SETTINGS_EVENT = 17;

// The limits are applied again after the control has used them, so the stored number is in range
// whatever the control returns. A field showing 12.5 mm is stored as 12500.
int32_t lengthOf(ruvoFloatCtrl *field, double min, double max) {
    return storedThousandths(field->GetValue(min, max), min, max);
}

// The index is the position in sliceProject: 0 is between the slices, 1 before them, anything else
// after them.
uint8_t *sliceField(projectSettings &s, int k) {
    return k == 0 ? s.processBetweenSlicesProject : k == 1 ? s.processBeforeSlicesProject : s.processAfterSlicesProject;
}

}  // namespace

// The only false return comes from storeHeadSettings. The values written before it then stay in
// the project, while no device has been reopened and nothing has been saved yet.
bool DlgProjectSettings::applySettings() {
    projectSettings &s = project->settings;
    // The per-head controls show one head at a time, so they are written only at this index; the
    // head names are the exception, with one field for each head.
    const int h = currentHead;
    s.editingAreaLeft = lengthOf(editingAreaCorner[0], -2000, 2000);
    s.editingAreaTop = lengthOf(editingAreaCorner[1], -2000, 2000);
    s.editingAreaZ = lengthOf(editingAreaCorner[2], -2000, 2000);
    s.editingAreaSizeX = lengthOf(editingAreaSize[0], 0.01, 2000);
    s.editingAreaSizeY = lengthOf(editingAreaSize[1], 0.01, 2000);
    s.editingAreaSizeZ = lengthOf(editingAreaSize[2], 0.01, 2000);

    // An absent or unticked box stores 0, whatever the spin control shows.
    s.partsCounterLimit = partsCounterBox && partsCounterBox->GetValue() ? partsCounterSpin->GetValue() : 0;
    s.laserPowerDownSeconds = uint16_t(powerDownBox->GetValue() ? powerDownSpin->GetValue() : 0);
    s.markDialogFollowUpSeconds[h] = markDialogFollowUp->GetValue();
    s.pilotTimeoutMinutes[h] = pilotMinTimeout->GetValue();
    setFlagBits(&s.settingsFlags, 0x4000, unrestrictedDelays->GetValue());

    if (projectSettingsHost.resetPrimaryPluginPanels) projectSettingsHost.resetPrimaryPluginPanels();
    if (storeHeadSettings() != RUVO_OK) return false;

    storeLaserController();
    storeZShifter();
    for (int k = 0; k < 4; ++k) storeProcessController(k);

    // The count is rebuilt from zero and grows by one for each scanner controller that opens.
    project->openHeadCount = 0;
    for (int head = 0; head < SKRV_HEAD_COUNT; ++head) {
        // The controller name is read from the settings, not from a control, so it has to be
        // stored before this loop. A head whose controller does not open still gets its head name
        // stored.
        if (drvxProject::openScannerController(project, s.scannerControllerName[head], head)) ++project->openHeadCount;
        writeTextField(s.headName[head], sizeof s.headName[head], headNameField[head]->GetValue());
    }
    if (project->openHeadCount == 0) {
        ruvoMessageBox(nullptr, true,
                       translate("No scanner controller card was configured for use from within the application, "
                                 "direct marking operations will not be possible!"),
                       translate("Warning"), wxOK | wxICON_EXCLAMATION, this);
        // From here on the count is at least 1, so a value of 1 does not prove that a card is
        // open.
        project->openHeadCount = 1;
    }
    assignHeadsToCards(project);
    equalisePenLists(project);

    setFlagBits(&s.settingsFlags, 0x10000, sequentialOperation->GetValue());
    // This bit is cleared on each successful pass, independent of any control.
    s.settingsFlags &= ~0x40000u;

    // openMotionControllers receives nothing but the project, so all the names must be in the
    // settings before it is called.
    for (int j = 0; j < SKRV_MOTION_CONTROLLER_COUNT; ++j)
        writeTextField(s.motionControllerName[j], SKRV_NAME_FIELD_BYTES, getChosenMotionController(j));
    openMotionControllers(project);
    // Without a video choice the stored capture name stays as it is and no capture device is
    // reopened; the capture position, size and flags further down follow the same test.
    if (videoChoice) {
        writeTextField(s.videoCaptureName, SKRV_NAME_FIELD_BYTES, getChosenVideoCapture());
        openVideoCapture(project);
    }

    s.homeX[h] = lengthOf(home[0], -1000, 1000);
    s.homeY[h] = lengthOf(home[1], -1000, 1000);
    s.homeZ[h] = lengthOf(home[2], -1000, 1000);
    // setFlagBits needs a uint32_t to point at, so the flags pass through a local word, which also
    // carries their other bits over.
    uint32_t homeFlags = uint32_t(s.homeFlags[h]);
    setFlagBits(&homeFlags, 0x1, homePosition->GetValue());
    s.homeFlags[h] = homeFlags;
    s.correctionOffsetX[h] = lengthOf(correctionOffset[0], -1000, 1000);
    s.correctionOffsetY[h] = lengthOf(correctionOffset[1], -1000, 1000);
    // A factor of 1 is stored as 1000000. The lower limit keeps zero and negative factors out; the
    // smallest one stored is 1000.
    s.correctionFactorX[h] = storedMillionths(correctionFactor[0]->GetValue(0.001, 100), 0.001, 100);
    s.correctionFactorY[h] = storedMillionths(correctionFactor[1]->GetValue(0.001, 100), 0.001, 100);

    if (videoChoice) {
        s.imageCaptureX = lengthOf(capturePosition[0], -2000, 2000);
        s.imageCaptureY = lengthOf(capturePosition[1], -2000, 2000);
        s.imageCaptureWidth = lengthOf(captureSize[0], 20, 2000);
        s.imageCaptureHeight = lengthOf(captureSize[1], 20, 2000);
        setFlagBits(&s.settingsFlags, 0x10, captureManualOnly->GetValue());
        setFlagBits(&s.settingsFlags, 0x80, captureStopOnMotion->GetValue());
        setFlagBits(&s.settingsFlags, 0x100, captureStopOnMarking->GetValue());
    }
    setFlagBits(&s.settingsFlags, 0x20, noReferenceWarning->GetValue());

    storeLimits();
    setFlagBits(&s.settingsFlags, 0x2, limitLogarithmic[0]->GetValue());
    // The second entry sets the bit; the first entry and no selection both clear it.
    setFlagBits(&s.settingsFlags, 0x1, frequencyUnit->GetSelection() == 1);
    setFlagBits(&s.settingsFlags, 0x8, limitLogarithmic[1]->GetValue());
    setFlagBits(&s.settingsFlags, 0x4, limitLogarithmic[2]->GetValue());
    setFlagBits(&s.settingsFlags, 0x80000, traceLogNewLine->GetValue());

    storeMotionPage();
    // sliceField returns a pointer, for which sizeof would give the pointer's own size, so the
    // field length is passed as a number.
    for (int k = 0; k < 3; ++k)
        if (sliceProject[k]) writeTextField(sliceField(s, k), 700, sliceProject[k]->GetValue());
    storeMiscPage();

    writeTextField(s.traceLogFile, sizeof s.traceLogFile, traceLog->GetValue());
    // The qualified name is the global log; plain traceLog is the dialog's text control. The log
    // gets its name from the stored field, so both use the same text even if it had to be
    // shortened to fit.
    if (::traceLog) ::traceLog->setFileName(s.traceLogFile);

    setFlagBits(&s.settingsFlags, 0x2000, initialiseOnStartup->GetValue());
    // The bit is the inverse of the box: it is set when automatic optimising is off.
    setFlagBits(&s.settingsFlags, 0x1000, !autoOptimise->GetValue());
    if (autoSlice) setFlagBits(&s.settingsFlags, 0x8000, autoSlice->GetValue());
    uint32_t tabs = s.markDialogTabs;
    // These bits are inverted too: with only the boxes 0 and 2 unticked, the low seven bits become
    // 5. The eighth bit keeps its stored value.
    for (int t = 0; t < 7; ++t) setFlagBits(&tabs, 1u << t, !markTabBox[t]->GetValue());
    s.markDialogTabs = uint8_t(tabs);

    s.gridSizeX = lengthOf(gridSize[0], 0.1, 1000);
    s.gridSizeY = lengthOf(gridSize[1], 0.1, 1000);
    s.gridSizeZ = lengthOf(gridSize[2], 0.1, 1000);
    // The colour controls carry the chosen colour as their background, so it is read back from
    // there.
    s.backgroundColour = wordOfColour(backgroundColour->GetBackgroundColour());
    s.workingAreaBorderColour = wordOfColour(workingAreaBorderColour->GetBackgroundColour());
    s.editingAreaBorderColour = wordOfColour(editingAreaBorderColour->GetBackgroundColour());
    if (meshColour) s.meshColour = wordOfColour(meshColour->GetBackgroundColour());
    if (supportMeshColour) s.supportMeshColour = wordOfColour(supportMeshColour->GetBackgroundColour());
    setFlagBits(&s.settingsFlags, 0x40, snapToGrid->GetValue());

    if (projectSettingsHost.loadProcessProjects) projectSettingsHost.loadProcessProjects(255);
    // Only the dot in view needs storing here, because handleCustomDotEvent stores a dot before
    // switching to another.
    storeCustomDot();
    if (projectSettingsHost.invalidate3DView) projectSettingsHost.invalidate3DView();
    saveMachineSettings(init, &project->machine);
    markProjectChanged();
    // The host is told last, when the pages are stored, the devices reopened and the machine
    // settings passed on for saving.
    if (projectSettingsHost.resultEvent) projectSettingsHost.resultEvent(PROJECT_SETTINGS_EVENT, 1, 1);
    return true;
}
