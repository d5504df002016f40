// The parameters of a new correction table: pincushion angles, swap,
// rotation, scan distance and the focal correction. Full mode shows them
// all, focal mode only the focal part. The head's field size and swap flag
// change at once; the rest is read by the caller after OK.
#pragma once

#include <wx/dialog.h>

#include "drvx/drvx_corr.h"

class ruvoFloatCtrl;
class wxBitmapButton;
class wxButton;
class wxCheckBox;
class wxFocusEvent;
class wxStaticText;

namespace tarvisk {

class DlgCorrParams : public wxDialog {
  public:
    // fullMode 1 shows everything, 0 the focal part only.
    DlgCorrParams(wxWindow *parent, int fullMode, corrHead *head);

    void OnEvent(wxCommandEvent &event);
    void onFieldFocusLost(wxFocusEvent &event);

    double xAngle, yAngle, zDistance, rotation, maximumZRange;
    bool pincushionDistortion, focalCorrection;

    // Controls; the full-mode ones stay null in focal mode.
    wxCheckBox *pincushionBox = nullptr, *swapBox = nullptr, *focalBox = nullptr;
    wxBitmapButton *pincushionButton = nullptr, *headButton = nullptr;
    wxButton *xAngleButton = nullptr, *yAngleButton = nullptr;
    ruvoFloatCtrl *xAngleField = nullptr, *yAngleField = nullptr, *rotationField = nullptr;
    ruvoFloatCtrl *zDistanceField = nullptr, *fieldSizeField = nullptr, *zRangeField = nullptr;
    wxStaticText *xUnit = nullptr, *yUnit = nullptr, *rotationLabel = nullptr, *rotationUnit = nullptr;
    wxStaticText *fieldSizeLabel = nullptr, *fieldSizeUnit = nullptr;

  private:
    void updateControls();
    void runAngleWizard();

    corrHead *head;
    bool fullMode;
};

}  // namespace tarvisk
