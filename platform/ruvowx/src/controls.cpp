#include <cctype>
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

namespace {

ruvoFloatCtrl::Translator g_translator = nullptr;

wxString tr(const char *text) {
    const wxString english = wxString::FromUTF8(text);
    return g_translator ? g_translator(english) : english;
}

// The colour of a field whose text was refused or limited: light enough that
// the text stays readable in light and dark themes' entry colours.
const wxColour kInputErrorColour(255, 205, 205);

}  // namespace

void ruvoFloatCtrl::SetTranslator(Translator translator) { g_translator = translator; }

bool ruvoFloatCtrl::parse(double *value) const {
    wxString text = wxTextCtrl::GetValue();
    text.Trim(true).Trim(false);
    text.Replace(",", ".");
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const char *begin = utf8.data();
    if (!begin || !*begin) return false;
    const char *end = begin;
    const double v = ruvo_util_strtod_dot(begin, &end);
    // "inf" and "nan" parse, but are no value a field can hold; a number too
    // large for a double reads as infinite and is limited like any other
    // number beyond the range.
    if (end == begin || *end || std::isnan(v)) return false;
    if (std::isinf(v) && std::isalpha(static_cast<unsigned char>(begin[begin[0] == '-' || begin[0] == '+']))) return false;
    *value = v;
    return true;
}

double ruvoFloatCtrl::GetValueUnlimited() {
    double v = 0;
    const bool number = parse(&v);
    if (number && std::isfinite(v)) {
        clearInputError();
        held_ = v;
        return v;
    }
    SetValue(held_);
    markInputError(number ? tr("The number is too large.") : tr("This is not a number."), 0, 0, false);
    return held_;
}

double ruvoFloatCtrl::GetValue(double min, double max) {
    double v = 0;
    if (!parse(&v)) {
        const double kept = held_ < min ? min : (held_ > max ? max : held_);
        SetValue(kept);
        markInputError(tr("This is not a number."), min, max, true);
        return kept;
    }
    const double r = v < min ? min : (v > max ? max : v);
    if (r != v) {
        SetValue(r);
        markInputError(tr("The value was limited to the allowed range."), min, max, true);
        return r;
    }
    clearInputError();
    held_ = r;
    return r;
}

void ruvoFloatCtrl::SetValue(double value) {
    const wxString text = format(value);
    // A mark belongs to the text the user typed: when the program shows a
    // different value it goes, when it shows the same one again it stays.
    if (text != wxTextCtrl::GetValue()) clearInputError();
    held_ = value;
    ChangeValue(text);
}

void ruvoFloatCtrl::markInputError(const wxString &reason, double min, double max, bool withRange) {
    if (!inputError_) {
        ownToolTip_ = GetToolTipText();
        ownBackground_ = UseBgCol() ? GetBackgroundColour() : wxColour();
    }
    inputError_ = true;
    wxString tip = reason;
    if (withRange) tip += "\n" + wxString::Format(tr("Allowed range: %s to %s"), format(min), format(max));
    if (!ownToolTip_.empty()) tip += "\n\n" + ownToolTip_;
    SetToolTip(tip);
    SetBackgroundColour(kInputErrorColour);
    Refresh();
}

void ruvoFloatCtrl::clearInputError() {
    if (!inputError_) return;
    inputError_ = false;
    if (ownToolTip_.empty())
        UnsetToolTip();
    else
        SetToolTip(ownToolTip_);
    SetBackgroundColour(ownBackground_);
    Refresh();
}

ruvoSpinCtrl::ruvoSpinCtrl(wxWindow *parent, wxWindowID id, int value, int min, int max, const wxPoint &pos,
                           const wxSize &size, long style, uint8_t options, const wxString &name)
    : wxSpinCtrl(parent, id, wxEmptyString, pos, size, style, min, max, value, name), options_(options) {
    // GTK lays a spin button's entry and its two buttons side by side and
    // cannot draw it narrower than their sum; a width asked below that would
    // be laid out with negative sizes. Such a control takes its best width,
    // which follows the range when it changes.
    if (size.x > 0 && size.x < GetBestSize().x) {
        SetMinSize(wxSize(-1, size.y));
        SetSize(GetBestSize().x, -1);
    }
}

ruvoTextCtrl::ruvoTextCtrl(wxWindow *parent, wxWindowID id, const wxString &value, const wxPoint &pos,
                           const wxSize &size, long style, uint8_t options, const wxString &name)
    : wxTextCtrl(parent, id, value, pos, size, style, wxDefaultValidator, name), options_(options) {}
