/*
 * Builds a form for setting one account's password and checks the input when OK is pressed. The
 * constructor lays out the password rows and binds one handler for the buttons; that handler
 * passes the typed text to the account only when both new entries are filled and equal. A failed
 * check leaves the dialog open for another try. Success sets the changed flag before the dialog
 * ends, so the caller can still ask isChanged() afterwards.
 */
#include "settings/admin/ChangePwdDlg.h"

#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "ruvo_controls.h"
#include "ruvo_msgbox.h"
#include "dialogs/DlgBase.h"
#include "model/accounts/user_accounts.h"

ChangePwdDlg::ChangePwdDlg(wxWindow *parent, const wxString &title, UserData *account, bool keyboard)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      account(account) {
    if (parent) SetFont(parent->GetFont());
    const uint8_t options = keyboard ? 1 : 0;
    auto *grid = new wxFlexGridSizer(2, 4, 4);
    grid->AddGrowableCol(1);
    auto row = [&](const wxString &label, ruvoTextCtrl *input) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
        grid->Add(input, 1, wxEXPAND | wxRIGHT, 4);
    };
    oldPassword = new ruvoTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(180, -1), wxTE_PASSWORD,
                                   options);
    oldPassword->Disable();
    row(_("Old password"), oldPassword);
    // The grid has two columns, so a full separator row takes two lines, one per cell. With a
    // single one the next label would land in the input column.
    grid->Add(new wxStaticLine(this), 0, wxEXPAND);
    grid->Add(new wxStaticLine(this), 0, wxEXPAND);
    newPassword = new ruvoTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD,
                                   options);
    repeatPassword = new ruvoTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD,
                                      options);
    row(_("New password"), newPassword);
    row(_("Repeat password"), repeatPassword);
    grid->Add(new wxStaticLine(this), 0, wxEXPAND);
    grid->Add(new wxStaticLine(this), 0, wxEXPAND);
    // The old password label is disabled with its input.
    grid->GetItem(size_t(0))->GetWindow()->Disable();

    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxALL | wxEXPAND, 8);
    addButtonSizer(this, top, wxOK | wxCANCEL);
    SetSizerAndFit(top);
    CentreOnParent();
    Bind(wxEVT_BUTTON, &ChangePwdDlg::onButton, this);
}

void ChangePwdDlg::onButton(wxCommandEvent &event) {
    if (event.GetId() != wxID_OK) {
        // Skip hands Cancel on to wxDialog's own handling, which closes the dialog; without it
        // this handler would swallow the event.
        event.Skip();
        return;
    }
    const wxString first = newPassword->GetValue(), second = repeatPassword->GetValue();
    if (first.empty() || second.empty()) {
        ruvoMessageBox(nullptr, true, _("Please enter your new password twice!"), _("Error"), wxOK | wxICON_ERROR, this);
        return;
    }
    if (first != second) {
        ruvoMessageBox(nullptr, true, _("The new passwords do not match!"), _("Error"), wxOK | wxICON_ERROR, this);
        newPassword->Clear();
        repeatPassword->Clear();
        return;
    }
    // A missing account ends in the same message as a refused store; changed stays false and both
    // entries keep their text.
    if (!account || !account->setPassword(first)) {
        ruvoMessageBox(nullptr, true, _("The password could not be stored!"), _("Error"), wxOK | wxICON_ERROR, this);
        return;
    }
    changed = true;
    EndModal(wxID_OK);
}
