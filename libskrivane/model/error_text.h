// Result codes as translated message texts, and the modal error box.
#pragma once

#include <wx/string.h>

class wxWindow;
struct ruvoDlib;

// The device plug-in a code came from: its loaded library and the name the
// engine knows it by (used when the plug-in does not name itself).
struct errorSource {
    ruvoDlib *library = nullptr;
    wxString libraryName;
};

// Message of code: translated table text ("An unknown error occured (%d)" for
// codes without one); codes 5, 18-21, 25, 27, 4107, 4109 put a non-empty
// context and ":\n" in front. Code 17 asks the plug-in (source, instance) for
// its text. pluginName (may be null) receives the plug-in's name or empty.
wxString getErrorText(int code, const errorSource *source, void *instance, const wxString &context,
                      wxString *pluginName);

// Shows the modal error box for code (silent for 1 and 768 and while message
// boxes are off); the plug-in's name goes in front of its message.
void showErrorBox(int code, const errorSource *source, void *instance, wxWindow *parent, const wxString &context);
