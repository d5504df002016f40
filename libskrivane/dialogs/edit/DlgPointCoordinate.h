// Edits the three coordinates of one point (an element's point, or the
// selection's centre). OK writes the fields into the caller's point and
// sets m_accepted; a "Centre" button puts the middle of the selection's box
// on that axis into its field.
#pragma once

#include "dialogs/DlgBase.h"

class ruvoFloatCtrl;
class wxButton;
struct projectData;

class DlgPointCoordinate : public DlgBase {
  public:
    // point: X, Y and Z of the caller, written on OK only.
    DlgPointCoordinate(projectData *project, wxWindow *parent, const wxString &title, double *point,
                       engineInitData *engine);

    bool m_accepted = false;
    ruvoFloatCtrl *m_field[3];
    wxButton *m_centre[3];

  private:
    void OnButton(wxCommandEvent &event);

    projectData *m_project;
    double *m_point;
};
