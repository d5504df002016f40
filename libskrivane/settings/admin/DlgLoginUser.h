// Logs a user in or out. Only an enabled account with its exact password
// logs in; every refusal looks the same and leaves nobody logged in, and
// the dialog stays open for another try.
#pragma once

#include "dialogs/DlgBase.h"

class ruvoTextCtrl;

class DlgLoginUser : public DlgBase {
  public:
    static constexpr int ID_LOGOUT = 5103;

    // The caller passes the title "User Login" and shows it modally; it
    // ends with 5100 (logged in), 5101 (Cancel, nothing changed) or
    // ID_LOGOUT (nobody is logged in).
    DlgLoginUser(wxWindow *parent, const wxString &title);
    ~DlgLoginUser() override = default;

    ruvoTextCtrl *getNameInput() const { return name; }
    ruvoTextCtrl *getPasswordInput() const { return password; }

  private:
    void onButton(wxCommandEvent &event);
    void onEnter(wxCommandEvent &event);
    void login();

    wxWindow *parent;
    ruvoTextCtrl *name = nullptr;
    ruvoTextCtrl *password = nullptr;
};
