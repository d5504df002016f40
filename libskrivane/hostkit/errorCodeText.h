// The translated message of a shared result code, for the engine's error
// box and the editor's alike.
#pragma once

#include <wx/string.h>

// The table text of code ("An unknown error occured (%d)" for codes without
// one); codes 5, 18-21, 25, 27, 4107, 4109 put a non-empty context and
// ":\n" in front.
wxString errorCodeText(int code, const wxString &context);
