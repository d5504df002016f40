// The rising scale's factor at the border of the working area, typed in or
// computed by the wizard from two measured squares. The factor of the last
// OK lives in the editor settings, the wizard's lengths for the run.
#pragma once

#include <wx/dialog.h>

class ruvoFloatCtrl;
class ruvoImagePanel;
class wxButton;
class wxFocusEvent;

namespace tarvisk {

// Measured edges (mm) of the outer square (Y) and the inner one (Y/2); an
// outer length of 0 means the wizard has not been opened in this run.
struct scaleWizardLengths {
    double outerLength = 0;
    double innerLength = 0;
};
scaleWizardLengths &scaleWizardState();

class DlgScaleParams : public wxDialog {
  public:
    DlgScaleParams(wxWindow *parent, double fieldSizeMm);

    void OnCommand(wxCommandEvent &event);
    void onFieldFocusLost(wxFocusEvent &event);

    double scaleFactor;
    double fieldSizeMm;
    ruvoFloatCtrl *factorField;
    wxButton *pictureButton, *labelButton;
};

class DlgScaleWizard : public wxDialog {
  public:
    DlgScaleWizard(DlgScaleParams *parent, double outerLength, double innerLength);

    void OnCommand(wxCommandEvent &event);
    void onFieldFocusLost(wxFocusEvent &event);

    ruvoImagePanel *picture;
    ruvoFloatCtrl *outerField, *innerField;
};

}  // namespace tarvisk
