// The "Users" page of the machine settings: lists the accounts of the one
// user list and edits them in place (names, state, comment, privileges,
// password), adds and deletes accounts. The list reaches the disk only when
// the machine settings are confirmed (storeUserFile / deleteUserFile). Every
// change goes through the account rules: a login name must be given and
// unique, a new account gets a password of its own at once, and the last
// enabled account that may manage users can neither be deleted nor lose
// that right while user management is on.
#pragma once

#include <wx/panel.h>

class UserData;
class ruvoTextCtrl;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxListBox;
class wxStaticBox;
class wxStaticText;

class hmiUserMgmntPanel : public wxPanel {
  public:
    static constexpr int kSlots = 16;
    enum { ID_LIST = 6500, ID_ADD, ID_DELETE, ID_PASSWORD, ID_APPLY, ID_LOGIN, ID_FULL_NAME, ID_STATE, ID_COMMENT,
           ID_CHECK_BASE = 6520 };

    hmiUserMgmntPanel(wxWindow *parent, bool keyboard);
    ~hmiUserMgmntPanel() override = default;

    // Enables or disables the headings, then the page.
    bool Enable(bool enable = true) override;

    // Writes the user file; on failure the error box tells the user (parent
    // its parent). The write's code.
    static int storeUserFile(wxWindow *parent);

    UserData *getSelected() const { return selected; }
    wxCheckBox *getCheck(int slot) const { return checks[slot]; }
    wxListBox *getList() const { return list; }
    ruvoTextCtrl *getLoginInput() const { return loginName; }
    ruvoTextCtrl *getFullNameInput() const { return fullName; }
    ruvoTextCtrl *getCommentInput() const { return comment; }
    wxChoice *getStateChoice() const { return state; }

  private:
    void onSelect(wxCommandEvent &event);
    void onButton(wxCommandEvent &event);
    void onEdited(wxCommandEvent &event);
    void updateEnable();
    void selectAccount();
    void addUser();
    void deleteUser();
    void apply();
    void setPassword(UserData *account);
    int32_t tickedRights() const;
    void error(const wxString &text);

    bool keyboard;
    UserData *selected = nullptr;
    bool changed = false;
    bool filling = false;  // the page is showing an account: its own edits mean nothing
    wxCheckBox *checks[kSlots] = {};
    wxStaticText *userHeading = nullptr, *privilegeHeading = nullptr;
    wxListBox *list = nullptr;
    wxStaticBox *dataBox = nullptr;
    wxStaticText *dataLabels[4] = {};
    ruvoTextCtrl *loginName = nullptr, *fullName = nullptr, *comment = nullptr;
    wxChoice *state = nullptr;
    wxButton *applyButton = nullptr, *addButton = nullptr, *deleteButton = nullptr, *passwordButton = nullptr;
};
