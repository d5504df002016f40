#include <cmath>
#include <string>

#include "ruvo_controls.h"
#include "ruvo_util.h"

ruvoFloatCtrl::ruvoFloatCtrl(wxWindow *parent, wxWindowID id, double value, int accuracy, const wxPoint &pos,
                             const wxSize &size, long style, uint8_t options, const wxString &name)
    : wxTextCtrl(parent, id, wxEmptyString, pos, size, style, wxDefaultValidator, name),
      accuracy_(accuracy),
      options_(options) {
    SetValue(value);
}

wxString ruvoFloatCtrl::format(double value) const {
    // Always a dot: the field reads it back whatever the locale.
    char buf[64];
    if (accuracy_ >= 0) {
        snprintf(buf, sizeof buf, "%.*f", accuracy_ > 15 ? 15 : accuracy_, value);
    } else {
        snprintf(buf, sizeof buf, "%.10f", value);
        std::string s(buf);
        if (s.find('.') != std::string::npos) {
            s.erase(s.find_last_not_of('0') + 1);
            if (!s.empty() && s.back() == '.') s.pop_back();
        }
        if (s == "-0") s = "0";
        return wxString::FromUTF8(s.c_str());
    }
    return wxString::FromUTF8(buf);
}

double ruvoFloatCtrl::GetValueUnlimited() const {
    wxString text = wxTextCtrl::GetValue();
    text.Replace(",", ".");
    double v = ruvo_util_atof_dot(text.utf8_str());
    return std::isfinite(v) ? v : 0.0;
}

double ruvoFloatCtrl::GetValue(double min, double max) {
    const double v = GetValueUnlimited();
    double r = v < min ? min : (v > max ? max : v);
    if (r != v) SetValue(r);
    return r;
}

void ruvoFloatCtrl::SetValue(double value) { ChangeValue(format(value)); }

ruvoSpinCtrl::ruvoSpinCtrl(wxWindow *parent, wxWindowID id, int value, int min, int max, const wxPoint &pos,
                           const wxSize &size, long style, uint8_t options, const wxString &name)
    : wxSpinCtrl(parent, id, wxEmptyString, pos, size, style, min, max, value, name), options_(options) {}

ruvoTextCtrl::ruvoTextCtrl(wxWindow *parent, wxWindowID id, const wxString &value, const wxPoint &pos,
                           const wxSize &size, long style, uint8_t options, const wxString &name)
    : wxTextCtrl(parent, id, value, pos, size, style, wxDefaultValidator, name), options_(options) {}
