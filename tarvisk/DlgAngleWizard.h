// Four lengths measured on a field marked without pincushion correction,
// entered on a picture that shows where to measure them. The calculate
// dialog turns them into the two mirror angles.
#pragma once

#include <wx/dialog.h>

class ruvoFloatCtrl;
class ruvoImagePanel;
class wxFocusEvent;

namespace tarvisk {

// The last confirmed lengths (mm), kept for the run only.
struct angleWizardLengths {
    double innerHeight = 95, outerHeight = 100, innerWidth = 95, outerWidth = 100;
};
angleWizardLengths &angleWizardValues();

class DlgAngleWizard : public wxDialog {
  public:
    explicit DlgAngleWizard(wxWindow *parent);

    void onValueChanged(wxCommandEvent &event);
    void onFieldFocusLost(wxFocusEvent &event);

    ruvoImagePanel *picture;
    ruvoFloatCtrl *innerHeightField, *outerHeightField, *innerWidthField, *outerWidthField;
};

}  // namespace tarvisk
