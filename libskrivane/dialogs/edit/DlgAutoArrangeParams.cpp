/*
 * Loads the controls from autoArrangeSettings() and writes them back when OK is pressed. The
 * constructor builds and fills the controls, then binds button, Enter and checkbox events to one
 * handler. That handler tells OK from the rest by the event id: other events only refresh which
 * controls are enabled. Nothing is stored before OK, so leaving the dialog in another way keeps
 * the old settings.
 */
#include "dialogs/edit/DlgAutoArrangeParams.h"

#include <wx/checkbox.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "dialogs/edit/editDialogParts.h"
#include "model/elements/entityTreeFunctions.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "model/shellMainWindow.h"

namespace {
const double kMinDistance = 0.0001, kMaxDistance = 100, kZLimit = 10000;
}

DlgAutoArrangeParams::DlgAutoArrangeParams(wxWindow *, const wxString &title, projectData *project,
                                           engineInitData *engine)
    : DlgBase(shellMainWindow().mainWindow(), wxID_ANY, title, engine) {
    const autoArrangeParams &p = autoArrangeSettings();
    const uint8_t option = inputControlOption(engine);
    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    // Places a label in the grid and hands it back, so that updateEnabling() can grey it together
    // with the field it belongs to.
    auto text = [&](const wxString &t, int row, int col) {
        auto *s = new wxStaticText(panel, wxID_ANY, t);
        grid->Add(s, wxGBPosition(row, col), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        return s;
    };
    arrangeXY = new wxCheckBox(panel, wxID_ANY, translate("Arrange in X and Y"));
    arrangeXY->SetValue(p.flags & AUTO_ARRANGE_XY);
    grid->Add(arrangeXY, wxGBPosition(0, 0), wxGBSpan(1, 3));
    m_xyRows[0] = text(translate("Distance to borders") + ":", 1, 0);
    borderDistance = makeFloatField(panel, p.borderDistance, 4, option);
    grid->Add(borderDistance, wxGBPosition(1, 1), wxDefaultSpan, wxEXPAND);
    m_xyRows[1] = text(translate("mm"), 1, 2);
    m_xyRows[2] = text(translate("Distance between elements") + ":", 2, 0);
    elementDistance = makeFloatField(panel, p.elementDistance, 4, option);
    grid->Add(elementDistance, wxGBPosition(2, 1), wxDefaultSpan, wxEXPAND);
    m_xyRows[3] = text(translate("mm"), 2, 2);
    grid->Add(new wxStaticLine(panel), wxGBPosition(3, 0), wxGBSpan(1, 3), wxEXPAND);

    arrangeZ = new wxCheckBox(panel, wxID_ANY, translate("Arrange in Z"));
    arrangeZ->SetValue(p.flags & AUTO_ARRANGE_Z);
    grid->Add(arrangeZ, wxGBPosition(4, 0), wxGBSpan(1, 3));
    m_alignLabel = text(translate("Align geometries at") + ":", 5, 0);
    alignTop = new wxRadioButton(panel, wxID_ANY, "Top", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    alignBottom = new wxRadioButton(panel, wxID_ANY, "Bottom");
    grid->Add(alignTop, wxGBPosition(5, 1));
    grid->Add(alignBottom, wxGBPosition(6, 1));
    if (p.flags & AUTO_ARRANGE_ALIGN_TOP)
        alignTop->SetValue(true);
    else
        alignBottom->SetValue(true);
    zPosition = new wxCheckBox(panel, wxID_ANY, translate("Arrange in Z"));
    zPosition->SetValue(p.flags & AUTO_ARRANGE_Z_POSITION);
    grid->Add(zPosition, wxGBPosition(7, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    zValue = makeFloatField(panel, p.zValue, 4, option);
    grid->Add(zValue, wxGBPosition(7, 1), wxDefaultSpan, wxEXPAND);
    m_zUnit = text(translate("mm"), 7, 2);
    // Without 3-D editing nothing is arranged in Z.
    m_threeD = is3DEnabled(project, engine);
    // The ticks are cleared as well as greyed, because OnButton() reads a disabled box just like
    // an enabled one. If Z was ticked in the settings, OK here stores neither AUTO_ARRANGE_Z nor
    // AUTO_ARRANGE_Z_POSITION.
    if (!m_threeD) {
        for (wxCheckBox *box : {arrangeZ, zPosition}) {
            box->SetValue(false);
            box->Disable();
        }
    }
    for (ruvoFloatCtrl *f : {borderDistance, elementDistance, zValue}) routeFocusLossToButton(this, f);
    layoutEditDialog(this, panel, grid, wxOK);
    // The mend of old: closing the dialog must not arrange anything.
    closeWithoutAccepting(this);
    Bind(wxEVT_BUTTON, &DlgAutoArrangeParams::OnButton, this);
    Bind(wxEVT_TEXT_ENTER, &DlgAutoArrangeParams::OnButton, this);
    Bind(wxEVT_CHECKBOX, &DlgAutoArrangeParams::OnButton, this);
    // This has to follow the creation of the controls, whose pointers it uses. SetValue() on a
    // checkbox raises no event, so the first state must be set by hand.
    updateEnabling();
}

void DlgAutoArrangeParams::updateEnabling() {
    const bool xy = arrangeXY->GetValue(), z = arrangeZ->GetValue();
    for (wxStaticText *t : m_xyRows) t->Enable(xy);
    borderDistance->Enable(xy);
    elementDistance->Enable(xy);
    alignTop->Enable(z);
    alignBottom->Enable(z);
    m_alignLabel->Enable(z);
    zPosition->Enable(z && m_threeD);
    // The fixed height needs both ticks: with arrangeZ off, zValue stays grey even while zPosition
    // is still ticked.
    const bool fixed = z && zPosition->GetValue();
    zValue->Enable(fixed);
    m_zUnit->Enable(fixed);
}

void DlgAutoArrangeParams::OnButton(wxCommandEvent &event) {
    // Enter and a lost focus arrive here under the id of their field, so they end in this branch
    // and never close the dialog.
    if (event.GetId() != wxID_OK) {
        updateEnabling();
        return;
    }
    // Working on a copy keeps members of the settings that have no control here. The flags restart
    // from zero, so an unticked box drops its flag: X and Y ticked, both Z boxes unticked and
    // "Top" chosen give AUTO_ARRANGE_XY | AUTO_ARRANGE_ALIGN_TOP.
    autoArrangeParams p = autoArrangeSettings();
    p.flags = 0;
    if (arrangeXY->GetValue()) p.flags |= AUTO_ARRANGE_XY;
    p.borderDistance = borderDistance->GetValue(kMinDistance, kMaxDistance);
    p.elementDistance = elementDistance->GetValue(kMinDistance, kMaxDistance);
    p.flags |= alignTop->GetValue() ? AUTO_ARRANGE_ALIGN_TOP : AUTO_ARRANGE_ALIGN_BOTTOM;
    if (arrangeZ->GetValue()) p.flags |= AUTO_ARRANGE_Z;
    // This flag can be set without AUTO_ARRANGE_Z, since unticking arrangeZ greys this box but
    // keeps its tick.
    if (zPosition->GetValue()) p.flags |= AUTO_ARRANGE_Z_POSITION;
    p.zValue = zValue->GetValue(-kZLimit, kZLimit);
    autoArrangeSettings() = p;
    EndModal(wxID_OK);
}
