/* The platform's input controls: a text field that reads a number between
 * limits, a spin control and a text control. Each takes a trailing option
 * byte (bit 0: offer the on-screen keyboard of touch operation). */
#ifndef RUVO_CONTROLS_H
#define RUVO_CONTROLS_H

#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <cstdint>

#include "ruvowx_export.h"

/* A text field holding a decimal number shown with a fixed number of
 * decimals (accuracy; -1 shows as many as the value needs). It reads a dot
 * or a comma as the decimal separator whatever the locale. */
class RUVOWX_API ruvoFloatCtrl : public wxTextCtrl {
  public:
    ruvoFloatCtrl(wxWindow *parent, wxWindowID id, double value, int accuracy = -1,
                  const wxPoint &pos = wxDefaultPosition, const wxSize &size = wxDefaultSize, long style = 0,
                  uint8_t options = 0, const wxString &name = wxTextCtrlNameStr);
    using wxTextCtrl::GetValue;
    using wxTextCtrl::SetValue;
    /* The number in the field limited to min..max; a value outside is shown limited. */
    double GetValue(double min, double max);
    /* The number in the field as typed (0 when the text holds none). */
    double GetValueUnlimited() const;
    /* Shows value with the control's accuracy. */
    void SetValue(double value);
    int GetAccuracy() const { return accuracy_; }
    uint8_t GetOptions() const { return options_; }

  private:
    wxString format(double value) const;
    int accuracy_;
    uint8_t options_;
};

/* A spin control for whole numbers between min and max. */
class RUVOWX_API ruvoSpinCtrl : public wxSpinCtrl {
  public:
    ruvoSpinCtrl(wxWindow *parent, wxWindowID id, int value, int min, int max, const wxPoint &pos = wxDefaultPosition,
                 const wxSize &size = wxDefaultSize, long style = wxSP_ARROW_KEYS, uint8_t options = 0,
                 const wxString &name = "wxSpinCtrl");
    uint8_t GetOptions() const { return options_; }

  private:
    uint8_t options_;
};

/* A text control. */
class RUVOWX_API ruvoTextCtrl : public wxTextCtrl {
  public:
    ruvoTextCtrl(wxWindow *parent, wxWindowID id, const wxString &value = wxEmptyString,
                 const wxPoint &pos = wxDefaultPosition, const wxSize &size = wxDefaultSize, long style = 0,
                 uint8_t options = 0, const wxString &name = wxTextCtrlNameStr);
    uint8_t GetOptions() const { return options_; }

  private:
    uint8_t options_;
};

#endif
