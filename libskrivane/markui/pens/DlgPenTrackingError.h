// Asks for the scanner head in use and hands back its tracking error, from
// which the pen dialog derives the pen's delays.
#pragma once

#include <wx/dialog.h>

class ruvoFloatCtrl;
class wxRadioButton;
class wxStaticText;

class DlgPenTrackingError : public wxDialog {
  public:
    explicit DlgPenTrackingError(wxWindow *parent);
    // The tracking error in ms; -1 until "OK" is pressed.
    double m_trackingError;
    wxRadioButton *m_typeButtons[4];
    wxRadioButton *m_otherButton;
    wxStaticText *m_trackingLabel;
    wxStaticText *m_trackingUnit;
    ruvoFloatCtrl *m_trackingField;

    void updateControls();

  private:
    void onOK(wxCommandEvent &event);
    void onRadioButton(wxCommandEvent &event);
    wxDECLARE_EVENT_TABLE();
};
