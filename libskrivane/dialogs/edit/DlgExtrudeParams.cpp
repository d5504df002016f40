/*
 * Loads the extrusion settings from editParameters() and stores the choices there on OK. Button
 * events, Enter and lost focus share one handler, which either reads the one field concerned again
 * or, for OK, reads everything and closes. The mesh checkbox has its own small handler, because it
 * decides whether the distance or the closing option can be used.
 */
#include "dialogs/edit/DlgExtrudeParams.h"

#include <wx/checkbox.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include "dialogs/edit/editParameters.h"
#include "dialogs/edit/editDialogParts.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "model/engine_init_data.h"

namespace {
// Both distances are read for one range wherever they are read, so that
// what the field shows after Enter is what OK takes.
const double kMin = 0.0001, kMax = 100;
}  // namespace

DlgExtrudeParams::DlgExtrudeParams(wxWindow *parent, const wxString &title, engineInitData *engine)
    : DlgBase(parent, wxID_ANY, title, engine) {
    const editParameterValues &v = editParameters();
    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    // Puts a translated label in the first column. The result is needed only for the distance
    // label, which is greyed together with its field.
    auto label = [&](const char *text, int row) {
        auto *t = new wxStaticText(panel, wxID_ANY, translate(text));
        grid->Add(t, wxGBPosition(row, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        return t;
    };
    label("Extrusion axis", 0);
    static const char *const axes[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; i++) {
        // wxRB_GROUP on the first button opens a new group. The direction buttons below do the
        // same; without it they would join the axis group, and choosing a direction would clear
        // the axis.
        m_axis[i] = new wxRadioButton(panel, wxID_ANY, translate(axes[i]), wxDefaultPosition, wxDefaultSize,
                                      i == 0 ? wxRB_GROUP : 0);
        grid->Add(m_axis[i], wxGBPosition(i, 2));
    }
    label("Extrusion direction", 3);
    static const char *const directions[2] = {"Positive (right/up/out)", "Negative (left/down/in)"};
    for (int i = 0; i < 2; i++) {
        m_direction[i] = new wxRadioButton(panel, wxID_ANY, translate(directions[i]), wxDefaultPosition,
                                           wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        grid->Add(m_direction[i], wxGBPosition(3 + i, 2));
    }
    // Axis and direction are stored counting from 1, while the arrays count from 0: an axis of 2
    // ticks m_axis[1], which is Y. A value out of range selects nothing here instead of indexing
    // outside the array.
    if (v.extrudeAxis >= 1 && v.extrudeAxis <= 3) m_axis[v.extrudeAxis - 1]->SetValue(true);
    if (v.extrudeDirection >= 1 && v.extrudeDirection <= 2) m_direction[v.extrudeDirection - 1]->SetValue(true);

    const uint8_t option = inputControlOption(engine);
    m_stepLabel = label("Distance", 5);
    m_step = makeFloatField(panel, v.extrudeStep, 4, option);
    grid->Add(m_step, wxGBPosition(5, 2), wxDefaultSpan, wxEXPAND);
    m_stepUnit = new wxStaticText(panel, wxID_ANY, translate("mm"));
    grid->Add(m_stepUnit, wxGBPosition(5, 3), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    label("Extrusion length", 6);
    m_length = makeFloatField(panel, v.extrudeLength, 4, option);
    grid->Add(m_length, wxGBPosition(6, 2), wxDefaultSpan, wxEXPAND);
    grid->Add(new wxStaticText(panel, wxID_ANY, translate("mm")), wxGBPosition(6, 3), wxDefaultSpan,
              wxALIGN_CENTER_VERTICAL);
    m_createMesh = new wxCheckBox(panel, wxID_ANY, translate("Create 3D mesh"));
    m_closeMesh = new wxCheckBox(panel, wxID_ANY, translate("Close 3D mesh"));
    grid->Add(m_createMesh, wxGBPosition(7, 2));
    grid->Add(m_closeMesh, wxGBPosition(8, 2));
    // The sibling edition always extrudes into a mesh.
    if (engine && (engine->intFlags & 0x1)) {
        m_createMesh->SetValue(true);
        m_createMesh->Disable();
    }
    routeFocusLossToButton(this, m_step);
    routeFocusLossToButton(this, m_length);
    layoutEditDialog(this, panel, grid, wxOK);
    closeWithoutAccepting(this);
    Bind(wxEVT_BUTTON, &DlgExtrudeParams::OnButton, this);
    Bind(wxEVT_TEXT_ENTER, &DlgExtrudeParams::OnButton, this);
    m_createMesh->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent &) { updateEnabling(); });
    // Needed even when the mesh box was just ticked by code, because SetValue() sends no checkbox
    // event.
    updateEnabling();
}

// The distance and the closing of the mesh exclude each other: with a mesh the distance row is
// grey, without one the closing box is.
void DlgExtrudeParams::updateEnabling() {
    const bool mesh = m_createMesh->GetValue();
    m_stepLabel->Enable(!mesh);
    m_step->Enable(!mesh);
    m_stepUnit->Enable(!mesh);
    m_closeMesh->Enable(mesh);
}

void DlgExtrudeParams::OnButton(wxCommandEvent &event) {
    const int id = event.GetId();
    // Enter and lost focus both carry the id of the field. Reading it here stores nothing in the
    // parameters; that waits for OK.
    if (id == m_step->GetId()) {
        m_step->GetValue(kMin, kMax);
    } else if (id == m_length->GetId()) {
        m_length->GetValue(kMin, kMax);
    } else if (id == wxID_OK) {
        editParameterValues &v = editParameters();
        // The distance is stored even while it is greyed by the mesh option, so it is there again
        // when a later run of the dialog is made without a mesh.
        v.extrudeStep = m_step->GetValue(kMin, kMax);
        v.extrudeLength = m_length->GetValue(kMin, kMax);
        // Turns the ticked button back into the count from 1: Z is m_axis[2] and is stored as 3.
        // If no button is ticked, the previous value stays.
        for (int i = 0; i < 3; i++)
            if (m_axis[i]->GetValue()) v.extrudeAxis = uint8_t(i + 1);
        for (int i = 0; i < 2; i++)
            if (m_direction[i]->GetValue()) v.extrudeDirection = uint8_t(i + 1);
        v.extrudeCreateMesh = m_createMesh->GetValue();
        v.extrudeCloseMesh = m_closeMesh->GetValue();
        EndModal(wxID_OK);
    }
}
