// The modal dialog that asks for the auto-arranging parameters. On OK it
// stores them in autoArrangeSettings(), where they stay for the next call;
// the close box leaves them as they were.
#pragma once

#include "dialogs/DlgBase.h"
#include "model/elements/entityGroup.h"

class ruvoFloatCtrl;
class wxCheckBox;
class wxRadioButton;
class wxStaticText;

class DlgAutoArrangeParams : public DlgBase {
  public:
    // window is not used: the dialog always belongs to the main window.
    DlgAutoArrangeParams(wxWindow *window, const wxString &title, projectData *project, engineInitData *engine);

    wxCheckBox *arrangeXY;
    ruvoFloatCtrl *borderDistance;
    ruvoFloatCtrl *elementDistance;
    wxCheckBox *arrangeZ;
    wxRadioButton *alignTop;
    wxRadioButton *alignBottom;
    // The second "Arrange in Z": to the fixed Z position.
    wxCheckBox *zPosition;
    ruvoFloatCtrl *zValue;

  private:
    void OnButton(wxCommandEvent &event);
    void updateEnabling();

    wxStaticText *m_xyRows[4];  // labels and units of the two distances
    wxStaticText *m_alignLabel;
    wxStaticText *m_zUnit;
    bool m_threeD = false;
};
