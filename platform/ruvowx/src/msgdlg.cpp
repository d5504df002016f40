#include "ruvo_msgdlg.h"

ruvoMessageDialog::ruvoMessageDialog(wxWindow *parent, const wxString &message, const wxString &caption, long style,
                                     const wxPoint &pos)
    : wxGenericMessageDialog(parent, message, caption, dialogStyle(style, nullptr), pos), m_okAsYes(false) {
    dialogStyle(style, &m_okAsYes);
    if (m_okAsYes) SetYesNoLabels(wxID_OK, wxID_NO);
    if (style & wxSTAY_ON_TOP) SetWindowStyleFlag(GetWindowStyleFlag() | wxSTAY_ON_TOP);
}

long ruvoMessageDialog::dialogStyle(long style, bool *okAsYes) {
    const long known =
        wxOK | wxYES | wxNO | wxCANCEL | wxHELP | wxNO_DEFAULT | wxCANCEL_DEFAULT | wxICON_MASK | wxCENTRE;
    long s = style & known;
    bool yesIsOk = false;
    // wxWidgets has Yes and No only as a pair, and never beside OK. "OK +
    // No" becomes the pair with the Yes button labelled OK.
    if (s & (wxYES | wxNO)) {
        yesIsOk = !(s & wxYES) && (s & wxOK);
        s = (s | wxYES_NO) & ~wxOK;
    } else {
        s |= wxOK;
    }
    if (!(s & wxCANCEL)) s &= ~wxCANCEL_DEFAULT;
    if (s & wxCANCEL_DEFAULT) s &= ~wxNO_DEFAULT;
    if ((s & wxID_OK) == wxID_OK) s &= ~wxHELP;  // a bit pattern wxWidgets takes for a misused id
    if (okAsYes) *okAsYes = yesIsOk;
    return s;
}

int ruvoMessageDialog::answerFor(int id) const {
    switch (id) {
        case wxID_OK:
            return wxOK;
        case wxID_YES:
            return m_okAsYes ? wxOK : wxYES;
        case wxID_NO:
            return wxNO;
        case wxID_HELP:
            return wxHELP;
        default:
            return wxCANCEL;
    }
}

bool ruvoMessageDialog::endWith(int id) {
    // A box ends once: repeated input reports while the end is still queued
    // must not count as further answers.
    if (m_ending.exchange(true)) return false;
    // Queued, so that it runs in the GUI thread; wxWidgets drops the call
    // when the dialog is destroyed first.
    CallAfter([this, id] {
        if (IsModal()) EndModal(id);
    });
    return true;
}

bool ruvoMessageDialog::confirmDialogue() { return endWith((GetMessageDialogStyle() & wxYES) ? wxID_YES : wxID_OK); }

bool ruvoMessageDialog::cancelDialogue() { return endWith(wxID_CANCEL); }
