/*
 * Builds the Z-shifter's settings panel and carries values between its controls and the parameters
 * of the current element. buildPanel creates the controls and binds their events, fillPanel shows
 * the stored values, and handleCommand takes each edit back into the record and tells the host.
 * Fields show millimetres, mm/s and seconds, while the record holds whole thousandths of these.
 * The methods that touch the controls after buildPanel first check that the current element has
 * its data and that its panel is the one shown, and otherwise do nothing.
 */
#include "zshifter_panel.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gbsizer.h>
#include <wx/scrolwin.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <cmath>
#include <cstring>

#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "zshifter_state.h"

namespace {

// The engine's translator is called through its virtual slot; its type
// information lives in the engine, which the sanitizer's type check cannot
// see from here.
__attribute__((no_sanitize_undefined)) wxString translateWith(const ruvoResourceBundle *bundle, const wxString &text) {
    return bundle ? bundle->translateText(text) : text;
}

// round(value * 1000), halves away from zero.
int32_t toMilli(double value) {
    const double r = value * 1000.0;
    // Negative values are mirrored: -1.5 gives -2 just as 1.5 gives 2, where floor(r + 0.5) alone
    // would give -1. The result must fit in int32_t, which the limits passed to GetValue ensure.
    return int32_t(r < 0 ? std::ceil(r - 0.5) : std::floor(r + 0.5));
}

int32_t configI32(const pluginConfigInfo &c, size_t offset) {
    int32_t v;
    // Copied because the block is raw bytes and the offset need not be aligned for an int32_t.
    std::memcpy(&v, c.bytes + offset, 4);
    return v;
}

}  // namespace

// The translator comes from the current element's record; without one the text stays as written.
wxString EventHandler::tr(const char *text) const {
    entityPluginRecord *r = pluginRecordOf(current);
    return translateWith(r ? r->translator : nullptr, wxString::FromUTF8(text));
}

// True only if the element's own panel is the one these controls were built in. A window that is
// being deleted still exists, but its controls may already be gone.
bool EventHandler::showsPanelOf(void *element) const {
    entityPluginRecord *r = pluginRecordOf(element);
    return r && r->panel && panel_ && panel_.get() == r->panel && !panel_->IsBeingDeleted();
}

void EventHandler::buildPanel(wxWindow *panel, void *element) {
    panel_ = panel;
    // Set before the first label is made, since tr looks up its translator through current.
    current = element;
    auto *sizer = new wxGridBagSizer(4, 4);
    wxArrayString heads;
    // Nine entries whose index is the stored scanhead, so "Scanhead 1" stands for 0.
    for (int i = 1; i <= 9; ++i) heads.Add(wxString::Format("%s %d", tr("Scanhead"), i));
    head_ = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, heads, 0, wxDefaultValidator, "scanhead");
    head_->SetSelection(0);
    sizer->Add(head_, wxGBPosition(0, 0), wxGBSpan(1, 3), wxEXPAND);
    sizer->Add(new wxStaticText(panel, wxID_ANY, tr("Position [mm]")), wxGBPosition(1, 0));
    sizer->Add(new wxStaticText(panel, wxID_ANY, tr("Speed [mm/sec]")), wxGBPosition(1, 1));
    sizer->Add(new wxStaticText(panel, wxID_ANY, tr("Relative")), wxGBPosition(1, 2));
    // Three decimals match the thousandths in the record. Without wxTE_PROCESS_ENTER the field
    // would send no wxEVT_TEXT_ENTER.
    position_ =
        new ruvoFloatCtrl(panel, wxID_ANY, 0.0, 3, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER, 0, "position");
    speed_ =
        new ruvoFloatCtrl(panel, wxID_ANY, 0.0, 3, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER, 0, "speed");
    relative_ = new wxCheckBox(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                               "relative");
    sizer->Add(position_, wxGBPosition(2, 0), wxDefaultSpan, wxEXPAND);
    sizer->Add(speed_, wxGBPosition(2, 1), wxDefaultSpan, wxEXPAND);
    sizer->Add(relative_, wxGBPosition(2, 2), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    home_ = new wxCheckBox(panel, wxID_ANY, tr("Move Level to Home Position"), wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, "home");
    sizer->Add(home_, wxGBPosition(3, 0), wxGBSpan(1, 3));
    sizer->Add(new wxStaticLine(panel), wxGBPosition(4, 0), wxGBSpan(1, 3), wxEXPAND);
    sizer->Add(new wxStaticText(panel, wxID_ANY, tr("Pre-Motion Delay")), wxGBPosition(5, 0), wxDefaultSpan,
               wxALIGN_CENTER_VERTICAL);
    delay_ =
        new ruvoFloatCtrl(panel, wxID_ANY, 0.0, 3, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER, 0, "delay");
    sizer->Add(delay_, wxGBPosition(5, 1), wxDefaultSpan, wxEXPAND);
    sizer->Add(new wxStaticText(panel, wxID_ANY, tr("sec")), wxGBPosition(5, 2), wxDefaultSpan,
               wxALIGN_CENTER_VERTICAL);

    head_->Bind(wxEVT_CHOICE, &EventHandler::onZShifterCommand, this);
    relative_->Bind(wxEVT_CHECKBOX, &EventHandler::onZShifterCommand, this);
    home_->Bind(wxEVT_CHECKBOX, &EventHandler::onZShifterCommand, this);
    for (ruvoFloatCtrl *f : {position_, speed_, delay_}) {
        f->Bind(wxEVT_TEXT_ENTER, &EventHandler::onZShifterCommand, this);
        // Takes over a value that was typed but not confirmed with Enter.
        f->Bind(wxEVT_KILL_FOCUS, &EventHandler::onZShifterFocusLost, this);
    }
    sizer->AddGrowableCol(1);
    sizer->AddGrowableCol(2);
    panel->SetSizer(sizer);
    panel->Layout();
    if (auto *scrolled = dynamic_cast<wxScrolledWindow *>(panel)) {
        scrolled->FitInside();
        scrolled->SetScrollRate(5, 5);
    }
}

// Reads position and speed together, so an edit of one also brings the other within the limits in
// force.
void EventHandler::readZShifterMotion() {
    zshifterInstanceData *inst = zshifterInstanceOf(current);
    if (!inst || !showsPanelOf(current)) return;
    const pluginConfigInfo &c = zshifterState().config;
    uint32_t kind, limits;
    std::memcpy(&kind, c.bytes + PLUGIN_CONFIG_KIND, 4);
    std::memcpy(&limits, c.bytes + PLUGIN_CONFIG_LIMIT_FLAGS, 4);
    double minPos = -1000000, maxPos = 1000000, minSpeed = 0.01, maxSpeed = 1000;
    // The configured limits count only if the block is of the Z-shifter kind and bit 0 is set;
    // otherwise the wide defaults above apply.
    if (kind == PLUGIN_CONFIG_KIND_ZSHIFTER && (limits & 0x1)) {
        minPos = configI32(c, PLUGIN_CONFIG_MIN_POSITION) / 1000.0;
        maxPos = configI32(c, PLUGIN_CONFIG_MAX_POSITION) / 1000.0;
        maxSpeed = configI32(c, PLUGIN_CONFIG_MAX_SPEED) / 1000.0;
        // Keeps each range from being reversed: a minimum of 5 with a maximum of -5 leaves just 5,
        // and a maximum speed of 0 becomes 0.01.
        if (maxPos < minPos) maxPos = minPos;
        if (maxSpeed < minSpeed) maxSpeed = minSpeed;
    }
    inst->params.position = toMilli(position_->GetValue(minPos, maxPos));
    inst->params.speed = toMilli(speed_->GetValue(minSpeed, maxSpeed));
}

// Homing locks the three motion fields but leaves their values as they are.
void EventHandler::updateZShifterControls() {
    zshifterInstanceData *inst = zshifterInstanceOf(current);
    if (!inst || !showsPanelOf(current)) return;
    const bool home = (inst->params.flags & ZSHIFTER_FLAG_HOME) != 0;
    position_->Enable(!home);
    speed_->Enable(!home);
    relative_->Enable(!home);
    home_->SetValue(home);
}

void EventHandler::fillPanel() {
    zshifterInstanceData *inst = zshifterInstanceOf(current);
    if (!inst || !showsPanelOf(current)) return;
    const zshifterParameters &p = inst->params;
    // A stored scanhead of 9 or more shows the first entry, but the record keeps its number until
    // the user picks another.
    head_->SetSelection(p.scanhead < 9 ? p.scanhead : 0);
    position_->SetValue(p.position / 1000.0);
    speed_->SetValue(p.speed / 1000.0);
    relative_->SetValue(p.flags & ZSHIFTER_FLAG_RELATIVE);
    delay_->SetValue(p.delay / 1000.0);
    // Reads the motion fields straight back, so stored values outside the limits are corrected in
    // the record as soon as the panel is filled. The refresh callback is not called for this.
    readZShifterMotion();
    updateZShifterControls();
}

void EventHandler::handleCommand(wxObject *source) {
    zshifterInstanceData *inst = zshifterInstanceOf(current);
    if (!inst || !panel_ || panel_->IsBeingDeleted() || !showsPanelOf(current)) return;
    zshifterParameters &p = inst->params;
    if (source == head_) {
        // With nothing selected the index is -1, which would be stored as 255.
        if (head_->GetSelection() != wxNOT_FOUND) p.scanhead = uint8_t(head_->GetSelection());
    } else if (source == delay_) {
        // Up to 5000 seconds, stored as at most 5000000 ms.
        p.delay = toMilli(delay_->GetValue(0, 5000));
    } else if (source == home_) {
        p.flags = home_->IsChecked() ? (p.flags | ZSHIFTER_FLAG_HOME) : (p.flags & ~ZSHIFTER_FLAG_HOME);
    } else {
        // Position, speed and the relative box all end here, and all three are taken over
        // whichever one sent the event.
        readZShifterMotion();
        p.flags = relative_->IsChecked() ? (p.flags | ZSHIFTER_FLAG_RELATIVE) : (p.flags & ~ZSHIFTER_FLAG_RELATIVE);
    }
    // The last edit becomes the template for new elements.
    zshifterState().templ = p;
    updateZShifterControls();
    void *element = current;
    // Called last, so the host sees the finished record. The record looked up here exists, as
    // showsPanelOf has checked it above.
    if (inst->refreshCallback)
        inst->refreshCallback(pluginRecordOf(element)->project, static_cast<entityBase *>(element));
}

void EventHandler::onZShifterCommand(wxCommandEvent &event) { handleCommand(event.GetEventObject()); }

void EventHandler::onZShifterFocusLost(wxFocusEvent &event) {
    // Leaving a field stores its value and refreshes the host even if nothing was changed.
    handleCommand(event.GetEventObject());
    // The native text control needs the focus event too, so it is passed on.
    event.Skip();
}
