/*
 * Lets the user type measured positions for a square grid of points and turns their deviation from
 * the nominal grid into a new correction table. The constructor computes the nominal grid, picks
 * the grid to edit and fills the fields; typed points stay in the fields until OK reads them,
 * interpolates the table and saves the points in the settings. The edited grid and the table live
 * in one shared state that outlasts the dialog. Lengths are in mm here, while the head keeps its
 * field size in thousandths of a mm.
 */
#include "DlgCorrGrid.h"

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <cmath>

#include "coordField.h"
#include "corrUiSettings.h"
#include "hostkit/buttonRow.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "ruvo_msgbox.h"

namespace tarvisk {

namespace {

// The point fields take 49 consecutive ids from ID_POINT0 on, here 1702 to 1750. ID_POINT0 has to
// stay last, or the next entry would share its id with a point.
enum { ID_FIELD_SIZE = 1700, ID_RESET, ID_POINT0 };

const double kSixths[MEASURED_GRID_SIDE] = {0.0, 1.0 / 6, 1.0 / 3, 0.5, 2.0 / 3, 5.0 / 6, 1.0};

}  // namespace

measuredGridState &measuredGrid() {
    static measuredGridState state;
    return state;
}

DlgCorrGrid::DlgCorrGrid(wxWindow *parent, corrHead *head)
    : wxDialog(parent, wxID_ANY, translate("Interpolate from measured grid")), head(head) {
    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    const int centred = wxALIGN_CENTER_VERTICAL;
    grid->Add(new wxStaticText(panel, wxID_ANY, wxEmptyString), wxGBPosition(0, 0), wxDefaultSpan, wxEXPAND);
    grid->Add(new wxStaticText(panel, wxID_ANY, translate("Working area size")), wxGBPosition(1, 1), wxDefaultSpan,
              centred);
    fieldSizeField = new ruvoFloatCtrl(panel, ID_FIELD_SIZE, head->fieldSize / 1000.0, 3, wxDefaultPosition,
                                       wxDefaultSize, wxTE_PROCESS_ENTER);
    fieldSizeField->Bind(wxEVT_KILL_FOCUS, &DlgCorrGrid::onFieldFocusLost, this);
    grid->Add(fieldSizeField, wxGBPosition(1, 2), wxDefaultSpan, centred);
    grid->Add(new wxStaticText(panel, wxID_ANY, translate("mm") + "   "), wxGBPosition(1, 3), wxDefaultSpan, centred);
    grid->Add(new wxButton(panel, ID_RESET, "Reset to nominal coordinates"), wxGBPosition(1, 4), wxDefaultSpan,
              wxALIGN_RIGHT);
    grid->Add(new wxStaticText(panel, wxID_ANY, wxEmptyString), wxGBPosition(1, 5), wxDefaultSpan, wxALIGN_RIGHT);
    grid->Add(new wxStaticLine(panel, wxID_ANY), wxGBPosition(2, 0), wxGBSpan(1, 6), wxEXPAND);
    auto *inner = new wxPanel(panel);
    auto *points = new wxGridBagSizer(0, 0);
    for (int k = 0; k < MEASURED_GRID_SIDE; ++k)
        for (int i = 0; i < MEASURED_GRID_SIDE; ++i) {
            // Points are numbered down the columns: column 2, row 1 is point 2 * 7 + 1 = 15. The
            // sizer wants the row first, hence (i, k) below.
            const int p = k * MEASURED_GRID_SIDE + i;
            fields[p] = new coordField(inner, ID_POINT0 + p, wxDefaultPosition, wxDefaultSize, 0, 0, 4, false);
            // The centre cross stands out so the grid reads as the field.
            if (i == 3 || k == 3) fields[p]->SetBackgroundColour(wxColour(145, 145, 155));
            points->Add(fields[p], wxGBPosition(i, k), wxDefaultSpan, wxALIGN_CENTER);
        }
    inner->SetSizerAndFit(points);
    grid->Add(inner, wxGBPosition(3, 0), wxGBSpan(1, 6));
    grid->Add(new wxStaticLine(panel, wxID_ANY), wxGBPosition(4, 0), wxGBSpan(1, 6), wxEXPAND);
    panel->SetSizer(grid);
    auto *box = new wxBoxSizer(wxVERTICAL);
    box->Add(panel, 1, wxEXPAND | wxALL, 4);
    addButtonSizer(this, box, wxOK | wxCANCEL);
    SetSizerAndFit(box);
    Centre();
    Bind(wxEVT_BUTTON, &DlgCorrGrid::OnCommand, this);
    fieldSizeField->Bind(wxEVT_TEXT_ENTER, &DlgCorrGrid::OnCommand, this);

    // The order matters: setNominalGrid fills nominalGrid, which interpolateGrid needs, and the
    // edited grid if none is held yet. A grid from the settings then replaces the edited one
    // before the fields are filled.
    setNominalGrid();
    const corrUiSettings &s = uiSettings();
    if (s.measuredGridValid) {
        for (int p = 0; p < MEASURED_GRID_POINTS; ++p) measuredGrid().editedGrid[p] = s.measuredGrid[p];
    }
    showEditedGrid();
}

// Computes the nominal points from the head's field size, with 0 in the centre and y pointing up.
// To drop the edited grid as well, clear editedGridValid before the call.
void DlgCorrGrid::setNominalGrid() {
    measuredGridState &state = measuredGrid();
    const double fs = head->fieldSize / 1000.0, h = fs * 0.5;
    for (int k = 0; k < MEASURED_GRID_SIDE; ++k)
        for (int i = 0; i < MEASURED_GRID_SIDE; ++i) {
            drvx_point &p = nominalGrid[k * MEASURED_GRID_SIDE + i];
            p = drvx_point{};
            // For a field of 120 mm h is 60: the columns lie at -60, -40, -20, 0, 20, 40 and 60,
            // and the rows run from 60 at the top down to -60. The middle index is exactly 0.
            p.x = k == 3 ? h - h : fs * kSixths[k] - h;
            p.y = i == 3 ? h - h : h - kSixths[i] * fs;
            if (!state.editedGridValid) state.editedGrid[k * MEASURED_GRID_SIDE + i] = p;
        }
    state.editedGridValid = true;
}

void DlgCorrGrid::showEditedGrid() {
    const measuredGridState &state = measuredGrid();
    for (int p = 0; p < MEASURED_GRID_POINTS; ++p) {
        fields[p]->setX(state.editedGrid[p].x);
        fields[p]->setY(state.editedGrid[p].y);
    }
}

bool DlgCorrGrid::askOverwrite() {
    return ruvoMessageBox(nullptr, true,
                          translate("This overwrites your current actual coordinates. Are you sure you want to "
                                    "continue?"),
                          translate("Question"), wxYES_NO | wxICON_QUESTION) == wxYES;
}

void DlgCorrGrid::onFieldFocusLost(wxFocusEvent &event) {
    wxCommandEvent command(wxEVT_TEXT_ENTER, event.GetId());
    OnCommand(command);
    event.Skip();
}

void DlgCorrGrid::OnCommand(wxCommandEvent &event) {
    switch (event.GetId()) {
        case ID_FIELD_SIZE: {
            const int32_t size = int32_t(std::lround(fieldSizeField->GetValue(1, 1000) * 1000.0));
            // Both sides are whole thousandths, so the comparison is exact: 100.0 typed gives
            // 100000. Without this return, leaving the untouched field would ask the overwrite
            // question.
            if (size == head->fieldSize) return;
            if (askOverwrite()) {
                // The size must be in the head before setNominalGrid computes from it. It stays
                // changed if the dialog is cancelled afterwards.
                head->fieldSize = size;
                measuredGrid().editedGridValid = false;
                setNominalGrid();
                showEditedGrid();
            } else {
                fieldSizeField->SetValue(head->fieldSize / 1000.0);
            }
            return;
        }
        case ID_RESET:
            if (askOverwrite()) {
                measuredGrid().editedGridValid = false;
                setNominalGrid();
                showEditedGrid();
            }
            return;
        case wxID_OK: {
            // Comes first because it reads the fields into the edited grid that is saved next. The
            // dialog ends with OK even if no table could be made; gridResultTable is null then.
            interpolateGrid();
            corrUiSettings &s = uiSettings();
            for (int p = 0; p < MEASURED_GRID_POINTS; ++p) s.measuredGrid[p] = measuredGrid().editedGrid[p];
            s.measuredGridValid = 1;
            EndModal(wxID_OK);
            return;
        }
        case wxID_CANCEL:
            EndModal(wxID_CANCEL);
            return;
        default:
            return;
    }
}

void DlgCorrGrid::interpolateGrid() {
    measuredGridState &state = measuredGrid();
    const double fs = head->fieldSize / 1000.0, h = fs / 2;
    for (int p = 0; p < MEASURED_GRID_POINTS; ++p) {
        state.editedGrid[p].x = fields[p]->getX(-h, h);
        state.editedGrid[p].y = fields[p]->getY(-h, h);
    }
    // Drops the table of an earlier OK. With nothrow, a lack of memory gives null instead of an
    // exception.
    state.gridResultTable.reset(new (std::nothrow) corrTable65);
    if (!state.gridResultTable) return;
    // The interpolation counts rows from the bottom of the field while the
    // grid counts them from the top: turned over, an unchanged nominal grid
    // gives the neutral table.
    drvx_point measured[MEASURED_GRID_POINTS], nominal[MEASURED_GRID_POINTS];
    for (int k = 0; k < MEASURED_GRID_SIDE; ++k)
        for (int i = 0; i < MEASURED_GRID_SIDE; ++i) {
            // Only the row is mirrored, i to 6 - i: point 15 (column 2, row 1) goes to 19 (column
            // 2, row 5), and row 3 stays. Both arrays are turned alike so a measured point keeps
            // its nominal partner.
            const int from = k * MEASURED_GRID_SIDE + i, to = k * MEASURED_GRID_SIDE + (MEASURED_GRID_SIDE - 1 - i);
            measured[to] = state.editedGrid[from];
            nominal[to] = nominalGrid[from];
        }
    if (drvx_corr_interpolate(MEASURED_GRID_SIDE, measured, nominal, fs, state.gridResultTable.get()) != RUVO_OK)
        state.gridResultTable.reset();
}

}  // namespace tarvisk
