// Steps of the start-up and exit sequences (engine_lifecycle.cpp runs them):
// the user interface, the factory links, the start-up project and its
// defaults, the devices, the start-up commands and the undo switch. Each
// lives beside the part it drives: startup/main_ui.cpp,
// startup_links_steps.cpp, startup_project.cpp, startup_defaults.cpp and
// window/undoSteps.cpp.
#pragma once

#include <wx/string.h>

struct engineInitData;
class wxWindow;

// Builds the user interface: into init->customParent (embedded) or as the
// engine's own main frame. Opens the debug log. Returns 0 when no window was
// built, 1 for an own frame, 2 for an embedded user interface.
int buildEngineUserInterface(engineInitData *init);
// The main frame exists.
bool hasMainFrame();
// Deletes the main frame, or the embedded user interface (exit).
void deleteEngineUserInterface();

// Smart-factory, HERMES and MQTT objects and their connections.
void createFactoryLinks(engineInitData *init);
void deleteFactoryLinks();

// Loads init->projFilePath; 1 or the loader's code (shown to the user).
int loadStartupProject(engineInitData *init);
// The error box of a project file that could not be loaded: the path and
// what went wrong.
void showProjectLoadError(const wxString &path, int code, wxWindow *parent);
// Loads the default-settings project when asked (without its pens and
// layers over a project loaded at start: projectLoaded); copies the start
// keys' working area into the project otherwise (bit 0x80000000 of showUI).
void applyStartupDefaults(engineInitData *init, bool projectLoaded);
// Opens the devices when the project settings ask for it at start-up.
void openDevicesIfConfigured(engineInitData *init);
// Posts the start-up menu commands (video start; Mark for customOperation 1 or 3).
void postStartupCommands(engineInitData *init);

// Exit: stops marking, closes the devices, resets the project.
void stopMarkingAndDevices();

// Undo off after start-up ("InitDisableUndo").
void applyUndoSwitch(engineInitData *init);
