// The information window (see CustomDialog.h).
#include "dialogs/CustomDialog.h"

#include <wx/artprov.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// Puts the text and the information icon side by side in one row; the controls are children of the
// window and are destroyed with it.
CustomDialog::CustomDialog(const wxString &title, const wxString &text)
    : wxDialog(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(350, 120), wxCAPTION | wxSTAY_ON_TOP) {
    auto *row = new wxBoxSizer(wxHORIZONTAL);
    auto *message = new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                                   wxTE_MULTILINE | wxTE_READONLY | wxTE_NO_VSCROLL);
    // The only item with a stretch factor, so it takes all the width that the icon and the two
    // 10-pixel gaps leave.
    row->Add(message, 7, wxEXPAND);
    row->Add(new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(10, -1)));
    row->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_OTHER)), 0,
             wxALIGN_CENTER_VERTICAL);
    row->Add(new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(10, -1)));
    SetSizer(row);
    Centre(wxBOTH);
    Layout();
}
