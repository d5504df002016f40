// The standard button row of every dialog, engine's and editor's alike.
#pragma once

class wxDialog;
class wxSizer;

// The dialog's standard button row for flags (wxOK, wxCANCEL ...) with
// translated labels, added to sizer; nothing is added when flags make no
// buttons.
void addButtonSizer(wxDialog *dialog, wxSizer *sizer, long flags);
