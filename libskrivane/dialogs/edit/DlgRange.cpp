/*
 * Offers two spin buttons for the first and last item and copies them to the caller's ints on OK.
 * Both pointers are kept until then, so the ints must outlive the dialog; either may be null, and
 * its value is then not handed back.
 */
#include "dialogs/edit/DlgRange.h"

#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <algorithm>

#include "dialogs/edit/editDialogParts.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"

DlgRange::DlgRange(wxWindow *, const wxString &title, int *start, int *end, int, int maximum)
    : DlgBase(nullptr, wxID_ANY, title, nullptr), m_startOut(start), m_endOut(end) {
    // At least one item is assumed, because std::clamp and the spin buttons below need an upper
    // limit that is not below 1.
    maximum = std::max(1, maximum);
    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    grid->Add(2, 2, wxGBPosition(0, 0));
    grid->Add(new wxStaticText(panel, wxID_ANY, "Start"), wxGBPosition(1, 1));
    grid->Add(new wxStaticText(panel, wxID_ANY, "End"), wxGBPosition(1, 2));
    grid->Add(new wxStaticText(panel, wxID_ANY, translate("Range") + ":"), wxGBPosition(2, 0), wxDefaultSpan,
              wxALIGN_CENTER_VERTICAL);
    const uint8_t option = inputControlOption(nullptr);
    // A start outside the range is pulled to its nearest end: with a maximum of 5, a start of 7
    // opens as 5 and a start of 0 as 1.
    const int first = start ? std::clamp(*start, 1, maximum) : 1;
    // GTK's spin buttons need more than 90 pixels with their two buttons:
    // they take their own width.
    m_start = new ruvoSpinCtrl(panel, wxID_ANY, first, 1, maximum, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                               option);
    // The end opens at the maximum whatever the caller's int holds, so an untouched dialog runs to
    // the last item.
    m_end = new ruvoSpinCtrl(panel, wxID_ANY, maximum, 1, maximum, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                             option);
    grid->Add(m_start, wxGBPosition(2, 1), wxDefaultSpan, wxEXPAND);
    grid->Add(m_end, wxGBPosition(2, 2), wxDefaultSpan, wxEXPAND);
    grid->Add(new wxStaticLine(panel), wxGBPosition(3, 0), wxGBSpan(1, 3), wxEXPAND);
    grid->AddGrowableCol(1);
    grid->AddGrowableCol(2);
    layoutEditDialog(this, panel, grid, wxOK | wxCANCEL);
    Centre();
    Bind(wxEVT_BUTTON, &DlgRange::OnButton, this);
}

void DlgRange::OnButton(wxCommandEvent &event) {
    // Recorded before the id is examined, so it is set for Cancel as well as for OK.
    m_lastButton = event.GetId();
    if (event.GetId() == wxID_OK) {
        if (m_startOut) *m_startOut = m_start->GetValue();
        if (m_endOut) *m_endOut = m_end->GetValue();
        EndModal(wxID_OK);
    } else if (event.GetId() == wxID_CANCEL) {
        EndModal(wxID_CANCEL);
    }
}
