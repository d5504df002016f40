// The Multihead page: hybrid or single/multi-head mode, each head's name and
// run options, sequential operation. Roles and mode take effect in the
// project at once; names and sequential operation on OK.
#include <wx/checkbox.h>
#include <wx/gbsizer.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>

#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "ruvo_msgbox.h"
#include "settings/project/DlgProjectSettings.h"
#include "settings/project/pageRules.h"

namespace {

// Builds the grid of head rows and keeps it in step with the project. Controls are created once by
// buildMultiheadPage with their names and mode filled in, while the run option boxes stay unticked
// until updateMultiheadRows has run. A click goes to handleMultiheadEvent, which changes the flags
// in project->settings and then calls updateMultiheadRows. That method hands a snapshot of the
// settings to computeMultiheadRows and puts the answer on the controls, so the rules live there
// and not here.
constexpr uint32_t INT_FLAG_NO_HYBRID = 0x1;
constexpr uint32_t SETTINGS_FLAG_SEQUENTIAL = 0x10000;
// The order is shared with the column titles and with the first index of headRunBox: entry o
// belongs to the box in column 2 + o. The first three entries are roles and are handled
// differently from the last two, so a new option must not be put among them.
const uint32_t runOptionBits[5] = {HEAD_RUN_AUTOMATIC, HEAD_RUN_CONTOUR, HEAD_RUN_HATCH, HEAD_RUN_REQUIRE_TRIGGER,
                                   HEAD_RUN_WAIT_FOR_TOOL};

}  // namespace

void DlgProjectSettings::buildMultiheadPage(wxScrolledWindow *page, wxGridBagSizer *grid) {
    const projectSettings &s = project->settings;
    const uint8_t keyboard = init ? init->virtualKeyboard : 0;
    // h is the row of the column titles: 1 without the mode buttons, 3 with them. Head rows start
    // at h + 1 and the sequential box sits at h + 10, so with the buttons they begin at rows 4 and
    // 13. The layout has room for nine heads at most.
    int h = 1;
    // A null init counts as no restriction, so the mode buttons are built then too.
    if (!(init && (init->intFlags & INT_FLAG_NO_HYBRID))) {
        hybridMode = new wxRadioButton(page, wxID_ANY, translate("Hybrid mode"), wxDefaultPosition, wxDefaultSize,
                                       wxRB_GROUP);
        // Stays greyed until updateMultiheadRows finds that the rules allow hybrid mode.
        hybridMode->Disable();
        grid->Add(hybridMode, wxGBPosition(1, 0), wxGBSpan(1, 5), wxEXPAND);
        singleMode = new wxRadioButton(page, wxID_ANY, translate("Single-/multihead mode"));
        grid->Add(singleMode, wxGBPosition(2, 0), wxGBSpan(1, 5), wxEXPAND);
        const bool hybrid = (s.settingsFlags & SETTINGS_FLAG_HYBRID) != 0;
        hybridMode->SetValue(hybrid);
        singleMode->SetValue(!hybrid);
        hybridMode->Bind(wxEVT_RADIOBUTTON, &DlgProjectSettings::OnControlEvent, this);
        singleMode->Bind(wxEVT_RADIOBUTTON, &DlgProjectSettings::OnControlEvent, this);
        h = 3;
    }
    const char *titles[] = {"Name", "Automatic", "Contour", "Hatch", "Require trigger", "Wait for tool"};
    for (int c = 0; c < 6; ++c) grid->Add(new wxStaticText(page, wxID_ANY, translate(titles[c])), wxGBPosition(h, 1 + c));
    for (int head = 0; head < SKRV_HEAD_COUNT; ++head) {
        const int row = h + 1 + head;
        headRowLabel[head] = new wxStaticText(page, wxID_ANY, getHeadName(project->settings, head) + ":");
        grid->Add(headRowLabel[head], wxGBPosition(row, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        headNameField[head] = new ruvoTextCtrl(page, wxID_ANY, readTextField(s.headName[head], sizeof s.headName[head]),
                                               wxDefaultPosition, wxDefaultSize, 0, keyboard);
        grid->Add(headNameField[head], wxGBPosition(row, 1), wxDefaultSpan, wxEXPAND);
        for (int o = 0; o < 5; ++o) {
            headRunBox[o][head] = new wxCheckBox(page, wxID_ANY, wxEmptyString);
            grid->Add(headRunBox[o][head], wxGBPosition(row, 2 + o), wxDefaultSpan, wxALIGN_CENTER);
        }
    }
    sequentialOperation = new wxCheckBox(page, wxID_ANY, translate("Sequential operation"));
    sequentialOperation->SetValue((s.settingsFlags & SETTINGS_FLAG_SEQUENTIAL) != 0);
    grid->Add(sequentialOperation, wxGBPosition(h + 10, 1), wxGBSpan(1, 3), wxEXPAND);
}

void DlgProjectSettings::updateMultiheadRows() {
    // This box is the last control the page creates, so once it exists the rows above it exist as
    // well. The mode buttons are optional and are tested on their own below.
    if (!sequentialOperation) return;
    projectSettings &s = project->settings;
    multiheadState state;
    state.settingsFlags = s.settingsFlags;
    for (int h = 0; h < SKRV_HEAD_COUNT; ++h) {
        // A head counts as having a controller when its stored name is not empty; whether the
        // plug-in can be loaded plays no part here.
        state.headHasController[h] = !readTextField(s.scannerControllerName[h], SKRV_NAME_FIELD_BYTES).empty();
        state.headRunFlags[h] = s.multiheadFlags[h];
    }
    const multiheadRows rows = computeMultiheadRows(state);
    for (int h = 0; h < SKRV_HEAD_COUNT; ++h) {
        headRowLabel[h]->Enable(rows.rowEnabled[h]);
        headNameField[h]->Enable(rows.rowEnabled[h]);
        for (int o = 0; o < 5; ++o) {
            headRunBox[o][h]->Enable(rows.rowEnabled[h]);
            // Setting a value from code sends no checkbox event, so this does not lead back into
            // handleMultiheadEvent.
            headRunBox[o][h]->SetValue((rows.runFlags[h] & runOptionBits[o]) != 0);
        }
    }
    // Head 0 is the one head whose computed flags go back into the project. For the others the
    // computed flags are just shown.
    s.multiheadFlags[0] = rows.runFlags[0];
    sequentialOperation->Enable(rows.sequential);
    if (hybridMode) {
        hybridMode->Enable(rows.hybridEnabled);
        if (rows.forceSingle) {
            hybridMode->SetValue(false);
            singleMode->SetValue(true);
        }
    }
}

bool DlgProjectSettings::handleMultiheadEvent(wxWindow *source) {
    projectSettings &s = project->settings;
    if (hybridMode && source == hybridMode) {
        // A stored configuration block for the first motion controller is what counts as
        // configured; hybridModeSupported weighs it together with that controller's axis flags.
        const bool configured = project->deviceBlocks[DEVICE_BLOCK_MOTION2] != nullptr;
        if (hybridModeSupported(configured, s.axisFlags[0])) {
            s.settingsFlags |= SETTINGS_FLAG_HYBRID;
        } else {
            ruvoMessageBox(nullptr, true,
                           translate("First motor controller was not configured properly for use with hybrid mode, "
                                     "switching back to default!"),
                           translate("Warning"), wxOK | wxICON_EXCLAMATION, this);
            s.settingsFlags &= ~SETTINGS_FLAG_HYBRID;
            // The click has already moved the radio selection, so it is put back by hand after the
            // flag is cleared.
            hybridMode->SetValue(false);
            singleMode->SetValue(true);
        }
        updateMultiheadRows();
        return true;
    }
    if (singleMode && source == singleMode) {
        s.settingsFlags &= ~SETTINGS_FLAG_HYBRID;
        updateMultiheadRows();
        return true;
    }
    for (int h = 0; h < SKRV_HEAD_COUNT; ++h) {
        for (int o = 0; o < 5; ++o) {
            if (source != headRunBox[o][h]) continue;
            const uint32_t bit = runOptionBits[o];
            // Roles ignore eventChecked: a click on a role box asks for that role whether the box
            // was ticked or cleared. setHeadRunRole gets the flags of all heads, not just this
            // one. With o = 4 the bit is HEAD_RUN_WAIT_FOR_TOOL, and it simply follows the tick.
            if (o < 3) {
                setHeadRunRole(s.multiheadFlags, h, bit);
            } else if (eventChecked) {
                s.multiheadFlags[h] |= bit;
            } else {
                s.multiheadFlags[h] &= ~bit;
            }
            updateMultiheadRows();
            return true;
        }
    }
    return false;
}
