// The base of the import parameter dialogs: it hides the window that opened
// it (when one is given) while it is shown, and
// every way out of it (OK, the close box, Escape) counts as OK, so that the
// values shown are always the values taken. An export, which would overwrite
// a file, offers a Cancel button as well.
#pragma once

#include "dialogs/DlgBase.h"

class DlgImportBase : public DlgBase {
  public:
    // The main window is the parent; owner (may be null) is hidden meanwhile.
    DlgImportBase(wxWindow *owner, const wxString &title, engineInitData *engine);

    int ShowModal() override;
    // Lets a Cancel button end the dialog with wxID_CANCEL, storing nothing;
    // the close box and Escape still count as OK.
    void offerCancel();
    bool cancelOffered() const { return cancellable; }

  protected:
    // Handles the press of a control: the dialog's own reaction to id.
    virtual void OnButton(int id) = 0;
    // Routes button presses, Enter and the close box to OnButton.
    void bindButtons();
    void onFocusLost(wxFocusEvent &event, int id);

  private:
    // Room beside the title text: the window icon, the close box and margins.
    static constexpr int TITLE_DECORATION_WIDTH = 110;
    void cancel();
    // Widens the dialog until its title fits.
    void fitTitle();

    wxWindow *owner;
    bool cancellable = false;
};

// Top of a dialog placed 240 pixels above where it was centred, but not
// above y = 50.
int importDialogTop(int centredTop);
