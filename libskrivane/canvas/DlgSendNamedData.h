// Asks, before marking data is stored on the controller cards under a name,
// for that name and three options. It only collects the answers; the
// send-named-data command stores the name and the full-data choice for the
// next time and sends the data.
#pragma once

#include <wx/string.h>

#include "dialogs/DlgBase.h"

class entityBase;
class ruvoTextCtrl;
class wxCheckBox;
struct projectData;

class DlgSendNamedData : public DlgBase {
  public:
    // selection: the project's selection group, or null.
    DlgSendNamedData(projectData *project, wxWindow *parent, entityBase *selection, const wxString &title,
                     const wxString &defaultName, bool fullData);
    ~DlgSendNamedData() override;

    // wxID_OK or wxID_CANCEL; the results are valid after wxID_OK only.
    int ShowModal() override;

    wxString m_name;
    bool m_fullData;
    bool m_selectedOnly;
    bool m_resetAfterDownload;
    ruvoTextCtrl *m_nameCtrl;
    wxCheckBox *m_fullDataBox;
    wxCheckBox *m_selectedOnlyBox;
    wxCheckBox *m_resetBox;

  private:
    void OnButtonClick(wxCommandEvent &event);

    wxDECLARE_EVENT_TABLE();
};
