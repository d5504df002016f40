/* The platform file dialog: the one way the engine and its programs ask the
 * user for a file. It always runs in the GUI thread: a call from another
 * thread is handed to the GUI thread and the caller waits for the answer.
 * Styles are the wxWidgets file-dialog bits (wxFD_OPEN, wxFD_SAVE,
 * wxFD_OVERWRITE_PROMPT, wxFD_FILE_MUST_EXIST, wxFD_MULTIPLE ...). */
#ifndef RUVO_FILEDLG_H
#define RUVO_FILEDLG_H

#include <wx/arrstr.h>
#include <wx/string.h>

#include <functional>

#include "ruvowx_export.h"

class wxWindow;

/* One call of the file dialog as the test hook sees it. */
struct ruvoFileDialogCall {
    long style;
    wxString title;
    wxString wildcard;
    wxString folder;
    wxString name;
    wxWindow *parent;
    bool inGuiThread; /* the hook ran in the GUI thread */
};

/* Asks for one file; returns its full path, or an empty string on Cancel,
 * without a wxWidgets application and while wxWidgets is closing
 * (ruvoMessageBoxSetClosing). folder and name preset the dialog (an empty
 * folder, or one that does not exist, opens the user's documents folder);
 * wildcard is "Text (*.txt)|*.txt|..." or empty for all files. */
RUVOWX_API wxString ruvoFileDialog(wxWindow *parent, const wxString &title, const wxString &folder,
                                   const wxString &name, const wxString &wildcard, long style);

/* The same with wxFD_MULTIPLE added: every chosen path, none on Cancel. */
RUVOWX_API wxArrayString ruvoFileDialogMultiple(wxWindow *parent, const wxString &title, const wxString &folder,
                                                const wxString &name, const wxString &wildcard, long style);

/* Test hook: runs in place of the dialog, where the dialog would (the GUI
 * thread; the calling thread when there is no application), and answers
 * the chosen paths: one for a single-file dialog (further ones are
 * ignored), none for Cancel. An empty hook removes it. */
typedef std::function<wxArrayString(const ruvoFileDialogCall &)> ruvoFileDialogHook;
RUVOWX_API void ruvoFileDialogSetTestHook(ruvoFileDialogHook hook);

#endif
