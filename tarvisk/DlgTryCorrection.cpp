/*
 * Lets the user pick a project and launches a separate program on it with the table file whose
 * path the caller supplies. OnButton remembers the project path, builds the arguments with
 * markTestArguments and passes them to startDetached. The path lives in a static string, so it is
 * offered again when the dialog is next opened. The dialog does not follow the started program; it
 * closes right after the attempt.
 */
#include "DlgTryCorrection.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <vector>

#include "editorFiles.h"
#include "hostkit/buttonRow.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "ruvo_filedlg.h"
#include "ruvo_msgbox.h"
#include "ruvo_path.h"

namespace tarvisk {

// Hands out a reference to one string, empty at first; callers change the remembered path by
// assigning to it.
wxString &rememberedProjectPath() {
    static wxString path;
    return path;
}

// Each entry reaches the program as one argument, so the paths go in as they are; quotes added
// here would become part of the file name.
wxArrayString markTestArguments(const wxString &tablePath, const wxString &projectPath) {
    wxArrayString args;
    args.Add("-c");
    args.Add(tablePath);
    args.Add("-o");
    args.Add("1");
    args.Add(projectPath);
    return args;
}

wxString designerProgramPath() { return editorProgramDir() + wxFileName::GetPathSeparator() + "skrivane"; }

// Tests the file first, so a missing or non-executable program is answered with false without
// trying to launch it.
bool startDetached(const wxString &program, const wxArrayString &arguments) {
    if (!wxFileName::IsFileExecutable(program)) return false;
    // An argument vector, not a command line: no shell splits a path with blanks.
    std::vector<wxCharBuffer> texts;
    // argv holds bare pointers into these buffers, so texts has to live until wxExecute has
    // returned. The program itself comes first, as argument 0; five arguments thus make six texts
    // and seven entries in argv.
    texts.push_back(program.utf8_str());
    for (const wxString &a : arguments) texts.push_back(a.utf8_str());
    std::vector<const char *> argv;
    for (const wxCharBuffer &t : texts) argv.push_back(t.data());
    // wxExecute finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    // An asynchronous start returns the process id, and 0 when it failed. A true result says
    // nothing about how the program fares later.
    return wxExecute(argv.data(), wxEXEC_ASYNC) > 0;
}

// Keeps only the pointer to the path and reads it on OK, so the string must not be null and must
// outlive the dialog.
DlgTryCorrection::DlgTryCorrection(wxWindow *parent, const wxString *tempCorrectionPath)
    : wxDialog(parent, wxID_ANY, translate("Try current correction")), tempCorrectionPath(tempCorrectionPath) {
    auto *panel = new wxPanel(this);
    auto *grid = new wxGridBagSizer(4, 4);
    grid->Add(new wxStaticText(panel, wxID_ANY, translate("SKRVP project file") + ":"), wxGBPosition(0, 0),
              wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    projectField = new ruvoTextCtrl(panel, wxID_ANY, rememberedProjectPath(), wxDefaultPosition, wxSize(250, -1),
                                    wxTE_PROCESS_ENTER);
    grid->Add(projectField, wxGBPosition(0, 1), wxDefaultSpan, wxEXPAND);
    grid->Add(new wxButton(panel, ID_BROWSE, "..."), wxGBPosition(0, 2), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    panel->SetSizer(grid);
    auto *box = new wxBoxSizer(wxVERTICAL);
    box->Add(panel, 1, wxEXPAND | wxALL, 4);
    addButtonSizer(this, box, wxOK | wxCANCEL);
    SetSizerAndFit(box);
    CentreOnParent();
    Bind(wxEVT_BUTTON, &DlgTryCorrection::OnButton, this);
}

void DlgTryCorrection::OnButton(wxCommandEvent &event) {
    switch (event.GetId()) {
        // The path is remembered before the start, so it survives a failure. After the error
        // message the dialog still closes with wxID_OK; the result does not tell the caller
        // whether the program runs.
        case wxID_OK: {
            wxBusyCursor busy;
            rememberedProjectPath() = projectField->GetValue();
            const wxString program = designerProgramPath();
            if (!startDetached(program, markTestArguments(*tempCorrectionPath, rememberedProjectPath())))
                ruvoMessageBox(nullptr, true, translate("The designer program could not be started") + " " + program,
                               translate("Error"), wxOK | wxICON_ERROR, this);
            EndModal(wxID_OK);
            return;
        }
        case wxID_CANCEL:
            EndModal(wxID_CANCEL);
            return;
        case ID_BROWSE: {
            // Takes over what has been typed, so the file dialog opens with that folder and name.
            // The text stays remembered even if the user then cancels.
            rememberedProjectPath() = projectField->GetValue();
            wxString folder, name;
            ruvo_path_split(rememberedProjectPath(), folder, name, ".skrvp");
            const wxString chosen =
                ruvoFileDialog(this, translate("Project file for mark test"), folder, name,
                               "Skrivane project file|*.skrvp;*.SKRVP", wxFD_OPEN);
            // An empty answer means no file was chosen, and the field keeps its text.
            if (!chosen.empty()) {
                rememberedProjectPath() = chosen;
                projectField->SetValue(chosen);
            }
            return;
        }
        default:
            event.Skip();
    }
}

}  // namespace tarvisk
