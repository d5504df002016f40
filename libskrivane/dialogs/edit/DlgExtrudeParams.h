// Asks for the axis, direction, distances and mesh options of extruding.
// OK keeps them in editParameters() for the next extrusion of this run.
#pragma once

#include "dialogs/DlgBase.h"

class ruvoFloatCtrl;
class wxCheckBox;
class wxRadioButton;
class wxStaticText;

class DlgExtrudeParams : public DlgBase {
  public:
    DlgExtrudeParams(wxWindow *parent, const wxString &title, engineInitData *engine);

    wxRadioButton *m_axis[3];       // X, Y, Z
    wxRadioButton *m_direction[2];  // positive, negative
    wxStaticText *m_stepLabel;
    ruvoFloatCtrl *m_step;
    wxStaticText *m_stepUnit;
    ruvoFloatCtrl *m_length;
    wxCheckBox *m_createMesh;
    wxCheckBox *m_closeMesh;

  private:
    void OnButton(wxCommandEvent &event);
    void updateEnabling();
};
