// Logs a user in or out. Only an enabled account with its exact password
// logs in; every refusal looks the same and leaves nobody logged in, and
// the dialog stays open for another try. After five failed tries for a name
// the dialog says how long that name must wait. A built-in account that
// still has its initial password is not logged in until the user has typed
// a new password twice in the fields the dialog then shows.
#pragma once

#include "dialogs/DlgBase.h"

class ruvoTextCtrl;
class wxFlexGridSizer;
class wxStaticText;

class DlgLoginUser : public DlgBase {
  public:
    static constexpr int ID_LOGOUT = 5103;

    // The caller passes the title "User Login" and shows it modally; it
    // ends with 5100 (logged in), 5101 (Cancel, nobody newly logged in) or
    // ID_LOGOUT (nobody is logged in).
    DlgLoginUser(wxWindow *parent, const wxString &title);
    ~DlgLoginUser() override = default;

    ruvoTextCtrl *getNameInput() const { return name; }
    ruvoTextCtrl *getPasswordInput() const { return password; }
    ruvoTextCtrl *getNewPasswordInput() const { return newPassword; }
    ruvoTextCtrl *getRepeatPasswordInput() const { return repeatPassword; }
    // The line that asks for a new password; empty otherwise.
    wxString getNotice() const;
    // The dialog waits for the new password of the account it was given.
    bool isAskingForNewPassword() const { return askingForNewPassword; }

  private:
    void onButton(wxCommandEvent &event);
    void onEnter(wxCommandEvent &event);
    void login();
    void askForNewPassword();
    void setNewPassword();
    void showError(const wxString &text);

    wxWindow *parent;
    ruvoTextCtrl *name = nullptr;
    ruvoTextCtrl *password = nullptr;
    ruvoTextCtrl *newPassword = nullptr;
    ruvoTextCtrl *repeatPassword = nullptr;
    wxStaticText *notice = nullptr;
    wxFlexGridSizer *grid = nullptr;
    bool askingForNewPassword = false;
};
