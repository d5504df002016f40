/*
 * Shows the record of one move group and writes edits back to it. setEntity picks the group, loads
 * the number fields and calls updateStates, which sets the boxes, choices and axis buttons from
 * the record. Control events end in apply, some by way of onClick: it reads the controls into the
 * record and, if that changed, copies it to the defaults template, updates the page, rebuilds the
 * group and refreshes the views. Without a group, apply and updateStates return at once.
 */
#include "elements/ui/moveGroupPage.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "elements/entityMoveGroup.h"
#include "model/elements/entityServices.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"

namespace {

// The window belongs to its wx parent, which deletes it. This pointer must be cleared through
// forgetMoveGroupPage then, or moveGroupPage would hand out a deleted page.
entityMoveGroupNotebookPage *thePage = nullptr;

void setFlag(int32_t &flags, int32_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }

// Tells apply whether an edit took place. A new record field must be compared here too, or
// changing it alone would neither rebuild the group nor reach the template.
bool sameMoveRecord(const moveGroupParams &a, const moveGroupParams &b) {
    return a.moveMode == b.moveMode && a.moveFlags == b.moveFlags && a.ringDiameter == b.ringDiameter &&
           a.stepAngle == b.stepAngle && a.stepDistanceX == b.stepDistanceX && a.stepDistanceY == b.stepDistanceY &&
           a.stepsX == b.stepsX && a.stepsY == b.stepsY && a.stepsRadial == b.stepsRadial &&
           a.motionSpeed == b.motionSpeed && a.keystone == b.keystone && a.axisX == b.axisX && a.axisY == b.axisY &&
           a.axisRotation == b.axisRotation;
}

// Unlike addFloatRow, this puts the control itself into windows as well, so the constructor must
// not add it again.
wxSpinCtrl *addSpinRow(wxWindow *page, wxFlexGridSizer *grid, int id, std::vector<wxWindow *> *windows) {
    auto *text = new wxStaticText(page, wxID_ANY, translate("Move steps"));
    auto *spin = new ruvoSpinCtrl(page, id, 1, 1, MOVE_MAX_STEPS, wxDefaultPosition, wxSize(90, -1),
                                  wxSP_ARROW_KEYS | wxTE_PROCESS_ENTER);
    grid->Add(text, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(spin);
    grid->AddSpacer(1);
    windows->push_back(text);
    windows->push_back(spin);
    return spin;
}

wxCheckBox *addCheckRow(wxWindow *page, wxFlexGridSizer *grid, int id, const char *label) {
    auto *box = new wxCheckBox(page, id, translate(label));
    grid->Add(box);
    grid->AddSpacer(1);
    grid->AddSpacer(1);
    return box;
}

}  // namespace

// Sorts the windows of the rows into xWindows, yWindows and radialWindows, the lists that
// updateStates enables with the matching move.
entityMoveGroupNotebookPage::entityMoveGroupNotebookPage(wxWindow *owner, engineInitData *, projectData *project,
                                                         const wxString &name)
    : customNotebookPage(owner, project, name) {
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *grid = new wxFlexGridSizer(3, 4, 4);
    moveXBox = addCheckRow(this, grid, ID_MOVE_X, "Move horizontal (X, planar)");
    distanceXField = addFloatRow(this, grid, ID_DISTANCE_X, "Move distance", "mm", &xWindows);
    xWindows.push_back(distanceXField);
    stepsXSpin = addSpinRow(this, grid, ID_STEPS_X, &xWindows);
    moveYBox = addCheckRow(this, grid, ID_MOVE_Y, "Move vertical (Y, planar)");
    distanceYField = addFloatRow(this, grid, ID_DISTANCE_Y, "Move distance", "mm", &yWindows);
    yWindows.push_back(distanceYField);
    stepsYSpin = addSpinRow(this, grid, ID_STEPS_Y, &yWindows);
    moveRadialBox = addCheckRow(this, grid, ID_MOVE_RADIAL, "Move radial");
    directionCombo = addComboRow(this, grid, ID_DIRECTION, "Direction", {"Horizontal", "Vertical"}, &radialWindows);
    diameterField = addFloatRow(this, grid, ID_DIAMETER, "Diameter", "mm", &radialWindows);
    angleField = addFloatRow(this, grid, ID_ANGLE, "Move angle", "deg", &radialWindows);
    stepsRadialSpin = addSpinRow(this, grid, ID_STEPS_RADIAL, &radialWindows);
    keystoneField = addFloatRow(this, grid, ID_KEYSTONE, "Keystone correction", "%", &radialWindows);
    keystoneRefCombo =
        addComboRow(this, grid, ID_KEYSTONE_REF, wxEmptyString, {"Top/Left", "Bottom/Right"}, &radialWindows);
    // The row helpers listed just the labels of these controls. The steps control is in the list
    // already.
    for (wxWindow *w : {static_cast<wxWindow *>(directionCombo), static_cast<wxWindow *>(diameterField),
                        static_cast<wxWindow *>(angleField), static_cast<wxWindow *>(keystoneField),
                        static_cast<wxWindow *>(keystoneRefCombo)})
        radialWindows.push_back(w);
    // The texts must stand in the order of ORDER_FLAGS, because the selection is used as an index
    // into it.
    orderCombo = addComboRow(this, grid, ID_ORDER, "Process order",
                             {"Left to right", "Right to left", "Zig-zag from left", "Zig-zag from right"}, &xWindows);
    xWindows.push_back(orderCombo);
    rowOrderCombo = addComboRow(this, grid, ID_ROW_ORDER, wxEmptyString, {"Top to bottom", "Bottom to top"}, &yWindows);
    yWindows.push_back(rowOrderCombo);
    speedField = addFloatRow(this, grid, ID_SPEED, "Motion speed", "mm/sec", nullptr);
    top->Add(grid, 0, wxALL, 4);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 4);
    // Uses 24 ids from ID_AXIS_FIRST upwards, so no other control of the page may be numbered
    // after it.
    axes.build(this, top, {0, 1, 2}, ID_AXIS_FIRST, true, project);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 4);
    saveButton = new wxButton(this, ID_SAVE, translate("Save as default"));
    top->Add(saveButton, 0, wxALL, 4);
    SetSizer(top);

    // Command events travel up from the controls to the page, so one binding per event type is
    // enough.
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent &e) { onClick(e.GetId()); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent &e) { onClick(e.GetId()); });
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent &e) { apply(e.GetId()); });
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent &e) { apply(e.GetId()); });
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent &e) { apply(e.GetId()); });
    Bind(wxEVT_SPINCTRL, [this](wxSpinEvent &e) { apply(e.GetId()); });
    // Focus events do not travel up, so these controls are bound one by one. This takes over a
    // number typed without Enter; Skip lets the control do its own focus handling.
    for (wxWindow *w : {static_cast<wxWindow *>(distanceXField), static_cast<wxWindow *>(distanceYField),
                        static_cast<wxWindow *>(diameterField), static_cast<wxWindow *>(angleField),
                        static_cast<wxWindow *>(keystoneField), static_cast<wxWindow *>(speedField),
                        static_cast<wxWindow *>(stepsXSpin), static_cast<wxWindow *>(stepsYSpin),
                        static_cast<wxWindow *>(stepsRadialSpin)})
        w->Bind(wxEVT_KILL_FOCUS, [this, w](wxFocusEvent &e) {
            apply(w->GetId());
            e.Skip();
        });
}

void entityMoveGroupNotebookPage::setEntity(entityBase *element) {
    // The type is tested before the cast. For null or another type the controls keep their last
    // contents, which apply then ignores.
    group = element && element->type == ENTITY_TYPE_MOVE_GROUP ? static_cast<entityMoveGroup *>(element) : nullptr;
    if (!group) return;
    const moveGroupParams &p = group->params;
    distanceXField->SetValue(p.stepDistanceX / 1000.0);
    distanceYField->SetValue(p.stepDistanceY / 1000.0);
    diameterField->SetValue(p.ringDiameter / 1000.0);
    angleField->SetValue(p.stepAngle / 1000.0);
    keystoneField->SetValue(p.keystone / 1000.0);
    speedField->SetValue(p.motionSpeed / 1000.0);
    stepsXSpin->SetValue(p.stepsX);
    stepsYSpin->SetValue(p.stepsY);
    stepsRadialSpin->SetValue(p.stepsRadial);
    updateStates();
    Layout();
}

// Ticking X or Y has to untick the radial box before apply, which looks at that box first and
// would otherwise drop the X and Y bits. The opposite case needs nothing here: apply clears both
// bits and updateStates unticks their boxes.
void entityMoveGroupNotebookPage::onClick(int id) {
    if ((id == ID_MOVE_X && moveXBox->GetValue()) || (id == ID_MOVE_Y && moveYBox->GetValue()))
        moveRadialBox->SetValue(false);
    if (id == ID_SAVE && group) group->saveDefaultParams();
    apply(id);
}

// Reads nearly the whole page, whichever control sent the event; id matters for the two order
// choices and the axis buttons.
void entityMoveGroupNotebookPage::apply(int id) {
    if (!group) return;
    moveGroupParams &p = group->params;
    const moveGroupParams before = p;
    if (moveRadialBox->GetValue()) {
        // Bits 1 and 2 are X and Y, bit 4 is radial, which excludes them: mode 3 becomes 4. Higher
        // bits are kept.
        p.moveMode = (p.moveMode & ~3) | 4;
    } else {
        p.moveMode &= ~4;
        setFlag(p.moveMode, 1, moveXBox->GetValue());
        setFlag(p.moveMode, 2, moveYBox->GetValue());
    }
    const double width = m_project ? m_project->settings.fieldSizeX[0] / 1000.0 : 100.0;
    const double height = m_project ? m_project->settings.fieldSizeY[0] / 1000.0 : 100.0;
    p.ringDiameter = thousandthsOf(diameterField, 0.001, 2000.0);
    p.stepAngle = thousandthsOf(angleField, 0.001, 360.0);
    p.stepDistanceX = thousandthsOf(distanceXField, 0.001, width);
    p.stepDistanceY = thousandthsOf(distanceYField, 0.001, height);
    p.keystone = thousandthsOf(keystoneField, 25.0, 200.0);
    p.stepsX = stepsXSpin->GetValue();
    p.stepsY = stepsYSpin->GetValue();
    p.stepsRadial = stepsRadialSpin->GetValue();
    setFlag(p.moveFlags, SPLIT_FLAG_RING_HORIZONTAL, directionCombo->GetSelection() == 0);
    setFlag(p.moveFlags, SPLIT_FLAG_KEYSTONE_TOP_LEFT, keystoneRefCombo->GetSelection() == 0);
    // Stored just when the user picks an order. Flags without an order bit are shown as index 3,
    // so storing the selection on other events would turn a mere loss of focus into a change.
    if (id == ID_ORDER) p.moveFlags = withProcessOrder(p.moveFlags, orderCombo->GetSelection());
    if (id == ID_ROW_ORDER) setFlag(p.moveFlags, SPLIT_FLAG_TOP_TO_BOTTOM, rowOrderCombo->GetSelection() == 0);
    int axis = 0, role = 0;
    if (axes.decode(id, ID_AXIS_FIRST, &axis, &role)) {
        // The axis comes from the id and not from the button states, since show may have cleared a
        // Y or rotation button whose byte still holds its axis.
        uint8_t *roles[3] = {&p.axisX, &p.axisY, &p.axisRotation};
        *roles[role] = static_cast<uint8_t>(axis);
    }
    const uint8_t chosen[3] = {p.axisX, p.axisY, p.axisRotation};
    // Comes after the axis bytes are set, because the limit is looked up with them.
    p.motionSpeed = thousandthsOf(speedField, 0.1, motionSpeedLimit(m_project, chosen));
    // Leaving a field calls apply without an edit too; this return then spares the rebuild and the
    // redraw.
    if (sameMoveRecord(before, p)) return;
    moveDefaultsTemplate() = p;
    updateStates();
    // The views are refreshed last, so that they draw the rebuilt group. The hook may be null.
    group->markStale();
    group->rebuild(1, 1);
    if (entityHost.refreshViews) entityHost.refreshViews(1, 0);
}

void entityMoveGroupNotebookPage::updateStates() {
    if (!group) return;
    const moveGroupParams &p = group->params;
    const int mode = p.moveMode & 7;
    // Radial turns X and Y off; otherwise they are independent, so mode 3 ticks both and mode 0
    // neither.
    const bool radial = mode == SPLIT_MODE_RADIAL, onX = !radial && (mode & 1), onY = !radial && (mode & 2);
    moveXBox->SetValue(onX);
    moveYBox->SetValue(onY);
    moveRadialBox->SetValue(radial);
    for (wxWindow *w : xWindows) w->Enable(onX);
    for (wxWindow *w : yWindows) w->Enable(onY);
    for (wxWindow *w : radialWindows) w->Enable(radial);
    directionCombo->SetSelection((p.moveFlags & SPLIT_FLAG_RING_HORIZONTAL) ? 0 : 1);
    keystoneRefCombo->SetSelection((p.moveFlags & SPLIT_FLAG_KEYSTONE_TOP_LEFT) ? 0 : 1);
    orderCombo->SetSelection(processOrderIndex(p.moveFlags));
    rowOrderCombo->SetSelection((p.moveFlags & SPLIT_FLAG_TOP_TO_BOTTOM) ? 0 : 1);
    const uint8_t chosen[3] = {p.axisX, p.axisY, p.axisRotation};
    const bool active[3] = {onX, onY, radial};
    axes.show(chosen, active, m_project);
    saveButton->Enable(mayWriteDefaults());
}

customNotebookPage *moveGroupPage(wxWindow *owner, engineInitData *engine, projectData *project,
                                  const wxString &name) {
    // Returns null until a call brings an owner. Once the page exists, the arguments have no
    // effect.
    if (!thePage && owner) {
        thePage = new entityMoveGroupNotebookPage(owner, engine, project, name);
        thePage->Hide();
    }
    return thePage;
}

// Does not destroy the window. The next moveGroupPage call with an owner builds a new page.
void forgetMoveGroupPage() { thePage = nullptr; }
