// What the administration dialogs and the bug report ask of the shell that
// opens them: marking the project as changed, pictures of the main window
// and the main view, and the last undo snapshot. The
// shell fills the entries in when it builds its main window; an empty entry
// is skipped (the change is not marked, the picture is left out).
#pragma once

#include <wx/bitmap.h>
#include <wx/string.h>

#include "model/projectNotices.h"

class wxWindow;

struct adminServices {
    // The open project now differs from its file (closing asks to save).
    void (*markProjectChanged)();
    // The main window as a PNG file; false without one on the screen.
    bool (*saveMainWindowSnapshot)(const wxString &path);
    // The main 2-D view as a PNG file; false without one.
    bool (*saveMainViewScreenshot)(const wxString &path);
    // The live camera picture of the main 2-D view as a PNG file; false when
    // the view shows none.
    bool (*saveLiveImage)(const wxString &path);
    // The undo snapshot written last; empty when none.
    wxString (*lastUndoSnapshotPath)();
    // A named icon of the tool bars ("zoomin" ...); an empty bitmap when
    // there is none.
    wxBitmap (*icon)(const char *name);
    // The window boxes and progress dialogs hang below; may be null.
    wxWindow *(*mainWindow)();
};

extern adminServices adminHost;

// markProjectChanged() (model/projectNotices.h) reaches
// adminHost.markProjectChanged when it is set.
