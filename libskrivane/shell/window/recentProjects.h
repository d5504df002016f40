// The three menus that are filled from outside the program: recent project
// files (kept in the machine settings), hardware-settings presets (files in
// the "presets" folder) and element templates (pictures in "templates").
// Both folders sit beside the engine library.
#pragma once

#include <wx/string.h>

#include <map>

class MainWin;
class wxMenu;
class wxWindow;

// Menu-item id -> template name, created when the "templates" folder opens.
extern std::map<int, wxString> *templateTable;

// The folder "presets" beside the engine library.
wxString presetsFolder();
// Menu id of preset k (from 0): the first seven have 5015-5021; 5022 is
// project settings, so the eighth and later take ids of their own from 9007
// on, outside every command id.
int presetCommandId(int k);
// Preset index of a menu id, or -1 when the id is no preset's.
int presetIndexOfId(int id);
// Puts path at the top of the recent-project list, saves and rebuilds.
void addRecentProject(const wxString &path);
// The "Load preset" submenu of the Project menu (only when presets exist).
void buildPresetsMenu(MainWin *win, wxMenu *projectMenu);
// Posts the stored preset's command to the view switcher when it still exists.
void selectStoredPreset();
// The template drop-down tool 2025 of the main toolbar (only when templates exist).
void buildTemplatesMenu(wxWindow *eventWindow);
// Deletes templateTable.
void releaseTemplateTable();
