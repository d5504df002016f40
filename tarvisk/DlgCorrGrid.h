// A whole new table from a 7 x 7 grid of measured positions. The fields
// start from the grid accepted last (kept in the editor settings) or from
// the nominal grid of the working area; OK interpolates the table.
#pragma once

#include <wx/dialog.h>

#include <memory>

#include "drvx/drvx_corr.h"

class ruvoFloatCtrl;
class wxFocusEvent;

namespace tarvisk {

class coordField;

constexpr int MEASURED_GRID_SIDE = 7;
constexpr int MEASURED_GRID_POINTS = MEASURED_GRID_SIDE * MEASURED_GRID_SIDE;

// The grid being edited (point k * 7 + i: column k, row i from the top) and
// the table of the last OK, kept while the program runs.
struct measuredGridState {
    drvx_point editedGrid[MEASURED_GRID_POINTS] = {};
    bool editedGridValid = false;
    std::unique_ptr<corrTable65> gridResultTable;
};
measuredGridState &measuredGrid();

class DlgCorrGrid : public wxDialog {
  public:
    DlgCorrGrid(wxWindow *parent, corrHead *head);

    void OnCommand(wxCommandEvent &event);
    void onFieldFocusLost(wxFocusEvent &event);

    ruvoFloatCtrl *fieldSizeField;
    coordField *fields[MEASURED_GRID_POINTS];
    drvx_point nominalGrid[MEASURED_GRID_POINTS] = {};

  private:
    void setNominalGrid();
    void showEditedGrid();
    void interpolateGrid();
    bool askOverwrite();

    corrHead *head;
};

}  // namespace tarvisk
