// The spatial (trapezoid) correction's inputs: the edge where a length was
// measured, the length it should have and the length measured. The values
// live for the run, also across Cancel.
#pragma once

#include <wx/dialog.h>

#include <cstdint>

class ruvoFloatCtrl;
class wxFocusEvent;
class wxRadioButton;

namespace tarvisk {

struct spatialValues {
    uint8_t position = 0;  // 0 top, 1 left, 2 right, 3 bottom edge
    double expectedLength = 100.0;
    double measuredLength = 120.0;
};
spatialValues &spatialState();

class DlgCorrSpatial : public wxDialog {
  public:
    explicit DlgCorrSpatial(wxWindow *parent);

    void OnCommand(wxCommandEvent &event);
    void onFieldFocusLost(wxFocusEvent &event);

    ruvoFloatCtrl *expectedField, *measuredField;
    wxRadioButton *positionButtons[4];

  private:
    void updateRadioButtons();
};

}  // namespace tarvisk
