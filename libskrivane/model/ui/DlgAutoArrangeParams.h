// The modal dialog that asks for the auto-arranging parameters. On OK it
// stores them in autoArrangeSettings(), where they stay for the next call;
// Cancel leaves them as they were.
#pragma once

#include <wx/dialog.h>

#include "model/elements/entityGroup.h"

class wxCheckBox;
class wxRadioButton;
class wxSpinCtrlDouble;

class DlgAutoArrangeParams : public wxDialog {
  public:
    DlgAutoArrangeParams(wxWindow *parent, const wxString &title, projectData *project, engineInitData *engine);
    ~DlgAutoArrangeParams() override = default;

    bool TransferDataToWindow() override;
    // Stores the values shown (OK).
    bool TransferDataFromWindow() override;

    wxCheckBox *arrangeXY;
    wxCheckBox *arrangeZ;
    wxCheckBox *fixedZ;
    wxRadioButton *alignTop;
    wxRadioButton *alignBottom;
    wxSpinCtrlDouble *zValue;
    wxSpinCtrlDouble *borderDistance;
    wxSpinCtrlDouble *elementDistance;

  private:
    void updateStates();
};
