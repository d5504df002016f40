/*
 * Runs the live alignment of the projected picture from six rows, each with a minus button, a plus
 * button and an input. The tables ROWS and VALUES are both indexed by row number, and so are the
 * control ids, so onCommand can get the row back from the id of an event. Buttons, Enter and a
 * lost focus all end there and act on the projector through the preview maker at once. The
 * project's machine settings change only in applySettings, which reads the inputs again and then
 * saves.
 */
#include "settings/admin/DlgProjection.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cmath>

#include "model/machineSettings.h"
#include "model/projectData.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "dialogs/DlgBase.h"
#include "dialogs/previewMaker.h"
#include "model/engine_init_data.h"

namespace {

// The sense is inverted: a set bit means no border, so the checkbox shows the opposite of the bit
// and applySettings clears it when the box is ticked.
constexpr int32_t NO_DRAGGING_BORDER = 0x2;  // bit of the projection flags

struct rowInfo {
    const char *label;
    double min, max, step;
};
// The order must match the enum row and VALUES. Limits are in the units shown, so zoom is in
// percent; its step is 0 because the zoom buttons multiply instead of adding.
const rowInfo ROWS[DlgProjection::kRows] = {
    {"Offset X", -10000, 10000, 0.1},        {"Offset Y", -10000, 10000, 0.1},
    {"Zoom", 0.001, 1000, 0},                {"Spatial correction X", -180, 180, 5},
    {"Spatial correction Y", -180, 180, 5},  {"Rotation", -180, 180, 2.5},
};
// Nearly reciprocal: 0.87 x 1.15 = 1.0005, so one step out and one step in come back to almost the
// same zoom.
constexpr double ZOOM_OUT = 0.87, ZOOM_IN = 1.15;
// The projector's value each row edits.
const projectorValue VALUES[DlgProjection::kRows] = {
    projectorValue::offsetX,     projectorValue::offsetY,     projectorValue::zoom,
    projectorValue::correctionX, projectorValue::correctionY, projectorValue::rotation,
};

// Rounds to the nearest thousandth instead of cutting off, so 2.5 gives 2500. The widest limit,
// 10000, gives 10000000 and fits an int32_t.
int32_t thousandths(double v) { return static_cast<int32_t>(std::lround(v * 1000.0)); }

}  // namespace

DlgProjection::DlgProjection(wxWindow *parent, engineInitData *init, projectData *project, wxWindow *projector)
    : wxDialog(parent, wxID_ANY, translate("Projection settings"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSTAY_ON_TOP | wxRESIZE_BORDER),
      init(init),
      project(project),
      projector(projector) {
    const uint8_t keyboard = init && init->virtualKeyboard ? 1 : 0;
    auto *grid = new wxFlexGridSizer(4, 4, 4);
    grid->AddGrowableCol(3);
    // The spacers keep the checkbox in the second of the four columns and fill up its line, so
    // that the first row of the loop starts on a new line.
    grid->AddSpacer(0);
    border = new wxCheckBox(this, kBorderId, translate("Enable window dragging border"));
    border->SetValue(!(project && (project->machine.projectionFlags & NO_DRAGGING_BORDER)));
    grid->Add(border, 0, wxALIGN_CENTER_VERTICAL);
    grid->AddSpacer(0);
    grid->AddSpacer(0);
    for (int r = 0; r < kRows; ++r) {
        grid->Add(new wxStaticText(this, wxID_ANY, translate(ROWS[r].label) + ":"), 0, wxALIGN_CENTER_VERTICAL);
        // As narrow as the sign allows, never narrower: a button below the
        // width of its frame is drawn with a negative inner width.
        grid->Add(new wxButton(this, minusId(r), "-", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT), 0);
        grid->Add(new wxButton(this, plusId(r), "+", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT), 0);
        inputs[r] = new ruvoFloatCtrl(this, kInputBase + r, current(r), 3, wxDefaultPosition, wxDefaultSize,
                                      wxTE_PROCESS_ENTER, keyboard);
        // Focus events do not travel up to the parent window as command events do, so each input
        // needs its own binding, while the dialog binds the command events once below.
        inputs[r]->Bind(wxEVT_KILL_FOCUS, &DlgProjection::onFocusLost, this);
        grid->Add(inputs[r], 1, wxEXPAND);
    }
    grid->AddSpacer(0);

    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxALL | wxEXPAND, 8);
    addButtonSizer(this, top, wxOK);
    SetSizerAndFit(top);

    Bind(wxEVT_BUTTON, &DlgProjection::onCommand, this);
    Bind(wxEVT_TEXT_ENTER, &DlgProjection::onCommand, this);
    Bind(wxEVT_CHECKBOX, &DlgProjection::onCommand, this);
}

// Projector value in the unit of the input: a zoom factor of 1.25 is shown as 125. Without a
// projector every row starts at 0.
double DlgProjection::current(int r) const {
    if (!projector) return 0;
    const double v = previews().projector(projector, VALUES[r]);
    return r == ROW_ZOOM ? v * 100.0 : v;
}

double DlgProjection::value(int r) { return inputs[r]->GetValue(ROWS[r].min, ROWS[r].max); }

// The inverse of current(): a zoom of 125 percent goes out as the factor 1.25.
void DlgProjection::apply(int r, double v) {
    if (!projector) return;
    previews().setProjector(projector, VALUES[r], r == ROW_ZOOM ? v / 100.0 : v);
    previews().refresh(projector);
}

// Leaving an input applies it like Enter does, then the focus moves on.
void DlgProjection::onFocusLost(wxFocusEvent &event) {
    wxCommandEvent command(wxEVT_TEXT_ENTER, event.GetId());
    command.SetEventObject(event.GetEventObject());
    GetEventHandler()->ProcessEvent(command);
    event.Skip();
}

void DlgProjection::onCommand(wxCommandEvent &event) {
    const int id = event.GetId();
    if (id == wxID_OK) {
        applySettings();
        return;
    }
    if (id == kBorderId) {
        if (projector) previews().setProjectorBorder(projector, border->GetValue());
        return;
    }
    // The id bases lie ten apart and there are six rows, so the ranges cannot overlap: 6123 is
    // input 3, 6113 the plus button of the same row.
    if (id >= kInputBase && id < kInputBase + kRows) {
        apply(id - kInputBase, value(id - kInputBase));
        return;
    }
    const bool minus = id >= kMinusBase && id < kMinusBase + kRows;
    const bool plus = id >= kPlusBase && id < kPlusBase + kRows;
    if (!minus && !plus) {
        event.Skip();
        return;
    }
    const int r = minus ? id - kMinusBase : id - kPlusBase;
    // The maker applies the factor, so the input is filled from the projector's resulting value
    // and not from a sum worked out here.
    if (r == ROW_ZOOM) {
        if (projector) {
            previews().zoomProjector(projector, minus ? ZOOM_OUT : ZOOM_IN);
            previews().refresh(projector);
        }
        inputs[r]->SetValue(current(r));
        return;
    }
    // The sum is limited again after the step: rotation 179 plus 2.5 is 181.5 and becomes 180.
    double v = value(r) + (minus ? -ROWS[r].step : ROWS[r].step);
    v = std::min(ROWS[r].max, std::max(ROWS[r].min, v));
    apply(r, v);
    inputs[r]->SetValue(v);
}

int DlgProjection::applySettings() {
    Hide();
    int rc = 1;
    if (project) {
        machineSettings &m = project->machine;
        // Read from the inputs and not from the projector, so the values are stored even when
        // there is no projector window. A zoom of 100 percent is stored as 100000.
        m.projectionOffsetX = thousandths(value(ROW_OFFSET_X));
        m.projectionOffsetY = thousandths(value(ROW_OFFSET_Y));
        m.projectionZoom = thousandths(value(ROW_ZOOM));
        m.projectionSpatialX = thousandths(value(ROW_CORRECTION_X));
        m.projectionSpatialY = thousandths(value(ROW_CORRECTION_Y));
        m.projectionRotation = thousandths(value(ROW_ROTATION));
        if (border->GetValue())
            m.projectionFlags &= ~NO_DRAGGING_BORDER;
        else
            m.projectionFlags |= NO_DRAGGING_BORDER;
        if (projector) {
            const wxRect place = projector->GetRect();
            m.projectorX = place.x;
            m.projectorY = place.y;
            m.projectorWidth = place.width;
            m.projectorHeight = place.height;
        }
        rc = saveMachineSettings(init, &m);
    }
    open = false;
    return rc;
}

void DlgProjection::toggle(DlgProjection **slot, wxWindow *parent, engineInitData *init, projectData *project,
                           wxWindow *projector) {
    // After OK the dialog is only hidden and slot still points to it; isOpen() tells that leftover
    // from a dialog still being edited.
    if (*slot && (*slot)->isOpen()) {
        (*slot)->applySettings();
        (*slot)->Destroy();
        *slot = nullptr;
        return;
    }
    if (*slot) (*slot)->Destroy();
    *slot = new DlgProjection(parent, init, project, projector);
    (*slot)->Show();
}
