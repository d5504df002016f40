/* The platform's input controls: a text field that reads a number between
 * limits, a spin control and a text control. Each takes a trailing option
 * byte (bit 0: offer the on-screen keyboard of touch operation). */
#ifndef RUVO_CONTROLS_H
#define RUVO_CONTROLS_H

#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <cstdint>

#include "ruvowx_export.h"

/* The mark of a number field whose text was refused or limited, one way for
 * every kind of number field: a warning colour and the reason with the
 * allowed range in the tool tip, the program's own tool tip and colour kept
 * and given back when the mark goes. The mark belongs to the text the field
 * showed when it was made: a read that finds that text again keeps it (the
 * toolkit and the dialogs read a field more than once), another number in
 * range takes it away. */
class RUVOWX_API ruvoInputMark {
  public:
    /* Marks field; shown is the text the field shows with the mark. */
    void mark(wxWindow *field, const wxString &reason, const wxString &range, const wxString &shown);
    void clear(wxWindow *field);
    bool active() const { return active_; }
    const wxString &shown() const { return shown_; }

    /* The texts of the mark pass the program's translator; null shows them
     * in English. */
    typedef wxString (*Translator)(const wxString &text);
    static void SetTranslator(Translator translator);
    static wxString Translate(const char *english);

  private:
    bool active_ = false;
    wxString shown_;
    wxString ownToolTip_;     // the program's tool tip while the field is marked
    wxColour ownBackground_;  // and its background colour (invalid: the theme's)
};

/* A text field holding a decimal number shown with a fixed number of
 * decimals (accuracy; -1 shows as many as the value needs). It reads a dot
 * or a comma as the decimal separator whatever the locale.
 *
 * Every read is checked the same way, so that no field of any dialog
 * replaces what the user typed without saying so: text that is not a number
 * is refused (the field shows again the value it held, and that value is
 * read), and a number outside the range read is limited to it. In both
 * cases the field is marked (a warning colour, the reason and the allowed
 * range in its tool tip) until a read finds a number in range or the
 * program shows another value. */
class RUVOWX_API ruvoFloatCtrl : public wxTextCtrl {
  public:
    ruvoFloatCtrl(wxWindow *parent, wxWindowID id, double value, int accuracy = -1,
                  const wxPoint &pos = wxDefaultPosition, const wxSize &size = wxDefaultSize, long style = 0,
                  uint8_t options = 0, const wxString &name = wxTextCtrlNameStr);
    using wxTextCtrl::GetValue;
    using wxTextCtrl::SetValue;
    /* The number in the field limited to min..max; a value outside is shown
     * limited, text that is no number is refused (see above). */
    double GetValue(double min, double max);
    /* The number in the field as typed; text that is no number is refused
     * and the value held before is read. */
    double GetValueUnlimited();
    /* Shows value with the control's accuracy; the value the field holds. */
    void SetValue(double value);
    int GetAccuracy() const { return accuracy_; }
    uint8_t GetOptions() const { return options_; }
    /* Widens the field (its minimum width too) so that widest, shown with
     * the field's accuracy, is seen whole; a wider field stays as it is. */
    void FitWidthTo(double widest);
    /* Whether the last read refused the text or limited the number. */
    bool HasInputError() const { return mark_.active(); }

    /* The translation of the control's own texts (the tool tip of a marked
     * field); null shows them in English. The same for every number field. */
    typedef ruvoInputMark::Translator Translator;
    static void SetTranslator(Translator translator) { ruvoInputMark::SetTranslator(translator); }

  private:
    wxString format(double value) const;
    // Whether the whole text (blanks around it allowed) is one number.
    bool parse(double *value) const;
    void markInputError(const wxString &reason, double min, double max, bool withRange);
    int accuracy_;
    uint8_t options_;
    double held_ = 0;  // the value shown by the program or read last
    ruvoInputMark mark_;
};

/* A spin control for whole numbers between min and max. A width below the
 * one its entry and buttons need is widened to that.
 *
 * What is typed follows the rule of the decimal field above: whenever the
 * text is taken (leaving the field, Return, an arrow, any read of the
 * value), text that is no number is refused and the value the control held
 * stays (and is shown again), a number outside the range is limited to it,
 * and both mark the field with the reason and the allowed range. The
 * toolkit alone would take no number as 0 and limit silently. */
class RUVOWX_API ruvoSpinCtrl : public wxSpinCtrl {
  public:
    ruvoSpinCtrl(wxWindow *parent, wxWindowID id, int value, int min, int max, const wxPoint &pos = wxDefaultPosition,
                 const wxSize &size = wxDefaultSize, long style = wxSP_ARROW_KEYS, uint8_t options = 0,
                 const wxString &name = "wxSpinCtrl");
    uint8_t GetOptions() const { return options_; }
    /* Whether the text taken last was refused or limited. */
    bool HasInputError() const { return mark_.active(); }

#ifdef __WXGTK__
    /* The toolkit asks for the number in the text here each time it takes
     * the text; the rule above answers. */
    GTKInputResult GTKInput(double *value) const override;
    bool GTKOutput(wxString *text) const override;
#endif

  private:
    // The value the control holds, whatever its text shows meanwhile.
    int heldValue() const;
    uint8_t options_;
    mutable int lastTaken_;  // the value taken last, when the toolkit cannot say
    mutable ruvoInputMark mark_;
};

/* Keeps the scroll bars of a scrolled window drawn whenever they are shown.
 * GTK draws them over the content only while the pointer moves over it, so
 * a page with more below its edge looked complete. */
RUVOWX_API void ruvoKeepScrollBarsVisible(wxWindow *window);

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
