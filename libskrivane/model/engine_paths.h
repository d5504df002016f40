// Where the engine finds its data and keeps its per-user files.
#pragma once

#include <wx/string.h>

// Folder that holds libskrivane.so (found with dladdr, never the working
// directory); "translations", "skrv.oem" and the plug-in folders sit there.
wxString engineLibraryDir();
// The test engine (libskrivane_engine.so, which only tests and tools link)
// names the running program's folder instead, as an engine linked into the
// program would find: tests keep the plug-in folders they need beside
// themselves. Called while the library loads; libskrivane.so never calls it.
void takeEngineDirFromProgram();
// The user configuration directory (wxStandardPaths::GetUserConfigDir()):
// machine settings, user file, debug log.
wxString userConfigDir();
// dir + separator + name.
wxString joinPath(const wxString &dir, const wxString &name);
