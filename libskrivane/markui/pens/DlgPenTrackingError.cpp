#include "markui/pens/DlgPenTrackingError.h"

#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "dialogs/DlgBase.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"

namespace {

struct scanheadType {
    const char *label;  // shown as it stands
    // In ms, the unit of m_trackingError.
    double trackingError;
};
// The order fixes the buttons: m_typeButtons[i] is labelled from entry i, and onOK reads the value
// back with the same index. A fifth entry would also need a larger m_typeButtons and longer loops.
const scanheadType kScanheads[4] = {{"Brenvik A Scanhead", 0.18},
                                    {"Brenvik B Scanhead", 0.26},
                                    {"Brenvik C Scanhead", 0.32},
                                    {"Brenvik D Scanhead", 0.58}};

}  // namespace

wxBEGIN_EVENT_TABLE(DlgPenTrackingError, wxDialog) EVT_BUTTON(wxID_OK, DlgPenTrackingError::onOK) wxEND_EVENT_TABLE()

DlgPenTrackingError::DlgPenTrackingError(wxWindow *parent)
    : wxDialog(parent, wxID_ANY, translate("Auto-generate delays"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSTAY_ON_TOP),
      m_trackingError(-1) {
    wxBoxSizer *box = new wxBoxSizer(wxVERTICAL);
    SetSizer(box);
    wxPanel *panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    box->Add(panel, 1, wxEXPAND);
    wxGridBagSizer *grid = new wxGridBagSizer(2, 2);
    panel->SetSizer(grid);
    grid->Add(new wxStaticText(panel, wxID_ANY, "", wxDefaultPosition, wxSize(2, 2)), wxGBPosition(0, 0));
    grid->Add(new wxStaticText(panel, wxID_ANY, translate("Select type of used scanhead") + ":"), wxGBPosition(1, 1),
              wxGBSpan(1, 5), wxALIGN_CENTER_VERTICAL);
    // Nothing is selected at first, so that "OK" without a choice takes the
    // field's value. The toolkit always selects one button of a group, so
    // the group starts at a hidden button that holds that selection.
    wxRadioButton *none =
        new wxRadioButton(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    none->Hide();
    for (int i = 0; i < 4; ++i) {
        m_typeButtons[i] = new wxRadioButton(panel, wxID_ANY, kScanheads[i].label);
        grid->Add(m_typeButtons[i], wxGBPosition(2 + i, 1), wxGBSpan(1, 4), wxEXPAND);
    }
    // Joins the same group as the heads, because no button since the hidden one carries
    // wxRB_GROUP.
    m_otherButton = new wxRadioButton(panel, wxID_ANY, translate("Other"));
    grid->Add(m_otherButton, wxGBPosition(6, 1), wxGBSpan(1, 4), wxEXPAND);
    none->SetValue(true);
    for (wxRadioButton *b : m_typeButtons) b->Bind(wxEVT_RADIOBUTTON, &DlgPenTrackingError::onRadioButton, this);
    m_otherButton->Bind(wxEVT_RADIOBUTTON, &DlgPenTrackingError::onRadioButton, this);
    grid->Add(new wxStaticText(panel, wxID_ANY, "    "), wxGBPosition(7, 1));
    m_trackingLabel = new wxStaticText(panel, wxID_ANY, translate("Tracking error") + ":");
    grid->Add(m_trackingLabel, wxGBPosition(7, 2), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    m_trackingField = new ruvoFloatCtrl(panel, wxID_ANY, 0.3, 4, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    grid->Add(m_trackingField, wxGBPosition(7, 3), wxDefaultSpan, wxEXPAND);
    m_trackingUnit = new wxStaticText(panel, wxID_ANY, translate("msec") + " ");
    grid->Add(m_trackingUnit, wxGBPosition(7, 4), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticLine(panel), wxGBPosition(8, 0), wxGBSpan(1, 6), wxEXPAND);
    addButtonSizer(this, box, wxOK | wxCANCEL);
    Fit();
    // No button has sent an event yet, so the field's first state has to be set by hand.
    updateControls();
}

void DlgPenTrackingError::updateControls() {
    const bool other = m_otherButton->GetValue();
    m_trackingLabel->Enable(other);
    m_trackingField->Enable(other);
    m_trackingUnit->Enable(other);
}

void DlgPenTrackingError::onRadioButton(wxCommandEvent &) { updateControls(); }

// The table values are positive, so a negative value means that no head was selected: the second
// button gives 0.26 and ends the loop, while "Other" or no choice leads to the field.
void DlgPenTrackingError::onOK(wxCommandEvent &event) {
    double value = -1;
    for (int i = 0; i < 4 && value < 0; ++i)
        if (m_typeButtons[i]->GetValue()) value = kScanheads[i].trackingError;
    if (value < 0) value = m_trackingField->GetValue(0.01, 1000);
    m_trackingError = value;
    // Without Skip() the dialog's own handling of "OK" would not run and the window would stay
    // open.
    event.Skip();
}
