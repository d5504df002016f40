/*
 * Lets the user edit the shared auto-arrange settings through a set of check boxes, radio buttons
 * and spin controls. The constructor builds the controls, binds the two check boxes that other
 * controls depend on, and loads the current settings. TransferDataToWindow() and
 * TransferDataFromWindow() translate between the controls and the flag bits and numbers of
 * autoArrangeSettings(), and updateStates() greys out whatever has no effect at the moment.
 */
#include "model/ui/DlgAutoArrangeParams.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "model/resource_bundle.h"

DlgAutoArrangeParams::DlgAutoArrangeParams(wxWindow *parent, const wxString &title, projectData *, engineInitData *)
    : wxDialog(parent, wxID_ANY, title) {
    wxBoxSizer *top = new wxBoxSizer(wxVERTICAL);
    arrangeXY = new wxCheckBox(this, wxID_ANY, ::translate("Arrange in X and Y"));
    arrangeZ = new wxCheckBox(this, wxID_ANY, ::translate("Arrange in Z"));
    fixedZ = new wxCheckBox(this, wxID_ANY, ::translate("Use fixed Z value"));
    // wxRB_GROUP starts a new group and the radio button created next joins it, so choosing one
    // clears the other. Keep the two creations adjacent and in this order.
    alignTop =
        new wxRadioButton(this, wxID_ANY, ::translate("Align at top"), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    alignBottom = new wxRadioButton(this, wxID_ANY, ::translate("Align at bottom"));
    zValue = new wxSpinCtrlDouble(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                  -10000.0, 10000.0, 0.0, 0.1);
    borderDistance = new wxSpinCtrlDouble(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                          wxSP_ARROW_KEYS, 0.0001, 100.0, 5.0, 0.1);
    elementDistance = new wxSpinCtrlDouble(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                           wxSP_ARROW_KEYS, 0.0001, 100.0, 3.0, 0.1);
    // Four digits are needed because the smallest distance allowed is 0.0001; with fewer it would
    // be shown as zero.
    for (wxSpinCtrlDouble *spin : {zValue, borderDistance, elementDistance}) spin->SetDigits(4);

    top->Add(arrangeXY, 0, wxALL, 5);
    top->Add(arrangeZ, 0, wxALL, 5);
    wxFlexGridSizer *grid = new wxFlexGridSizer(2, 5, 5);
    grid->Add(fixedZ, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(zValue, 0, wxEXPAND);
    grid->Add(alignTop, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(alignBottom, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(this, wxID_ANY, ::translate("Distance to borders [mm]")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(borderDistance, 0, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, ::translate("Distance between elements [mm]")), 0,
              wxALIGN_CENTER_VERTICAL);
    grid->Add(elementDistance, 0, wxEXPAND);
    top->Add(grid, 0, wxALL | wxEXPAND, 5);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 5);
    SetSizerAndFit(top);

    // These events come from user clicks only. SetValue() sends none, which is why
    // TransferDataToWindow() calls updateStates() itself.
    arrangeZ->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent &) { updateStates(); });
    fixedZ->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent &) { updateStates(); });
    TransferDataToWindow();
}

bool DlgAutoArrangeParams::TransferDataToWindow() {
    const autoArrangeParams &p = autoArrangeSettings();
    arrangeXY->SetValue(p.flags & AUTO_ARRANGE_XY);
    arrangeZ->SetValue(p.flags & AUTO_ARRANGE_Z);
    fixedZ->SetValue(p.flags & AUTO_ARRANGE_FIXED_Z);
    // Settings with neither alignment bit set show up as bottom, so one radio button is always
    // chosen.
    if (p.flags & AUTO_ARRANGE_ALIGN_TOP)
        alignTop->SetValue(true);
    else
        alignBottom->SetValue(true);
    zValue->SetValue(p.zValue);
    borderDistance->SetValue(p.borderDistance);
    elementDistance->SetValue(p.elementDistance);
    updateStates();
    return true;
}

bool DlgAutoArrangeParams::TransferDataFromWindow() {
    autoArrangeParams p;
    // The flags are rebuilt from zero, so a cleared check box drops its bit. With only the XY box
    // checked and bottom chosen, the result is AUTO_ARRANGE_XY | AUTO_ARRANGE_ALIGN_BOTTOM.
    // Disabled controls are read as well, so their values survive while Z arranging is off.
    p.flags = 0;
    if (arrangeXY->GetValue()) p.flags |= AUTO_ARRANGE_XY;
    if (arrangeZ->GetValue()) p.flags |= AUTO_ARRANGE_Z;
    if (fixedZ->GetValue()) p.flags |= AUTO_ARRANGE_FIXED_Z;
    p.flags |= alignTop->GetValue() ? AUTO_ARRANGE_ALIGN_TOP : AUTO_ARRANGE_ALIGN_BOTTOM;
    p.zValue = zValue->GetValue();
    p.borderDistance = borderDistance->GetValue();
    p.elementDistance = elementDistance->GetValue();
    autoArrangeSettings() = p;
    return true;
}

void DlgAutoArrangeParams::updateStates() {
    const bool z = arrangeZ->GetValue();
    fixedZ->Enable(z);
    // The number needs both boxes: with Z arranging off it stays disabled even if the fixed Z box
    // is still checked.
    zValue->Enable(z && fixedZ->GetValue());
    alignTop->Enable(z);
    alignBottom->Enable(z);
}
