/*
 * Asks the user for the DXF import parameters and hooks that question into the import dialogs. A
 * static object stores askDXF in importDialogs() while the program starts; a call through that
 * hook builds the dialog from the shared importOptions() record and runs it modally. OK writes the
 * check boxes back to that record, while the segment count goes to the caller through arcSegments.
 */
#include "import/dxf/ui/DlgImportDXF.h"

#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "import/dxf/dxf.h"
#include "import/importTypes.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"

DlgImportDXF::DlgImportDXF(wxWindow *owner, const wxString &title, engineInitData *engine)
    : DlgImportBase(owner, title, engine) {
    auto *panel = new wxPanel(this);
    auto *column = new wxBoxSizer(wxVERTICAL);
    auto *row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(panel, wxID_ANY, translate("Arc segment num")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    // The control holds the count within 3 to 100 and starts at the default, not at the count last
    // used.
    segmentsField = new ruvoSpinCtrl(panel, wxID_ANY, DXF_DEFAULT_ARC_SEGMENTS, 3, 100);
    row->Add(segmentsField, 1, wxEXPAND);
    column->Add(row, 0, wxEXPAND | wxBOTTOM, 4);
    const importOptionsRecord &o = importOptions();
    customDotBox = new wxCheckBox(panel, wxID_ANY, translate("Use custom dot style"));
    customDotBox->SetValue(o.dxfCustomDot);
    separateLayersBox = new wxCheckBox(panel, wxID_ANY, translate("Separate layers"));
    separateLayersBox->SetValue(o.dxfSeparateLayers);
    textElementsBox = new wxCheckBox(panel, wxID_ANY, translate("Use Text primary elements"));
    textElementsBox->SetValue(o.dxfTextElements);
    for (wxCheckBox *box : {customDotBox, separateLayersBox, textElementsBox}) column->Add(box, 0, wxBOTTOM, 4);
    column->Add(new wxStaticLine(panel), 0, wxEXPAND | wxTOP, 4);
    panel->SetSizer(column);
    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND | wxALL, 4);
    addButtonSizer(this, top, wxOK);
    SetSizerAndFit(top);
    Centre(wxBOTH);
    bindButtons();
    Raise();
}

void DlgImportDXF::OnButton(int id) {
    // Other buttons leave arcSegments and the shared options as they were.
    if (id != wxID_OK) return;
    arcSegments = segmentsField->GetValue();
    importOptionsRecord &o = importOptions();
    o.dxfCustomDot = customDotBox->GetValue();
    o.dxfSeparateLayers = separateLayersBox->GetValue();
    o.dxfTextElements = textElementsBox->GetValue();
    // EndModal may only be called while the modal loop runs; a dialog shown modelessly is hidden
    // instead.
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
}

namespace {

int askDXF(wxWindow *owner, engineInitData *engine) {
    DlgImportDXF dialog(owner, translate("DXF Import Parameters"), engine);
    dialog.ShowModal();
    // Without OK this is still the 24 that arcSegments starts with.
    return dialog.arcSegments;
}

struct dxfDialogHook {
    dxfDialogHook() { importDialogs().dxfImport = &askDXF; }
} registerDXFDialog;

}  // namespace
