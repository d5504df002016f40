/*
 * Manages the user accounts with a name list, a column of privilege boxes and a data form, all
 * showing the one account in selected. Choosing a name fills the boxes and the form from the
 * account; editing them only sets changed, which enables Apply, and apply() checks the input
 * before copying it back. Adding, deleting and setting a password start directly from their
 * buttons. After a selection, an edit or one of these commands, updateEnable works out again which
 * controls can be used. Writing the user file is a separate step, storeUserFile.
 */
#include "settings/admin/hmiUserMgmntPanel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gbsizer.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "model/files/userFile.h"
#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "ruvo_textentry.h"
#include "settings/admin/ChangePwdDlg.h"
#include "settings/admin/adminServices.h"
#include "model/accounts/user_accounts.h"
#include "model/accounts/user_rules.h"

namespace {

// The granted bit of field n of the rights word.
uint32_t grantedBit(int field) { return 2u << (2 * field); }

// Slot 0 is offered in any case. For the others the two-bit field must be exactly 2: with slot 3
// the shift is 6, so 0x80 offers it, while 0xC0 gives 3 and does not.
bool slotOffered(int slot) {
    if (slot == 0) return true;
    return ((userPrivilegeInfo.availablePrivileges >> (2 * slot)) & 3u) == 2u;
}

}  // namespace

hmiUserMgmntPanel::hmiUserMgmntPanel(wxWindow *parent, bool keyboardFlag)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL), keyboard(keyboardFlag) {
    const uint8_t options = keyboard ? 1 : 0;
    auto *grid = new wxGridBagSizer(4, 4);
    userHeading = new wxStaticText(this, wxID_ANY, translate("User"));
    privilegeHeading = new wxStaticText(this, wxID_ANY, translate("Privilege"));
    grid->Add(userHeading, wxGBPosition(0, 0), wxGBSpan(1, 2));
    grid->Add(privilegeHeading, wxGBPosition(0, 2), wxGBSpan(1, 2));

    list = new wxListBox(this, ID_LIST, wxDefaultPosition, wxSize(-1, 150), 0, nullptr, wxLB_SINGLE);
    // getUser(true) starts the walk through the accounts and getUser(false) continues it until
    // null. The list keeps only the names, so selectAccount has to find the account by its text.
    if (userList)
        for (UserData *user = userList->getUser(true); user; user = userList->getUser(false))
            list->Append(user->loginName);
    auto *checkColumn = new wxBoxSizer(wxVERTICAL);
    checks[0] = new wxCheckBox(this, ID_CHECK_BASE, translate("Supervision"));
    checkColumn->Add(checks[0], 0, wxBOTTOM, 2);
    // The labels begin with slot 1, hence slot - 1. A slot that is not offered keeps a null entry
    // in checks, which is why the loops over checks test the pointer.
    for (int slot = 1; slot < kSlots; ++slot) {
        if (!slotOffered(slot)) continue;
        checks[slot] = new wxCheckBox(this, ID_CHECK_BASE + slot, userPrivilegeInfo.privilegeLabels[slot - 1]);
        checkColumn->Add(checks[slot], 0, wxBOTTOM, 2);
    }
    grid->Add(list, wxGBPosition(1, 0), wxGBSpan(1, 2), wxEXPAND);
    grid->Add(checkColumn, wxGBPosition(1, 2), wxGBSpan(1, 2), wxEXPAND);

    dataBox = new wxStaticBox(this, wxID_ANY, translate("User Data"));
    auto *boxSizer = new wxStaticBoxSizer(dataBox, wxVERTICAL);
    auto *inner = new wxFlexGridSizer(2, 4, 4);
    inner->AddGrowableCol(1);
    const char *labels[4] = {"Login name", "Full name", "State", "Comment"};
    for (int i = 0; i < 4; ++i) dataLabels[i] = new wxStaticText(dataBox, wxID_ANY, translate(labels[i]) + ":");
    loginName = new ruvoTextCtrl(dataBox, ID_LOGIN, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, options);
    fullName = new ruvoTextCtrl(dataBox, ID_FULL_NAME, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, options);
    // The entry index is the stored state: 0 enabled, 1 disabled. Changing the order would swap
    // the meaning in selectAccount and apply.
    state = new wxChoice(dataBox, ID_STATE);
    state->Append(translate("Enabled"));
    state->Append(translate("Disabled"));
    comment = new ruvoTextCtrl(dataBox, ID_COMMENT, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, options);
    wxWindow *inputs[4] = {loginName, fullName, state, comment};
    for (int i = 0; i < 4; ++i) {
        inner->Add(dataLabels[i], 0, wxALIGN_CENTER_VERTICAL);
        inner->Add(inputs[i], 1, wxEXPAND);
    }
    inner->AddSpacer(0);
    applyButton = new wxButton(dataBox, ID_APPLY, translate("Apply"));
    inner->Add(applyButton, 0, wxALIGN_RIGHT);
    boxSizer->Add(inner, 1, wxALL | wxEXPAND, 4);
    grid->Add(boxSizer, wxGBPosition(2, 0), wxGBSpan(1, 4), wxEXPAND);

    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    addButton = new wxButton(this, ID_ADD, translate("Add new user"));
    deleteButton = new wxButton(this, ID_DELETE, translate("Delete user"));
    passwordButton = new wxButton(this, ID_PASSWORD, translate("Set password"));
    buttons->Add(addButton, 0, wxRIGHT, 4);
    buttons->Add(deleteButton, 0, wxRIGHT, 4);
    buttons->Add(passwordButton, 0);
    grid->Add(buttons, wxGBPosition(3, 0), wxGBSpan(1, 4));
    SetSizer(grid);

    Bind(wxEVT_LISTBOX, &hmiUserMgmntPanel::onSelect, this, ID_LIST);
    // Command events travel up from the controls, including those inside the static box, so one
    // binding per event type covers them all.
    Bind(wxEVT_BUTTON, &hmiUserMgmntPanel::onButton, this);
    Bind(wxEVT_CHECKBOX, &hmiUserMgmntPanel::onEdited, this);
    Bind(wxEVT_TEXT, &hmiUserMgmntPanel::onEdited, this);
    Bind(wxEVT_CHOICE, &hmiUserMgmntPanel::onEdited, this);
    updateEnable();
}

// The headings are switched along with the panel; the result is that of the base class.
bool hmiUserMgmntPanel::Enable(bool enable) {
    userHeading->Enable(enable);
    privilegeHeading->Enable(enable);
    return wxPanel::Enable(enable);
}

void hmiUserMgmntPanel::updateEnable() {
    // Everything except Add needs a chosen list entry and user management switched on.
    const bool active = list->GetSelection() != wxNOT_FOUND && userPrivilegeInfo.userManagementEnabled;
    for (wxCheckBox *box : checks)
        if (box) box->Enable(active);
    // Must come after the loop that enables the boxes. A ticked Supervision greys the other boxes
    // but leaves their ticks, so they are usable again as they were once it is unticked.
    if (checks[0]->GetValue())
        for (int slot = 1; slot < kSlots; ++slot)
            if (checks[slot]) checks[slot]->Disable();
    dataBox->Enable(active);
    for (wxStaticText *label : dataLabels) label->Enable(active);
    loginName->Enable(active);
    fullName->Enable(active);
    state->Enable(active);
    comment->Enable(active);
    passwordButton->Enable(active);
    deleteButton->Enable(active);
    // Apply also needs an edit that has not been applied yet.
    applyButton->Enable(active && changed);
    addButton->Enable();
}

void hmiUserMgmntPanel::onSelect(wxCommandEvent &) {
    selectAccount();
    updateEnable();
}

// The guard keeps changes made by the program, while an account is being filled in, from counting
// as edits by the user.
void hmiUserMgmntPanel::onEdited(wxCommandEvent &) {
    if (filling) return;
    changed = true;
    updateEnable();
}

// Without a list selection, or with user management off, selected stays as it was and the form is
// filled from it again. Edits not yet applied are overwritten, and changed is cleared to match.
void hmiUserMgmntPanel::selectAccount() {
    const int index = list->GetSelection();
    if (index != wxNOT_FOUND && userPrivilegeInfo.userManagementEnabled && userList)
        selected = userList->findUser(list->GetString(static_cast<unsigned>(index)));
    if (!selected) return;
    filling = true;
    for (int slot = 0; slot < kSlots; ++slot)
        if (checks[slot]) checks[slot]->SetValue((static_cast<uint32_t>(selected->rights) & grantedBit(slot)) != 0);
    loginName->ChangeValue(selected->loginName);
    fullName->ChangeValue(selected->fullName);
    comment->ChangeValue(selected->comment);
    // A stored state other than 1 is shown as Enabled, and Apply would then store it as 0.
    state->SetSelection(selected->state == 1 ? 1 : 0);
    filling = false;
    changed = false;
}

void hmiUserMgmntPanel::onButton(wxCommandEvent &event) {
    switch (event.GetId()) {
        case ID_ADD: addUser(); break;
        case ID_DELETE: deleteUser(); break;
        case ID_APPLY: apply(); break;
        case ID_PASSWORD:
            if (selected) setPassword(selected);
            break;
        // Buttons that are not the panel's own are passed on to the parent window.
        default: event.Skip(); return;
    }
    updateEnable();
}

void hmiUserMgmntPanel::error(const wxString &text) {
    ruvoMessageBox(nullptr, true, text, translate("Error"), wxOK | wxICON_ERROR, this);
}

void hmiUserMgmntPanel::addUser() {
    wxString name;
    if (!ruvoTextEntry(translate("Login name for the new user:"), translate("Create new user"), wxEmptyString, this,
                       &name) ||
        name.empty())
        return;
    markProjectChanged();
    // Looks at the names shown, with case respected, as well as at the account rule; either hit
    // refuses the name.
    if (list->FindString(name, true) != wxNOT_FOUND || checkLoginName(name, nullptr) == LOGIN_NAME_DUPLICATE) {
        error(translate("A user with this login name already exists!"));
        return;
    }
    // An entry with no characters has already returned above, so this catches names that the rule
    // itself counts as empty.
    if (checkLoginName(name, nullptr) == LOGIN_NAME_EMPTY) {
        error(translate("Please enter a login name!"));
        return;
    }
    // No password is handed out: the account stays locked until it has one.
    auto *account = new UserData(name, wxEmptyString, wxEmptyString, 0);
    if (userList) userList->appendUser(account);
    // Selecting an entry from code raises no list event, so onSelect does not run, and the account
    // and the form have to be set by hand below.
    list->SetSelection(list->Append(name));
    selected = account;
    filling = true;
    loginName->ChangeValue(name);
    fullName->ChangeValue(wxEmptyString);
    comment->ChangeValue(wxEmptyString);
    state->SetSelection(0);
    for (wxCheckBox *box : checks)
        if (box) box->SetValue(false);
    filling = false;
    changed = false;
    // The account is in the list by now, and the outcome of the dialog is not looked at here, so
    // closing it without a password does not take the account back.
    setPassword(account);
}

void hmiUserMgmntPanel::deleteUser() {
    if (!selected) return;
    if (ruvoMessageBox(nullptr, true, translate("Really delete this user?"), translate("Question"),
                       wxYES_NO | wxICON_QUESTION, this) != wxYES)
        return;
    // Checked before anything is removed, so a refusal leaves both the list and the account as
    // they were.
    if (wouldLockOutManagers(selected, selected->rights, selected->state, true)) {
        error(translate("At least one enabled user must keep the privilege \"Manage users\"!"));
        return;
    }
    const int index = list->GetSelection();
    if (index != wxNOT_FOUND) list->Delete(static_cast<unsigned>(index));
    deleteUserAccount(selected);
    // The pointer must not outlive the deleted account: the other handlers test selected for null
    // before they use it.
    selected = nullptr;
    changed = false;
    markProjectChanged();
}

// Builds the rights word from zero, two bits per slot: ticks in slots 0 and 2 give 2 + 32 = 34. A
// slot without a box therefore comes out as not granted.
int32_t hmiUserMgmntPanel::tickedRights() const {
    uint32_t rights = 0;
    // Disabled boxes count too: Supervision greys the others but keeps them.
    for (int slot = 0; slot < kSlots; ++slot)
        if (checks[slot] && checks[slot]->GetValue()) rights |= grantedBit(slot);
    return static_cast<int32_t>(rights);
}

// All checks come before the first assignment, so a refused change leaves the account untouched,
// while the form keeps the edits and Apply stays enabled.
void hmiUserMgmntPanel::apply() {
    if (!selected) return;
    const wxString name = loginName->GetValue();
    // Passes the edited account along, unlike addUser, where the name belongs to no account yet.
    const loginNameCheck check = checkLoginName(name, selected);
    if (check == LOGIN_NAME_EMPTY) {
        error(translate("Please enter a login name!"));
        return;
    }
    if (check == LOGIN_NAME_DUPLICATE) {
        error(translate("A user with this login name already exists!"));
        return;
    }
    const int32_t rights = tickedRights();
    const int32_t newState = state->GetSelection() == 1 ? 1 : 0;
    // Rights and state are judged together with their new values, because taking away the
    // privilege and disabling the account can both cost the last manager.
    if (wouldLockOutManagers(selected, rights, newState, false)) {
        error(translate("At least one enabled user must keep the privilege \"Manage users\"!"));
        return;
    }
    selected->comment = comment->GetValue();
    selected->fullName = fullName->GetValue();
    selected->loginName = name;
    // The list entry has to follow the new name, since selectAccount looks the account up by the
    // text in the list.
    const int index = list->GetSelection();
    if (index != wxNOT_FOUND) list->SetString(static_cast<unsigned>(index), name);
    selected->state = newState;
    selected->rights = rights;
    changed = false;
    markProjectChanged();
}

// Used for new and for existing accounts. With the virtual keyboard a warning comes first, because
// the keys touched can be seen on the screen.
void hmiUserMgmntPanel::setPassword(UserData *account) {
    if (keyboard)
        ruvoMessageBox(nullptr, true,
                       translate("Please ensure nobody can read the data you enter on the screen while using the "
                                 "virtual keyboard!"),
                       translate("Warning"), wxOK | wxICON_WARNING, this);
    ChangePwdDlg dialog(this, translate("Change Password"), account, keyboard);
    dialog.ShowModal();
}

// None of the handlers above calls this, so the code that hosts the panel has to. A failed write
// is reported to the user and its code is also returned, so the caller can react.
int hmiUserMgmntPanel::storeUserFile(wxWindow *parent) {
    const int rc = writeUserFile();
    if (rc != RUVO_OK)
        ruvoMessageBox(nullptr, true,
                       translate("Data error: could not store data, the changed values may not survive the next "
                                 "reboot!"),
                       translate("Error"), wxOK | wxICON_ERROR, parent);
    return rc;
}
