/*
 * Builds the hatch settings panel from wxWidgets controls and carries values both ways between
 * those controls and the element's hatchParameters. buildPanel makes the controls and remembers
 * panel and element; fillPanel then loads the parameters into them. The events bound in buildPanel
 * all reach handleCommand, which settles the checkboxes that exclude each other and calls
 * readHatchControls to store what changed and ask the host for a refresh. updateHatchControls runs
 * in both directions and may itself clear parameter bits. The methods share current, panel_ and
 * the control pointers, so the controls may be touched only after buildPanel has run for the
 * element now current.
 */
#include "hatch_panel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gbsizer.h>
#include <wx/scrolwin.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "hatch_state.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "model/accounts/user_accounts.h"

namespace {

// A text's position here is the number stored in lineStyle: choosing "Dotted" stores 5. Reordering
// changes the meaning of stored parameters, and a new entry also needs the count 9 raised in
// buildPanel and fillPanel.
const char *const kLineStyles[] = {"Continuous",           "Connected Lines",     "Dashed (simple)",
                                   "Dashed (interleaved)", "Dashed (continuous)", "Dotted",
                                   "Dotted (custom)",      "Dotted pairs",        "Dotted pairs (custom)"};
// The position is the number stored in hatchStyle, "Inner lines" being 4; the count 7 is repeated
// in buildPanel and fillPanel.
const char *const kHatchStyles[] = {"Lines, forward", "Lines, forward/backward", "Connected Lines",    "Zig-zag",
                                    "Inner lines",    "Outer lines straight",    "Outer lines rounded"};

// The engine's translator is called through its virtual slot; its type
// information lives in the engine, which the sanitizer's type check cannot
// see from here.
__attribute__((no_sanitize_undefined)) wxString translateWith(const ruvoResourceBundle *bundle, const wxString &text) {
    // Without a bundle the text is shown untranslated.
    return bundle ? bundle->translateText(text) : text;
}

// Accepts null because the Invert box and the two hide boxes are built only for some engine flags.
void enable(wxWindow *w, bool on) {
    if (w) w->Enable(on);
}

// A box that was not built reads as unchecked, so reading the controls clears its bit.
bool checked(const wxCheckBox *box) { return box && box->IsChecked(); }

// Changes only the bits of the mask: word 5 with mask 4 turned off gives 1, turned on again gives
// 5.
void setBit(uint32_t &word, uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

// The directory is not created here; where it does not exist, opening the file in saveAsDefault
// fails and nothing is saved.
std::string defaultsPath() {
    wxString dir = wxStandardPaths::Get().GetUserConfigDir();
    return (dir + wxFILE_SEP_PATH + HATCH_DEFAULTS_FILE).utf8_string();
}

}  // namespace

// The translator comes from the plugin record of current, so current must be set before a text is
// looked up. Without a record the text comes back as given.
wxString EventHandler::tr(const char *text) const {
    entityPluginRecord *r = pluginRecordOf(current);
    return translateWith(r ? r->translator : nullptr, wxString::FromUTF8(text));
}

// Reads the flags through engineInitPluginView, whose layout has to match the start of the engine
// object. Without an engine the result is 0, for which buildPanel makes the full set of controls.
uint32_t EventHandler::intFlags() const {
    return engine ? reinterpret_cast<const engineInitPluginView *>(engine)->intFlags : 0;
}

// True only when the panel buildPanel last filled is also the one the element's record names, and
// it is not being destroyed. The methods that load or read controls ask this first, as the control
// pointers belong to that one panel.
bool EventHandler::showsPanelOf(void *element) const {
    entityPluginRecord *r = pluginRecordOf(element);
    return r && r->panel && panel_ && panel_.get() == r->panel && !panel_->IsBeingDeleted();
}

// Lays out a grid with labels in column 0, controls in column 1 and units in column 2. The helper
// lambdas capture row by reference, so each ++row moves whatever they add next. No parameters are
// loaded here; that is left to fillPanel.
void EventHandler::buildPanel(wxWindow *panel, void *element) {
    // The controls of an earlier panel window went with it.
    invert_ = hide_ = hideRepeats_ = nullptr;
    panel_ = panel;
    // Set before the first control is made, because tr() finds the translator through current.
    current = element;
    const uint32_t flags = intFlags();
    auto *sizer = new wxGridBagSizer(2, 2);
    int row = 0;
    const wxSize fieldSize(70, -1);

    // Returns the text so that the caller can keep it and grey it together with its control. A
    // wxGridBagSizer does not accept a second item in an occupied cell, so each line of controls
    // needs its own ++row.
    auto label = [&](const char *text, int col = 0, int span = 1) {
        auto *t = new wxStaticText(panel, wxID_ANY, tr(text));
        sizer->Add(t, wxGBPosition(row, col), wxGBSpan(1, span), wxALIGN_CENTER_VERTICAL);
        return t;
    };
    // An edit is taken on Enter or when the field loses focus. wxTE_PROCESS_ENTER is needed for
    // the Enter event to arrive. Leaving a field unchanged costs no refresh, since
    // readHatchControls compares with the stored values.
    auto field = [&](const char *name, int accuracy) {
        auto *f = new ruvoFloatCtrl(panel, wxID_ANY, 0.0, accuracy, wxDefaultPosition, fieldSize, wxTE_PROCESS_ENTER, 0,
                                    name);
        sizer->Add(f, wxGBPosition(row, 1), wxDefaultSpan, wxEXPAND);
        f->Bind(wxEVT_TEXT_ENTER, &EventHandler::onHatchCommand, this);
        f->Bind(wxEVT_KILL_FOCUS, &EventHandler::onHatchFocusLost, this);
        return f;
    };
    auto spin = [&](const char *name, int min, int max, bool commandOnChange) {
        auto *s = new ruvoSpinCtrl(panel, wxID_ANY, min, min, max, wxDefaultPosition, fieldSize,
                                   wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER, 0, name);
        sizer->Add(s, wxGBPosition(row, 1), wxDefaultSpan, wxEXPAND);
        s->Bind(wxEVT_TEXT_ENTER, &EventHandler::onHatchCommand, this);
        s->Bind(wxEVT_KILL_FOCUS, &EventHandler::onHatchFocusLost, this);
        // Both branches end in handleCommand. The lambda ends the event there, while
        // onHatchSpinChanged skips it so that wxWidgets goes on looking for other handlers.
        if (commandOnChange)
            s->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent &e) { handleCommand(e.GetEventObject()); });
        else
            s->Bind(wxEVT_SPINCTRL, &EventHandler::onHatchSpinChanged, this);
        return s;
    };
    // Spans the whole row by default; the cross hatch box passes a span of 1 to leave column 1
    // free for its angle field.
    auto check = [&](const char *text, const char *name, int col = 0, int span = 3) {
        auto *c =
            new wxCheckBox(panel, wxID_ANY, tr(text), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
        sizer->Add(c, wxGBPosition(row, col), wxGBSpan(1, span), wxALIGN_CENTER_VERTICAL);
        c->Bind(wxEVT_CHECKBOX, &EventHandler::onHatchCommand, this);
        return c;
    };
    // Adds the texts in table order, so the selected index is the stored style number without any
    // mapping. n must not exceed the table's length.
    auto choice = [&](const char *name, const char *const *texts, int n) {
        wxArrayString items;
        for (int i = 0; i < n; ++i) items.Add(tr(texts[i]));
        auto *c = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, items, 0, wxDefaultValidator, name);
        sizer->Add(c, wxGBPosition(row, 1), wxGBSpan(1, 2), wxEXPAND);
        c->Bind(wxEVT_CHOICE, &EventHandler::onHatchCommand, this);
        return c;
    };
    auto unit = [&](const char *text) { return label(text, 2); };

    label("Line Style");
    lineStyle_ = choice("lineStyle", kLineStyles, 9);
    ++row;
    lineDistanceLabel_ = label("Distance");
    lineDistance_ = field("lineDistance", 3);
    lineDistanceUnit_ = unit("mm");
    ++row;
    lineOffsetLabel_ = label("Offset");
    lineOffset_ = field("lineOffset", 3);
    lineOffsetUnit_ = unit("mm");
    ++row;
    alignDots_ = check("Align dot to raster", "alignDots");
    ++row;
    label("Hatch Style");
    hatchStyle_ = choice("hatchStyle", kHatchStyles, 7);
    ++row;
    insideOut_ = check("Inside to outside", "insideOut");
    ++row;
    hatchAngleLabel_ = label("Hatch angle");
    hatchAngle_ = field("hatchAngle", 3);
    hatchAngleUnit_ = unit("deg");
    ++row;
    crossEnabled_ = check("Cross hatch angle", "crossEnabled", 0, 1);
    crossAngle_ = field("crossAngle", 3);
    crossAngleUnit_ = unit("deg");
    ++row;
    angleOffsetLabel_ = label("Angle offset");
    angleOffset_ = field("angleOffset", 3);
    angleOffsetUnit_ = unit("deg");
    ++row;
    repeatLabel_ = label("Repeat");
    // The limit must stay within 255, because readHatchControls narrows the value to uint8_t: 256
    // would be stored as 0. The same holds for the tile skip and tile drop controls.
    repeat_ = spin("repeat", 0, 200, true);
    ++row;
    label("Hatch distance");
    hatchDistance_ = field("hatchDistance", 3);
    unit("mm");
    ++row;
    hatchOffsetLabel_ = label("Hatch offset");
    hatchOffset_ = field("hatchOffset", 3);
    hatchOffsetUnit_ = unit("mm");
    ++row;
    alignHatch_ = check("Align hatch to raster", "alignHatch");
    ++row;
    lineCountLabel_ = label("Number of Lines");
    lineCount_ = spin("lineCount", 1, 1000, true);
    ++row;
    interleaveLabel_ = label("Interleave Lines");
    interleave_ = spin("interleave", 1, 1000, true);
    ++row;
    // Flag bit 0x1 leaves the Invert box out; invert_ then stays null, and its users have to test
    // for that.
    if (!(flags & 0x1)) {
        invert_ = check("Invert", "invert");
        ++row;
    }
    boundingBox_ = check("From bounding box", "boundingBox");
    ++row;
    // Made without check() because the colon is added after translation: the lookup key is "At
    // border", not "At border:". "Beam Compensation" and "Custom" are made by hand for the same
    // reason.
    atBorder_ = new wxCheckBox(panel, wxID_ANY, tr("At border") + ":", wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "atBorder");
    sizer->Add(atBorder_, wxGBPosition(row, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    atBorder_->Bind(wxEVT_CHECKBOX, &EventHandler::onHatchCommand, this);
    borderDistance_ = field("borderDistance", -1);
    borderUnit_ = unit("mm");
    ++row;
    compensationLabel_ = new wxStaticText(panel, wxID_ANY, tr("Beam Compensation") + ":");
    sizer->Add(compensationLabel_, wxGBPosition(row, 0), wxGBSpan(1, 3), wxALIGN_CENTER_VERTICAL);
    ++row;
    penSpot_ = check("Use spotsize from pen", "penSpot");
    ++row;
    custom_ = new wxCheckBox(panel, wxID_ANY, tr("Custom") + ":", wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "custom");
    sizer->Add(custom_, wxGBPosition(row, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    custom_->Bind(wxEVT_CHECKBOX, &EventHandler::onHatchCommand, this);
    compensation_ = field("compensation", -1);
    customUnit_ = unit("mm");
    ++row;
    tiles_ = check("Split to tiles", "tiles");
    ++row;
    tileSizeLabel_ = label("Tile size");
    tileSize_ = field("tileSize", 3);
    tileSizeUnit_ = unit("mm");
    ++row;
    tileOverlapLabel_ = label("Tile overlap");
    tileOverlap_ = field("tileOverlap", 3);
    tileOverlapUnit_ = unit("mm");
    ++row;
    tileSkipLabel_ = label("Tile skip size");
    tileSkip_ = spin("tileSkip", 2, 100, false);
    ++row;
    tileDropLabel_ = label("Tile drop offset");
    // 100 is only the starting limit; updateHatchControls narrows it to the current tile skip
    // size.
    tileDrop_ = spin("tileDrop", 0, 100, false);
    ++row;
    // The hide boxes need all flags clear, unlike Invert: with flags 2 the panel has Invert but
    // neither hide box, with flags 1 it has none of the three.
    if (flags == 0) {
        hide_ = check("Hide hatch from view", "hide");
        ++row;
        hideRepeats_ = check("Hide repeated hatch from view", "hideRepeats");
        ++row;
    }
    sizer->Add(new wxStaticLine(panel), wxGBPosition(row, 0), wxGBSpan(1, 3), wxEXPAND);
    ++row;
    saveDefault_ = new wxButton(panel, wxID_ANY, tr("Save as default"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "saveDefault");
    sizer->Add(saveDefault_, wxGBPosition(row, 0), wxGBSpan(1, 3), wxALIGN_CENTER_HORIZONTAL);
    saveDefault_->Bind(wxEVT_BUTTON, &EventHandler::onHatchCommand, this);

    // "Save as default" needs the right to change settings while user
    // management is on.
    entityPluginRecord *r = pluginRecordOf(element);
    const bool managed = r && r->privileges && *reinterpret_cast<const bool *>(r->privileges);
    // Without a record or privileges the button stays enabled. With management on and no current
    // user it is disabled.
    saveDefault_->Enable(!managed ||
                         (r->currentUser && (uint32_t(r->currentUser->rights) & PRIVILEGE_MODIFY_SETTINGS)));

    sizer->AddGrowableCol(1);
    panel->SetSizer(sizer);
    panel->Layout();
    // The panel may be a plain window. For a scrolled one FitInside takes the scrollable size from
    // the sizer, so it has to follow SetSizer.
    if (auto *scrolled = dynamic_cast<wxScrolledWindow *>(panel)) {
        scrolled->FitInside();
        scrolled->SetScrollRate(5, 5);
    }
}

// Loads the current element's parameters into the controls. Setting a wxChoice or wxCheckBox from
// code sends no command event, so these do not come back through handleCommand. The closing
// updateHatchControls can clear bits in the parameters, so this is not purely a display step.
void EventHandler::fillPanel() {
    hatchInstanceData *inst = hatchInstanceOf(current);
    if (!inst || !showsPanelOf(current)) return;
    const hatchParameters &p = inst->params;
    // An unknown style is shown as entry 0. The parameter is left alone here, but the next
    // readHatchControls stores the 0 that is shown.
    lineStyle_->SetSelection(p.lineStyle >= 0 && p.lineStyle < 9 ? p.lineStyle : 0);
    hatchStyle_->SetSelection(p.hatchStyle >= 0 && p.hatchStyle < 7 ? p.hatchStyle : 0);
    // Lengths and angles are stored in thousandths of the shown unit: 1500 is 1.5 mm, 90000 is 90
    // degrees.
    lineDistance_->SetValue(p.lineDistance / 1000.0);
    lineOffset_->SetValue(p.lineOffset / 1000.0);
    hatchAngle_->SetValue(p.hatchAngle / 1000.0);
    // -1 stands for no cross hatch rather than an angle. The angle field then keeps what it showed
    // before.
    crossEnabled_->SetValue(p.crossAngle != -1);
    if (p.crossAngle != -1) crossAngle_->SetValue(p.crossAngle / 1000.0);
    angleOffset_->SetValue(p.angleOffset / 1000.0);
    hatchDistance_->SetValue(p.hatchDistance / 1000.0);
    hatchOffset_->SetValue(p.hatchOffset / 1000.0);
    borderDistance_->SetValue(p.borderDistance / 1000.0);
    compensation_->SetValue(p.compensation / 1000.0);
    tileSize_->SetValue(p.tileSize / 1000.0);
    tileOverlap_->SetValue(p.tileOverlap / 1000.0);
    repeat_->SetValue(p.repeat);
    lineCount_->SetValue(p.lineCount);
    interleave_->SetValue(p.interleave);
    tileSkip_->SetValue(p.tileSkip);
    // The range goes first, so that the value is set against this element's limit and not that of
    // the element shown before.
    tileDrop_->SetRange(0, std::max<int>(p.tileSkip, 0));
    tileDrop_->SetValue(p.tileDrop);
    alignDots_->SetValue(p.options & HATCH_OPTION_ALIGN_DOTS);
    alignHatch_->SetValue(p.options & HATCH_OPTION_ALIGN_HATCH);
    if (invert_) invert_->SetValue(p.options & HATCH_OPTION_INVERT);
    boundingBox_->SetValue(p.options & HATCH_OPTION_BOUNDING_BOX);
    atBorder_->SetValue(p.options & HATCH_OPTION_AT_BORDER);
    penSpot_->SetValue(p.options & HATCH_OPTION_PEN_SPOTSIZE);
    custom_->SetValue(p.options & HATCH_OPTION_CUSTOM);
    tiles_->SetValue(p.extras & HATCH_EXTRA_TILES);
    insideOut_->SetValue(p.extras & HATCH_EXTRA_INSIDE_OUT);
    if (hide_) hide_->SetValue(p.extras & HATCH_EXTRA_HIDE);
    if (hideRepeats_) hideRepeats_->SetValue(p.extras & HATCH_EXTRA_HIDE_REPEATS);
    updateHatchControls();
}

// Enables controls to suit the parameters and drops options that the chosen style rules out. It
// edits inst->params through p and also reads some controls, so the controls must already hold the
// element's values. Later steps depend on the options as adjusted by earlier ones.
void EventHandler::updateHatchControls() {
    hatchInstanceData *inst = hatchInstanceOf(current);
    if (!inst || !showsPanelOf(current)) return;
    hatchParameters &p = inst->params;
    // A range test: it relies on the inner and outer contour styles having neighbouring numbers.
    const bool contour = p.hatchStyle >= HATCH_STYLE_INNER_LINES && p.hatchStyle <= HATCH_STYLE_OUTER_ROUNDED;
    // Compared exactly in thousandths of a degree: 90000 is an axis, 90001 is not.
    const bool axis = p.hatchAngle == 0 || p.hatchAngle == 90000 || p.hatchAngle == 180000 || p.hatchAngle == 270000;
    const bool styled = p.lineStyle != LINE_STYLE_CONTINUOUS;
    for (wxWindow *w : std::initializer_list<wxWindow *>{lineDistance_, lineDistanceLabel_, lineDistanceUnit_,
                                                         lineOffset_, lineOffsetLabel_, lineOffsetUnit_})
        enable(w, styled);
    enable(alignDots_, p.lineStyle >= LINE_STYLE_DOTTED && p.lineStyle <= LINE_STYLE_DOTTED_PAIRS_CUSTOM && axis);
    enable(alignHatch_, axis);

    const bool border =
        (p.hatchStyle == HATCH_STYLE_LINES_FORWARD || p.hatchStyle == HATCH_STYLE_LINES_FORWARD_BACKWARD) &&
        !(p.options &
          (HATCH_OPTION_PEN_SPOTSIZE | HATCH_OPTION_CUSTOM | HATCH_OPTION_BOUNDING_BOX | HATCH_OPTION_INVERT));
    atBorder_->Enable(border);
    // Unchecking the box is not enough, nor is disabling it: readHatchControls reads disabled
    // boxes too, so box and stored bit are cleared together.
    if (!border) {
        atBorder_->SetValue(false);
        p.options &= ~uint32_t(HATCH_OPTION_AT_BORDER);
    }
    enable(borderDistance_, border && atBorder_->IsChecked());
    enable(borderUnit_, border && atBorder_->IsChecked());
    // The other half of the exclusion: "At border" locks the options that would rule it out. This
    // has to follow the clearing above, or a bit just dropped would still lock them.
    enable(boundingBox_, !(p.options & HATCH_OPTION_AT_BORDER));
    enable(invert_, !(p.options & HATCH_OPTION_AT_BORDER));

    enable(lineCount_, contour);
    enable(lineCountLabel_, contour);
    const bool inner = p.hatchStyle == HATCH_STYLE_INNER_LINES;
    insideOut_->Enable(inner);
    // Only the inner style has a direction, so for other styles both the box and the bit are
    // cleared, as for "At border" above.
    if (!inner) {
        insideOut_->SetValue(false);
        p.extras &= uint8_t(~HATCH_EXTRA_INSIDE_OUT);
    }
    const bool lines = p.hatchStyle == HATCH_STYLE_LINES_FORWARD || p.hatchStyle == HATCH_STYLE_LINES_FORWARD_BACKWARD;
    enable(interleave_, lines);
    enable(interleaveLabel_, lines);

    for (wxWindow *w : std::initializer_list<wxWindow *>{
             hatchAngle_, hatchAngleLabel_, hatchAngleUnit_, crossEnabled_, angleOffset_, angleOffsetLabel_,
             angleOffsetUnit_, hatchOffset_, hatchOffsetLabel_, hatchOffsetUnit_, compensationLabel_})
        enable(w, !contour);
    enable(crossAngle_, !contour && crossEnabled_->IsChecked());
    enable(crossAngleUnit_, !contour && crossEnabled_->IsChecked());
    enable(repeat_, !contour && p.angleOffset != 0);
    enable(repeatLabel_, !contour && p.angleOffset != 0);
    enable(hideRepeats_, p.repeat > 0);

    const bool compensation = !contour && !(p.options & HATCH_OPTION_AT_BORDER);
    penSpot_->Enable(compensation);
    custom_->Enable(compensation);
    enable(compensation_, compensation && custom_->IsChecked());
    enable(customUnit_, compensation && custom_->IsChecked());

    const bool tiles = (p.extras & HATCH_EXTRA_TILES) != 0;
    for (wxWindow *w :
         std::initializer_list<wxWindow *>{tileSize_, tileSizeLabel_, tileSizeUnit_, tileOverlap_, tileOverlapLabel_,
                                           tileOverlapUnit_, tileSkip_, tileSkipLabel_, tileDrop_, tileDropLabel_})
        enable(w, tiles);
    // The drop offset may not exceed the skip size: a skip of 5 allows 0 to 5.
    tileDrop_->SetRange(0, tileSkip_->GetValue());
}

// Collects the controls into a copy of the parameters and compares it with the old ones. When
// nothing differs, neither the element nor the template is written and no refresh is asked for.
// Changes in extras and in the other parameters are handled in two separate blocks, and both run
// when both kinds changed.
void EventHandler::readHatchControls() {
    hatchInstanceData *inst = hatchInstanceOf(current);
    // Needs no null test of its own below, since showsPanelOf is true only for an element with a
    // record.
    entityPluginRecord *rec = pluginRecordOf(current);
    if (!inst || !showsPanelOf(current)) return;
    hatchLibraryState &state = hatchState();
    const hatchParameters old = inst->params;
    hatchParameters p = old;

    // With nothing selected the old style is kept.
    if (lineStyle_->GetSelection() != wxNOT_FOUND) p.lineStyle = lineStyle_->GetSelection();
    if (hatchStyle_->GetSelection() != wxNOT_FOUND) p.hatchStyle = hatchStyle_->GetSelection();
    // The numbers given to GetValue are in the shown unit; hatchToMilli undoes the division in
    // fillPanel.
    p.lineDistance = hatchToMilli(lineDistance_->GetValue(0.001, 2000));
    p.lineOffset = hatchToMilli(lineOffset_->GetValue(0, 2000));
    p.hatchAngle = hatchToMilli(hatchAngle_->GetValue(-360, 360));
    p.crossAngle = crossEnabled_->IsChecked() ? hatchToMilli(crossAngle_->GetValue(-360, 360)) : -1;
    p.angleOffset = hatchToMilli(angleOffset_->GetValue(-180, 180));
    // The distance never goes below the library's minStep: with a minStep of 0.01, an entry of
    // 0.005 is taken as 0.01.
    p.hatchDistance = hatchToMilli(std::max(state.minStep, hatchDistance_->GetValue(0.001, 2000)));
    p.hatchOffset = hatchToMilli(std::max(state.minStep, hatchOffset_->GetValue(-100, 100)));
    p.borderDistance = hatchToMilli(borderDistance_->GetValue(0.001, 100));
    p.compensation = hatchToMilli(compensation_->GetValue(-100, 100));
    p.tileSize = hatchToMilli(tileSize_->GetValue(1, 1000));
    p.tileOverlap = hatchToMilli(tileOverlap_->GetValue(-10, 10));
    p.repeat = uint8_t(repeat_->GetValue());
    p.lineCount = lineCount_->GetValue();
    p.interleave = interleave_->GetValue();
    p.tileSkip = uint8_t(tileSkip_->GetValue());
    p.tileDrop = uint8_t(tileDrop_->GetValue());

    setBit(p.options, HATCH_OPTION_PEN_SPOTSIZE, checked(penSpot_));
    setBit(p.options, HATCH_OPTION_CUSTOM, checked(custom_));
    setBit(p.options, HATCH_OPTION_BOUNDING_BOX, checked(boundingBox_));
    setBit(p.options, HATCH_OPTION_AT_BORDER, checked(atBorder_));
    setBit(p.options, HATCH_OPTION_INVERT, checked(invert_));
    setBit(p.options, HATCH_OPTION_ALIGN_DOTS, checked(alignDots_));
    setBit(p.options, HATCH_OPTION_ALIGN_HATCH, checked(alignHatch_));
    // setBit works on a 32-bit word, so the narrower extras are edited in a wide copy and cast
    // back.
    uint32_t extras = p.extras;
    setBit(extras, HATCH_EXTRA_HIDE, checked(hide_));
    setBit(extras, HATCH_EXTRA_TILES, checked(tiles_));
    // A ticked but disabled box counts as off. checked() comes first because it is false for a
    // missing box, which keeps IsEnabled from being called on null.
    setBit(extras, HATCH_EXTRA_HIDE_REPEATS, checked(hideRepeats_) && hideRepeats_->IsEnabled());
    setBit(extras, HATCH_EXTRA_INSIDE_OUT, checked(insideOut_));
    p.extras = uint8_t(extras);

    if ((p.hatchStyle == HATCH_STYLE_OUTER_STRAIGHT || p.hatchStyle == HATCH_STYLE_OUTER_ROUNDED) &&
        p.lineCount == 100) {
        // For the two outer styles a count of exactly 100 becomes 10. The control is set as well,
        // so that it shows the number that is stored.
        p.lineCount = 10;
        lineCount_->SetValue(10);
    }

    // Takes the edited parameters, lets the enabling rules adjust them and
    // hands them to the template of new elements.
    auto take = [&]() {
        // p stays as read from the controls. The comparisons below use it, not the adjusted
        // inst->params.
        inst->params = p;
        updateHatchControls();
        state.templ = inst->params;
    };
    // The callbacks may change current, so the element this read began with is held here.
    void *element = current;
    if (p.extras != old.extras) {
        take();
        // XOR leaves the bits that differ: 0x05 against 0x04 gives 0x01.
        const uint8_t changed = p.extras ^ old.extras;
        // Only "Hide hatch from view" changed: the lines need no regeneration.
        inst->keepGeometry = !(changed & (HATCH_EXTRA_TILES | HATCH_EXTRA_HIDE_REPEATS | HATCH_EXTRA_INSIDE_OUT)) &&
                             p.tileSize == old.tileSize && p.tileOverlap == old.tileOverlap &&
                             p.tileSkip == old.tileSkip && p.tileDrop == old.tileDrop;
        if (inst->refreshCallback) inst->refreshCallback(rec->project, static_cast<entityBase *>(element));
        // The host may have changed the current element meanwhile.
        if (hatchInstanceOf(element) != inst || current != element) return;
    }
    // Tile sizes are tested here too, because the block above runs only when a bit of extras
    // changed.
    if (p.lineDistance != old.lineDistance || p.lineOffset != old.lineOffset || p.hatchDistance != old.hatchDistance ||
        p.hatchAngle != old.hatchAngle || p.crossAngle != old.crossAngle || p.angleOffset != old.angleOffset ||
        p.repeat != old.repeat || p.lineCount != old.lineCount || p.interleave != old.interleave ||
        p.hatchOffset != old.hatchOffset || p.borderDistance != old.borderDistance ||
        p.compensation != old.compensation || p.options != old.options || p.lineStyle != old.lineStyle ||
        p.tileSize != old.tileSize || p.tileOverlap != old.tileOverlap || p.tileSkip != old.tileSkip ||
        p.tileDrop != old.tileDrop || p.hatchStyle != old.hatchStyle) {
        take();
        // Both marks are set before the callback, so that the host already finds them during the
        // refresh. The 0 also replaces a keepGeometry set in the block above.
        rec->outputValid = 0;
        inst->keepGeometry = 0;
        if (inst->refreshCallback) inst->refreshCallback(rec->project, static_cast<entityBase *>(element));
    }
}

// Writes the element's record to a temporary file and renames it over the defaults, so a failed
// write leaves the earlier defaults in place. Failures are not reported to the user.
void EventHandler::saveAsDefault() {
    const uint8_t *record = hatchSaveRecord(current);
    if (!record) return;
    // The temporary file lies in the same directory because rename does not work across file
    // systems.
    const std::string path = defaultsPath(), temp = path + ".tmp";
    FILE *f = std::fopen(temp.c_str(), "wb");
    if (!f) return;
    const bool ok = std::fwrite(record, 1, HATCH_RECORD_SIZE, f) == HATCH_RECORD_SIZE;
    // fclose is tested first so that the file is closed whether or not the write succeeded; it can
    // also report a failure of buffered data. Any failure removes the temporary file.
    if (std::fclose(f) != 0 || !ok || std::rename(temp.c_str(), path.c_str()) != 0) std::remove(temp.c_str());
}

// Common end of the control events. Exclusive boxes are settled before readHatchControls, so that
// it never stores both of a pair after one was ticked; the box just ticked wins, and unticking
// changes no other box. The guard stops events that still arrive while the panel is going away,
// such as a field losing focus.
void EventHandler::handleCommand(wxObject *source) {
    if (!current || !panel_ || panel_->IsBeingDeleted()) return;
    if (source == custom_ && custom_->IsChecked()) penSpot_->SetValue(false);
    if (source == penSpot_ && penSpot_->IsChecked()) custom_->SetValue(false);
    if (source == boundingBox_ && boundingBox_->IsChecked() && invert_) invert_->SetValue(false);
    // Testing invert_ first keeps an event without a source object from matching a box that was
    // not built.
    if (invert_ && source == invert_ && invert_->IsChecked()) boundingBox_->SetValue(false);
    if (source == saveDefault_) saveAsDefault();
    if (hide_ && source == hide_ && hide_->IsChecked()) hideRepeats_->SetValue(false);
    if (hideRepeats_ && source == hideRepeats_ && hideRepeats_->IsChecked()) hide_->SetValue(false);
    readHatchControls();
}

void EventHandler::onHatchCommand(wxCommandEvent &event) { handleCommand(event.GetEventObject()); }

// wxWidgets expects focus events to be skipped, so that the native control can finish its own
// focus handling.
void EventHandler::onHatchFocusLost(wxFocusEvent &event) {
    handleCommand(event.GetEventObject());
    event.Skip();
}

// Serves the spin controls built with commandOnChange off, tile skip and tile drop.
void EventHandler::onHatchSpinChanged(wxSpinEvent &event) {
    handleCommand(event.GetEventObject());
    event.Skip();
}
