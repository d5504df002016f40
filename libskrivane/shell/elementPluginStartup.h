// The element plug-ins of a run: scanned once when the main user interface
// is built, released by the exit after the project's elements are gone.
#pragma once

#include <wx/string.h>

struct engineInitData;
struct projectData;

// Scans the four plug-in folders (below baseDir, or beside the engine
// library when empty) and connects the marking walk to their libraries.
// Without withPlugins, or with "InitNoPlugins", the lists stay empty; when
// a scan finds no library at all the user hears of it (a box when message
// boxes are enabled, the log otherwise). Lists that exist already (a
// further build in the same run) are kept. The number of libraries found.
int createEngineElementPlugins(projectData *project, engineInitData *init, bool withPlugins,
                               const wxString &baseDir = wxString());
// Disconnects the marking walk and unloads every element plug-in. Elements
// bound to a library must be deleted before.
void releaseEngineElementPlugins();
