#include "standin_panel.h"

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/thread.h>
#include <wx/weakref.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "model/resource_bundle.h"
#include "ruvo_error.h"
#include "standin_instance.h"
#include "standin_kind.h"

namespace {

void apply(size_t i);

// Receives the fields' events (Enter, leaving a field, a pick from a
// list). The fields belong to the host's window and may outlive this
// library: deleting the receiver as the library goes unbinds them, so that
// no event reaches code that is gone.
class fieldEvents : public wxEvtHandler {
  public:
    void onEnter(wxCommandEvent &e) { apply(indexOf(e.GetEventObject())); }
    void onPick(wxCommandEvent &e) { apply(indexOf(e.GetEventObject())); }
    void onFocusLost(wxFocusEvent &e) {
        apply(indexOf(e.GetEventObject()));
        e.Skip();
    }

  private:
    size_t indexOf(wxObject *control) const;
};

// The fields of the one panel window of this plug-in and the element they show.
struct panelState {
    wxWeakRef<wxWindow> panel;
    std::vector<wxWindow *> controls;  // a wxTextCtrl, a wxComboBox (offers) or a wxChoice (choices)
    void *current = nullptr;
    fieldEvents *events = nullptr;
    ~panelState() { delete events; }
};

panelState &state() {
    static panelState s;
    return s;
}

size_t fieldEvents::indexOf(wxObject *control) const {
    const std::vector<wxWindow *> &controls = state().controls;
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i] == control) return i;
    return controls.size();
}

// The engine's translator is called through its virtual slot; its type
// information lives in the engine, which the sanitizer's type check cannot
// see from here.
__attribute__((no_sanitize_undefined)) wxString translateWith(const ruvoResourceBundle *bundle, const char *text) {
    const wxString s = wxString::FromUTF8(text);
    return bundle ? bundle->translateText(s) : s;
}

const char *unitOf(standinFieldKind kind) {
    switch (kind) {
        case STANDIN_FIELD_MM:
        case STANDIN_FIELD_MILLIONTHS:
            return "mm";
        case STANDIN_FIELD_DEGREES:
            return "deg";
        default:
            return "";
    }
}

double scaleOf(standinFieldKind kind) {
    switch (kind) {
        case STANDIN_FIELD_MM:
        case STANDIN_FIELD_DEGREES:
            return 1000.0;
        case STANDIN_FIELD_MILLIONTHS:
            return 1e6;
        default:
            return 1.0;
    }
}

wxString shown(const standinRecordView &r, const standinField &f) {
    switch (f.kind) {
        case STANDIN_FIELD_TEXT32:
            return r.text32(f.offset, f.width);
        case STANDIN_FIELD_UTF8:
            return r.textUtf8(f.offset, f.width);
        case STANDIN_FIELD_U16:
            return wxString::Format("%u", unsigned(r.be16(f.offset)));
        case STANDIN_FIELD_COUNT:
            return wxString::Format("%d", r.i32(f.offset));
        case STANDIN_FIELD_HOST_I32:
            return wxString::Format("%d", int32_t(r.host32(f.offset)));
        case STANDIN_FIELD_CHOICE:
            return wxEmptyString;
        default:
            return wxString::FromCDouble(r.i32(f.offset) / scaleOf(f.kind), 3);
    }
}

// The typed value into the record: false when it is no number (texts are
// always taken).
bool take(std::vector<uint8_t> &record, const standinField &f, const wxString &text) {
    switch (f.kind) {
        case STANDIN_FIELD_TEXT32:
            standinPutText32(record, f.offset, f.width, text);
            if (f.mirror) standinPutText16(record, f.mirror, f.width, text);
            return true;
        case STANDIN_FIELD_UTF8:
            standinPutTextUtf8(record, f.offset, f.width, text);
            return true;
        case STANDIN_FIELD_CHOICE:
            return false;
        default:
            break;
    }
    wxString number = text;
    number.Replace(",", ".");
    double value = 0;
    if (!number.Trim().Trim(false).ToCDouble(&value) || !std::isfinite(value)) return false;
    value = std::round(value * scaleOf(f.kind));
    if (f.kind == STANDIN_FIELD_U16) {
        if (value < 0 || value > 65535) return false;
        standinPutBe16(record, f.offset, uint16_t(value));
        return true;
    }
    if (value < -2147483648.0 || value > 2147483647.0) return false;
    if (f.kind == STANDIN_FIELD_HOST_I32) {
        const int32_t host = int32_t(value);
        if (f.offset > record.size() || record.size() - f.offset < sizeof host) return false;
        std::memcpy(record.data() + f.offset, &host, sizeof host);
        return true;
    }
    standinPutBe32(record, f.offset, uint32_t(int32_t(value)));
    return true;
}

// What the field's control holds into the record: false when it holds
// nothing the field takes.
bool takeControl(std::vector<uint8_t> &record, const standinField &f, wxWindow *control) {
    if (f.kind == STANDIN_FIELD_CHOICE) {
        auto *choice = dynamic_cast<wxChoice *>(control);
        const int picked = choice ? choice->GetSelection() : wxNOT_FOUND;
        if (picked == wxNOT_FOUND || size_t(picked) >= f.choices.size() || !f.put) return false;
        f.put(record, f.choices[size_t(picked)].value);
        return true;
    }
    auto *entry = dynamic_cast<wxTextEntry *>(control);
    return entry && take(record, f, entry->GetValue());
}

void showControl(wxWindow *control, const standinRecordView &r, const standinField &f) {
    if (f.kind == STANDIN_FIELD_CHOICE) {
        auto *choice = dynamic_cast<wxChoice *>(control);
        if (!choice) return;
        int index = wxNOT_FOUND;
        const int64_t value = f.get ? f.get(r) : 0;
        for (size_t i = 0; i < f.choices.size(); ++i)
            if (f.choices[i].value == value) index = int(i);
        choice->SetSelection(index);
        return;
    }
    if (auto *entry = dynamic_cast<wxTextEntry *>(control)) entry->ChangeValue(shown(r, f));
}

// The values a field offers now (ports come and go): the list is set anew
// while the typed text stays.
void refreshOffers(wxWindow *control, const standinField &f) {
    auto *combo = dynamic_cast<wxComboBox *>(control);
    if (!combo || !f.offers) return;
    wxArrayString items;
    for (const std::string &offer : f.offers()) items.Add(wxString::FromUTF8(offer.c_str()));
    if (items == combo->GetStrings()) return;
    const wxString typed = combo->GetValue();
    combo->Set(items);
    combo->ChangeValue(typed);
}

void fill(void *element) {
    panelState &s = state();
    standinInstance *inst = standinInstanceOf(element);
    const standinKind &kind = standinThisKind();
    if (!inst || s.controls.size() != kind.fields.size()) return;
    std::vector<uint8_t> record;
    {
        std::lock_guard<std::mutex> guard(inst->lock);
        record = inst->record;
    }
    const standinRecordView view(record);
    for (size_t i = 0; i < s.controls.size(); ++i) showControl(s.controls[i], view, kind.fields[i]);
}

// The value of field i for the element on show. A value the kind refuses
// (out of range, no number) is not taken: the field shows the record again.
void apply(size_t i) {
    panelState &s = state();
    void *element = s.current;
    standinInstance *inst = standinInstanceOf(element);
    entityPluginRecord *rec = pluginRecordOf(element);
    const standinKind &kind = standinThisKind();
    if (!inst || !rec || i >= s.controls.size() || i >= kind.fields.size()) return;
    std::vector<uint8_t> record;
    {
        std::lock_guard<std::mutex> guard(inst->lock);
        record = inst->record;
    }
    const std::vector<uint8_t> before = record;
    uint32_t length = 0;
    if (!takeControl(record, kind.fields[i], s.controls[i]) ||
        standinCheckRecord(kind, record.data(), uint32_t(record.size()), &length) != RUVO_OK) {
        fill(element);
        return;
    }
    if (record == before) return;
    {
        std::lock_guard<std::mutex> guard(inst->lock);
        inst->record = record;
    }
    standinRebuild(element, kind, record);
    if (inst->refresh) inst->refresh(rec->project, static_cast<entityBase *>(element));
    // The host may have shown another element meanwhile.
    if (s.current == element) fill(element);
}

// Values typed for the element on show and not yet taken (the page is
// about to show another element, or none) go into its record first.
void applyPending() {
    panelState &s = state();
    if (!s.current || !s.panel || !wxThread::IsMain()) return;
    for (size_t i = 0; i < s.controls.size() && s.current; ++i) apply(i);
}

void build(wxWindow *panel, const ruvoResourceBundle *translator) {
    panelState &s = state();
    const standinKind &kind = standinThisKind();
    panel->DestroyChildren();
    s.controls.clear();
    if (!s.events) s.events = new fieldEvents;
    s.panel = panel;
    auto *grid = new wxFlexGridSizer(3, 4, 4);
    grid->AddGrowableCol(1);
    for (size_t i = 0; i < kind.fields.size(); ++i) {
        const standinField &f = kind.fields[i];
        grid->Add(new wxStaticText(panel, wxID_ANY, translateWith(translator, f.label)), 0, wxALIGN_CENTER_VERTICAL);
        wxWindow *control = nullptr;
        if (f.kind == STANDIN_FIELD_CHOICE) {
            wxArrayString labels;
            for (const standinChoice &c : f.choices) labels.Add(translateWith(translator, c.label.c_str()));
            auto *choice = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, labels, 0,
                                        wxDefaultValidator, f.label);
            choice->Bind(wxEVT_CHOICE, &fieldEvents::onPick, s.events);
            control = choice;
        } else if (f.offers) {
            auto *combo = new wxComboBox(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                         wxArrayString(), wxTE_PROCESS_ENTER, wxDefaultValidator, f.label);
            combo->Bind(wxEVT_COMBOBOX, &fieldEvents::onPick, s.events);
            combo->Bind(wxEVT_TEXT_ENTER, &fieldEvents::onEnter, s.events);
            combo->Bind(wxEVT_KILL_FOCUS, &fieldEvents::onFocusLost, s.events);
            control = combo;
        } else {
            auto *text = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(90, -1),
                                        wxTE_PROCESS_ENTER, wxDefaultValidator, f.label);
            text->Bind(wxEVT_TEXT_ENTER, &fieldEvents::onEnter, s.events);
            text->Bind(wxEVT_KILL_FOCUS, &fieldEvents::onFocusLost, s.events);
            control = text;
        }
        grid->Add(control, 1, wxEXPAND);
        grid->Add(new wxStaticText(panel, wxID_ANY, translateWith(translator, f.unit ? f.unit : unitOf(f.kind))), 0,
                  wxALIGN_CENTER_VERTICAL);
        s.controls.push_back(control);
    }
    auto *outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(grid, 0, wxEXPAND | wxALL, 4);
    panel->SetSizer(outer);
    panel->Layout();
    if (auto *scrolled = dynamic_cast<wxScrolledWindow *>(panel)) scrolled->FitInside();
}

}  // namespace

void standinShowPanel(void *element) {
    entityPluginRecord *rec = pluginRecordOf(element);
    if (!rec || !rec->panel || standinThisKind().fields.empty() || !standinInstanceOf(element)) return;
    panelState &s = state();
    if (s.current != element) applyPending();
    // A panel window of its own, or one whose fields went with an earlier one.
    if (s.panel.get() != rec->panel || rec->panel->GetChildren().empty()) build(rec->panel, rec->translator);
    s.current = element;
    const standinKind &kind = standinThisKind();
    for (size_t i = 0; i < s.controls.size() && i < kind.fields.size(); ++i) refreshOffers(s.controls[i], kind.fields[i]);
    fill(element);
}

void standinRefreshPanel(void *element) {
    panelState &s = state();
    if (element && s.current == element && s.panel && wxThread::IsMain()) fill(element);
}

void standinLeavePanel(void *element) {
    panelState &s = state();
    if (!element) applyPending();
    if (!element || s.current == element) s.current = nullptr;
}
