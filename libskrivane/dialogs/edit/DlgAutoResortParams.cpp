/*
 * Shows a single count, taken from editParameters(), and writes it back when OK is pressed. The
 * lone radio button is a label in effect: its state is never read, and its events reach the
 * handler only to be dropped.
 */
#include "dialogs/edit/DlgAutoResortParams.h"

#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/statline.h>

#include "dialogs/edit/editParameters.h"
#include "dialogs/edit/editDialogParts.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"

DlgAutoResortParams::DlgAutoResortParams(wxWindow *parent, const wxString &title)
    : DlgBase(parent, wxID_ANY, title, nullptr) {
    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    // The only way of resorting there is; the button shows what the count means.
    m_skipChoice = new wxRadioButton(panel, wxID_ANY, translate("Skip fixed size") + ":", wxDefaultPosition,
                                     wxDefaultSize, wxRB_GROUP);
    m_skipChoice->SetValue(true);
    grid->Add(m_skipChoice, wxGBPosition(0, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    // The spin control limits the count to 2 to 500, so OnButton() stores it without a check of
    // its own.
    m_skipCount = new ruvoSpinCtrl(panel, wxID_ANY, editParameters().resortSkipCount, 2, 500, wxDefaultPosition,
                                   wxDefaultSize, wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, inputControlOption(nullptr));
    grid->Add(m_skipCount, wxGBPosition(0, 1), wxDefaultSpan, wxEXPAND);
    grid->Add(new wxStaticLine(panel), wxGBPosition(1, 0), wxGBSpan(1, 3), wxEXPAND);
    layoutEditDialog(this, panel, grid, wxOK);
    // With OK as the only button, this gives the user a way out that leaves the stored count
    // alone.
    closeWithoutAccepting(this);
    Bind(wxEVT_BUTTON, &DlgAutoResortParams::OnButton, this);
    Bind(wxEVT_RADIOBUTTON, &DlgAutoResortParams::OnButton, this);
}

void DlgAutoResortParams::OnButton(wxCommandEvent &event) {
    if (event.GetId() != wxID_OK) return;
    editParameters().resortSkipCount = m_skipCount->GetValue();
    EndModal(wxID_OK);
}
