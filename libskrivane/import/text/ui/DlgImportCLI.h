// Parameters of the CLI import: the file unit, the range of layers and the
// angle below which contour points are merged.
#pragma once

#include "import/ui/DlgImportBase.h"

class ruvoFloatCtrl;
class ruvoSpinCtrl;

class DlgImportCLI : public DlgImportBase {
  public:
    DlgImportCLI(wxWindow *owner, double unit, int layerCount, engineInitData *engine);

    double unit;     // mm per file unit
    int startLayer;  // 1-based, inclusive
    int endLayer;
    ruvoFloatCtrl *unitField;
    ruvoSpinCtrl *startSpin;
    ruvoSpinCtrl *endSpin;
    ruvoFloatCtrl *angleField;

  protected:
    void OnButton(int id) override;
};
