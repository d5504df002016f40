/*
 * Edits a slice group through one shared panel with a notebook for model, support and motion
 * settings, a layer slider and view options. The group's parameters are the master copy: showGroup
 * copies them into the controls, apply writes the controls back as scaled integers and decides
 * what to rebuild, and updateStates greys whatever does not fit the current choice. Control events
 * reach onCommand, which runs apply and then updateStates unless the change came from the slider
 * or the slice spin. Fields losing the focus take the same two steps directly. Nothing is stored
 * until setEntity has given the page a group.
 */
#include "elements/ui/sliceGroupPage.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gbsizer.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <cmath>
#include <cstring>

#include "canvas/DrawCanvas.h"
#include "elements/entitySliceGroup.h"
#include "elements/groupPageHooks.h"
#include "marking/markingServices.h"
#include "model/elements/entityServices.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "dialogs/penComboBox.h"
#include "ruvo_controls.h"
#include "ruvo_margin.h"
#include "ruvo_msgbox.h"
#include "ruvo_unicode.h"
#include "model/engine_init_data.h"
#include "settings/machine/machineSettingsRules.h"
#include "model/shellViews.h"

namespace {

// Does not own the page; its parent window destroys it. forgetSliceGroupPage must clear the
// pointer then, or sliceGroupPage would hand out a dead page.
entitySliceGroupNotebookPage *thePage = nullptr;

// Tested in the engine's intFlags: when set, the page has no box for mesh pens, and the box for
// deferred slicing gets another caption.
constexpr uint32_t SIBLING_EDITION = 0x1;
// These two masks ask whether any axis or any output is chosen at all; showGroup fills in a
// default where the answer is no.
constexpr uint32_t AXIS_BITS = 0xF00;
constexpr uint32_t OUTPUT_BITS = SLICE_FLAG_OUT2 | SLICE_FLAG_OUT3;

// Field value x factor, rounded half away from zero.
int64_t scaled(double value, double factor) { return std::llround(value * factor); }

void setBit(uint32_t &word, uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

// A chooser without a selection reports a negative index, which would turn into a huge pen number
// once cast to uint16_t; it counts as pen 0.
int penOf(const drvxPenComboBox *box) { return box->GetSelection() < 0 ? 0 : box->GetSelection(); }

// Enables a pen chooser; an enabled one shows the stored pen.
void enablePen(drvxPenComboBox *box, bool on, uint16_t pen) {
    // A stored pen beyond the end of the list leaves the selection as it was. A disabled chooser
    // is not refilled either, so what it shows need not be the stored pen.
    box->Enable(on);
    if (on && pen < box->GetCount()) box->SetSelection(pen);
}

// Bit j of the result stands for axis j + 1 on the given output; updateStates enables the axis
// buttons by it.
uint32_t configuredAxes(projectData *project, int output) {
    // Without a report of the controller every axis counts as there.
    return markingHost.motionAxisMask ? markingHost.motionAxisMask(project, output) : 0xF;
}

wxStaticText *label(wxWindow *parent, const wxString &text) { return new wxStaticText(parent, wxID_ANY, text); }

// The slice group tells its page through these, since it cannot name the
// page; registered when the library loads.
const bool pageLinksRegistered = [] {
    // The forget link clears the page only if it still shows that very group, so a page that has
    // moved on to another group keeps it. The cast makes a page of another class a no-op.
    sliceGroupPageLinks().show = [](customNotebookPage *page, entitySliceGroup *group) { page->setEntity(group); };
    sliceGroupPageLinks().forget = [](customNotebookPage *page, entitySliceGroup *group) {
        if (auto *shown = dynamic_cast<entitySliceGroupNotebookPage *>(page))
            if (shown->getGroup() == group) shown->setEntity(nullptr);
    };
    return true;
}();

}  // namespace

entitySliceGroupNotebookPage::entitySliceGroupNotebookPage(wxWindow *owner, engineInitData *engineData,
                                                           projectData *project, const wxString &name)
    : customNotebookPage(owner, project, name), engine(engineData) {
    const bool sibling = engine && (engine->intFlags & SIBLING_EDITION);
    auto *top = new wxBoxSizer(wxHORIZONTAL);
    slider = new wxSlider(this, wxID_ANY, 0, 0, 1000, wxDefaultPosition, wxSize(-1, 300),
                          wxSL_VERTICAL | wxSL_AUTOTICKS | wxSL_LEFT);
    slider->SetPageSize(20);
    top->Add(slider, 0, wxEXPAND | wxALL, 2);
    auto *right = new wxBoxSizer(wxVERTICAL);
    top->Add(right, 1, wxEXPAND);
    book = new wxNotebook(this, wxID_ANY);
    right->Add(book, 1, wxEXPAND | wxALL, 2);

    // ---- Model
    auto *model = new wxPanel(book);
    auto *grid = new wxGridBagSizer(2, 4);
    int row = 0;
    // Adds one labelled number field and moves on to the next row. With a check box given, the box
    // takes the label's place and text is ignored. The field comes back through the reference, so
    // each call fills one member.
    auto numberRow = [&](wxCheckBox *box, const wxString &text, ruvoFloatCtrl *&field, double initial, int accuracy,
                         const wxString &unit) {
        if (box)
            grid->Add(box, wxGBPosition(row, 0), wxGBSpan(1, 2), wxALIGN_CENTER_VERTICAL);
        else
            grid->Add(label(model, text), wxGBPosition(row, 0), wxGBSpan(1, 2), wxALIGN_CENTER_VERTICAL);
        field = new ruvoFloatCtrl(model, wxID_ANY, initial, accuracy, wxDefaultPosition, wxSize(90, -1),
                                  wxTE_PROCESS_ENTER);
        grid->Add(field, wxGBPosition(row, 2), wxGBSpan(1, 2));
        if (!unit.empty()) grid->Add(label(model, unit), wxGBPosition(row, 4), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        ++row;
    };
    numberRow(nullptr, translate("Slice Distance"), sliceDistance, 0.1, 5, "mm");
    numberRow(nullptr, translate("Start Offset"), startOffset, 0.1, 5, "mm");
    endOffsetBox = new wxCheckBox(model, wxID_ANY, translate("End Offset"));
    numberRow(endOffsetBox, wxString(), endOffset, 0.1, 5, "mm");
    numberRow(nullptr, translate("Reduction"), reduction, 0.0015, 6, wxString());
    numberRow(nullptr, translate("Close lines"), closeLines, 0.0, 6, "mm");
    grid->Add(label(model, translate("Slice direction")), wxGBPosition(row, 0), wxGBSpan(1, 2));
    topToBottom = new wxRadioButton(model, wxID_ANY, translate("Top to bottom"), wxDefaultPosition, wxDefaultSize,
                                    wxRB_GROUP);
    bottomToTop = new wxRadioButton(model, wxID_ANY, translate("Bottom to top"));
    grid->Add(topToBottom, wxGBPosition(row, 2), wxGBSpan(1, 2));
    grid->Add(bottomToTop, wxGBPosition(row + 1, 2), wxGBSpan(1, 2));
    row += 2;
    grid->Add(label(model, translate("Real 3D")), wxGBPosition(row, 0), wxGBSpan(1, 2));
    real3D = new wxCheckBox(model, wxID_ANY, translate("Make use of Z-coordinate"));
    grid->Add(real3D, wxGBPosition(row++, 2), wxGBSpan(1, 3));
    // Without this box meshPens stays null, so each later use has to test it first.
    if (!sibling) {
        meshPens = new wxCheckBox(model, wxID_ANY, translate("Use pen from 3D mesh"));
        grid->Add(meshPens, wxGBPosition(row++, 0), wxGBSpan(1, 5));
    }
    const char *titles[4] = {"Step", "Contour", "Hatch", "Repeat"};
    for (int i = 0; i < 4; ++i) {
        penTitles[i] = label(model, translate(titles[i]));
        // Column 0 holds the step title and column 1 stays free, because the row labels span two
        // columns; the other titles land in columns 2, 3 and 4, above the pens and repeats.
        grid->Add(penTitles[i], wxGBPosition(row, i == 0 ? 0 : i + 1));
    }
    ++row;
    auto penBox = [&](wxWindow *parent) {
        return new drvxPenComboBox(parent, 0, wxCB_READONLY, project, wxDefaultSize);
    };
    // Places a row's first control and its contour and hatch choosers but does not advance the
    // row, so the caller can still add a repeat spin beside them.
    auto penRow = [&](wxWindow *first, drvxPenComboBox **pens) {
        grid->Add(first, wxGBPosition(row, 0), wxGBSpan(1, 2), wxALIGN_CENTER_VERTICAL);
        pens[0] = penBox(model);
        pens[1] = penBox(model);
        grid->Add(pens[0], wxGBPosition(row, 2));
        grid->Add(pens[1], wxGBPosition(row, 3));
    };
    firstBox = new wxCheckBox(model, wxID_ANY, translate("First"));
    penRow(firstBox, firstPens);
    ++row;
    for (int i = 0; i < 5; ++i) {
        stepBoxes[i] = new wxCheckBox(model, wxID_ANY, wxString::Format("%d.", i + 1));
        penRow(stepBoxes[i], stepPens[i]);
        stepRepeats[i] = new ruvoSpinCtrl(model, wxID_ANY, 0, 0, 1000, wxDefaultPosition, wxSize(70, -1),
                                          wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER);
        grid->Add(stepRepeats[i], wxGBPosition(row++, 4));
        // Needed here because updateStates returns before it reaches the pen table while the page
        // has no group.
        stepPens[i][0]->Enable(false);
        stepPens[i][1]->Enable(false);
        stepRepeats[i]->Enable(false);
    }
    lastBox = new wxCheckBox(model, wxID_ANY, translate("Last"));
    penRow(lastBox, lastPens);
    ++row;
    wxArrayString inputs;
    inputs.Add(translate("Off"));
    // Entry 0 is Off, so the list index is the input number plus one: DIn2 is entry 3, and that
    // index is what the group stores.
    for (int i = 0; i < 8; ++i) inputs.Add(wxString::Format("DIn%d", i));
    inputChoice = new wxChoice(model, wxID_ANY, wxDefaultPosition, wxDefaultSize, inputs);
    penRow(inputChoice, inputPens);
    inputPens[1]->Enable(false);
    ++row;
    tilesBox = new wxCheckBox(model, wxID_ANY, translate("Split to tiles"));
    grid->Add(tilesBox, wxGBPosition(row++, 0), wxGBSpan(1, 5));
    numberRow(nullptr, translate("Tile size"), tileSize, 20.0, 3, "mm");
    grid->Add(label(model, translate("Tile skip size")), wxGBPosition(row, 0), wxGBSpan(1, 2), wxALIGN_CENTER_VERTICAL);
    tileSkip = new ruvoSpinCtrl(model, wxID_ANY, 2, 2, 100, wxDefaultPosition, wxSize(90, -1),
                                wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER);
    grid->Add(tileSkip, wxGBPosition(row++, 2), wxGBSpan(1, 2));
    model->SetSizer(grid);
    ruvoKeepOffBorder(model);
    book->AddPage(model, translate("Model"));

    // ---- Support
    const bool hideSupport = project && (project->machine.flags & GENERAL_HIDE_SUPPORT);
    // When the project hides supports, none of these controls is made and their pointers stay
    // null. supportBox stands for the whole tab: code that touches the tab tests it, or the single
    // control, first.
    if (!hideSupport) {
        auto *support = new wxPanel(book);
        auto *g = new wxGridBagSizer(2, 4);
        supportBox = new wxCheckBox(support, wxID_ANY, translate("Generate support structures"));
        g->Add(supportBox, wxGBPosition(0, 0), wxGBSpan(1, 4));
        g->Add(label(support, translate("Distance to model") + ":"), wxGBPosition(1, 0), wxGBSpan(1, 2));
        supportDistance = new ruvoFloatCtrl(support, wxID_ANY, 0.5, 3, wxDefaultPosition, wxSize(90, -1),
                                            wxTE_PROCESS_ENTER);
        g->Add(supportDistance, wxGBPosition(1, 2));
        g->Add(label(support, "mm"), wxGBPosition(1, 3));
        g->Add(label(support, translate("Enlarge structure") + ":"), wxGBPosition(2, 0), wxGBSpan(1, 2));
        supportEnlarge = new ruvoFloatCtrl(support, wxID_ANY, 0.1, 3, wxDefaultPosition, wxSize(90, -1),
                                           wxTE_PROCESS_ENTER);
        g->Add(supportEnlarge, wxGBPosition(2, 2));
        g->Add(label(support, "mm"), wxGBPosition(2, 3));
        wxArrayString modes;
        modes.Add(translate("Enclose model completely"));
        modes.Add(translate("All-over structures"));
        supportMode = new wxChoice(support, wxID_ANY, wxDefaultPosition, wxDefaultSize, modes);
        g->Add(supportMode, wxGBPosition(3, 0), wxGBSpan(1, 4));
        downToBottom = new wxCheckBox(support, wxID_ANY, translate("Down to bottom of editing area"));
        g->Add(downToBottom, wxGBPosition(4, 0), wxGBSpan(1, 4));
        g->Add(label(support, translate("Step")), wxGBPosition(5, 0));
        g->Add(label(support, translate("Contour")), wxGBPosition(5, 1));
        g->Add(label(support, translate("Hatch")), wxGBPosition(5, 2));
        for (int i = 0; i < 5; ++i) {
            supportStepBoxes[i] = new wxCheckBox(support, wxID_ANY, wxString::Format("%d.", i + 1));
            g->Add(supportStepBoxes[i], wxGBPosition(6 + i, 0));
            for (int k = 0; k < 2; ++k) {
                supportPens[i][k] = penBox(support);
                g->Add(supportPens[i][k], wxGBPosition(6 + i, 1 + k));
            }
        }
        support->SetSizer(g);
        ruvoKeepOffBorder(support);
        book->AddPage(support, translate("Support"));
    }

    // ---- Motion
    auto *motion = new wxPanel(book);
    auto *m = new wxGridBagSizer(2, 4);
    motionBox = new wxCheckBox(motion, wxID_ANY, translate("Perform single slice-motion"));
    m->Add(motionBox, wxGBPosition(0, 0), wxGBSpan(1, 5));
    m->Add(label(motion, translate("Distance")), wxGBPosition(1, 0));
    motionDistance = new ruvoFloatCtrl(motion, wxID_ANY, 0.1, 5, wxDefaultPosition, wxSize(90, -1), wxTE_PROCESS_ENTER);
    m->Add(motionDistance, wxGBPosition(1, 1), wxGBSpan(1, 2));
    m->Add(label(motion, "mm"), wxGBPosition(1, 3));
    m->Add(label(motion, translate("Speed")), wxGBPosition(2, 0));
    motionSpeed = new ruvoFloatCtrl(motion, wxID_ANY, 0.1, 3, wxDefaultPosition, wxSize(90, -1), wxTE_PROCESS_ENTER);
    m->Add(motionSpeed, wxGBPosition(2, 1), wxGBSpan(1, 2));
    m->Add(label(motion, "mm/sec"), wxGBPosition(2, 3));
    m->Add(label(motion, translate("Control Output") + "   "), wxGBPosition(3, 0));
    outputRadios[0] = new wxRadioButton(motion, wxID_ANY, "OUT2", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    outputRadios[1] = new wxRadioButton(motion, wxID_ANY, "OUT3");
    m->Add(outputRadios[0], wxGBPosition(3, 1));
    m->Add(outputRadios[1], wxGBPosition(3, 2));
    m->Add(label(motion, translate("Axis")), wxGBPosition(4, 0));
    for (int j = 0; j < 4; ++j) {
        axisRadios[j] = new wxRadioButton(motion, wxID_ANY, wxString::Format("%d", j + 1), wxDefaultPosition,
                                          wxDefaultSize, j == 0 ? wxRB_GROUP : 0);
        // Lays the four axes out two by two: axes 1 and 2 in row 4, axes 3 and 4 in row 5.
        m->Add(axisRadios[j], wxGBPosition(4 + j / 2, 1 + j % 2));
    }
    motion->SetSizer(m);
    ruvoKeepOffBorder(motion);
    book->AddPage(motion, translate("Motion"));

    // ---- Below the notebook
    showAll = new wxCheckBox(this, wxID_ANY, translate("Show all slices"));
    hideHatch = new wxCheckBox(this, wxID_ANY, translate("Hide hatch from view"));
    deferred = new wxCheckBox(this, wxID_ANY, translate(sibling ? "Slice during building" : "Slice during marking"));
    for (wxCheckBox *box : {showAll, hideHatch, deferred}) right->Add(box, 0, wxALL, 2);
    auto *current = new wxBoxSizer(wxHORIZONTAL);
    currentSpin = new ruvoSpinCtrl(this, wxID_ANY, 0, 0, 100, wxDefaultPosition, wxSize(80, -1),
                                   wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER);
    reducedLabel = label(this, "  " + translate("Display reduced:") + " ");
    reducedSpin = new ruvoSpinCtrl(this, wxID_ANY, 1, 1, 100, wxDefaultPosition, wxSize(70, -1),
                                   wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER);
    current->Add(currentSpin, 0, wxALL, 2);
    current->Add(reducedLabel, 0, wxALIGN_CENTER_VERTICAL);
    current->Add(reducedSpin, 0, wxALL, 2);
    right->Add(current);
    resliceButton = new wxButton(this, wxID_ANY, translate("Reslice All"));
    resliceButton->Enable(false);
    // Taken before updateStates first colours the button, so that the normal look can be restored
    // once no reslice is pending.
    normalResliceColour = resliceButton->GetBackgroundColour();
    right->Add(resliceButton, 0, wxALL, 2);
    SetSizer(top);

    // The handler passes on the control itself and not an id, since the controls are made with
    // wxID_ANY; apply and onCommand compare pointers to learn what changed.
    auto command = [this](wxCommandEvent &e) { onCommand(static_cast<wxWindow *>(e.GetEventObject())); };
    Bind(wxEVT_BUTTON, command);
    Bind(wxEVT_CHECKBOX, command);
    Bind(wxEVT_RADIOBUTTON, command);
    Bind(wxEVT_CHOICE, command);
    Bind(wxEVT_COMBOBOX, command);
    Bind(wxEVT_TEXT_ENTER, command);
    Bind(wxEVT_SLIDER, command);
    Bind(wxEVT_SPINCTRL, [this](wxSpinEvent &e) { onCommand(static_cast<wxWindow *>(e.GetEventObject())); });
    // Focus events do not travel up to the parent window, so each field needs its own binding.
    // This stores a number typed and left without Enter. The support fields are null when that tab
    // is not built, and Skip keeps the control's own focus handling.
    for (ruvoFloatCtrl *field : {sliceDistance, startOffset, endOffset, reduction, closeLines, tileSize,
                                 supportDistance, supportEnlarge, motionDistance, motionSpeed})
        if (field)
            field->Bind(wxEVT_KILL_FOCUS, [this, field](wxFocusEvent &e) {
                if (group && !apply(field)) updateStates();
                e.Skip();
            });
    slider->Bind(wxEVT_SCROLL_THUMBTRACK, &entitySliceGroupNotebookPage::onThumbTrack, this);
    // First pass without a group: the axes get their names, the slider and slice spin are greyed,
    // and updateStates returns early.
    relabelAxes();
    updateStates();
}

// Converts a slice number to a slider position; a vertical wxSlider has its minimum at the top.
// With 10 slices, slice 3 sits at 3 when slicing from the top and at 10 - 3 + 1 = 8 from the
// bottom. The formula is its own inverse, and apply uses it to turn 8 back into slice 3. Needs a
// group, as it reads group without a test.
int entitySliceGroupNotebookPage::sliderValueFor(int number) const {
    // The slider's top end is the top layer whichever way the group slices.
    const int count = int(group->params.sliceCount);
    return (group->params.sliceFlags & SLICE_FLAG_TOP_TO_BOTTOM) ? number : count - number + 1;
}

// Null or an element of another type only clears the group: the controls keep their last values,
// and apply and onCommand store nothing. For a real group the page registers itself with it before
// filling the controls.
void entitySliceGroupNotebookPage::setEntity(entityBase *element) {
    group = element && element->type == ENTITY_TYPE_SLICE_GROUP ? static_cast<entitySliceGroup *>(element) : nullptr;
    if (!group) return;
    group->saveDefaultParams();
    group->setPage(this);
    showGroup();
}

// Fills the controls from the group. The pens and repeats are left to updateStates at the end,
// which shows them only once the boxes they depend on are set.
void entitySliceGroupNotebookPage::showGroup() {
    sliceGroupParams &p = group->params;
    showAll->SetValue(p.viewFlags & VIEW_FLAG_SHOW_ALL);
    hideHatch->SetValue(p.viewFlags & VIEW_FLAG_HIDE_HATCH);
    const int count = std::max(1, int(p.sliceCount));
    // A slider needs two ends; a group of one slice still shows it.
    slider->SetRange(1, std::max(2, count));
    slider->SetValue(sliderValueFor(group->currentSliceNumber));
    // Records the position just set, so that onThumbTrack does not take it for a drag.
    lastThumb = slider->GetValue();
    // A new range may push the old value aside and raise a change event while the page is half
    // filled. onCommand swallows one such event; without that, apply would write the previous
    // group's control values into this one.
    suppress = true;
    currentSpin->SetRange(1, count);
    suppress = false;
    currentSpin->SetValue(group->currentSliceNumber);

    // Lengths here are stored as integers of 1/100000 mm: 10000 shows as 0.1. Other values use
    // other factors, and each division must match the multiplication in apply.
    sliceDistance->SetValue(p.sliceDistance / 100000.0);
    startOffset->SetValue(p.startOffset / 100000.0);
    endOffsetBox->SetValue(p.endOffset != 0);
    // A stored 0 means no end offset. The field then keeps its last number, ready for when the box
    // is checked again.
    if (p.endOffset) endOffset->SetValue(p.endOffset / 100000.0);
    reduction->SetValue(p.reduction / 1000000.0);
    closeLines->SetValue(p.closeDistance / 1000000.0);
    deferred->SetValue(p.sliceFlags & SLICE_FLAG_DEFERRED);
    if (supportBox) {
        supportBox->SetValue(p.sliceFlags & SLICE_FLAG_SUPPORT);
        supportDistance->SetValue(p.supportDistance / 1000.0);
        supportEnlarge->SetValue(p.supportEnlarge / 1000.0);
        supportMode->SetSelection((p.sliceFlags & SLICE_FLAG_ENCLOSE) ? 0 : 1);
        downToBottom->SetValue(p.sliceFlags & SLICE_FLAG_DOWN_TO_BOTTOM);
    }
    // Writes to the group even though it is only being shown: a radio group needs one choice.
    // Doing it here also keeps the next apply, which writes the radio buttons back, from seeing a
    // changed flag and rebuilding for it.
    if (!(p.sliceFlags & OUTPUT_BITS)) p.sliceFlags |= SLICE_FLAG_OUT2;
    if (!(p.sliceFlags & AXIS_BITS)) p.sliceFlags |= SLICE_FLAG_AXIS1;
    motionBox->SetValue(p.sliceFlags & SLICE_FLAG_SLICE_MOTION);
    outputRadios[0]->SetValue(p.sliceFlags & SLICE_FLAG_OUT2);
    outputRadios[1]->SetValue(!(p.sliceFlags & SLICE_FLAG_OUT2));
    // Must follow the output radio buttons, because the axis names are kept separately for each
    // output.
    relabelAxes();
    // Checks the lowest axis set and stops, as the radio group can show only one.
    for (int j = 0; j < 4; ++j)
        if (p.sliceFlags & (SLICE_FLAG_AXIS1 << j)) {
            axisRadios[j]->SetValue(true);
            break;
        }
    motionDistance->SetValue(p.motionDistance / 100000.0);
    motionSpeed->SetValue(p.motionSpeed / 1000.0);
    tilesBox->SetValue(p.sliceFlags & SLICE_FLAG_TILES);
    // A stored 0 means not set, so the tile size and skip fields keep a usable number instead of
    // showing 0.
    if (p.tileSize) tileSize->SetValue(p.tileSize / 1000.0);
    if (p.tileSkip) tileSkip->SetValue(p.tileSkip);
    reducedSpin->SetValue(int(p.displayReduction));
    firstBox->SetValue(p.stepFlags & STEP_FLAG_FIRST_PENS);
    lastBox->SetValue(p.stepFlags & STEP_FLAG_LAST_PENS);
    // Values 1 to 8 select DIn0 to DIn7; anything larger shows as Off.
    inputChoice->SetSelection(p.controlInput <= 8 ? p.controlInput : 0);
    for (int i = 0; i < 5; ++i) {
        stepBoxes[i]->SetValue(p.stepFlags & (1u << i));
        // Model steps use bits 0 to 4 of stepFlags and support steps the same bits shifted up by
        // 8: support step 3 is 0x100 << 2 = 0x400.
        if (supportStepBoxes[i]) supportStepBoxes[i]->SetValue(p.stepFlags & (0x100u << i));
    }
    updateStates();
    Layout();
}

// Reads the output from the radio button, not from the group, so it also works before a group is
// set. An axis without an alias shows its number, 1 to 4.
void entitySliceGroupNotebookPage::relabelAxes() {
    const int output = outputRadios[1]->GetValue() ? 1 : 0;
    for (int j = 0; j < 4; ++j) {
        wxString name = m_project ? ruvo_unicode_charToStringUTF16BE(m_project->settings.axisAlias[output][j], 16)
                                  : wxString();
        if (name.empty()) name = wxString::Format("%d", j + 1);
        axisRadios[j]->SetLabel(name);
    }
    // A new name is wider than the button's old size: laid out at the old
    // size GTK would squeeze the button below what its label needs.
    wxWindow *motion = axisRadios[0]->GetParent();
    motion->InvalidateBestSize();
    motion->Layout();
    book->InvalidateBestSize();
    Layout();
}

// Sets what is enabled from the check boxes and the stored parameters. The order matters: later
// steps read controls set by earlier ones, such as the slicing direction and the mesh pens box.
// Everything past the slider and spin rows needs a group.
void entitySliceGroupNotebookPage::updateStates() {
    const bool shown = group != nullptr;
    const sliceGroupParams *p = shown ? &group->params : nullptr;
    // 1. Z only where the project works in 3-D.
    const bool threeD = shown && is3DEnabled(m_project, engine);
    real3D->Enable(threeD);
    // Clears the tick as well as greying the box, so that no Z mode shows as active where the
    // project cannot use it.
    if (!threeD) real3D->SetValue(false);
    // 2. "Reslice All" stands out while the group waits for it.
    const bool pending = shown && group->needsReslice();
    resliceButton->SetBackgroundColour(pending ? *wxYELLOW : normalResliceColour);
    resliceButton->Enable(pending);
    // 3.
    const bool all = showAll->GetValue();
    // Showing all slices makes the current slice meaningless, so the slider and slice spin give
    // way to the display reduction.
    slider->Enable(shown && !all);
    currentSpin->Enable(shown && !all);
    reducedLabel->Enable(all);
    reducedSpin->Enable(all);
    if (!shown) return;
    // 5. Geometry needs meshes.
    const bool meshes = group->hasMeshes();
    for (wxWindow *w : {static_cast<wxWindow *>(sliceDistance), static_cast<wxWindow *>(startOffset),
                        static_cast<wxWindow *>(reduction), static_cast<wxWindow *>(closeLines),
                        static_cast<wxWindow *>(topToBottom), static_cast<wxWindow *>(bottomToTop),
                        static_cast<wxWindow *>(endOffsetBox)})
        w->Enable(meshes);
    // Overrides the loop's choice for this field: it needs both meshes and a checked box.
    endOffset->Enable(meshes && endOffsetBox->GetValue());
    if (endOffsetBox->GetValue() && p->endOffset) endOffset->SetValue(p->endOffset / 100000.0);
    topToBottom->SetValue(p->sliceFlags & SLICE_FLAG_TOP_TO_BOTTOM);
    bottomToTop->SetValue(!(p->sliceFlags & SLICE_FLAG_TOP_TO_BOTTOM));
    if (threeD) real3D->SetValue(p->sliceFlags & SLICE_FLAG_REAL_3D);
    if (meshPens) meshPens->SetValue(p->sliceFlags & SLICE_FLAG_MESH_PENS);
    // 6.
    tileSize->Enable(tilesBox->GetValue());
    tileSkip->Enable(tilesBox->GetValue());
    // 7. Supports need closed lines, bottom-to-top slicing and slicing up front.
    if (supportBox) {
        // Reads the field without limits. At 0 or below, lines are not closed and supports are
        // unchecked and locked; above 0 they are available unless slicing runs from the top or is
        // deferred.
        if (closeLines->GetValueUnlimited() <= 0.0) {
            supportBox->SetValue(false);
            supportBox->Enable(false);
        } else {
            supportBox->Enable(!topToBottom->GetValue() && !deferred->GetValue());
        }
        const bool support = supportBox->GetValue();
        for (wxWindow *w : {static_cast<wxWindow *>(supportDistance), static_cast<wxWindow *>(supportEnlarge),
                            static_cast<wxWindow *>(supportMode), static_cast<wxWindow *>(downToBottom)})
            w->Enable(support);
    }
    // 8. Pens per mesh replace the whole table.
    const bool perMesh = meshPens && meshPens->GetValue();
    // Disables the table without clearing any box, so the earlier choice of steps returns when
    // mesh pens are switched off.
    if (perMesh) {
        for (wxStaticText *t : penTitles) t->Enable(false);
        firstBox->Enable(false);
        lastBox->Enable(false);
        for (drvxPenComboBox *b : {firstPens[0], firstPens[1], lastPens[0], lastPens[1], inputPens[0], inputPens[1]})
            b->Enable(false);
        for (int i = 0; i < 5; ++i) {
            stepBoxes[i]->Enable(false);
            stepPens[i][0]->Enable(false);
            stepPens[i][1]->Enable(false);
            stepRepeats[i]->Enable(false);
        }
    } else {
        for (wxStaticText *t : penTitles) t->Enable(true);
        firstBox->Enable(true);
        lastBox->Enable(true);
        // 4.
        enablePen(firstPens[0], firstBox->GetValue(), p->firstContourPen);
        enablePen(firstPens[1], firstBox->GetValue(), p->firstHatchPen);
        enablePen(lastPens[0], lastBox->GetValue(), p->lastContourPen);
        enablePen(lastPens[1], lastBox->GetValue(), p->lastHatchPen);
        const bool input = inputChoice->GetSelection() > 0;
        enablePen(inputPens[0], input, p->inputContourPen);
        enablePen(inputPens[1], input, p->inputHatchPen);
        for (int i = 0; i < 5; ++i) {
            stepBoxes[i]->Enable(true);
            const bool on = stepBoxes[i]->GetValue();
            enablePen(stepPens[i][0], on, p->stepContourPen[i]);
            enablePen(stepPens[i][1], on, p->stepHatchPen[i]);
            stepRepeats[i]->Enable(on);
            // The first step's repeat is shown even while the step is off; the other spins keep
            // their old number until their step is checked.
            if (on || i == 0) stepRepeats[i]->SetValue(p->stepRepeat[i]);
        }
        // 9. Repeating the first step only means something with others to follow.
        bool later = false;
        // This replaces the state the loop gave the first repeat. With only step 1 checked it
        // stays grey; with steps 1 and 3 checked it can be edited.
        for (int i = 1; i < 5; ++i) later |= stepBoxes[i]->GetValue();
        stepRepeats[0]->Enable(stepBoxes[0]->GetValue() && later);
    }
    if (supportBox) {
        const bool support = supportBox->GetValue();
        // The first row of support pens depends on the support box alone.
        enablePen(supportPens[0][0], support, p->supportContourPen[0]);
        enablePen(supportPens[0][1], support, p->supportHatchPen[0]);
        for (int i = 1; i < 5; ++i) {
            supportStepBoxes[i]->Enable(support);
            // A further support step counts only if the step before it is set too: the pens of
            // step 3 need its own box and bit 0x200 of step 2.
            const bool on = supportStepBoxes[i]->GetValue() && (p->stepFlags & (0x100u << (i - 1)));
            enablePen(supportPens[i][0], on, p->supportContourPen[i]);
            enablePen(supportPens[i][1], on, p->supportHatchPen[i]);
        }
    }
    // 10.
    const bool motion = motionBox->GetValue();
    for (wxWindow *w : {static_cast<wxWindow *>(motionDistance), static_cast<wxWindow *>(motionSpeed),
                        static_cast<wxWindow *>(outputRadios[0]), static_cast<wxWindow *>(outputRadios[1])})
        w->Enable(motion);
    const int output = outputRadios[1]->GetValue() ? 1 : 0;
    const uint32_t axes = configuredAxes(m_project, output);
    // An axis can be picked only while the motion is on and the chosen output has it: a mask of
    // 0x5 leaves axes 1 and 3.
    for (int j = 0; j < 4; ++j) axisRadios[j]->Enable(motion && (axes & (1u << j)));
}

// Copies the controls into the group and rebuilds as far as the change requires. Returns true when
// the change came from the slider or the slice spin, which tells the caller to skip updateStates;
// without a group it stores nothing and returns false.
bool entitySliceGroupNotebookPage::apply(wxWindow *source) {
    if (!group) return false;
    sliceGroupParams &p = group->params;
    // The copy has to be taken before the first write, as the comparison at the end decides by it
    // whether the layers changed.
    const sliceGroupParams before = p;
    bool viewChange = false;
    // 1.
    setBit(p.viewFlags, VIEW_FLAG_SHOW_ALL, showAll->GetValue());
    setBit(p.viewFlags, VIEW_FLAG_HIDE_HATCH, hideHatch->GetValue());
    // 2.
    p.sliceDistance = uint32_t(scaled(sliceDistance->GetValue(0.00001, 100.0), 100000));
    p.startOffset = uint32_t(scaled(startOffset->GetValue(0.00001, 100.0), 100000));
    p.endOffset = endOffsetBox->GetValue() ? uint32_t(scaled(endOffset->GetValue(0.00001, 100.0), 100000)) : 0;
    p.reduction = uint32_t(scaled(reduction->GetValue(0.0, 44.999999), 1000000));
    p.closeDistance = uint32_t(scaled(closeLines->GetValue(0.0, 10.0), 1000000));
    // 3. Supports hang below a model built upwards and sliced beforehand.
    if (topToBottom->GetValue()) {
        // The support box is cleared here, ahead of the code that reads it, so that the flag
        // stored further down already agrees with the direction and with deferred slicing.
        p.sliceFlags |= SLICE_FLAG_TOP_TO_BOTTOM;
        if (supportBox) {
            supportBox->SetValue(false);
            supportBox->Enable(false);
        }
    } else {
        p.sliceFlags &= ~SLICE_FLAG_TOP_TO_BOTTOM;
        if (supportBox) supportBox->Enable(!deferred->GetValue());
    }
    if (deferred->GetValue() && supportBox) {
        supportBox->SetValue(false);
        supportBox->Enable(false);
    }
    // 4.
    setBit(p.sliceFlags, SLICE_FLAG_REAL_3D, real3D->GetValue() && is3DEnabled(m_project, engine));
    if (meshPens) setBit(p.sliceFlags, SLICE_FLAG_MESH_PENS, meshPens->GetValue());
    setBit(p.sliceFlags, SLICE_FLAG_DEFERRED, deferred->GetValue());
    // 5.
    if (supportBox) {
        setBit(p.sliceFlags, SLICE_FLAG_SUPPORT, supportBox->GetValue());
        p.supportDistance = uint32_t(scaled(supportDistance->GetValue(0.0, 100.0), 1000));
        p.supportEnlarge = uint32_t(scaled(supportEnlarge->GetValue(0.0, 100.0), 1000));
        setBit(p.sliceFlags, SLICE_FLAG_ENCLOSE, supportMode->GetSelection() == 0);
        setBit(p.sliceFlags, SLICE_FLAG_DOWN_TO_BOTTOM, downToBottom->GetValue());
    } else {
        // With no support tab the user could not switch supports off, so a flag the group brought
        // along is removed.
        p.sliceFlags &= ~SLICE_FLAG_SUPPORT;
    }
    // 6. The motion moves at least one layer.
    setBit(p.sliceFlags, SLICE_FLAG_SLICE_MOTION, motionBox->GetValue());
    setBit(p.sliceFlags, SLICE_FLAG_OUT2, outputRadios[0]->GetValue());
    setBit(p.sliceFlags, SLICE_FLAG_OUT3, outputRadios[1]->GetValue());
    for (int j = 0; j < 4; ++j) setBit(p.sliceFlags, SLICE_FLAG_AXIS1 << j, axisRadios[j]->GetValue());
    int64_t motion = scaled(motionDistance->GetValue(-100.0, 100.0), 100000);
    // The comparison uses the slice distance stored above, so that step must come first. With a
    // slice distance of 0.1 mm (10000), a motion of -0.05 (-5000) becomes -10000 and the field
    // shows -0.1; the sign, and so the direction, is kept. Zero becomes a positive step. Widening
    // to 64 bits before the minus matters, as negating the unsigned value would wrap.
    if (std::llabs(motion) < int64_t(p.sliceDistance)) {
        motion = motion < 0 ? -int64_t(p.sliceDistance) : int64_t(p.sliceDistance);
        motionDistance->SetValue(motion / 100000.0);
    }
    p.motionDistance = int32_t(motion);
    p.motionSpeed = uint32_t(scaled(motionSpeed->GetValue(0.1, 100.0), 1000));

    // 7.
    bool full = false;
    if (source == slider) {
        const int value = slider->GetValue();
        // Undoes sliderValueFor. If the number is already current, as when a drag ends where it
        // was last tracked, no view change is noted.
        const int number = (p.sliceFlags & SLICE_FLAG_TOP_TO_BOTTOM) ? value : int(p.sliceCount) - value + 1;
        if (number != group->currentSliceNumber) {
            group->currentSliceNumber = number;
            currentSpin->SetValue(number);
            viewChange = true;
        }
    } else if (source == currentSpin) {
        // The slider and the spin show the same slice, so whichever moved sets the other.
        if (currentSpin->GetValue() != group->currentSliceNumber) {
            group->currentSliceNumber = currentSpin->GetValue();
            slider->SetValue(sliderValueFor(group->currentSliceNumber));
            viewChange = true;
        }
    } else if (source == tilesBox || source == tileSkip || source == tileSize) {
        full = true;
        // Tile size and skip are stored only when a tile control changed. Otherwise the fields may
        // show a leftover number for a group that has none set.
        setBit(p.sliceFlags, SLICE_FLAG_TILES, tilesBox->GetValue());
        p.tileSkip = uint8_t(tileSkip->GetValue());
        p.tileSize = uint32_t(scaled(tileSize->GetValue(1.0, 1000.0), 1000));
    } else if (source == reducedSpin) {
        p.displayReduction = uint32_t(reducedSpin->GetValue());
        viewChange = true;
    } else if (source == firstPens[0] || source == firstPens[1] || source == lastPens[0] || source == lastPens[1]) {
        full = true;
        // Only the chooser that was used is stored. Its neighbour may be disabled and show a pen
        // that is not the group's.
        if (source == firstPens[0]) p.firstContourPen = uint16_t(penOf(firstPens[0]));
        if (source == firstPens[1]) p.firstHatchPen = uint16_t(penOf(firstPens[1]));
        if (source == lastPens[0]) p.lastContourPen = uint16_t(penOf(lastPens[0]));
        if (source == lastPens[1]) p.lastHatchPen = uint16_t(penOf(lastPens[1]));
    } else if (source == inputPens[0] || source == inputPens[1]) {
        // Read by the marking run only: nothing to rebuild.
        if (source == inputPens[0]) p.inputContourPen = uint16_t(penOf(inputPens[0]));
        if (source == inputPens[1]) p.inputHatchPen = uint16_t(penOf(inputPens[1]));
        return false;
    } else {
        // For these controls the match alone asks for a full rebuild, without comparing values;
        // the line-closing distance depends on this, as it is missing from the comparison below.
        // The list may hold null for controls that were not made.
        for (wxWindow *w : {static_cast<wxWindow *>(sliceDistance), static_cast<wxWindow *>(startOffset),
                            static_cast<wxWindow *>(endOffset), static_cast<wxWindow *>(reduction),
                            static_cast<wxWindow *>(closeLines), static_cast<wxWindow *>(topToBottom),
                            static_cast<wxWindow *>(bottomToTop), static_cast<wxWindow *>(real3D),
                            static_cast<wxWindow *>(meshPens), static_cast<wxWindow *>(endOffsetBox),
                            static_cast<wxWindow *>(supportBox), static_cast<wxWindow *>(supportDistance),
                            static_cast<wxWindow *>(supportEnlarge), static_cast<wxWindow *>(downToBottom)})
            if (w && source == w) full = true;
    }
    // 8.
    setBit(p.sliceFlags, SLICE_FLAG_TILES, tilesBox->GetValue());
    setBit(p.stepFlags, STEP_FLAG_FIRST_PENS, firstBox->GetValue());
    setBit(p.stepFlags, STEP_FLAG_LAST_PENS, lastBox->GetValue());
    // No selection gives -1, which is stored as 0, meaning Off.
    p.controlInput = uint8_t(std::max(0, inputChoice->GetSelection()));
    for (int i = 0; i < 5; ++i) {
        setBit(p.stepFlags, 1u << i, stepBoxes[i]->GetValue());
        setBit(p.stepFlags, 0x100u << i, supportStepBoxes[i] && supportStepBoxes[i]->GetValue());
        // A change in one row stores its contour pen, hatch pen and repeat together and leaves the
        // other rows alone.
        if (source == stepPens[i][0] || source == stepPens[i][1] || source == stepRepeats[i]) {
            p.stepContourPen[i] = uint16_t(penOf(stepPens[i][0]));
            p.stepHatchPen[i] = uint16_t(penOf(stepPens[i][1]));
            p.stepRepeat[i] = uint16_t(stepRepeats[i]->GetValue());
            viewChange = true;
        }
        if (supportBox && (source == supportPens[i][0] || source == supportPens[i][1])) {
            p.supportContourPen[i] = uint16_t(penOf(supportPens[i][0]));
            p.supportHatchPen[i] = uint16_t(penOf(supportPens[i][1]));
            viewChange = true;
        }
    }
    // 9.
    const bool layersChanged =
        p.sliceDistance != before.sliceDistance || p.startOffset != before.startOffset ||
        p.endOffset != before.endOffset || p.motionDistance != before.motionDistance ||
        p.motionSpeed != before.motionSpeed || p.reduction != before.reduction || p.tileSize != before.tileSize ||
        p.tileSkip != before.tileSkip || p.supportDistance != before.supportDistance ||
        p.supportEnlarge != before.supportEnlarge || p.sliceFlags != before.sliceFlags;
    // Any difference in sliceFlags counts as a layer change, motion, output and axis bits
    // included. The parameters are also kept as the last used set before the rebuild runs.
    if (full || layersChanged) {
        lastSliceGroupParams() = p;
        group->rebuild(full ? 1 : 0, full ? 1 : 0);
    } else if (viewChange || p.stepFlags != before.stepFlags || p.viewFlags != before.viewFlags) {
        lastSliceGroupParams() = p;
        group->rebuild(0, 0);
    } else {
        // Nothing differs, so neither a rebuild nor a refresh of the views is needed.
        return source == slider || source == currentSpin;
    }
    if (entityHost.refreshViews) entityHost.refreshViews(1, 0);
    // 10.
    return source == slider || source == currentSpin;
}

// Common entry for control events. The axis names follow the output even without a group;
// everything after that needs one.
void entitySliceGroupNotebookPage::onCommand(wxWindow *source) {
    if (suppress) {
        suppress = false;
        return;
    }
    if (source == outputRadios[0] || source == outputRadios[1]) relabelAxes();
    if (!group) return;
    // Runs for the reslice button too, so the settings on the page are in the group before it is
    // resliced.
    if (!apply(source)) updateStates();
    if (source == resliceButton) {
        group->saveDefaultParams();
        // A false result means nothing was waiting, which the user is told. showGroup then refills
        // the page either way, so the slider and spin ranges follow the group's current slice
        // count.
        if (!group->rebuildIfPending()) {
            wxWindow *parent = entityHost.getMainWindow ? entityHost.getMainWindow() : nullptr;
            ruvoMessageBox(nullptr, isMessageBoxEnabled(engine), translate("Element is already up-to-date"),
                           translate("Error"), wxOK | wxICON_ERROR, parent);
        }
        showGroup();
    } else if (source == hideHatch) {
        viewsLink &views = shellViews();
        if (DrawCanvasBase *active = views.activeCanvas()) active->selectOnly(group);
        if (DrawCanvas *main = views.drawCanvas()) main->Refresh();
    }
}

// Lets the view follow the thumb during a drag. The flag keeps a track event that arrives while
// onCommand is still rebuilding from starting a second pass, and lastThumb skips events that did
// not move the slider.
void entitySliceGroupNotebookPage::onThumbTrack(wxScrollEvent &event) {
    event.Skip();
    if (inThumbTrack) return;
    inThumbTrack = true;
    if (slider->GetValue() != lastThumb) {
        lastThumb = slider->GetValue();
        onCommand(slider);
    }
    inThumbTrack = false;
}

// Engine, project and name count only when the page is made; later calls return the same page and
// ignore them. Without an owner and with no page yet the result is null.
entitySliceGroupNotebookPage *sliceGroupPage(wxWindow *owner, engineInitData *engine, projectData *project,
                                            const wxString &name) {
    if (!thePage && owner) {
        thePage = new entitySliceGroupNotebookPage(owner, engine, project, name);
        thePage->Hide();
    }
    return thePage;
}

// Does not destroy the page. The next sliceGroupPage call with an owner makes a new one.
void forgetSliceGroupPage() { thePage = nullptr; }
