// The base of the engine's dialogs and of their notebooks. Every dialog
// takes a picture of itself shortly after it appears, after each page
// change of its notebook and when it is destroyed while still on screen,
// so that a bug report can show the last dialog the user saw.
#pragma once

#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/notebook.h>
#include <wx/timer.h>

#include "hostkit/buttonRow.h"
#include "ruvo_thread.h"

class wxScrolledWindow;
class wxSizer;
struct engineInitData;

class DlgBase : public wxDialog {
  public:
    // The dialog always gets wxID_ANY; id is accepted for the callers' sake.
    DlgBase(wxWindow *parent, wxWindowID id, const wxString &title, engineInitData *init,
            const wxPoint &pos = wxDefaultPosition, const wxSize &size = wxDefaultSize,
            long style = wxDEFAULT_DIALOG_STYLE, const wxString &name = wxDialogNameStr);
    ~DlgBase() override;

    void AddPendingEvent(const wxEvent &event) override;

    // Copies what the dialog shows into lastDialogSnapshot.
    void captureSnapshot();
    // Captures once more, 800 ms from now.
    void restartSnapshotTimer();

    // Saves lastDialogSnapshot as PNG at path; false when there is no
    // picture, when it is 19 pixels or less in either direction (nothing a
    // reader could use) or when the file cannot be written.
    static bool saveSnapshot(const wxString &path);

    // The latest capture of any dialog (GUI thread only).
    static wxImage lastDialogSnapshot;
    // How many captures were taken in this process; lets a caller see that
    // a capture happened even when it looks like the one before.
    static unsigned long snapshotsTaken();

    // Reads the screen where the dialog lies. Under GTK 3 a window's own
    // device context cannot be read back, so the shell registers its screen
    // reader here; without one the window context is copied. Null removes it.
    typedef wxImage (*screenGrabber)(const wxRect &screenRect);
    static void setScreenGrabber(screenGrabber grab);

    static const int snapshotTimerId = int(0xDEADBEEF);
    static const int snapshotDelayMs = 800;

  protected:
    // Start values for derived dialogs; may be null.
    engineInitData *init;

  private:
    void OnDestroy(wxWindowDestroyEvent &event);
    void OnShow(wxShowEvent &event);
    void OnTimer(wxTimerEvent &event);

    bool firstShow = true;
    wxTimer snapshotTimer;
    ruvoMutex *snapshotMutex;
};

// Notebook of a tabbed dialog: each page change captures the dialog again
// once the new page had time to draw.
class DlgBaseRootBook : public wxNotebook {
  public:
    // The notebook directly in the dialog. id and style are not used: the
    // notebook gets wxID_ANY and style 0.
    DlgBaseRootBook(DlgBase *parent, wxWindowID id, const wxPoint &pos = wxDefaultPosition,
                    const wxSize &size = wxDefaultSize, long style = 0, const wxString &name = wxNotebookNameStr);
    // The notebook inside another window of the dialog owner.
    DlgBaseRootBook(DlgBase *owner, wxWindow *parent, wxWindowID id, const wxPoint &pos = wxDefaultPosition,
                    const wxSize &size = wxDefaultSize, long style = 0, const wxString &name = wxNotebookNameStr);
    ~DlgBaseRootBook() override;

  private:
    void OnPageChanged(wxBookCtrlEvent &event);
    DlgBase *owner;
};

// Makes page scroll vertically only, in steps of 10 pixels, and fixes its
// minimum and maximum size to what sizer needs; a page taller than the
// display leaves room for asks for less and scrolls.
void fitScrolledPage(wxDialog *dialog, wxScrolledWindow *page, wxSizer *sizer);

// A bitmap of the shell's icons by name, or the platform's picture (the
// mark dialogs' and the motion page's buttons).
wxBitmap markDialogBitmap(const char *name, const char *artId);
