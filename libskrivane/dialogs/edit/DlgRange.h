// Asks for a range of numbered items (slices) between 1 and a maximum. OK
// writes start and end into the caller's ints; it does not insist that
// start comes before end. m_lastButton holds the id of the last button.
#pragma once

#include "dialogs/DlgBase.h"

class ruvoSpinCtrl;

class DlgRange : public DlgBase {
  public:
    // window and unused: accepted for the callers' sake; the dialog has no parent.
    DlgRange(wxWindow *window, const wxString &title, int *start, int *end, int unused, int maximum);

    int m_lastButton = 0;
    ruvoSpinCtrl *m_start;
    ruvoSpinCtrl *m_end;

  private:
    void OnButton(wxCommandEvent &event);

    int *m_startOut;
    int *m_endOut;
};
