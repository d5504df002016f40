// Where the engine finds its data and keeps its per-user files.
#pragma once

#include <wx/string.h>

// Folder that holds libskrivane.so (found with dladdr, never the working
// directory); "translations", "skrv.oem" and the plug-in folders sit there.
wxString engineLibraryDir();
// The user configuration directory (wxStandardPaths::GetUserConfigDir()):
// machine settings, user file, debug log.
wxString userConfigDir();
// dir + separator + name.
wxString joinPath(const wxString &dir, const wxString &name);
