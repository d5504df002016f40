// Asks for one number between two limits (the vector length of projecting
// onto the ground). It opens at the length last accepted; the caller keeps
// m_value after OK.
#pragma once

#include "dialogs/DlgBase.h"

class ruvoFloatCtrl;

class DlgDoubleValueInput : public DlgBase {
  public:
    // unused: accepted for the callers' sake. option: the engine's input-control option.
    DlgDoubleValueInput(wxWindow *parent, const wxString &title, const wxString &label, const wxString &unit,
                        int unused, double minValue, double maxValue, uint8_t option);

    double m_value;
    double m_minValue;
    double m_maxValue;
    ruvoFloatCtrl *m_field;

  private:
    void OnButton(wxCommandEvent &event);
};
