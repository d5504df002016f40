// The about box the Help menu shows.
#pragma once

#include <wx/aboutdlg.h>
#include <wx/icon.h>
#include <wx/string.h>

// What the about dialog shows: the branding texts and a picture, the
// branding's about icon when it loads, else appIcon (the toolkit would show
// its "missing image" sign in a box without one).
wxAboutDialogInfo aboutBoxInfo(const wxString &name, const wxString &version, const wxIcon &appIcon);
// The toolkit's about dialog with aboutBoxInfo.
void showAboutBox(const wxString &name, const wxString &version, const wxIcon &appIcon);
