// Asks how many fixed-size slots resorting skips; OK keeps the count in
// editParameters() for the next resort of this run.
#pragma once

#include "dialogs/DlgBase.h"

class ruvoSpinCtrl;
class wxRadioButton;

class DlgAutoResortParams : public DlgBase {
  public:
    DlgAutoResortParams(wxWindow *parent, const wxString &title);

    wxRadioButton *m_skipChoice;
    ruvoSpinCtrl *m_skipCount;

  private:
    void OnButton(wxCommandEvent &event);
};
