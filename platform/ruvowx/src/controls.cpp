#include <dlfcn.h>

#include <algorithm>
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

ruvoInputMark::Translator g_translator = nullptr;

// The colour of a field whose text was refused or limited: light enough that
// the text stays readable in light and dark themes' entry colours.
const wxColour kInputErrorColour(255, 205, 205);

}  // namespace

void ruvoInputMark::SetTranslator(Translator translator) { g_translator = translator; }

wxString ruvoInputMark::Translate(const char *english) {
    const wxString text = wxString::FromUTF8(english);
    return g_translator ? g_translator(text) : text;
}

void ruvoInputMark::mark(wxWindow *field, const wxString &reason, const wxString &range, const wxString &shown) {
    if (!active_) {
        ownToolTip_ = field->GetToolTipText();
        ownBackground_ = field->UseBgCol() ? field->GetBackgroundColour() : wxColour();
    }
    active_ = true;
    shown_ = shown;
    wxString tip = reason;
    if (!range.empty()) tip += "\n" + range;
    if (!ownToolTip_.empty()) tip += "\n\n" + ownToolTip_;
    field->SetToolTip(tip);
    field->SetBackgroundColour(kInputErrorColour);
    field->Refresh();
}

void ruvoInputMark::clear(wxWindow *field) {
    if (!active_) return;
    active_ = false;
    shown_.clear();
    if (ownToolTip_.empty())
        field->UnsetToolTip();
    else
        field->SetToolTip(ownToolTip_);
    field->SetBackgroundColour(ownBackground_);
    field->Refresh();
}

namespace {
wxString tr(const char *text) { return ruvoInputMark::Translate(text); }
}  // namespace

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
        if (wxTextCtrl::GetValue() != mark_.shown()) mark_.clear(this);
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
    // The text the mark left, read again, keeps the mark.
    if (wxTextCtrl::GetValue() != mark_.shown()) mark_.clear(this);
    held_ = r;
    return r;
}

void ruvoFloatCtrl::SetValue(double value) {
    const wxString text = format(value);
    // A mark belongs to the text the user typed: when the program shows a
    // different value it goes, when it shows the same one again it stays.
    if (text != wxTextCtrl::GetValue()) mark_.clear(this);
    held_ = value;
    ChangeValue(text);
}

void ruvoFloatCtrl::FitWidthTo(double widest) {
    const int width = GetSizeFromTextSize(GetTextExtent(format(widest)).x).x;
    if (width <= GetSize().x && width <= GetMinSize().x) return;
    SetMinSize(wxSize(std::max(width, GetMinSize().x), GetMinSize().y));
    if (GetSize().x < width) SetSize(wxSize(width, -1));
}

void ruvoFloatCtrl::markInputError(const wxString &reason, double min, double max, bool withRange) {
    const wxString range =
        withRange ? wxString::Format(tr("Allowed range: %s to %s"), format(min), format(max)) : wxString();
    mark_.mark(this, reason, range, wxTextCtrl::GetValue());
}

ruvoSpinCtrl::ruvoSpinCtrl(wxWindow *parent, wxWindowID id, int value, int min, int max, const wxPoint &pos,
                           const wxSize &size, long style, uint8_t options, const wxString &name)
    : wxSpinCtrl(parent, id, wxEmptyString, pos, size, style, min, max, value, name),
      options_(options),
      lastTaken_(value < min ? min : (value > max ? max : value)) {
    // GTK lays a spin button's entry and its two buttons side by side and
    // cannot draw it narrower than their sum; a width asked below that would
    // be laid out with negative sizes. Such a control takes its best width,
    // which follows the range when it changes.
    if (size.x > 0 && size.x < GetBestSize().x) {
        SetMinSize(wxSize(-1, size.y));
        SetSize(GetBestSize().x, -1);
    }
}

int ruvoSpinCtrl::heldValue() const {
    // GTK keeps the value in the spin button's adjustment, apart from the
    // text being typed; wxWidgets reads only the text. The function comes
    // from the GTK the program runs on.
    using valueOf = double (*)(void *);
    static const valueOf gtkValue = reinterpret_cast<valueOf>(dlsym(RTLD_DEFAULT, "gtk_spin_button_get_value"));
    if (gtkValue && GetHandle()) return int(std::lround(gtkValue(GetHandle())));
    return lastTaken_;
}

#ifdef __WXGTK__
wxSpinCtrl::GTKInputResult ruvoSpinCtrl::GTKInput(double *value) const {
    if (GetBase() != 10) return wxSpinCtrl::GTKInput(value);
    auto *self = const_cast<ruvoSpinCtrl *>(this);
    const int min = GetMin(), max = GetMax();
    wxString text = GetTextValue();
    text.Trim(true).Trim(false);
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const char *begin = utf8.data();
    const char *end = begin;
    const double v = begin && *begin ? ruvo_util_strtod_dot(begin, &end) : 0;
    const bool number = begin && *begin && end != begin && !*end && !std::isnan(v) &&
                        !(std::isinf(v) && std::isalpha(static_cast<unsigned char>(begin[begin[0] == '-' || begin[0] == '+'])));
    const wxString range = wxString::Format(tr("Allowed range: %d to %d"), min, max);
    int taken;
    if (!number) {
        taken = heldValue();
        mark_.mark(self, tr("This is not a number."), range, wxString::Format("%d", taken));
    } else if (v < min || v > max) {
        taken = v < min ? min : max;
        mark_.mark(self, tr("The value was limited to the allowed range."), range, wxString::Format("%d", taken));
    } else {
        taken = int(std::lround(v));
        if (GetTextValue() != mark_.shown()) mark_.clear(self);
    }
    lastTaken_ = taken;
    *value = taken;
    return GTKInput_Converted;
}

bool ruvoSpinCtrl::GTKOutput(wxString *text) const {
    // The program or an arrow shows a value: a mark made for another text
    // goes once the new text stands.
    if (mark_.active()) {
        auto *self = const_cast<ruvoSpinCtrl *>(this);
        self->CallAfter([self] {
            if (self->mark_.active() && self->GetTextValue() != self->mark_.shown()) self->mark_.clear(self);
        });
    }
    return wxSpinCtrl::GTKOutput(text);
}
#endif

void ruvoKeepScrollBarsVisible(wxWindow *window) {
    // The scrolled window of GTK is the control's own widget; the function
    // comes from the GTK the program runs on.
    using overlayOff = void (*)(void *, int);
    static const overlayOff setOverlay =
        reinterpret_cast<overlayOff>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_set_overlay_scrolling"));
    using isA = int (*)(void *, unsigned long);
    using typeOf = unsigned long (*)();
    static const isA instanceIsA = reinterpret_cast<isA>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
    static const typeOf scrolledType = reinterpret_cast<typeOf>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_get_type"));
    void *widget = window ? window->GetHandle() : nullptr;
    if (!setOverlay || !instanceIsA || !scrolledType || !widget) return;
    if (instanceIsA(widget, scrolledType())) setOverlay(widget, 0);
}

ruvoTextCtrl::ruvoTextCtrl(wxWindow *parent, wxWindowID id, const wxString &value, const wxPoint &pos,
                           const wxSize &size, long style, uint8_t options, const wxString &name)
    : wxTextCtrl(parent, id, value, pos, size, style, wxDefaultValidator, name), options_(options) {}
