// What the link objects share among themselves.
#pragma once

#include <wx/string.h>

class wxProgressDialog;

// Counts an open request for linkOpenCount.
void countLinkOpen(int channel);
// The machine name the links identify this machine by.
wxString linkMachineName();
// The "Shutdown" progress dialog shown while a link closes, when progress
// dialogs are on and we are in the GUI thread; null otherwise.
wxProgressDialog *showShutdownProgress(const wxString &text);
void endShutdownProgress(wxProgressDialog *dialog, bool pulse);
void setLinkMachineName(const wxString &name);
