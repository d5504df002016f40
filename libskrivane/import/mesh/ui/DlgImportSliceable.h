// The parameter dialog of every mesh import: the scale and, for a new slice
// group, whether the mesh becomes a ground shape or is sliced, with the
// slicing parameters. Its only way out is OK.
#pragma once

#include "import/mesh/meshFrame.h"
#include "import/ui/DlgImportBase.h"

class entitySliceGroup;
class ruvoFloatCtrl;
class wxCheckBox;
class wxRadioButton;
class wxSpinCtrl;
class wxStaticText;

class DlgImportSliceable : public DlgImportBase {
  public:
    DlgImportSliceable(projectData *project, wxWindow *window, const wxString &title, bool withSliceOptions,
                       entitySliceGroup *group, engineInitData *engine);

    int ShowModal() override;
    void updateControls();

    // The answers after OK.
    meshImportAnswers answers;

    ruvoFloatCtrl *scaleField = nullptr;
    wxRadioButton *groundButton = nullptr, *sliceButton = nullptr;
    ruvoFloatCtrl *distanceField = nullptr, *offsetField = nullptr, *reductionField = nullptr, *closeField = nullptr;
    wxRadioButton *topDownButton = nullptr, *bottomUpButton = nullptr;
    wxCheckBox *real3DBox = nullptr, *tilesBox = nullptr, *cleanBox = nullptr;
    ruvoFloatCtrl *tileSizeField = nullptr;
    wxSpinCtrl *tileSkipSpin = nullptr;

  protected:
    void OnButton(int id) override;

  private:
    projectData *project;
    bool withSliceOptions;
    bool reduced;
    bool threeD;
    // Labels and units of each slicing row, enabled with their control.
    std::vector<wxWindow *> sliceRows, tileRows, real3DRow;
};
