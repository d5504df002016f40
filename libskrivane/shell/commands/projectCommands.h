// The file commands of the Project menu that the view switcher carries out:
// the five loads, recent projects, presets, the hardware-settings and
// payload saves and the default configuration.
#pragma once

#include <wx/string.h>

class wxWindow;

// Shows a file dialog through the platform's one file dialog (which tests
// can answer); true with the chosen path, false on Cancel. style: the
// toolkit's file-dialog bits (1 open, 6 save with overwrite prompt).
bool chooseFile(wxWindow *parent, long style, const wxString &title, const wxString &folder, const wxString &name,
                const wxString &wildcard, wxString &path);

// Loads the file's pens behind every head's own (settings, layers and
// device blocks are read too; elements are not): 1 or the loader's code.
int loadAppendingPens(const wxString &path);

// Asks which parts a save writes with the save-project dialog (offering
// "Don't show this dialogue again" or not): the writer's save flags. The
// canvas's writer takes the answer.
int askSaveParts(bool offerDontShow);
