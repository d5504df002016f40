/*
 * Edits the split settings of the split group on show, through a radial page and a planar page
 * derived from it. setEntity picks the group and fills the controls; until it has accepted one,
 * apply and updateStates return at once. A control event ends in apply, which reads the controls
 * into the group's params and, if the record changed, copies it to the defaults template,
 * refreshes the controls and rebuilds the group. The planar page joins that path by overriding
 * applyPlanar, showPlanar and roleActive. Each page is made once, on demand, and its pointer is
 * kept until forgetSplitGroupPages.
 */
#include "elements/ui/splitGroupPages.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/statline.h>

#include <cstring>

#include "elements/entitySplitGroup.h"
#include "model/elements/entityServices.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "model/engine_init_data.h"

namespace {

constexpr uint32_t SIBLING_EDITION = 0x1;  // start-up flag: no radial splitting, no axis buttons
constexpr uint32_t NO_AXIS_CHOICE = 0x4;   // start-up flag: the radial page has no axis section

entityRotSplitGroupNotebookPage *theRadialPage = nullptr;
entitySplitGroupNotebookPage *thePlanarPage = nullptr;

// A null engine counts as having no start-up flags, so the pages are then built in full.
bool hasFlag(const engineInitData *engine, uint32_t flag) { return engine && (engine->intFlags & flag); }

// Serves both splitFlags and splitMode, and leaves the other bits alone: mode 3 with flag 1
// switched off becomes 2.
void setFlag(int32_t &flags, int32_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }

// The field size is held in thousandths of a millimetre, so 110000 gives 110.0. Without a project,
// 100 mm stands in. The result is the upper bound for the split distance.
double fieldWidthMm(const projectData *p) { return p ? p->settings.fieldSizeX[0] / 1000.0 : 100.0; }
double fieldHeightMm(const projectData *p) { return p ? p->settings.fieldSizeY[0] / 1000.0 : 100.0; }

// The fields that decide the parts; the rest of the record does not.
bool sameSplitRecord(const splitGroupParams &a, const splitGroupParams &b) {
    // apply stops when this returns true, so a new setting that affects the parts has to be
    // compared here too, or editing it would not rebuild the group.
    return a.splitMode == b.splitMode && a.splitFlags == b.splitFlags && a.ringDiameter == b.ringDiameter &&
           a.splitAngle == b.splitAngle && a.splitDistanceX == b.splitDistanceX &&
           a.splitDistanceY == b.splitDistanceY && a.motionSpeed == b.motionSpeed && a.overlap == b.overlap &&
           a.keystone == b.keystone && a.axisX == b.axisX && a.axisY == b.axisY && a.axisRotation == b.axisRotation;
}

}  // namespace

// ---- Radial page ------------------------------------------------------------

entityRotSplitGroupNotebookPage::entityRotSplitGroupNotebookPage(wxWindow *owner, engineInitData *engine,
                                                                 projectData *project, const wxString &name,
                                                                 bool build)
    : customNotebookPage(owner, project, name), engine(engine) {
    // The planar page passes false, because it lays out its own rows and calls bindEvents itself
    // once they exist.
    if (!build) return;
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *grid = new wxFlexGridSizer(3, 4, 4);
    addRadialRows(grid);
    top->Add(grid, 0, wxALL, 4);
    invertBox = new wxCheckBox(this, ID_INVERT, translate("Invert motion direction"));
    top->Add(invertBox, 0, wxALL, 4);
    // Role 2 is the rotation axis. An empty list makes addCommonRows leave out the axis section
    // together with its separator lines.
    addCommonRows(top, hasFlag(engine, NO_AXIS_CHOICE) ? std::vector<int>{} : std::vector<int>{2});
    SetSizer(top);
    bindEvents();
}

// Shared by both pages. Everything gathered in radialWindows can be enabled or disabled as one
// block, which the planar page does in showPlanar.
void entityRotSplitGroupNotebookPage::addRadialRows(wxFlexGridSizer *grid) {
    directionCombo = addComboRow(this, grid, ID_DIRECTION, "Direction", {"Horizontal", "Vertical"}, &radialWindows);
    diameterField = addFloatRow(this, grid, ID_DIAMETER, "Diameter", "mm", &radialWindows);
    angleField = addFloatRow(this, grid, ID_ANGLE, "Split angle", "deg", &radialWindows);
    keystoneField = addFloatRow(this, grid, ID_KEYSTONE, "Keystone correction", "%", &radialWindows);
    keystoneRefCombo = addComboRow(this, grid, ID_KEYSTONE_REF, wxEmptyString, {"Top/Left", "Bottom/Right"},
                                   &radialWindows);
    for (wxWindow *w : {static_cast<wxWindow *>(directionCombo), static_cast<wxWindow *>(diameterField),
                        static_cast<wxWindow *>(angleField), static_cast<wxWindow *>(keystoneField),
                        static_cast<wxWindow *>(keystoneRefCombo)})
        radialWindows.push_back(w);
}

void entityRotSplitGroupNotebookPage::addCommonRows(wxSizer *top, const std::vector<int> &roles) {
    auto *grid = new wxFlexGridSizer(3, 4, 4);
    speedField = addFloatRow(this, grid, ID_SPEED, "Motion speed", "mm/sec", nullptr);
    overlapField = addFloatRow(this, grid, ID_OVERLAP, "Overlap splits", "%", nullptr);
    top->Add(grid, 0, wxALL, 4);
    tryBox = new wxCheckBox(this, ID_TRY, translate("Try split between pieces"));
    forceBox = new wxCheckBox(this, ID_FORCE, translate("Force split between pieces"));
    top->Add(tryBox, 0, wxALL, 4);
    top->Add(forceBox, 0, wxALL, 4);
    if (!roles.empty()) {
        top->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 4);
        axes.build(this, top, roles, ID_AXIS_FIRST, !hasFlag(engine, SIBLING_EDITION), m_project);
        top->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 4);
    }
    saveButton = new wxButton(this, ID_SAVE, translate("Save as default"));
    top->Add(saveButton, 0, wxALL, 4);
}

// Call this only after the controls exist, since the focus handlers are attached through the field
// pointers. Command events travel up from the child controls to the page, so one binding per event
// type is enough for those.
void entityRotSplitGroupNotebookPage::bindEvents() {
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent &e) { onClick(e.GetId()); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent &e) { onClick(e.GetId()); });
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent &e) { apply(e.GetId()); });
    Bind(wxEVT_COMBOBOX, [this](wxCommandEvent &e) { apply(e.GetId()); });
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent &e) { apply(e.GetId()); });
    // Focus events do not propagate to the parent, so each field needs its own handler. Fields can
    // be null here: the planar page skips the radial rows in the sibling edition. Skip() lets the
    // control finish its own focus handling.
    for (ruvoFloatCtrl *f : {diameterField, angleField, keystoneField, speedField, overlapField})
        if (f)
            f->Bind(wxEVT_KILL_FOCUS, [this, f](wxFocusEvent &e) {
                apply(f->GetId());
                e.Skip();
            });
}

void entityRotSplitGroupNotebookPage::setEntity(entityBase *element) {
    // The type check makes the cast valid. With null or another kind of element the group becomes
    // null, and the controls keep their old contents.
    group = element && element->type == ENTITY_TYPE_SPLIT_GROUP ? static_cast<entitySplitGroup *>(element) : nullptr;
    if (!group) return;
    // Bits 1 and 2 of the mode are the planar directions and 4 is radial, so mode 3 becomes 4 here
    // while higher bits survive.
    if (radialOnly()) group->params.splitMode = (group->params.splitMode & ~3) | 4;
    const splitGroupParams &p = group->params;
    // The record stores thousandths of the displayed unit: a diameter of 25500 is shown as 25.5
    // mm. apply converts the other way.
    if (diameterField) diameterField->SetValue(p.ringDiameter / 1000.0);
    if (angleField) angleField->SetValue(p.splitAngle / 1000.0);
    if (keystoneField) keystoneField->SetValue(p.keystone / 1000.0);
    if (speedField) speedField->SetValue(p.motionSpeed / 1000.0);
    if (overlapField) overlapField->SetValue(p.overlap / 1000.0);
    updateStates();
    Layout();
}

bool entityRotSplitGroupNotebookPage::roleActive(int role) const { return role == 2; }

void entityRotSplitGroupNotebookPage::onClick(int id) {
    if (id == ID_SAVE && group) group->saveDefaultParams();
    apply(id);
}

void entityRotSplitGroupNotebookPage::apply(int id) {
    if (!group) return;
    splitGroupParams &p = group->params;
    const splitGroupParams before = p;
    // These two boxes are read only on their own events, because updateStates shows the force box
    // unticked while the try flag is set. Reading it on every event would erase a stored force
    // flag as soon as some other control changed.
    if (id == ID_TRY) setFlag(p.splitFlags, SPLIT_FLAG_TRY_BETWEEN, tryBox->GetValue());
    if (id == ID_FORCE) setFlag(p.splitFlags, SPLIT_FLAG_FORCE_BETWEEN, forceBox->GetValue());
    applyPlanar(id);
    if (invertBox) setFlag(p.splitFlags, SPLIT_FLAG_INVERT_ROTATION, invertBox->GetValue());
    if (diameterField) p.ringDiameter = thousandthsOf(diameterField, 0.001, 2000.0);
    if (angleField) p.splitAngle = thousandthsOf(angleField, 0.001, 90.0);
    if (keystoneField) p.keystone = thousandthsOf(keystoneField, 25.0, 200.0);
    if (overlapField) p.overlap = thousandthsOf(overlapField, 0.0, 25.0);
    if (directionCombo) setFlag(p.splitFlags, SPLIT_FLAG_RING_HORIZONTAL, directionCombo->GetSelection() == 0);
    if (keystoneRefCombo) setFlag(p.splitFlags, SPLIT_FLAG_KEYSTONE_TOP_LEFT, keystoneRefCombo->GetSelection() == 0);
    int axis = 0, role = 0;
    // An axis button's id yields both the axis and the role it is chosen for; the role indexes X,
    // Y and rotation in that order.
    if (axes.decode(id, ID_AXIS_FIRST, &axis, &role)) {
        uint8_t *roles[3] = {&p.axisX, &p.axisY, &p.axisRotation};
        *roles[role] = static_cast<uint8_t>(axis);
    }
    // Taken after the axis choice has been stored, so that the speed limit is worked out for the
    // newly chosen axes and not the previous ones.
    const uint8_t chosen[3] = {p.axisX, p.axisY, p.axisRotation};
    if (speedField) p.motionSpeed = thousandthsOf(speedField, 0.1, motionSpeedLimit(m_project, chosen));
    // Leaving a field without editing it also gets here; this return spares the group a rebuild
    // each time.
    if (sameSplitRecord(before, p)) return;
    splitDefaultsTemplate() = p;
    updateStates();
    group->markStale();
    group->rebuild(1, 1);
    if (entityHost.refreshViews) entityHost.refreshViews(1, 0);
}

void entityRotSplitGroupNotebookPage::updateStates() {
    if (!group) return;
    const splitGroupParams &p = group->params;
    // The try flag takes precedence. With it set, the force box is unticked and disabled, even if
    // its flag is stored; with only force set, the try box is disabled; with neither, both can be
    // ticked.
    const bool tryOn = p.splitFlags & SPLIT_FLAG_TRY_BETWEEN, forceOn = p.splitFlags & SPLIT_FLAG_FORCE_BETWEEN;
    tryBox->SetValue(tryOn);
    forceBox->SetValue(!tryOn && forceOn);
    tryBox->Enable(!(forceOn && !tryOn));
    forceBox->Enable(!tryOn);
    if (directionCombo) directionCombo->SetSelection((p.splitFlags & SPLIT_FLAG_RING_HORIZONTAL) ? 0 : 1);
    if (keystoneRefCombo) keystoneRefCombo->SetSelection((p.splitFlags & SPLIT_FLAG_KEYSTONE_TOP_LEFT) ? 0 : 1);
    if (invertBox) invertBox->SetValue(p.splitFlags & SPLIT_FLAG_INVERT_ROTATION);
    // Has to follow the enabling above, since the planar page may disable both boxes again.
    showPlanar();
    const uint8_t chosen[3] = {p.axisX, p.axisY, p.axisRotation};
    const bool active[3] = {roleActive(0), roleActive(1), roleActive(2)};
    axes.show(chosen, active, m_project);
    saveButton->Enable(mayWriteDefaults());
}

// ---- Planar page ------------------------------------------------------------

entitySplitGroupNotebookPage::entitySplitGroupNotebookPage(wxWindow *owner, engineInitData *engine,
                                                           projectData *project, const wxString &name)
    : entityRotSplitGroupNotebookPage(owner, engine, project, name, false) {
    const bool sibling = hasFlag(engine, SIBLING_EDITION);
    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *grid = new wxFlexGridSizer(3, 4, 4);
    splitXBox = new wxCheckBox(this, ID_SPLIT_X, translate("Split horizontal (X, planar)"));
    grid->Add(splitXBox);
    // Two spacers fill up the three-column row, so that the next row starts in the first column.
    grid->AddSpacer(1);
    grid->AddSpacer(1);
    distanceXField = addFloatRow(this, grid, ID_DISTANCE_X, "Split distance", "mm", &xWindows);
    xWindows.push_back(distanceXField);
    splitYBox = new wxCheckBox(this, ID_SPLIT_Y, translate("Split vertical (Y, planar)"));
    grid->Add(splitYBox);
    grid->AddSpacer(1);
    grid->AddSpacer(1);
    distanceYField = addFloatRow(this, grid, ID_DISTANCE_Y, "Split distance", "mm", &yWindows);
    yWindows.push_back(distanceYField);
    if (!sibling) {
        splitRadialBox = new wxCheckBox(this, ID_SPLIT_RADIAL, translate("Split radial"));
        grid->Add(splitRadialBox);
        grid->AddSpacer(1);
        grid->AddSpacer(1);
        addRadialRows(grid);
        invertBox = new wxCheckBox(this, ID_INVERT, translate("Invert motion direction"));
        grid->Add(invertBox);
        grid->AddSpacer(1);
        grid->AddSpacer(1);
        radialWindows.push_back(invertBox);
    }
    orderCombo = addComboRow(this, grid, ID_ORDER, "Process order",
                             {"Left to right", "Right to left", "Zig-zag from left", "Zig-zag from right"}, &xWindows);
    xWindows.push_back(orderCombo);
    rowOrderCombo = addComboRow(this, grid, ID_ROW_ORDER, wxEmptyString, {"Top to bottom", "Bottom to top"}, &yWindows);
    yWindows.push_back(rowOrderCombo);
    top->Add(grid, 0, wxALL, 4);
    addCommonRows(top, sibling ? std::vector<int>{0, 1} : std::vector<int>{0, 1, 2});
    SetSizer(top);
    bindEvents();
    // The base class's bindEvents does not cover these two fields, so their focus handlers are
    // added here.
    for (ruvoFloatCtrl *f : {distanceXField, distanceYField})
        f->Bind(wxEVT_KILL_FOCUS, [this, f](wxFocusEvent &e) {
            apply(f->GetId());
            e.Skip();
        });
}

void entitySplitGroupNotebookPage::setEntity(entityBase *element) {
    // The base call sets the group and refreshes the states, which already reaches this class's
    // showPlanar; only the two distances remain to be filled.
    entityRotSplitGroupNotebookPage::setEntity(element);
    if (!group) return;
    distanceXField->SetValue(group->params.splitDistanceX / 1000.0);
    distanceYField->SetValue(group->params.splitDistanceY / 1000.0);
}

void entitySplitGroupNotebookPage::applyPlanar(int id) {
    splitGroupParams &p = group->params;
    // Ticking a planar box ends radial splitting.
    if ((id == ID_SPLIT_X && splitXBox->GetValue()) || (id == ID_SPLIT_Y && splitYBox->GetValue()))
        if (splitRadialBox) splitRadialBox->SetValue(false);
    // The radial box wins over the planar ones. Ticking it with X and Y on turns mode 3 into 4,
    // and showPlanar then unticks both. Ticking X in radial mode has cleared the radial box just
    // above, so 4 becomes 1.
    if (splitRadialBox && splitRadialBox->GetValue()) {
        p.splitMode = (p.splitMode & ~3) | 4;
    } else {
        p.splitMode &= ~4;
        setFlag(p.splitMode, 1, splitXBox->GetValue());
        setFlag(p.splitMode, 2, splitYBox->GetValue());
    }
    p.splitDistanceX = thousandthsOf(distanceXField, 0.001, fieldWidthMm(m_project));
    p.splitDistanceY = thousandthsOf(distanceYField, 0.001, fieldHeightMm(m_project));
    if (id == ID_ORDER) p.splitFlags = withProcessOrder(p.splitFlags, orderCombo->GetSelection());
    if (id == ID_ROW_ORDER) setFlag(p.splitFlags, SPLIT_FLAG_TOP_TO_BOTTOM, rowOrderCombo->GetSelection() == 0);
}

bool entitySplitGroupNotebookPage::roleActive(int role) const {
    // Role numbers match the mode bits: role 0 tests bit 1 and role 1 tests bit 2, so mode 3
    // activates both planar axes, while radial mode activates only role 2. Without a group no
    // planar role is active.
    const int mode = group ? group->params.splitMode & 7 : 0;
    if (mode == SPLIT_MODE_RADIAL) return role == 2;
    return role < 2 && (mode & (1 << role));
}

void entitySplitGroupNotebookPage::showPlanar() {
    const splitGroupParams &p = group->params;
    const int mode = p.splitMode & 7;
    const bool radial = mode == SPLIT_MODE_RADIAL, onX = !radial && (mode & 1), onY = !radial && (mode & 2);
    splitXBox->SetValue(onX);
    splitYBox->SetValue(onY);
    if (splitRadialBox) splitRadialBox->SetValue(radial);
    for (wxWindow *w : xWindows) w->Enable(onX);
    for (wxWindow *w : yWindows) w->Enable(onY);
    for (wxWindow *w : radialWindows) w->Enable(radial);
    orderCombo->SetSelection(processOrderIndex(p.splitFlags));
    rowOrderCombo->SetSelection((p.splitFlags & SPLIT_FLAG_TOP_TO_BOTTOM) ? 0 : 1);
    // Splitting between pieces needs one direction.
    if (!(mode == SPLIT_MODE_X || mode == SPLIT_MODE_Y || radial)) {
        // Reached when neither planar direction is on, or both (mode 3). Only the controls are
        // disabled; the stored flags stay and show again once a single direction is left.
        tryBox->Enable(false);
        forceBox->Enable(false);
    }
}

// ---- The pages --------------------------------------------------------------

customNotebookPage *splitGroupPage(wxWindow *owner, engineInitData *engine, projectData *project,
                                   const wxString &name, bool rotary) {
    // An existing page is returned as it is, and the other arguments are then ignored. Null comes
    // back only when there is no page yet and no owner to create it on.
    if (rotary) {
        if (!theRadialPage && owner) {
            theRadialPage = new entityRotSplitGroupNotebookPage(owner, engine, project, name);
            theRadialPage->Hide();
        }
        return theRadialPage;
    }
    if (!thePlanarPage && owner) {
        thePlanarPage = new entitySplitGroupNotebookPage(owner, engine, project, name);
        thePlanarPage->Hide();
    }
    return thePlanarPage;
}

// Deletes nothing, only drops the pointers. It has to run when the pages' owner is destroyed,
// before splitGroupPage is called again, which would otherwise return a destroyed window.
void forgetSplitGroupPages() {
    theRadialPage = nullptr;
    thePlanarPage = nullptr;
}
