// Numbers typed by users, read the same way in the engine and the editor.
#pragma once

#include <wx/string.h>

// Text to number with "," or "." as the decimal separator, whatever the
// locale; true only when out holds the converted value.
bool parseDouble(wxString text, double *out);
