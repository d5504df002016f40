/* The platform colour chooser: the one way the engine asks the user for a
 * colour. It keeps the custom colours of the session between calls and
 * always runs in the GUI thread: a call from another thread is handed to
 * the GUI thread and the caller waits for the answer. */
#ifndef RUVO_COLOURDLG_H
#define RUVO_COLOURDLG_H

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <functional>

#include "ruvowx_export.h"

class wxWindow;

/* One call of the colour chooser as the test hook sees it. */
struct ruvoColourDialogCall {
    wxColour initial;
    wxString title;
    wxWindow *parent;
    bool inGuiThread; /* the hook ran in the GUI thread */
};

/* Asks for a colour, starting at initial, centred on parent; true and
 * *chosen set on OK, false on Cancel, without a wxWidgets application and
 * while wxWidgets is closing. */
RUVOWX_API bool ruvoColourDialog(wxWindow *parent, const wxString &title, const wxColour &initial, wxColour *chosen);

/* Test hook: runs in place of the chooser, where the chooser would, and
 * answers the chosen colour; an invalid colour (wxNullColour) is Cancel. An
 * empty hook removes it. */
typedef std::function<wxColour(const ruvoColourDialogCall &)> ruvoColourDialogHook;
RUVOWX_API void ruvoColourDialogSetTestHook(ruvoColourDialogHook hook);

#endif
