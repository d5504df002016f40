/*
 * Asks which parts of a project to save and keeps the answer in one static record that all
 * instances share. The constructor fills the check boxes from that record, OK writes them back,
 * and getSelection turns it into flags, so the flags are current only after ShowModal has returned
 * wxID_OK.
 */
#include "dialogs/DlgSaveProject.h"

#include <wx/checkbox.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>

#include "model/elements/entityServices.h"
#include "model/files/drvxProject.h"
#include "model/resource_bundle.h"

saveProjectChoices DlgSaveProject::saveChoices;

wxBEGIN_EVENT_TABLE(DlgSaveProject, DlgBase)
    EVT_BUTTON(wxID_ANY, DlgSaveProject::OnButton)
wxEND_EVENT_TABLE()

namespace {

// Without a registered hook the dialog simply gets no parent.
wxWindow *mainWindow() { return entityHost.getMainWindow ? entityHost.getMainWindow() : nullptr; }

wxCheckBox *addChoice(wxWindow *panel, wxGridBagSizer *grid, int row, const char *label, bool value) {
    auto *box = new wxCheckBox(panel, wxID_ANY, translate(label));
    box->SetValue(value);
    grid->Add(box, wxGBPosition(row, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    return box;
}

}  // namespace

DlgSaveProject::DlgSaveProject(bool offerDontShow)
    : DlgBase(mainWindow(), wxID_ANY, translate("Save which project data?"), nullptr) {
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *panel = new wxPanel(this);
    top->Add(panel, 0, wxEXPAND);
    auto *grid = new wxGridBagSizer(4, 4);
    settingsBox = addChoice(panel, grid, 0, "Hardware and Workspace Settings", saveChoices.settings);
    pensBox = addChoice(panel, grid, 1, "Pens (Laser and Scanner Parameters)", saveChoices.pens);
    elementsBox = addChoice(panel, grid, 2, "Project Elements", saveChoices.elements);
    if (offerDontShow) {
        grid->Add(new wxStaticLine(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL),
                  wxGBPosition(3, 0), wxDefaultSpan, wxEXPAND);
        dontShowBox = addChoice(panel, grid, 4, "Don't show this dialogue again", false);
    } else {
        // Drops an earlier opt-out for good; otherwise ShowModal would return at once and this
        // dialog would never appear.
        saveChoices.dontShowAgain = false;
    }
    panel->SetSizer(grid);
    // With only an OK button, the close box and Esc would press it and save;
    // they cancel instead and leave the choices as they were.
    SetEscapeId(wxID_CANCEL);
    addButtonSizer(this, top, wxOK);
    SetSizer(top);
    Layout();
    top->Fit(this);
    Centre();
}

// After an opt-out this answers OK without showing anything, and the stored choices stand as the
// selection.
int DlgSaveProject::ShowModal() {
    if (saveChoices.dontShowAgain) return wxID_OK;
    return DlgBase::ShowModal();
}

// The event table sends every button here; those other than OK are skipped on, so that the base
// class still handles cancelling.
void DlgSaveProject::OnButton(wxCommandEvent &event) {
    if (event.GetId() != wxID_OK) {
        event.Skip();
        return;
    }
    saveChoices.settings = settingsBox->GetValue();
    saveChoices.pens = pensBox->GetValue();
    saveChoices.elements = elementsBox->GetValue();
    if (dontShowBox) saveChoices.dontShowAgain = dontShowBox->GetValue();
    if (IsModal()) {
        EndModal(wxID_OK);
    } else {
        // EndModal is valid only inside a modal loop, so a modeless dialog stores its result and
        // hides.
        SetReturnCode(wxID_OK);
        Hide();
    }
}

// Settings and elements ticked without pens give PROJECT_SAVE_SETTINGS | PROJECT_SAVE_ELEMENTS;
// nothing ticked gives 0, even after OK.
int DlgSaveProject::getSelection() {
    return (saveChoices.settings ? PROJECT_SAVE_SETTINGS : 0) | (saveChoices.pens ? PROJECT_SAVE_PENS : 0) |
           (saveChoices.elements ? PROJECT_SAVE_ELEMENTS : 0);
}
