/*
 * Builds four like rows, each a checkbox, a limit and a unit, from one table, and on OK turns them
 * back into flags and limits. The row number ties everything together: the table, the starting
 * values and the control arrays must keep the same order. Events other than OK only reread a field
 * or refresh what is enabled.
 */
#include "dialogs/edit/DlgReduceParams.h"

#include <wx/checkbox.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "dialogs/edit/editParameters.h"
#include "dialogs/edit/editDialogParts.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"

namespace {

// One row of the dialog: its texts, the bit in reduceFlags that its checkbox stands for, and the
// upper limit of its field. The lower limit is the same for each row.
struct reduceRow {
    const char *label;
    uint32_t flag;
    const char *unit;
    double max;
};
const reduceRow kRows[DlgReduceParams::rowCount] = {
    {"Smooth lines smaller than", REDUCE_SMOOTH, "mm", 100},
    {"Remove lines smaller than", REDUCE_LENGTH, "mm", 100},
    {"Remove points in angles smaller than", REDUCE_ANGLE, "deg", 45},
    {"Close polygon with endpoint distance smaller than", REDUCE_CLOSE, "mm", 25},
};
const double kMin = 0.0001;

}  // namespace

DlgReduceParams::DlgReduceParams(wxWindow *parent, const wxString &title) : DlgBase(parent, wxID_ANY, title, nullptr) {
    const editParameterValues &v = editParameters();
    // In row order. The first is a constant because the smoothing length is not kept between
    // calls.
    const double starts[rowCount] = {0.5, v.reduceRemoveLength, v.reduceAngle, v.reduceCloseDistance};
    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    const uint8_t option = inputControlOption(nullptr);
    for (int r = 0; r < rowCount; r++) {
        m_check[r] = new wxCheckBox(panel, wxID_ANY, translate(kRows[r].label));
        m_check[r]->SetValue((v.reduceFlags & kRows[r].flag) != 0);
        m_field[r] = makeFloatField(panel, starts[r], 4, option);
        m_unit[r] = new wxStaticText(panel, wxID_ANY, translate(kRows[r].unit));
        grid->Add(m_check[r], wxGBPosition(r, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        grid->Add(m_field[r], wxGBPosition(r, 1), wxDefaultSpan, wxEXPAND);
        grid->Add(m_unit[r], wxGBPosition(r, 2), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        routeFocusLossToButton(this, m_field[r]);
    }
    layoutEditDialog(this, panel, grid, wxOK);
    closeWithoutAccepting(this);
    Bind(wxEVT_BUTTON, &DlgReduceParams::OnButton, this);
    Bind(wxEVT_TEXT_ENTER, &DlgReduceParams::OnButton, this);
    Bind(wxEVT_CHECKBOX, &DlgReduceParams::OnButton, this);
    updateEnabling();
}

void DlgReduceParams::updateEnabling() {
    for (int r = 0; r < rowCount; r++) {
        const bool on = m_check[r]->GetValue();
        m_field[r]->Enable(on);
        m_unit[r]->Enable(on);
    }
}

void DlgReduceParams::OnButton(wxCommandEvent &event) {
    if (event.GetId() == wxID_OK) {
        editParameterValues &v = editParameters();
        // The limits are read for unticked rows too, so a limit is still there when its step is
        // ticked again later.
        m_smoothLength = m_field[0]->GetValue(kMin, kRows[0].max);
        v.reduceRemoveLength = m_field[1]->GetValue(kMin, kRows[1].max);
        v.reduceAngle = m_field[2]->GetValue(kMin, kRows[2].max);
        v.reduceCloseDistance = m_field[3]->GetValue(kMin, kRows[3].max);
        // Only the bits of the four rows are changed, and other bits in reduceFlags stay.
        // Unticking the angle row clears REDUCE_ANGLE and leaves, for example, REDUCE_CLOSE as its
        // own box says.
        for (int r = 0; r < rowCount; r++) {
            if (m_check[r]->GetValue())
                v.reduceFlags |= kRows[r].flag;
            else
                v.reduceFlags &= ~kRows[r].flag;
        }
        EndModal(wxID_OK);
        return;
    }
    // Enter or lost focus matches one field and rereads it within its row's limits; the id of a
    // checkbox matches none, so only the enabling below is refreshed.
    for (int r = 0; r < rowCount; r++)
        if (event.GetId() == m_field[r]->GetId()) m_field[r]->GetValue(kMin, kRows[r].max);
    updateEnabling();
}
