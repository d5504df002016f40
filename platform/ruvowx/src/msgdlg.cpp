#include <wx/app.h>
#include <wx/dcscreen.h>
#include <wx/settings.h>
#include <wx/tokenzr.h>

#include "ruvo_msgdlg.h"

namespace {

// Widest line of a box, in pixels: the box stays well inside a screen of
// 1024 pixels, whatever the length of its text.
const int BOX_TEXT_WIDTH = 560;

// The generic dialog shows each line of its text as it is: a long paragraph
// would make the box wider than the screen and cut it off. Paragraphs are
// broken between words so that no line is wider than BOX_TEXT_WIDTH in the
// dialog's font; a single word wider than that keeps its own line.
wxString wrapForBox(const wxString &message) {
    if (!wxTheApp) return message;
    wxScreenDC dc;
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    if (dc.GetTextExtent(message).x <= BOX_TEXT_WIDTH) return message;
    wxString out;
    wxStringTokenizer paragraphs(message, "\n", wxTOKEN_RET_EMPTY_ALL);
    bool firstParagraph = true;
    while (paragraphs.HasMoreTokens()) {
        const wxString paragraph = paragraphs.GetNextToken();
        if (!firstParagraph) out += "\n";
        firstParagraph = false;
        wxString line;
        wxStringTokenizer words(paragraph, " ", wxTOKEN_RET_EMPTY_ALL);
        while (words.HasMoreTokens()) {
            const wxString word = words.GetNextToken();
            const wxString longer = line.empty() ? word : line + " " + word;
            if (!line.empty() && dc.GetTextExtent(longer).x > BOX_TEXT_WIDTH) {
                out += line + "\n";
                line = word;
            } else {
                line = longer;
            }
        }
        out += line;
    }
    return out;
}

}  // namespace

ruvoMessageDialog::ruvoMessageDialog(wxWindow *parent, const wxString &message, const wxString &caption, long style,
                                     const wxPoint &pos)
    : wxGenericMessageDialog(parent, wrapForBox(message), caption, dialogStyle(style, nullptr), pos), m_okAsYes(false) {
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
