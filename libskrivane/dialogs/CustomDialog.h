// The information window: a small window without a modal loop that shows a
// text with an information icon on top of the application. The main canvas
// owns the one that is open: it creates it for its show-information command
// and deletes it for the closing command, which the marking engine queues at
// the end of every run.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class CustomDialog : public wxDialog {
  public:
    // No parent, a caption and no close box, kept on top; 350 x 120 pixels,
    // centred on the screen. The text is shown as given (callers translate).
    CustomDialog(const wxString &title, const wxString &text);
};
