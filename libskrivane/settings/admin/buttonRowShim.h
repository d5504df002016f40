// SHIM until the dialog base lands; removed at merge.
#pragma once
#include <wx/dialog.h>
#include <wx/sizer.h>
inline void addButtonSizer(wxDialog *dialog, wxSizer *sizer, long flags) {
    if (wxSizer *row = dialog->CreateStdDialogButtonSizer(flags)) sizer->Add(row, 0, wxEXPAND | wxFIXED_MINSIZE);
}
