// The information window: a small window without a modal loop that shows a
// text with an information icon on top of the application. The canvas opens
// it for its show-information command and deletes it again; the end of
// every marking run closes it (closeInformationWindow).
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class CustomDialog : public wxDialog {
  public:
    // No parent, a caption and no close box, kept on top; 350 x 120 pixels,
    // centred on the screen.
    CustomDialog(const wxString &title, const wxString &text);
};

// The one information window: shown with the translated title
// "Information" and text when none is open (a second request leaves the
// first text in place); GUI thread only. false when one was open already.
bool showInformationWindow(const wxString &text);
// Deletes the open information window, if any; GUI thread only.
void closeInformationWindow();
// The open window, or null.
CustomDialog *getInformationWindow();
