/* The dialog behind ruvoMessageBox, which another thread can end. */
#ifndef RUVO_MSGDLG_H
#define RUVO_MSGDLG_H

#include <wx/msgdlg.h>

#include <atomic>
// The generic dialog needs the message-dialog base declared first.
#include <wx/generic/msgdlgg.h>

#include "ruvowx_export.h"

class RUVOWX_API ruvoMessageDialog : public wxGenericMessageDialog {
  public:
    /* A box with the wx message-box style bits; combinations wxWidgets has no
     * dialog for are mapped (OK + No shows the buttons "OK" and "No"). */
    ruvoMessageDialog(wxWindow *parent, const wxString &message, const wxString &caption, long style,
                      const wxPoint &pos = wxDefaultPosition);

    /* Ends the modal box as if its affirmative button (Yes, else OK) was
     * pressed; may be called from any thread while the dialog exists. False
     * when the box was already told to end (it answers only once). */
    bool confirmDialogue();
    /* Ends the modal box as if it was cancelled; any thread, as above. */
    bool cancelDialogue();
    /* The answer (wxOK, wxYES, wxNO, wxCANCEL, wxHELP) for a ShowModal result. */
    int answerFor(int id) const;

    /* The style wxWidgets is given for the requested style bits; okAsYes
     * (may be null) tells whether the Yes button stands for OK. */
    static long dialogStyle(long style, bool *okAsYes);

  private:
    bool endWith(int id);
    bool m_okAsYes;
    std::atomic<bool> m_ending{false};
};

#endif
