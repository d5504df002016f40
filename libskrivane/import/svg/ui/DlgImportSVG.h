// Parameters of the SVG and XPS import: scale, curve resolution, segment
// limit and the three options, remembered for the life of the process.
#pragma once

#include "import/ui/DlgImportBase.h"

class ruvoFloatCtrl;
class wxCheckBox;
class wxSpinCtrl;

class DlgImportSVG : public DlgImportBase {
  public:
    DlgImportSVG(wxWindow *owner, const wxString &title, engineInitData *engine);

    ruvoFloatCtrl *scaleField;
    ruvoFloatCtrl *resolutionField;
    wxSpinCtrl *maxSegmentsField;
    wxCheckBox *separateBox;
    wxCheckBox *hierarchyBox;
    wxCheckBox *polygonBox;

  protected:
    void OnButton(int id) override;
};
