/*
 * Edits the HPGL settings for both directions: imports get the colour and dot style boxes, exports
 * the box for one file per slice. The unit is kept in the dialog itself and askHPGL copies it out
 * through a pointer, while the boxes are read from and written to the shared importOptions(). The
 * static hook registers askHPGL for imports. OnButton relies on importMode to know which boxes
 * were created, as the others are null.
 */
#include "import/text/ui/DlgImportHPGL.h"

#include <wx/checkbox.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "import/text/exportWalk.h"
#include "import/text/hpgl.h"
#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"

namespace {
const int ID_UNIT = wxID_HIGHEST + 1;
}

DlgImportHPGL::DlgImportHPGL(wxWindow *owner, const wxString &title, bool import, projectData *project,
                             engineInitData *engine)
    : DlgImportBase(owner, title, engine), importMode(import) {
    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    grid->Add(new wxStaticText(panel, wxID_ANY, translate("HPGL Unit Size")), wxGBPosition(0, 0), wxDefaultSpan,
              wxALIGN_CENTER_VERTICAL);
    // Starts at 0.01 each time instead of at a remembered value, equal to the initial value of the
    // member unit.
    unitField = new ruvoFloatCtrl(panel, ID_UNIT, 0.01, -1, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    grid->Add(unitField, wxGBPosition(0, 1), wxDefaultSpan, wxEXPAND);
    grid->Add(new wxStaticText(panel, wxID_ANY, translate("mm")), wxGBPosition(0, 2), wxDefaultSpan,
              wxALIGN_CENTER_VERTICAL);
    const importOptionsRecord &o = importOptions();
    if (importMode) {
        separateBox = new wxCheckBox(panel, wxID_ANY, translate("Separate elements by colour"));
        separateBox->SetValue(o.hpglSeparateByColour);
        grid->Add(separateBox, wxGBPosition(1, 0), wxGBSpan(1, 3));
        customDotBox = new wxCheckBox(panel, wxID_ANY, translate("Use custom dot style"));
        customDotBox->SetValue(o.hpglCustomDot);
        grid->Add(customDotBox, wxGBPosition(2, 0), wxGBSpan(1, 3));
    } else {
        slicesBox = new wxCheckBox(panel, wxID_ANY, translate("Slices into separate files"));
        slicesBox->SetValue(o.hpglSlicesToFiles);
        // The null test must come first, as project is dereferenced for the search. A disabled box
        // still holds the remembered tick, and OK writes it back unchanged.
        slicesBox->Enable(project && containsSlice(project->rootGroup));
        grid->Add(slicesBox, wxGBPosition(1, 0), wxGBSpan(1, 3));
    }
    grid->AddGrowableCol(1);
    panel->SetSizer(grid);
    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND | wxALL, 4);
    // An export overwrites the chosen file: it can still be called off here.
    if (!importMode) offerCancel();
    addButtonSizer(this, top, importMode ? wxOK : wxOK | wxCANCEL);
    SetSizerAndFit(top);
    Centre(wxBOTH);
    bindButtons();
    unitField->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent &e) { onFocusLost(e, ID_UNIT); });
    Raise();
}

void DlgImportHPGL::OnButton(int id) {
    if (id == wxID_OK) {
        unit = unitField->GetValue(0.0001, 100);
        importOptionsRecord &o = importOptions();
        if (importMode) {
            o.hpglSeparateByColour = separateBox->GetValue();
            o.hpglCustomDot = customDotBox->GetValue();
            // An import clears the export's slice option, so a tick made for an export lasts until
            // the next import dialog is confirmed.
            o.hpglSlicesToFiles = 0;
        } else {
            o.hpglSlicesToFiles = slicesBox->GetValue();
        }
        if (IsModal())
            EndModal(wxID_OK);
        else
            Hide();
    } else if (id == ID_UNIT) {
        // Reached by leaving the unit field or pressing Enter in it: the unit is taken, the dialog
        // stays open and the boxes are not stored yet.
        unit = unitField->GetValue(0.0001, 100);
    }
}

namespace {

void askHPGL(wxWindow *owner, projectData *project, engineInitData *engine, double *unit) {
    DlgImportHPGL dialog(owner, translate("HPGL Import Parameters"), true, project, engine);
    // Imports have no Cancel, so the wxID_OK branch has set unit by the time this returns.
    dialog.ShowModal();
    *unit = dialog.unit;
}

struct hpglDialogHook {
    hpglDialogHook() { importDialogs().hpglImport = &askHPGL; }
} registerHPGLDialog;

}  // namespace
