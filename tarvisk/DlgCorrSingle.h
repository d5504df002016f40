// Point corrections: one nominal/measured pair typed in (DlgCorrSingle), or
// the pairs of a measurement table checked and edited in a grid
// (DlgCorrMulti). Both show and change the head's field size at once.
#pragma once

#include <wx/dialog.h>

#include <vector>

#include "drvx/drvx_corr.h"

class ruvoFloatCtrl;
class wxComboBox;
class wxFocusEvent;
class wxGrid;
class wxGridBagSizer;

namespace tarvisk {

struct pointDialogMemory;

// The fields both dialogs share: working-area position and size, the
// influence scale and mode, kept in a memory for the run.
class DlgPointBase : public wxDialog {
  public:
    DlgPointBase(wxWindow *parent, corrHead *head, pointDialogMemory &memory);

    void OnCommand(wxCommandEvent &event);
    void OnKillFocus(wxFocusEvent &event);

    ruvoFloatCtrl *areaXField = nullptr, *areaYField = nullptr, *sizeField = nullptr, *scaleField = nullptr;
    wxComboBox *modeChoice = nullptr;

  protected:
    // Builds a float field bound to the handlers.
    ruvoFloatCtrl *field(wxWindow *parent, int id, double value);
    // The area rows (position, size, scale, mode) into grid from row on.
    void addAreaRows(wxWindow *panel, wxGridBagSizer *grid, int row);
    // The dialog's own fields; true when id was one of them.
    virtual bool storeOwnField(int id) { return (void)id, false; }
    // Runs before the dialog ends with OK.
    virtual void acceptPoints() {}

    corrHead *head;
    pointDialogMemory &memory;
};

class DlgCorrSingle : public DlgPointBase {
  public:
    DlgCorrSingle(wxWindow *parent, corrHead *head);

    // The remembered positions in galvo units (z 0).
    void getNominal(double out[3]) const;
    void getMeasured(double out[3]) const;

    ruvoFloatCtrl *nominalXField, *nominalYField, *measuredXField, *measuredYField;

  private:
    bool storeOwnField(int id) override;
};

class DlgCorrMulti : public DlgPointBase {
  public:
    // points: nominal, actual, nominal ... in mm; converted to galvo units
    // in place on OK.
    DlgCorrMulti(wxWindow *parent, std::vector<drvx_point> &points, corrHead *head);

    wxGrid *table;

  private:
    void acceptPoints() override;
    std::vector<drvx_point> &points;
};

}  // namespace tarvisk
