// Parameters of the drawing-exchange import: arc segments per circle, dot
// style, one element per layer, texts as text elements.
#pragma once

#include "import/ui/DlgImportBase.h"

class wxCheckBox;
class wxSpinCtrl;

class DlgImportDXF : public DlgImportBase {
  public:
    DlgImportDXF(wxWindow *owner, const wxString &title, engineInitData *engine);

    int arcSegments = 24;  // as the dialog took it
    wxSpinCtrl *segmentsField;
    wxCheckBox *customDotBox;
    wxCheckBox *separateLayersBox;
    wxCheckBox *textElementsBox;

  protected:
    void OnButton(int id) override;
};
