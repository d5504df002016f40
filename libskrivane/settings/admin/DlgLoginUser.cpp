#include "settings/admin/DlgLoginUser.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "model/resource_bundle.h"
#include "ruvo_controls.h"
#include "ruvo_msgbox.h"
#include "settings/user_accounts.h"
#include "settings/user_rules.h"

DlgLoginUser::DlgLoginUser(wxWindow *parentWindow, const wxString &title)
    : DlgBase(parentWindow, wxID_ANY, title, nullptr, wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      parent(parentWindow) {
    auto *grid = new wxFlexGridSizer(2, 4, 4);
    grid->AddGrowableCol(1);
    auto label = [&](const char *text) {
        grid->Add(new wxStaticText(this, wxID_ANY, translate(text) + ":"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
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

    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_CANCEL, translate("Cancel")), 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_OK, translate("OK")), 0, wxALL, 4);
    buttons->Add(new wxButton(this, ID_LOGOUT, translate("Logout current user")), 0, wxALL, 4);

    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxALL | wxEXPAND, 8);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
    SetSizerAndFit(top);
    Centre();
    Bind(wxEVT_BUTTON, &DlgLoginUser::onButton, this);
    password->Bind(wxEVT_TEXT_ENTER, &DlgLoginUser::onEnter, this);
}

void DlgLoginUser::onEnter(wxCommandEvent &) { login(); }

void DlgLoginUser::onButton(wxCommandEvent &event) {
    switch (event.GetId()) {
        case wxID_OK: login(); break;
        case wxID_CANCEL: EndModal(wxID_CANCEL); break;
        case ID_LOGOUT:
            logoutUser();
            EndModal(ID_LOGOUT);
            break;
        default: event.Skip(); break;
    }
}

void DlgLoginUser::login() {
    if (loginUser(name->GetValue(), password->GetValue()) == LOGIN_OK) {
        EndModal(wxID_OK);
        return;
    }
    ruvoMessageBox(nullptr, true, translate("Username and/or password are not correct!"), translate("Error"),
                   wxOK | wxICON_ERROR, nullptr);
}
