// Sets a new password for one account: asked twice, stored only as a salted
// hash. Nothing reaches the disk here; the user file is written when the
// machine settings are confirmed.
#pragma once

#include <wx/dialog.h>

class UserData;
class ruvoTextCtrl;

class ChangePwdDlg : public wxDialog {
  public:
    // keyboard: the inputs offer the on-screen keyboard.
    ChangePwdDlg(wxWindow *parent, const wxString &title, UserData *account, bool keyboard);
    ~ChangePwdDlg() override = default;

    // OK succeeded: the account has the new password.
    bool isChanged() const { return changed; }
    ruvoTextCtrl *getNewInput() const { return newPassword; }
    ruvoTextCtrl *getRepeatInput() const { return repeatPassword; }

  private:
    void onButton(wxCommandEvent &event);

    UserData *account;
    bool changed = false;
    ruvoTextCtrl *oldPassword = nullptr;
    ruvoTextCtrl *newPassword = nullptr;
    ruvoTextCtrl *repeatPassword = nullptr;
};
