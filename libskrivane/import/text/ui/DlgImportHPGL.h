// Parameters of the HPGL filter: the plotter unit, and for imports the
// separation by colour and the dot style, for exports one file per slice.
#pragma once

#include "import/ui/DlgImportBase.h"

class ruvoFloatCtrl;
class wxCheckBox;
struct projectData;

class DlgImportHPGL : public DlgImportBase {
  public:
    DlgImportHPGL(wxWindow *owner, const wxString &title, bool importMode, projectData *project,
                  engineInitData *engine);

    double unit = 0.01;  // mm per plotter unit, as the dialog took it
    ruvoFloatCtrl *unitField;
    wxCheckBox *separateBox = nullptr;
    wxCheckBox *customDotBox = nullptr;
    wxCheckBox *slicesBox = nullptr;

  protected:
    void OnButton(int id) override;

  private:
    bool importMode;
};
