// The named-data dialog (see DlgSendNamedData.h).
#include "canvas/DlgSendNamedData.h"

#include <wx/checkbox.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "model/elements/entityGroup.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"

// wxID_ANY sends the click of any button in the dialog to the one handler, which tells them apart
// by id.
wxBEGIN_EVENT_TABLE(DlgSendNamedData, DlgBase) EVT_BUTTON(wxID_ANY, DlgSendNamedData::OnButtonClick)
    wxEND_EVENT_TABLE()

DlgSendNamedData::DlgSendNamedData(projectData *project, wxWindow *parent, entityBase *selection,
                                   const wxString &title, const wxString &defaultName, bool fullData)
    : DlgBase(parent, 0, title, nullptr),
      m_fullData(false),
      m_selectedOnly(false),
      m_resetAfterDownload(false) {
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    grid->Add(new wxStaticText(panel, wxID_ANY, translate("Name") + ": "), wxGBPosition(0, 0), wxDefaultSpan,
              wxALIGN_CENTER_VERTICAL);
    m_nameCtrl = new ruvoTextCtrl(panel, wxID_ANY, defaultName, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    grid->Add(m_nameCtrl, wxGBPosition(0, 1), wxDefaultSpan, wxEXPAND);

    m_selectedOnlyBox = new wxCheckBox(panel, wxID_ANY, translate("Selected elements only"));
    // The cast gives null both for a null selection and for an element that is not a group, so one
    // test covers both; an empty group disables the box as well.
    auto *group = dynamic_cast<entityGroup *>(selection);
    m_selectedOnlyBox->Enable(group && group->getChildCount() > 0);
    grid->Add(m_selectedOnlyBox, wxGBPosition(1, 0), wxGBSpan(1, 2));

    // Full data for every card means something only with more than one
    // head's card in use; the choice passed in still shows (and returns).
    m_fullDataBox = new wxCheckBox(panel, wxID_ANY, translate("Send full data to all cards"));
    m_fullDataBox->SetValue(fullData);
    int cardsInUse = 0;
    if (project)
        for (int32_t state : project->cardState)
            if (state == 1) ++cardsInUse;
    // Only a state of exactly 1 counts. States 1, 0, 1 give 2 and enable the box; 1, 0, 0 give 1
    // and leave it disabled, as does a null project. Disabling does not clear the tick set above.
    m_fullDataBox->Enable(cardsInUse > 1);
    grid->Add(m_fullDataBox, wxGBPosition(2, 0), wxGBSpan(1, 2));

    m_resetBox = new wxCheckBox(panel, wxID_ANY, translate("Reset controller after download"));
    grid->Add(m_resetBox, wxGBPosition(3, 0), wxGBSpan(1, 2));
    grid->Add(new wxStaticLine(panel), wxGBPosition(4, 0), wxGBSpan(1, 2), wxEXPAND);
    // Column 1 holds the name field, so extra width goes to it and not to the label.
    grid->AddGrowableCol(1);
    panel->SetSizer(grid);
    top->Add(panel, 1, wxEXPAND | wxALL, 4);
    addButtonSizer(this, top, wxOK | wxCANCEL);
    SetSizer(top);
    wxSize size = top->Fit(this);
    // Fit has already shrunk the dialog to its contents; this adds 20 pixels of width, which
    // Layout then hands out before the dialog is centred.
    SetSize(size.x + 20, size.y);
    Layout();
    Centre();
    Raise();
}

// Nothing to delete: the controls are child windows, which wxWidgets destroys along with the
// dialog, and the member pointers do not own them.
DlgSendNamedData::~DlgSendNamedData() = default;

int DlgSendNamedData::ShowModal() {
    Show();
    Raise();
    return DlgBase::ShowModal();
}

void DlgSendNamedData::OnButtonClick(wxCommandEvent &event) {
    switch (event.GetId()) {
        case wxID_OK:
            // The answers are copied before EndModal, so they are in place when ShowModal returns
            // to the caller. Cancel copies nothing: the name stays empty and the three flags stay
            // false, m_fullData included, even if the box was opened ticked.
            m_name = m_nameCtrl->GetValue();
            m_selectedOnly = m_selectedOnlyBox->GetValue();
            m_fullData = m_fullDataBox->GetValue();
            m_resetAfterDownload = m_resetBox->GetValue();
            EndModal(wxID_OK);
            break;
        case wxID_CANCEL:
            EndModal(wxID_CANCEL);
            break;
        default:
            break;
    }
}
