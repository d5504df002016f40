// The switcher's file questions: the platform's one file dialog, and which
// parts a save with options writes.
#include "dialogs/DlgSaveProject.h"
#include "ruvo_filedlg.h"
#include "shell/commands/projectCommands.h"

bool chooseFile(wxWindow *parent, long style, const wxString &title, const wxString &folder, const wxString &name,
                const wxString &wildcard, wxString &path) {
    const wxString chosen = ruvoFileDialog(parent, title, folder, name, wildcard, style);
    if (chosen.empty()) return false;
    path = chosen;
    return true;
}

int askSaveParts(bool offerDontShow) {
    DlgSaveProject dialog(offerDontShow);
    dialog.ShowModal();
    return DlgSaveProject::getSelection();
}
