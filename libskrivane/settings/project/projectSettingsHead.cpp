// Moving one head's values between the Scanner and Signals pages and the
// settings, keeping the head's card probed, and the port and bit choices
// that follow that card.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/stattext.h>

#include "marking/ExternalIOLib.h"
#include "marking/deviceProbe.h"
#include "model/files/drvxProject.h"
#include "model/files/penChunk.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "ruvo_msgbox.h"
#include "settings/project/DlgProjectSettings.h"
#include "settings/project/controlStates.h"
#include "settings/project/deviceChoice.h"
#include "settings/project/headValues.h"

namespace {

// Tells outputs from inputs; the interlock, confirm and IOSelect signals fall through as inputs.
// offeredKinds picks the card by this answer.
bool isOutputSignal(portSignal signal) {
    return signal == PORT_SIGNAL_PILOT || signal == PORT_SIGNAL_READY || signal == PORT_SIGNAL_MARK_DIALOG ||
           signal == PORT_SIGNAL_MARKING_ACTIVE;
}

// A control that was not built gives -1, the same as wxNOT_FOUND, so the callers treat it like a
// list with nothing chosen.
int selectionOf(const wxComboBox *choice) { return choice ? choice->GetSelection() : -1; }

void select(wxComboBox *choice, int entry) {
    if (!choice) return;
    choice->SetSelection(entry >= 0 && unsigned(entry) < choice->GetCount() ? entry : wxNOT_FOUND);
}

// Controls that were not built are skipped, which lets updateControlStates run through its whole
// list without testing for them.
void enable(wxWindow *window, bool on) {
    if (window) window->Enable(on);
}

}  // namespace

// Outputs follow the card of the head being edited, while inputs come from the card of head 0
// whichever head is shown. The input fields in signalFields match this: they are single values or
// element 0.
uint32_t DlgProjectSettings::offeredKinds(portSignal signal) const {
    if (isOutputSignal(signal)) return cardOutputKinds(project->cardInfo[currentHead]);
    return cardInputKinds(project->cardInfo[0]);
}

uint32_t DlgProjectSettings::portKindAt(portSignal signal, int entry) const {
    // The leading :: is needed. Inside the class the plain name finds this member, which takes
    // other arguments, and hides the free function.
    return ::portKindAt(signal, offeredKinds(signal), entry);
}

int DlgProjectSettings::portIndexOf(portSignal signal, uint32_t kind) const {
    return ::portIndexOf(signal, offeredKinds(signal), kind);
}

// The mask has one bit for each output number, so bit 5 is asked about as 0x20. The answer holds
// for the card of currentHead.
bool DlgProjectSettings::isOutputFree(uint32_t kind, uint32_t mask) const {
    return ::isOutputFree(project->cardInfo[currentHead], kind, mask);
}

// Hands out pointers straight into the project's settings, so a write through them takes effect at
// once. For outputs they refer to the head that is current at the time of the call and must be
// fetched again after a head change. The bit pointer is null for IOSelect, which callers have to
// check.
void DlgProjectSettings::signalFields(portSignal signal, int32_t **port, int32_t **bit) {
    projectSettings &s = project->settings;
    const int h = currentHead;
    // The IOSelect port has no bit.
    const struct {
        // The entries must stand in the order of the portSignal values, since the signal is the
        // index into this table.
        int32_t *port, *bit;
    } fields[PORT_SIGNAL_COUNT] = {{&s.pilotPort[h], &s.pilotBit[h]},
                                   {&s.readyPort[h], &s.readyBit[h]},
                                   {&s.markDialogPort[h], &s.markDialogBit[h]},
                                   {&s.markingActivePort[h], &s.markingActiveBit[h]},
                                   {&s.interlockPort, &s.interlockBit},
                                   {&s.confirmPort, &s.confirmBit},
                                   {&s.ioSelectInputPort[0], nullptr}};
    *port = fields[signal].port;
    *bit = fields[signal].bit;
}

// Rebuilds the bit list for the port now selected. With no port chosen the list ends up empty and
// the settings stay as they are; with "Disabled" the signal is cleared in the settings too;
// otherwise the list is filled and the earlier bit is carried over where refilledBitEntry allows
// it.
void DlgProjectSettings::fillBitChoice(portSignal signal) {
    signalControls &c = signals[signal];
    if (!c.port || !c.bit) return;
    // Read before Clear(), which loses the selection.
    const int remembered = c.bit->GetSelection();
    const int portEntry = c.port->GetSelection();
    c.bit->Clear();
    // No port chosen (one the card lacks): nothing changes until one is picked.
    if (portEntry < 0 && c.port->GetCount() > 0) return;
    const uint32_t kind = portKindAt(signal, portEntry);
    const bitChoiceEntries entries = bitChoiceFor(signal, kind);
    if (kind == 0 || entries.count == 0) {
        // "Disabled" switches the signal off at once.
        int32_t *port, *bit;
        // Port 0 is the stored form of "off": loadSignal shows it as an empty choice and the
        // conflict check in storeHeadSettings passes over it. The combo is then cleared as well,
        // so the word "Disabled" does not stay on display.
        signalFields(signal, &port, &bit);
        *port = 0;
        if (bit) *bit = -1;
        c.port->SetSelection(wxNOT_FOUND);
        c.bit->SetSelection(wxNOT_FOUND);
        updateControlStates();
        return;
    }
    // A port with one entry and a text of its own shows that text; otherwise the entries are
    // numbered from "Bit 0", so the entry number is the bit number.
    if (entries.count == 1 && !entries.singleText.empty()) {
        c.bit->Append(translate(entries.singleText));
    } else {
        for (int b = 0; b < entries.count; ++b) c.bit->Append(wxString::Format("Bit %d", b));
    }
    select(c.bit, refilledBitEntry(remembered, entries.count));
}

// Refills the port lists for the kinds the cards offer now. What survives is the entry number and
// not the kind behind it, which may differ on another card; loadHeadSettings therefore selects the
// ports again by kind afterwards.
void DlgProjectSettings::rebuildPortLists() {
    for (int s = 0; s < PORT_SIGNAL_COUNT; ++s) {
        const portSignal signal = portSignal(s);
        signalControls &c = signals[s];
        if (!c.port) continue;
        const int remembered = c.port->GetSelection();
        c.port->Clear();
        const std::vector<uint32_t> kinds = portListKinds(signal, offeredKinds(signal));
        for (uint32_t kind : kinds) c.port->Append(translate(portKindText(kind)));
        // IOSelect gets no "Disabled" entry and falls back to its first entry when nothing was
        // selected.
        if (signal == PORT_SIGNAL_IOSELECT) {
            select(c.port, remembered < 0 ? 0 : remembered);
            continue;
        }
        // With two kinds, entries 0 and 1 are kept. Entry 2 would be "Disabled" or a port the new
        // card lacks, so the port stays unselected and its bit list, which belonged to the old
        // port, is emptied.
        if (remembered >= 0 && size_t(remembered) < kinds.size()) {
            c.port->SetSelection(remembered);
        } else if (c.bit) {
            c.bit->Clear();
        }
        // Appended last, so that entry n of the list remains kinds[n].
        c.port->Append(translate("Disabled"));
    }
}

// Opens the controller chosen in the combo for currentHead and brings what depends on it up to
// date. If it does not open, the choices on the pages are cleared, but this method does not touch
// the port and bit settings.
void DlgProjectSettings::reopenHeadController() {
    const int h = currentHead;
    // The whole field starts out as zeros, so no stray bytes follow a name shorter than the field.
    uint8_t name[SKRV_NAME_FIELD_BYTES] = {};
    writeTextField(name, sizeof name, getChosenScannerController());
    if (!drvxProject::openScannerController(project, name, h)) {
        select(scannerController, -1);
        for (int s = 0; s < PORT_SIGNAL_COUNT; ++s) {
            select(signals[s].port, s == PORT_SIGNAL_IOSELECT ? 0 : -1);
            select(signals[s].bit, -1);
        }
        updateControlStates();
        return;
    }
    assignHeadsToCards(project);
    equalisePenLists(project);
    openMotionControllers(project);
    openVideoCapture(project);
    // Comes after the controller has been opened, because offeredKinds reads the card information
    // kept in the project.
    rebuildPortLists();
}

// Shows a stored port and bit. The order matters: fillBitChoice builds the bit list from the
// selected port, so the port goes first and the bit can be selected only once its list exists.
// Port 0 means off and leaves both choices empty.
void DlgProjectSettings::loadSignal(portSignal signal, int32_t port, int32_t bit) {
    signalControls &c = signals[signal];
    if (!c.port) return;
    if (c.bit) c.bit->Clear();
    if (port == 0) {
        select(c.port, -1);
        return;
    }
    select(c.port, portIndexOf(signal, uint32_t(port)));
    fillBitChoice(signal);
    // A negative bit selects nothing further, and one beyond the end of the list clears the
    // selection.
    if (bit >= 0) select(c.bit, bit);
}

// Fills the pages from the settings of currentHead. Besides showing values it opens the head's
// controller and may clear the pilot output, so it is more than a plain refresh; edits not yet
// stored are replaced.
void DlgProjectSettings::loadHeadSettings() {
    if (!scannerControllerLibs) return;
    projectSettings &s = project->settings;
    const int h = currentHead;
    const int entry = deviceChoiceEntryOf(scannerControllerLibs, s.scannerControllerName[h]);
    select(scannerController, entry);
    // Just a valid entry is remembered, so a controller missing from the list does not wipe out
    // the earlier one.
    if (entry >= 0) headControllerSelection[h] = entry;
    // Has to run before the loadSignal calls below, which look up their ports in the lists made
    // for this card.
    reopenHeadController();
    // A card without a pilot output cannot keep one configured. The settings are changed here, and
    // loadSignal then shows the pilot port as off.
    if (cardCapabilityFlags(project->cardInfo[h]) & CARD_CAP_NO_PILOT_OUTPUT) {
        s.pilotPort[h] = 0;
        s.pilotBit[h] = 0;
    }
    homePosition->SetValue(s.homeFlags[h] & 0x1);
    overrideManualStop->SetValue(s.homeFlags[h] & 0x2);
    const int32_t homeValues[3] = {s.homeX[h], s.homeY[h], s.homeZ[h]};
    // Lengths are stored in thousandths and the correction factors further down in millionths:
    // 12500 is shown as 12.5, and a factor of 1000000 as 1.0.
    for (int i = 0; i < 3; ++i) home[i]->SetValue(homeValues[i] / 1000.0);
    pilotInvert->SetValue(s.pilotFlags[h] & 0x1);
    pilotAlwaysOn->SetValue(s.pilotFlags[h] & 0x2);
    pilotDropHome->SetValue(s.pilotFlags[h] & 0x4);
    correctionFactor[0]->SetValue(s.correctionFactorX[h] / 1000000.0);
    correctionFactor[1]->SetValue(s.correctionFactorY[h] / 1000000.0);
    correctionOffset[0]->SetValue(s.correctionOffsetX[h] / 1000.0);
    correctionOffset[1]->SetValue(s.correctionOffsetY[h] / 1000.0);

    loadSignal(PORT_SIGNAL_PILOT, s.pilotPort[h], s.pilotBit[h]);
    readyInvert->SetValue(s.readyFlags[h] & 0x1);
    readyCombine->SetValue(s.readyFlags[h] & 0x2);
    loadSignal(PORT_SIGNAL_READY, s.readyPort[h], s.readyBit[h]);
    markDialogInvert->SetValue(s.markDialogFlags[h] & 0x1);
    loadSignal(PORT_SIGNAL_MARK_DIALOG, s.markDialogPort[h], s.markDialogBit[h]);
    markingActiveInvert->SetValue(s.markingActiveFlags[h] & 0x1);
    loadSignal(PORT_SIGNAL_MARKING_ACTIVE, s.markingActivePort[h], s.markingActiveBit[h]);
    markDialogFollowUp->SetValue(s.markDialogFollowUpSeconds[h]);
    pilotMinTimeout->SetValue(s.pilotTimeoutMinutes[h]);
    if (powerDownBox) {
        powerDownSpin->SetValue(s.laserPowerDownSeconds);
        // The box has no flag of its own; a time of 0 seconds means switched off.
        powerDownBox->SetValue(s.laserPowerDownSeconds > 0);
    }
    // Interlock and confirm exist once for the project and are handled with head 0.
    // storeHeadSettings skips them for the other heads in the same way.
    if (h == 0) {
        loadSignal(PORT_SIGNAL_INTERLOCK, s.interlockPort, s.interlockBit);
        loadSignal(PORT_SIGNAL_CONFIRM, s.confirmPort, s.confirmBit);
    }
    // A stored port of 0 leaves the entry that rebuildPortLists has selected.
    if (signals[PORT_SIGNAL_IOSELECT].port && s.ioSelectInputPort[0] != 0)
        select(signals[PORT_SIGNAL_IOSELECT].port, portIndexOf(PORT_SIGNAL_IOSELECT, uint32_t(s.ioSelectInputPort[0])));
    restartMarking->SetValue(s.confirmFlags & 0x1);
    // The capture fields are absent when the Hardware page has no camera part. Their values do not
    // depend on the head, but they are refilled with it, and the preview follows.
    if (capturePosition[0]) {
        capturePosition[0]->SetValue(s.imageCaptureX / 1000.0);
        capturePosition[1]->SetValue(s.imageCaptureY / 1000.0);
        captureSize[0]->SetValue(s.imageCaptureWidth / 1000.0);
        captureSize[1]->SetValue(s.imageCaptureHeight / 1000.0);
        applyCaptureArea();
    }
}

// Writes the pages back to the settings of currentHead, so it must run before that changes.
// RUVO_ERROR_INVALID_INPUT reports an output conflict the user did not accept; even then the
// values have been stored. The power-down time and the capture area, which loadHeadSettings also
// shows, are not written here.
int DlgProjectSettings::storeHeadSettings() {
    projectSettings &s = project->settings;
    const int h = currentHead;
    storeDeviceChoice(scannerControllerLibs, selectionOf(scannerController), s.scannerControllerName[h]);
    for (int sig = 0; sig < PORT_SIGNAL_COUNT; ++sig) {
        const portSignal signal = portSignal(sig);
        if (!signals[sig].port) continue;
        if ((signal == PORT_SIGNAL_INTERLOCK || signal == PORT_SIGNAL_CONFIRM) && h != 0) continue;
        // Takes the bit for IOSelect, which has no bit field in the settings, so that
        // storePortChoice still gets a valid pointer.
        int32_t ignoredBit = -1;
        int32_t *port, *bit;
        signalFields(signal, &port, &bit);
        storePortChoice(signal, offeredKinds(signal), selectionOf(signals[sig].port), selectionOf(signals[sig].bit),
                        port, bit ? bit : &ignoredBit);
    }

    // A controller that does not open keeps the outputs configured for it:
    // they are the head's settings on a machine that has the card.
    int result = RUVO_OK;
    // The controller is opened first so that isOutputFree asks the card just chosen.
    if (drvxProject::openScannerController(project, s.scannerControllerName[h], h)) {
        const struct {
            int32_t port, bit;
            const char *message;
        } outputs[] = {
            {s.pilotPort[h], s.pilotBit[h],
             "The output configured to control the pilot laser is already in use by the scanner controller card! "
             "Please choose an other one for proper operation."},
            {s.readyPort[h], s.readyBit[h],
             "The output configured for marking ready output signal is already in use by the scanner controller "
             "card! Please choose an other one for proper operation."},
            {s.markingActivePort[h], s.markingActiveBit[h],
             "The output configured for marking active output signal is already in use by the scanner controller "
             "card! Please choose an other one for proper operation."},
        };
        for (const auto &out : outputs) {
            // Outputs that are off need no check. The limits on the bit also protect the shift,
            // which is undefined for a 32-bit value from 32 upwards.
            if (out.port == 0 || out.bit < 0 || out.bit > 31) continue;
            if (isOutputFree(uint32_t(out.port), 1u << out.bit)) continue;
            const int answer = ruvoMessageBox(nullptr, true, translate(out.message), translate("Error"),
                                              wxICON_ERROR | wxOK | wxNO, this);
            // "No" keeps the output in spite of the conflict; any other answer makes the call
            // fail. The loop ends at the first conflict, so at most one message appears.
            result = answer == wxNO ? RUVO_OK : RUVO_ERROR_INVALID_INPUT;
            break;
        }
    }
    assignHeadsToCards(project);
    equalisePenLists(project);

    // The numbers and boxes of the head are taken over also after a
    // conflict: switching heads would otherwise lose what was typed.
    const int32_t homeValues[3] = {storedThousandths(home[0]->GetValue(-1000, 1000), -1000, 1000),
                                   storedThousandths(home[1]->GetValue(-1000, 1000), -1000, 1000),
                                   storedThousandths(home[2]->GetValue(-1000, 1000), -1000, 1000)};
    s.homeX[h] = homeValues[0];
    s.homeY[h] = homeValues[1];
    s.homeZ[h] = homeValues[2];
    uint32_t homeFlags = uint32_t(s.homeFlags[h]);
    setFlagBits(&homeFlags, 0x1, homePosition->GetValue());
    // Overriding the manual stop depends on the home position: with both boxes ticked bits 0x1 and
    // 0x2 are set, with this box alone neither is.
    setFlagBits(&homeFlags, 0x2, overrideManualStop->GetValue() && homePosition->GetValue());
    s.homeFlags[h] = homeFlags;
    s.correctionOffsetX[h] = storedThousandths(correctionOffset[0]->GetValue(-1000, 1000), -1000, 1000);
    s.correctionOffsetY[h] = storedThousandths(correctionOffset[1]->GetValue(-1000, 1000), -1000, 1000);
    s.correctionFactorX[h] = storedMillionths(correctionFactor[0]->GetValue(0.001, 100), 0.001, 100);
    s.correctionFactorY[h] = storedMillionths(correctionFactor[1]->GetValue(0.001, 100), 0.001, 100);
    s.markDialogFollowUpSeconds[h] = markDialogFollowUp->GetValue();
    s.pilotTimeoutMinutes[h] = pilotMinTimeout->GetValue();

    setFlagBits(&s.pilotFlags[h], 0x1, pilotInvert->GetValue());
    setFlagBits(&s.pilotFlags[h], 0x2, pilotAlwaysOn->GetValue());
    setFlagBits(&s.pilotFlags[h], 0x4, pilotDropHome->GetValue());
    setFlagBits(&s.readyFlags[h], 0x1, readyInvert->GetValue());
    setFlagBits(&s.readyFlags[h], 0x2, readyCombine->GetValue());
    setFlagBits(&s.markDialogFlags[h], 0x1, markDialogInvert->GetValue());
    setFlagBits(&s.markingActiveFlags[h], 0x1, markingActiveInvert->GetValue());
    setFlagBits(&s.confirmFlags, 0x1, restartMarking->GetValue());
    return result;
}

// Enables or greys the controls in three steps: collect the selections and boxes into a plain
// state, let computeControlStates decide, then apply the result. The rules belong in that
// function; nothing here writes settings or changes a selection, so it may be called after each
// change.
void DlgProjectSettings::updateControlStates() {
    if (!scannerController) return;
    projectControlState state;
    state.controllerEntry = scannerController->GetSelection();
    // An entry can be selected without having a plug-in behind it, so both facts are passed on.
    state.controllerIsPlugin = deviceChoicePlugin(scannerControllerLibs, state.controllerEntry) != nullptr;
    state.head = currentHead;
    state.noPilotOutput = (cardCapabilityFlags(project->cardInfo[currentHead]) & CARD_CAP_NO_PILOT_OUTPUT) != 0;
    state.homeTicked = homePosition->GetValue();
    for (int s = 0; s < PORT_SIGNAL_COUNT; ++s)
        state.signals[s] = {selectionOf(signals[s].port), selectionOf(signals[s].bit)};
    // Must come before the computation, since it adds its part to the state the decision is made
    // from.
    gatherPageStates(&state);
    const projectControlEnables e = computeControlStates(state);
    applyPageStates(e);

    enable(scannerConfigure, e.configure);
    const signalControls &pilot = signals[PORT_SIGNAL_PILOT];
    // The casts give the list one element type; the controls are of different classes and the loop
    // could not deduce a common one.
    for (wxWindow *w : {static_cast<wxWindow *>(pilot.port), static_cast<wxWindow *>(pilot.portLabel),
                        static_cast<wxWindow *>(pilot.heading)})
        enable(w, e.pilotPort);
    enable(pilot.bit, e.pilotBit);
    enable(pilot.bitLabel, e.pilotBit);
    enable(pilotInvert, e.pilotSwitches);
    enable(pilotAlwaysOn, e.pilotSwitches);
    enable(pilotDropHome, e.dropHome);
    for (wxWindow *w : {static_cast<wxWindow *>(correctionX), static_cast<wxWindow *>(correctionY),
                        static_cast<wxWindow *>(correctionFactorLabel), static_cast<wxWindow *>(correctionOffsetLabel),
                        static_cast<wxWindow *>(correctionOffsetUnit), static_cast<wxWindow *>(correctionFactor[0]),
                        static_cast<wxWindow *>(correctionFactor[1]), static_cast<wxWindow *>(correctionOffset[0]),
                        static_cast<wxWindow *>(correctionOffset[1])})
        enable(w, e.pilotCorrection);
    enable(pilotMinTimeout, e.minTimeout);
    enable(pilotMinTimeoutLabel, e.minTimeout);
    for (int i = 0; i < 3; ++i) enable(home[i], e.homeFields);
    enable(overrideManualStop, e.homeFields);

    // The port of an output and its bit are enabled separately: the ports share one answer, while
    // the bit lists further down have one for each signal.
    for (portSignal s : {PORT_SIGNAL_READY, PORT_SIGNAL_MARK_DIALOG, PORT_SIGNAL_MARKING_ACTIVE}) {
        enable(signals[s].port, e.outputPorts);
        enable(signals[s].portLabel, e.outputPorts);
        enable(signals[s].heading, e.outputPorts);
    }
    for (portSignal s : {PORT_SIGNAL_INTERLOCK, PORT_SIGNAL_CONFIRM}) {
        enable(signals[s].port, e.inputPorts);
        enable(signals[s].portLabel, e.inputPorts);
        enable(signals[s].heading, e.inputPorts);
    }
    enable(restartMarking, e.inputPorts);
    const struct {
        portSignal signal;
        bool on;
    } bits[] = {{PORT_SIGNAL_READY, e.readyBit},
                {PORT_SIGNAL_MARK_DIALOG, e.markDialogBit},
                {PORT_SIGNAL_MARKING_ACTIVE, e.markingActiveBit},
                {PORT_SIGNAL_INTERLOCK, e.interlockBit},
                {PORT_SIGNAL_CONFIRM, e.confirmBit}};
    for (const auto &b : bits) {
        enable(signals[b.signal].bit, b.on);
        enable(signals[b.signal].bitLabel, b.on);
    }
    enable(readyInvert, e.readySwitches);
    enable(readyCombine, e.readySwitches);
    enable(markDialogInvert, e.markDialogSwitches);
    enable(markDialogFollowUp, e.markDialogSwitches);
    enable(markDialogFollowUpLabel, e.markDialogSwitches);
    enable(markingActiveInvert, e.markingActiveInvert);
}
