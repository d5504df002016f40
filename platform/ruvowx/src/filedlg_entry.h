// The name field of the toolkit's save dialog.
#pragma once

class wxString;
class wxDialog;

// Makes Return in the dialog's name field accept the path typed at once,
// while the field's completion is still busy: the path goes to *typed, which
// must live while the dialog shows (see filedlg_entry.cpp).
void ruvoReturnSavesTypedName(wxDialog *dialog, wxString *typed);
