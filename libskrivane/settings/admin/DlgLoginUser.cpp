/*
 * Runs the login form in two stages that share the same OK button and Enter key. In the first
 * stage the name and password go to loginUser, whose result closes the dialog, shows an error or
 * starts the second stage. The second stage reveals two more fields and a notice, and sends all
 * four inputs to completeFirstLogin. The flag askingForNewPassword tells the handlers which stage
 * is active; it is set once and not reset, so the second stage lasts until the dialog ends.
 */
#include "settings/admin/DlgLoginUser.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "ruvo_error.h"
#include "ruvo_msgbox.h"
#include "model/accounts/user_accounts.h"
#include "model/accounts/user_rules.h"

namespace {
// The two labels get fixed ids because no member keeps a pointer to them; FindWindow looks them up
// when their rows are hidden or shown.
constexpr int kNewPasswordLabel = 5110;
constexpr int kRepeatPasswordLabel = 5111;
}  // namespace

DlgLoginUser::DlgLoginUser(wxWindow *parentWindow, const wxString &title)
    : DlgBase(parentWindow, wxID_ANY, title, nullptr, wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      parent(parentWindow) {
    grid = new wxFlexGridSizer(2, 4, 4);
    grid->AddGrowableCol(1);
    // Fills the left cell of a row. Each call must be followed by one control for the right cell,
    // or the later rows shift by a column.
    auto label = [&](const char *text, int id = wxID_ANY) {
        grid->Add(new wxStaticText(this, id, translate(text) + ":"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    };
    label("Current user");
    grid->Add(new wxStaticText(this, wxID_ANY, currentUser ? currentUser->loginName : wxString("---")), 0,
              wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    label("User name");
    name = new ruvoTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(180, -1));
    grid->Add(name, 1, wxEXPAND | wxRIGHT, 4);
    label("Password");
    password = new ruvoTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_PASSWORD | wxTE_PROCESS_ENTER);
    grid->Add(password, 1, wxEXPAND | wxRIGHT, 4);
    // Shown only while an initial password is being replaced.
    label("New password", kNewPasswordLabel);
    newPassword = new ruvoTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxTE_PASSWORD | wxTE_PROCESS_ENTER);
    grid->Add(newPassword, 1, wxEXPAND | wxRIGHT, 4);
    label("Repeat password", kRepeatPasswordLabel);
    repeatPassword = new ruvoTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                      wxTE_PASSWORD | wxTE_PROCESS_ENTER);
    grid->Add(repeatPassword, 1, wxEXPAND | wxRIGHT, 4);
    // Hidden through the sizer, so the rows take no space when the dialog is fitted below. All
    // four windows must already be in the grid here; askForNewPassword shows the same four again.
    for (wxWindow *w : {FindWindow(kNewPasswordLabel), static_cast<wxWindow *>(newPassword),
                        FindWindow(kRepeatPasswordLabel), static_cast<wxWindow *>(repeatPassword)})
        grid->Show(w, false);

    notice = new wxStaticText(this, wxID_ANY, wxEmptyString);
    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_CANCEL, translate("Cancel")), 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_OK, translate("OK")), 0, wxALL, 4);
    buttons->Add(new wxButton(this, ID_LOGOUT, translate("Logout current user")), 0, wxALL, 4);

    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxALL | wxEXPAND, 8);
    top->Add(notice, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);
    top->Show(notice, false);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
    SetSizerAndFit(top);
    Centre();
    Bind(wxEVT_BUTTON, &DlgLoginUser::onButton, this);
    // The fields send this event because they were created with wxTE_PROCESS_ENTER. The name field
    // has neither the style nor the binding.
    for (ruvoTextCtrl *input : {password, newPassword, repeatPassword})
        input->Bind(wxEVT_TEXT_ENTER, &DlgLoginUser::onEnter, this);
}

wxString DlgLoginUser::getNotice() const { return askingForNewPassword ? notice->GetLabel() : wxString(); }

void DlgLoginUser::onEnter(wxCommandEvent &) {
    // The same choice as for the OK button: Enter must not start a normal login again once the new
    // password is being asked for.
    if (askingForNewPassword)
        setNewPassword();
    else
        login();
}

void DlgLoginUser::onButton(wxCommandEvent &event) {
    switch (event.GetId()) {
        case wxID_OK:
            if (askingForNewPassword)
                setNewPassword();
            else
                login();
            break;
        case wxID_CANCEL: EndModal(wxID_CANCEL); break;
        case ID_LOGOUT:
            // The logout comes first and the dialog then ends with its own result, so the caller
            // can tell it from Cancel.
            logoutUser();
            EndModal(ID_LOGOUT);
            break;
        default: event.Skip(); break;
    }
}

void DlgLoginUser::showError(const wxString &text) {
    ruvoMessageBox(nullptr, true, text, translate("Error"), wxOK | wxICON_ERROR, nullptr);
}

// After a refused or delayed try the dialog stays open with the typed text unchanged. The variable
// wait is used only for the delayed case, as the number of seconds in the message.
void DlgLoginUser::login() {
    int wait = 0;
    switch (loginUser(name->GetValue(), password->GetValue(), &wait)) {
        case LOGIN_OK: EndModal(wxID_OK); return;
        case LOGIN_NEW_PASSWORD_REQUIRED: askForNewPassword(); return;
        case LOGIN_DELAYED:
            showError(wxString::Format(translate("Too many failed logins: please wait %d s before the next try."),
                                       wait));
            return;
        case LOGIN_REFUSED: showError(translate("Username and/or password are not correct!")); return;
    }
}

void DlgLoginUser::askForNewPassword() {
    askingForNewPassword = true;
    // The name and the initial password stay as typed: the new password is
    // set for exactly that account.
    name->Disable();
    // Disabled fields still return their text, and setNewPassword reads both again from here.
    password->Disable();
    notice->SetLabel(translate("This account still has its initial password. Please choose a new password."));
    for (wxWindow *w : {FindWindow(kNewPasswordLabel), static_cast<wxWindow *>(newPassword),
                        FindWindow(kRepeatPasswordLabel), static_cast<wxWindow *>(repeatPassword)})
        grid->Show(w, true);
    GetSizer()->Show(notice, true);
    // The constructor fitted the dialog without these rows and the notice, so it has to be fitted
    // again or they would be cut off.
    GetSizer()->Fit(this);
    Layout();
    newPassword->SetFocus();
}

// Ends the dialog only on success or when the account is refused; after the other results the user
// can correct the two new entries.
void DlgLoginUser::setNewPassword() {
    int fileResult = RUVO_OK;
    switch (completeFirstLogin(name->GetValue(), password->GetValue(), newPassword->GetValue(),
                               repeatPassword->GetValue(), &fileResult)) {
        case FIRST_LOGIN_OK:
            // The login stands even when the file could not be written: the user gets a warning
            // and the dialog still ends with OK.
            if (fileResult != RUVO_OK)
                showError(translate("Data error: could not store data, the changed values may not survive the next "
                                    "reboot!"));
            EndModal(wxID_OK);
            return;
        case FIRST_LOGIN_EMPTY: showError(translate("Please enter your new password twice!")); return;
        case FIRST_LOGIN_MISMATCH:
            showError(translate("The new passwords do not match!"));
            // A mismatch or an unchanged password clears both entries, while the empty case above
            // keeps what was already typed.
            newPassword->Clear();
            repeatPassword->Clear();
            return;
        case FIRST_LOGIN_UNCHANGED:
            showError(translate("The new password must differ from the initial one!"));
            newPassword->Clear();
            repeatPassword->Clear();
            return;
        case FIRST_LOGIN_NOT_STORED: showError(translate("The password could not be stored!")); return;
        case FIRST_LOGIN_REFUSED:
            // The account changed meanwhile (deleted, disabled or given a
            // password elsewhere): start again.
            showError(translate("Username and/or password are not correct!"));
            // Another try here would be pointless, as the name and initial password fields are
            // disabled and would send the same values again.
            EndModal(wxID_CANCEL);
            return;
    }
}
