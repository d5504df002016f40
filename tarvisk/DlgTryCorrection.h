// The mark test: asks for a project and starts the designer program with
// the editor's temporary table and that project, without waiting for it.
#pragma once

#include <wx/arrstr.h>
#include <wx/dialog.h>

class ruvoTextCtrl;

namespace tarvisk {

// The project path offered when the dialog opens next (this run only).
wxString &rememberedProjectPath();

// The designer's arguments: -c, the table, -o, 1 and the project as one
// argument, blanks and all.
wxArrayString markTestArguments(const wxString &tablePath, const wxString &projectPath);

// The designer program beside the editor.
wxString designerProgramPath();

// Starts program with arguments without waiting; false when it could not
// be started.
bool startDetached(const wxString &program, const wxArrayString &arguments);

class DlgTryCorrection : public wxDialog {
  public:
    DlgTryCorrection(wxWindow *parent, const wxString *tempCorrectionPath);
    void OnButton(wxCommandEvent &event);

    ruvoTextCtrl *projectField;
    static const int ID_BROWSE = 1300;

  private:
    const wxString *tempCorrectionPath;
};

}  // namespace tarvisk
