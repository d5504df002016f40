/*
 * Shows one number field and reads it when OK is pressed, within the limits given by the caller.
 * The result stays in m_value for the caller to fetch; nothing here writes it back to
 * editParameters(). After Cancel, m_value still holds the number the dialog opened with.
 */
#include "dialogs/edit/DlgDoubleValueInput.h"

#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "dialogs/edit/editParameters.h"
#include "dialogs/edit/editDialogParts.h"
#include "ruvo_controls.h"

DlgDoubleValueInput::DlgDoubleValueInput(wxWindow *parent, const wxString &title, const wxString &label,
                                         const wxString &unit, int, double minValue, double maxValue, uint8_t option)
    : DlgBase(parent, wxID_ANY, title, nullptr),
      m_value(editParameters().groundVectorLength),
      m_minValue(minValue),
      m_maxValue(maxValue) {
    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    grid->Add(2, 2, wxGBPosition(0, 0));
    grid->Add(new wxStaticText(panel, wxID_ANY, label + ":"), wxGBPosition(1, 0), wxDefaultSpan,
              wxALIGN_CENTER_VERTICAL);
    // The limits play no part here; they are applied when OK reads the field.
    m_field = makeFloatField(panel, m_value, -1, option, 90);
    grid->Add(m_field, wxGBPosition(1, 1), wxDefaultSpan, wxEXPAND);
    grid->Add(new wxStaticText(panel, wxID_ANY, unit), wxGBPosition(1, 2), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticLine(panel), wxGBPosition(2, 0), wxGBSpan(1, 5), wxEXPAND);
    for (int c = 0; c <= 2; c++) grid->AddGrowableCol(c);
    layoutEditDialog(this, panel, grid, wxOK | wxCANCEL);
    Centre();
    Bind(wxEVT_BUTTON, &DlgDoubleValueInput::OnButton, this);
    // Enter is consumed without Skip(), so it goes no further than this dialog and does not read
    // the field.
    Bind(wxEVT_TEXT_ENTER, [](wxCommandEvent &) {});
}

void DlgDoubleValueInput::OnButton(wxCommandEvent &event) {
    if (event.GetId() == wxID_OK) {
        m_value = m_field->GetValue(m_minValue, m_maxValue);
        EndModal(wxID_OK);
    } else if (event.GetId() == wxID_CANCEL) {
        EndModal(wxID_CANCEL);
    }
}
