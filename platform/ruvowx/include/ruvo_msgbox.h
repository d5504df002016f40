/* The platform message box. It always runs in the GUI thread: a call from
 * another thread is handed to the GUI thread and the caller waits for the
 * answer. Styles and answers are the wxWidgets message-box bits (wxOK, wxYES,
 * wxNO, wxCANCEL, wxICON_*, wxNO_DEFAULT ...). */
#ifndef RUVO_MSGBOX_H
#define RUVO_MSGBOX_H

#include <wx/string.h>

#include <functional>

#include "ruvowx_export.h"

class wxWindow;
class ruvoDataProcessingBase;

/* One call of ruvoMessageBox as the test hook sees it. */
struct ruvoMessageBoxCall {
    wxString message;
    wxString caption;
    long style;
    bool shown;       /* the caller asked for the box to be shown */
    bool inGuiThread; /* the hook ran in the GUI thread */
    wxWindow *parent;
    int x, y;
};

/* Shows message under caption with the wx style bits (with engine set, the
 * box is the engine's open box until it closes) and returns the answer
 * (wxOK, wxYES, wxNO, wxCANCEL, wxHELP). With show false it only writes the
 * log and answers as the default button would. Without a wxWidgets
 * application, or once ruvoMessageBoxSetClosing(true) was called for a call
 * from another thread, it logs and answers wxCANCEL. x, y of -1 centre it on
 * parent. */
RUVOWX_API int ruvoMessageBox(ruvoDataProcessingBase *engine, bool show, const wxString &message,
                              const wxString &caption, long style, wxWindow *parent = nullptr, int x = -1, int y = -1);

/* The answer of the default button of a box of this style. */
RUVOWX_API int ruvoMessageBoxDefaultAnswer(long style);

/* Test hook: called for every ruvoMessageBox call. For a box that is shown
 * it runs where the box would (the GUI thread; the calling thread when there
 * is no application) in place of the dialog, and its return is the answer;
 * for a hidden box it runs in the calling thread and its return is ignored.
 * An empty hook removes it. */
typedef std::function<int(const ruvoMessageBoxCall &)> ruvoMessageBoxHook;
RUVOWX_API void ruvoMessageBoxSetTestHook(ruvoMessageBoxHook hook);

/* Receives what a hidden box would have said, as UTF-8 "caption: message",
 * with log level 5 for error boxes and 3 for the others. NULL restores the
 * default, which writes to stderr. May be called from any thread. */
typedef void (*ruvoMessageBoxLogSink)(int level, const char *text);
RUVOWX_API void ruvoMessageBoxSetLogSink(ruvoMessageBoxLogSink sink);

/* While closing, callers from other threads stop waiting and get wxCANCEL
 * (file dialogs: no path), and new ones get it at once; the GUI thread still
 * shows its boxes. Set
 * when wxWidgets cleans up and cleared when it starts; the engine sets it
 * before it stops its GUI thread. */
RUVOWX_API void ruvoMessageBoxSetClosing(bool closing);

#endif
