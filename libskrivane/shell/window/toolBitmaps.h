// Pictures and labels of the toolbar tools: the built-in tools by tool id,
// element plug-in tools by the command id their plug-in reports.
#pragma once

#include <wx/bitmap.h>
#include <wx/string.h>

class wxWindow;

// The tool's picture; an invalid bitmap for an unknown id.
wxBitmap getToolBitmap(int toolId);
// The tool's translated label; "?????" for an unknown plug-in tool id, "???"
// for any other unknown id (and the three tools without a label).
wxString getToolName(wxWindow *window, int toolId);
// "icons/<name>.png" beside the engine, else the toolkit's art bitmap.
wxBitmap loadArtIcon(const wxString &artId, const char *name);
// The built-in picture of an icon name (null when the engine has none).
const char *const *builtInIcon(const char *name);
