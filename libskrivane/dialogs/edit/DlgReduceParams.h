// Asks which steps reduce geometry and their limits. OK keeps flags and
// limits in editParameters() for the next reduction of this run; the
// smoothing length is handed to the caller in m_smoothLength only, and the
// field opens at 0.5 mm every time.
#pragma once

#include "dialogs/DlgBase.h"

class ruvoFloatCtrl;
class wxCheckBox;
class wxStaticText;

class DlgReduceParams : public DlgBase {
  public:
    DlgReduceParams(wxWindow *parent, const wxString &title);

    // Rows: 0 smooth, 1 remove short lines, 2 remove flat angles, 3 close polygons.
    static const int rowCount = 4;
    double m_smoothLength = 0.5;
    wxCheckBox *m_check[rowCount];
    ruvoFloatCtrl *m_field[rowCount];
    wxStaticText *m_unit[rowCount];

  private:
    void OnButton(wxCommandEvent &event);
    void updateEnabling();
};
