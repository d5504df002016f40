// Parameters of the CSV/XYZ filter: format, column separator, swapped axes,
// and for imports the dot style and scale, for exports the extended header.
#pragma once

#include "import/ui/DlgImportBase.h"

class ruvoFloatCtrl;
class wxCheckBox;
class wxChoice;

class DlgImportCSV : public DlgImportBase {
  public:
    DlgImportCSV(wxWindow *owner, const wxString &title, bool importMode, bool xyz, engineInitData *engine);

    wxChoice *formatList;
    wxChoice *separatorList;
    wxCheckBox *swapBox;
    wxCheckBox *customDotBox = nullptr;
    wxCheckBox *headerBox = nullptr;
    ruvoFloatCtrl *scaleField = nullptr;

  protected:
    void OnButton(int id) override;
};
