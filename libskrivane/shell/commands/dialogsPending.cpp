// Until the platform's one file dialog and the save-project dialog exist:
// the toolkit's file dialog, and every part saved.
#include <wx/filedlg.h>

#include "model/files/drvxProject.h"
#include "shell/commands/projectCommands.h"

bool chooseFile(wxWindow *parent, long style, const wxString &title, const wxString &folder, const wxString &name,
                const wxString &wildcard, wxString &path) {
    wxFileDialog dialog(parent, title, folder, name, wildcard, style);
    if (dialog.ShowModal() != wxID_OK) return false;
    path = dialog.GetPath();
    return true;
}

int askSaveParts() { return PROJECT_SAVE_ALL; }
