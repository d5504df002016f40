// The element plug-ins of a run: scanned once when the main user interface
// is built, released by the exit after the project's elements are gone.
#pragma once

#include <wx/string.h>

class drvxExternalIOLib;
class wxWindow;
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

// Shows a plug-in's panel as page 0 of the property notebook (selected as
// asked, no image), or, without a notebook, alone in the host's element
// panel; nothing when the library path contains a text of the hidden
// elements ("InitHideElem"). The panel then scrolls in steps of 20 pixels.
void showPluginPanel(engineInitData *engine, wxWindow *panel, const wxString &title, bool select,
                     const wxString &libraryPath);
// The same with the library's path (an empty path without library).
void showPluginPanelOf(engineInitData *engine, void *unused, wxWindow *panel, const wxString &title, bool select,
                       drvxExternalIOLib *library);
// Takes page index off the property notebook without destroying it.
void removePropertyPage(int index);
// Serves the panel places to the element model (and stops serving them).
void connectPluginPanels();
void disconnectPluginPanels();
