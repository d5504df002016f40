// Asks which parts of the project a save writes. The choices hold for the
// whole process (never in a file), so the next save offers the same ones.
#pragma once

#include "dialogs/DlgBase.h"

class wxCheckBox;

struct saveProjectChoices {
    bool settings = true;  // hardware and workspace settings
    bool pens = true;
    bool elements = true;
    bool dontShowAgain = false;
};

class DlgSaveProject : public DlgBase {
  public:
    // Without the offer the "Don't show" choice is cleared, so this dialog
    // and the later ones are shown again.
    explicit DlgSaveProject(bool offerDontShow);

    // wxID_OK at once, without a window, when the user chose not to be
    // asked again; the modal loop otherwise.
    int ShowModal() override;

    // The chosen parts as the project writer's save flags:
    // PROJECT_SAVE_SETTINGS | PROJECT_SAVE_PENS | PROJECT_SAVE_ELEMENTS.
    static int getSelection();

    static saveProjectChoices saveChoices;

  private:
    void OnButton(wxCommandEvent &event);

    wxCheckBox *settingsBox;
    wxCheckBox *pensBox;
    wxCheckBox *elementsBox;
    wxCheckBox *dontShowBox = nullptr;

    wxDECLARE_EVENT_TABLE();
};
